#pragma once

#include "net/ove_api.h"
#include "prefs/account.h"
#include "prefs/data_folder.h"
#include "prefs/download_record.h"
#include "prefs/site_address.h"
#include "prefs/ui_prefs.h"
#include "screens/message_box.h"

/// What one run's screens share: the data folder and the site chosen at
/// start, the interface preferences, the account, the download record and
/// the message box, and the site client signed with that account. Made once (by main, or by each test for itself) and
/// handed to the application controller, which gives every screen the parts
/// it needs; nothing in the core reaches any of it through a global.
class AppContext
{
public:
    explicit AppContext(const DataFolder &folder, const SiteAddress &site = SiteAddress());
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    const DataFolder &folder() const { return _folder; }
    const SiteAddress &site() const { return _site; }
    UiPrefs &prefs() { return _prefs; }
    Account &account() { return _account; }
    DownloadRecord &downloads() { return _downloads; }
    MessageBox &messages() { return _messages; }
    OveApi &api() { return _api; }

private:
    /// Puts the language of the preferences in force.
    void _apply_prefs();

    DataFolder _folder;
    SiteAddress _site;
    UiPrefs _prefs;
    Account _account;
    DownloadRecord _downloads;
    MessageBox _messages;
    OveApi _api;
};
