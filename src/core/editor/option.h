#pragma once

#include <QString>

/// One palette entry: an icon of the packaged floor or obstacle folder.
/// The item table maps its key (the four digits before the dot) to the
/// 8-digit code that placing it writes.
class Option
{
public:
    Option() = default;
    Option(const QString &file_name, bool floor, const QString &icon_source)
        : icon_file_name(file_name.first(qMin<qsizetype>(4, file_name.size()))), is_floor(floor),
          source(icon_source)
    {
    }

    QString icon_file_name; ///< the icon key, e.g. "0003"
    bool is_floor = true;
    QString source; ///< the icon as a URL the interface loads

    friend bool operator==(const Option &a, const Option &b)
    {
        return a.icon_file_name == b.icon_file_name && a.is_floor == b.is_floor && a.source == b.source;
    }
};
