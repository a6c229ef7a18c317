#pragma once

#include "screens/phrase.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

/// One level of the online library as its card shows it: the level object
/// the site listed (whose `owned` the panel may set), the title, the facts
/// line, the description and the action button's caption, kind and state.
class OnlineLevelCard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 level_id READ level_id CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY texts_changed)
    Q_PROPERTY(QString facts READ facts NOTIFY texts_changed)
    Q_PROPERTY(QString desc READ desc CONSTANT)
    Q_PROPERTY(QString action_text READ action_text NOTIFY action_changed)
    /// "primary", "gold" or "ghost".
    Q_PROPERTY(QString action_kind READ action_kind NOTIFY action_changed)
    Q_PROPERTY(bool action_enabled READ action_enabled NOTIFY action_changed)
    Q_PROPERTY(bool show_collect READ show_collect CONSTANT)
    /// The site replayed the solution the level was uploaded with.
    Q_PROPERTY(bool verified READ verified CONSTANT)
    Q_PROPERTY(QString verified_text READ verified_text NOTIFY texts_changed)
    /// The level's picture on the site (its cover, else its track), or "".
    Q_PROPERTY(QString picture_url READ picture_url CONSTANT)
    /// "♥ 3  ·  12 次游玩  ·  通关率 25%"
    Q_PROPERTY(QString stats READ stats NOTIFY stats_changed)
    Q_PROPERTY(bool liked READ liked NOTIFY stats_changed)
    Q_PROPERTY(QString like_text READ like_text NOTIFY stats_changed)
    Q_PROPERTY(QString picture_name READ picture_name NOTIFY texts_changed)
public:
    /// Bounds on what a stranger's listing may put on a card.
    static constexpr int MAX_TITLE = 200;
    static constexpr int MAX_AUTHOR = 100;
    static constexpr int MAX_DESC = 1000;
    static constexpr int MAX_VERSION = 64;

    /// A card of the site's `level` record; `downloaded` when this machine
    /// has it already (its button then says so and stays off).
    OnlineLevelCard(const QVariantMap &level, bool downloaded, QObject *parent = nullptr);
    /// The same, with the site's address the picture is taken from. Only a
    /// path of the site's own is followed: a listing cannot make the card
    /// fetch from anywhere else.
    OnlineLevelCard(const QVariantMap &level, bool downloaded, const QString &site_url, QObject *parent = nullptr);

    const QVariantMap &level() const { return _level; }
    qint64 level_id() const { return _id; }
    bool owned() const { return _owned; }
    qint64 price() const { return _price; }
    /// The site's title, empty when it has none.
    QString site_title() const { return _title; }
    QString title() const;
    QString facts() const;
    QString desc() const { return _desc; }
    QString action_text() const;
    QString action_kind() const { return _action_kind; }
    bool action_enabled() const { return _action_enabled; }
    bool show_collect() const { return _show_collect; }
    bool verified() const { return _verified; }
    /// "已验证" in the language in force.
    QString verified_text() const;
    QString picture_url() const { return _picture_url; }
    QString stats() const;
    bool liked() const { return _liked; }
    /// The like button's caption: "点赞" or "已点赞".
    QString like_text() const;
    /// What a screen reader calls the picture.
    QString picture_name() const;
    qint64 likes() const { return _likes; }
    /// The site's answer to a like or an unlike.
    void set_liked(bool liked, qint64 likes);

    /// The level is now the user's: `owned` becomes true and the button
    /// takes `caption` (the site's message, else "下载") as a primary one.
    void set_owned(const QString &caption);
    /// Taken into the level list: "已下载", pressed no more.
    void set_downloaded();
    /// Texts again in the language in force.
    void retranslate();

signals:
    void texts_changed();
    void action_changed();
    void stats_changed();

private:
    QVariantMap _level;
    qint64 _id = 0;
    QString _title;
    QString _author;
    double _difficulty = 0.0;
    QString _version;
    qint64 _size = 0;
    qint64 _downloads = 0;
    QString _desc;
    qint64 _price = 0;
    bool _owned = false;
    bool _show_collect = false;
    bool _verified = false;
    Phrase _action;
    QString _action_kind;
    bool _action_enabled = true;
    QString _picture_url;
    qint64 _likes = 0;
    qint64 _plays = 0;
    qint64 _clears = 0;
    bool _liked = false;
};
