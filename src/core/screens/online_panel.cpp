/*
 * Drives the online library: signing in, listing levels as cards, liking, unlocking, downloading
 * and sorting them into collections. Requests go out through _api and end in callbacks that update
 * the state, set a status phrase and emit signals. A download runs through _download, with
 * _ask_unlock and confirm_unlock in between for a priced level, then hands its zip over by
 * import_requested and is recorded once import_finished is called. Counters per kind of work make
 * up the busy mark, and serial numbers let a late reply to an outdated list or collection request
 * be dropped.
 */
#include "online_panel.h"

#include "format/collection_rules.h"
#include "format/text_rules.h"
#include "look/i18n.h"
#include "net/ove_api.h"
#include "screens/app_context.h"
#include "screens/project.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lc_online, "nimbrel.online")

namespace {

// A reply without the field reads as false, so an empty map counts as a failure.
bool is_ok(const QVariantMap &result)
{
    return result.value(u"ok"_s).toBool();
}

} // namespace

OnlinePanel::OnlinePanel(AppContext &context, QObject *parent)
    : ScreenLayer(u"OnlinePanel"_s, parent)
    , _folder(context.folder())
    , _account(context.account())
    , _downloads(context.downloads())
    , _api(context.api())
    , _status(u"未登录"_s)
{
    _lang_listener = I18n::add_lang_listener([this](const QString &) { _on_lang_changed(); });
    show();
    // Reads the stored account and, when one is signed in, already asks for the first page and the
    // balance.
    _refresh_account_ui();
}

OnlinePanel::~OnlinePanel()
{
    I18n::remove_lang_listener(_lang_listener);
}

QString OnlinePanel::subtitle() const
{
    QString product = I18n::t(u"Nimbrel编辑器"_s);
    // The translated name may hold a line break, which would split this one-line subtitle.
    product.replace(u'\n', u' ');
    return _api.site().host() + u" · "_s + product;
}

QString OnlinePanel::login_tip() const
{
    return Phrase(u"用 %s 的账号登录，就可以下载和上传关卡"_s, {_api.site().host()}).text();
}

QString OnlinePanel::page_label() const
{
    return u"%1 / %2"_s.arg(_page).arg(_pages);
}

QList<QObject *> OnlinePanel::cards() const
{
    // The list is a copy, but the cards in it still belong to the panel and go away when the list
    // is replaced.
    QList<QObject *> out;
    out.reserve(_cards.size());
    for (OnlineLevelCard *c : _cards)
        out.append(c);
    return out;
}

QString OnlinePanel::collect_question() const
{
    return Phrase(u"《%s》加入哪个合集？"_s, {_collect_title}).text();
}

QString OnlinePanel::transfer_text() const
{
    const QString done = Project::size_text(_transfer_done);
    // A negative total means the size is unknown, so the amount received stands alone.
    if (_transfer_total < 0)
        return done;
    return done + u" / "_s + Project::size_text(_transfer_total);
}

QString OnlinePanel::download_path(qint64 level_id) const
{
    // The path is also the key under which _imports remembers the level, so import_finished has to
    // be given this very string.
    return _folder.user_path(u"download/%1.zip"_s.arg(level_id));
}

void OnlinePanel::_set_status(const QString &text)
{
    set_status_phrase(Phrase(text));
}

void OnlinePanel::set_status_phrase(const Phrase &phrase)
{
    if (phrase == _status)
        return;
    _status = phrase;
    emit status_changed();
}

void OnlinePanel::_begin(Work work)
{
    // Counts rather than flags, because several downloads can run at once. Each begin needs one
    // _end on whichever way its reply goes, or the busy mark stays on.
    ++_work[work];
    if (!_busy) {
        _busy = true;
        emit busy_changed();
    }
}

