import QtQuick
import QtQuick3D
import Nimbrel.Render

// The look of one model part: colours baked into its vertices, its picture
// when it has one, and its opacity for the see-through pieces.
DefaultMaterial {
    id: material
    required property TrackPart part
    vertexColorsEnabled: true
    diffuseColor: "white"
    // No highlights: the software renderer pays for every pixel's sum.
    specularAmount: 0
    opacity: part.opacity
    diffuseMap: part.texture ? picture : null
    cullMode: part.transparent ? Material.NoCulling : Material.BackFaceCulling
    depthDrawMode: part.transparent ? Material.NeverDepthDraw : Material.OpaqueOnlyDepthDraw
    property Texture picture: Texture { textureData: material.part.texture }
}
