#include "event_value.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

double EventValue::real(const QString &value)
{
    static const QRegularExpression number(u"^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"_s);
    // Events are outside input: a value is a few characters, never a book.
    const QRegularExpressionMatch m = number.match(QStringView(value).left(64));
    if (!m.hasMatch())
        return 0.0;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QColor EventValue::color(const QString &value)
{
    QString text = value.trimmed();
    if (text.size() > 64)
        return QColor(0, 0, 0, 0);
    if (text.startsWith(u'#'))
        text.remove(0, 1);
    static const QRegularExpression hex(u"^[0-9a-fA-F]+$"_s);
    if (hex.match(text).hasMatch()) {
        const auto digit = [&](qsizetype i) { return text.mid(i, 1).toInt(nullptr, 16); };
        const auto pair = [&](qsizetype i) { return text.mid(i, 2).toInt(nullptr, 16); };
        switch (text.size()) {
        case 3:
            return QColor(digit(0) * 17, digit(1) * 17, digit(2) * 17);
        case 4:
            return QColor(digit(0) * 17, digit(1) * 17, digit(2) * 17, digit(3) * 17);
        case 6:
            return QColor(pair(0), pair(2), pair(4));
        case 8:
            return QColor(pair(0), pair(2), pair(4), pair(6));
        default:
            break;
        }
    }
    // A name: letters only, so that QColor's own "#AARRGGBB" reading never
    // applies to what was meant as alpha-last.
    static const QRegularExpression name(u"^[A-Za-z]+$"_s);
    if (!value.startsWith(u'#') && name.match(text).hasMatch()) {
        const QColor named = QColor::fromString(text.toLower());
        if (named.isValid())
            return named;
    }
    return QColor(0, 0, 0, 0);
}
