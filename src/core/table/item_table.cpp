/*
 * Loads the packaged item table and keeps a copy of it in the user data folder. The packaged text
 * is what gets parsed and returned; the copy is read only to see whether it must be rewritten.
 * Failures inside create_table go through one helper, which logs the message, fills the caller's
 * error and yields an empty map.
 */
#include "item_table.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "format/safe_save.h"

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_table, "nimbrel.table")

const QString ItemTable::PACKAGED_TABLE = u":/assets/table.json"_s;

namespace {

QVariantMap parse(const QByteArray &text)
{
    // Text that is not valid JSON gives a null document, so it ends here like an array does: as an
    // empty map.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return {};
    return doc.object().toVariantMap();
}

} // namespace

QVariantMap ItemTable::create_table(const QString &data_dir, const QString &packaged_path, QString *error)
{
    // Each failure is logged with its fixed text and handed to the caller.
    auto fail = [error](const QString &message) -> QVariantMap {
        qCCritical(lc_table).noquote() << message;
        if (error)
            *error = message;
        return {};
    };
    // Cleared first, so a message from an earlier call does not survive a success.
    if (error)
        error->clear();

    const QString folder = data_dir + u"/table"_s;
    std::error_code ec;
    // Makes one level only: data_dir itself must already exist.
    std::filesystem::create_directory(std::filesystem::path(folder.toStdString()), ec);
    if (ec && !(ec == std::errc::file_exists))
        return fail(u"Failed to create table folder, error: %1"_s.arg(ec.value()));

    QFile packaged(packaged_path);
    if (!packaged.open(QIODevice::ReadOnly))
        return fail(u"Failed to open "_s + packaged_path);
    const QByteArray text = packaged.readAll();
    if (text.isEmpty())
        return fail(u"Table data is empty."_s);

    const QString copy_path = folder + u"/table.json"_s;
    QFile copy(copy_path);
    if (copy.exists() && copy.open(QIODevice::ReadOnly)) {
        const bool same = copy.readAll() == text;
        copy.close();
        if (same)
            return parse(text);
    }

    if (const SaveResult saved = SafeSave::write(copy_path, text); !saved.ok)
        return fail(u"Failed to write table. "_s + saved.error);

    const QVariantMap table = parse(text);
    if (table.isEmpty())
        return fail(u"Failed to parse table."_s);
    return table;
}

QVariantMap ItemTable::member(const QVariantMap &table, const QString &name)
{
    // A value that is no map also converts to an empty one.
    return table.value(name).toMap();
}
