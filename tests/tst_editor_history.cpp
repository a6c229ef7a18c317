#include "editor/editor_history.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

using Field = EditorHistory::Field;

namespace {

/// The cell numbers of a step's changes, in the order they were made.
QList<qint32> cells_of(const EditorHistory::Step &step)
{
    QList<qint32> out;
    for (const EditorHistory::Part &part : step.parts) {
        for (const EditorHistory::CellChange &c : part.cells)
            out.append(c.cell);
    }
    return out;
}

/// A stroke over `count` cells from `first`, each from 0 to `code`.
void stroke(EditorHistory &history, qint32 first, qint32 count, quint32 code = 1)
{
    history.begin_step();
    for (qint32 i = 0; i < count; ++i)
        history.push(first + i, Field::g, 0, code);
    history.end_step();
}

} // namespace

/// The undo history on its own: what makes a step, what merges, what the
/// memory budget keeps and lets go.
class TestEditorHistory : public QObject
{
    Q_OBJECT

private slots:
    void stroke_is_one_step();
    void merge_rule_data();
    void merge_rule();
    void undo_redo_move_whole_steps();
    void redo_cleared_by_new_change_only();
    void many_small_steps_kept();
    void large_strokes_within_budget();
    void huge_step_evicts_oldest();
    void budget_counts_rows();
};

void TestEditorHistory::stroke_is_one_step()
{
    EditorHistory history;
    history.begin_step();
    QVERIFY(history.in_step());
    QVERIFY(!history.can_undo());
    history.push(3, Field::g, 0, 5);
    // Undo is possible while the button is still held.
    QVERIFY(history.can_undo());
    history.push(4, Field::g, 0, 5);
    history.push(4, Field::o, 1, 2);
    history.push(3, Field::g, 5, 6); // not consecutive: kept apart
    history.end_step();
    QCOMPARE(history.undo_list().size(), 1);
    QCOMPARE(cells_of(history.undo_list().constFirst()), (QList<qint32>{3, 4, 4, 3}));
    // A press that paints nothing makes no step.
    history.begin_step();
    QVERIFY(!history.push(9, Field::g, 7, 7));
    history.end_step();
    QCOMPARE(history.undo_list().size(), 1);
}

void TestEditorHistory::merge_rule_data()
{
    // Each change: "<cell><field><before>><after>", or "e" for an edit of
    // the event list; a space between changes of one step, "|" between
    // steps.
    QTest::addColumn<QString>("changes");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<quint32>>("newest"); // b and a of the newest step's last change
    QTest::newRow("one cell's floor three times, three taps") << u"5g0>1|5g1>2|5g2>3"_s << 1 << QList<quint32>{0, 3};
    QTest::newRow("floor then obstacle") << u"5g0>1|5o0>1"_s << 2 << QList<quint32>{0, 1};
    QTest::newRow("A to B and back") << u"5g0>1|5g1>0"_s << 1 << QList<quint32>{0, 0};
    QTest::newRow("back and forth in one stroke") << u"5g0>1 5g1>2 5g2>3"_s << 1 << QList<quint32>{0, 3};
    QTest::newRow("tap after a stroke ending there") << u"4g0>1 5g0>1|5g1>2"_s << 2 << QList<quint32>{1, 2};
    QTest::newRow("stroke after a tap there") << u"5g0>1|5g1>2 6g0>2"_s << 2 << QList<quint32>{0, 2};
    QTest::newRow("other cell between") << u"5g0>1|6g0>1|5g1>2"_s << 3 << QList<quint32>{1, 2};
    QTest::newRow("event edit between") << u"5g0>1|e|5g1>2"_s << 3 << QList<quint32>{1, 2};
    QTest::newRow("event edit inside a step") << u"5g0>1 e 5g1>2"_s << 1 << QList<quint32>{1, 2};
}

void TestEditorHistory::merge_rule()
{
    QFETCH(QString, changes);
    QFETCH(int, steps);
    QFETCH(QList<quint32>, newest);
    EditorHistory history;
    for (const QString &step : changes.split(u'|')) {
        history.begin_step();
        for (const QString &c : step.split(u' ')) {
            if (c == u"e"_s) {
                history.push_events({{}, {LevelEvent(1, LevelEvent::TYPE_BG, u"#fff"_s)}});
                continue;
            }
            const qsizetype f = c.indexOf(QRegularExpression(u"[go]"_s));
            const QStringList codes = c.sliced(f + 1).split(u'>');
            history.push(c.first(f).toInt(), c.at(f) == u'g' ? Field::g : Field::o, codes.at(0).toUInt(),
                         codes.at(1).toUInt());
        }
        history.end_step();
    }
    QCOMPARE(history.undo_list().size(), steps);
    const EditorHistory::CellChange last = history.undo_list().constLast().parts.constLast().cells.constLast();
    QCOMPARE((QList<quint32>{last.b, last.a}), newest);
}

