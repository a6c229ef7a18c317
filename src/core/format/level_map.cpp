#include "level_map.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint64 EMPTY_PACKED = (quint64(CellCode::EMPTY_FLOOR) << 32) | CellCode::EMPTY_OBSTACLE;

// Eight digits with leading zeros, straight into the buffer.
QChar *put_code(QChar *out, quint32 code)
{
    for (int i = CellCode::CODE_DIGITS - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + code % 10);
        code /= 10;
    }
    return out + CellCode::CODE_DIGITS;
}

} // namespace

quint64 LevelMap::_pack_token(QStringView token)
{
    // The common case without building a CellCode: 17 characters, eight
    // ASCII digits on each side of the "+".
    if (token.size() == CellCode::TEXT_LENGTH && token[CellCode::CODE_DIGITS] == u'+') {
        const QChar *p = token.data();
        quint32 parts[2] = {0, 0};
        bool digits = true;
        for (int half = 0; half < 2 && digits; ++half) {
            const QChar *d = p + half * (CellCode::CODE_DIGITS + 1);
            for (int i = 0; i < CellCode::CODE_DIGITS; ++i) {
                const char16_t c = d[i].unicode();
                if (c < u'0' || c > u'9') {
                    digits = false;
                    break;
                }
                parts[half] = parts[half] * 10 + (c - u'0');
            }
        }
        if (digits)
            return (quint64(parts[0]) << 32) | parts[1];
    }
    _odd.append(token.toString());
    return ODD_BIT | quint64(_odd.size() - 1);
}

quint64 LevelMap::_pack(const CellCode &cell)
{
    if (cell.is_valid())
        return (quint64(cell.floor()) << 32) | cell.obstacle();
    _odd.append(cell.text());
    return ODD_BIT | quint64(_odd.size() - 1);
}

CellCode LevelMap::_unpack(quint64 packed) const
{
    if (packed & ODD_BIT)
        return CellCode::parse(_odd.at(qsizetype(packed & ~ODD_BIT)));
    return CellCode(quint32(packed >> 32), quint32(packed & 0xffffffffu));
}

bool LevelMap::_is_empty_packed(quint64 packed)
{
    return packed == EMPTY_PACKED;
}

LevelMap LevelMap::parse(QStringView text)
{
    LevelMap map;
    // A map in the stored form has about 18 characters per cell.
    map._cells.reserve(text.size() / (CellCode::TEXT_LENGTH + 1) + 1);
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        // One line: up to LF, CR LF or a lone CR.
        qsizetype end = pos;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        qsizetype next = end + 1;
        if (end < size && text[end] == u'\r' && next < size && text[next] == u'\n')
            ++next;
        const qsizetype first = map._cells.size();
        MapRow::for_each_token(text.sliced(pos, end - pos), [&map](QStringView token) {
            map._cells.append(map._pack_token(token));
        });
        if (map._cells.size() > first) // blank lines are no rows
            map._row_starts.append(first);
        pos = next;
    }
    return map;
}

std::optional<LevelMap> LevelMap::parse_bounded(QStringView text)
{
    // Counted first, on the same line and token rules as parse, so nothing
    // is built for a text that breaks a limit.
    qsizetype rows = 0;
    qsizetype cells = 0;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        qsizetype in_row = 0;
        MapRow::for_each_token(text.sliced(pos, end - pos), [&in_row](QStringView) { ++in_row; });
        if (in_row > 0)
            ++rows;
        cells += in_row;
        if (in_row > MAX_ROW_CELLS || rows > MAX_ROWS || cells > MAX_CELLS)
            return std::nullopt;
        pos = end + 1;
    }
    return parse(text);
}

bool LevelMap::is_canonical_text(QByteArrayView utf8)
{
    // The canonical text is rows joined by one LF and cells by one space:
    // no other line break or blank, no blank line, nothing around a line.
    // Every other byte belongs to a token, which parse keeps as written.
    qsizetype rows = 0;
    qsizetype cells = 0;
    qsizetype in_row = 0;
    char before = '\n'; // as if after a line break: a text may not open with a blank
    const char *const data = utf8.data();
    const qsizetype size = utf8.size();
    for (qsizetype i = 0; i < size; ++i) {
        // Inside a token, eight bytes at a time while none is a blank, a
        // control below '!' or outside ASCII: such bytes change no count.
        // This is most of a map, and the scan reads every map at start.
        if (before != ' ' && before != '\n') {
            constexpr quint64 ones = 0x0101010101010101ull;
            constexpr quint64 highs = 0x8080808080808080ull;
            while (i + 8 <= size) {
                quint64 word;
                std::memcpy(&word, data + i, 8);
                // A byte below 0x21 or from 0x80 up sets its high bit here.
                if (((word - ones * 0x21) | word) & highs)
                    break;
                before = data[i + 7];
                i += 8;
            }
            if (i >= size)
                break;
        }
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80 || c == '\t' || c == '\r' || c == '\v' || c == '\f')
            return false;
        if (c == ' ' || c == '\n') {
            if (before == ' ' || before == '\n')
                return false;
            if (c == '\n') {
                ++rows;
                in_row = 0;
            }
        } else if (before == ' ' || before == '\n') {
            ++cells;
            if (++in_row > MAX_ROW_CELLS || cells > MAX_CELLS)
                return false;
        }
        before = char(c);
    }
    if (utf8.isEmpty())
        return true;
    if (before == ' ' || before == '\n')
        return false;
    return rows + 1 <= MAX_ROWS;
}

