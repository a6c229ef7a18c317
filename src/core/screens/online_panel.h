#pragma once

#include "screens/online_level_card.h"
#include "screens/phrase.h"
#include "screens/screen_layer.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class Account;
class AppContext;
class DataFolder;
class DownloadRecord;
class OveApi;
class OveCall;

/// The online level library panel: signing in or registering on the
/// community site, its level library page by page (search, "热门"),
/// unlocking with points, downloading (handed to the level list for import)
/// and filing owned levels into collections. Made by the level list while
/// it is open; talks to the site only through OveApi.
class OnlinePanel : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(bool signed_in READ signed_in NOTIFY account_changed)
    Q_PROPERTY(QString account_name READ account_name NOTIFY account_changed)
    /// The account's points, as the site last said; empty until it has.
    Q_PROPERTY(QString balance READ balance NOTIFY balance_changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY texts_changed)
    Q_PROPERTY(QString login_tip READ login_tip NOTIFY texts_changed)
    Q_PROPERTY(QString status READ status WRITE _set_status NOTIFY status_changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busy_changed)
    Q_PROPERTY(QString query READ query NOTIFY query_changed)
    /// The longest search the site takes, for the search field.
    Q_PROPERTY(int max_query_chars READ max_query_chars CONSTANT)
    Q_PROPERTY(int page READ page NOTIFY pager_changed)
    Q_PROPERTY(int pages READ pages NOTIFY pager_changed)
    Q_PROPERTY(QString page_label READ page_label NOTIFY pager_changed)
    Q_PROPERTY(bool prev_enabled READ prev_enabled NOTIFY pager_changed)
    Q_PROPERTY(bool next_enabled READ next_enabled NOTIFY pager_changed)
    Q_PROPERTY(QList<QObject *> cards READ cards NOTIFY cards_changed)
    /// The muted line "没有找到关卡喵" in place of cards.
    Q_PROPERTY(bool empty_line_visible READ empty_line_visible NOTIFY cards_changed)

    Q_PROPERTY(bool collect_visible READ collect_visible NOTIFY collect_changed)
    // QML numbers are doubles, and Qt 6.4's QML tools know no 64-bit integer
    // type: byte counts and ids (far below 2^53) are handed over as double.
    Q_PROPERTY(double collect_level_id READ collect_level_id NOTIFY collect_changed)
    Q_PROPERTY(QString collect_question READ collect_question NOTIFY collect_changed)
    /// [{id, title}] of the user's collections, in the site's order.
    Q_PROPERTY(QVariantList collections READ collections NOTIFY collect_changed)
    Q_PROPERTY(int collect_serial READ collect_serial NOTIFY collect_changed)

    /// A collection opened from the pop-up: its title, whether it is the
    /// user's own (who alone may take levels out), and its levels as
    /// [{id, title, author}] in the site's order.
    Q_PROPERTY(bool opened_visible READ opened_visible NOTIFY opened_changed)
    Q_PROPERTY(QString opened_title READ opened_title NOTIFY opened_changed)
    Q_PROPERTY(QString opened_count READ opened_count NOTIFY opened_changed)
    Q_PROPERTY(bool opened_mine READ opened_mine NOTIFY opened_changed)
    Q_PROPERTY(QVariantList opened_levels READ opened_levels NOTIFY opened_changed)

    /// The question before points are spent, naming price and balance.
    Q_PROPERTY(bool unlock_visible READ unlock_visible NOTIFY unlock_changed)
    Q_PROPERTY(QString unlock_question READ unlock_question NOTIFY unlock_changed)

    /// A download under way: bytes done and the whole (-1 while unknown).
    Q_PROPERTY(bool transfer_active READ transfer_active NOTIFY transfer_changed)
    Q_PROPERTY(double transfer_done READ transfer_done NOTIFY transfer_changed)
    Q_PROPERTY(double transfer_total READ transfer_total NOTIFY transfer_changed)
    Q_PROPERTY(QString transfer_text READ transfer_text NOTIFY transfer_changed)
