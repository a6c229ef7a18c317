/*
 * Writes a solution as one line of space-separated parts and parses such a line back under strict
 * limits. Reading splits at each space and picks a rule by the part's position: tag, digest,
 * finishing tick, then lane changes. Changes are stored as gaps from the previous one, and the
 * reader sums them back into absolute ticks. The first part that breaks a rule ends the read with
 * no result, so a caller never gets a partly filled proof.
 */
#include "clear_proof.h"

#include "format/level_map.h"
#include "play/track_layout.h"

#include <QCryptographicHash>

namespace {

constexpr QByteArrayView MAGIC = "NBP1";
constexpr qsizetype DIGEST_HEX = 64;

// A whole number of at most `digits` decimal digits, the whole of `text`,
// with a minus sign only where `signed_ok`.
std::optional<int> number(QByteArrayView text, int digits, bool signed_ok)
{
    // Where no sign is allowed, a minus stays in the body and fails the digit test below.
    const bool minus = signed_ok && text.startsWith('-');
    const QByteArrayView body = minus ? text.sliced(1) : text;
    // The digit limit leaves the sign out and also keeps the sum below within int: the longest
    // number asked for here has 7 digits, at most 9999999.
    if (body.isEmpty() || body.size() > digits)
        return std::nullopt;
    // One spelling per number: "07" and "-0" are not proofs `write` makes.
    if ((body.size() > 1 && body.front() == '0') || (minus && body == "0"))
        return std::nullopt;
    int value = 0;
    for (const char ch : body) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return minus ? -value : value;
}

bool is_lower_hex(QByteArrayView text)
{
    // Empty text passes, so the caller has to check the length itself.
    for (const char ch : text) {
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')))
            return false;
    }
    return true;
}

} // namespace

QByteArray ClearProof::level_digest(const LevelMap &map)
{
    return QCryptographicHash::hash(map.text().toUtf8(), QCryptographicHash::Sha256).toHex();
}

QByteArray ClearProof::write(const Proof &proof)
{
    QByteArray out = MAGIC.toByteArray();
    out += ' ';
    out += proof.level;
    out += ' ';
    out += QByteArray::number(proof.ticks);
    int previous = 0;
    for (const ClearCheck::Steer &s : proof.solution) {
        out += ' ';
        // Ticks 0, 45 and 75 are written as gaps 0, 45 and 30. read refuses a negative gap, or a
        // zero one after the first change, so the steers must be in strictly ascending tick order.
        out += QByteArray::number(s.tick - previous);
        out += ':';
        out += QByteArray::number(s.lane);
        previous = s.tick;
    }
    return out;
}

std::optional<ClearProof::Proof> ClearProof::read(QByteArrayView text)
{
    if (text.size() > MAX_BYTES)
        return std::nullopt;
    Proof proof;
    qsizetype at = 0;
    int field = 0;
    int tick = 0;
    // Equality is let in so that a trailing space yields one last empty part, which fails the rule
    // of whichever field it lands on. Without a trailing space, at ends one past the size and the
    // loop stops.
    while (at <= text.size()) {
        qsizetype end = text.indexOf(' ', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView part = text.sliced(at, end - at);
        switch (field) {
        case 0:
            if (part != MAGIC)
                return std::nullopt;
            break;
        case 1:
            if (part.size() != DIGEST_HEX || !is_lower_hex(part))
                return std::nullopt;
            proof.level = part.toByteArray();
            break;
        case 2: {
            const std::optional<int> ticks = number(part, 7, false);
            if (!ticks || *ticks <= 0 || *ticks > MAX_TICKS)
                return std::nullopt;
            proof.ticks = *ticks;
            break;
        }
        default: {
            if (int(proof.solution.size()) >= MAX_STEERS)
                return std::nullopt;
            const qsizetype colon = part.indexOf(':');
            if (colon < 0)
                return std::nullopt;
            const std::optional<int> gap = number(part.first(colon), 7, false);
            const std::optional<int> lane = number(part.sliced(colon + 1), 1, true);
            if (!gap || !lane || !TrackLayout::is_lane(*lane))
                return std::nullopt;
            // The first change may come at once; every later one after the
            // one before it, and all of them before the finish.
            if (!proof.solution.empty() && *gap == 0)
                return std::nullopt;
            // This cannot overflow: tick is still below proof.ticks, at most 2000000, and a gap
            // has at most 7 digits.
            tick += *gap;
            if (tick >= proof.ticks)
                return std::nullopt;
            proof.solution.push_back({tick, *lane});
            break;
        }
        }
        ++field;
        at = end + 1;
    }
    // The tag, digest and finishing tick are required; a proof without lane changes is accepted.
    if (field < 3)
        return std::nullopt;
    return proof;
}
