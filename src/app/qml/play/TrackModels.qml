import QtQuick
import QtQuick3D
import Nimbrel.Render

// The track as Quick 3D models: one Model per chunk table of every part,
// inside the map node that the simulation slides toward the camera, and the
// per-frame tables (pieces on the move, ghosts, the ball) in scene space.
// A table with nothing in it is not drawn at all.
Node {
    id: root
    required property TrackView track
    property real map_z: 0

    Node {
        objectName: "Map"
        z: root.map_z
        Repeater3D {
            model: root.track ? root.track.parts : []
            delegate: Node {
                id: chunkPart
                required property TrackPart modelData
                Repeater3D {
                    model: chunkPart.modelData.tables
                    delegate: Model {
                        required property PieceInstancing modelData
                        geometry: chunkPart.modelData.geometry
                        instancing: modelData
                        visible: modelData.count > 0
                        materials: PartMaterial { part: chunkPart.modelData }
                    }
                }
            }
        }
    }

    Repeater3D {
        model: root.track ? root.track.parts : []
        delegate: Node {
            id: framePart
            required property TrackPart modelData
            Model {
                geometry: framePart.modelData.geometry
                instancing: framePart.modelData.moving
                visible: framePart.modelData.moving.count > 0
                // Separate material objects for every model: one material
                // shared by instanced and plain models draws wrong in 6.4.
                materials: PartMaterial { part: framePart.modelData }
            }
            Model {
                geometry: framePart.modelData.geometry
                instancing: framePart.modelData.ghosts
                visible: framePart.modelData.ghosts.count > 0
                materials: DefaultMaterial {
                    id: ghost_material
                    // A ghost is the piece's first colour (and the part's
                    // picture), unlit, seen from both sides; its alpha comes
                    // with each instance.
                    lighting: DefaultMaterial.NoLighting
                    diffuseColor: framePart.modelData.ghost_color
                    diffuseMap: framePart.modelData.texture ? ghost_picture : null
                    cullMode: Material.NoCulling
                    depthDrawMode: Material.NeverDepthDraw
                    property Texture ghost_picture: Texture { textureData: framePart.modelData.texture }
                }
            }
        }
    }
}
