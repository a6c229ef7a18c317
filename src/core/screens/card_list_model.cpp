/*
 * Serves a flat list of QObject cards to a view under one role, "card". Each change to `_cards`
 * sits between the matching begin and end calls of QAbstractListModel, because a view keeps its
 * items in step only through those notices. set_cards() works out the smallest middle section to
 * replace, while the other three change given rows directly.
 */
#include "screens/card_list_model.h"

#include <QObject>

#include <algorithm>

CardListModel::CardListModel(QObject *parent) : QAbstractListModel(parent) {}

int CardListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has children only under the invalid root index; a valid parent is a card, and
    // cards have none.
    return parent.isValid() ? 0 : int(_cards.size());
}

QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    if (role != CardRole || !index.isValid() || index.row() >= _cards.size())
        return {};
    return QVariant::fromValue(_cards.at(index.row()));
}

QHash<int, QByteArray> CardListModel::roleNames() const
{
    return {{CardRole, QByteArrayLiteral("card")}};
}

void CardListModel::set_cards(const QList<QObject *> &cards)
{
    const qsizetype old_n = _cards.size();
    const qsizetype new_n = cards.size();
    qsizetype head = 0;
    while (head < old_n && head < new_n && _cards.at(head) == cards.at(head))
        ++head;
    // The limits keep the common end from running into the common start. From [A, A] to [A], head
    // is 1 and tail must stay 0, which leaves one row to remove.
    qsizetype tail = 0;
    while (tail < old_n - head && tail < new_n - head
           && _cards.at(old_n - 1 - tail) == cards.at(new_n - 1 - tail))
        ++tail;
    // Rows [head, old_n - tail) of the old list give way to rows
    // [head, new_n - tail) of the new one.
    const qsizetype gone = old_n - tail - head;
    const qsizetype come = new_n - tail - head;
    // From A B C D to A X D, head and tail are both 1, so rows 1 to 2 go and one row comes in at
    // 1.
    if (gone > 0) {
        beginRemoveRows({}, int(head), int(head + gone - 1));
        _cards.remove(head, gone);
        endRemoveRows();
    }
    if (come > 0) {
        beginInsertRows({}, int(head), int(head + come - 1));
        // Head and tail already match, so taking the whole new list changes just the announced
        // rows.
        _cards = cards;
        endInsertRows();
    }
}

void CardListModel::insert_cards(int row, const QList<QObject *> &cards)
{
    if (cards.isEmpty())
        return;
    row = std::clamp(row, 0, int(_cards.size()));
    beginInsertRows({}, row, row + int(cards.size()) - 1);
    _cards.insert(row, cards.size(), nullptr);
    std::copy(cards.cbegin(), cards.cend(), _cards.begin() + row);
    endInsertRows();
}

bool CardListModel::remove_card(QObject *card)
{
    const qsizetype row = _cards.indexOf(card);
    if (row < 0)
        return false;
    beginRemoveRows({}, int(row), int(row));
    _cards.remove(row);
    endRemoveRows();
    return true;
}

void CardListModel::move_card(QObject *card, int row)
{
    const qsizetype from = _cards.indexOf(card);
    if (from < 0)
        return;
    row = std::clamp(row, 0, int(_cards.size()) - 1);
    if (row == from)
        return;
    // The view's destination counts the row still in place.
    beginMoveRows({}, int(from), int(from), {}, row > from ? row + 1 : row);
    // Moving row 1 to row 3 announces 4 to the view, but QList::move() takes the final index, 3.
    _cards.move(from, row);
    endMoveRows();
}
