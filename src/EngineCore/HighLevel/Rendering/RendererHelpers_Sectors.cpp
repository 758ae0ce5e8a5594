// RendererHelpers: the translucent boxes of the scene's sector tree and the editor's ground
// grid, two scene-wide passes of a scene in editing state.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/EditorDisplayFlags.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The opacity of a sector box: the boxes nest, so each lets the others show through.
constexpr u8 kSectorBoxOpacity = 51;

// Neither pass is fogged, lit or skinned, and neither draws per-vertex colours.
void ClearSceneState(GFXDevice *device)
{
    device->fogEnabled = 0;
    device->ClearLights();
    device->skinMatrices.Clear(false);
    ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
}

// A box material while the boxes are drawn: translucent, seen from inside too, and leaving
// the depth buffer to what lies within; back to its opaque form afterwards.
void SetSectorBoxLook(GFXMaterial *material, bool translucent)
{
    material->opacity = translucent ? kSectorBoxOpacity : 255;
    material->SetTwoSided(translucent);
    material->SetDepthWrite(!translucent);
}

// The bound unit cube stretched over the box.
void DrawSectorBox(RendererHelpers &helpers, GFXDevice *device, const BoundingBox &box)
{
    Matrix44 m;
    m.SetFromTranslationRotationScale(box.GetCenter(), {0.0f, 0.0f, 0.0f, 1.0f}, box.max - box.min);
    device->SetModelMatrix(m, nullptr);
    helpers.DrawHelper();
}

// Draws a sector of a selected chunk or object once per run: none (-1), and an index that
// names no sector of the tree, draw nothing. A sector the scratch list cannot take is
// still drawn.
void DrawSelectedSector(RendererHelpers &helpers, GFXDevice *device, const SceneSectorManager &sectors,
                        s32 sector)
{
    if (sector < 0 || u32(sector) >= sectors.GetSectorCount())
        return;
    const Array<u32> &drawn = helpers.sectorScratch;
    for (u32 i = 0; i < drawn.count; ++i)
        if (drawn.items[i] == u32(sector))
            return;
    helpers.sectorScratch.Add(u32(sector));
    DrawSectorBox(helpers, device, sectors.GetSector(u32(sector)).box);
}

// The sectors of the selected terrain chunks, else of the selected objects, else every leaf.
void DrawChosenSectors(RendererHelpers &helpers, GFXDevice *device, Scene *scene, SceneEditorState &state,
                       const SceneSectorManager &sectors)
{
    Terrain *terrain = scene->GetTerrain();
    if (state.GetSelectedTerrainChunkCount() > 0)
    {
        for (u32 i = 0; i < state.GetSelectedTerrainChunkCount(); ++i)
        {
            // A chunk index may outlive its chunk: the selection is not renumbered.
            TerrainChunk *chunk = terrain ? terrain->GetChunk(state.GetSelectedTerrainChunk(i)) : nullptr;
            if (Object *object = chunk ? chunk->GetObject() : nullptr)
                DrawSelectedSector(helpers, device, sectors, object->sector);
        }
    }
    else if (state.GetSelectionCount() > 0)
    {
        for (Object *object = state.FindFirstSelected(SceneEditorState::kAllKinds, false); object;
             object = state.FindNextSelected(object, SceneEditorState::kAllKinds, false))
            DrawSelectedSector(helpers, device, sectors, object->sector);
    }
    else
    {
        for (u32 i = 0; i < sectors.GetSectorCount(); ++i)
            if (sectors.IsLeaf(s32(i)))
                DrawSectorBox(helpers, device, sectors.GetSector(i).box);
    }
}

// The grid's grey: light on a dark background, and never darker than 76 on a light one.
u32 GridGrey(u32 background)
{
    const f32 r = f32((background >> 24) & 0xFF), g = f32((background >> 16) & 0xFF),
              b = f32((background >> 8) & 0xFF);
    const f32 luminance = 0.299f * r / 255.0f + 0.587f * g / 255.0f + 0.114f * b / 255.0f;
    const f32 v = 1.0f - luminance - 0.35f;
    return v <= 0.3f ? 76u : u32(v * 255.0f);
}
} // namespace

void RendererHelpers::DrawSectors(Scene *scene)
{
    SceneEditorState *state = scene ? scene->GetEditorState() : nullptr;
    SceneSectorManager *sectors = scene ? scene->GetSectorManager() : nullptr;
    GFXDevice *device = Device();
    if (!state || !sectors || sectors->GetSectorCount() == 0 || !device ||
        !state->HasDisplayFlag(kEditorShowSectors))
        return;
    sectorScratch.Clear(false);
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, false);
    ClearSceneState(device);
    // Without the cube there is nothing to stretch over the boxes.
    if (!BindSubset(meshes[kHelperMeshCube3], 0))
        return;

    if (GFXMaterial *green = materials[kHelperMaterialGreenFlat])
    {
        SetSectorBoxLook(green, true);
        device->SetMaterial(green);
        DrawChosenSectors(*this, device, scene, *state, *sectors);
        SetSectorBoxLook(green, false);
    }
    sectorScratch.Clear(false);
    // The whole tree's box, in every case.
    if (GFXMaterial *cyan = materials[kHelperMaterialCyanFlat])
    {
        SetSectorBoxLook(cyan, true);
        device->SetMaterial(cyan);
        DrawSectorBox(*this, device, sectors->GetSector(0).box);
        SetSectorBoxLook(cyan, false);
    }
}

void RendererHelpers::DrawGrid(Scene *scene)
{
    SceneEditorState *state = scene ? scene->GetEditorState() : nullptr;
    GFXDevice *device = Device();
    if (!state || !device || !state->HasDisplayFlag(kEditorShowGrid))
        return;
    Matrix44 identity;
    identity.SetIdentity();
    device->SetModelMatrix(identity, nullptr);
    device->SetColorWriteEnable(true);
    device->SetDepthState(true, true);
    device->SetMaterial(nullptr);
    ClearSceneState(device);
    device->SetVertexBuffer(nullptr);
    device->SetIndexBuffer(nullptr);

    const u32 g = GridGrey(scene->backgroundColor);
    const u32 grey = g << 24 | g << 16 | g << 8;
    const u32 minor = grey | 0x4Cu, major = grey | 0xB2u;
    // A size beyond the device's count stays a size the device refuses, not a negative one.
    const u32 size = state->GetGridSize();
    device->DrawGrid(state->GetGridSpacing(), size > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(size), &minor, &major,
                     state->HasDisplayFlag(kEditorGridOption));
}
