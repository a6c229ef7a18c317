/*
 * Checks JSON text in place against size, depth and count limits and reports where its parts lie
 * as byte offsets, without building a document. The root call does the checking; the listing calls
 * then walk a span on the assumption that it is valid, so they belong after it and need the same
 * text. All of them drive a Scanner, whose position moves forward past each item it reads. Spans
 * are half-open and count from the start of the text, so a span taken from one listing can be
 * passed to the next.
 */
#include "json_scan.h"

#include <QJsonArray>
#include <QJsonDocument>


namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A recursive descent whose depth is bounded by the limit, checked before
// each step down, so a hostile text cannot exhaust the stack.
class Scanner
{
public:
    // Keeps a pointer to the text and a reference to the limits, so both must outlive the scanner.
    Scanner(QByteArrayView text, const JsonScan::Limits &limits) : _s(text.data()), _n(text.size()), _l(limits) {}

    qsizetype pos = 0;

    void skip_space()
    {
        while (pos < _n && is_space(_s[pos]))
            ++pos;
    }

    // Reads one value of any kind and leaves the position just after it. The count covers
    // containers as well as their contents, but not keys: [1,2] counts as three values.
    bool value(int depth)
    {
        if (++_values > _l.max_values)
            return false;
        skip_space();
        if (pos >= _n)
            return false;
        switch (_s[pos]) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            // Anything unrecognised ends up here too: with no digits to read, the conversion fails
            // and the value is refused. That is how "[1,]" is rejected at its closing bracket.
            return number();
        }
    }

    // Skips one value already known to be valid, for the listing helpers.
    void skip_value()
    {
        skip_space();
        if (_s[pos] == '"') {
            string();
            return;
        }
        if (_s[pos] == '{' || _s[pos] == '[') {
            int level = 0;
            do {
                const char c = _s[pos];
                // Strings are stepped over whole, so the brace inside {"a":"}"} does not change
                // the level.
                if (c == '"') {
                    string();
                    continue;
                }
                // One counter serves both bracket kinds, which is enough because valid text has
                // them properly paired.
                if (c == '{' || c == '[')
                    ++level;
                else if (c == '}' || c == ']')
                    --level;
                ++pos;
            } while (level > 0);
            return;
        }
        while (pos < _n && !is_space(_s[pos]) && _s[pos] != ',' && _s[pos] != ']' && _s[pos] != '}')
            ++pos;
    }

    // Expects the position on the opening quote and leaves it after the closing one.
    bool string()
    {
        const qsizetype start = ++pos;
        while (pos < _n) {
            const unsigned char c = static_cast<unsigned char>(_s[pos]);
            if (pos - start > _l.max_string)
                return false;
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c == '\\') {
                if (++pos >= _n)
                    return false;
                const char e = _s[pos];
                if (e == 'u') {
                    if (pos + 4 >= _n)
                        return false;
                    for (int i = 1; i <= 4; ++i) {
                        if (!is_hex(_s[pos + i]))
                            return false;
                    }
                    // The position is on the "u", so five bytes cover it and its four digits.
                    pos += 5;
                    continue;
                }
                // Qt's parser takes any other escaped byte as that character.
                ++pos;
                continue;
            }
            if (c < 0x80) {
                ++pos;
                continue;
            }
            if (!utf8_sequence())
                return false;
        }
        return false;
    }

