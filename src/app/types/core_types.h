#pragma once

#include "media/music_player.h"
#include "screens/glass_menu.h"
#include "screens/message_box.h"
#include "screens/play_scene.h"
#include "screens/proj_list.h"
#include "screens/project.h"
#include "screens/screen_layer.h"
#include "screens/start_intf.h"

#include <QtQml/qqml.h>

// The core's screen objects as QML types of Nimbrel.Core. The core may not
// include QtQml, so each is named here, beside the interface, rather than in
// its own header. All of them are made and owned by the controller (or the
// level list): QML only binds to them.

/// QML face of ScreenLayer.
struct ScreenLayerForeign
{
    Q_GADGET
    QML_FOREIGN(ScreenLayer)
    QML_NAMED_ELEMENT(ScreenLayer)
    QML_UNCREATABLE("owned by the controller")
};

/// QML face of StartIntf.
struct StartIntfForeign
{
    Q_GADGET
    QML_FOREIGN(StartIntf)
    QML_NAMED_ELEMENT(StartIntf)
    QML_UNCREATABLE("owned by the controller")
};

/// QML face of GlassMenu.
struct GlassMenuForeign
{
    Q_GADGET
    QML_FOREIGN(GlassMenu)
    QML_NAMED_ELEMENT(GlassMenu)
    QML_UNCREATABLE("owned by the controller")
};

/// QML face of ProjList.
struct ProjListForeign
{
    Q_GADGET
    QML_FOREIGN(ProjList)
    QML_NAMED_ELEMENT(ProjList)
    QML_UNCREATABLE("owned by the controller")
};

/// QML face of Project.
struct ProjectForeign
{
    Q_GADGET
    QML_FOREIGN(Project)
    QML_NAMED_ELEMENT(Project)
    QML_UNCREATABLE("made by the level list")
};

/// QML face of MusicPlayer.
struct MusicPlayerForeign
{
    Q_GADGET
    QML_FOREIGN(MusicPlayer)
    QML_NAMED_ELEMENT(MusicPlayer)
    QML_UNCREATABLE("owned by the controller or a level")
};

/// QML face of MessageBox; the QML file MessageBox.qml draws it, hence the
/// other name.
struct MessageBoxForeign
{
    Q_GADGET
    QML_FOREIGN(MessageBox)
    QML_NAMED_ELEMENT(MessageBoxState)
    QML_UNCREATABLE("owned by the controller")
};

/// QML face of the play screen (`App.play`), its simulation and its HUD logic.
struct PlaySceneForeign
{
    Q_GADGET
    QML_FOREIGN(PlayScene)
    QML_NAMED_ELEMENT(PlayScene)
    QML_UNCREATABLE("made by the application controller")
};

struct PlayControllerForeign
{
    Q_GADGET
    QML_FOREIGN(PlayController)
    QML_NAMED_ELEMENT(PlayController)
    QML_UNCREATABLE("made by the play screen")
};

struct PlayHudForeign
{
    Q_GADGET
    QML_FOREIGN(PlayHud)
    QML_NAMED_ELEMENT(PlayHud)
    QML_UNCREATABLE("made by the play controller")
};

/// The level list's cards as a model (`cards`).
struct CardListModelForeign
{
    Q_GADGET
    QML_FOREIGN(CardListModel)
    QML_ANONYMOUS
};

// The card lists the level list hands QML (`visible_cards`) are sequences of
// objects; that type is declared in Nimbrel.Render (object_list_type.h).
