// RendererHelpers: the terrain editing overlay: the selected chunks, the masks of the
// selected material layers on them, the selected curve layers with their curves, and the
// selected curve points.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
const u32 kSelectedChunkColor = 0x218851FFu;
// Emissive black at opacity 192: the mask's grey levels, as vertex colours, show through.
const u32 kMaskOverlayColor = 0x000000C0u;
const u32 kRibbonAcrossColor = 0x8080807Fu;
const u32 kRibbonSideColor = 0x808022FFu;
const u32 kControlPolygonColor = 0x802280FFu;
const u32 kCurveColor = 0x228080FFu;
const u32 kControlPointColor = 0x8022807Fu;
const u32 kSelectedPointColor = 0x800000FFu;
const f32 kControlPointRadius = 0.05f;
const f32 kSelectedPointRadius = 0.2f;
// The masks show only under the brush of this shape.
const u32 kMaskBrushShape = 4;

// The mesh the chunk's object draws, null when it has none.
GFXMesh *ChunkMesh(const TerrainChunk &chunk)
{
    const Object *object = chunk.GetObject();
    if (!object || !object->HasAttributes(Object::kAttributeShape))
        return nullptr;
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    const GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    return instance ? instance->GetMesh() : nullptr;
}

// The vertex of a chunk's grid of (resolution + 1)² vertices that mask texel (i, j) lands on:
// the texel itself at resolution 32, every second one at 16, every fourth at 8. False for
// another resolution and for a texel beyond the grid.
bool MaskTexelVertex(u32 resolution, u32 i, u32 j, u32 &vertex)
{
    u32 shift;
    switch (resolution)
    {
    case 32:
        shift = 0;
        break;
    case 16:
        shift = 1;
        break;
    case 8:
        shift = 2;
        break;
    default:
        return false;
    }
    const u32 column = i >> shift, row = j >> shift;
    if (column > resolution || row > resolution)
        return false;
    vertex = column + (resolution + 1) * row;
    return true;
}

// Writes the mask's grey levels (half the mask byte, in all four colour bytes) into the
// locked colour buffer, only into vertices the buffer has. Where texels share a vertex, the
// last one written stays.
void FillMaskColours(GFXVertexBuffer &buffer, const TerrainMaskMap &mask, u32 resolution)
{
    const u32 n = mask.GetSize();
    const u8 *values = mask.GetValues();
    const s8 offset = buffer.GetComponentOffset(kGFXVertexColor);
    if (!n || !values || offset < 0)
        return;
    u8 *data = buffer.GetLockPointer();
    const u32 stride = buffer.GetStride(), count = buffer.GetVertexCount();
    for (u32 i = 0; i < n; ++i)
    {
        for (u32 j = 0; j < n; ++j)
        {
            u32 vertex;
            if (MaskTexelVertex(resolution, i, j, vertex) && vertex < count)
                std::memset(data + size_t(vertex) * stride + offset, values[j * n + i] >> 1, 4);
        }
    }
}

// The colour buffer of pool slot `slot` for a mesh of `vertexCount` vertices: the pooled one
// when it holds enough vertices, else a new one that takes the slot (the old one released)
// or, past the pool's end, is appended. Null when none can be had.
GFXVertexBuffer *PooledColourStream(Array<GFXVertexBuffer *> &pool, u32 slot, u32 vertexCount)
{
    GFXVertexBuffer *held = slot < pool.count ? pool.items[slot] : nullptr;
    if (held && held->GetVertexCount() >= vertexCount)
        return held;
    GFXVertexBuffer *created = nullptr;
    if (!GFXVertexBuffer::Create(kGFXVertexFormatColorStream, kGFXBufferDynamic, 0, vertexCount, &created))
    {
        if (created)
            created->Release();
        return nullptr;
    }
    if (slot < pool.count)
    {
        if (held)
            held->Release();
        pool.items[slot] = created;
    }
    else if (pool.Add(created) == kNoIndex)
    {
        created->Release();
        return nullptr;
    }
    return created;
}

// The side of the ribbon at a point heading from `from` to `to`: w across the direction in
// the ground plane, zero where the two points meet.
Vector3 RibbonSide(const Vector3 &from, const Vector3 &to, f32 halfWidth)
{
    Vector3 d = to - from;
    if (d.GetSquaredLength() > 1e-10f)
        d.Normalize();
    else
        d = {0.0f, 0.0f, 0.0f};
    return {halfWidth * d.z, 0.0f, -halfWidth * d.x};
}