void OnlinePanel::_end(Work work)
{
    if (_work[work] > 0)
        --_work[work];
    // Busy lasts while a counter of any kind is above zero: with two downloads and a list under
    // way, the end of the list and of one download still leaves it on.
    const bool busy = std::any_of(std::begin(_work), std::end(_work), [](int n) { return n > 0; });
    if (busy != _busy) {
        _busy = busy;
        emit busy_changed();
    }
}

void OnlinePanel::_set_transfer(qint64 level_id, qint64 done, qint64 total)
{
    // A total of -1 says the size is not known yet, and -2 takes the level out of the table.
    if (total == -2)
        _transfers.remove(level_id);
    else
        _transfers.insert(level_id, {done, total});
    // One bar for every download under way: the sums, the whole unknown
    // while any one's is.
    _transfer_active = !_transfers.isEmpty();
    _transfer_done = 0;
    _transfer_total = 0;
    for (const auto &[part_done, part_total] : std::as_const(_transfers)) {
        _transfer_done += part_done;
        // Once one size is unknown the sum stays at -1 for the rest of the loop. Downloads at 3 of
        // 10 and 5 of 20 give 8 of 30; a third at 1 of unknown gives 9 of unknown.
        _transfer_total = part_total < 0 || _transfer_total < 0 ? -1 : _transfer_total + part_total;
    }
    // With nothing under way the loop leaves 0, which would read as a known size of zero.
    if (!_transfer_active)
        _transfer_total = -1;
    emit transfer_changed();
}

// Gives null when the list has been replaced since the id was noted, so callers that waited for a
// reply have to check.
OnlineLevelCard *OnlinePanel::_card_of(qint64 level_id) const
{
    for (OnlineLevelCard *c : _cards) {
        if (c->level_id() == level_id)
            return c;
    }
    return nullptr;
}

void OnlinePanel::_on_lang_changed()
{
    emit texts_changed();
    emit balance_changed();
    emit status_changed();
    emit pager_changed();
    emit collect_changed();
    emit unlock_changed();
    emit opened_changed();
    for (OnlineLevelCard *c : std::as_const(_cards))
        c->retranslate();
}

void OnlinePanel::_refresh_account_ui()
{
    // Run after sign-in, sign-out and a refused token. It compares the account with the panel's
    // own copy, so account_changed goes out for a real change, while the list and balance are
    // asked for again each time a signed-in account is found.
    _account.load();
    const bool signed_in = _account.signed_in();
    const QString name = signed_in ? _account.name() : QString();
    if (signed_in != _signed_in || name != _account_name) {
        _signed_in = signed_in;
        _account_name = name;
        emit account_changed();
    }
    if (signed_in) {
        // A level link that was waiting for sign-in takes the place of the first page.
        if (_linked_level > 0)
            _show_linked_level();
        else
            _load_list(1);
        refresh_balance();
    } else {
        // -1 stands for no balance, so a later balance of 0 still counts as a change and is
        // announced.
        _set_points(-1);
        set_status_phrase(Phrase(u"未登录"_s));
        _clear_cards();
    }
}

void OnlinePanel::refresh_balance()
{
    if (!_account.signed_in())
        return;
    _api.me(this, [this](const QVariantMap &result) {
        const QVariant points = result.value(u"user"_s).toMap().value(u"points"_s);
        // Signed out while the site was answering: nothing to show.
        if (is_ok(result) && points.isValid() && _account.signed_in())
            _set_points(points.toLongLong());
    });
}

void OnlinePanel::_set_points(qint64 points)
{
    if (points == _points)
        return;
    _points = points;
    _balance = Phrase(u"%d 积分"_s, {points});
    emit balance_changed();
}

void OnlinePanel::_on_login(const QString &account, const QString &password)
{
    _sign_in(false, account, password);
}

void OnlinePanel::_on_register(const QString &account, const QString &password)
{
    _sign_in(true, account, password);
}

