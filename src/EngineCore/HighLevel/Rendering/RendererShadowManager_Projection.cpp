// RendererShadowManager: the geometry of the shadows: how far along the view they reach, the
// cascade splits, each cascade's light view, projection and texture matrices fitted to the
// view slice and the casters, and the perspective frustum of a point-light face.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Row = cascade count, column = cascade: the fixed share of the range at each split.
const f32 kSplitTable[5][4] = {{0.0f, 0.0f, 0.0f, 0.0f},
                               {1.0f, 0.0f, 0.0f, 0.0f},
                               {0.25f, 1.0f, 0.0f, 0.0f},
                               {0.1f, 0.45f, 1.0f, 0.0f},
                               {0.05f, 0.25f, 0.55f, 1.0f}};
// Stands in for infinity in an empty box, so world coordinates merged into one are expected to
// stay within plus or minus this bound.
constexpr f32 kEmptyBound = 999999.0f;
constexpr f32 kQuarterPi = 0.7853982f;

// The box starts inverted, minimum above maximum, so the first box merged into it sets both ends.
// A caller that merges nothing is left with the inverted box.
BoundingBox EmptyBox()
{
    return {{kEmptyBound, kEmptyBound, kEmptyBound}, {-kEmptyBound, -kEmptyBound, -kEmptyBound}};
}

// Vectors no longer than about 0.00001 give the zero vector instead of a division by almost zero.
// A plane built on that result has a zero normal, which IntersectPlanes rejects.
Vector3 Normalised(const Vector3 &v)
{
    const f32 squared = v.Dot(v);
    return squared > 1e-10f ? v * (1.0f / std::sqrt(squared)) : Vector3{0.0f, 0.0f, 0.0f};
}

f32 Length(const Vector3 &v)
{
    return std::sqrt(v.Dot(v));
}

// The plane through the point with the given unit normal.
Plane PlaneAt(const Vector3 &normal, const Vector3 &point)
{
    return {normal.x, normal.y, normal.z, -normal.Dot(point)};
}

Vector3 Cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The point on three planes (Cramer's rule); false when they do not meet in one point.
bool IntersectPlanes(const Plane &p1, const Plane &p2, const Plane &p3, Vector3 &out)
{
    const Vector3 n1 = {p1.a, p1.b, p1.c}, n2 = {p2.a, p2.b, p2.c}, n3 = {p3.a, p3.b, p3.c};
    const Vector3 c23 = Cross(n2, n3), c31 = Cross(n3, n1), c12 = Cross(n1, n2);
    const f32 determinant = n1.Dot(c23);
    // The determinant is the triple product of the normals, near zero when two planes are parallel
    // or all three share a direction. The output is left untouched then.
    if (std::fabs(determinant) < 1e-6f)
        return false;
    out = (c23 * -p1.d + c31 * -p2.d + c12 * -p3.d) * (1.0f / determinant);
    return true;
}

// The view matrix of an eye with a world rotation: the rotation turned back and the eye
// moved to the origin.
void SetLightView(Matrix44 &view, const Vector3 &eye, const Quaternion &q)
{
    // Negating w alone gives the negative of the conjugate. Both stand for the same turn, so for a
    // unit quaternion this is the inverse rotation.
    const Quaternion back = {q.x, q.y, q.z, -q.w};
    view.SetFromTranslationRotation(-back.RotateVector(eye), back);
}
} // namespace

f32 RendererShadowManager::ComputeSizeFactor(const ObjectCameraAttributes &camera, const Object &object)
{
    const Object *cameraObject = camera.GetOwner();
    // A camera attribute without an owner is measured from the world origin.
    const Vector3 position =
        cameraObject ? cameraObject->transform.GetGlobalTranslation() : Vector3{0.0f, 0.0f, 0.0f};
    return Renderer::ComputeScreenSize(object.worldBox, position, camera.inverseViewPlaneScale);
}

