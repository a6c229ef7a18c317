// The proof an upload brings with it: the reader must stay within its
// bounds and accept only what the writer makes, byte for byte.

#include "fuzz_support.h"

#include "play/clear_proof.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ClearProof::Proof> proof = ClearProof::read(bytes);
    if (!proof)
        return 0;
    check(bytes.size() <= ClearProof::MAX_BYTES, "a proof larger than the bound was read");
    check(proof->ticks > 0 && proof->ticks <= ClearProof::MAX_TICKS, "finish tick out of bounds");
    check(int(proof->solution.size()) <= ClearProof::MAX_STEERS, "too many lane changes read");
    for (size_t i = 0; i < proof->solution.size(); ++i) {
        check(proof->solution[i].tick < proof->ticks, "a change after the finish");
        check(i == 0 || proof->solution[i - 1].tick < proof->solution[i].tick, "changes out of order");
        check(proof->solution[i].lane >= -3 && proof->solution[i].lane <= 3, "a lane off the track");
    }
    check(ClearProof::write(*proof) == bytes, "read text that the writer spells differently");
    return 0;
}