void OnlinePanel::_sign_in(bool registering, const QString &account_input, const QString &password)
{
    // One sign-in or registration at a time: a second press while the first waits for its answer
    // does nothing.
    if (_working(WORK_ACCOUNT))
        return;
    // Spaces around the account name are dropped; the password is sent as typed.
    const QString account = account_input.trimmed();
    if (account.isEmpty() || password.isEmpty()) {
        set_status_phrase(Phrase(u"账号和密码都要填喵"_s));
        return;
    }
    _begin(WORK_ACCOUNT);
    set_status_phrase(Phrase(registering ? u"正在注册…"_s : u"正在登录…"_s));
    // One callback serves both requests, since a registration also returns a token and signs the
    // user in. The flag chooses the wording alone.
    auto done = [this, registering, account](const QVariantMap &result) {
        _end(WORK_ACCOUNT);
        if (!is_ok(result)) {
            set_status_phrase(Phrase::of_reply(result, registering ? u"注册失败"_s : u"登录失败"_s));
            return;
        }
        const SaveResult saved = _account.save(result.value(u"token"_s).toString(), account);
        if (!saved.ok)
            qCWarning(lc_online).noquote() << u"账号没有保存: "_s + saved.error;
        emit password_cleared();
        set_status_phrase(Phrase(registering ? u"注册成功，已自动登录喵～"_s : u"登录成功喵～"_s));
        _refresh_account_ui();
    };
    if (registering)
        _api.register_account(account, password, QString(), this, done);
    else
        _api.login(account, password, this, done);
}

void OnlinePanel::_on_logout()
{
    // Both the panel's copy and the account itself are asked, so a sign-out still goes through
    // when the two differ.
    if (!_signed_in && !_account.signed_in())
        return;
    // The request takes the token with it as it is made; the account is
    // gone from here on, whatever the site answers or whenever the panel
    // closes. A revoke that fails leaves a token nobody holds any more.
    _api.logout();
    _account.clear();
    cancel_unlock();
    hide_collect_popup();
    _refresh_account_ui();
    // Set last, because cancel_unlock and the refresh write status phrases of their own that would
    // cover this one.
    set_status_phrase(Phrase(u"已退出登录"_s));
}

void OnlinePanel::search(const QString &text)
{
    // The site refuses a longer query; the field stops there too.
    QString q = text.trimmed();
    // Trims one character at a time from the end. A character outside the basic plane takes two
    // UTF-16 units, so when the last unit is a low surrogate both go, and no half character is
    // left in the query.
    while (TextRules::char_count(q) > MAX_QUERY_CHARS)
        q.chop(q.back().isLowSurrogate() && q.size() > 1 ? 2 : 1);
    if (q != _query) {
        _query = q;
        emit query_changed();
    }
    _load_list(1);
}

void OnlinePanel::hot()
{
    // Cleared before loading because _load_list sends _query along with the sort; a leftover
    // search would narrow the hot list.
    if (!_query.isEmpty()) {
        _query.clear();
        emit query_changed();
    }
    _load_list(1, u"hot"_s);
}

void OnlinePanel::_load_list(int page, const QString &sort)
{
    if (!_account.signed_in())
        return;
    page = qMax(1, page);
    _begin(WORK_LIST);
    set_status_phrase(Phrase(u"正在加载…"_s));
    // Raising the serial makes earlier requests outdated. If page 2 went out as 5 and a search
    // follows as 6, the reply to 5 no longer matches _list_serial and is dropped.
    const int serial = ++_list_serial;
    _api.list_levels(page, _query, sort, this, [this, serial](const QVariantMap &result) {
        // Comes before the serial check, since a dropped reply has to lower the work counter too.
        _end(WORK_LIST);
        // Signed out meanwhile, or a later page asked for: this one is old.
        if (serial != _list_serial || !_account.signed_in())
            return;
        if (!is_ok(result)) {
            set_status_phrase(Phrase::of_reply(result, u"加载失败"_s));
            if (result.value(u"code"_s).toInt() == 401) {
                // The site no longer accepts the token. The account is cleared before the refresh,
                // which would otherwise find it signed in and ask for the list again.
                _account.clear();
                _refresh_account_ui();
            }
            return;
        }
        _fill_list(result);
    });
}

