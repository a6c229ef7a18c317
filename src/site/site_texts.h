#pragma once

#include "format/site_messages.h"

#include <QString>

#include <string>

/// The site's own words in the reader's language: which language a request
/// asks for, the texts it seeded (the official account's name, its example
/// levels and its welcome notice, stored in simplified Chinese), and the
/// language the handler running on this thread answers in.
class SiteTexts
{
public:
    SiteTexts() = delete;

    using Lang = SiteMessages::Lang;

    /// The best of our languages for an `Accept-Language` header: the
    /// highest weighted tag we speak ("zh-TW", "zh-Hant", "zh-HK" and
    /// "zh-MO" are traditional, any other "zh" simplified, "en" English);
    /// simplified Chinese when none is spoken or the header is unreadable.
    static Lang from_accept_language(const std::string &header);
    /// A `?lang=` value ("zh", "zh-CN", "zh-TW", "zh_hant", "en"…); false when it names none.
    static bool from_tag(const std::string &tag, Lang *lang);
    /// The tag a page is marked with ("zh-CN", "zh-TW", "en").
    static const char *html_tag(Lang lang);
    /// The value for `?lang=` ("zh", "zh_hant", "en"), as the program names them.
    static const char *query_value(Lang lang);

    /// `text` in `lang` when it is one the site seeded and `author` is the
    /// site's own account; otherwise `text` unchanged (a user's words are
    /// never touched).
    static QString seeded(const QString &text, const QString &author, Lang lang);
    /// The official account's name in `lang`; other names unchanged.
    static QString author(const QString &name, Lang lang);

    /// The language of the request this thread is answering; set by the
    /// route around each handler.
    static Lang current();
    static void set_current(Lang lang);
};
