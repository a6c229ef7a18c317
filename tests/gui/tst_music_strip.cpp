// The editor's music in the real interface: the waveform strip and beat
// lines once the track is analysed, listening from the row in view (the
// button, Space, a click on the strip) with the line moving up, stopping
// on leaving, "fit speed to beats", and the music over the overview strip.
#include "a11y_support.h"
#include "app_suite.h"
#include "click_track.h"
#include "editor/beat_fit.h"
#include "editor/cell_model.h"
#include "editor/editor_view_state.h"
#include "editor/overview_image.h"
#include "editor/overview_waveform.h"
#include "gui_support.h"
#include "i18n/translation_walk.h"
#include "level/level_data.h"
#include "screens/editor.h"
#include "screens/editor_music.h"
#include "screens/main.h"
#include "screens/message_box.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "test_support.h"
#include "types/overview_strip.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestMusicStrip : public AppSuite
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void strip_follows_the_rows_data();
    void strip_follows_the_rows();
    void listen_from_the_view();
    void fit_speed_to_beats();
    void overview_shows_the_music();
    void music_that_does_not_decode();
    void screenshots();

private:
    void open_level(const QString &name, const QString &mp3, int beat_rows);
    void open_with_music();
    Editor *editor() const { return _ui->main->editor(); }
    EditorMusic *music() const { return editor()->music(); }
    QQuickItem *strip() { return find_item(w(), u"MusicStrip"_s); }
    OverviewStrip *overview() { return qobject_cast<OverviewStrip *>(find_item(w(), u"Overview"_s)); }
    void shot(const QString &name);

    QTemporaryDir _tracks;
    QString _mp3;
};

void TestMusicStrip::initTestCase()
{
    if (!click_track::have_lame())
        QSKIP("lame is not installed: the click track cannot be encoded");
    a11y_activate();
    begin_suite();
    _mp3 = _tracks.filePath(u"clicks.mp3"_s);
    QVERIFY(click_track::encode(click_track::render(click_track::clicks({{0.3, 120.0, 40.0}}), 41.0), _mp3));
}

void TestMusicStrip::init()
{
    new_data();
}

void TestMusicStrip::cleanup()
{
    end_function();
}

void TestMusicStrip::shot(const QString &name)
{
    const QString out = qEnvironmentVariable("NIMBREL_SHOTS");
    if (out.isEmpty())
        return;
    QDir().mkpath(out);
    QTest::qWait(300);
    w()->grabWindow().save(out + u"/music_"_s + name + u".png"_s);
}

void TestMusicStrip::open_level(const QString &name, const QString &mp3, int beat_rows)
{
    STEP(launch());
    _ui->main->set_quit_handler([] {});
    CLICK_ITEM(w(), u"StartButton"_s);
    QTRY_VERIFY(_ui->main->proj_list()->visible());
    _ui->main->proj_list()->_create_project(name);
    QTRY_VERIFY(QFileInfo::exists(_data->file(u"projects/"_s + name + u"/data.zip"_s)));
    Project *card = _ui->main->proj_list()->proj_list().constFirst();
    card->load_content();
    QVERIFY(card->load_music(mp3));
    card->level().settings.music_name = QFileInfo(mp3).completeBaseName();
    editor()->_on_beat_rows_changed(beat_rows);
    CLICK_ITEM(w(), u"Edit"_s);
    QTRY_VERIFY(editor()->visible());
    QVERIFY(music()->wait_for_analysis(20000));
}

void TestMusicStrip::open_with_music()
{
    STEP(open_level(u"Beat Run"_s, _mp3, 2));
    QVERIFY(music()->has_beats());
    QCOMPARE(music()->status_text(), u"120.0 BPM"_s);
    // The beat lines take the place of the every-other-row tint.
    QCOMPARE(editor()->cells()->beat_rows(), 0);
    REQUIRE_ITEM(s, w(), u"MusicStrip"_s);
    QVERIFY(s->isVisible() && s->height() > 100);
}

void TestMusicStrip::strip_follows_the_rows_data()
{
    QTest::addColumn<int>("zoom");
    QTest::newRow("default size") << int(EditorViewState::DEFAULT_ZOOM);
    QTest::newRow("smallest") << 0;
    QTest::newRow("largest") << int(EditorViewState::CELL_SIZES.size() - 1);
}