void OnlinePanel::show_level(qint64 level_id)
{
    if (level_id <= 0)
        return;
    // The list and its cards are for accounts: signed out, the card comes
    // once the player has signed in.
    _linked_level = level_id;
    if (_account.signed_in())
        _show_linked_level();
}

void OnlinePanel::_show_linked_level()
{
    // Taken and reset in one step, so the link is shown once and the next refresh loads the
    // ordinary list.
    const qint64 level_id = std::exchange(_linked_level, 0);
    _begin(WORK_LIST);
    set_status_phrase(Phrase(u"正在加载…"_s));
    // Counts as the last page asked for, so a list still on its way from
    // opening the panel does not replace the card.
    const int serial = ++_list_serial;
    _api.level_info(level_id, this, [this, serial](const QVariantMap &result) {
        _end(WORK_LIST);
        // Signed out meanwhile, or the list asked for since: this one is old.
        if (serial != _list_serial || !_account.signed_in())
            return;
        // A good reply still needs a level object in it; without one there is no card to build.
        if (!is_ok(result) || result.value(u"level"_s).typeId() != QMetaType::QVariantMap) {
            _clear_cards();
            set_status_phrase(Phrase::of_reply(result, u"加载失败"_s));
            return;
        }
        // The single level is wrapped as a list of one page, so it goes through the same card
        // building as a normal listing.
        _fill_list(QVariantMap{{u"page"_s, 1}, {u"pages"_s, 1}, {u"total"_s, 1},
                               {u"levels"_s, QVariantList{result.value(u"level"_s)}}});
    });
}

void OnlinePanel::_fill_list(const QVariantMap &result)
{
    const auto whole = [&result](const QString &key, int fallback) {
        const QVariant v = result.value(key);
        // A missing number takes the fallback, and one that came is held between 1 and 1000000:
        // page 0, or a text that is no number, becomes 1.
        return v.isValid() ? qBound(1, v.toInt(), 1000000) : fallback;
    };
    _page = whole(u"page"_s, 1);
    _pages = whole(u"pages"_s, 1);
    _pager_known = true;
    emit pager_changed();

    _clear_cards();
    const QVariantList levels = result.value(u"levels"_s).toList();
    if (levels.isEmpty()) {
        _empty_line = true;
        emit cards_changed();
        set_status_phrase(Phrase(u"共 %d 个关卡"_s, {0}));
        return;
    }
    for (const QVariant &lv : levels) {
        if (_cards.size() >= MAX_CARDS)
            break;
        if (lv.typeId() != QMetaType::QVariantMap)
            continue;
        // The panel is the parent and owns the card. Whether it is already downloaded is read here
        // once; a later import updates it through set_downloaded.
        _cards.append(new OnlineLevelCard(lv.toMap(), _downloads.contains(lv.toMap().value(u"id"_s).toLongLong()),
                                          _api.site().url(), this));
    }
    emit cards_changed();
    // The total is the site's figure for the whole result, so it can exceed the number of cards on
    // this page.
    set_status_phrase(Phrase(u"共 %d 个关卡"_s, {qMax<qint64>(0, result.value(u"total"_s).toLongLong())}));
}

void OnlinePanel::_clear_cards()
{
    const bool had = !_cards.isEmpty() || _empty_line;
    // The list is emptied and announced before the cards are released, so views let go of them
    // first. Deletion waits for the event loop, because the call may come from code still using a
    // card.
    const QList<OnlineLevelCard *> old = _cards;
    _cards.clear();
    _empty_line = false;
    if (had)
        emit cards_changed();
    for (OnlineLevelCard *c : old)
        c->deleteLater();
}

void OnlinePanel::_on_download(int index)
{
    if (index < 0 || index >= _cards.size())
        return;
    _download(_cards.at(index));
}

