// Renderer: the terrain pass (the chunk tree's drawn nodes), the state reset after it, and the
// vegetation pass (the vegetation layers' visible instances).
#include <cmath>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer_Private.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Material flags the terrain material takes.
constexpr u32 kMaterialTerrainShading = 0x80000;
constexpr u32 kMaterialTerrainLighting = 0x800000;
// Only read here, from the materials of vegetation models: it decides whether an instance is given
// the lights that reach its box.
constexpr u32 kMaterialDynamicLights = 0x1000;
// Two bits, 0x100000 and 0x4. Either one alone is enough to make the draw code build tangents for
// a subset that has none.
constexpr u32 kMaterialTangents = 0x100004;
constexpr u8 kShininessTerrain = 127;
constexpr u8 kBlendingTerrain = 1;
constexpr u8 kAddressingClamp = 1;
// The editor's plain look of the terrain.
constexpr u32 kEditorHeadlightColor = 0x808080FFu;
constexpr u32 kEditorAmbientColor = 0x404044FFu;
constexpr u32 kEditorDiffuseColor = 0x444444FFu;
constexpr u32 kBlackColor = 0x000000FFu;

// In both modes the terrain keeps the plain editor colours, and DrawTerrainNode leaves out
// per-node lights, projectors and textures. Only the wireframe mode also changes how the geometry
// is drawn.
bool IsEditorLookMode(u32 mode)
{
    return mode == Renderer::kEditorViewWireframe || mode == Renderer::kEditorViewNoObjectPasses;
}

// A missing object, shape attribute or mesh all end in null, so one test covers the three.
// RenderTerrain makes that test, and DrawTerrainNode relies on it when it uses the mesh unchecked.
GFXMesh *MeshOf(const Object *object)
{
    const ObjectShapeAttributes *shape =
        object ? static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))
               : nullptr;
    return shape ? shape->GetMesh() : nullptr;
}

// The potentially-visible set of the camera's sector, when the scene has sectors, the camera
// stands in one and that sector has a set.
const SceneSectorPVS *FindCameraPVS(const Scene &scene, const Vector3 &eye)
{
    const SceneSectorManager *sectors = scene.GetSectorManager();
    if (!sectors || sectors->GetSectorCount() == 0)
        return nullptr;
    const s32 sector = sectors->FindSector(eye);
    if (sector < 0 || u32(sector) >= sectors->GetSectorCount())
        return nullptr;
    const SceneSectorPVS *pvs = sectors->GetSector(u32(sector)).pvs;
    // A set without storage counts as no set, and then no object is excluded by its sector.
    return pvs && pvs->HasStorage() ? pvs : nullptr;
}

// An object of a known sector that the camera's set leaves out.
bool IsExcludedBySector(const SceneSectorPVS *cameraPVS, const Object &object)
{
    // The sign test has to come before the cast: an object outside all sectors has a negative
    // sector, which would turn into a huge index. Such objects are kept.
    return cameraPVS && object.sector >= 0 && !cameraPVS->IsVisible(u32(object.sector));
}

Matrix44 Translation(const Vector3 &t)
{
    Matrix44 m;
    m.SetIdentity();
    // Elements 12 to 14 hold the translation; DrawVegetationModels reads an instance's place from
    // the same three.
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

BoundingBox BoxAround(const Vector3 &centre, const Vector3 &halfExtent)
{
    // The half extent comes from a scaled axis vector, whose components can be negative. Without
    // the absolute value min would exceed max: centre 10 with half extent -2 must give 8 to 12,
    // not 12 to 8.
    const Vector3 h = {std::fabs(halfExtent.x), std::fabs(halfExtent.y), std::fabs(halfExtent.z)};
    return {centre - h, centre + h};
}
} // namespace