// The result goes into the shared casterBounds, which the next record overwrites. The projection
// of record r must therefore be built before this runs for another record.
bool RendererShadowManager::ComputeCasterBounds(u32 r)
{
    const ShadowLightRecord &record = *records.items[r];
    casterBounds = EmptyBox();
    for (u32 i = 0; i < record.casters.count; ++i)
        casterBounds.Merge(record.casters.items[i]->worldBox);
    return record.casters.count != 0;
}

// Outside constant sampling, ComputeShadowRange reads these bounds, so they have to be current
// before a directional light is prepared.
bool RendererShadowManager::ComputeReceiverBounds()
{
    receiverBounds = EmptyBox();
    for (u32 i = 0; i < receiverCandidates.count; ++i)
        receiverBounds.Merge(receiverCandidates.items[i]->worldBox);
    return receiverCandidates.count != 0;
}

void RendererShadowManager::ComputeSliceBounds(u32 r, u32 c)
{
    ShadowLightRecord &record = *records.items[r];
    BoundingBox box = EmptyBox();
    // A corner is merged as a box of zero size.
    for (const Vector3 &corner : record.sliceCorners[c])
        box.Merge({corner, corner});
    record.sliceBox[c] = box;
}

// The steps depend on each other: casters give the bounds, the range gives the splits, and the
// splits delimit the slices that BuildCascade fits. True means that there are casters; how many
// cascades can be used is in the record's cascadeCount.
bool RendererShadowManager::PrepareDirectionalLight(u32 r)
{
    ShadowLightRecord &record = *records.items[r];
    if (!CollectCasters(r) || !ComputeCasterBounds(r))
        return false;
    ComputeShadowRange(r);
    ComputeCascadeSplits(r);
    record.cascadeCount = 0;
    for (u32 c = 0; c < cascadeCount && c < 4; ++c)
    {
        // Stopping at the first failure keeps the built cascades contiguous from index 0, so the
        // count alone describes them.
        if (!BuildCascade(r, c))
            break;
        ++record.cascadeCount;
    }
    return true;
}

bool RendererShadowManager::PreparePointLightFace(u32 r)
{
    return CollectCasters(r) && ComputeCasterBounds(r) && BuildPerspectiveProjection(r);
}

void RendererShadowManager::ComputeShadowRange(u32 r)
{
    ShadowLightRecord &record = *records.items[r];
    const ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    const f32 n = attributes ? attributes->minViewDistance : 0.0f;
    const f32 farClip = attributes ? attributes->maxViewDistance : maxDistance;
    if (constantSampling)
    {
        // A fixed length, independent of the receivers, keeps the slices the same size from view
        // to view. BuildCascade needs that for its constant texel size.
        record.nearDistance = n;
        record.farDistance = n + maxDistance;
    }
    else
    {
        // Corners are measured from the near plane, positive into the view, and n is added at the
        // end to make them distances from the camera. With n = 1, maxDistance = 100, farClip = 80
        // and receivers 5 to 300 beyond the plane, hi drops from 300 to 100 to 80, and the range
        // becomes 6 to 81.
        const Plane &nearPlane = cameraFrustum.planes[Frustum::kNear];
        f32 lo = 3.4e38f, hi = -3.4e38f;
        for (u32 i = 0; i < 8; ++i)
        {
            const Vector3 corner = {(i & 1) ? receiverBounds.max.x : receiverBounds.min.x,
                                    (i & 2) ? receiverBounds.max.y : receiverBounds.min.y,
                                    (i & 4) ? receiverBounds.max.z : receiverBounds.min.z};
            const f32 value =
                nearPlane.a * corner.x + nearPlane.b * corner.y + nearPlane.c * corner.z + nearPlane.d;
            lo = value < lo ? value : lo;
            hi = value > hi ? value : hi;
        }
        if (!(lo > 0.0f))
            lo = 0.0f;
        if (!(hi > 0.0f))
            hi = 0.0f;
        if (maxDistance < hi)
            hi = maxDistance;
        if (farClip < hi)
            hi = farClip;
        record.nearDistance = n + lo;
        record.farDistance = n + hi;
    }
    const Vector3 direction = Normalised(cameraDirection);
    // The side planes stay those of the camera. The two replaced planes face each other, so their
    // positive sides enclose the range.
    record.rangeFrustum = cameraFrustum;
    record.rangeFrustum.planes[Frustum::kNear] =
        PlaneAt(direction, cameraPosition + cameraDirection * record.nearDistance);
    record.rangeFrustum.planes[Frustum::kFar] =
        PlaneAt(-direction, cameraPosition + cameraDirection * record.farDistance);
}

