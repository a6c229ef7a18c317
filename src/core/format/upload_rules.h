#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

/// The upload limits that can differ between a site and a client.
struct UploadLimits
{
    int title_min = 2;
    int title_max = 80;
    int description_max = 500;
    int price_max = 9999;
    /// Far above any real level (a 100,000-row map packs to about 1 MB).
    qint64 max_package_bytes = qint64(16) * 1024 * 1024;
    qint64 max_cover_bytes = qint64(3) * 1024 * 1024;

    /// As the site publishes them.
    QJsonObject published() const;
    /// The stricter of these and what `site` published; a value that is
    /// missing or makes no sense (not a number, below 1) is ignored.
    UploadLimits stricter(const QJsonObject &site) const;
};

/// What an upload may be, for the client that fills the form in and for
/// the site that takes it: lengths in characters (code points, as a reader
/// counts them), the price range, the package and cover sizes and types,
/// and the names the fields travel under. The site publishes the limits it
/// applies (site.php); a client keeps to whichever of these and those is
/// the stricter, so an older client meets a stricter site's limits before
/// it sends anything.
class UploadRules
{
public:
    UploadRules() = delete;

    // Field names of the upload form (multipart) and of a level in replies.
    static constexpr QLatin1StringView FIELD_TITLE{"title"};
    static constexpr QLatin1StringView FIELD_DESCRIPTION{"description"};
    static constexpr QLatin1StringView FIELD_PRICE{"price"};
    static constexpr QLatin1StringView FIELD_VERSION_TAG{"version_tag"};
    static constexpr QLatin1StringView FIELD_FILE{"file"};
    static constexpr QLatin1StringView FIELD_COVER{"cover"};
    /// The solution the client's clear check found (ClearProof's text).
    static constexpr QLatin1StringView FIELD_PROOF{"proof"};

    // Names of the published limits in the site's description (site.php).
    static constexpr QLatin1StringView PUBLISHED_MAX_PACKAGE{"maxPackageBytes"};
    static constexpr QLatin1StringView PUBLISHED_MAX_COVER{"maxCoverBytes"};
    static constexpr QLatin1StringView PUBLISHED_TITLE_MIN{"titleMin"};
    static constexpr QLatin1StringView PUBLISHED_TITLE_MAX{"titleMax"};
    static constexpr QLatin1StringView PUBLISHED_DESCRIPTION_MAX{"descriptionMax"};
    static constexpr QLatin1StringView PUBLISHED_PRICE_MAX{"priceMax"};

    static constexpr int PRICE_MIN = 0;
    static constexpr int TAG_MAX = 32;

    using Limits = UploadLimits;

    enum class Problem {
        none,
        title_length,      ///< fewer or more characters than the limits
        title_characters,  ///< a control, bidirectional or invisible character
        description_length,
        description_characters,
        tag_length,
        tag_characters,
        price_missing,     ///< nothing typed: a price is never guessed
        price_not_whole,   ///< not an optional sign followed by digits
        price_range,
    };

    /// The checks of each field, on the text as it was typed (the ends are
    /// trimmed here, as the field is sent).
    static Problem check_title(const QString &title, const Limits &limits = {});
    static Problem check_description(const QString &description, const Limits &limits = {});
    static Problem check_tag(const QString &tag);
    /// `price` gets the value when there is no problem.
    static Problem check_price(const QString &text, int *price, const Limits &limits = {});

    /// The cover's type by its content: "image/jpeg", "image/png",
    /// "image/webp", or empty for anything else.
    static QString cover_type(const QByteArray &bytes);
};