// Runs once per terrain pass, before the nodes. In the editor look the headlight added here has to
// serve every node, which is why DrawTerrainNode does not clear the lights in that mode.
void Renderer::SetupTerrainMaterial(Object *camera, const Terrain &terrain)
{
    GFXMaterial *material = terrainMaterial;
    if (IsEditorLookMode(editorViewMode))
    {
        // A headlight from behind the camera's left shoulder, looking where it looks.
        device->ClearLights();
        device->projectors.Clear(false);
        const Transform &transform = camera->transform;
        // With the camera's axes along the world's, the sum is (0.5, 0.5, 1), and the negated,
        // normalized direction is about (-0.41, -0.41, -0.82).
        Vector3 direction = -(transform.GetGlobalZAxis() + transform.GetGlobalXAxis() * 0.5f +
                              transform.GetGlobalYAxis() * 0.5f);
        direction.Normalize();
        // The light is kept in a member and not in a local, so the address handed to the device
        // stays valid after this call returns.
        terrainHeadlight = {kGFXLightDirectional, 0, direction, 0.0f, kEditorHeadlightColor};
        device->AddLight(&terrainHeadlight);
        device->ambientColor = kEditorAmbientColor;
        material->SetMaterialFlag(kMaterialTerrainShading, false);
        material->SetLightingEnabled(false);
        material->emissive = kBlackColor;
        material->ambient = kBlackColor;
        material->diffuse = kEditorDiffuseColor;
        material->specular = kBlackColor;
        material->SetBlendingMode(0);
    }
    else
    {
        material->SetMaterialFlag(kMaterialTerrainShading, true);
        material->SetLightingEnabled(true);
        material->SetLightingMode(GFXMaterial::kLightingPerPixel);
        material->SetMaterialFlag(kMaterialTerrainLighting, true);
        material->emissive = terrain.GetEmissiveColor();
        material->ambient = terrain.GetAmbientColor();
        material->diffuse = terrain.GetDiffuseColor();
        material->specular = terrain.GetSpecularColor();
        material->shininess = kShininessTerrain;
        material->SetBlendingMode(kBlendingTerrain);
        material->SetAddressingMode(kAddressingClamp);
        material->SetFilteringMode(terrain.GetTextureFilteringMode());
    }
    // All nodes share this one material. DrawTerrainNode changes its effect maps, texture
    // generator and shading flag between draws without setting it on the device again.
    device->SetMaterial(material);
}

// Draws the entries of the chunk tree that survive the sector, frustum and mesh tests. It does
// nothing without a terrain, camera attributes or the terrain material. The view kind matters only
// for the shading flag set per node.
void Renderer::RenderTerrain(Object *camera, bool mainView)
{
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    if (!terrain || !attributes || !terrainMaterial)
        return;
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, true);
    // Terrain nodes are drawn unskinned, so matrices left by an earlier skinned draw must not stay
    // on the device.
    device->skinMatrices.Clear(false);
    SetupTerrainMaterial(camera, *terrain);

    const Vector3 eye = camera->transform.GetGlobalTranslation();
    // Looked up once, as the eye does not move during the pass; every entry is tested against the
    // same set.
    const SceneSectorPVS *cameraPVS = FindCameraPVS(*scene, eye);
    const TerrainChunkTree &tree = terrain->GetChunkTree();
    for (u32 i = 0; i < tree.GetDrawEntryCount(); ++i)
    {
        const TerrainNodeDrawEntry &entry = tree.GetDrawEntry(i);
        const TerrainChunkTreeNode *node = tree.GetNode(entry.node);
        Object *object = node ? node->object : nullptr;
        // Culled before any state is touched.
        if (!object || IsExcludedBySector(cameraPVS, *object) || !IsObjectInFrustum(object) ||
            !MeshOf(object))
            continue;
        // Raised only once a node has passed the culls, so a pass that draws no terrain does not
        // report an occluder. While earlier results are pending the flag is left as it is.
        if (!attributes->occlusionResultsPending)
            attributes->occlusionOccluderFlag = 1;
        DrawTerrainNode(entry, object, *terrain, eye, attributes->inverseViewPlaneScale, mainView);
    }
    // The material outlives the pass, so it must not go on holding the textures of the last node
    // drawn.
    terrainMaterial->SetEffectMap0Texture(nullptr);
    terrainMaterial->SetEffectMap1Texture(nullptr);
}

