import QtQuick
import QtQuick3D

// The play camera: behind and above the ball, looking along +z (so +x is
// on the viewer's left), where the simulation's camera step puts it. The
// shake moves it in its own plane by the view offsets.
PerspectiveCamera {
    property real follow_x: 0
    property real height_y: 7.5
    property real depth_z: -9
    property real h_offset: 0
    property real v_offset: 0
    property real pitch: -20
    // Looking along +z, the view's right is world -x.
    position: Qt.vector3d(follow_x - h_offset, height_y + v_offset, depth_z)
    eulerRotation: Qt.vector3d(pitch, 180, 0)
    fieldOfView: 55
    clipNear: 0.5
    clipFar: 120
}
