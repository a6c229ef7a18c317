#pragma once

#include "http_server.h"
#include "level_web_page.h"
#include "site_service.h"
#include "site_pictures.h"
#include "site_store.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <optional>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lc_site)

/// The site's HTTP JSON API under /api/ and its pages for a browser (the
/// home page, level pages, search), as request handlers on the site's
/// HttpServer. Every reply is a JSON object with `ok`;
/// every refusal also carries `error` (a text for the user) and `code` (the
/// HTTP status, which the client passes on only when the body holds it). A
/// token acts only for its own account, and nothing a refused request sent
/// is stored. Handlers read requests and shape replies; the rules are
/// SiteService's, and the data is reached through it or SiteStore.
class SiteApi
{
public:
    /// Unix seconds; tests move it to cross days.
    using Clock = std::function<qint64()>;

    struct Options
    {
        int page_size = 10;                         ///< levels per page
        QString temp_folder;                        ///< where uploads are read from
        SiteService::Options rules;                 ///< limits of accounts, points and uploads
        /// Reverse proxies whose X-Forwarded-For names the client (see
        /// ForwardedFor); empty: the peer is the client.
        QSet<QString> trusted_proxies;
    };

    SiteApi(SiteStore &store, Options options, Clock clock = {});

    /// Start-up work of the rules on the store (SiteService::prepare).
    bool prepare() { return _service.prepare(); }

    /// Installs every route with its body limit and the JSON form of the
    /// server's own refusals.
    void install(HttpServer &server);

    /// Points for a check-in that makes a streak of `streak` days: 10 for
    /// the first day, 2 more for every further day, at most 30.
    static int reward_for_streak(int streak);

    /// The body limit of every request: an upload's package and cover with
    /// room for the form around them.
    static size_t max_payload(const UploadRules::Limits &limits = {});
    /// The limit of a JSON request body.
    static constexpr int MAX_JSON_BYTES = 64 * 1024;

private:
    using Request = HttpRequest;
    using Response = HttpResponse;

    void _on_auth(const Request &req, Response &res);
    void _on_client(const Request &req, Response &res);
    void _on_checkin(const Request &req, Response &res);
    void _on_user(const Request &req, Response &res);
    void _on_site(const Request &req, Response &res);
    void _on_level(const Request &req, Response &res);
    void _on_collection(const Request &req, Response &res);
    void _collection_levels(const Request &req, Response &res, const AccountRecord &account);
    void _on_home(const Request &req, Response &res);
    void _on_cover(const Request &req, Response &res);
    void _on_level_page(const Request &req, Response &res);
    void _on_level_picture(const Request &req, Response &res);
    void _on_search_page(const Request &req, Response &res);
    void _on_style(const Request &req, Response &res);

    /// What players made of a level, for its page (LevelStats::summary).
    LevelWebPage::Stats _level_stats(const LevelRecord &level);

    void _login(const Request &req, const QJsonObject &body, Response &res);
    void _register(const Request &req, const QJsonObject &body, Response &res);
    void _logout(const Request &req, Response &res);
    void _me(const Request &req, Response &res);
    void _notices(Response &res);
    void _list(const Request &req, Response &res);
    void _one_level(const Request &req, Response &res);
    void _buy(const Request &req, Response &res);
    /// A signed-in call about one level: the account, the JSON body and the
    /// body's level "id"; otherwise the refusal is made and nothing returned.
    struct LevelCall
    {
        AccountRecord account;
        QJsonObject body;
        qint64 level_id = 0;
    };
    std::optional<LevelCall> _level_call(const Request &req, Response &res);
    /// client.php "report" (a run's progress) and "like" (or unlike).
    void _report_or_like(const Request &req, Response &res, bool like);
    /// client.php "stats": a level's counts, clear rate and best players.
    void _stats(const Request &req, Response &res);
    void _download(const Request &req, Response &res);
    void _upload(const Request &req, Response &res);

    /// The account of the request's bearer token; otherwise a 401 reply is
    /// made and nothing is returned.
    std::optional<AccountRecord> _require_account(const Request &req, Response &res);
    /// The same for routes open to all: no token gives no account and no
    /// reply; a token that is no valid session still gives 401 (`refused`).
    std::optional<AccountRecord> _optional_account(const Request &req, Response &res, bool *refused);
    std::optional<QJsonObject> _json_body(const Request &req, Response &res);
    QJsonObject _level_json(const LevelRecord &level, bool owned) const;

    qint64 _now() const;
    /// The client's address, through the trusted proxies' X-Forwarded-For.
    QString _client_address(const Request &req) const;

    SiteStore &_store;
    Options _options;
    Clock _clock;
    SiteService _service;
    SitePictures _pictures;
};