private:
    const char *_s;
    qsizetype _n;
    const JsonScan::Limits &_l;
    // Running total for the whole scan, not per container, so many small arrays cannot get round
    // the limit.
    qsizetype _values = 0;

    // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end
    // of the text fails without a bounds check of its own.
    unsigned char byte(qsizetype at) const { return at < _n ? static_cast<unsigned char>(_s[at]) : 0; }

    // Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past
    // U+10FFFF.
    bool utf8_sequence()
    {
        const unsigned char c = byte(pos);
        int more = 0;
        // Range of the second byte, narrowed below for the lead bytes where a part of it is not
        // allowed. The later bytes have the full range.
        unsigned char lo = 0x80, hi = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            if (c == 0xe0)
                lo = 0xa0;
            if (c == 0xed)
                hi = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            if (c == 0xf0)
                lo = 0x90;
            if (c == 0xf4)
                hi = 0x8f;
        } else {
            // Stray continuation bytes and the leads 0xc0, 0xc1 and 0xf5 upward land here.
            return false;
        }
        const unsigned char second = byte(pos + 1);
        if (second < lo || second > hi)
            return false;
        for (int i = 2; i <= more; ++i) {
            const unsigned char next = byte(pos + i);
            if (next < 0x80 || next > 0xbf)
                return false;
        }
        // For a three-byte character such as e2 82 ac, two more bytes follow the lead and the
        // position moves by three.
        pos += more + 1;
        return true;
    }

    // Compares only the word itself; in "truex" the leftover "x" is refused by the caller, which
    // looks for a comma or a closing bracket.
    bool literal(const char *word)
    {
        for (const char *w = word; *w; ++w, ++pos) {
            if (pos >= _n || _s[pos] != *w)
                return false;
        }
        return true;
    }

    // The number grammar of Qt's parser, which reads exactly what this
    // accepts (it is looser than the JSON standard: ".5" and "1." pass).
    bool number()
    {
        const qsizetype start = pos;
        bool whole = true;
        if (pos < _n && _s[pos] == '-')
            ++pos;
        // A leading zero stands alone, so "01" stops after the 0 and the caller refuses the 1.
        if (pos < _n && _s[pos] == '0') {
            ++pos;
        } else {
            while (pos < _n && is_digit(_s[pos]))
                ++pos;
        }
        if (pos < _n && _s[pos] == '.') {
            ++pos;
            while (pos < _n && is_digit(_s[pos])) {
                whole = false;
                ++pos;
            }
        }
        if (pos < _n && (_s[pos] == 'e' || _s[pos] == 'E')) {
            whole = false;
            ++pos;
            if (pos < _n && (_s[pos] == '+' || _s[pos] == '-'))
                ++pos;
            while (pos < _n && is_digit(_s[pos]))
                ++pos;
        }
        // Numbers share the length limit of strings.
        if (pos - start > _l.max_string)
            return false;
        // A number no double holds (1e400, 1e-400) has no value to stand for.
        const QByteArray text = QByteArray::fromRawData(_s + start, pos - start);
        bool ok = false;
        // Whole numbers are tried as 64-bit integers first; a larger one, such as
        // 9223372036854775808, falls through to the double test.
        if (whole) {
            text.toLongLong(&ok);
            if (ok)
                return true;
        }
        text.toDouble(&ok);
        return ok;
    }

    bool array(int depth)
    {
        // The outermost container has depth 1, so a limit of 1 allows no nesting.
        if (depth > _l.max_depth)
            return false;
        ++pos;
        skip_space();
        // The empty array is settled before the loop, because inside it a value must follow each
        // "[" or comma.
        if (pos < _n && _s[pos] == ']') {
            ++pos;
            return true;
        }
        for (;;) {
            if (!value(depth))
                return false;
            skip_space();
            if (pos >= _n)
                return false;
            if (_s[pos] == ']') {
                ++pos;
                return true;
            }
            if (_s[pos] != ',')
                return false;
            ++pos;
        }
    }

    bool object(int depth)
    {
        if (depth > _l.max_depth)
            return false;
        ++pos;
        skip_space();
        if (pos < _n && _s[pos] == '}') {
            ++pos;
            return true;
        }
        for (;;) {
            skip_space();
            // The quote is tested first because string() steps over the current byte without
            // looking at it.
            if (pos >= _n || _s[pos] != '"' || !string())
                return false;
            skip_space();
            if (pos >= _n || _s[pos] != ':')
                return false;
            ++pos;
            if (!value(depth))
                return false;
            skip_space();
            if (pos >= _n)
                return false;
            if (_s[pos] == '}') {
                ++pos;
                return true;
            }
            if (_s[pos] != ',')
                return false;
            ++pos;
        }
    }
};

// A key's text with its escapes resolved, by the same parser that decodes
// the values, so both agree on every escape.
QString decode_key(QByteArrayView quoted)
{
    // The quotes are part of the slice, so the wrapped text is an array holding one string.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + quoted.toByteArray() + ']');
    return doc.array().at(0).toString();
}

} // namespace

