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
public:
    /// Bounds on what a stranger's listing may put on a card.
    static constexpr int MAX_TITLE = 200;
    static constexpr int MAX_AUTHOR = 100;
    static constexpr int MAX_DESC = 1000;
    static constexpr int MAX_VERSION = 64;

    /// A card of the site's `level` record; `downloaded` when this machine
    /// has it already (its button then says so and stays off).
    OnlineLevelCard(const QVariantMap &level, bool downloaded, QObject *parent = nullptr);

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
};
