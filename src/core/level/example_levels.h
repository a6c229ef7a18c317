#pragma once

#include "format/level_event.h"
#include "format/level_map.h"

#include <QList>
#include <QString>

/// The levels a new user finds on the very first start, so there is
/// something to play and to take apart in the editor within a minute:
/// a gentle one, one with every kind of piece, and a long one with events
/// and checkpoints. They are made from the item set here, written once as
/// ordinary levels of the user's own, and never brought back once removed.
class ExampleLevels
{
public:
    struct Example
    {
        QString name;   ///< in the language in force when they are written
        double speed = 14.0;
        LevelMap map;
        QList<LevelEvent> events;
    };

    /// The three levels, named in `lang` ("zh_hans", "zh_hant", "en").
    static QList<Example> make(const QString &lang);

    /// Writes the examples as levels under `projects_dir` when that folder
    /// does not exist yet (a first start), each with the packaged menu music.
    /// Returns how many were written; 0 when the folder was already there.
    /// A level that cannot be written is logged and left out, never half made.
    static int write_on_first_start(const QString &projects_dir, const QString &lang);
};
