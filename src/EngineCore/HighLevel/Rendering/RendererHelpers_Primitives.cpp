// RendererHelpers: the queues of helper primitives and their drawing at the flush.
#include <cstdio>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace
{
// The factories below all start here and fill in just what their kind uses; the rest keeps these
// defaults. A new member of the record therefore needs a default that suits every kind.
HelperPrimitive Record(u32 kind, u32 color)
{
    // The empty initialiser leaves both object pointers null, which makes Resolve fall back to the
    // record's points.
    HelperPrimitive record = {};
    record.kind = kind;
    record.color = color;
    record.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    return record;
}

// Each end is given as an object or as a point. Both are stored, and Resolve prefers the object
// when the record is drawn, so the point beside a non-null object is ignored. The radius matters
// to tubes only; lines pass 0.
HelperPrimitive Segment(u32 kind, const Vector3 &start, const Vector3 &end, Object *startObject,
                        Object *endObject, f32 radius, u32 color)
{
    HelperPrimitive record = Record(kind, color);
    record.points[0] = start;
    record.points[1] = end;
    record.objects[0] = startObject;
    record.objects[1] = endObject;
    record.radius = radius;
    return record;
}

// The axis is stored at unit length, since UpFor compares it with unit vectors: (0, 3, 0) becomes
// (0, 1, 0). The threshold is on the squared length, so it corresponds to a length of 0.00001.
HelperPrimitive Circle(Object *object, const Vector3 &center, const Vector3 &axis, f32 radius, u32 color)
{
    HelperPrimitive record = Record(kHelperPrimitiveCircle, color);
    record.objects[0] = object;
    record.points[0] = center;
    // A shorter axis has no direction to keep.
    record.axis = axis.GetSquaredLength() > 1e-10f ? axis.GetNormalized() : Vector3{0.0f, 0.0f, 0.0f};
    record.radius = radius;
    return record;
}

HelperPrimitive Sphere(Object *object, const Vector3 &center, f32 radius, u32 color)
{
    HelperPrimitive record = Record(kHelperPrimitiveSphere, color);
    record.objects[0] = object;
    record.points[0] = center;
    record.radius = radius;
    return record;
}

// What `a` and `b` mean depends on the kind: centre and full size for the rotated boxes, minimum
// and maximum corner for the aligned ones. DrawPrimitive has to read them the same way.
HelperPrimitive Box(u32 kind, const Vector3 &a, const Vector3 &b, const Quaternion &rotation, u32 color)
{
    HelperPrimitive record = Record(kind, color);
    record.points[0] = a;
    record.points[1] = b;
    record.rotation = rotation;
    return record;
}

// Copies `count` floats into the record, so the caller's array may be a local. `values` may be
// null when `count` is 0, as for texts and integers, which set their own member afterwards.
HelperPrimitive Label(u32 kind, const f32 *values, u32 count, const Vector2 &position, f32 halfHeight,
                      u32 color)
{
    HelperPrimitive record = Record(kind, color);
    for (u32 i = 0; i < count; ++i)
        record.values[i] = values[i];
    record.corners[0] = position;
    record.halfHeight = halfHeight;
    return record;
}

// Overwrites the translation, elements 12 to 14, and leaves the axes alone; it does not add to an
// earlier translation.
void PlaceAt(Matrix44 &m, const Vector3 &t)
{
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
}

// An object's world position where one is given, else the point.
Vector3 Resolve(const Object *object, const Vector3 &point)
{
    // This runs at the flush, not when the record is queued. The primitive follows an object that
    // moves in between, and the object has to stay alive until then.
    return object ? object->transform.GetGlobalTranslation() : point;
}

// The up vector that keeps a look-at frame along `direction` well defined.
Vector3 UpFor(const Vector3 &direction)
{
    // An up vector parallel to the view direction leaves the sideways axis undefined, so the two
    // vertical directions get a Z axis instead. `direction` has to be of unit length for the
    // comparison to catch them.
    if (Vector3ApproxEqual(direction, {0.0f, 1.0f, 0.0f}))
        return {0.0f, 0.0f, 1.0f};
    if (Vector3ApproxEqual(direction, {0.0f, -1.0f, 0.0f}))
        return {0.0f, 0.0f, -1.0f};
    return {0.0f, 1.0f, 0.0f};
}

// The text a text or label record shows; `buffer` holds at least 32 bytes.
const char *LabelText(const HelperPrimitive &record, char *buffer, size_t size)
{
    // The result points either into the record or into `buffer`, so both must outlive its use.
    // snprintf cuts what does not fit: in 32 bytes, three values such as -12345.67 fill exactly 31
    // characters and the terminator.
    switch (record.kind)
    {
    case kHelperPrimitiveText:
        return record.text;
    case kHelperPrimitiveFloatLabel:
        std::snprintf(buffer, size, "%.2f", double(record.values[0]));
        break;
    case kHelperPrimitiveIntLabel:
    case kHelperPrimitiveIntLabel2:
        std::snprintf(buffer, size, "%d", record.intValue);
        break;
    case kHelperPrimitiveVector2Label:
        std::snprintf(buffer, size, "[%.2f,%.2f]", double(record.values[0]), double(record.values[1]));
        break;
    // Three-component labels end up here, as the only label kind without a case of its own.
    default:
        std::snprintf(buffer, size, "[%.2f,%.2f,%.2f]", double(record.values[0]), double(record.values[1]),
                      double(record.values[2]));
        break;
    }
    return buffer;
}
} // namespace

