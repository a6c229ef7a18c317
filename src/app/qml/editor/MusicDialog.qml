import QtQuick
import QtQuick.Dialogs
import Nimbrel.Core

// The music file picker, made each time the music button asks for it. The
// editor loads this file by name, so the editor itself loads even where the
// dialogs module is missing: only this dialog would fail.
Item {
    id: holder
    property Editor editor: App.editor
    FileDialog {
        id: dialog
        objectName: "MusicDialog"
        title: I18n.t_in("选取音乐", I18n.lang)
        nameFilters: ["MP3 (*.mp3)"]
        onAccepted: holder.editor._on_music_dialog_file_selected(String(selectedFile))
        onRejected: holder.editor._on_music_dialog_closed()
        Component.onCompleted: open()
    }
}
