// ObjectOccluderAttributes: the record block, the copy, the local bounds and the world box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// Keeps a list of occluder triangles in the object's local space, with a local box around them
// that is turned into a world box on request. The size here is that of one stored triangle: 3
// corners of 3 floats of 4 bytes. Load and CopyFrom leave the box matching the triangles they
// bring in.
const u32 kTriangleBytes = 36;
}

ObjectOccluderAttributes::~ObjectOccluderAttributes()
{
    triangles.Clear(true);
}

// The bounds are not touched, so UpdateBounds has to follow once the triangles are added.
void ObjectOccluderAttributes::AddTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c)
{
    Triangle triangle = {{a, b, c}};
    triangles.Add(triangle);
}

void ObjectOccluderAttributes::UpdateBounds()
{
    bounds = BoundingBox{};
    if (triangles.count == 0)
        return;
    // Starts from a real corner, because merging into the zero box would pull in the origin:
    // corners with x from 5 to 7 would give 0 to 7.
    bounds.min = bounds.max = triangles.items[0].corners[0];
    for (u32 i = 0; i < triangles.count; ++i)
    {
        for (const Vector3 &corner : triangles.items[i].corners)
            bounds.Merge(BoundingBox{corner, corner});
    }
}

bool ObjectOccluderAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // The count comes first, so one triangle makes 4 + 36 = 40 bytes of content.
    file.WriteUInt32(triangles.count);
    for (u32 i = 0; i < triangles.count; ++i)
    {
        for (const Vector3 &corner : triangles.items[i].corners)
        {
            file.WriteFloat(corner.x);
            file.WriteFloat(corner.y);
            file.WriteFloat(corner.z);
        }
    }
    file.EndWriteChunk();
    return true;
}

bool ObjectOccluderAttributes::Load(File &file, u32)
{
    if (!file.EnterReadChunk())
        return false;
    u32 count = 0;
    file.ReadUInt32(&count);
    // A count the chunk cannot hold ends the block: nothing is reserved or read.
    if (count > file.GetRemaining() / kTriangleBytes)
        count = 0;
    // Loaded triangles are appended to those already listed, so the room asked for covers both.
    if (count)
        triangles.SetCapacity(triangles.count + count);
    for (u32 i = 0; i < count; ++i)
    {
        f32 v[9];
        for (f32 &value : v)
            file.ReadFloat(&value);
        // Nine floats in the order Save writes them, three for each corner.
        AddTriangle({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
    }
    file.EndReadChunk();
    UpdateBounds();
    return true;
}

bool ObjectOccluderAttributes::CopyFrom(const Object &source)
{
    triangles.Clear(false);
    const ObjectOccluderAttributes *occluder =
        static_cast<const ObjectOccluderAttributes *>(source.GetAttribute(Object::kKindOccluder));
    if (!occluder)
        return true;
    if (occluder->triangles.count > triangles.capacity)
        triangles.SetCapacity(occluder->triangles.count);
    for (u32 i = 0; i < occluder->triangles.count; ++i)
        triangles.Add(occluder->triangles.items[i]);
    // The triangles are the same, so the source's box is taken without another pass over the
    // corners.
    bounds = occluder->bounds;
    return true;
}

bool ObjectOccluderAttributes::GetBoundingBox(BoundingBox &out)
{
    // UpdateBounds leaves a zero box for an empty list, which is reported here as having no
    // bounds.
    if (bounds.IsZero() || !owner)
    {
        out = BoundingBox{};
        return false;
    }
    owner->transform.BoxLocalToGlobal(bounds, out);
    return true;
}