void RendererShadowManager::ComputeCascadeSplits(u32 r)
{
    ShadowLightRecord &record = *records.items[r];
    const u32 k = cascadeCount < 4 ? cascadeCount : 4;
    if (!k)
        return;
    const f32 range = record.farDistance - record.nearDistance;
    for (u32 i = 0; i < k; ++i)
    {
        // Half of each split comes from the table and half from an even division. For four
        // cascades over 1 to 101, the first split is 1 + 2.5 + 12.5 = 16, followed by 38.5, 66 and
        // 101.
        const f32 blended = 0.5f * range * kSplitTable[k][i] + 0.5f * range * f32(i + 1) / f32(k);
        // The floor of one unit per cascade keeps the splits increasing when the range is tiny,
        // zero or negative. With four cascades and a range of 2, they lie 1, 2, 3 and 4 beyond the
        // near distance, so the last one passes farDistance.
        const f32 least = f32(i + 1);
        record.split[i] = record.nearDistance + (blended > least ? blended : least);
    }
}

void RendererShadowManager::ComputeSliceFrustum(u32 r, u32 c)
{
    ShadowLightRecord &record = *records.items[r];
    // A slice begins where the previous one ends, leaving no gap between cascades. The splits must
    // already be computed.
    const f32 s0 = c == 0 ? record.nearDistance : record.split[c - 1];
    const Vector3 direction = Normalised(cameraDirection);
    Frustum &slice = record.sliceFrustum[c];
    slice = cameraFrustum;
    slice.planes[Frustum::kNear] = PlaneAt(direction, cameraPosition + cameraDirection * s0);
    slice.planes[Frustum::kFar] = PlaneAt(-direction, cameraPosition + cameraDirection * record.split[c]);
}

void RendererShadowManager::ComputeSliceCorners(u32 r, u32 c)
{
    ShadowLightRecord &record = *records.items[r];
    const Plane *p = record.sliceFrustum[c].planes;
    // Per corner: left or right, bottom or top, near or far.
    static const u8 kCornerPlanes[8][3] = {{Frustum::kLeft, Frustum::kBottom, Frustum::kNear},
                                           {Frustum::kRight, Frustum::kBottom, Frustum::kNear},
                                           {Frustum::kRight, Frustum::kTop, Frustum::kNear},
                                           {Frustum::kLeft, Frustum::kTop, Frustum::kNear},
                                           {Frustum::kLeft, Frustum::kBottom, Frustum::kFar},
                                           {Frustum::kRight, Frustum::kBottom, Frustum::kFar},
                                           {Frustum::kRight, Frustum::kTop, Frustum::kFar},
                                           {Frustum::kLeft, Frustum::kTop, Frustum::kFar}};
    // The corner order matters to BuildCascade, which takes corners 0, 4 and 6 for its diagonals.
    // A corner whose planes don't meet in one point keeps its earlier value.
    for (u32 i = 0; i < 8; ++i)
    {
        Vector3 corner;
        if (IntersectPlanes(p[kCornerPlanes[i][0]], p[kCornerPlanes[i][1]], p[kCornerPlanes[i][2]], corner))
            record.sliceCorners[c][i] = corner;
    }
}