// Returns false when the record was not stored, which matters to a caller that holds memory for
// it. Below 1,024 items growth is left to Add; a full queue beyond that is grown by its own
// capacity first, for example from 2,048 to 4,096.
bool RendererHelpers::AppendToQueue(Array<HelperPrimitive> &queue, const HelperPrimitive &record)
{
    // The Array rule grows by a fixed step past 1,024 items, copying the whole queue each
    // time: quadratic in the records of a busy frame.
    if (queue.count == queue.capacity && queue.capacity >= 1024 && !queue.Grow(queue.capacity))
        return false;
    return queue.Add(record) != kNoIndex;
}

// The queue is chosen by the order of the kinds: those from kHelperPrimitiveRect upward are
// overlays, drawn after the world ones. A new world kind has to be numbered below it. A failed
// append is dropped, which is harmless for records that own nothing.
void RendererHelpers::Enqueue(const HelperPrimitive &record)
{
    AppendToQueue(record.kind >= kHelperPrimitiveRect ? overlayPrimitives : primitives, record);
}

void RendererHelpers::AddLine(const Vector3 &start, const Vector3 &end, u32 color)
{
    Enqueue(Segment(kHelperPrimitiveLine, start, end, nullptr, nullptr, 0.0f, color));
}

// The empty start of the pair is only a placeholder: with a null `end`, the line would run to that
// placeholder point.
void RendererHelpers::AddLineToObject(const Vector3 &start, Object *end, u32 color)
{
    Enqueue(Segment(kHelperPrimitiveLine, start, {}, nullptr, end, 0.0f, color));
}

void RendererHelpers::AddLineFromObject(Object *start, const Vector3 &end, u32 color)
{
    Enqueue(Segment(kHelperPrimitiveLine, {}, end, start, nullptr, 0.0f, color));
}

void RendererHelpers::AddLineBetweenObjects(Object *start, Object *end, u32 color)
{
    Enqueue(Segment(kHelperPrimitiveLine, {}, {}, start, end, 0.0f, color));
}

void RendererHelpers::AddTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, u32 color)
{
    HelperPrimitive record = Record(kHelperPrimitiveTriangle, color);
    record.points[0] = a;
    record.points[1] = b;
    record.points[2] = c;
    Enqueue(record);
}

void RendererHelpers::AddCircle(const Vector3 &center, const Vector3 &axis, f32 radius, u32 color)
{
    Enqueue(Circle(nullptr, center, axis, radius, color));
}

void RendererHelpers::AddCircleAtObject(Object *object, const Vector3 &axis, f32 radius, u32 color)
{
    Enqueue(Circle(object, {}, axis, radius, color));
}

void RendererHelpers::AddSphere(const Vector3 &center, f32 radius, u32 color)
{
    Enqueue(Sphere(nullptr, center, radius, color));
}

void RendererHelpers::AddSphereAtObject(Object *object, f32 radius, u32 color)
{
    Enqueue(Sphere(object, {}, radius, color));
}