std::optional<JsonScan::Span> JsonScan::root(QByteArrayView text, const Limits &limits)
{
    // Tested before any scanning, so an oversized text costs nothing.
    if (text.size() > limits.max_bytes)
        return std::nullopt;
    Scanner s(text, limits);
    // Qt's parser skips a byte order mark.
    if (text.startsWith("\xef\xbb\xbf"))
        s.pos = 3;
    s.skip_space();
    // Only an object or array is accepted as the root, not a bare number or string.
    if (s.pos >= text.size() || (text[s.pos] != '{' && text[s.pos] != '['))
        return std::nullopt;
    const qsizetype begin = s.pos;
    if (!s.value(0))
        return std::nullopt;
    const qsizetype end = s.pos;
    s.skip_space();
    // Only white space may follow the root, so "{} x" is refused although its object is valid.
    if (s.pos != text.size())
        return std::nullopt;
    // With two leading spaces, {"a":1} gives the span 2 to 9.
    return Span{begin, end};
}

// Lists an object's members in the order written, repeated keys included. An empty span or one
// that starts no object gives an empty list.
QList<JsonScan::Member> JsonScan::members(QByteArrayView text, Span span)
{
    QList<Member> out;
    if (span.end <= span.begin || text[span.begin] != '{')
        return out;
    // The limits must not trigger here: a string refused halfway would leave the position inside
    // it and shift all that follows.
    const Limits unlimited{1 << 30, qsizetype(1) << 40, qsizetype(1) << 40, qsizetype(1) << 40};
    // Cutting only the end keeps the offsets those of the full text.
    Scanner s(text.first(span.end), unlimited);
    s.pos = span.begin + 1;
    s.skip_space();
    while (s.pos < span.end && text[s.pos] != '}') {
        const qsizetype key_begin = s.pos;
        s.string();
        const QString key = decode_key(text.sliced(key_begin, s.pos - key_begin));
        s.skip_space();
        ++s.pos; // ':'
        s.skip_space();
        const qsizetype value_begin = s.pos;
        s.skip_value();
        // In {"a":1} the key lies at 1 to 4 and its value at 5 to 6; the value is kept as a span,
        // not decoded.
        out.append({key, {value_begin, s.pos}});
        s.skip_space();
        if (s.pos < span.end && text[s.pos] == ',')
            ++s.pos;
        s.skip_space();
    }
    return out;
}

// Gives the span of each direct element, nested ones staying inside their parent's: [1, 2] yields
// 1 to 2 and 4 to 5.
QList<JsonScan::Span> JsonScan::elements(QByteArrayView text, Span span)
{
    QList<Span> out;
    if (span.end <= span.begin || text[span.begin] != '[')
        return out;
    const Limits unlimited{1 << 30, qsizetype(1) << 40, qsizetype(1) << 40, qsizetype(1) << 40};
    Scanner s(text.first(span.end), unlimited);
    s.pos = span.begin + 1;
    s.skip_space();
    while (s.pos < span.end && text[s.pos] != ']') {
        const qsizetype begin = s.pos;
        s.skip_value();
        out.append({begin, s.pos});
        s.skip_space();
        // The comma is optional to this walk; that elements are properly separated was settled
        // when the root was checked.
        if (s.pos < span.end && text[s.pos] == ',')
            ++s.pos;
        s.skip_space();
    }
    return out;
}

// Takes the same walk as elements() but builds no list. It counts direct elements only, so
// [[1,2],3] gives 2.
qsizetype JsonScan::element_count(QByteArrayView text, Span span)
{
    if (span.end <= span.begin || text[span.begin] != '[')
        return 0;
    const Limits unlimited{1 << 30, qsizetype(1) << 40, qsizetype(1) << 40, qsizetype(1) << 40};
    Scanner s(text.first(span.end), unlimited);
    s.pos = span.begin + 1;
    s.skip_space();
    qsizetype count = 0;
    while (s.pos < span.end && text[s.pos] != ']') {
        s.skip_value();
        ++count;
        s.skip_space();
        if (s.pos < span.end && text[s.pos] == ',')
            ++s.pos;
        s.skip_space();
    }
    return count;
}
