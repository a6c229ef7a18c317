#pragma once

#include "site_store.h"

#include <QString>

#include <memory>
#include <vector>

/// A kind of store the store tests run against, and how to make an empty
/// one of it: the embedded SQLite store in a temporary folder, or the
/// PostgreSQL store in a new database of a throwaway cluster.
class StoreBackend
{
public:
    virtual ~StoreBackend() = default;
    virtual QString name() const = 0;
    /// A new, empty store; null with `why` when it cannot be made.
    virtual std::unique_ptr<SiteStore> open_fresh(QString *why) = 0;
    /// The last fresh store opened once more, as another instance would.
    virtual std::unique_ptr<SiteStore> open_again() = 0;

    /// Every kind this machine can run; `missing` says which could not be
    /// set up, and why (empty when none).
    static std::vector<std::unique_ptr<StoreBackend>> available(QString *missing);
};