void OnlinePanel::like_pressed(int index)
{
    if (index < 0 || index >= _cards.size())
        return;
    if (!_account.signed_in()) {
        set_status_phrase(Phrase(u"先登录喵"_s));
        return;
    }
    // The list may be replaced while the site answers, which deletes the card; the guarded pointer
    // then reads as null and the answer is left unused.
    QPointer<OnlineLevelCard> card = _cards.at(index);
    const bool like = !card->liked();
    _api.like_level(card->level_id(), like, this, [this, card, like](const QVariantMap &result) {
        if (!is_ok(result)) {
            set_status_phrase(Phrase::of_reply(result, u"点赞失败"_s));
            return;
        }
        if (card)
            card->set_liked(result.value(u"liked"_s, like).toBool(), result.value(u"likes"_s).toLongLong());
    });
}

void OnlinePanel::_download(OnlineLevelCard *card, bool unlock_confirmed)
{
    // The checks run in order: signed in, not yet downloaded, not under way, and last the price. A
    // priced level that is not owned goes to _ask_unlock and stops here; confirm_unlock comes back
    // with unlock_confirmed set and passes through the checks again.
    if (!_account.signed_in()) {
        set_status_phrase(Phrase(u"先登录喵"_s));
        return;
    }
    const qint64 id = card->level_id();
    if (_downloads.contains(id)) {
        set_status_phrase(Phrase(u"这个关卡已经下载过了"_s));
        return;
    }
    // _transfers covers the time on the network and _imports the time between the finished file
    // and import_finished. Without the second, a press during the import would fetch the level
    // again.
    if (_transfers.contains(id) || _imports.values().contains(id)) {
        set_status_phrase(Phrase(u"这个关卡正在下载"_s));
        return;
    }
    if (!card->owned() && card->price() > 0 && !unlock_confirmed) {
        _ask_unlock(card);
        return;
    }
    _begin(WORK_DOWNLOAD);
    // Counted as under way from the start, the unlock included, so a
    // second press cannot buy or fetch it twice.
    _set_transfer(id, 0, -1);
    // The site's own title is used, not title(), which would give the translated placeholder. An
    // untitled level 42 is named online_42.
    const QString title = card->site_title().isEmpty() ? u"online_%1"_s.arg(id) : card->site_title();
    // Captures the id and the title by value and not the card, since after a purchase it runs
    // later, when the card may be gone.
    auto fetch = [this, id, title] {
        set_status_phrase(Phrase(u"正在下载…"_s));
        const QString path = download_path(id);
        OveCall *call = _api.download_level(id, path, this, [this, id, title, path](const QVariantMap &result) {
            _end(WORK_DOWNLOAD);
            _set_transfer(id, 0, -2);
            if (!is_ok(result)) {
                set_status_phrase(Phrase::of_reply(result, u"下载失败"_s));
                return;
            }
            set_status_phrase(Phrase(u"下载完成，正在导入…"_s));
            // Noted before the signal goes out, so an import that finishes inside the handler
            // already finds its entry.
            _imports.insert(path, id);
            emit import_requested(path, title, id);
        });
        if (call) {
            connect(call, &OveCall::progress, this, [this, id](qint64 done, qint64 total) {
                // A progress signal after the end is ignored; inserting it would bring the entry
                // back and keep the bar and the block on this level.
                if (_transfers.contains(id))
                    _set_transfer(id, done, total);
            });
        }
    };
    if (!card->owned() && card->price() > 0) {
        set_status_phrase(Phrase(u"正在解锁…"_s));
        QPointer<OnlineLevelCard> guard(card);
        _api.buy(id, this, [this, id, guard, fetch](const QVariantMap &result) {
            if (!is_ok(result)) {
                // fetch will not run after a failed purchase, so the work and the transfer begun
                // above have to be closed here.
                _end(WORK_DOWNLOAD);
                _set_transfer(id, 0, -2);
                set_status_phrase(Phrase::of_reply(result, u"解锁失败"_s));
                return;
            }
            const QVariant points = result.value(u"points"_s);
            if (points.isValid())
                _set_points(points.toLongLong());
            // The site's message becomes the button's caption. It is passed as the untranslated
            // key, so the card can translate it again when the language changes.
            if (guard)
                guard->set_owned(Phrase::of_reply(result).key());
            fetch();
        });
        return;
    }
    fetch();
}

