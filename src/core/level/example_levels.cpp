#include "level/example_levels.h"

#include "format/cell_code.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "format/log_text.h"
#include "format/map_row.h"
#include "format/safe_save.h"
#include "level/level_data.h"
#include "look/i18n.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {

// The item set's codes, by what they do on the track.
constexpr quint32 FLOOR_NONE = 0;
constexpr quint32 FLOOR_PLAIN[] = {10000, 10100, 10200, 10300};
constexpr quint32 FLOOR_JUMP = 20000;
constexpr quint32 FLOOR_FALL = 30000;
constexpr quint32 FLOOR_FALL_HIDDEN = 30100;
constexpr quint32 FLOOR_LINK = 40000;
constexpr quint32 FLOOR_VANISH = 50000;
constexpr quint32 OBST_NONE = CellCode::EMPTY_OBSTACLE;
constexpr quint32 OBST_BLOCK = 1010000;
constexpr quint32 OBST_WIDE = 1020000;
constexpr quint32 OBST_WIDE_MIRRORED = 1020100;
constexpr quint32 OBST_MIDAIR = 1030000;
constexpr quint32 OBST_RISING = 1040000;
constexpr quint32 OBST_LOOP = 1050000;
constexpr quint32 OBST_VANISH = 1060000;

/// A map built row by row: every row starts as floor on lanes [from, to]
/// and is changed cell by cell.
class Track
{
public:
    void rows(int count, int from, int to, quint32 floor)
    {
        for (int i = 0; i < count; ++i) {
            MapRow row = MapRow::empty();
            for (int lane = from; lane <= to; ++lane)
                row.set_cell(lane, CellCode(floor, OBST_NONE));
            _rows.append(row);
        }
    }
    /// Floor `floor` on lane `lane` of row `row` (the rows must exist).
    void floor(int row, int lane, quint32 floor)
    {
        _rows[row].set_cell(lane, _rows[row].cell(lane).with_floor(floor));
    }
    void obstacle(int row, int lane, quint32 obstacle)
    {
        _rows[row].set_cell(lane, _rows[row].cell(lane).with_obstacle(obstacle));
    }
    /// A gap of `length` rows after a row of jump boards on lanes [from, to].
    void jump(int row, int from, int to, int length = 3)
    {
        for (int lane = 0; lane < MapRow::WIDTH; ++lane) {
            if (lane >= from && lane <= to)
                floor(row, lane, FLOOR_JUMP);
            for (int r = row + 1; r <= row + length; ++r)
                floor(r, lane, FLOOR_NONE);
        }
    }
    int size() const { return int(_rows.size()); }
    LevelMap map() const
    {
        LevelMap out;
        for (const MapRow &row : _rows)
            out.append_row(row);
        return out;
    }

private:
    QList<MapRow> _rows;
};

QString name_in(const QString &lang, const QString &zh_hans, const QString &zh_hant, const QString &en)
{
    if (lang == u"en"_s)
        return en;
    if (lang == u"zh_hant"_s)
        return zh_hant;
    return zh_hans;
}

/// Five lanes wide, blocks on the outer lanes now and then, one jump.
ExampleLevels::Example gentle(const QString &lang)
{
    Track t;
    t.rows(240, 1, 5, FLOOR_PLAIN[0]);
    for (int r = 40; r < 240; r += 40) {
        for (int i = 0; i < 40 && r + i < 240; ++i)
            for (int lane = 1; lane <= 5; ++lane)
                t.floor(r + i, lane, FLOOR_PLAIN[(r / 40) % 4]);
    }
    for (int r = 30; r < 220; r += 24)
        t.obstacle(r, (r / 24) % 2 ? 1 : 5, OBST_BLOCK);
    t.jump(150, 1, 5);
    return {name_in(lang, u"一路平坦"_s, u"一路平坦"_s, u"A Gentle Start"_s), 12.0, t.map(), {}};
}

/// Every floor and obstacle of the item set, one section each.
ExampleLevels::Example every_piece(const QString &lang)
{
    Track t;
    t.rows(380, 1, 5, FLOOR_PLAIN[1]);
    t.jump(30, 1, 5);                                  // jump board and gap
    for (int r = 50; r < 58; ++r)                      // floors that fall once touched
        for (int lane = 1; lane <= 5; ++lane)
            t.floor(r, lane, FLOOR_FALL);
    for (int r = 70; r < 78; ++r)
        for (int lane = 1; lane <= 5; ++lane)
            t.floor(r, lane, FLOOR_FALL_HIDDEN);
    for (int r = 90; r < 98; ++r) {                    // a linked patch that collapses: keep right
        t.floor(r, 1, FLOOR_LINK);
        t.floor(r, 2, FLOOR_LINK);
    }
    for (int r = 110; r < 122; ++r)                    // floors gone once passed
        for (int lane = 1; lane <= 5; ++lane)
            t.floor(r, lane, FLOOR_VANISH);
    t.obstacle(140, 3, OBST_BLOCK);
    t.obstacle(160, 1, OBST_WIDE);                     // two lanes wide, and mirrored
    t.obstacle(160, 5, OBST_WIDE_MIRRORED);
    t.obstacle(180, 1, OBST_MIDAIR);                   // hits only a jumping ball
    t.obstacle(180, 2, OBST_MIDAIR);
    t.jump(176, 4, 5);
    t.obstacle(200, 1, OBST_RISING);
    t.obstacle(200, 5, OBST_RISING);
    t.obstacle(224, 3, OBST_LOOP);
    t.obstacle(244, 2, OBST_VANISH);
    t.obstacle(244, 4, OBST_VANISH);
    for (int r = 260; r < 380; ++r)
        for (int lane = 1; lane <= 5; ++lane)
            t.floor(r, lane, FLOOR_PLAIN[(r / 30) % 4]);
    t.jump(300, 1, 5);
    t.obstacle(330, 2, OBST_BLOCK);
    t.obstacle(330, 4, OBST_BLOCK);
    return {name_in(lang, u"全部机关"_s, u"全部機關"_s, u"Every Piece"_s), 14.0, t.map(), {}};
}

