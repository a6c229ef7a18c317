#pragma once

#include "net/multipart_body.h"
#include "net/ove_call.h"
#include "prefs/site_address.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class Account;
class QNetworkAccessManager;

/// The program's only way to the community site: one operation per
/// endpoint, each sending one request and completing later, on the
/// interface thread, with a result record (`ok`, `error` on failure, and
/// the endpoint's own fields). Nothing blocks, nothing throws.
///
/// One client per run, made with the run's site address, its account (whose
/// token signs the requests that need it) and its time limits; tests make
/// their own against their own servers.
///
/// Every asynchronous operation returns the OveCall in flight (for its
/// `progress` and `abort`) and, when `done` is given, calls it with the
/// record, unless `context` was destroyed first.
class OveApi
{
public:
    using Done = std::function<void(const QVariantMap &result)>;
    using Fields = MultipartBody::Fields;

    /// Seconds for a whole request, from its start to the last byte.
    static constexpr double TIMEOUT = 25.0;
    static constexpr double UPLOAD_TIMEOUT = 120.0;
    /// A download shorter than this cannot be a level package.
    static constexpr qint64 MIN_PACKAGE_BYTES = 64;

    /// A client of `site`; `account` (may be null: never signed in) is read
    /// at each request and must outlive the client.
    OveApi(const SiteAddress &site, const Account *account);

    const SiteAddress &site() const { return _site; }
    /// The limits in force, TIMEOUT and UPLOAD_TIMEOUT unless changed here
    /// (tests that wait for a limit, links known to be slow); a value that
    /// is not positive stands for the default.
    void set_time_limits(double request_seconds, double upload_seconds);
    double request_time_limit() const { return _request_limit; }

    /// Where the language in force is read at each request ("zh",
    /// "zh_hant" or "en"), sent as `Accept-Language` so the site writes its
    /// own texts in it; none sends no such line.
    void set_language_source(std::function<QString()> source) { _language = std::move(source); }
    /// The `Accept-Language` value for an interface language id.
    static QString accept_language(const QString &lang);
    double upload_time_limit() const { return _upload_limit; }

    /// The manager every request goes through, made on first use and owned
    /// by the application.
    static QNetworkAccessManager *manager();

    QString url_of(const QString &path) const;
    /// The header lines ("Name: value") in the order they are sent.
    QStringList headers(bool auth = true, bool json = true) const;
    static QVariantMap as_dict(const QVariantMap &res);
    /// What upload_level's caller receives for the raw reply record.
    static QVariantMap upload_result(const QVariantMap &raw);
    /// RFC 3986: every byte of the UTF-8 form as "%XX" but the unreserved.
    static QString percent_encoded(const QString &text);

    OveCall *request(const QString &method, const QString &path, const QByteArray &body = {},
                     bool auth = true, const QString &download_to = {}, QObject *context = nullptr,
                     Done done = {}) const;

    OveCall *login(const QString &account, const QString &password, QObject *context = nullptr,
                   Done done = {}) const;
    OveCall *register_account(const QString &account, const QString &password,
                              const QString &email = {}, QObject *context = nullptr, Done done = {}) const;
    OveCall *logout(QObject *context = nullptr, Done done = {}) const;
    OveCall *me(QObject *context = nullptr, Done done = {}) const;
    OveCall *checkin(QObject *context = nullptr, Done done = {}) const;
    OveCall *update_email(const QString &email, const QString &password, QObject *context = nullptr,
                          Done done = {}) const;
    OveCall *site_info(QObject *context = nullptr, Done done = {}) const;
    OveCall *notices(QObject *context = nullptr, Done done = {}) const;
    OveCall *list_levels(int page = 1, const QString &query = {}, const QString &sort = QStringLiteral("new"),
                         QObject *context = nullptr, Done done = {}) const;
    /// One level's card, as the list has it, under `level`.
    OveCall *level_info(qint64 level_id, QObject *context = nullptr, Done done = {}) const;
    OveCall *buy(qint64 level_id, QObject *context = nullptr, Done done = {}) const;
    /// Likes the level, or takes the like back; the answer holds `likes`.
    OveCall *like_level(qint64 level_id, bool like, QObject *context = nullptr, Done done = {}) const;
    /// Tells the site how far a run of the downloaded level got (0–100);
    /// the site counts it as a play, and as a clear at 100.
    OveCall *report_run(qint64 level_id, int progress, QObject *context = nullptr, Done done = {}) const;
    /// Streams the package into `to_path` (through a temporary file beside
    /// it); the record holds `size` on success.
    OveCall *download_level(qint64 level_id, const QString &to_path, QObject *context = nullptr,
                            Done done = {}) const;
    /// The record: `ok` (success status and a JSON object whose `ok` is
    /// true), `code`, `text`, `data` (the site's object, empty when none);
    /// `error` only when no request could be made.
    OveCall *upload_level(const QByteArray &zip_bytes, const QString &file_name, const Fields &fields,
                          const QString &cover_path = {}, QObject *context = nullptr, Done done = {}) const;
    OveCall *collections_mine(QObject *context = nullptr, Done done = {}) const;
    OveCall *collection_create(const QString &title, const QString &desc, QObject *context = nullptr,
                               Done done = {}) const;
    OveCall *collection_add(qint64 collection_id, qint64 level_id, QObject *context = nullptr,
                            Done done = {}) const;
    /// `collection` ({id, title, description, count, mine}) and its `levels`,
    /// each as `list_levels` gives them.
    OveCall *collection_levels(qint64 collection_id, QObject *context = nullptr, Done done = {}) const;
    /// Only the collection's owner may take a level out.
    OveCall *collection_remove(qint64 collection_id, qint64 level_id, QObject *context = nullptr,
                               Done done = {}) const;

private:
    OveCall *_json_call(const QString &method, const QString &path, const QVariantMap &body, bool auth,
                        QObject *context, Done done) const;
    static OveCall *_start(const OveCall::Outgoing &out, OveCall::Shape shape, QObject *context, Done done);
    static OveCall *_refused(const QVariantMap &result, QObject *context, Done done);

    SiteAddress _site;
    const Account *_account;
    double _request_limit = TIMEOUT;
    double _upload_limit = UPLOAD_TIMEOUT;
    std::function<QString()> _language;
};
