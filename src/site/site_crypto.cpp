#include "site_crypto.h"

#include <sodium.h>

#include <algorithm>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

// Each Argon2id hash takes 64 MiB and a core for a moment, and is bound by
// memory bandwidth: past a few at once more of them only add memory and
// take cores and bandwidth from the other requests (measured: 4 threads
// hash as fast as 7). So a quarter of the cores, 2 to 8, hash at a time;
// the others wait.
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
    if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QByteArray(out);
}

bool SiteCrypto::verify_password(const QByteArray &hash, const QByteArray &password)
{
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    HashSlot slot;
    return crypto_pwhash_str_verify(hash.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
        == 0;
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