void Renderer::DrawTerrainNode(const TerrainNodeDrawEntry &entry, Object *object, const Terrain &terrain,
                               const Vector3 &eye, f32 screenFactor, bool mainView)
{
    GFXMaterial *material = terrainMaterial;
    const u32 terrainFlags = terrain.GetFlags();
    const bool offsetThirdTexture = (terrainFlags & Terrain::kFlagThirdTextureOffset) != 0;
    // Node meshes hold absolute heights: the object's place is a translation only.
    const Vector3 position = object->transform.GetGlobalTranslation();
    // A pure translation is inverted by negating it, which spares a general matrix inversion for
    // each node.
    Matrix44 model = Translation(position), inverse = Translation(-position);
    device->SetModelMatrix(model, &inverse);
    SetDrawFog(true, object->worldBox.min.y);

    if (!IsEditorLookMode(editorViewMode))
    {
        // Cleared even when the terrain takes no dynamic lights; otherwise the lights of whatever
        // was drawn before would still shine on this node.
        device->ClearLights();
        if (terrainFlags & Terrain::kFlagDynamicLighting)
            AddLightsForBox(object->worldBox);
        device->projectors.Clear(false);
        device->projectorsEnabled = ApplyProjectorsToBox(object->worldBox) ? 1 : 0;
        material->SetEffectMap0Texture(entry.textures[0]);
        material->SetEffectMap1Texture(entry.textures[1]);
        if (material->GetOrCreateTexGen())
        {
            GFXTexGen &texGen = *material->GetTexGen(0);
            // Only scaleZ is looked at: a value of 1 stands for an entry that needs no transform
            // at all, and its offsets are then ignored.
            if (std::fabs(entry.scaleZ - 1.0f) < 1e-6f)
            {
                texGen.animationBits = 0;
            }
            else
            {
                texGen.animationBits = GFXTexGen::kAnimateOffsetU | GFXTexGen::kAnimateOffsetV |
                                       GFXTexGen::kAnimateScaleU | GFXTexGen::kAnimateScaleV;
                // U takes the Z values and V the X values, in the order of the rows below; the two
                // arrays must be changed together. With scaleZ 0.5 and offsetZ 0.25, the kScaleU
                // wave gets base 0.5 and the kOffsetU wave 0.25.
                const f32 bases[4] = {entry.scaleZ, entry.scaleX, entry.offsetZ, entry.offsetX};
                const u32 rows[4] = {GFXTexGen::kScaleU, GFXTexGen::kScaleV, GFXTexGen::kOffsetU,
                                     GFXTexGen::kOffsetV};
                for (u32 r = 0; r < 4; ++r)
                {
                    texGen.waves[rows[r]].type = 0;
                    texGen.waves[rows[r]].base = bases[r];
                }
            }
        }
        // The third texture goes through the device's own coordinate transform and not the
        // material's generator. The transform is device state, so the end of this method puts it
        // back to offset 0 and scale 1 for later draws.
        if (offsetThirdTexture && entry.textures[2])
            device->SetTextureCoordinateTransform({entry.offsetZ, entry.offsetX},
                                                  {entry.scaleZ, entry.scaleX});
    }
    // Set again for each node, in the editor look too, so this line and not SetupTerrainMaterial
    // has the last word on the flag. Views other than the main one draw without it.
    material->SetMaterialFlag(kMaterialTerrainShading,
                              mainView && (terrainFlags & Terrain::kFlagMaterialBit));

    // One size from the whole node's world box serves all its subsets, so they choose their level
    // of detail from the same value.
    const f32 screenSize = ComputeScreenSize(object->worldBox, eye, screenFactor);
    GFXMesh *mesh = MeshOf(object);
    GFXTexture *lightmap = entry.textures[2];
    for (u32 s = 0; s < mesh->GetSubsetCount(); ++s)
    {
        GFXMeshSubset *subset = mesh->GetSubset(s);
        // Built on first need; once the subset has its tangent buffer, later draws skip this.
        if ((material->GetFlags1() & kMaterialTangents) && !subset->GetTangentBuffer())
            subset->ComputeTangents();
        device->primitiveType = u8(subset->GetPrimitiveType());
        device->SetVertexBuffer(subset->GetVertexBuffer());
        device->SetIndexBuffer(subset->GetLODIndexBuffer(screenSize));
        // Streams stay on the device between draws, so one that this draw does not use is emptied.
        // The cast gives the null the pointer type that the template needs.
        ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
        ReplaceReference(device->tangentStream, subset->GetTangentBuffer());
        // The lightmap coordinates come from the subset's own vertex buffer. Stream and texture
        // are set or emptied together, so a node without a lightmap does not pick up the previous
        // node's.
        ReplaceReference(device->lightmapCoordStream, lightmap ? subset->GetVertexBuffer() : nullptr);
        ReplaceReference(device->lightmapTexture, lightmap);
        // The fourth argument is the opacity, as the call in DrawVegetationModels shows; terrain
        // is drawn fully opaque.
        device->DrawGeometry(editorViewMode == kEditorViewWireframe, false, 15, 1.0f, 0.0f, 1.0f);
    }
    if (offsetThirdTexture)
        device->SetTextureCoordinateTransform({0.0f, 0.0f}, {1.0f, 1.0f});
}

