#pragma once

#include <QObject>

/// Tells the screens that a value kept by GlobalData changed, so they can
/// show what is in force instead of what they read when they were made.
/// One per process (`GlobalData::notifier()`); it is raised by GlobalData's
/// loads and saves, never by the screens themselves.
class GlobalDataNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    /// One or more of the seven interface preferences (theme, background,
    /// language, trails, editor layout, beat grid, checkpoints).
    void prefs_changed();
    /// The account token or its name.
    void account_changed();
    /// The record of downloaded levels.
    void downloads_changed();
};