void TestMusicStrip::strip_follows_the_rows()
{
    // A row's centre in the strip and over the grid is the centre of that
    // row's cells, scrolled or not.
    QFETCH(int, zoom);
    STEP(open_with_music());
    QQuickItem *grid = find_item(w(), u"Grid"_s);
    editor()->view()->set_zoom_index(zoom);
    const int row_height = editor()->view()->cell_size();
    QTRY_COMPARE(grid->property("cellHeight").toInt(), row_height);
    QTest::qWait(100); // the zoom brings its middle row back first
    for (const int scroll : {0, 1000}) {
        QMetaObject::invokeMethod(grid, "positionViewAtEnd");
        grid->setProperty("contentY", grid->property("contentY").toDouble() - scroll);
        QTest::qWait(50);
        QQuickItem *s = strip();
        int compared = 0;
        for (const double share : {0.2, 0.5, 0.8}) {
            double at = 0.0;
            QMetaObject::invokeMethod(s, "row_at_y", Q_RETURN_ARG(double, at), Q_ARG(double, s->height() * share));
            const int row = int(std::lround(at));
            const int position = editor()->cells()->position_of_row(row, 3);
            QQuickItem *cell = nullptr;
            QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, cell), Q_ARG(int, position));
            QVERIFY2(cell, qPrintable(u"no cell for row %1 in view"_s.arg(row)));
            double y = 0.0;
            QMetaObject::invokeMethod(s, "y_of_row", Q_RETURN_ARG(double, y), Q_ARG(double, double(row)));
            const double strip_y = s->mapToScene(QPointF(0.0, y)).y();
            const double cell_y = cell->mapToScene(QPointF(0.0, row_height / 2.0)).y();
            QVERIFY2(qAbs(strip_y - cell_y) <= 1.0,
                     qPrintable(u"row %1: strip at %2, cells at %3"_s.arg(row).arg(strip_y).arg(cell_y)));
            ++compared;
        }
        QCOMPARE(compared, 3);
    }
}

void TestMusicStrip::listen_from_the_view()
{
    STEP(open_with_music());
    QAccessibleInterface *listen = a11y_wait_for(w(), QAccessible::Button, u"从这里试听"_s);
    QVERIFY2(listen, a11y_missing_message(w(), QAccessible::Button, u"从这里试听"_s).constData());
    QVERIFY(a11y_press(listen));
    QTRY_VERIFY(music()->listening());
    // The line moves up the grid with the music: the level's speed of 14
    // is seven rows a second, three and a half in half a second.
    const double start = music()->listen_row();
    QTest::qWait(500);
    QTRY_VERIFY(music()->listen_row() > start + 2.0);
    QVERIFY(a11y_wait_for(w(), QAccessible::Button, u"停止试听"_s));
    // Space stops and starts again, the grid having the focus.
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(!music()->listening());
    QTest::keyClick(w(), Qt::Key_Space);
    QTRY_VERIFY(music()->listening());
    // A click on the strip listens from the row there.
    QQuickItem *s = strip();
    const QPointF at(s->width() / 2.0, s->height() / 3.0);
    double row = 0.0;
    QMetaObject::invokeMethod(s, "row_at_y", Q_RETURN_ARG(double, row), Q_ARG(double, at.y()));
    QTest::mouseClick(w(), Qt::LeftButton, {}, s->mapToScene(at).toPoint());
    QTRY_VERIFY(music()->listening());
    QVERIFY2(qAbs(music()->listen_row() - row) < 1.0, qPrintable(u"%1 against %2"_s.arg(music()->listen_row()).arg(row)));
    // Leaving for play mode stops it.
    editor()->play_from_here(0);
    QTRY_VERIFY(!music()->listening());
}

void TestMusicStrip::fit_speed_to_beats()
{
    STEP(open_with_music());
    const double speed_before = editor()->edited_level()->settings.speed;
    const double mapped_before = music()->row_time().seconds_at_row(100.0);
    QAccessibleInterface *fit = a11y_wait_for(w(), QAccessible::Button, u"对齐节拍"_s);
    QVERIFY(fit);
    QVERIFY(a11y_press(fit));
    QTRY_VERIFY(_ui->main->message_box()->visible());
    QCOMPARE(_ui->main->message_box()->title(), u"已对齐节拍"_s);
    const LevelData *level = editor()->edited_level();
    QCOMPARE(level->events.size(), 1);
    QVERIFY(BeatFit::is_fit_event(level->events.first()));
    // Two rows a beat at 120 BPM: 4 rows a second, 8 units a second.
    QVERIFY(qAbs(level->events.first().value().toDouble() - 8.0) < 0.01);
    QVERIFY(editor()->dirty());
    // Every beat found now falls on a row of the grid.
    for (const double t : music()->analysis()->beats) {
        const double r = music()->row_time().row_at_seconds(t);
        if (r >= level->events.first().row())
            QVERIFY2(qAbs(r - std::round(r)) < 0.25, qPrintable(u"beat at %1 s on row %2"_s.arg(t).arg(r)));
    }
    // The fit is one step of the history: Ctrl+Z gives back the speeds
    // and the mapping, Ctrl+Y the fit.
    const double speed_fitted = level->settings.speed;
    const QList<LevelEvent> fitted_events = level->events;
    _ui->main->message_box()->close();
    QTest::keyClick(w(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(level->settings.speed, speed_before);
    QVERIFY(level->events.isEmpty());
    QCOMPARE(music()->row_time().seconds_at_row(100.0), mapped_before);
    QTest::keyClick(w(), Qt::Key_Y, Qt::ControlModifier);
    QTRY_COMPARE(level->settings.speed, speed_fitted);
    QCOMPARE(level->events, fitted_events);
}

namespace {

/// The lines of an image with anything drawn on them.
int drawn_lines(const QImage &image)
{
    int lines = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                ++lines;
                break;
            }
        }
    }
    return lines;
}

} // namespace

