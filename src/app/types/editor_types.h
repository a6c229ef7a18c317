#pragma once

#include "editor/cell_model.h"
#include "editor/editor_view_state.h"
#include "screens/editor.h"
#include "screens/editor_music.h"

#include <QtQml/qqml.h>

/// QML face of the editor screen.
struct EditorForeign
{
    Q_GADGET
    QML_FOREIGN(Editor)
    QML_NAMED_ELEMENT(Editor)
    QML_UNCREATABLE("owned by the controller")
};

/// The editor grid's cells as a model (`Editor.cells`).
struct CellModelForeign
{
    Q_GADGET
    QML_FOREIGN(CellModel)
    QML_ANONYMOUS
};

/// The zoom and the overview (`Editor.view`).
struct EditorViewStateForeign
{
    Q_GADGET
    QML_FOREIGN(EditorViewState)
    QML_ANONYMOUS
};

/// The editor's music (`Editor.music`): analysis, listening, fit.
struct EditorMusicForeign
{
    Q_GADGET
    QML_FOREIGN(EditorMusic)
    QML_NAMED_ELEMENT(EditorMusic)
    QML_UNCREATABLE("owned by the editor")
};
