#pragma once

#include <QByteArray>

/// Passwords and bearer tokens. Passwords are kept only as Argon2id hashes
/// (libsodium's crypto_pwhash_str at 19 MiB and two passes); tokens are 32
/// random bytes handed out once in hexadecimal and kept only as their
/// SHA-256, so a copy of the database signs nobody in.
class SiteCrypto
{
public:
    SiteCrypto() = delete;

    static constexpr int TOKEN_BYTES = 32;

    /// Initialises libsodium; false when it cannot run (no entropy source).
    static bool init();
    /// The Argon2id hash text; empty when hashing failed (out of memory).
    static QByteArray hash_password(const QByteArray &password);
    /// False for a wrong password and for an empty or damaged hash.
    static bool verify_password(const QByteArray &hash, const QByteArray &password);
    /// Spends the time of one verification, for unknown account names, so
    /// the answer's timing does not tell which names exist.
    static void burn_verification(const QByteArray &password);
    /// A new token in lower-case hexadecimal (64 characters).
    static QByteArray new_token();
    /// The SHA-256 of a token as presented (32 raw bytes).
    static QByteArray token_digest(const QByteArray &token);
};
