#include "store_backends.h"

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
        if (!_dir || !store->open(_dir->path() + u"/data"_s))
            return nullptr;
        return store;
    }

private:
    std::unique_ptr<QTemporaryDir> _dir;
};

} // namespace

std::vector<std::unique_ptr<StoreBackend>> StoreBackend::available(QString *missing)
{
    std::vector<std::unique_ptr<StoreBackend>> out;
    out.push_back(std::make_unique<SqliteBackend>());
    if (missing)
        *missing = u"the PostgreSQL store"_s;
    return out;
}