void Renderer::ResetTerrainState(Object *, bool)
{
    if (!scene || !scene->GetTerrain())
        return;
    Matrix44 identity;
    identity.SetIdentity();
    // The identity is its own inverse, so the same matrix serves for both arguments.
    device->SetModelMatrix(identity, &identity);
    device->SetColorWriteEnable(true);
    // Exactly one kind of fog is left on: with height fog the plain fog is off, and without it the
    // plain fog is on.
    device->fogEnabled = heightFogOn ? 0 : 1;
    device->heightFog = heightFogOn;
}

void Renderer::RenderVegetation(Object *camera, bool)
{
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    const ObjectCameraAttributes *attributes =
        camera ? static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
               : nullptr;
    if (!terrain || !attributes)
        return;
    // Comes before the layer count is tested, so the state the terrain pass left is reset even
    // when there is no vegetation to draw.
    ResetTerrainState(camera, false);
    if (terrain->GetVegetationLayerCount() == 0)
        return;
    // The editor look of the terrain may have put its own ambient colour on the device; vegetation
    // takes the scene's.
    device->ambientColor = scene->ambientColor;
    const Vector3 eye = camera->transform.GetGlobalTranslation();
    for (u32 l = 0; l < terrain->GetVegetationLayerCount(); ++l)
    {
        const TerrainVegetationLayer &layer = *terrain->GetVegetationLayer(l);
        // Hiding is opted into, but so is showing in special views: a layer without the mirrored
        // or refraction flag is left out of that view.
        if ((layer.flags & TerrainVegetationLayer::kFlagHidden) ||
            (mirroredView && !(layer.flags & TerrainVegetationLayer::kFlagInMirroredViews)) ||
            (refractionView && !(layer.flags & TerrainVegetationLayer::kFlagInRefractionViews)))
            continue;
        const u32 listed = layer.visibleInstances.count;
        // Never more than the list holds, so the subtraction that finds the first instance to draw
        // cannot wrap below zero.
        const u32 count = listed < layer.maxVisibleInstances ? listed : layer.maxVisibleInstances;
        if (layer.kind == TerrainVegetationLayer::kKindTexture)
            DrawVegetationSprites(layer, count);
        else if (layer.kind == TerrainVegetationLayer::kKindModel)
            DrawVegetationModels(layer, count, eye, attributes->inverseViewPlaneScale);
    }
}

// The nearest `count` instances are the last of the list, which runs far to near.
void Renderer::DrawVegetationSprites(const TerrainVegetationLayer &layer, u32 count)
{
    device->SetDepthState(true, true);
    Matrix44 identity;
    identity.SetIdentity();
    device->SetModelMatrix(identity, &identity);
    // When the batch cannot begin, it is not ended either. Once begun, it is ended below even if
    // there is nothing to draw.
    if (!device->BeginSprites())
        return;
    // With 500 instances listed and a count of 200, drawing starts at item 300 and ends at 499.
    if (count > 0)
        device->DrawSprites(layer.visibleInstances.items + (layer.visibleInstances.count - count), count,
                            layer.GetTexture(), Math::FloatToBits(layer.b[0]), layer.c1, layer.c2,
                            layer.filteringMode);
    device->EndSprites();
}

