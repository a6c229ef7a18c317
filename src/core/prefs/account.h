#pragma once

#include <QObject>
#include <QString>

#include "format/safe_save.h"
#include "prefs/data_folder.h"

/// The site account of one data folder (`account.cfg`, section "account",
/// owner-only): the login token and the account's name. The token is never
/// logged; `clear` removes every copy of it the data folder holds.
class Account : public QObject
{
    Q_OBJECT
public:
    explicit Account(const DataFolder &folder, QObject *parent = nullptr);

    QString token() const { return _token; }
    QString name() const { return _name; }
    /// Whether a token is kept (signed in).
    bool signed_in() const { return !_token.trimmed().isEmpty(); }

    /// Reads the file; a missing or unreadable one leaves the values as they are.
    void load();
    /// Keeps and saves the token and name (a failure is logged, never with
    /// the token in it).
    SaveResult save(const QString &token, const QString &name);
    /// Saves an empty account and removes every other copy of the token in
    /// the data folder (temporary files interrupted saves left behind).
    SaveResult clear();

signals:
    /// The token or the name changed.
    void changed();

private:
    void _announce();

    DataFolder _folder;
    QString _token;
    QString _name;
    QString _announced_token;
    QString _announced_name;
};
