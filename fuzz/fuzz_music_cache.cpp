// The music analysis cache's reader, and the MP3 decoding behind the
// analysis. The first byte picks the input: 0 a cache file, 1 an MP3 file.
// A cache file the reader takes must be exactly what the writer makes of
// what it read; an MP3 file must give an analysis within its bounds or a
// refusal with a message.

#include "fuzz_support.h"

#include "media/music_analysis.h"
#include "media/music_cache.h"

#include <cmath>

using namespace fuzz_support;

namespace {

void check_analysis(const MusicAnalysis &a)
{
    check(std::isfinite(a.seconds) && a.seconds >= 0.0, "track length not a time");
    check(a.envelope.peak.size() == a.envelope.rms.size(), "envelope halves differ");
    check(qsizetype(a.beats.size()) <= MusicAnalysis::MAX_BEATS, "too many beats");
    check(qsizetype(a.onsets.size()) <= MusicAnalysis::MAX_ONSETS, "too many onsets");
    for (size_t i = 1; i < a.beats.size(); ++i)
        check(a.beats[i - 1] < a.beats[i], "beats out of order");
    for (const MusicAnalysis::TempoSpan &s : a.tempo)
        check(s.period > 0.0 && s.beats > 0, "empty stretch of tempo");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        const std::optional<MusicAnalysis> read = MusicCache::decode(bytes);
        if (!read)
            return 0;
        check_analysis(*read);
        check(MusicCache::encode(*read) == bytes, "cache file read differs from what is written for it");
        return 0;
    }
    const QString path = put(QStringLiteral("music.mp3"), bytes.constData(), size_t(bytes.size()));
    const MusicAnalysis a = MusicAnalysis::from_file(path);
    if (!a.ok) {
        check(!a.error.isEmpty(), "a refused track without a message");
        check(a.envelope.is_empty() && a.beats.empty(), "a refused track with results");
        return 0;
    }
    check_analysis(a);
    const std::optional<MusicAnalysis> again = MusicCache::decode(MusicCache::encode(a));
    check(again && *again == a, "analysis does not survive the cache");
    return 0;
}
