#pragma once

#include <QColor>
#include <QString>

/// How play mode reads the text "value" of a level event.
class EventValue
{
public:
    EventValue() = delete;

    /// The number a text starts with (after blanks): "21", "-3", "2.5s"
    /// give 21, -3 and 2.5; a text that starts with no number gives 0.
    static double real(const QString &value);
    /// Whether the whole text, blanks around it aside, is one number in
    /// the form real() reads ("2.5", "-3", "1e2"; not "2.5s" nor ""), and
    /// which. What the editor asks of a value before play reads it.
    static bool number(const QString &value, double *out = nullptr);
    /// A colour code with or without "#" (RGB, RGBA, RRGGBB or RRGGBBAA,
    /// alpha last) or a colour name; anything else gives a colour with
    /// alpha 0, which no "bg" event applies.
    static QColor color(const QString &value);
};
