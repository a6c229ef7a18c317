/*
 * Turns event text into numbers and colours without ever reporting an error by exception. Both
 * number readers share one pattern match that also returns where the number ended: real ignores
 * what follows, while number insists that nothing does. Colours are tried as hex digits first and
 * as a name second. Unreadable text gives 0, false or a fully transparent black, depending on the
 * method.
 */
#include "event_value.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Events are outside input: a value is a few characters, never a book.
constexpr qsizetype MAX_NUMBER_TEXT = 64;

/// The number at the start of `text` (after blanks), when there is one.
bool leading_number(QStringView text, double *out, qsizetype *end)
{
    // The exponent is optional as a whole, so "2e" reads as 2 and ends after one character.
    static const QRegularExpression number(u"^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"_s);
    const QRegularExpressionMatch m = number.match(text.left(MAX_NUMBER_TEXT));
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    // The pattern also matches numbers too large for a double, such as "1e999"; they are refused
    // here.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    *end = m.capturedEnd(0);
    return true;
}

} // namespace

double EventValue::real(const QString &value)
{
    double v = 0.0;
    qsizetype end = 0;
    return leading_number(value, &v, &end) ? v : 0.0;
}

bool EventValue::number(const QString &value, double *out)
{
    const QStringView text = QStringView(value).trimmed();
    double v = 0.0;
    qsizetype end = 0;
    // For "2.5s" the match ends at 3 but the size is 4, so it is refused. The length test is
    // needed because leading_number looks at the first 64 characters only.
    if (text.size() > MAX_NUMBER_TEXT || !leading_number(text, &v, &end) || end != text.size())
        return false;
    // On failure the caller's variable keeps its old value.
    if (out)
        *out = v;
    return true;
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
            // Multiplying by 17 doubles a hex digit: "a" is 10 and gives 170, the same as "aa".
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
