#include "site_crypto.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Argon2id at OWASP's minimum: 19 MiB and two passes, about 20 ms of a core
// here. libsodium's interactive cost (64 MiB, about 80 ms) made the few
// sign-ins of a busy site's load take as much CPU as all its listings;
// older hashes carry their cost in their text and still verify.
constexpr unsigned long long OPS_LIMIT = 2;
constexpr size_t MEM_LIMIT = size_t(19) << 20;

// An older hash verifies at its own, higher cost. So that a wrong password
// for an account hashed before does not take longer than one for an
// unknown name (which would tell that the account exists), every check
// waits out what checks of older hashes have lately taken, once it has
// seen one.
std::atomic<long long> &older_check_ns()
{
    static std::atomic<long long> ns = 0;
    return ns;
}

// Each Argon2id hash takes 19 MiB and a core for a moment, and is bound by
// memory bandwidth: past a few at once more of them only add memory and
// take cores and bandwidth from the other requests. So a quarter of the
// cores, 2 to 8, hash at a time; the others wait.
std::counting_semaphore<64> &hash_slots()
{
    static std::counting_semaphore<64> pool(
        std::ptrdiff_t(std::clamp(std::thread::hardware_concurrency() / 4, 2u, 8u)));
    return pool;
}

class HashSlot
{
public:
    HashSlot() { hash_slots().acquire(); }
    ~HashSlot() { hash_slots().release(); }
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;
};

} // namespace

bool SiteCrypto::init()
{
    return sodium_init() >= 0;
}

QByteArray SiteCrypto::hash_password(const QByteArray &password)
{
    char out[crypto_pwhash_STRBYTES];
    HashSlot slot;
    if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()), OPS_LIMIT,
                          MEM_LIMIT)
        != 0)
        return {};
    return QByteArray(out);
}

bool SiteCrypto::verify_password(const QByteArray &hash, const QByteArray &password)
{
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const bool older = crypto_pwhash_str_needs_rehash(hash.constData(), OPS_LIMIT, MEM_LIMIT) != 0;
    Clock::time_point began;
    bool matches = false;
    {
        HashSlot slot;
        began = Clock::now();
        matches = crypto_pwhash_str_verify(hash.constData(), password.constData(),
                                           static_cast<unsigned long long>(password.size()))
            == 0;
    }
    std::atomic<long long> &floor = older_check_ns();
    if (older) {
        // Smoothed, so that one check slowed by a busy moment does not set
        // every later one's time.
        const long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count();
        const long long seen = floor.load();
        floor.store(seen > 0 ? (3 * seen + took) / 4 : took);
    }
    // Asleep, not hashing: the wait costs no core.
    if (const long long wait = floor.load(); wait > 0)
        std::this_thread::sleep_until(began + std::chrono::nanoseconds(wait));
    return matches;
}

void SiteCrypto::burn_verification(const QByteArray &password)
{
    static std::once_flag once;
    static QByteArray dummy;
    std::call_once(once, [] { dummy = hash_password(QByteArrayLiteral("no account has this password")); });
    verify_password(dummy, password);
}

QByteArray SiteCrypto::new_token()
{
    unsigned char raw[TOKEN_BYTES];
    randombytes_buf(raw, sizeof raw);
    const QByteArray token = QByteArray(reinterpret_cast<const char *>(raw), TOKEN_BYTES).toHex();
    sodium_memzero(raw, sizeof raw);
    return token;
}

QByteArray SiteCrypto::token_digest(const QByteArray &token)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(token.constData()),
                       static_cast<unsigned long long>(token.size()));
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest);
}
