#pragma once

#include "site_store.h"

#include <QString>

#include <atomic>

/// Slows down password guessing, counting each attempt before its password
/// is checked, in the store, so parallel guesses cannot all pass one check
/// and a restart forgets nothing. Three counts, each in a window of
/// WINDOW_SECONDS: per account name (MAX_FAILURES), per account name and
/// address together (MAX_FAILURES), and per address (MAX_ADDRESS_FAILURES,
/// so one address cannot try a few guesses at many accounts). An address
/// an account signed in from before skips the account's own count: a
/// stranger who holds the account down from elsewhere does not lock its
/// owner out. Each window that reaches its limit doubles the next one
/// (up to 2^MAX_BACKOFF_LEVEL times), and a window that does not halves it
/// again.
class LoginThrottle
{
public:
    static constexpr int MAX_FAILURES = 10;
    static constexpr int MAX_ADDRESS_FAILURES = 50;
    static constexpr qint64 WINDOW_SECONDS = 15 * 60;
    static constexpr int MAX_BACKOFF_LEVEL = 6;
    /// Addresses an account's sign-ins are remembered from.
    static constexpr int MAX_KNOWN_ADDRESSES = 20;

    enum class Verdict {
        go,      ///< counted; check the password now
        held,    ///< over a limit: refuse without checking
        failed   ///< the store failed
    };

    explicit LoginThrottle(SiteStore &store) : _store(store) {}

    /// Counts a sign-in attempt for the account `name_key` (the account's
    /// ID when it exists, else 0) from `address`.
    Verdict begin(const QString &address, const QString &name_key, qint64 account_id, qint64 now);
    /// A right password: the account's counts end, the address is known
    /// from now on, and this attempt no longer counts against the address.
    void succeeded(const QString &address, const QString &name_key, qint64 account_id, qint64 now);

    /// One counted attempt under `key`, at most `limit` in a window of
    /// `window` seconds (with `backoff`, stretched as above); false when
    /// over. Shared with the registration limit.
    static bool admit(AttemptCounter &counter, int limit, qint64 window, qint64 now, bool backoff = true);

private:
    SiteStore &_store;
    std::atomic<qint64> _last_prune = 0;
};
