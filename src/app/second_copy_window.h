#pragma once

#include "prefs/data_folder_lock.h"

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

/// The small window a second start shows before it leaves: started from a
/// menu entry there is no console to read, and a program that only
/// vanished would look broken. It says why, names the data folder (to
/// select and copy), and closing it ends the program.
class SecondCopyWindow
{
public:
    SecondCopyWindow() = delete;

    /// The window's engine and window (null when QML failed); the window
    /// shows at once. Needs a QGuiApplication. Texts are in the language of
    /// the folder's preferences (read only: the other copy owns the files).
    struct Shown
    {
        std::unique_ptr<QQmlApplicationEngine> engine;
        QQuickWindow *window = nullptr;
        Shown();
        Shown(Shown &&) noexcept;
        ~Shown();
    };
    static Shown show(const DataFolderLock::RunLock &refusal);
};