void RendererHelpers::AddTube(const Vector3 &start, const Vector3 &end, f32 radius, u32 color)
{
    Enqueue(Segment(kHelperPrimitiveTube, start, end, nullptr, nullptr, radius, color));
}

void RendererHelpers::AddTubeToObject(const Vector3 &start, Object *end, f32 radius, u32 color)
{
    Enqueue(Segment(kHelperPrimitiveTube, start, {}, nullptr, end, radius, color));
}

void RendererHelpers::AddTubeFromObject(Object *start, const Vector3 &end, f32 radius, u32 color)
{
    Enqueue(Segment(kHelperPrimitiveTube, {}, end, start, nullptr, radius, color));
}

void RendererHelpers::AddTubeBetweenObjects(Object *start, Object *end, f32 radius, u32 color)
{
    Enqueue(Segment(kHelperPrimitiveTube, {}, {}, start, end, radius, color));
}

// `size` is the full extent along each axis, not half of it, and becomes the scale of the mesh.
void RendererHelpers::AddBox(const Vector3 &center, const Quaternion &rotation, const Vector3 &size,
                             u32 color)
{
    Enqueue(Box(kHelperPrimitiveBox, center, size, rotation, color));
}

void RendererHelpers::AddBoxCorners(const Vector3 &center, const Quaternion &rotation, const Vector3 &size,
                                    u32 color)
{
    Enqueue(Box(kHelperPrimitiveBoxCorners, center, size, rotation, color));
}

// The identity rotation only fills the record; aligned boxes are drawn from their two corners
// without it.
void RendererHelpers::AddAlignedBox(const Vector3 &minimum, const Vector3 &maximum, u32 color)
{
    Enqueue(Box(kHelperPrimitiveAlignedBox, minimum, maximum, {0.0f, 0.0f, 0.0f, 1.0f}, color));
}

void RendererHelpers::AddAlignedBoxCorners(const Vector3 &minimum, const Vector3 &maximum, u32 color)
{
    Enqueue(Box(kHelperPrimitiveAlignedBoxCorners, minimum, maximum, {0.0f, 0.0f, 0.0f, 1.0f}, color));
}

void RendererHelpers::AddRect(const Vector2 &first, const Vector2 &second, u32 color)
{
    HelperPrimitive record = Record(kHelperPrimitiveRect, color);
    record.corners[0] = first;
    record.corners[1] = second;
    Enqueue(record);
}

// Two places refer to the copy: `texts` owns it and the record borrows it. The owner is registered
// first, so a queued record never points at memory that nobody frees. A null text or any failed
// step leaves nothing queued.
void RendererHelpers::AddText(const char *text, const Vector2 &position, f32 halfHeight, u32 color)
{
    if (!text)
        return;
    // The record keeps the block's own copy, so a text that changes or dies before the flush
    // is never read.
    const size_t bytes = std::strlen(text) + 1;
    // The allocator takes a 32-bit size, so a longer text would wrap to a small block in the cast
    // and overrun it in the copy.
    if (bytes > 0xFFFFFFFFu)
        return;
    char *copy = static_cast<char *>(Memory::Alloc(u32(bytes), kMemMisc, __FILE__, __LINE__));
    if (!copy)
        return;
    std::memcpy(copy, text, bytes);
    if (texts.Add(copy) == kNoIndex)
    {
        Memory::Free(copy, u32(bytes));
        return;
    }
    HelperPrimitive record = Label(kHelperPrimitiveText, nullptr, 0, position, halfHeight, color);
    record.text = copy;
    // Enqueue would hide a failure, so the text goes to the overlay queue directly. On failure the
    // last entry of `texts` is still the one just added, and removing it before the free prevents
    // a second free in FreeTexts.
    if (!AppendToQueue(overlayPrimitives, record))
    {
        texts.RemoveAt(texts.count - 1);
        Memory::Free(copy, u32(bytes));
    }
}

void RendererHelpers::AddFloatLabel(f32 value, const Vector2 &position, f32 halfHeight, u32 color)
{
    Enqueue(Label(kHelperPrimitiveFloatLabel, &value, 1, position, halfHeight, color));
}

