#include "site_store.h"

bool SiteStore::count_attempt(const QStringList &keys,
                              const std::function<bool(QList<AttemptCounter> &counters)> &admit, bool *failed)
{
    bool admitted = false;
    bool broken = false;
    // Not synced to the disk: a counter lost in a power cut gives a guesser
    // a few more tries at most, while a crash of the process loses nothing.
    const bool stored = transact(
        [&](StoreTransaction &tx) {
            admitted = false;
            broken = false;
            QList<AttemptCounter> counters = tx.lock_attempts(keys);
            if (counters.size() != keys.size()) {
                broken = true;
                return false;
            }
            admitted = admit(counters);
            if (!admitted)
                return false;
            for (const AttemptCounter &c : counters) {
                if (!tx.put_attempt(c)) {
                    broken = true;
                    return false;
                }
            }
            return true;
        },
        Durability::relaxed);
    if (failed)
        *failed = !stored || broken;
    return stored && admitted && !broken;
}
