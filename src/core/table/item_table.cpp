#include "item_table.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_table, "nimbrel.table")

const QString ItemTable::PACKAGED_TABLE = u":/assets/table.json"_s;

namespace {

QVariantMap parse(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return {};
    return doc.object().toVariantMap();
}

} // namespace

QVariantMap ItemTable::create_table(const QString &data_dir, const QString &packaged_path)
{
    const QString folder = data_dir + u"/table"_s;
    std::error_code ec;
    std::filesystem::create_directory(std::filesystem::path(folder.toStdString()), ec);
    if (ec && !(ec == std::errc::file_exists)) {
        qCCritical(lc_table, "Failed to create table folder, error: %s",
                   QByteArray::number(ec.value()).constData());
        return {};
    }

    QFile packaged(packaged_path);
    if (!packaged.open(QIODevice::ReadOnly)) {
        qCCritical(lc_table).noquote() << u"Failed to open "_s + packaged_path;
        return {};
    }
    const QByteArray text = packaged.readAll();
    if (text.isEmpty()) {
        qCCritical(lc_table).noquote() << u"Table data is empty."_s;
        return {};
    }

    const QString copy_path = folder + u"/table.json"_s;
    QFile copy(copy_path);
    if (copy.exists() && copy.open(QIODevice::ReadOnly)) {
        const bool same = copy.readAll() == text;
        copy.close();
        if (same)
            return parse(text);
    }

    QSaveFile out(copy_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        qCCritical(lc_table).noquote() << u"Failed to write table."_s;
        return {};
    }

    const QVariantMap table = parse(text);
    if (table.isEmpty())
        qCCritical(lc_table).noquote() << u"Failed to parse table."_s;
    return table;
}

QVariantMap ItemTable::member(const QVariantMap &table, const QString &name)
{
    return table.value(name).toMap();
}
