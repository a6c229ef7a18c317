#pragma once

#include <QList>
#include <QObject>
#include <QString>

/// The modal message box above every screen: a title, a text and "知道了".
/// One box serves a run: the run's AppContext holds it and the screens that
/// report are given it. A message that comes while another shows waits its
/// turn rather than hiding it; closing the box shows the next one.
class MessageBox : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(int font_size READ font_size NOTIFY changed)
    Q_PROPERTY(QString copy_text READ copy_text NOTIFY changed)
    /// Messages waiting behind the one shown.
    Q_PROPERTY(int waiting READ waiting NOTIFY changed)
public:
    static constexpr int DEFAULT_FONT_SIZE = 20;
    /// Messages kept waiting at most; past it the oldest waiting one goes,
    /// so a fault repeated in a loop cannot pile up boxes without end.
    static constexpr int MAX_WAITING = 16;

    explicit MessageBox(QObject *parent = nullptr);
    ~MessageBox() override;

    bool visible() const { return _visible; }
    QString title() const { return _title; }
    QString text() const { return _text; }
    /// Pixel size of the title and the text of the message shown.
    int font_size() const { return _font_size; }
    /// A text shown below the message to be selected and copied (an
    /// address to open by hand); empty for most messages.
    QString copy_text() const { return _copy_text; }
    int waiting() const { return int(_waiting.size()); }

    Q_INVOKABLE void show_message(const QString &title, const QString &text, int font_size = DEFAULT_FONT_SIZE);
    /// A message with `copy_text` (never translated) shown to be copied.
    Q_INVOKABLE void show_copyable(const QString &title, const QString &text, const QString &copy_text);
    /// Closes the message shown; the next waiting one, if any, shows.
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    struct Message
    {
        QString title;
        QString text;
        QString copy_text;
        int font_size = DEFAULT_FONT_SIZE;
        bool operator==(const Message &) const = default;
    };
    void _post(const Message &message);
    void _show(const Message &message);

    bool _visible = false;
    QString _title;
    QString _text;
    QString _copy_text;
    int _font_size = DEFAULT_FONT_SIZE;
    QList<Message> _waiting;
};
