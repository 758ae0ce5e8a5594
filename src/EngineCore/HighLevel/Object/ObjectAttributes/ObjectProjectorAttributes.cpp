// ObjectProjectorAttributes: the settings, the map held, the projection and frustum, the box,
// the copy and the record block.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{
// Floor shared by two settings of different units: radians for the field of view, distance units
// for the near distance. It keeps both above zero, where a perspective volume would collapse.
const f32 kMinAngleOrDistance = 0.001f;
// Lower bounds, inclusive: a record of exactly this version already has the block, and one of
// exactly version 47 already has the clip mask.
const u32 kFirstVersionWithBlock = 38;
const u32 kSinceClipMask = 47;

// The point where three planes meet; false when they meet in no single point.
bool IntersectPlanes(const Plane &p, const Plane &q, const Plane &r, Vector3 &out)
{
    const Vector3 np = {p.a, p.b, p.c}, nq = {q.a, q.b, q.c}, nr = {r.a, r.b, r.c};
    const Vector3 qr = nq.Cross(nr), rp = nr.Cross(np), pq = np.Cross(nq);
    // The denominator is the volume spanned by the three normals. It falls to zero when two planes
    // are parallel or all three run along a common direction, and then out is left untouched, so
    // the caller must give it a value beforehand.
    const f32 denominator = np.Dot(qr);
    if (std::fabs(denominator) < 1e-6f)
        return false;
    // Cramer's rule for planes written as a·x + b·y + c·z + d = 0. For x = 1, y = 2 and z = 3 the
    // d values are -1, -2 and -3, the cross products are the unit axes and the denominator is 1,
    // so the sum (-1, -2, -3) times -1 gives (1, 2, 3).
    out = (qr * p.d + rp * q.d + pq * r.d) * (-1.0f / denominator);
    return true;
}
} // namespace

// Sets neutral values that hold until UpdateProjection runs on attach, on load or from a setter.
// The placeholder planes are all parallel, so GetBoundingBox finds no corner before then and
// returns a box of zero size at the origin.
ObjectProjectorAttributes::ObjectProjectorAttributes()
{
    projectionMatrix.SetIdentity();
    for (Plane &plane : frustum.planes)
        plane = {0.0f, 1.0f, 0.0f, 0.0f};
}

ObjectProjectorAttributes::~ObjectProjectorAttributes()
{
    ClearMap();
}

u32 ObjectProjectorAttributes::GetMapResourceType(u8 kind)
{
    // Indexed by MapType, so the order must follow that enum and a new kind needs its entry at the
    // same position.
    static const u32 types[] = {
        0, kResourceTexture, kResourceTextureClip, kResourceRenderMap, kResourceMovie, kResourcePixelMap};
    // The kind may come straight from a record, so values past the table have to be caught here;
    // they give 0, which Load takes as no map to look up.
    return kind < sizeof(types) / sizeof(types[0]) ? types[kind] : 0;
}

void ObjectProjectorAttributes::OnVolumeChanged()
{
    // The frustum is rebuilt along with the projection, and GetBoundingBox derives the box from
    // the frustum, so a changed setting makes the owner's bounds stale even though its transform
    // did not move.
    UpdateProjection();
    SetObjectTransformDirty(owner, true, false);
}

void ObjectProjectorAttributes::SetFieldOfView(f32 radians)
{
    // For example, 0 becomes 0.001 and 7 becomes about 6.283, while 0.5 passes through unchanged.
    fieldOfView = radians < kMinAngleOrDistance ? kMinAngleOrDistance
                  : radians >= Math::kTwoPi     ? Math::kTwoPi
                                                : radians;
    OnVolumeChanged();
}

void ObjectProjectorAttributes::SetMinClipDistance(f32 value)
{
    minClipDistance = value <= kMinAngleOrDistance ? kMinAngleOrDistance : value;
    OnVolumeChanged();
}

void ObjectProjectorAttributes::SetMaxClipDistance(f32 value)
{
    maxClipDistance = value;
    OnVolumeChanged();
}

void ObjectProjectorAttributes::SetAspectRatio(f32 value)
{
    aspectRatio = value;
    OnVolumeChanged();
}

