/*
 * Builds a palette PNG in memory: the input is checked, the lines are packed with zlib, and the
 * chunks are appended in the order the format requires, with the palette ahead of the pixels.
 */
#include "png_writer.h"

#include <zlib.h>

namespace {

void put_u32(QByteArray &out, quint32 value)
{
    // Most significant byte first, as PNG stores its integers: 300 becomes 00 00 01 2C.
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void put_chunk(QByteArray &out, const char type[4], QByteArrayView data)
{
    // The length counts the data alone, while the checksum below also covers the four type bytes.
    put_u32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data.data(), data.size());
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(out.size() - start));
    put_u32(out, quint32(crc));
}

} // namespace

QByteArray PngWriter::indexed(int width, int height, QByteArrayView indices, const QList<quint32> &palette)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || palette.isEmpty() || palette.size() > 256
        || indices.size() != qsizetype(width) * height)
        return {};
    for (const char index : indices) {
        // The cast matters where char is signed: index 200 would read as -56 and pass the test.
        if (quint8(index) >= palette.size())
            return {};
    }

    // Every line starts with filter 0 (none): flat runs of colour compress
    // well as they are, and the bytes do not depend on a filter heuristic.
    QByteArray raw;
    // One extra byte per line for the filter: a 3 by 2 picture takes 8 bytes.
    raw.reserve(qsizetype(width + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        raw.append(indices.data() + qsizetype(y) * width, width);
    }
    // packed_size goes in as the buffer's capacity and comes back from compress2 as the length
    // used, hence the truncate.
    uLongf packed_size = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packed_size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), 6)
        != Z_OK)
        return {};
    packed.truncate(qsizetype(packed_size));

    QByteArray header;
    put_u32(header, quint32(width));
    put_u32(header, quint32(height));
    // Bit depth 8, colour type 3 (palette), then the standard compression and filter methods and
    // no interlacing.
    header.append(char(8)).append(char(3)).append(char(0)).append(char(0)).append(char(0));
    QByteArray colours;
    for (const quint32 rgb : palette)
        colours.append(char(rgb >> 16)).append(char(rgb >> 8)).append(char(rgb));

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    put_chunk(out, "IHDR", header);
    put_chunk(out, "PLTE", colours);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}