LevelMap LevelMap::filled(qsizetype rows)
{
    LevelMap map;
    if (rows <= 0)
        return map;
    map._cells = QList<quint64>(rows * MapRow::WIDTH, EMPTY_PACKED);
    map._row_starts.reserve(rows);
    for (qsizetype r = 0; r < rows; ++r)
        map._row_starts.append(r * MapRow::WIDTH);
    return map;
}

qsizetype LevelMap::row_size(qsizetype row) const
{
    if (row < 0 || row >= size())
        return 0;
    return row_start(row + 1) - _row_starts.at(row);
}

MapRow LevelMap::row(qsizetype row) const
{
    QList<CellCode> cells;
    const qsizetype n = row_size(row);
    cells.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        cells.append(_unpack(_cells.at(_row_starts.at(row) + i)));
    return MapRow(std::move(cells));
}

CellCode LevelMap::cell(qsizetype row, qsizetype index) const
{
    if (index < 0 || index >= row_size(row))
        return {};
    return _unpack(_cells.at(_row_starts.at(row) + index));
}

CellCode LevelMap::cell_at(qsizetype number) const
{
    if (number < 0 || number >= _cells.size())
        return {};
    return _unpack(_cells.at(number));
}

bool LevelMap::set_cell(qsizetype row, qsizetype index, const CellCode &cell)
{
    if (index < 0 || index >= row_size(row))
        return false;
    // A replaced odd token stays in _odd unused; it is never written.
    _cells[_row_starts.at(row) + index] = _pack(cell);
    return true;
}

bool LevelMap::set_cell_at(qsizetype number, const CellCode &cell)
{
    if (number < 0 || number >= _cells.size())
        return false;
    _cells[number] = _pack(cell);
    return true;
}

LevelMap LevelMap::rows(qsizetype from, qsizetype count) const
{
    LevelMap out;
    from = std::clamp<qsizetype>(from, 0, size());
    count = std::clamp<qsizetype>(count, 0, size() - from);
    const qsizetype first = row_start(from);
    const qsizetype end = row_start(from + count);
    out._row_starts.reserve(count);
    for (qsizetype r = from; r < from + count; ++r)
        out._row_starts.append(_row_starts.at(r) - first);
    out._cells = _cells.mid(first, end - first);
    // Tokens that are no code live in a side list of their own map.
    for (quint64 &c : out._cells) {
        if (c & ODD_BIT)
            c = out._pack(_unpack(c));
    }
    return out;
}

bool LevelMap::replace_rows(qsizetype at, qsizetype count, const LevelMap &with)
{
    if (at < 0 || at > size())
        return false;
    count = std::clamp<qsizetype>(count, 0, size() - at);
    const qsizetype first = row_start(at);
    const qsizetype end = row_start(at + count);
    const qsizetype delta = with.cell_count() - (end - first);

    QList<quint64> cells;
    cells.reserve(_cells.size() + delta);
    cells.append(_cells.mid(0, first));
    for (const quint64 c : with._cells)
        cells.append((c & ODD_BIT) ? _pack(with._unpack(c)) : c);
    cells.append(_cells.mid(end));

    QList<qsizetype> starts;
    starts.reserve(size() - count + with.size());
    starts.append(_row_starts.mid(0, at));
    for (const qsizetype s : with._row_starts)
        starts.append(first + s);
    for (qsizetype r = at + count; r < size(); ++r)
        starts.append(_row_starts.at(r) + delta);

    _cells = std::move(cells);
    _row_starts = std::move(starts);
    return true;
}

QByteArray LevelMap::packed() const
{
    // Row lengths, then the cells as the numbers they are packed into;
    // zlib at its fastest level takes the runs of equal cells a level is
    // made of down to a few bytes.
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << qint64(size()) << qint64(_cells.size());
    for (qsizetype r = 0; r < size(); ++r)
        out << quint32(row_size(r));
    for (const quint64 c : _cells)
        out << c;
    out << _odd;
    return qCompress(raw, 1);
}