// A curve's steps: its length rounded to the nearest whole number, halves down, and at
// most what a screen can show (RendererHelpers::kMaxCurveSteps); 0 for a length that is not
// a finite number.
u32 CurveSteps(f32 length)
{
    const f32 steps = std::ceil(length - 0.5f);
    if (!(steps > 0.0f) || !std::isfinite(steps))
        return 0;
    return steps < f32(RendererHelpers::kMaxCurveSteps) ? u32(steps) : RendererHelpers::kMaxCurveSteps;
}
// Queues one curve of a selected curve layer: the ribbon of its width, its control polygon,
// the curve itself and its control points. A curve shorter than half a unit has no steps,
// so no ribbon and no curve line.
void QueueTerrainCurve(RendererHelpers &helpers, Curve &curve, f32 halfWidth)
{
    const u32 steps = CurveSteps(curve.GetLength());
    const f32 n = f32(steps);
    if (steps)
    {
        Vector3 a = curve.Evaluate(0.0f, true);
        Vector3 b = curve.Evaluate(1.0f / n, true);
        Vector3 side = RibbonSide(a, b, halfWidth);
        for (u32 i = 1; i <= steps; ++i)
        {
            const Vector3 next = i < steps ? curve.Evaluate(f32(i + 1) / n, true) : b;
            const Vector3 sideAtB = i < steps ? RibbonSide(b, next, halfWidth) : side;
            helpers.AddLine(a - side, a + side, kRibbonAcrossColor);
            helpers.AddLine(a - side, b - sideAtB, kRibbonSideColor);
            helpers.AddLine(a + side, b + sideAtB, kRibbonSideColor);
            a = b;
            b = next;
            side = sideAtB;
        }
    }
    for (u32 p = 1; p < curve.GetPointCount(); ++p)
        helpers.AddLine(curve.GetPoint(p - 1).position, curve.GetPoint(p).position, kControlPolygonColor);
    for (u32 j = 1; j <= steps; ++j)
        helpers.AddLine(curve.Evaluate(f32(j - 1) / n, true), curve.Evaluate(f32(j) / n, true), kCurveColor);
    for (u32 p = 0; p < curve.GetPointCount(); ++p)
        helpers.AddSphere(curve.GetPoint(p).position, kControlPointRadius, kControlPointColor);
}
} // namespace

void RendererHelpers::DrawTerrainEditing(Scene *scene)
{
    SceneEditorState *state = scene ? scene->GetEditorState() : nullptr;
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    if (!state || !terrain)
        return;

    // The selected chunks' box corners.
    for (u32 i = 0; i < state->GetSelectedTerrainChunkCount(); ++i)
    {
        if (const TerrainChunk *chunk = terrain->GetChunk(state->GetSelectedTerrainChunk(i)))
            AddAlignedBoxCorners(chunk->box.min, chunk->box.max, kSelectedChunkColor);
    }

    // Under the mask brush, each selected chunk drawn again per selected material layer,
    // with that layer's mask as its vertex colours.
    GFXDevice *device = Device();
    if (state->GetBrushShape() == kMaskBrushShape && device)
    {
        device->SetColorWriteEnable(true);
        device->SetDepthState(true, false);
        device->skinMatrices.Clear(false);
        device->ClearLights();
        // The pool's buffers are used in the same order every frame: layer by layer, chunk
        // by chunk.
        u32 slot = 0;
        for (u32 l = 0; l < state->GetSelectedTerrainMaterialLayerCount(); ++l)
        {
            const TerrainMaterialLayer *layer =
                terrain->GetMaterialLayer(state->GetSelectedTerrainMaterialLayer(l));
            for (u32 c = 0; layer && c < state->GetSelectedTerrainChunkCount(); ++c)
            {
                const u32 index = state->GetSelectedTerrainChunk(c);
                const TerrainMaskMap *mask = layer->coverage.FindMask(index);
                const TerrainChunk *chunk = terrain->GetChunk(index);
                const GFXMesh *mesh = chunk ? ChunkMesh(*chunk) : nullptr;
                const GFXVertexBuffer *vertices =
                    mesh && mesh->GetSubsetCount() ? mesh->GetSubset(0)->GetVertexBuffer() : nullptr;
                if (!mask || !vertices || !vertices->GetVertexCount())
                    continue;
                GFXVertexBuffer *colours =
                    PooledColourStream(colourStreamPool, slot, vertices->GetVertexCount());
                if (!colours || !colours->Lock(kGFXLockWrite, 0, 0, 0))
                    continue;
                FillMaskColours(*colours, *mask, terrain->GetNodeMeshResolution());
                ++slot;
                colours->Unlock();
                renderer->DrawObjectOverlay(scene->GetActiveCamera(), chunk->GetObject(), kMaskOverlayColor,
                                            false, true, false, false, false, 1.0f, colours);
            }
        }
    }

    // The selected curve layers' curves, then the selected curve points; neither while no
    // curve layer is selected.
    if (!state->GetSelectedCurveLayerCount())
        return;
    for (u32 l = 0; l < state->GetSelectedCurveLayerCount(); ++l)
    {
        TerrainCurveLayer *layer = terrain->GetCurveLayer(state->GetSelectedCurveLayer(l));
        for (u32 c = 0; layer && c < layer->curves.count; ++c)
            QueueTerrainCurve(*this, layer->curves.items[c], layer->valueF);
    }
    for (u32 i = 0; i < state->GetSelectedCurvePointCount(); ++i)
    {
        u32 layer, curve, point;
        SceneEditorState::UnpackCurvePointKey(state->GetSelectedCurvePoint(i), layer, curve, point);
        const TerrainCurveLayer *curves = terrain->GetCurveLayer(layer);
        if (curves && curve < curves->curves.count && point < curves->curves.items[curve].GetPointCount())
            AddSphere(curves->curves.items[curve].GetPoint(point).position, kSelectedPointRadius,
                      kSelectedPointColor);
    }
}