void RendererHelpers::AddIntLabel(s32 value, const Vector2 &position, f32 halfHeight, u32 color)
{
    HelperPrimitive record = Label(kHelperPrimitiveIntLabel, nullptr, 0, position, halfHeight, color);
    record.intValue = value;
    Enqueue(record);
}

// Kept as a separate kind, yet formatted and drawn just like the other integer label.
void RendererHelpers::AddIntLabel2(s32 value, const Vector2 &position, f32 halfHeight, u32 color)
{
    HelperPrimitive record = Label(kHelperPrimitiveIntLabel2, nullptr, 0, position, halfHeight, color);
    record.intValue = value;
    Enqueue(record);
}

void RendererHelpers::AddVector2Label(const Vector2 &value, const Vector2 &position, f32 halfHeight,
                                      u32 color)
{
    const f32 values[2] = {value.x, value.y};
    Enqueue(Label(kHelperPrimitiveVector2Label, values, 2, position, halfHeight, color));
}

void RendererHelpers::AddVector3Label(const Vector3 &value, const Vector2 &position, f32 halfHeight,
                                      u32 color)
{
    const f32 values[3] = {value.x, value.y, value.z};
    Enqueue(Label(kHelperPrimitiveVector3Label, values, 3, position, halfHeight, color));
}

// The block size is not stored but measured again, so a copy must keep its length: "Hip" was
// allocated as 4 bytes and is freed as 4. Text records still queued would be left with dangling
// pointers.
void RendererHelpers::FreeTexts()
{
    for (u32 i = 0; i < texts.count; ++i)
        Memory::Free(texts.items[i], u32(std::strlen(texts.items[i]) + 1));
    texts.Clear(false);
}

// World primitives go first so that the overlays land on top, each queue in the order it was
// filled. Drawing must not queue anything, because the record is passed by reference into the
// array's storage. The texts are freed last, once no record refers to them.
void RendererHelpers::FlushPrimitives()
{
    for (u32 i = 0; i < primitives.count; ++i)
        DrawPrimitive(primitives.items[i]);
    for (u32 i = 0; i < overlayPrimitives.count; ++i)
        DrawPrimitive(overlayPrimitives.items[i]);
    // The storage stays for the next frame.
    primitives.Clear(false);
    overlayPrimitives.Clear(false);
    FreeTexts();
}

