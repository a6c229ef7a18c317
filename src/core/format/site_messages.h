#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <span>

/// Every message the community site sends a user, one row per stable code:
/// the code, the names of its values in the order the texts use them, and
/// its text in the three interface languages. The site writes a reply's
/// `error` or `message` in the language the request asked for and adds
/// `reason` (the code) and `values` (an object of the named values); the
/// program shows its own row for a code it knows, in the language in force,
/// and the site's text for one it does not (a newer site). The HTTP status
/// stays in `code`, as older programs read it.
class SiteMessages
{
public:
    SiteMessages() = delete;

    /// The languages, in the order of the columns.
    enum class Lang { zh, zh_hant, en };

    enum class Id {
        // the server's own refusals
        no_such_endpoint, body_too_large, address_too_long, body_compressed, range_outside_file,
        headers_too_large, server_busy, server_error, request_refused,
        // requests
        bad_json, method_not_allowed, unknown_action, session_expired, sign_in_first,
        // accounts
        credentials_missing, credentials_wrong, sign_in_held, account_name_rule, password_rule, email_bad,
        account_taken, account_look_alike, registrations_held, email_fields_missing, current_password_wrong,
        email_updated, signed_in, registered, signed_out,
        // the library
        page_bad, sort_bad, query_bad, query_too_long, level_id_bad, level_missing, not_unlocked,
        points_short, points_short_by, unlocked, picture_missing,
        // plays, clears and likes
        run_not_downloaded, progress_bad, like_bad,
        // check-in
        checked_in, checked_in_already,
        // uploads
        upload_not_form, form_not_utf8, package_missing, package_too_large, package_not_zip, package_unreadable,
        map_empty, upload_not_saved, cover_too_large, cover_type_bad, title_length, title_characters,
        description_length, description_characters, tag_length, tag_characters, price_missing, price_not_whole,
        price_range, uploads_per_day, upload_bytes_per_day, uploaded,
        // an upload's proof that it can be finished
        proof_unreadable, proof_too_large, proof_other_level, proof_stops, proof_wrong_finish, proof_unchecked,
        // collections
        collection_name_rule, collection_description_rule, collections_too_many, collection_created,
        collection_ids_bad, collection_added, collection_has_level, collection_missing, collection_not_yours,
        collection_removed, collection_lacks_level,
    };

    struct Entry
    {
        Id id;
        const char *code;          ///< stable, sent as `reason`
        const char *values[2];     ///< the names of the values, in text order (null when fewer)
        const char16_t *zh;        ///< simplified Chinese, the program's translation key
        const char16_t *zh_hant;
        const char16_t *en;
    };

    static std::span<const Entry> all();
    static const Entry &entry(Id id);
    /// The row of a code sent by a site; null for a code this build does not know.
    static const Entry *find(QStringView code);

    static QString pattern(const Entry &entry, Lang lang);
    /// The text of `id` in `lang` with `values` filled in.
    static QString text(Id id, Lang lang, const QVariantList &values = {});
    /// `values` as the object sent in `values`, named by the row.
    static QJsonObject values_object(const Entry &entry, const QVariantList &values);
    /// The values of a received `values` object in the row's order; a
    /// missing one reads 0.
    static QVariantList values_of(const Entry &entry, const QJsonObject &values);
};

/// One message of the site as the rules produce it: which, and its values.
struct SiteMessage
{
    SiteMessages::Id id = SiteMessages::Id::server_error;
    QVariantList values;

    QString text(SiteMessages::Lang lang = SiteMessages::Lang::zh) const
    {
        return SiteMessages::text(id, lang, values);
    }
};
