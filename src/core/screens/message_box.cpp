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
    _title = I18n::t(title);
    _text = I18n::t(text);
    _copy_text.clear();
    _font_size = qBound(10, font_size, 48);
    _visible = true;
    emit changed();
}

void MessageBox::show_copyable(const QString &title, const QString &text, const QString &copy_text)
{
    show_message(title, text);
    _copy_text = copy_text;
    emit changed();
}

void MessageBox::close()
{
    _visible = false;
    emit changed();
}
