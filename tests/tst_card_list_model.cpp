/*
 * Checks the row signals that CardListModel::set_cards() sends when one list of cards replaces
 * another. The data rows name the two lists as strings of letters and the row span expected to go
 * and to come. set_cards() turns the letters into objects, fills the model, attaches its spies and
 * sets the second list, then compares the signals and the final rows. A model that reset itself or
 * touched more rows than needed would fail here even with the right cards in place.
 */
#include "screens/card_list_model.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

/// The level list's card model tells the view only of the rows that changed.
class TestCardListModel : public QObject
{
    Q_OBJECT
private slots:
    void set_cards_data();
    void set_cards();
};

void TestCardListModel::set_cards_data()
{
    // Cards are letters; "removed" and "inserted" are the first and last
    // row of the one removal and the one insertion the view hears of.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QList<int>>("inserted");
    QTest::newRow("unchanged") << "abcde" << "abcde" << QList<int>{} << QList<int>{};
    QTest::newRow("one added in the middle") << "abde" << "abcde" << QList<int>{} << QList<int>{2, 2};
    QTest::newRow("one added at the end") << "abcd" << "abcde" << QList<int>{} << QList<int>{4, 4};
    QTest::newRow("one added at the start") << "bcde" << "abcde" << QList<int>{} << QList<int>{0, 0};
    QTest::newRow("one removed") << "abcde" << "abde" << QList<int>{2, 2} << QList<int>{};
    QTest::newRow("last removed") << "abcde" << "abcd" << QList<int>{4, 4} << QList<int>{};
    // The shared ends "a" and "e" stay, so the middle "bcd" goes as rows 1 to 3 and "cdb" comes
    // back in the same span.
    QTest::newRow("renamed: moved along") << "abcde" << "acdbe" << QList<int>{1, 3} << QList<int>{1, 3};
    QTest::newRow("other tab") << "abc" << "xyz" << QList<int>{0, 2} << QList<int>{0, 2};
    QTest::newRow("from empty") << "" << "ab" << QList<int>{} << QList<int>{0, 1};
    QTest::newRow("to empty") << "ab" << "" << QList<int>{0, 1} << QList<int>{};
    // Any of the rows 0 to 2 could be called the new "a". Matching from the front first keeps "aa"
    // and then "b" from the back, which leaves row 2.
    QTest::newRow("repeated card") << "aab" << "aaab" << QList<int>{} << QList<int>{2, 2};
}

void TestCardListModel::set_cards()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QList<int>, removed);
    QFETCH(QList<int>, inserted);

    // The pool owns the objects and by_letter lends them out, so a letter stands for the same
    // pointer in both lists. With new objects per list no card would ever count as kept.
    std::vector<std::unique_ptr<QObject>> pool;
    QHash<QChar, QObject *> by_letter;
    auto cards_of = [&](const QString &letters) {
        QList<QObject *> out;
        for (QChar c : letters) {
            if (!by_letter.contains(c)) {
                pool.push_back(std::make_unique<QObject>());
                by_letter.insert(c, pool.back().get());
            }
            out.append(by_letter.value(c));
        }
        return out;
    };

    CardListModel model;
    model.set_cards(cards_of(before));
    // The spies are attached after the first filling, so its insertion is not counted.
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.set_cards(cards_of(after));

    QCOMPARE(resets.size(), 0);
    QCOMPARE(removes.size(), removed.isEmpty() ? 0 : 1);
    // Argument 0 of both signals is the parent index; 1 and 2 are the first and last row,
    // inclusive.
    if (!removed.isEmpty())
        QCOMPARE((QList<int>{removes.at(0).at(1).toInt(), removes.at(0).at(2).toInt()}), removed);
    QCOMPARE(inserts.size(), inserted.isEmpty() ? 0 : 1);
    if (!inserted.isEmpty())
        QCOMPARE((QList<int>{inserts.at(0).at(1).toInt(), inserts.at(0).at(2).toInt()}), inserted);

    const QList<QObject *> want = cards_of(after);
    QCOMPARE(model.rowCount(), int(want.size()));
    for (int i = 0; i < want.size(); ++i)
        QCOMPARE(model.data(model.index(i), CardListModel::CardRole).value<QObject *>(), want.at(i));
}

QTEST_GUILESS_MAIN(TestCardListModel)
#include "tst_card_list_model.moc"