void TestMusicStrip::overview_shows_the_music()
{
    // The overview lays the analysed music over its picture of the level,
    // drawn from the analysis through the level's speeds, on screen, and
    // draws it again when a fit changes the speeds.
    STEP(open_with_music());
    OverviewStrip *strip = overview();
    QVERIFY(strip && strip->isVisible());
    const auto expected = [this] {
        return OverviewWaveform::draw(*editor()->overview(), music()->analysis(), music()->row_time());
    };
    QTRY_COMPARE(strip->waveform(), expected());
    const QImage before = strip->waveform();
    QVERIFY(drawn_lines(before) > 0);
    // On screen the loudest line is the waveform over the picture, not the
    // picture alone, where the strip scales the picture to its width.
    const int middle = OverviewImage::LANES_X + MapRow::WIDTH * OverviewImage::LANE_PX / 2;
    int line = -1;
    int widest = 0;
    for (int y = 0; y < before.height(); ++y) {
        int x = middle;
        while (x < before.width() && qAlpha(before.pixel(x, y)) != 0)
            ++x;
        if (x - middle > widest) {
            widest = x - middle;
            line = y;
        }
    }
    QVERIFY2(widest >= 4, qPrintable(u"the widest line reaches %1 pixels"_s.arg(widest)));
    shot(u"overview"_s);
    const QImage screen = w()->grabWindow();
    const double ratio = screen.width() / double(w()->width());
    const QPointF in_strip((middle + 1.0) * strip->width() / before.width(),
                           (line + 0.5) * strip->height() / before.height());
    const QPointF at = strip->mapToScene(in_strip) * ratio;
    const QRgb picture = editor()->overview()->image().pixel(middle, line);
    QVERIFY2(screen.pixel(int(std::floor(at.x())), int(std::floor(at.y()))) != picture,
             qPrintable(u"line %1 shows the picture's %2 alone"_s.arg(line).arg(picture, 8, 16)));
    editor()->_on_fit_to_beats_pressed();
    QTRY_VERIFY(_ui->main->message_box()->visible());
    _ui->main->message_box()->close();
    QTRY_COMPARE(strip->waveform(), expected());
    QVERIFY(strip->waveform() != before);
    QVERIFY(drawn_lines(strip->waveform()) > 0);
    // The music taken away: nothing is drawn.
    editor()->set_music_name({});
    QTRY_VERIFY(!music()->analysing());
    QCOMPARE(drawn_lines(strip->waveform()), 0);
}

void TestMusicStrip::music_that_does_not_decode()
{
    // A level whose music file is no MP3: a clear message instead of a
    // strip, the manual beat tint kept, and a fit that changes nothing.
    const QString bad = _tracks.filePath(u"bad.mp3"_s);
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("ID3 but nothing after it ").repeated(400));
    f.close();
    STEP(open_level(u"Broken Song"_s, bad, 4));
    QVERIFY(!music()->has_analysis());
    QCOMPARE(music()->status_text(), u"无法解码音乐文件"_s);
    REQUIRE_ITEM(status, w(), u"MusicStatus"_s);
    QCOMPARE(item_text(status), u"无法解码音乐文件"_s);
    QCOMPARE(editor()->cells()->beat_rows(), 4);
    QVERIFY(!music()->can_listen());
    QVERIFY(overview());
    QCOMPARE(drawn_lines(overview()->waveform()), 0);
    QTest::keyClick(w(), Qt::Key_Space);
    QVERIFY(!music()->listening());
    const LevelSettings before = editor()->edited_level()->settings;
    editor()->_on_fit_to_beats_pressed();
    QTRY_VERIFY(_ui->main->message_box()->visible());
    QCOMPARE(_ui->main->message_box()->title(), u"无法对齐节拍"_s);
    QVERIFY(editor()->edited_level()->settings == before);
    QVERIFY(editor()->edited_level()->events.isEmpty());
    QVERIFY(!editor()->dirty());
}

void TestMusicStrip::screenshots()
{
    // The strip, the beat lines and the listening line, at two row heights,
    // in the three languages. Saved when NIMBREL_SHOTS names a folder.
    STEP(open_with_music());
    editor()->_on_fit_to_beats_pressed();
    QTRY_VERIFY(_ui->main->message_box()->visible());
    _ui->main->message_box()->close();
    QQuickItem *grid = find_item(w(), u"Grid"_s);
    for (const QString &lang : {u"zh"_s, u"zh_hant"_s, u"en"_s}) {
        TranslationWalk::change_language(lang, _ui->main);
        for (const int zoom : {int(EditorViewState::DEFAULT_ZOOM), 0}) {
            editor()->view()->set_zoom_index(zoom);
            QTest::qWait(100); // the grid lays out the new row height first
            QMetaObject::invokeMethod(grid, "positionViewAtEnd");
            music()->listen_from_row(1.0);
            QTest::qWait(600);
            shot(u"rows"_s + QString::number(editor()->view()->cell_size()) + u"_"_s + lang);
            music()->stop_listening();
        }
    }
}

QTEST_MAIN(TestMusicStrip)
#include "tst_music_strip.moc"
