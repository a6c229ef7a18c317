/*
 * Shows one message at a time: a post fills the shown fields when the box is hidden and otherwise
 * joins the waiting list, and closing moves the oldest waiting message into those fields.
 */
#include "message_box.h"

#include "look/i18n.h"

MessageBox::MessageBox(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MessageBox"));
}

MessageBox::~MessageBox() = default;

void MessageBox::show_message(const QString &title, const QString &text, int font_size)
{
    // Callers write their texts in simplified Chinese, as everywhere.
    _post({I18n::t(title), I18n::t(text), QString(), qBound(10, font_size, 48)});
}

void MessageBox::show_copyable(const QString &title, const QString &text, const QString &copy_text)
{
    _post({I18n::t(title), I18n::t(text), copy_text, DEFAULT_FONT_SIZE});
}

void MessageBox::_post(const Message &message)
{
    if (!_visible) {
        _show(message);
        return;
    }
    // The same message twice says nothing new.
    const Message shown{_title, _text, _copy_text, _font_size};
    // Compared after translation and with the font size, so the same text at another size counts
    // as a new message and waits its turn.
    if (message == shown || _waiting.contains(message))
        return;
    if (_waiting.size() >= MAX_WAITING)
        _waiting.removeFirst();
    _waiting.append(message);
    emit changed();
}

void MessageBox::_show(const Message &message)
{
    _title = message.title;
    _text = message.text;
    _copy_text = message.copy_text;
    _font_size = message.font_size;
    _visible = true;
    emit changed();
}

void MessageBox::close()
{
    if (!_waiting.isEmpty()) {
        // The box stays visible from one message to the next, so a view sees new texts and no
        // closed state between.
        _show(_waiting.takeFirst());
        return;
    }
    _visible = false;
    emit changed();
}
