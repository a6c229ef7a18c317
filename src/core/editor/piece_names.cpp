/*
 * Names a level piece by looking up its record in the item table and testing the record's keys in
 * a fixed order, where the first match decides. The tooltip functions go through the names: they
 * compute the name first and use it as the key of a text table. No state is kept besides that
 * constant table, so an answer depends only on the table and code passed in.
 */
#include "piece_names.h"

#include "format/cell_code.h"
#include "table/item_table.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// The table is keyed by the eight-digit text, so code 12 is looked up as "00000012". A code not
// listed gives an empty map, which the callers take as unknown.
QVariantMap record(const QVariantMap &table, const QString &list, quint32 code)
{
    return ItemTable::member(table, list).value(CellCode::code_text(code)).toMap();
}

// An absent key reads as false, so a record need only list the flags it sets.
bool has(const QVariantMap &piece, const QString &key)
{
    return piece.value(key).toBool();
}

} // namespace

QString PieceNames::floor_name(const QVariantMap &table, quint32 code)
{
    const QVariantMap piece = record(table, u"Floor2DTo3D"_s, code);
    if (piece.isEmpty())
        return {};
    // Tested before the other keys: without collision the piece is a hole, even if its record also
    // says "jump".
    if (!has(piece, u"collision"_s))
        return u"空格"_s;
    if (has(piece, u"jump"_s))
        return u"跳板"_s;
    if (has(piece, u"fall_on_hide_player"_s))
        return u"塌落地板"_s;
    if (piece.contains(u"link"_s))
        return u"联动地板"_s;
    if (has(piece, u"invalid_after_leave_first_row"_s))
        return u"起跑地板"_s;
    // Comes last of the tests because it is the least specific: a jump board with an animation has
    // already been named by its jump.
    if (has(piece, u"animation"_s))
        return u"活动地板"_s;
    return u"标准地板"_s;
}

QString PieceNames::obstacle_name(const QVariantMap &table, quint32 code)
{
    const QVariantMap piece = record(table, u"Obstacle2DTo3D"_s, code);
    if (piece.isEmpty())
        return {};
    if (!has(piece, u"collision"_s))
        return u"无障碍"_s;
    if (has(piece, u"in_midair"_s))
        return u"空中横杆"_s;
    // Both halves have shape 2, and only the presence of "mirror" tells right from left.
    if (piece.value(u"collision_shape"_s).toInt() == 2)
        return piece.contains(u"mirror"_s) ? u"双道障碍（右）"_s : u"双道障碍（左）"_s;
    if (has(piece, u"has_in_animation"_s))
        return u"升起障碍"_s;
    if (has(piece, u"has_loop_animation"_s))
        return u"循环障碍"_s;
    if (has(piece, u"invalid_after_leave_first_row"_s))
        return u"起跑障碍"_s;
    return u"方块"_s;
}

namespace {

/// What each named piece does, for its tooltip.
const QHash<QString, QString> &hints()
{
    // The keys must match the returned names character for character; a name changed above but not
    // here loses its tooltip.
    static const QHash<QString, QString> table = {
        {u"空格"_s, u"没有地板，球会掉下去"_s},
        {u"跳板"_s, u"球经过时跳起"_s},
        {u"塌落地板"_s, u"球经过后塌落"_s},
        {u"联动地板"_s, u"与相连的地板一起翻落"_s},
        {u"起跑地板"_s, u"离开第一行后失效"_s},
        {u"活动地板"_s, u"带动画的地板"_s},
        {u"标准地板"_s, u"普通地板"_s},
        {u"无障碍"_s, u"去掉格子上的障碍"_s},
        {u"空中横杆"_s, u"悬在空中，要跳过"_s},
        {u"双道障碍（左）"_s, u"占两道，镜像时左右互换"_s},
        {u"双道障碍（右）"_s, u"占两道，镜像时左右互换"_s},
        {u"升起障碍"_s, u"出现时升起"_s},
        {u"循环障碍"_s, u"循环移动的障碍"_s},
        {u"起跑障碍"_s, u"离开第一行后失效"_s},
        {u"方块"_s, u"挡住去路，要绕开"_s},
    };
    return table;
}

} // namespace

QString PieceNames::floor_hint(const QVariantMap &table, quint32 code)
{
    // An unknown code has the name "", which is no key here, so the hint is empty too.
    return hints().value(floor_name(table, code));
}

QString PieceNames::obstacle_hint(const QVariantMap &table, quint32 code)
{
    return hints().value(obstacle_name(table, code));
}
