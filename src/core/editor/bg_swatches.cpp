/*
 * Holds a fixed list of background colours and finds the entry a value matches, comparing parsed
 * colours rather than text.
 */
#include "bg_swatches.h"

#include "play/event_value.h"

#include <QColor>

using namespace Qt::StringLiterals;

const QList<BgSwatches::Swatch> &BgSwatches::all()
{
    static const QList<Swatch> swatches = {
        {u"#0b0f1e"_s, u"夜色"_s}, {u"#203a70"_s, u"深蓝"_s}, {u"#2a7f9a"_s, u"青色"_s}, {u"#1f6f4a"_s, u"深绿"_s},
        {u"#5a2a82"_s, u"紫色"_s}, {u"#8a1e3c"_s, u"酒红"_s}, {u"#b8581a"_s, u"橙色"_s}, {u"#5c6370"_s, u"灰色"_s},
    };
    return swatches;
}

int BgSwatches::index_of(const QString &value)
{
    const QColor color = EventValue::color(value);
    // A fully transparent result counts as no match and ends the search before the list is walked.
    if (color.alpha() == 0)
        return -1;
    const QList<Swatch> &list = all();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (EventValue::color(list.at(i).code) == color)
            return int(i);
    }
    return -1;
}
