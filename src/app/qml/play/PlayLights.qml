import QtQuick
import QtQuick3D

// One sun from the upper left behind the camera with a cool ambient, so the
// tiles' tops and sides read apart. No shadows and no second light: the
// software renderer pays for each per pixel.
DirectionalLight {
    eulerRotation: Qt.vector3d(-55, 150, 0)
    brightness: 1.2
    ambientColor: Qt.rgba(0.42, 0.44, 0.52, 1)
}