public:
    /// A stranger's page holds at most this many cards; collections alike.
    static constexpr int MAX_CARDS = 200;
    static constexpr int MAX_COLLECTIONS = 500;
    /// The longest search the site takes, in characters.
    static constexpr int MAX_QUERY_CHARS = 64;

    /// Signs in and out of `context`'s account and records its downloads,
    /// through its site client.
    explicit OnlinePanel(AppContext &context, QObject *parent = nullptr);
    ~OnlinePanel() override;

    bool signed_in() const { return _signed_in; }
    QString account_name() const { return _account_name; }
    QString balance() const { return _points < 0 ? QString() : _balance.text(); }
    /// The site's figure for the account's points, -1 until it has answered.
    qint64 points() const { return _points; }
    /// Asks the site for the account's points again (after a check-in).
    Q_INVOKABLE void refresh_balance();
    QString subtitle() const;
    QString login_tip() const;
    QString status() const { return _status.text(); }
    /// The status in simplified Chinese, as the panel set it.
    QString status_source() const { return _status.source_text(); }
    bool busy() const { return _busy; }
    QString query() const { return _query; }
    int max_query_chars() const { return MAX_QUERY_CHARS; }
    int page() const { return _page; }
    int pages() const { return _pages; }
    QString page_label() const;
    bool prev_enabled() const { return !_pager_known || _page > 1; }
    bool next_enabled() const { return !_pager_known || _page < _pages; }
    QList<QObject *> cards() const;
    const QList<OnlineLevelCard *> &level_cards() const { return _cards; }
    bool empty_line_visible() const { return _empty_line; }

    bool collect_visible() const { return _collect_visible; }
    qint64 collect_level_id() const { return _collect_level_id; }
    QString collect_question() const;
    QVariantList collections() const { return _collections; }
    int collect_serial() const { return _collect_serial; }

    bool opened_visible() const { return _opened_id != 0; }
    qint64 opened_id() const { return _opened_id; }
    QString opened_title() const;
    /// "共 %d 个关卡" with the collection's count, or the line for an empty one.
    QString opened_count() const;
    bool opened_mine() const { return _opened_mine; }
    QVariantList opened_levels() const;
    /// Reads the collection's levels from the site and shows them.
    Q_INVOKABLE void open_collection(qint64 collection_id);
    /// Takes the level out of the opened collection (the owner's right,
    /// which the site checks).
    Q_INVOKABLE void take_out(qint64 level_id);
    /// Back to the pop-up the collection was opened from.
    Q_INVOKABLE void close_collection();

    bool unlock_visible() const { return _unlock_id != 0; }
    QString unlock_question() const { return _unlock_question.text(); }
    /// The level of the question: unlocked (points spent) and downloaded.
    Q_INVOKABLE void confirm_unlock();
    Q_INVOKABLE void cancel_unlock();

    bool transfer_active() const { return _transfer_active; }
    qint64 transfer_done() const { return _transfer_done; }
    qint64 transfer_total() const { return _transfer_total; }
    QString transfer_text() const;

    /// The status line.
    Q_INVOKABLE void _set_status(const QString &text);
    void set_status_phrase(const Phrase &phrase);

    Q_INVOKABLE void _refresh_account_ui();
    Q_INVOKABLE void _on_login(const QString &account, const QString &password);
    Q_INVOKABLE void _on_register(const QString &account, const QString &password);
    Q_INVOKABLE void _on_logout();
    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void hot();
    Q_INVOKABLE void refresh() { _load_list(_page); }
    Q_INVOKABLE void prev_page() { _load_list(_page - 1); }
    Q_INVOKABLE void next_page() { _load_list(_page + 1); }
    void _load_list(int page, const QString &sort = QStringLiteral("new"));
    /// Shows the one card of level `level_id` (a level's address) in
    /// place of the list; signed out, once the player has signed in. A
    /// later page of the list replaces it.
    void show_level(qint64 level_id);
    /// The action button of the card at `index` of `cards`.
    Q_INVOKABLE void _on_download(int index);
    /// The card's like button: likes the level, or takes the like back.
    Q_INVOKABLE void like_pressed(int index);
    Q_INVOKABLE void _on_collect(qint64 level_id);
    Q_INVOKABLE void _do_collect_add(qint64 collection_id, qint64 level_id);
    Q_INVOKABLE void _do_collect_create(const QString &name, qint64 level_id);
    Q_INVOKABLE void hide_collect_popup();
    Q_INVOKABLE void _on_close();

    /// Where a level's package is downloaded to.
    QString download_path(qint64 level_id) const;

    /// The level list's word on the package of `import_requested`: the
    /// outcome goes to the status line; only a level that was taken in
    /// counts as downloaded, so a failed one can be fetched again.
    void import_finished(const QString &zip_path, bool ok, const Phrase &outcome);

