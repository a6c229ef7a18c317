#pragma once

#include "screens/phrase.h"

#include <QList>
#include <QObject>
#include <QVariantList>

class OveApi;

/// The announcements of the glass side menu's overlay: the notices the site
/// publishes, as cards, with the status line and the busy mark that keeps
/// one load at a time.
class NoticeBoard : public QObject
{
    Q_OBJECT
    /// [{title, pinned, meta, body}] in the order received.
    Q_PROPERTY(QVariantList notices READ notices NOTIFY notices_changed)
    Q_PROPERTY(QString status READ status NOTIFY status_changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busy_changed)
    /// The one-line explanation shown in place of cards when there are none.
    Q_PROPERTY(bool empty_visible READ empty_visible NOTIFY notices_changed)
public:
    static constexpr int MAX_NOTICES = 200;
    static constexpr int MAX_TITLE = 200;
    static constexpr int MAX_BODY = 20000;

    /// Reads the notices of `api`'s site.
    explicit NoticeBoard(const OveApi &api, QObject *parent = nullptr);
    ~NoticeBoard() override;

    QVariantList notices() const;
    QString status() const;
    /// The status in simplified Chinese.
    QString status_source() const;
    bool busy() const { return _busy; }
    bool empty_visible() const { return _empty; }

    /// Loads the notices unless a load is under way.
    Q_INVOKABLE void load();

signals:
    void notices_changed();
    void status_changed();
    void busy_changed();

private:
    void _set_status(const QList<Phrase> &parts);
    void _fill(const QVariantMap &result);

    const OveApi &_api;
    QVariantList _notices;
    QList<Phrase> _status;
    bool _busy = false;
    bool _empty = false;
    int _lang_listener = 0;
};