void ObjectProjectorAttributes::SetOrthographicSize(f32 value)
{
    orthographicSize = value;
    OnVolumeChanged();
}

void ObjectProjectorAttributes::SetOrthographic(bool orthographic)
{
    if (orthographic)
        projectorFlags |= kFlagOrthographic;
    else
        projectorFlags &= ~(u32)kFlagOrthographic;
    OnVolumeChanged();
}

void ObjectProjectorAttributes::ClearMap()
{
    // The pointer and its kind are reset together, so that no kind stays behind for a map that is
    // gone.
    ReplaceReference(map, (Resource *)nullptr);
    mapType = kMapTypeNone;
}

void ObjectProjectorAttributes::SetMap(Resource *resource, u8 kind)
{
    // This test must come before ClearMap: releasing the map first could drop its last reference
    // just before the same map is taken again.
    if (resource == map)
        return;
    ClearMap();
    if (!resource)
        return;
    ReplaceReference(map, resource);
    mapType = kind;
}

void ObjectProjectorAttributes::SetTextureMap(GFXTexture *texture)
{
    SetMap(texture, kMapTypeTexture);
}

void ObjectProjectorAttributes::SetTextureClipMap(GFXTextureClip *clip)
{
    SetMap(clip, kMapTypeTextureClip);
}

void ObjectProjectorAttributes::SetRenderMapMap(GFXRenderMap *renderMap)
{
    SetMap(renderMap, kMapTypeRenderMap);
}

void ObjectProjectorAttributes::SetMovieMap(MOVMovie *movie)
{
    SetMap(movie, kMapTypeMovie);
}

void ObjectProjectorAttributes::SetPixelMapMap(GFXPixelMap *pixelMap)
{
    SetMap(pixelMap, kMapTypePixelMap);
}

void ObjectProjectorAttributes::UpdateProjection()
{
    if (projectorFlags & kFlagOrthographic)
    {
        // The size is the full height, so half of it goes to each side of the axis. A size of 2
        // with an aspect ratio of 1.5 spans -1.5 to 1.5 across and -1 to 1 up. The perspective
        // branch applies the ratio to the angle itself: 0.5236 radians with a ratio of 2 gives
        // 1.0472 horizontally.
        const f32 h = orthographicSize * 0.5f;
        projectionMatrix.SetOrthographic({-h * aspectRatio, -h}, {h * aspectRatio, h}, minClipDistance,
                                         maxClipDistance, false);
    }
    else
        projectionMatrix.SetPerspective(fieldOfView * aspectRatio, fieldOfView, minClipDistance,
                                        maxClipDistance, false);
    UpdateFrustum();
}

void ObjectProjectorAttributes::UpdateFrustum()
{
    // Without an owner there is no place in the world to build from. The projection is kept, and
    // OnAttach comes back here once the owner is set.
    if (!owner)
        return;
    Transform &transform = owner->transform;
    // The inverse matrix is brought up to date only on demand, so it must be refreshed before it
    // is read or the frustum would lie at the owner's earlier position.
    if (transform.flags & Transform::kDirty)
        transform.UpdateGlobalMatrix();
    frustum.Build(transform.inverseGlobalMatrix, projectionMatrix);
}

bool ObjectProjectorAttributes::GetBoundingBox(BoundingBox &out)
{
    const Plane *planes = frustum.planes;
    // A corner is the meeting point of one plane from each opposite pair, which gives 2 x 2 x 2 =
    // 8 corners. This works for the perspective and the orthographic volume alike.
    const u32 sides[2] = {Frustum::kRight, Frustum::kLeft};
    const u32 ends[2] = {Frustum::kBottom, Frustum::kTop};
    const u32 depths[2] = {Frustum::kFar, Frustum::kNear};
    u32 n = 0;
    for (u32 side : sides)
    {
        for (u32 end : ends)
        {
            for (u32 depth : depths)
            {
                // Planes that meet in no point leave that corner at the origin.
                Vector3 corner = {0.0f, 0.0f, 0.0f};
                IntersectPlanes(planes[side], planes[end], planes[depth], corner);
                // The first corner replaces whatever out held; starting from the caller's values
                // would stretch the box to include them.
                if (n++ == 0)
                    out.min = out.max = corner;
                else
                    out.AddPoint(corner);
            }
        }
    }
    return true;
}