signals:
    /// `level_id` is the site's number of the level, kept with it.
    void import_requested(const QString &zip_path, const QString &title, qint64 level_id);
    void closed();
    /// The password input is to be emptied (after a sign-in or registration).
    void password_cleared();

    void account_changed();
    void balance_changed();
    void texts_changed();
    void status_changed();
    void busy_changed();
    void query_changed();
    void pager_changed();
    void cards_changed();
    void collect_changed();
    void transfer_changed();
    void unlock_changed();
    void opened_changed();

private:
    /// The kinds of work the panel waits for the site on. Each counts its
    /// calls under way, so one call's end never ends another's wait.
    enum Work { WORK_ACCOUNT, WORK_LIST, WORK_DOWNLOAD, WORK_COLLECT, WORK_POINTS, WORK_KINDS };

    void _sign_in(bool registering, const QString &account, const QString &password);
    void _begin(Work work);
    void _end(Work work);
    bool _working(Work work) const { return _work[work] > 0; }
    void _fill_list(const QVariantMap &result);
    void _clear_cards();
    /// A priced level not yet owned is asked about first.
    void _download(OnlineLevelCard *card, bool unlock_confirmed = false);
    void _ask_unlock(OnlineLevelCard *card);
    void _show_collect_popup(qint64 level_id, const QVariantList &collections);
    /// The progress of the download of `level_id`; a total of -2 ends it.
    void _set_transfer(qint64 level_id, qint64 done, qint64 total);
    OnlineLevelCard *_card_of(qint64 level_id) const;
    void _on_lang_changed();
    void _show_linked_level();
    /// The balance from a reply that carries one; -1 forgets it.
    void _set_points(qint64 points);

    const DataFolder &_folder;
    Account &_account;
    DownloadRecord &_downloads;
    const OveApi &_api;
    bool _signed_in = false;
    /// A level's address waiting for the sign-in (show_level).
    qint64 _linked_level = 0;
    QString _account_name;
    qint64 _points = -1;
    Phrase _balance;
    Phrase _status;
    bool _busy = false;
    int _work[WORK_KINDS] = {};
    /// Only the last page asked for is shown.
    int _list_serial = 0;
    QString _query;
    int _page = 1;
    int _pages = 1;
    bool _pager_known = false;
    QList<OnlineLevelCard *> _cards;
    bool _empty_line = false;

    bool _collect_visible = false;
    qint64 _collect_level_id = 0;
    QString _collect_title;

    /// The opened collection; 0 while none is.
    qint64 _opened_id = 0;
    /// Only the last collection asked for is shown.
    int _opened_serial = 0;
    QString _opened_title;
    qint64 _opened_count = 0;
    bool _opened_mine = false;
    struct OpenedLevel
    {
        qint64 id = 0;
        QString title;
        QString author;
    };
    QList<OpenedLevel> _opened_levels;

    qint64 _unlock_id = 0;
    Phrase _unlock_question;
    QVariantList _collections;
    int _collect_serial = 0;

    bool _transfer_active = false;
    qint64 _transfer_done = 0;
    qint64 _transfer_total = -1;
    /// Downloads under way by level id: bytes done and the whole (-1 unknown).
    QHash<qint64, QPair<qint64, qint64>> _transfers;
    /// Packages handed to the level list, by path, and their level ids.
    QHash<QString, qint64> _imports;

    int _lang_listener = 0;
};
