#include "account.h"

#include "prefs/pref_file.h"

#include <QSettings>

using namespace Qt::StringLiterals;

Account::Account(const DataFolder &folder, QObject *parent) : QObject(parent), _folder(folder) {}

void Account::load()
{
    const QString path = _folder.user_path(PrefFile::ACCOUNT);
    QSettings s(path, QSettings::IniFormat);
    if (!PrefFile::readable(path, s))
        return;
    _token = s.value(u"account/token"_s).toString();
    _name = s.value(u"account/name"_s).toString();
    _announce();
}

SaveResult Account::save(const QString &token, const QString &name)
{
    _token = token;
    _name = name;
    // Owner-only from its first byte: the file holds the login token.
    const SaveResult result = PrefFile::write(_folder.user_path(PrefFile::ACCOUNT), u"account"_s,
                                              {{u"token"_s, _token}, {u"name"_s, _name}}, SafeSave::OWNER_ONLY);
    _announce();
    return result;
}

SaveResult Account::clear()
{
    const SaveResult result = save(QString(), QString());
    // Interrupted saves may have left copies of the token beside the file
    // or in a scratch folder: a sign-out leaves none.
    PrefFile::remove_leftovers(_folder.path(), {PrefFile::ACCOUNT});
    return result;
}

void Account::_announce()
{
    if (_token == _announced_token && _name == _announced_name)
        return;
    // Stored before anything is raised: a receiver may save again.
    _announced_token = _token;
    _announced_name = _name;
    emit changed();
}
