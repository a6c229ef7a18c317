#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The editor's check of an event before it joins the level: its row lies
/// inside the level and its value is one play mode acts on ("speed" a
/// number in the speeds play accepts, "bg" a colour form play reads,
/// "shake" and "wait" numbers). Play ignores a value it cannot use; the
/// editor says so at once instead. The readers and limits are play's own
/// (EventValue, LevelSettings::is_playable_speed, PlayController::MIN_SHAKE).
class EventCheck
{
public:
    /// The longest shake the editor makes, in seconds: play would shake
    /// for as long as it is told, which past a minute is a typing slip.
    static constexpr double MAX_SHAKE = 60.0;

    /// What is wrong: a message key of the translation table and the
    /// numbers for its %1, %2; an empty key when the event is fine.
    struct Problem
    {
        QString key;
        QStringList args;
        bool ok() const { return key.isEmpty(); }
    };
    static Problem problem(const QString &type, int row, qsizetype rows, const QString &value);
    /// The same for a row as typed: one that is no whole number is outside
    /// the level as much as -1 is.
    static Problem problem(const QString &type, const QString &row_text, qsizetype rows, const QString &value);
    /// A typed row as a number: an optional sign and digits, blanks around
    /// them aside; nothing for any other text.
    static std::optional<int> row_number(const QString &row_text);

private:
    static Problem row_problem(qsizetype rows);
};
