#pragma once

#include <QString>

/// The plain text the editor copies and pastes. With a display it is the
/// system clipboard, so a section goes to another level or another copy
/// of the program; without one (core tests, a replay host) it is a text of
/// its own, which a test can also set as another program would.
class TextClipboard
{
public:
    TextClipboard() = default;
    virtual ~TextClipboard() = default;
    TextClipboard(const TextClipboard &) = delete;
    TextClipboard &operator=(const TextClipboard &) = delete;

    virtual QString text() const;
    virtual void set_text(const QString &text);

private:
    QString _own; ///< used when there is no display
};
