#pragma once

#include <QString>
#include <QStringList>

/// The editor's check of an event before it joins the level: its row lies
/// inside the level and its value is one play mode acts on ("speed" a
/// number in the speeds play accepts, "bg" a colour form play reads,
/// "shake" and "wait" numbers). Play ignores a value it cannot use; the
/// editor says so at once instead.
class EventCheck
{
public:
    /// What is wrong: a message key of the translation table and the
    /// numbers for its %1, %2; an empty key when the event is fine.
    struct Problem
    {
        QString key;
        QStringList args;
        bool ok() const { return key.isEmpty(); }
    };
    static Problem problem(const QString &type, int row, qsizetype rows, const QString &value);
    /// The value's number when the whole text is one; else nothing.
    static bool is_number(const QString &value, double *number = nullptr);
};