void OnlinePanel::_ask_unlock(OnlineLevelCard *card)
{
    const qint64 id = card->level_id();
    const qint64 price = card->price();
    // Id, price and title are copied, because the card may be deleted before the balance arrives.
    const QString title = card->title();
    _begin(WORK_POINTS);
    set_status_phrase(Phrase(u"正在读取积分…"_s));
    // Points are spent only once the user has seen the price beside the
    // balance; without a balance the question still names the price.
    _api.me(this, [this, id, price, title](const QVariantMap &result) {
        _end(WORK_POINTS);
        const QVariant points = result.value(u"user"_s).toMap().value(u"points"_s);
        if (is_ok(result) && points.isValid())
            _set_points(points.toLongLong());
        // There is room for one question: a later one replaces it, and confirm_unlock acts on the
        // id stored here.
        _unlock_id = id;
        _unlock_question = is_ok(result) && points.isValid()
                               ? Phrase(u"解锁《%s》要花 %d 积分，你现在有 %d 积分。"_s, {title, price, points.toLongLong()})
                               : Phrase(u"解锁《%s》要花 %d 积分。"_s, {title, price});
        set_status_phrase(Phrase(u"确认解锁"_s));
        emit unlock_changed();
    });
}

void OnlinePanel::confirm_unlock()
{
    const qint64 id = _unlock_id;
    if (!id)
        return;
    // Reset before the download starts, so a second confirmation finds no question and cannot
    // start a second purchase.
    _unlock_id = 0;
    emit unlock_changed();
    // Looked up again by id, since the list may have changed while the question was open. Without
    // the card nothing is bought.
    if (OnlineLevelCard *card = _card_of(id))
        _download(card, true);
    else
        set_status_phrase(Phrase(u"解锁失败"_s));
}

void OnlinePanel::cancel_unlock()
{
    // Logging out and closing call this whether or not a question is open; without one the status
    // stays as it is.
    if (!_unlock_id)
        return;
    _unlock_id = 0;
    emit unlock_changed();
    set_status_phrase(Phrase(u"没有解锁，积分没动"_s));
}

void OnlinePanel::import_finished(const QString &zip_path, bool ok, const Phrase &outcome)
{
    const auto it = _imports.constFind(zip_path);
    // A path that is not in the table was not downloaded by this panel, or has been reported
    // already, and is ignored.
    if (it == _imports.constEnd())
        return;
    // The id is copied out first, because erasing the entry invalidates the iterator.
    const qint64 id = it.value();
    _imports.erase(it);
    if (ok) {
        // Recorded after a successful import alone, so a level whose import failed can be
        // downloaded again.
        const SaveResult saved = _downloads.mark(id, zip_path);
        if (!saved.ok)
            qCWarning(lc_online).noquote() << u"下载记录没有保存: "_s + saved.error;
        if (OnlineLevelCard *card = _card_of(id))
            card->set_downloaded();
    }
    set_status_phrase(outcome);
}

void OnlinePanel::_on_collect(qint64 level_id)
{
    if (!_account.signed_in()) {
        set_status_phrase(Phrase(u"先登录喵"_s));
        return;
    }
    _begin(WORK_COLLECT);
    set_status_phrase(Phrase(u"正在读取合集…"_s));
    _api.collections_mine(this, [this, level_id](const QVariantMap &result) {
        _end(WORK_COLLECT);
        if (!is_ok(result)) {
            set_status_phrase(Phrase::of_reply(result, u"读取合集失败"_s));
            return;
        }
        // The pop-up now says what there is: the reading note goes.
        if (_status == Phrase(u"正在读取合集…"_s))
            set_status_phrase(Phrase());
        _show_collect_popup(level_id, result.value(u"collections"_s).toList());
    });
}

