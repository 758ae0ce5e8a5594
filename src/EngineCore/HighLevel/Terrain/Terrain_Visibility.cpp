// Terrain: the visibility step of a frame: the chunk tree's level of detail, the chunks the
// first camera sees, far to near, and the vegetation instances to draw with their fades.
#include <cmath>
#include <cstdlib>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

namespace
{
f32 Length(const Vector3 &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Saves the root where distances are only compared with each other or with a squared limit.
f32 SquaredLength(const Vector3 &v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Larger distances first.
int FartherFirst(const void *a, const void *b)
{
    // Compared rather than subtracted: qsort wants an int, and a difference of 0.25 would be cut
    // to 0 and read as equal.
    const f32 da = static_cast<const TerrainVisibleChunk *>(a)->squaredDistance;
    const f32 db = static_cast<const TerrainVisibleChunk *>(b)->squaredDistance;
    return da > db ? -1 : (da < db ? 1 : 0);
}

// 255 up to half the squared view distance, then falling to 0 at the view distance; the
// product is clamped in float before it becomes a byte, and NaN gives 0.
u32 FadeAlpha(f32 d2, f32 half, f32 invHalf)
{
    if (d2 <= half)
        return 255;
    // With a view distance of 20, half is 200 and invHalf 0.005, so a squared distance of 300
    // gives 255 * 0.5 = 127.5, which becomes 127.
    const f32 alpha = 255.0f * (1.0f - (d2 - half) * invHalf);
    if (!(alpha > 0.0f))
        return 0;
    return alpha >= 255.0f ? 255 : (u32)alpha;
}

// The radius within which an instance of the layer may still show past a frustum side:
// twice the sprite's diagonal, or twice the model mesh's bounding radius; -1 for a model
// layer without a mesh.
f32 InstanceRadius(const TerrainVegetationLayer &layer)
{
    if (layer.kind == TerrainVegetationLayer::kKindTexture)
        return 2.0f * std::sqrt(layer.size.x * layer.size.x + layer.size.y * layer.size.y);
    const ObjectModel *model = layer.GetModel();
    // Each link may be missing, so null is passed down the chain to the mesh, and the caller skips
    // the layer on the negative result.
    const Object *object = model ? model->GetDefaultObject() : nullptr;
    const ObjectShapeAttributes *shape =
        object ? static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))
               : nullptr;
    const GFXMesh *mesh = shape ? shape->GetMesh() : nullptr;
    return mesh ? 2.0f * mesh->GetBoundingSphere().radius : -1.0f;
}
} // namespace