bool RendererShadowManager::BuildCascade(u32 r, u32 c)
{
    ShadowLightRecord &record = *records.items[r];
    ComputeSliceFrustum(r, c);
    ComputeSliceCorners(r, c);
    ComputeSliceBounds(r, c);
    if (record.kind != ShadowLightRecord::kKindDirectional)
        return false;
    const BoundingBox &box = record.sliceBox[c];
    const Vector3 centre = box.GetCenter();
    const f32 radius = 0.5f * Length(box.max - box.min);
    // The eye is backed off against the light direction by 32 times the radius of the box's
    // bounding sphere. The depth range is fitted from the transformed points further down, so this
    // distance doesn't set the clip planes.
    const Vector3 eye = centre - record.direction * (32.0f * radius);
    const Quaternion &q = record.rotation;
    const Quaternion back = {q.x, q.y, q.z, -q.w};
    Vector3 t = -back.RotateVector(eye);
    const Vector3 *corners = record.sliceCorners[c];
    const f32 diagonal = Length(corners[6] - corners[0]);
    const f32 farDiagonal = Length(corners[6] - corners[4]);
    // The longer of the slice's body diagonal and far-face diagonal. It depends on the slice's
    // shape and not on where the camera looks, so the constant-sampling square keeps its size
    // while the camera turns.
    const f32 g = diagonal > farDiagonal ? diagonal : farDiagonal;
    if (constantSampling && bufferSize)
    {
        // Moving the view in whole texels keeps the shadow edges from shimmering as the camera
        // moves. With g = 64 and a 1024 buffer, a texel is 0.0625; a translation of 10.04 is
        // 160.64 texels, rounds to 161 and becomes 10.0625. An exact half rounds down.
        const f32 texel = g / f32(bufferSize);
        f32 *components[3] = {&t.x, &t.y, &t.z};
        for (f32 *v : components)
        {
            // Guards the division below against a slice of no size.
            if (texel <= 0.0f)
                break;
            const f32 ratio = *v / texel;
            f32 k = std::floor(ratio);
            if (ratio - k > 0.5f)
                k += 1.0f;
            *v = texel * k;
        }
    }
    // The view takes the snapped translation before any point is transformed, so the bounds and
    // depths below already include the shift.
    record.view[c].SetFromTranslationRotation(t, back);

    Vector3 points[16];
    // Points 0 to 7 are the slice corners and 8 to 15 the corners of the caster bounds, all in
    // light space. The loops below tell them apart by index.
    for (u32 i = 0; i < 8; ++i)
    {
        points[i] = record.view[c].TransformPoint(corners[i]);
        const Vector3 corner = {(i & 1) ? casterBounds.max.x : casterBounds.min.x,
                                (i & 2) ? casterBounds.max.y : casterBounds.min.y,
                                (i & 4) ? casterBounds.max.z : casterBounds.min.z};
        points[8 + i] = record.view[c].TransformPoint(corner);
    }
    Vector2 minimum, maximum;
    if (constantSampling)
    {
        // The square is centred on the view axis, which passes through the slice box's centre to
        // within the snapping. Its side must stay g, since the texel size was derived from it.
        minimum = {-g / 2.0f, -g / 2.0f};
        maximum = {g / 2.0f, g / 2.0f};
    }
    else
    {
        Vector2 sliceMin = {3.4e38f, 3.4e38f}, sliceMax = {-3.4e38f, -3.4e38f};
        Vector2 casterMin = sliceMin, casterMax = sliceMax;
        for (u32 i = 0; i < 16; ++i)
        {
            Vector2 &lo = i < 8 ? sliceMin : casterMin;
            Vector2 &hi = i < 8 ? sliceMax : casterMax;
            lo = {points[i].x < lo.x ? points[i].x : lo.x, points[i].y < lo.y ? points[i].y : lo.y};
            hi = {points[i].x > hi.x ? points[i].x : hi.x, points[i].y > hi.y ? points[i].y : hi.y};
        }
        // Light travels along the view's z axis, so a caster matters where its x and y overlap the
        // slice. Keeping the intersection spends the map's texels there: a slice from -10 to 10
        // and casters from -4 to 30 give -4 to 10.
        minimum = {sliceMin.x > casterMin.x ? sliceMin.x : casterMin.x,
                   sliceMin.y > casterMin.y ? sliceMin.y : casterMin.y};
        maximum = {sliceMax.x < casterMax.x ? sliceMax.x : casterMax.x,
                   sliceMax.y < casterMax.y ? sliceMax.y : casterMax.y};
        const GFXDevice *device = owner ? owner->device : nullptr;
        if (!device || !device->caps.noCascadeMargin)
        {
            // Five percent is added on each side, turning -4 to 10 into -4.7 to 10.7. Without a
            // device the margin is added too.
            const f32 w = (maximum.x - minimum.x) * 0.05f, h = (maximum.y - minimum.y) * 0.05f;
            minimum = {minimum.x - w, minimum.y - h};
            maximum = {maximum.x + w, maximum.y + h};
        }
    }
    f32 zNear = 3.4e38f, zFar = -3.4e38f;
    for (u32 i = 0; i < 16; ++i)
    {
        // The light looks down negative z, hence the sign. Casters may pull the near plane towards
        // the light, since they shadow the slice from in front of it, but those behind the slice
        // can't reach it and don't extend the far plane.
        const f32 depth = -points[i].z;
        zNear = depth < zNear ? depth : zNear;
        if (i < 8)
            zFar = depth > zFar ? depth : zFar;
    }
    // Ten percent of the depth is added at both ends: 100 to 150 becomes 95 to 155, and 100 to
    // 100.4 counts as one unit deep and becomes 99.9 to 101.1.
    const f32 depth = zFar - zNear > 1.0f ? zFar - zNear : 1.0f;
    // The far plane follows the widened depth, so a thin slice still spans one unit.
    record.projection[c].SetOrthographic(minimum, maximum, zNear - 0.1f * depth, zNear + 1.1f * depth, false);
    Matrix44 projected;
    projected.Multiply(record.projection[c], record.view[c]);
    record.textureMatrix[c].Multiply(biasMatrix, projected);
    record.lightFrustum[c].Build(record.view[c], record.projection[c]);
    return true;
}