void OnlinePanel::_show_collect_popup(qint64 level_id, const QVariantList &collections)
{
    _collections.clear();
    for (const QVariant &c : collections) {
        if (_collections.size() >= MAX_COLLECTIONS)
            break;
        const QVariantMap m = c.toMap();
        QString title = m.value(u"title"_s).toString().left(OnlineLevelCard::MAX_TITLE);
        if (title.isEmpty())
            title = I18n::t(u"未命名"_s);
        _collections.append(QVariantMap{{u"id"_s, m.value(u"id"_s, 0).toLongLong()}, {u"title"_s, title}});
    }
    _collect_level_id = level_id;
    const OnlineLevelCard *card = _card_of(level_id);
    // The card may have left the list while the collections were read; the question then names the
    // level by number, such as #42.
    _collect_title = card ? card->title() : u"#%1"_s.arg(level_id);
    _collect_visible = true;
    // A new pop-up each time: its name input starts empty.
    ++_collect_serial;
    emit collect_changed();
}

void OnlinePanel::hide_collect_popup()
{
    // The opened collection is closed even when the pop-up itself is not visible.
    close_collection();
    if (!_collect_visible)
        return;
    _collect_visible = false;
    emit collect_changed();
}

void OnlinePanel::_do_collect_add(qint64 collection_id, qint64 level_id)
{
    set_status_phrase(Phrase(u"正在加入…"_s));
    _api.collection_add(collection_id, level_id, this, [this](const QVariantMap &result) {
        set_status_phrase(Phrase::of_reply(result, u"加入失败"_s));
        // On failure the pop-up stays open, so another collection can be chosen.
        if (is_ok(result))
            hide_collect_popup();
    });
}

void OnlinePanel::_do_collect_create(const QString &name_input, qint64 level_id)
{
    const QString name = name_input.trimmed();
    // Counted as the site counts: an emoji is one character, not two.
    if (TextRules::char_count(name) < CollectionRules::TITLE_MIN) {
        set_status_phrase(Phrase(u"合集名称至少 2 个字"_s));
        return;
    }
    set_status_phrase(Phrase(u"正在新建合集…"_s));
    // Two requests in a row: the collection is made first and the level added with the id from
    // that reply. If adding fails, the new collection remains on the site and the pop-up stays
    // open.
    _api.collection_create(name, QString(), this, [this, level_id](const QVariantMap &result) {
        if (!is_ok(result)) {
            set_status_phrase(Phrase::of_reply(result, u"新建失败"_s));
            return;
        }
        const qint64 id = result.value(u"id"_s, 0).toLongLong();
        if (id <= 0) {
            set_status_phrase(Phrase(u"新建成功，但没拿到合集 ID"_s));
            return;
        }
        _api.collection_add(id, level_id, this, [this](const QVariantMap &added) {
            set_status_phrase(Phrase::of_reply(added, u"已新建合集"_s));
            if (is_ok(added))
                hide_collect_popup();
        });
    });
}

QString OnlinePanel::opened_title() const
{
    return _opened_title.isEmpty() ? I18n::t(u"未命名"_s) : _opened_title;
}

QString OnlinePanel::opened_count() const
{
    if (_opened_count <= 0)
        return Phrase(u"合集里还没有关卡"_s).text();
    return Phrase(u"共 %d 个关卡"_s, {_opened_count}).text();
}

QVariantList OnlinePanel::opened_levels() const
{
    QVariantList out;
    out.reserve(_opened_levels.size());
    for (const OpenedLevel &l : _opened_levels) {
        // The id goes out as a double, the number type of JavaScript, which holds whole numbers
        // exactly up to 2^53.
        out.append(QVariantMap{{u"id"_s, double(l.id)},
                               {u"title"_s, l.title.isEmpty() ? I18n::t(u"未命名"_s) : l.title},
                               {u"author"_s, u"by "_s + (l.author.isEmpty() ? u"?"_s : l.author)}});
    }
    return out;
}