std::optional<LevelMap> LevelMap::from_packed(const QByteArray &packed)
{
    const QByteArray raw = qUncompress(packed);
    QDataStream in(raw);
    in.setVersion(QDataStream::Qt_6_4);
    qint64 rows = 0;
    qint64 cells = 0;
    in >> rows >> cells;
    if (in.status() != QDataStream::Ok || rows < 0 || rows > MAX_ROWS || cells < 0 || cells > MAX_CELLS)
        return std::nullopt;
    LevelMap map;
    map._row_starts.reserve(rows);
    qsizetype start = 0;
    for (qint64 r = 0; r < rows; ++r) {
        quint32 n = 0;
        in >> n;
        if (n > quint32(cells))
            return std::nullopt;
        map._row_starts.append(start);
        start += n;
    }
    if (start != cells)
        return std::nullopt;
    map._cells.resize(cells);
    for (quint64 &c : map._cells)
        in >> c;
    in >> map._odd;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    for (const quint64 c : std::as_const(map._cells)) {
        if ((c & ODD_BIT) && qsizetype(c & ~ODD_BIT) >= map._odd.size())
            return std::nullopt;
    }
    return map;
}

qsizetype LevelMap::byte_size() const
{
    qsizetype odd = 0;
    for (const QString &t : _odd)
        odd += qsizetype(sizeof(QString)) + t.size() * qsizetype(sizeof(QChar));
    return _cells.size() * qsizetype(sizeof(quint64)) + _row_starts.size() * qsizetype(sizeof(qsizetype)) + odd;
}

void LevelMap::append_row(const MapRow &row)
{
    if (row.is_empty())
        return; // a line without cells is no row of the stored form
    _row_starts.append(_cells.size());
    for (const CellCode &c : row.cells())
        _cells.append(_pack(c));
}

int LevelMap::row_count() const
{
    for (qsizetype r = size() - 1; r >= 0; --r) {
        for (qsizetype i = _row_starts.at(r), end = row_start(r + 1); i < end; ++i) {
            if (!_is_empty_packed(_cells.at(i)))
                return int(r);
        }
    }
    return 0;
}

bool LevelMap::has_content() const
{
    return std::any_of(_cells.cbegin(), _cells.cend(), [](quint64 packed) { return !_is_empty_packed(packed); });
}

bool LevelMap::is_all_valid() const
{
    for (const quint64 c : _cells) {
        if (c & ODD_BIT)
            return false;
    }
    return true;
}

qsizetype LevelMap::_text_size(bool editor) const
{
    qsizetype n = 0;
    for (const quint64 c : _cells)
        n += (c & ODD_BIT) ? _odd.at(qsizetype(c & ~ODD_BIT)).size() : CellCode::TEXT_LENGTH;
    // One separator per cell: a space between cells or a line feed between
    // rows; the editor form adds a line feed to every row on top.
    n += _cells.size();
    if (editor)
        n += size();
    else if (n > 0)
        n -= 1;
    return n;
}

QString LevelMap::_write(bool editor) const
{
    QString out(_text_size(editor), Qt::Uninitialized);
    QChar *p = out.data();
    for (qsizetype r = 0; r < size(); ++r) {
        if (r > 0 && !editor)
            *p++ = u'\n';
        const qsizetype end = row_start(r + 1);
        for (qsizetype i = _row_starts.at(r); i < end; ++i) {
            if (i > _row_starts.at(r) && !editor)
                *p++ = u' ';
            const quint64 c = _cells.at(i);
            if (c & ODD_BIT) {
                const QString &odd = _odd.at(qsizetype(c & ~ODD_BIT));
                std::copy(odd.cbegin(), odd.cend(), p);
                p += odd.size();
            } else {
                p = put_code(p, quint32(c >> 32));
                *p++ = u'+';
                p = put_code(p, quint32(c & 0xffffffffu));
            }
            if (editor)
                *p++ = u' ';
        }
        if (editor)
            *p++ = u'\n';
    }
    Q_ASSERT(p == out.data() + out.size());
    return out;
}

QString LevelMap::text() const
{
    return _write(false);
}

QString LevelMap::editor_text() const
{
    return _write(true);
}

bool operator==(const LevelMap &a, const LevelMap &b)
{
    if (a._row_starts != b._row_starts || a._cells.size() != b._cells.size())
        return false;
    for (qsizetype i = 0; i < a._cells.size(); ++i) {
        const quint64 x = a._cells.at(i);
        const quint64 y = b._cells.at(i);
        if (!(x & LevelMap::ODD_BIT) && !(y & LevelMap::ODD_BIT)) {
            if (x != y)
                return false;
        } else if (a._unpack(x) != b._unpack(y)) {
            return false;
        }
    }
    return true;
}
