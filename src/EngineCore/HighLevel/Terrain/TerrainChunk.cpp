// TerrainChunk: its object, copies, the far-to-near sorting of its vegetation instances and
// its mesh.
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"

#include <cmath>
#include <cstdlib>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace
{
// Far to near. Instance positions come from files, so a key may be NaN: NaN keys go after
// every number and equal each other, which keeps the order consistent for qsort.
int CompareFarFirst(const void *a, const void *b)
{
    const f32 ka = static_cast<const TerrainVegetationInstance *>(a)->sortKey;
    const f32 kb = static_cast<const TerrainVegetationInstance *>(b)->sortKey;
    const bool nanA = std::isnan(ka);
    const bool nanB = std::isnan(kb);
    if (nanA || nanB)
        return (int)nanA - (int)nanB;
    return ka > kb ? -1 : (ka < kb ? 1 : 0);
}

// The horizontal direction (x, z), or zero when it is too short to have one.
void Direction(f32 &x, f32 &z)
{
    const f32 squared = x * x + z * z;
    const f32 scale = squared > 1e-10f ? 1.0f / std::sqrt(squared) : 0.0f;
    x *= scale;
    z *= scale;
}
} // namespace

TerrainChunk::TerrainChunk() : flags(0), box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, object(nullptr) {}

TerrainChunk::~TerrainChunk()
{
    SetObject(nullptr);
}

void TerrainChunk::SetObject(Object *newObject)
{
    if (object)
        object->Release();
    object = newObject;
}

void TerrainChunk::SetModified(u32 bits, bool on)
{
    bits &= kFlagsModified;
    flags = on ? (flags | bits) : (flags & ~bits);
}

void TerrainChunk::SetTextureName(u32 slot, const String &name)
{
    if (slot < kTextureSlotCount)
        textureNames[slot] = name;
}

const String &TerrainChunk::GetTextureName(u32 slot) const
{
    static const String kNone;
    return slot < kTextureSlotCount ? textureNames[slot] : kNone;
}

bool TerrainChunk::CopyFrom(const TerrainChunk &other)
{
    if (&other == this)
        return true;
    flags = other.flags;
    if (object && other.object)
        object->transform.SetTranslation(other.object->transform.GetGlobalTranslation(),
                                         Transform::kGlobalSpace);
    box = other.box;
    const bool heightsCopied = heights.Copy(other.heights);
    for (u32 slot = 0; slot < kTextureSlotCount; ++slot)
        textureNames[slot] = other.textureNames[slot];
    return CopyInstancesFrom(other) && heightsCopied;
}

// Each list starts unsorted at (0, 0, 0); the sort keys are left for the next sort.
bool TerrainChunk::CopyInstancesFrom(const TerrainChunk &other)
{
    instances.Clear(false);
    for (u32 i = 0; i < other.instances.keys.count; ++i)
    {
        const u32 key = other.instances.keys.items[i];
        const Array<TerrainVegetationInstance, kMemTerrain> &from = other.instances.values.items[i].instances;
        if (!instances.AddKey(key))
            return false;
        Array<TerrainVegetationInstance, kMemTerrain> &to = instances.FindValue(key)->instances;
        if (from.count != 0 && !to.SetCapacity(from.count))
            return false;
        for (u32 j = 0; j < from.count; ++j)
        {
            TerrainVegetationInstance instance = from.items[j];
            instance.sortKey = 0.0f;
            to.Add(instance);
        }
    }
    return true;
}

void TerrainChunk::SortVegetationInstances(const Vector3 &camera, u32 position)
{
    if (!object || position >= instances.values.count)
        return;
    const Vector3 origin = object->transform.GetGlobalTranslation();
    TerrainVegetationInstanceList &list = instances.values.items[position];
    const Vector3 &last = list.lastSortPosition;

    // A camera at the origin re-sorts every time. Otherwise the camera's height is taken
    // as 0: near the chunk only a horizontal move re-sorts; far from it, a turn around it
    // of more than about 25.8 degrees or a move longer than its diagonal.
    if (camera.x != 0.0f || camera.y != 0.0f || camera.z != 0.0f)
    {
        const f32 spanX = box.min.x - box.max.x;
        const f32 spanZ = box.min.z - box.max.z;
        const f32 diagonal2 = spanX * spanX + spanZ * spanZ;
        const f32 toX = camera.x - origin.x;
        const f32 toZ = camera.z - origin.z;
        const f32 distance2 = toX * toX + origin.y * origin.y + toZ * toZ;
        const f32 movedX = camera.x - last.x;
        const f32 movedZ = camera.z - last.z;
        const f32 moved2 = movedX * movedX + movedZ * movedZ;
        if (distance2 < diagonal2)
        {
            if (!(moved2 > 0.0001f))
                return;
        }
        else
        {
            f32 ux = toX, uz = toZ, vx = last.x - origin.x, vz = last.z - origin.z;
            Direction(ux, uz);
            Direction(vx, vz);
            if (!(ux * vx + uz * vz < 0.9f || moved2 > diagonal2))
                return;
        }
    }

    for (u32 i = 0; i < list.instances.count; ++i)
    {
        TerrainVegetationInstance &instance = list.instances.items[i];
        instance.sortKey = (camera - (origin + instance.position)).GetSquaredLength();
    }
    if (list.instances.count > 1)
        std::qsort(list.instances.items, list.instances.count, sizeof(TerrainVegetationInstance),
                   CompareFarFirst);
    list.lastSortPosition = camera;
}

bool TerrainChunk::SetMesh(GFXMesh *mesh)
{
    ObjectShapeAttributes *shape =
        object ? static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape)) : nullptr;
    if (!shape || !shape->SetMesh(mesh))
        return false;
    ResourceFactory *factory = ResourceContext::Get().factory;
    GFXMaterial *material =
        factory ? static_cast<GFXMaterial *>(factory->CreateTemporaryResource(kResourceMaterial)) : nullptr;
    if (material)
        material->SetMaterialFlag(
            GFXMeshInstance::kMaterialCastsShadows | GFXMeshInstance::kMaterialReceivesShadows, true);
    object->UpdateTransforms(true);
    if (material)
    {
        if (GFXMeshInstance *instance = shape->GetMeshInstance())
            instance->SetSubsetMaterial(0, material);
        material->Release();
    }
    return true;
}