// Each record sets up the shared primitive material, then its case either picks a mesh and builds
// `m`, or draws in 2D itself. The common tail draws the mesh. A case that leaves `mesh` at
// kHelperMeshCount skips that tail.
void RendererHelpers::DrawPrimitive(const HelperPrimitive &record)
{
    // Colours hold red in the top byte and alpha in the lowest: 0x40FF4088 gives an opacity of
    // 0x88, or 136.
    GFXMaterial *material = BeginImmediateDraw(kHelperMaterialPrimitive, u8(record.color & 0xFF));
    if (!material)
        return;
    GFXDevice *device = Device();
    // Matrices left from a skinned draw must not apply to the helper meshes.
    device->skinMatrices.Clear(false);
    // The colour is purely emissive and the other terms are black, so lighting does not tint the
    // helpers.
    material->emissive = record.color;
    material->ambient = 0x000000FFu;
    material->diffuse = 0x000000FFu;
    material->specular = 0x000000FFu;
    Matrix44 identity;
    identity.SetIdentity();
    device->SetModelMatrix(identity, nullptr);

    const Vector2 *corners = record.corners;
    // A kind drawn with a helper mesh names it here; the others draw on their own.
    u32 mesh = kHelperMeshCount;
    Matrix44 m;
    m.SetIdentity();
    switch (record.kind)
    {
    case kHelperPrimitiveLine:
    {
        // With both depth flags off, a line shows through whatever stands in front of it.
        device->SetDepthState(false, false);
        const Vector3 start = Resolve(record.objects[0], record.points[0]);
        const Vector3 end = Resolve(record.objects[1], record.points[1]);
        // Coinciding ends leave `mesh` unset, so nothing is drawn.
        if (start.x == end.x && start.y == end.y && start.z == end.z)
            break;
        mesh = kHelperMeshDiagonal;
        PlaceAt(m, start);
        // This relies on a mesh running from (0, 0, 0) to (1, 1, 1). From (1, 2, 3) to (4, 2, 5)
        // the scale is (3, 0, 2), which takes the far corner to the end; negative differences work
        // as well.
        m.ScaleAxes(end - start);
        break;
    }
    case kHelperPrimitiveCircle:
    {
        const Vector3 center = Resolve(record.objects[0], record.points[0]);
        mesh = kHelperMeshCircle;
        // The frame looks along the circle's axis, so the mesh has to lie in the plane across it,
        // with radius 1.
        m.SetLookTowards(center, center + record.axis, UpFor(record.axis));
        m.ScaleUniform(record.radius);
        break;
    }
    case kHelperPrimitiveSphere:
        mesh = kHelperMeshSphere;
        PlaceAt(m, Resolve(record.objects[0], record.points[0]));
        m.ScaleUniform(record.radius);
        break;
    case kHelperPrimitiveTube:
    {
        const Vector3 start = Resolve(record.objects[0], record.points[0]);
        const Vector3 end = Resolve(record.objects[1], record.points[1]);
        // Besides having nothing to show, a tube of length 0 would divide by zero below.
        if (start.x == end.x && start.y == end.y && start.z == end.z)
            break;
        mesh = kHelperMeshCylinder;
        const Vector3 along = end - start;
        const f32 length = along.GetLength();
        m.SetLookTowards(start, end, UpFor(along * (1.0f / length)));
        // The frame's Z runs along the tube, so only Z takes the length. From the origin to (0, 4,
        // 0) with radius 0.5, UpFor gives (0, 0, 1) and the scale is (0.5, 0.5, 4).
        m.ScaleAxes({record.radius, record.radius, length});
        break;
    }
    case kHelperPrimitiveBox:
    case kHelperPrimitiveBoxCorners:
        mesh = record.kind == kHelperPrimitiveBox ? kHelperMeshCube3 : kHelperMeshBoxCorners;
        m.SetFromTranslationRotationScale(record.points[0], record.rotation, record.points[1]);
        break;
    case kHelperPrimitiveAlignedBox:
    case kHelperPrimitiveAlignedBoxCorners:
        mesh = record.kind == kHelperPrimitiveAlignedBox ? kHelperMeshCube3 : kHelperMeshBoxCorners;
        m.ScaleAxes(record.points[1] - record.points[0]);
        // The cube is centred on its origin, so it goes to the midpoint: corners (0, 0, 0) and (2,
        // 4, 6) give a scale of (2, 4, 6) at (1, 2, 3).
        PlaceAt(m, (record.points[0] + record.points[1]) * 0.5f);
        break;
    case kHelperPrimitiveRect:
        device->Begin2D(false, 1.0f);
        device->Draw2DQuad(&corners[0], &corners[1], 0.0f, true, record.color, 0, nullptr, 0.0f, 0.0f, 0.0f,
                           0.0f, 0.0f, 0.0f, 1.0f, 1.0f, false, false, true);
        device->End2D();
        break;
    case kHelperPrimitiveText:
    case kHelperPrimitiveFloatLabel:
    case kHelperPrimitiveIntLabel:
    case kHelperPrimitiveIntLabel2:
    case kHelperPrimitiveVector2Label:
    case kHelperPrimitiveVector3Label:
    {
        char buffer[32];
        const char *text = LabelText(record, buffer, sizeof(buffer));
        const Vector2 at = corners[0];
        const f32 h = record.halfHeight;
        // The rectangle reaches 1 to either side of the position and `h` above and below it, so
        // the height sets the text's size. At (0.5, 0.2) with 0.025 it spans (-0.5, 0.175) to
        // (1.5, 0.225).
        const Vector2 lo = {at.x - 1.0f, at.y - h}, hi = {at.x + 1.0f, at.y + h};
        device->Begin2D(false, 1.0f);
        // The whole rectangle high.
        DrawPlainText(lo, hi, text, record.color, 1.0f);
        device->End2D();
        break;
    }
    default:
        // Triangles, and any kind this block does not know, draw nothing.
        break;
    }
    // A world kind whose mesh could not be made draws nothing rather than binding null.
    if (mesh < kHelperMeshCount && BindHelperMesh(mesh))
        DrawHelperAt(m);
    // The material is shared, so its opacity is restored for the next user. Cases must therefore
    // leave with break, not return.
    material->opacity = 255;
}