void TestEditorHistory::undo_redo_move_whole_steps()
{
    EditorHistory history;
    stroke(history, 0, 3);
    stroke(history, 10, 2);
    const qsizetype bytes = history.byte_size();
    const EditorHistory::Step *undone = history.undo();
    QVERIFY(undone);
    QCOMPARE(cells_of(*undone), (QList<qint32>{10, 11}));
    QVERIFY(history.can_redo());
    QCOMPARE(history.byte_size(), bytes); // moved, not copied or lost
    const EditorHistory::Step *redone = history.redo();
    QVERIFY(redone);
    QCOMPARE(cells_of(*redone), (QList<qint32>{10, 11}));
    QVERIFY(!history.redo());
    QVERIFY(history.undo());
    QVERIFY(history.undo());
    QVERIFY(!history.undo());
    QVERIFY(!history.can_undo());
    // An undo in the middle of a stroke closes it: what follows is a new step.
    history.begin_step();
    history.push(20, Field::g, 0, 1);
    QVERIFY(history.undo());
    history.push(21, Field::g, 0, 1);
    history.push(22, Field::g, 0, 1);
    history.end_step();
    QCOMPARE(history.undo_list().size(), 1);
    QCOMPARE(cells_of(history.undo_list().constFirst()), (QList<qint32>{21, 22}));
    history.clear();
    QCOMPARE(history.byte_size(), 0);
    QVERIFY(!history.can_undo() && !history.can_redo());
}

void TestEditorHistory::redo_cleared_by_new_change_only()
{
    EditorHistory history;
    stroke(history, 0, 2);
    stroke(history, 5, 2);
    QVERIFY(history.undo());
    const qsizetype bytes = history.byte_size();
    // A stroke that changes nothing leaves redo as it was.
    history.begin_step();
    history.push(1, Field::g, 1, 1);
    history.end_step();
    QVERIFY(history.can_redo());
    QCOMPARE(history.byte_size(), bytes);
    stroke(history, 8, 1);
    QVERIFY(!history.can_redo());
    QVERIFY(history.redo_list().isEmpty());
    QCOMPARE(history.byte_size(), history.undo_list().at(0).bytes() + history.undo_list().at(1).bytes());
    QCOMPARE(history.undo_list().size(), 2);
    // A row operation is a change too.
    QVERIFY(history.undo());
    EditorHistory::RowChange rows;
    rows.at = 3;
    rows.inserted = LevelMap::filled(2);
    history.push_rows(rows);
    QVERIFY(!history.can_redo());
}

void TestEditorHistory::many_small_steps_kept()
{
    EditorHistory history;
    for (qint32 i = 0; i < 5000; ++i)
        history.push(i, Field::g, 0, 1);
    QCOMPARE(history.undo_list().size(), 5000);
    QVERIFY(history.byte_size() <= history.byte_budget());
    qsizetype undone = 0;
    while (history.undo())
        ++undone;
    QCOMPARE(undone, 5000);
}

void TestEditorHistory::large_strokes_within_budget()
{
    // Strokes of 10,000 cells: at least 200 of them are kept.
    EditorHistory history;
    for (qint32 i = 0; i < 201; ++i)
        stroke(history, i, 10'000);
    QCOMPARE(history.undo_list().size(), 201);
    QCOMPARE(cells_of(history.undo_list().constFirst()).constFirst(), 0);
}

void TestEditorHistory::huge_step_evicts_oldest()
{
    EditorHistory history(64 * 1024);
    for (qint32 i = 0; i < 50; ++i)
        stroke(history, i * 100, 10);
    QCOMPARE(history.undo_list().size(), 50);
    const qsizetype small = history.undo_list().constFirst().bytes();
    // A step of three quarters of the budget pushes out just enough of the oldest ones.
    stroke(history, 100'000, 3000);
    const qsizetype kept = history.undo_list().size();
    QVERIFY(kept > 2 && kept < 51);
    QVERIFY(history.byte_size() <= history.byte_budget());
    QVERIFY(history.byte_size() + small > history.byte_budget()); // no more than needed went
    QCOMPARE(cells_of(history.undo_list().constFirst()).constFirst(), (51 - qint32(kept)) * 100);
    // A step larger than the whole budget is kept alone.
    stroke(history, 200'000, 10'000);
    QCOMPARE(history.undo_list().size(), 1);
    QCOMPARE(cells_of(history.undo_list().constFirst()).constFirst(), 200'000);
    QVERIFY(history.undo());
    QVERIFY(!history.undo());
    // A smaller budget lets the oldest go at once.
    EditorHistory shrunk;
    for (qint32 i = 0; i < 100; ++i)
        stroke(shrunk, i, 100);
    shrunk.set_byte_budget(shrunk.undo_list().constLast().bytes() * 10);
    QCOMPARE(shrunk.undo_list().size(), 10);
    QCOMPARE(cells_of(shrunk.undo_list().constFirst()).constFirst(), 90);
}

void TestEditorHistory::budget_counts_rows()
{
    // Rows held by a step count as what they take: many rows are kept
    // packed, and count as the packed bytes.
    QStringList lines;
    quint32 seed = 1;
    for (int r = 0; r < 10'000; ++r) {
        QStringList cells;
        for (int i = 0; i < MapRow::WIDTH; ++i) {
            seed = seed * 1103515245u + 12345u;
            cells.append(CellCode((seed >> 16) % 10 * 10000, 1000000 + (seed >> 8) % 7 * 10000).text());
        }
        lines.append(cells.join(u' '));
    }
    const LevelMap varied = LevelMap::parse(lines.join(u'\n'));
    const KeptRows kept(varied);
    QVERIFY(kept.is_packed());
    EditorHistory history(kept.byte_size());
    stroke(history, 0, 10);
    EditorHistory::RowChange rows;
    rows.removed = varied;
    history.push_rows(rows);
    QCOMPARE(history.undo_list().size(), 1);
    QVERIFY(history.undo_list().constFirst().bytes() >= kept.byte_size());
    QVERIFY(history.undo_list().constFirst().bytes() < varied.byte_size());
}

QTEST_GUILESS_MAIN(TestEditorHistory)
#include "tst_editor_history.moc"
