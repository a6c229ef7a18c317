/*
 * Converts map cells between their 17-character text and a pair of numbers. Parsing checks the
 * shape first and only then reads the two halves; whatever fails is kept word for word, so writing
 * it gives back the same text.
 */
#include "cell_code.h"

CellCode::CellCode(quint32 floor, quint32 obstacle) : _floor(floor), _obstacle(obstacle)
{
    // CellCode(100000000, 5) becomes the odd token "100000000+5". Its nine-digit half keeps it
    // from ever parsing back as a valid code.
    if (floor > MAX_CODE || obstacle > MAX_CODE) {
        *this = _odd_token(QString::number(floor) + u'+' + QString::number(obstacle));
    }
}

CellCode CellCode::_odd_token(const QString &token)
{
    CellCode c;
    c._valid = false;
    c._floor = 0;
    c._obstacle = 0;
    c._odd = token;
    return c;
}

qint64 CellCode::code_value(QStringView eight_digits)
{
    // With the length fixed at eight, the value stays within MAX_CODE and -1 can only mean
    // failure.
    if (eight_digits.size() != CODE_DIGITS)
        return -1;
    qint64 v = 0;
    for (const QChar c : eight_digits) {
        // ASCII digits only: other scripts' digits are no code.
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

bool CellCode::is_code_text(QStringView text)
{
    // The length test must come first, since the index and both slices rely on 17 characters being
    // there.
    return text.size() == TEXT_LENGTH && text[CODE_DIGITS] == u'+'
        && code_value(text.first(CODE_DIGITS)) >= 0 && code_value(text.sliced(CODE_DIGITS + 1)) >= 0;
}

CellCode CellCode::parse(QStringView token)
{
    if (!is_code_text(token))
        return _odd_token(token.toString());
    return CellCode(quint32(code_value(token.first(CODE_DIGITS))),
                    quint32(code_value(token.sliced(CODE_DIGITS + 1))));
}

QString CellCode::code_text(quint32 code)
{
    // Pads 1000000 to "01000000"; a longer number would not be cut.
    return QString::number(code).rightJustified(CODE_DIGITS, u'0');
}

QString CellCode::text() const
{
    if (!_valid)
        return _odd;
    return code_text(_floor) + u'+' + code_text(_obstacle);
}
