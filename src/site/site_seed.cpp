/*
 * Builds three example levels in code and stores them with a welcome notice and the account that
 * publishes them. An example's index ties its parts together: the same number picks its texts, its
 * map, its settings and the mark that says it is stored. seed() finds or makes the author, then
 * adds each part whose mark is absent, and sets the overall mark last, so that a later start can
 * return at once.
 */
#include "site_seed.h"

#include "format/cell_code.h"
#include "format/level_event.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "upload_check.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

const QString SiteSeed::AUTHOR = u"Nimbrel官方"_s;

namespace {

constexpr quint32 FLOOR = 10000;        // "00010000", a plain tile
constexpr quint32 JUMP_BOARD = 20000;   // "00020000"
constexpr quint32 FALLING = 30100;      // "00030100", drops after the ball passes
constexpr quint32 BLOCK = 1010000;      // "01010000", a box to steer around

struct Example
{
    QString title;
    QString description;
    QString tag;
    int price;
    double speed;
};

// The position is part of the stored marks and picks the branch in example_map(), so entries
// cannot trade places without changing both.
const Example EXAMPLES[] = {
    {u"新手教程：第一段路"_s, u"五条道的宽路，偶尔有箱子挡路。左右移动绕开它们，熟悉一下手感。"_s,
     u"入门"_s, 0, 12.0},
    {u"跳板练习"_s, u"三条道的窄路，每隔一段有一排跳板，把球送过前面的空隙。"_s, u"入门"_s, 0, 14.0},
    {u"悬崖小径"_s, u"弯弯曲曲的单行道，走过的地板会掉下去，中途还会加速。"_s, u"进阶"_s, 30, 15.0},
};

LevelMap example_map(int which)
{
    LevelMap map = LevelMap::filled(which == 0 ? 200 : which == 1 ? 240 : 300);
    const auto put = [&map](int row, int lane, quint32 floor, quint32 obstacle = CellCode::EMPTY_OBSTACLE) {
        map.set_cell(row, lane, CellCode(floor, obstacle));
    };
    const int rows = int(map.size());
    for (int r = 0; r < rows; ++r) {
        if (which == 0) {
            // Every 15 rows a box on one lane, a different one each time.
            const int boxed = r > 20 && r % 15 == 0 ? 1 + (r / 15) % 5 : -1;
            // Row 30 has its box on lane 1 + 2 % 5 = 3, row 45 on lane 4, row 60 on lane 5 and row
            // 75 on lane 1. The start up to row 29 has none.
            for (int lane = 1; lane <= 5; ++lane)
                put(r, lane, FLOOR, lane == boxed ? BLOCK : CellCode::EMPTY_OBSTACLE);
        } else if (which == 1) {
            const int phase = r % 30;
            // The first boards are on row 30 and the first gap is rows 31 to 33, which keep what
            // filled() gave them; then the same every 30 rows.
            if (r > 20 && phase >= 1 && phase <= 3)
                continue; // the gap the jump boards carry the ball over
            for (int lane = 2; lane <= 4; ++lane)
                put(r, lane, r > 20 && phase == 0 ? JUMP_BOARD : FLOOR);
        } else {
            // A path of two tiles that drifts one lane every 25 rows.
            const int step = (r / 25) % 8;
            // Integer halving holds each position for two steps: rows 0 to 49 use lanes 2 and 3,
            // rows 50 to 99 lanes 3 and 4, rows 100 to 149 lanes 4 and 5, rows 150 to 199 lanes 3
            // and 4 again, and row 200 starts over.
            const int centre = step < 4 ? 2 + step / 2 : 4 - (step - 4) / 2;
            for (int lane = centre; lane <= centre + 1; ++lane)
                put(r, lane, r > 10 && r % 4 == 0 ? FALLING : FLOOR);
        }
    }
    return map;
}

LevelSettings example_settings(int which)
{
    LevelSettings settings = LevelSettings::for_new_level(EXAMPLES[which].title);
    settings.speed = EXAMPLES[which].speed;
    return settings;
}

} // namespace

QByteArray SiteSeed::example_package(int which)
{
    if (which < 0 || which >= int(std::size(EXAMPLES)))
        return {};
    const LevelSettings settings = example_settings(which);
    QJsonArray events;
    // The value is given as text; it takes the speed from the settings' 15 to 18 at row 150,
    // halfway through.
    if (which == 2)
        events.append(QJsonObject{{u"row"_s, 150}, {u"type"_s, LevelEvent::TYPE_SPEED}, {u"value"_s, u"18"_s}});
    LevelPackage::EntryList entries;
    for (const auto &[name, bytes] : LevelPackage::level_entries(settings.to_json(), example_map(which).text(), events))
        entries.append({name, QVariant(bytes)});
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    if (!LevelPackage::write_entries(buffer, entries))
        return {};
    return buffer.data();
}

bool SiteSeed::seed(SiteStore &store, qint64 now)
{
    if (store.meta(u"seeded"_s))
        return true;
    std::optional<AccountRecord> author = store.account_by_name(AUTHOR);
    if (!author) {
        AccountRecord a;
        a.name = AUTHOR;
        a.points = 0;
        a.created_at = now;
        // No password hash: this account publishes, nobody signs in to it.
        qint64 id = 0;
        // The record is given no name keys here: SiteServer runs SiteService::prepare after
        // seeding, which fills them in.
        if (store.create_account(a, &id) != StoreStatus::ok)
            return false;
        author = store.account_by_id(id);
        if (!author)
            return false;
    }
    NoticeRecord welcome;
    welcome.title = u"欢迎来到 Nimbrel 关卡社区"_s;
    welcome.body = u"在编辑器里做好的关卡，可以在卡片菜单里选「上线到网站」分享给大家；"
                   "在「在线关卡」里登录后可以搜索、解锁和下载别人的关卡。每天签到可以领积分，"
                   "连续签到领得更多。先试试下面几个示例关卡吧！"_s;
    welcome.author = AUTHOR;
    welcome.pinned = true;
    welcome.created_at = now;
    // Each step marks itself done, so a start that died half-way through
    // finishes the seeding without adding anything twice.
    const QString welcome_mark = u"seeded.welcome"_s;
    if (!store.meta(welcome_mark) && (!store.add_notice(welcome) || !store.set_meta(welcome_mark, u"1"_s)))
        return false;
    for (int i = 0; i < int(std::size(EXAMPLES)); ++i) {
        const QString level_mark = u"seeded.level.%1"_s.arg(i);
        if (store.meta(level_mark))
            continue;
        const QByteArray package = example_package(i);
        if (package.isEmpty())
            return false;
        LevelRecord level;
        level.author_id = author->id;
        level.title = EXAMPLES[i].title;
        level.description = EXAMPLES[i].description;
        level.version_tag = EXAMPLES[i].tag;
        level.price = EXAMPLES[i].price;
        level.size = package.size();
        // One second apart, so the examples have a definite order by creation time, the last one
        // newest.
        level.created_at = now + i;
        // Both builders depend on the index alone, so this estimate is for the same map and
        // settings the package holds.
        level.difficulty = UploadCheck::estimate_difficulty(example_map(i), example_settings(i));
        const std::optional<qint64> id = store.add_level(level, package, {});
        if (!id || !store.set_meta(level_mark, QString::number(*id)))
            return false;
    }
    return store.set_meta(u"seeded"_s, u"1"_s);
}