bool ObjectProjectorAttributes::CopyFrom(const Object &source)
{
    const ObjectProjectorAttributes *other =
        static_cast<const ObjectProjectorAttributes *>(source.GetAttribute(Object::kKindProjector));
    // A source without a projector is no failure: every setting here stays as it was.
    if (!other)
        return true;
    minClipDistance = other->minClipDistance;
    maxClipDistance = other->maxClipDistance;
    aspectRatio = other->aspectRatio;
    fieldOfView = other->fieldOfView;
    orthographicSize = other->orthographicSize;
    color = other->color;
    projectorOption = other->projectorOption;
    projectorFlags = other->projectorFlags;
    // Both are taken over as they stand, not rebuilt, so the frustum describes the source's place
    // in the world until UpdateFrustum next runs for this owner.
    projectionMatrix = other->projectionMatrix;
    frustum = other->frustum;
    clipMask = other->clipMask;
    // The map is shared, not duplicated: SetMap holds it for this object too.
    if (other->mapType >= kMapTypeTexture && other->mapType <= kMapTypePixelMap)
        SetMap(other->map, other->mapType);
    else
        ClearMap();
    return true;
}

bool ObjectProjectorAttributes::ListReferencedResources(u32 type, ResourceReferenceList &list,
                                                        bool onlyModified, bool)
{
    if (!map)
        return false;
    bool added = false;
    const u32 mapResourceType = GetMapResourceType(mapType);
    // The modified filter covers the map's own entry only. The map is asked for its references
    // below in either case, since an unmodified map may refer to something that has changed.
    if ((type == Resource::kAllTypes || type == mapResourceType) && (!onlyModified || map->IsModified()))
    {
        ResourceReference reference;
        reference.type = mapResourceType;
        reference.name = map->GetName();
        added = list.AddUnique(reference);
    }
    // The call stands left of the || so that it runs even when the map itself was added; the other
    // way round, its references would be skipped.
    return map->GetReferencedResources(type, list, onlyModified) || added;
}

bool ObjectProjectorAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt32(projectorFlags);
    for (f32 value : {minClipDistance, maxClipDistance, aspectRatio, fieldOfView, orthographicSize})
        file.WriteFloat(value);
    file.WriteUInt32(color);
    file.WriteByte(projectorOption);
    file.WriteByte(mapType);
    // The name is written even without a map, as an empty string, so that the clip mask after it
    // stays at the place where Load expects it.
    const bool named = map && mapType >= kMapTypeTexture && mapType <= kMapTypePixelMap;
    file.WriteString(named ? Resource::GetWrittenName(map->GetName()) : String());
    file.WriteUInt16(clipMask);
    file.EndWriteChunk();
    return true;
}

bool ObjectProjectorAttributes::Load(File &file, u32 recordVersion)
{
    // There is no chunk to enter in these records, so nothing is read and the current settings
    // stay.
    if (recordVersion < kFirstVersionWithBlock)
        return true;
    if (!file.EnterReadChunk())
        return false;
    // The old map has to be released first, because the new pointer is stored directly below and
    // takes over the reference the factory hands out, without passing through SetMap.
    ClearMap();
    file.ReadKept(projectorFlags);
    for (f32 *value : {&minClipDistance, &maxClipDistance, &aspectRatio, &fieldOfView, &orthographicSize})
        file.ReadKept(*value);
    file.ReadKept(color);
    file.ReadKept(projectorOption);
    u8 kind = kMapTypeNone;
    file.ReadByte(&kind);
    String name;
    file.ReadString(name);
    const u32 resourceType = GetMapResourceType(kind);
    // A map that cannot be had leaves no map but keeps the kind as read; the renderer
    // skips a projector without map.
    if (!name.IsEmpty() && resourceType)
        map = ResourceFactory::GetStoredResource(resourceType, name);
    mapType = kind;
    // Older records leave the mask at its present value, which is 1 on a new object.
    if (recordVersion >= kSinceClipMask)
        file.ReadKept(clipMask);
    // The settings were read straight into the fields without the setters, so the matrix and
    // frustum are still those of the old values until this call.
    UpdateProjection();
    file.EndReadChunk();
    return true;
}