void OnlinePanel::open_collection(qint64 collection_id)
{
    if (!_account.signed_in()) {
        set_status_phrase(Phrase(u"先登录喵"_s));
        return;
    }
    if (collection_id <= 0)
        return;
    _begin(WORK_COLLECT);
    set_status_phrase(Phrase(u"正在读取合集…"_s));
    // The newest request wins: opening another collection, or closing, moves the serial on and
    // leaves this reply outdated.
    const int serial = ++_opened_serial;
    _api.collection_levels(collection_id, this, [this, serial](const QVariantMap &result) {
        _end(WORK_COLLECT);
        // Another collection asked for since, or signed out: this one is old.
        if (serial != _opened_serial || !_account.signed_in())
            return;
        if (!is_ok(result)) {
            set_status_phrase(Phrase::of_reply(result, u"读取合集失败"_s));
            return;
        }
        const QVariantMap about = result.value(u"collection"_s).toMap();
        const qint64 id = about.value(u"id"_s).toLongLong();
        if (id <= 0) {
            set_status_phrase(Phrase(u"读取合集失败"_s));
            return;
        }
        _opened_id = id;
        _opened_title = about.value(u"title"_s).toString().left(OnlineLevelCard::MAX_TITLE);
        _opened_mine = about.value(u"mine"_s).toBool();
        _opened_levels.clear();
        for (const QVariant &v : result.value(u"levels"_s).toList()) {
            if (_opened_levels.size() >= MAX_CARDS)
                break;
            const QVariantMap m = v.toMap();
            const qint64 level_id = m.value(u"id"_s).toLongLong();
            if (level_id <= 0)
                continue;
            _opened_levels.append({level_id, m.value(u"title"_s).toString().left(OnlineLevelCard::MAX_TITLE),
                                   m.value(u"author"_s).toString().left(OnlineLevelCard::MAX_TITLE)});
        }
        // The larger of the site's count and the rows kept: a count of 3 with 5 rows gives 5,
        // while a count above MAX_CARDS stays although the rows stop there.
        _opened_count = qMax<qint64>(about.value(u"count"_s).toLongLong(), _opened_levels.size());
        set_status_phrase(Phrase(u"合集已打开"_s));
        emit opened_changed();
    });
}

void OnlinePanel::take_out(qint64 level_id)
{
    const qint64 collection_id = _opened_id;
    if (!collection_id || !_account.signed_in())
        return;
    set_status_phrase(Phrase(u"正在移出…"_s));
    // Read but not raised, so several removals from the same collection can be under way together.
    // Opening or closing a collection outdates them.
    const int serial = _opened_serial;
    _api.collection_remove(collection_id, level_id, this, [this, serial, level_id](const QVariantMap &result) {
        set_status_phrase(Phrase::of_reply(result, u"移出失败"_s));
        if (!is_ok(result) || serial != _opened_serial)
            return;
        const auto gone = std::remove_if(_opened_levels.begin(), _opened_levels.end(),
                                         [level_id](const OpenedLevel &l) { return l.id == level_id; });
        // When the row is already gone, the count must not be lowered a second time.
        if (gone == _opened_levels.end())
            return;
        _opened_levels.erase(gone, _opened_levels.end());
        _opened_count = qMax<qint64>(0, _opened_count - 1);
        emit opened_changed();
    });
}

void OnlinePanel::close_collection()
{
    // A reply still under way for it finds it closed.
    ++_opened_serial;
    // Checked after the serial has moved on: a first collection still loading has no _opened_id
    // yet, and its reply has to be dropped as well.
    if (!_opened_id)
        return;
    _opened_id = 0;
    _opened_levels.clear();
    emit opened_changed();
}

void OnlinePanel::_on_close()
{
    // Pop-ups and questions are closed before the layer hides, so none is waiting when it is shown
    // again. Downloads under way are not stopped here.
    close_collection();
    hide_collect_popup();
    cancel_unlock();
    hide();
    emit closed();
}
