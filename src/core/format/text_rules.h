#pragma once

#include <QString>

/// The characters a name, a title or a description may hold, one rule for
/// the levels on this machine and for what the site stores: no controls,
/// no line or paragraph separators, no bidirectional controls and no
/// invisible characters (zero-width space, word joiner, byte order mark).
/// Each of them makes a text read differently from what it is: an
/// override turns "gpj.exe" round, a zero-width space makes two equal
/// looking titles differ. Joiners (U+200C, U+200D) stay where they join
/// two visible characters and one of them is an emoji or a letter of a
/// script that joins (Arabic, the Indic scripts and a few more), as emoji
/// sequences and those scripts need.
class TextRules
{
public:
    TextRules() = delete;

    /// A character that no name or title carries, wherever it stands.
    static bool is_unsafe(char32_t c);
    /// `text` in NFC without its unsafe characters and without joiners that
    /// join nothing.
    static QString without_unsafe(const QString &text);
    /// Whether `text` is already clean; `multiline` lets line feeds,
    /// carriage returns and tabs through (a description).
    static bool is_clean(const QString &text, bool multiline = false);
    /// Length as a reader counts it: code points, not UTF-16 units.
    static qsizetype char_count(const QString &text);
};
