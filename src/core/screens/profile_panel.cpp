/*
 * Shows the signed-in account and sends its changes to the site. Each line of text is a Phrase
 * that a setter stores before it signals the change; _refresh() fills them first from the local
 * account, then from the site's reply. Check-in and the e-mail change share one busy flag, so only
 * one of them runs at a time. A check-in reply or a saved e-mail is followed by a refresh that
 * keeps the status line.
 */
#include "profile_panel.h"

#include "look/i18n.h"
#include "net/ove_api.h"
#include "screens/app_context.h"

using namespace Qt::StringLiterals;

namespace {

// A field of the site's record, bounded so a stranger's text cannot flood the card.
QString bounded(const QVariant &value)
{
    return value.toString().left(200);
}

} // namespace

ProfilePanel::ProfilePanel(AppContext &context, QObject *parent)
    : ScreenLayer(u"ProfilePanel"_s, parent)
    , _account(context.account())
    , _api(context.api())
    , _info(u"加载中…"_s)
    , _checkin(u"签到"_s)
{
    // The texts are stored as keys, so a language change needs no new values: the signals make the
    // view read the getters again, and those translate.
    _lang_listener = I18n::add_lang_listener([this](const QString &) {
        emit texts_changed();
        emit checkin_changed();
    });
    show();
    _refresh();
}

ProfilePanel::~ProfilePanel()
{
    // The listener holds a bare pointer to this panel, so it must not outlive it.
    I18n::remove_lang_listener(_lang_listener);
}

void ProfilePanel::_set_info(const Phrase &p)
{
    _info = p;
    emit texts_changed();
}

void ProfilePanel::_set_status(const Phrase &p)
{
    _status = p;
    emit texts_changed();
}

void ProfilePanel::_set_note(const Phrase &p)
{
    _note = p;
    emit texts_changed();
}

void ProfilePanel::_set_checkin(bool enabled)
{
    _checkin_enabled = enabled;
    _checkin = Phrase(enabled ? u"签到"_s : u"今日已签到"_s);
    emit checkin_changed();
}

void ProfilePanel::_set_busy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    emit busy_changed();
}

void ProfilePanel::_refresh(bool keep_status)
{
    _account.load();
    if (_account.signed_in())
        _set_info(Phrase(u"账号：%s"_s, {_account.name()}));
    else
        _set_info(Phrase(u"账号：未登录"_s));
    if (!keep_status)
        _set_status(Phrase(u"正在获取账号信息…"_s));
    _api.me(this, [this, keep_status](const QVariantMap &result) {
        // On failure the info line keeps what the local account gave above.
        if (!result.value(u"ok"_s).toBool()) {
            if (!keep_status)
                _set_status(Phrase::of_reply(result, u"获取失败"_s));
            return;
        }
        const QVariantMap user = result.value(u"user"_s).toMap();
        // The values fill the placeholders in order, so both must change together: points 120,
        // streak 3 and total 40 read 积分：120, 连签：3 天, 累计：40 天.
        _set_info(Phrase(u"账号：%s　积分：%d　连签：%d 天　累计：%d 天"_s,
                         {bounded(user.value(u"account"_s)), user.value(u"points"_s).toLongLong(),
                          user.value(u"streak"_s).toLongLong(), user.value(u"totalDays"_s).toLongLong()}));
        _set_checkin(!user.value(u"checkedToday"_s).toBool());
        const QString email = bounded(user.value(u"email"_s));
        if (!keep_status)
            _set_status(email.isEmpty() ? Phrase(u"邮箱：未设置"_s) : Phrase(u"邮箱：%s"_s, {email}));
    });
}

void ProfilePanel::_on_checkin()
{
    if (_busy)
        return;
    _set_busy(true);
    _set_status(Phrase(u"签到中…"_s));
    _api.checkin(this, [this](const QVariantMap &result) {
        _set_busy(false);
        _set_status(Phrase::of_reply(result));
        _set_checkin(false);
        _refresh(true);
    });
}

void ProfilePanel::_on_save_email(const QString &email_input, const QString &password)
{
    if (_busy)
        return;
    // Only the address is trimmed; spaces may belong to a password, so it is sent as typed.
    const QString email = email_input.trimmed();
    if (email.isEmpty() || password.isEmpty()) {
        _set_note(Phrase(u"邮箱和当前密码都要填"_s));
        return;
    }
    _set_busy(true);
    _set_note(Phrase(u"保存中…"_s));
    _api.update_email(email, password, this, [this](const QVariantMap &result) {
        _set_busy(false);
        if (!result.value(u"ok"_s).toBool()) {
            _set_note(Phrase::of_reply(result, u"保存失败"_s));
            return;
        }
        _set_note(Phrase());
        // The inputs are emptied only on success, so after a failure the user can try again
        // without retyping.
        emit email_inputs_cleared();
        _set_status(Phrase(u"邮箱已更新"_s));
        _refresh(true);
    });
}

void ProfilePanel::_on_logout()
{
    // The flag is never reset, so a second press cannot sign out again or repeat logged_out.
    if (_closing)
        return;
    _closing = true;
    // The request takes the token with it as it is made; the account is
    // gone from here on, whatever the site answers or whenever the panel
    // closes. A revoke that fails leaves a token nobody holds any more.
    _api.logout();
    _account.clear();
    emit logged_out();
    _on_close();
}

void ProfilePanel::_on_close()
{
    hide();
    emit closed();
}
