/*
 * Gives the store tests one interface over two kinds of store. available() puts together the kinds
 * that work here, and a test then calls open_fresh() for an empty store and open_again() for a
 * second handle on the same data. Each backend remembers where its latest fresh store lives, so
 * open_again() depends on an earlier open_fresh().
 */
#include "store_backends.h"

#include "pg_cluster.h"
#include "pg_store.h"
#include "sqlite_store.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

class SqliteBackend final : public StoreBackend
{
public:
    QString name() const override { return u"sqlite"_s; }

    std::unique_ptr<SiteStore> open_fresh(QString *why) override
    {
        // Assigning the new folder deletes the previous one with its files, so open_again() can
        // reach only the latest store.
        _dir = std::make_unique<QTemporaryDir>();
        if (!_dir->isValid()) {
            *why = u"no temporary folder"_s;
            return nullptr;
        }
        auto store = std::make_unique<SqliteStore>();
        if (!store->open(_dir->path() + u"/data"_s, why))
            return nullptr;
        return store;
    }

    std::unique_ptr<SiteStore> open_again() override
    {
        auto store = std::make_unique<SqliteStore>();
        // Without an open_fresh() before it there is no folder, and the answer is null.
        if (!_dir || !store->open(_dir->path() + u"/data"_s))
            return nullptr;
        return store;
    }

private:
    std::unique_ptr<QTemporaryDir> _dir;
};

/// Every fresh store is a new database of one cluster started for the run.
class PgBackend final : public StoreBackend
{
public:
    bool start(QString *why) { return _cluster.start(why); }
    QString name() const override { return u"postgresql"_s; }

    std::unique_ptr<SiteStore> open_fresh(QString *why) override
    {
        // Names run store_1, store_2 and so on. The count goes up before the database is made, so
        // a failed attempt does not block the next one with a name already taken.
        _name = u"store_%1"_s.arg(++_count);
        _files = std::make_unique<QTemporaryDir>();
        if (!_cluster.create_database(_name)) {
            *why = u"cannot create the database "_s + _name;
            return nullptr;
        }
        auto store = std::make_unique<PgStore>();
        if (!store->open(_cluster.address(_name), _files->path(), why))
            return nullptr;
        return store;
    }

    std::unique_ptr<SiteStore> open_again() override
    {
        auto store = std::make_unique<PgStore>();
        if (!_files || !store->open(_cluster.address(_name), _files->path()))
            return nullptr;
        return store;
    }

private:
    // The server stops when the backend goes, so stores opened from it should be closed by then.
    PgCluster _cluster;
    QString _name;
    std::unique_ptr<QTemporaryDir> _files;
    int _count = 0;
};

} // namespace

std::vector<std::unique_ptr<StoreBackend>> StoreBackend::available(QString *missing)
{
    std::vector<std::unique_ptr<StoreBackend>> out;
    out.push_back(std::make_unique<SqliteBackend>());
    auto pg = std::make_unique<PgBackend>();
    QString why;
    // When the cluster does not start, `pg` is dropped on return and its destructor removes what
    // was made. The SQLite backend is in the list either way.
    if (pg->start(&why)) {
        out.push_back(std::move(pg));
        if (missing)
            missing->clear();
    } else if (missing) {
        *missing = u"the PostgreSQL store: "_s + why;
    }
    return out;
}
