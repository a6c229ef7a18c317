/*
 * Limits login attempts with counters kept in the store, one for the name and address together,
 * one for the address and one for the name alone. begin() takes an attempt from each before the
 * outcome is known, so a failed login needs no further call, and succeeded() gives attempts back.
 * From an address the account is known to use, the name-wide counter is skipped, so failures
 * elsewhere cannot hold its owner there.
 */
#include "login_throttle.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString account_key(const QString &name_key)
{
    return u"login:"_s + name_key;
}

QString pair_key(const QString &name_key, const QString &address)
{
    return u"login:"_s + name_key + u'\n' + address;
}

QString address_key(const QString &address)
{
    return u"login-from:"_s + address;
}

} // namespace

bool LoginThrottle::admit(AttemptCounter &counter, int limit, qint64 window, qint64 now, bool backoff)
{
    if (!backoff)
        counter.level = 0;
    // Each level doubles the window: 60 seconds at level 2 becomes 240. The clamp keeps a stored
    // level from shifting too far.
    const qint64 length = window << std::clamp(counter.level, 0, MAX_BACKOFF_LEVEL);
    if (counter.count > 0 && now - counter.window_start >= length) {
        // A window that ended full raises the level by one, and one that ended with room lowers
        // it.
        if (backoff)
            counter.level = counter.count >= limit ? std::min(counter.level + 1, MAX_BACKOFF_LEVEL)
                                                   : std::max(counter.level - 1, 0);
        counter.count = 0;
    }
    // A refused attempt is not counted and does not prolong the window.
    if (counter.count >= limit)
        return false;
    if (counter.count == 0)
        counter.window_start = now;
    ++counter.count;
    return true;
}

LoginThrottle::Verdict LoginThrottle::begin(const QString &address, const QString &name_key, qint64 account_id,
                                            qint64 now)
{
    // Old counts go about once a window, so a flood of made-up names
    // does not grow the table without end.
    qint64 last = _last_prune.load();
    // Of several threads that read the same time, the exchange lets one prune. A window begun
    // before the cutoff has run out even at the highest level.
    if (now - last >= WINDOW_SECONDS && _last_prune.compare_exchange_strong(last, now))
        _store.prune_attempts(now - (WINDOW_SECONDS << MAX_BACKOFF_LEVEL));

    const bool known = account_id > 0 && _store.is_known_address(account_id, address);
    // The address key must stay second, since the lambda picks the limit by index.
    QStringList keys{pair_key(name_key, address), address_key(address)};
    if (!known)
        keys.append(account_key(name_key));
    bool failed = false;
    const bool admitted = _store.count_attempt(
        keys,
        [&](QList<AttemptCounter> &counters) {
            // Every count must have room before any of them is taken.
            for (qsizetype i = 0; i < counters.size(); ++i) {
                // admit() changes its argument even when refusing, so it is tried on a copy.
                AttemptCounter probe = counters[i];
                if (!admit(probe, i == 1 ? MAX_ADDRESS_FAILURES : MAX_FAILURES, WINDOW_SECONDS, now))
                    return false;
                counters[i] = probe;
            }
            return true;
        },
        &failed);
    if (failed)
        return Verdict::failed;
    return admitted ? Verdict::go : Verdict::held;
}

void LoginThrottle::succeeded(const QString &address, const QString &name_key, qint64 account_id, qint64 now)
{
    _store.clear_attempts({account_key(name_key), pair_key(name_key, address)});
    // The address gets back just one attempt, so a good login does not wipe out failures against
    // other names from there.
    _store.count_attempt({address_key(address)}, [](QList<AttemptCounter> &counters) {
        counters[0].count = std::max(0, counters[0].count - 1);
        return true;
    });
    // An account keeps the addresses it used last, not every one.
    _store.transact(
        [&](StoreTransaction &tx) {
            return tx.put_known_address(account_id, address, now)
                && tx.keep_newest_known_addresses(account_id, MAX_KNOWN_ADDRESSES);
        },
        Durability::relaxed);
}