/// A winding three-lane path over 1,200 rows with colour, speed and shake
/// events along the way; checkpoints come every 40 rows by themselves.
ExampleLevels::Example long_run(const QString &lang)
{
    Track t;
    const int rows = 1200;
    t.rows(rows, 0, 0, FLOOR_NONE);
    for (int r = 0; r < rows; ++r) {
        // The path drifts one lane every 20 rows between lanes 1..5 (its
        // centre), and overlaps the previous lanes so it can be followed.
        const int phase = (r / 20) % 8;
        const int centre = phase < 4 ? 1 + phase : 7 - phase;
        const int from = qMax(0, centre - 1 - (r % 20 < 4 ? 1 : 0));
        const int to = qMin(MapRow::WIDTH - 1, centre + 1 + (r % 20 < 4 ? 1 : 0));
        for (int lane = from; lane <= to; ++lane)
            t.floor(r, lane, FLOOR_PLAIN[(r / 200) % 4]);
    }
    for (int r = 100; r < rows - 20; r += 100) {
        for (int lane = 0; lane < MapRow::WIDTH; ++lane) {
            if (t.map().cell(r, lane).floor() != FLOOR_NONE)
                t.floor(r, lane, FLOOR_JUMP);
            for (int g = 1; g <= 3; ++g)
                t.floor(r + g, lane, FLOOR_NONE);
        }
    }
    for (int r = 50; r < rows - 20; r += 100) {
        const int phase = (r / 20) % 8;
        const int centre = phase < 4 ? 1 + phase : 7 - phase;
        t.obstacle(r, centre, OBST_BLOCK);
    }
    QList<LevelEvent> events = {
        {0, LevelEvent::TYPE_BG, u"#1b2a41"_s},
        {200, LevelEvent::TYPE_BG, u"#3a1f4d"_s},
        {300, LevelEvent::TYPE_SPEED, u"16"_s},
        {400, LevelEvent::TYPE_BG, u"#0f3d3e"_s},
        {600, LevelEvent::TYPE_SHAKE, u"0.6"_s},
        {600, LevelEvent::TYPE_BG, u"#4a2511"_s},
        {700, LevelEvent::TYPE_SPEED, u"18"_s},
        {800, LevelEvent::TYPE_BG, u"#112a4a"_s},
        {1000, LevelEvent::TYPE_SHAKE, u"1"_s},
        {1000, LevelEvent::TYPE_BG, u"#2b1140"_s},
    };
    return {name_in(lang, u"长途旅行"_s, u"長途旅行"_s, u"The Long Way"_s), 14.0, t.map(), events};
}

} // namespace

QList<ExampleLevels::Example> ExampleLevels::make(const QString &lang)
{
    return {gentle(lang), every_piece(lang), long_run(lang)};
}

int ExampleLevels::write_on_first_start(const QString &projects_dir, const QString &lang)
{
    if (QFileInfo::exists(projects_dir) || QFileInfo(projects_dir).isSymLink())
        return 0;
    if (!QDir().mkpath(projects_dir))
        return 0;
    // The music is packaged; the level copies it from a file of its own.
    const QString music = projects_dir + u"/.example-music.mp3"_s + LevelPackage::temp_suffix;
    QFile::remove(music);
    const bool have_music = QFile::copy(u":/assets/audio/menu.mp3"_s, music);
    int written = 0;
    // The list shows the newest change first: the examples get times a
    // second apart so they stand in the order made, the gentle one first.
    const qint64 made_at = QDateTime::currentMSecsSinceEpoch();
    for (const Example &example : make(lang)) {
        const QString folder = projects_dir + u'/' + example.name;
        if (!QDir(projects_dir).mkdir(example.name))
            continue;
        LevelData level;
        level.path = QDir(folder).absolutePath();
        level.settings = LevelSettings::for_new_level(example.name);
        level.settings.speed = example.speed;
        level.map = example.map;
        level.events = example.events;
        if (have_music && level.load_music(music))
            level.settings.music_name = u"menu.mp3"_s;
        const LevelPackage::RewriteResult result
            = LevelPackage::rewrite(level.path, level.settings, level.map, level.events);
        if (!result.ok()) {
            qCWarning(lc_level).noquote() << u"写入存档失败: "_s + LogText::escaped(level.package_path());
            QDir(folder).removeRecursively();
            continue;
        }
        {
            QFile package(level.package_path());
            if (package.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
                package.setFileTime(QDateTime::fromMSecsSinceEpoch(made_at - written * 1000),
                                    QFileDevice::FileModificationTime);
        }
        ++written;
        // The one start-up line for a level: only for those really made here.
        qCInfo(lc_level).noquote() << u"Created a project: "_s + LogText::escaped(example.name);
    }
    QFile::setPermissions(music, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(music);
    SafeSave::sync_path(projects_dir);
    return written;
}
