#pragma once

#include <QString>

/// Text from outside (a typed or downloaded name, a name stored in a
/// package, a path made of them) as a log line may carry it: every control
/// character, line or paragraph separator and bidirectional control is
/// written as a visible \uXXXX escape, so a name can neither move the
/// terminal's cursor, colour the console, forge a second line nor reorder
/// what is printed after it. Backslashes are doubled so an escape in the
/// log always means an escaped character.
class LogText
{
public:
    LogText() = delete;

    static QString escaped(const QString &text);
    /// A character that a name or a log line never carries raw: C0 and C1
    /// controls, DEL, U+2028/U+2029, bidirectional marks, embeddings,
    /// overrides and isolates, and a surrogate that is not part of a pair.
    static bool is_unsafe(char32_t c);
};
