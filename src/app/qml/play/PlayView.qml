import QtQuick
import QtQuick3D
import Nimbrel.Core
import Nimbrel.Render

// Play mode on screen: the level in 3D under the HUD. Every frame the stage
// runs the simulation's ticks that are due and refreshes the track; every
// press, release and key goes to the HUD's logic, and the pointer's x
// steers the ball. Coordinates are the 1280 x 720 layout's.
FocusScope {
    id: view
    property PlayStage stage: null
    property PlayHud hud: null
    property bool shown: false
    anchors.fill: parent
    visible: shown
    Accessible.role: Accessible.Pane
    Accessible.name: pane_name.text
    Text { id: pane_name; visible: false; text: "游玩" }

    onVisibleChanged: if (visible) view.forceActiveFocus(Qt.OtherFocusReason)
    Component.onCompleted: if (visible) view.forceActiveFocus(Qt.OtherFocusReason)
    // Keys go to the HUD's logic, repeats marked: Space and Enter start,
    // Space and Escape pause, Escape again leaves, Left/Right and A/D steer
    // (held, at the ball's own pace, counted per tick of the simulation).
    Keys.onPressed: (event) => { if (view.hud) event.accepted = view.hud.key_press(event.key, event.isAutoRepeat) }
    Keys.onReleased: (event) => { if (view.hud) event.accepted = view.hud.key_release(event.key, event.isAutoRepeat) }

    // The 3D scene draws straight into the window's pass (no texture of its
    // own to copy, which the software renderer pays dearly for), over a sky
    // made from the background colour that "bg" events set: deeper
    // overhead, pale at the horizon, and the level's colour below it.
    // The horizon follows the camera's pitch.
    Rectangle {
        objectName: "PlayBackground"
        anchors.fill: parent
        color: view.stage ? view.stage.background_color : "#1b2a41"
        gradient: Gradient {
            GradientStop { position: 0.0; color: view.stage ? view.stage.sky_top : "#131e2f" }
            GradientStop { position: Math.max(0.001, Math.min(0.999, view.horizon / 720)); color: view.stage ? view.stage.sky_horizon : "#6a7587" }
            GradientStop { position: 1.0; color: view.stage ? view.stage.background_color : "#1b2a41" }
        }
    }
    // Where the flat track's far end meets the sky, in the 720-high layout.
    // Where the horizon is at the camera's pitch (it rises as the camera
    // looks down after a falling ball).
    readonly property real horizon: view.stage ? view.stage.horizon_y : 108
    View3D {
        id: view3d
        objectName: "PlayView3D"
        anchors.fill: parent
        camera: camera
        renderMode: View3D.Inline
        environment: SceneEnvironment {
            backgroundMode: SceneEnvironment.Transparent
            antialiasingMode: SceneEnvironment.NoAA
        }
        PlayCamera {
            id: camera
            follow_x: view.stage ? view.stage.camera_position.x : 0
            height_y: view.stage ? view.stage.camera_position.y : 7.5
            depth_z: view.stage ? view.stage.camera_position.z : -9
            h_offset: view.stage ? view.stage.view_offset.x : 0
            v_offset: view.stage ? view.stage.view_offset.y : 0
            pitch: view.stage ? view.stage.camera_pitch : -20
        }
        PlayLights { }
        TrackModels {
            track: view.stage ? view.stage.track : null
            map_z: view.stage ? view.stage.map_z : 0
        }
        BallShadow {
            visible: view.stage !== null && view.stage.shadow_visible
            position: view.stage ? view.stage.shadow_position : Qt.vector3d(0, 0, 0)
            size: view.stage ? view.stage.shadow_size : 1
            strength: view.stage ? view.stage.shadow_opacity : 0
        }
    }
    // Distance fog: the rows far ahead fade into the horizon's haze, so the
    // track thins out instead of ending at an edge. One blended band over
    // the far part of the view costs the software renderer little.
    Rectangle {
        objectName: "PlayFog"
        x: 0
        width: parent.width
        y: view.horizon - 8
        height: 200
        gradient: Gradient {
            GradientStop { position: 0.0; color: view.stage ? view.stage.fog_color : "#6a7587" }
            GradientStop { position: 0.27; color: view.stage ? view.stage.fog_color : "#6a7587" }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }

    // A crash's flash, over the scene and under the HUD.
    Rectangle {
        objectName: "PlayFlash"
        anchors.fill: parent
        color: "white"
        opacity: view.stage ? view.stage.flash : 0
        visible: opacity > 0
    }

    FrameAnimation {
        running: view.visible && view.stage !== null
        onTriggered: view.stage.advance(frameTime)
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onPressed: (mouse) => { if (view.hud) view.hud.press(Qt.point(mouse.x, mouse.y)) }
        onReleased: (mouse) => { if (view.hud) view.hud.release(Qt.point(mouse.x, mouse.y)) }
        // Only a pointer that moved steers: the scene replays hover at the
        // same place as the track moves, which would undo the keys' lanes.
        property real last_x: -1
        onPositionChanged: (mouse) => {
            if (!view.stage || mouse.x === last_x)
                return
            last_x = mouse.x
            view.stage.set_pointer_x(mouse.x)
        }
    }

    PlayHudView { hud: view.hud }
}