void Renderer::DrawVegetationModels(const TerrainVegetationLayer &layer, u32 count, const Vector3 &eye,
                                    f32 screenFactor)
{
    device->SetDepthState(true, true);
    Object *prototype = layer.GetModel() ? layer.GetModel()->GetDefaultObject() : nullptr;
    const ObjectShapeAttributes *shape =
        prototype ? static_cast<const ObjectShapeAttributes *>(prototype->GetAttribute(Object::kKindShape))
                  : nullptr;
    GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    if (!mesh)
        return;
    const BoundingSphere &sphere = mesh->GetBoundingSphere();
    const TerrainVisibleInstance *first =
        layer.visibleInstances.items + (layer.visibleInstances.count - count);
    // Subsets form the outer loop so that material, buffers and streams are set once for each;
    // only matrix, lights, projectors and index buffer change per instance.
    for (u32 s = 0; s < mesh->GetSubsetCount(); ++s)
    {
        GFXMeshSubset *subset = mesh->GetSubset(s);
        GFXMaterial *material = instance->GetSubsetMaterial(s);
        // A subset without a material takes the default one, and is skipped only when that is
        // missing too.
        if (!material)
            material = defaultMaterial;
        if (!material)
            continue;
        SetupSkinning(mesh, instance, subset);
        if ((material->GetFlags1() & kMaterialTangents) && !subset->GetTangentBuffer())
            subset->ComputeTangents();
        device->SetMaterial(material);
        device->SetVertexBuffer(subset->GetVertexBuffer());
        device->primitiveType = u8(subset->GetPrimitiveType());
        ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
        ReplaceReference(device->tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
        ReplaceReference(device->lightmapCoordStream, static_cast<GFXVertexBuffer *>(nullptr));
        ReplaceReference(device->lightmapTexture, static_cast<GFXTexture *>(nullptr));
        const bool lit = (material->GetFlags1() & kMaterialDynamicLights) != 0;
        // Counts down from the end of a list that runs far to near, so the nearest instance is
        // drawn first and its depth can reject what lies behind. Testing before decrementing keeps
        // the unsigned counter right for a count of zero.
        for (u32 k = count; k-- > 0;)
        {
            const Matrix44 &m = first[k].matrix;
            // Divides the translation by w; a w of almost zero gives a factor of 0 instead of a
            // division by zero.
            const f32 inverseW = std::fabs(m.m[15]) < 1e-6f ? 0.0f : 1.0f / m.m[15];
            const Vector3 centre =
                sphere.center + Vector3{m.m[12] * inverseW, m.m[13] * inverseW, m.m[14] * inverseW};
            // A vector, not a number: the matrix's third axis scaled by the sphere's radius, whose
            // length carries the instance's scale. Radius 2 and axis (0, 0, 1.5) give (0, 0, 3),
            // of length 3.
            const Vector3 radius = Vector3{m.m[8], m.m[9], m.m[10]} * sphere.radius;
            const f32 distance = (centre - eye).GetLength();
            const BoundingBox box = BoxAround(centre, radius * 0.5f);
            device->SetModelMatrix(m, nullptr);
            // Lights and projectors are gathered afresh for each instance; without the clearing
            // they would pile up from one to the next.
            device->ClearLights();
            if (lit)
                AddLightsForBox(box);
            device->projectors.Clear(false);
            device->projectorsEnabled = ApplyProjectorsToBox(box) ? 1 : 0;
            // Diameter over distance, times the view's factor: length 3 at distance 20 with factor
            // 1 gives 0.3.
            const f32 size = 2.0f * radius.GetLength() * Math::SafeInverse(distance) * screenFactor;
            // The size is held within 0 to 1 for the choice of detail level. A NaN fails the first
            // comparison and also becomes 0.
            ReplaceReference(device->indexBuffer,
                             subset->GetLODIndexBuffer(size > 0.0f ? (size < 1.0f ? size : 1.0f) : 0.0f));
            device->DrawGeometry(false, false, 15, f32(instance->opacity) / 255.0f, 0.0f, 1.0f);
        }
    }
    // Leaves the device without the last instance's lights and projectors, and with projectors
    // enabled again, whatever the last instance set.
    device->ClearLights();
    device->projectors.Clear(false);
    device->projectorsEnabled = 1;
}