void Terrain::UpdateVisibleChunks(const Array<Object *> &cameras)
{
    if (cameras.count == 0)
        return;
    // Runs even without vegetation, since the level of detail concerns the terrain itself.
    // Everything after it prepares vegetation only.
    chunkTree.Update(cameras);
    if (vegetationLayers.count == 0)
        return;
    for (u32 l = 0; l < vegetationLayers.count; ++l)
    {
        // Only the count is reset, so the block from the last frame is used again. This comes
        // before the camera test, so a camera without attributes leaves empty lists, not old ones.
        vegetationLayers.items[l].visibleInstances.count = 0;
        vegetationLayers.items[l].visibleInstancesFull = false;
    }
    visibleChunks.count = 0;
    const Object *camera = cameras.items[0];
    const ObjectCameraAttributes *attributes =
        camera ? static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
               : nullptr;
    if (!attributes)
        return;
    const Frustum &frustum = attributes->frustum;
    const Vector3 eye = camera->transform.GetGlobalTranslation();
    const SceneSectorManager *sectors = scene ? scene->GetSectorManager() : nullptr;
    if (sectors && sectors->GetSectorCount() == 0)
        sectors = nullptr;
    // Stays -1 without a sector manager or sectors, which switches off the sector test below and
    // keeps it from using a null `sectors`.
    const s32 eyeSector = sectors ? sectors->FindSector(eye) : -1;

    for (u32 i = 0; i < chunks.count; ++i)
    {
        const TerrainChunk &chunk = chunks.items[i];
        const Object *object = chunk.GetObject();
        if (!object)
            continue;
        const s32 sector = object->sector;
        // The visibility data is asked only when both the eye and the chunk have a sector. In all
        // other cases the chunk goes on to the frustum test.
        if (eyeSector != -1 && sector >= 0 && (u32)sector < sectors->GetSectorCount())
        {
            const SceneSectorPVS *pvs = sectors->GetSector((u32)sector).pvs;
            if (pvs && pvs->HasStorage() && !pvs->IsVisible((u32)eyeSector))
                continue;
        }
        const u32 inside = frustum.ClassifyBox(chunk.box);
        if (inside == Frustum::kOutside)
            continue;
        TerrainVisibleChunk entry;
        entry.squaredDistance = SquaredLength(object->transform.GetGlobalTranslation() - eye);
        // 2 marks a box wholly inside the frustum, which spares its instances the plane tests
        // below; 0 marks a box that crosses a side.
        entry.frustumResult = inside == Frustum::kInside ? 2 : 0;
        entry.chunk = i;
        visibleChunks.Add(entry);
    }
    // The order carries over to the instances, because the loop below appends them chunk by chunk.
    if (visibleChunks.count > 1)
        std::qsort(visibleChunks.items, visibleChunks.count, sizeof(TerrainVisibleChunk), FartherFirst);

    for (u32 v = 0; v < visibleChunks.count; ++v)
    {
        const TerrainVisibleChunk &entry = visibleChunks.items[v];
        TerrainChunk &chunk = chunks.items[entry.chunk];
        const Vector3 origin = chunk.GetObject()->transform.GetGlobalTranslation();
        // A lower estimate of the distance from the eye to the chunk: the distance to its origin
        // less half the box's diagonal. At 100 units with a diagonal of 40 it is 80, so a layer
        // with a view distance of 70 is skipped without looking at its instances.
        f32 reach = Length(eye - origin) - 0.5f * Length(chunk.box.max - chunk.box.min);
        if (reach < 0.0f)
            reach = 0.0f;
        for (u32 i = 0; i < chunk.instances.keys.count; ++i)
        {
            const u32 key = chunk.instances.keys.items[i];
            // A list kept for a layer that is gone is passed over.
            if (key >= vegetationLayers.count)
                continue;
            TerrainVegetationLayer &layer = vegetationLayers.items[key];
            // A layer whose list cannot grow takes no more instances this frame.
            if (layer.visibleInstancesFull)
                continue;
            const f32 viewDistance = layer.viewDistance;
            const f32 half = 0.5f * viewDistance * viewDistance;
            // A view distance near zero would make the inverse huge or infinite; 0 keeps the fade
            // calculation finite.
            const f32 invHalf = std::fabs(half) < 1e-6f ? 0.0f : 1.0f / half;
            const f32 radius = InstanceRadius(layer);
            if (radius < 0.0f || viewDistance < reach)
                continue;
            // Takes the list's position in the table, not the layer's key, and has to run before
            // the loop below reads the instances in their sorted order.
            chunk.SortVegetationInstances(eye, i);
            const f32 width = layer.size.x, height = layer.size.y;
            const f32 view2 = viewDistance * viewDistance;
            const TerrainVegetationInstanceList &list = chunk.instances.values.items[i];
            for (u32 k = 0; k < list.instances.count; ++k)
            {
                const TerrainVegetationInstance &instance = list.instances.items[k];
                const Vector3 at = origin + instance.position;
                const f32 d2 = SquaredLength(eye - at);
                if (d2 > view2)
                    continue;
                if (entry.frustumResult != 2)
                {
                    bool outside = false;
                    // An instance is dropped only when it lies more than `radius` behind some
                    // plane, so one whose centre is just outside can still show its edge.
                    for (const Plane &side : frustum.planes)
                        outside = outside || side.a * at.x + side.b * at.y + side.c * at.z + side.d < -radius;
                    if (outside)
                        continue;
                }
                TerrainVisibleInstance visible;
                // The factors are 1/255 for the scale byte and 1/127 for the axis bytes, undoing
                // the packing in AddVegetationInstance. Scale byte 255 with axis byte 127 and a
                // width of 2 gives a matrix entry of about 2.
                const f32 scale = (f32)(instance.color & 0xFF) * 0.003921569f * 0.007874016f;
                const s8 *a = instance.axes;
                // The height stretches the y axis alone; the width serves both x and z.
                const f32 columns[3] = {scale * width, scale * height, scale * width};
                f32 *m = visible.matrix.m;
                for (u32 c = 0; c < 3; ++c)
                {
                    m[4 * c + 0] = columns[c] * a[3 * c + 0];
                    m[4 * c + 1] = columns[c] * a[3 * c + 1];
                    m[4 * c + 2] = columns[c] * a[3 * c + 2];
                    m[4 * c + 3] = 0.0f;
                }
                m[12] = at.x;
                m[13] = at.y;
                m[14] = at.z;
                m[15] = 1.0f;
                // The low byte held the scale, which is now in the matrix, so it is free to carry
                // the fade.
                visible.color = (instance.color & 0xFFFFFF00u) | FadeAlpha(d2, half, invHalf);
                if (layer.visibleInstances.Add(visible) == kNoIndex)
                {
                    // Stops this list, and the flag makes later chunks skip the layer. Since
                    // chunks come far to near, the instances left out are those of the nearer
                    // chunks.
                    layer.visibleInstancesFull = true;
                    break;
                }
            }
        }
    }
}
