#include "login_throttle.h"

QString LoginThrottle::_key(const QString &address, const QString &account)
{
    return address + u'\n' + account.toCaseFolded();
}

bool LoginThrottle::allows(const QString &address, const QString &account, qint64 now)
{
    std::lock_guard lock(_mutex);
    const auto it = _entries.constFind(_key(address, account));
    if (it == _entries.cend())
        return true;
    return it->failures < MAX_FAILURES || now - it->window_start >= WINDOW_SECONDS;
}

void LoginThrottle::record_failure(const QString &address, const QString &account, qint64 now)
{
    std::lock_guard lock(_mutex);
    if (_entries.size() >= MAX_ENTRIES)
        _prune(now);
    Entry &e = _entries[_key(address, account)];
    if (e.failures == 0 || now - e.window_start >= WINDOW_SECONDS) {
        e.failures = 0;
        e.window_start = now;
    }
    ++e.failures;
}

void LoginThrottle::record_success(const QString &address, const QString &account)
{
    std::lock_guard lock(_mutex);
    _entries.remove(_key(address, account));
}

void LoginThrottle::_prune(qint64 now)
{
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (now - it->window_start >= WINDOW_SECONDS)
            it = _entries.erase(it);
        else
            ++it;
    }
    // Still full of fresh entries (a flood of names): forget them all
    // rather than grow; the hashing cost still slows every guess.
    if (_entries.size() >= MAX_ENTRIES)
        _entries.clear();
}
