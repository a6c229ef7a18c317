/*
 * Reads and writes go to the system clipboard when the running application is a QGuiApplication
 * and to _own otherwise, decided anew on each call.
 */
#include "text_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QClipboard *system_clipboard()
{
    // A QCoreApplication (tests without a display) has no clipboard.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

QString TextClipboard::text() const
{
    const QClipboard *board = system_clipboard();
    return board ? board->text() : _own;
}

void TextClipboard::set_text(const QString &text)
{
    // With a board present _own is left untouched.
    if (QClipboard *board = system_clipboard())
        board->setText(text);
    else
        _own = text;
}
