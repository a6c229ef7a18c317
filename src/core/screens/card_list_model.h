#pragma once

#include <QAbstractListModel>
#include <QList>

class QObject;

/// The cards of the level list's tab in front, as a list model: when the
/// list changes by one level, the view is told of that one row, so the
/// cards already on screen keep their items instead of being made again.
class CardListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { CardRole = Qt::UserRole + 1 };

    explicit CardListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QObject *> &cards() const { return _cards; }
    /// Takes `cards` as the new contents, telling the view only of the rows
    /// between the common start and the common end of the old and new lists:
    /// one insertion or removal is one row, an unchanged list is nothing.
    void set_cards(const QList<QObject *> &cards);
    /// Puts `cards` in at `row`, as one insertion.
    void insert_cards(int row, const QList<QObject *> &cards);
    /// Takes out the row of `card`; false when it is not shown.
    bool remove_card(QObject *card);
    /// Moves the row of `card` to `row` (counted without it), as one move.
    void move_card(QObject *card, int row);

private:
    QList<QObject *> _cards;
};
