import QtQuick
import QtQuick3D

// The ball's soft shadow: a flat square just above the track's top,
// drawn with a round spot that is clear at its rim, unlit and without
// writing depth, so it darkens the tiles under the ball and nothing else.
Model {
    id: shadow
    property real size: 1
    property real strength: 0.5
    source: "#Rectangle"
    // The built-in square is 100 units wide and faces +z: laid flat.
    eulerRotation.x: -90
    scale: Qt.vector3d(size / 100, size / 100, 1)
    castsShadows: false
    receivesShadows: false
    materials: DefaultMaterial {
        lighting: DefaultMaterial.NoLighting
        diffuseColor: "black"
        // A round spot, dark in the middle and clear at the rim.
        diffuseMap: Texture { source: "qrc:/assets/ui/ball_shadow.png" }
        opacity: shadow.strength
        depthDrawMode: Material.NeverDepthDraw
        cullMode: Material.NoCulling
    }
}