// Fills index 0 of the record's matrices and frustum. An unknown kind returns false before
// anything in the record is written.
bool RendererShadowManager::BuildPerspectiveProjection(u32 r)
{
    ShadowLightRecord &record = *records.items[r];
    Vector3 eye;
    f32 half, nearZ, farZ;
    if (record.kind == ShadowLightRecord::kKindPointFace)
    {
        eye = record.position;
        // A half angle of 45 degrees makes a face 90 degrees wide, so six faces turned along the
        // axes cover all directions without overlap.
        half = kQuarterPi;
        nearZ = 0.01f;
        farZ = record.range;
    }
    else if (record.kind == ShadowLightRecord::kKindDirectional)
    {
        // The frustum is fitted to the caster bounds alone, so ComputeCasterBounds must have run
        // for this record. For a radius of 2 the eye stands 64 units back, the near plane is at 58
        // and the far plane at 199.5. The factor 1.1 leaves a tenth of the radius around the
        // casters.
        const f32 radius = 0.5f * Length(casterBounds.max - casterBounds.min);
        const f32 h = 32.0f * radius;
        eye = casterBounds.GetCenter() - record.direction * h;
        // Bounds of zero size make h zero, and the fallback angle avoids dividing zero by zero.
        half = h > 0.0f ? std::atan(1.1f * radius / h) : kQuarterPi;
        nearZ = h - 3.0f * radius;
        farZ = 3.0f * (h + 1.25f * radius);
    }
    else
        return false;
    SetLightView(record.view[0], eye, record.rotation);
    record.projection[0].SetPerspective(half, half, nearZ, farZ, false);
    Matrix44 projected;
    projected.Multiply(record.projection[0], record.view[0]);
    record.textureMatrix[0].Multiply(biasMatrix, projected);
    record.lightFrustum[0].Build(record.view[0], record.projection[0]);
    return true;
}
