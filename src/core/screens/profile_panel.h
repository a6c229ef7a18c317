#pragma once

#include "screens/phrase.h"
#include "screens/screen_layer.h"

class Account;
class AppContext;
class OveApi;

/// The profile panel: the signed-in user's account page in the glass
/// interface, with the points and check-in counts, the daily check-in,
/// the e-mail change and sign-out. Made by the application controller when
/// the glass side menu asks for "个人中心"; it reports `logged_out` and
/// `closed` and is then deleted.
class ProfilePanel : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(QString info READ info NOTIFY texts_changed)
    Q_PROPERTY(QString status READ status NOTIFY texts_changed)
    Q_PROPERTY(QString note READ note NOTIFY texts_changed)
    Q_PROPERTY(QString checkin_text READ checkin_text NOTIFY checkin_changed)
    Q_PROPERTY(bool checkin_enabled READ checkin_enabled NOTIFY checkin_changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busy_changed)
public:
    /// Reads and signs out of `context`'s account through its site client.
    explicit ProfilePanel(AppContext &context, QObject *parent = nullptr);
    ~ProfilePanel() override;

    QString info() const { return _info.text(); }
    QString status() const { return _status.text(); }
    QString note() const { return _note.text(); }
    /// The same three in simplified Chinese, as the panel set them.
    QString info_source() const { return _info.source_text(); }
    QString status_source() const { return _status.source_text(); }
    QString note_source() const { return _note.source_text(); }
    QString checkin_text() const { return _checkin.text(); }
    bool checkin_enabled() const { return _checkin_enabled; }
    bool busy() const { return _busy; }

    /// Reads the account again. After a check-in or an e-mail change the
    /// status line keeps that outcome (`keep_status`) rather than the
    /// refresh's own texts, so the user gets to read it.
    Q_INVOKABLE void _refresh(bool keep_status = false);
    Q_INVOKABLE void _on_checkin();
    Q_INVOKABLE void _on_save_email(const QString &email, const QString &password);
    Q_INVOKABLE void _on_logout();
    Q_INVOKABLE void _on_close();
    /// The button "关闭".
    Q_INVOKABLE void close() { _on_close(); }

signals:
    void closed();
    void logged_out();
    /// Both e-mail inputs are to be emptied (the change went through).
    void email_inputs_cleared();

    void texts_changed();
    void checkin_changed();
    void busy_changed();

private:
    Account &_account;
    const OveApi &_api;

    void _set_info(const Phrase &p);
    void _set_status(const Phrase &p);
    void _set_note(const Phrase &p);
    void _set_checkin(bool enabled);
    void _set_busy(bool busy);

    Phrase _info;
    Phrase _status;
    Phrase _note;
    Phrase _checkin;
    bool _checkin_enabled = true;
    bool _busy = false;
    bool _closing = false;
    int _lang_listener = 0;
};
