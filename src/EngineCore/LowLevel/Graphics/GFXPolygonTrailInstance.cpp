// GFXPolygonTrailInstance: dropping, ageing and expiring points, the bounds and the record.
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

namespace
{
// The version byte of the trail record.
const u8 kRecordVersion = 1;

} // namespace

// The points form a ring: head is the index of the oldest, count the number alive, and the newest
// sits at (head + count - 1) % capacity. No ring exists until Update finds a trail and allocates
// one.
GFXPolygonTrailInstance::GFXPolygonTrailInstance()
    : anchor0{0.0f, 0.0f, 0.0f}, anchor1{0.0f, 0.0f, -1.0f}, state(0), trail(nullptr), points(nullptr),
      capacity(0), count(0), head(0), emissionTimer(0.0f),
      owner(nullptr), boundsMin{0.0f, 0.0f, 0.0f}, boundsMax{0.0f, 0.0f, 0.0f}
{
}

GFXPolygonTrailInstance::~GFXPolygonTrailInstance()
{
    SetTrail(nullptr);
    FreePoints();
}

// Swaps the counted reference but leaves the ring's memory to Update, which resizes it when
// maxPoints differs. The auto-start flag is read only here, so changing it on a trail already
// assigned does not pause or start this instance.
void GFXPolygonTrailInstance::SetTrail(GFXPolygonTrail *value)
{
    if (value == trail)
        return;
    if (value)
        value->AddRef();
    if (trail)
        trail->Release();
    trail = value;
    if (trail && !(trail->trailFlags & GFXPolygonTrail::kFlagAutoStart))
    {
        count = 0;
        state |= kStatePaused | kStateResetPending;
    }
}

// False means either that the chunk could not be opened or that no trail was found by name. In the
// second case the anchors are still read and a trail set earlier stays.
bool GFXPolygonTrailInstance::Load(File &file)
{
    if (!file.BeginReadChunk())
        return false;
    u8 version = 0;
    file.ReadByte(&version);
    String trailName;
    file.ReadString(trailName);
    bool found = false;
    if (trailName.GetLength() > 1)
    {
        Resource *resource = ResourceFactory::GetStoredResource(kResourcePolygonTrail, trailName);
        if (resource)
        {
            SetTrail(static_cast<GFXPolygonTrail *>(resource));
            // SetTrail holds its own reference, so the one from the lookup is given back.
            resource->Release();
            found = true;
        }
    }
    file.ReadVector3(&anchor0.x);
    file.ReadVector3(&anchor1.x);
    file.EndReadChunk();
    return found;
}

bool GFXPolygonTrailInstance::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteByte(kRecordVersion);
    file.WriteString(trail ? Resource::GetWrittenName(trail->GetName()) : String());
    file.WriteVector3(&anchor0.x);
    file.WriteVector3(&anchor1.x);
    file.EndWriteChunk();
    return true;
}

bool GFXPolygonTrailInstance::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out,
                                                     bool onlyModified)
{
    if (!trail)
        return false;
    bool added = false;
    if (typeFilter == Resource::kAllTypes || typeFilter == kResourcePolygonTrail)
        added = out.AddResource(*trail, onlyModified);
    // The call stands before "|| added" so that short-circuiting cannot skip the trail's texture
    // when the trail itself was added.
    return trail->GetReferencedResources(typeFilter, out, onlyModified) || added;
}

void GFXPolygonTrailInstance::Start()
{
    state &= ~(u32)kStatePaused;
}

// Stops new drops while Update keeps ageing the old points, so the trail runs out by itself. The
// cut on the newest point ends the strip there and keeps that point from following the emitter
// after Start.
void GFXPolygonTrailInstance::Pause()
{
    state |= kStatePaused;
    if (count)
        points[(head + count - 1) % capacity].cut = 1;
}

// Hides the points at once but keeps their memory; the rest of the reset waits for the next
// Update. A Start before then clears only the pause, so that Update resets and dropping resumes on
// the one after.
void GFXPolygonTrailInstance::Stop()
{
    count = 0;
    state |= kStatePaused | kStateResetPending;
}

Vector3 GFXPolygonTrailInstance::ToWorld(const Vector3 &anchor) const
{
    Vector3 world = anchor;
    if (owner)
        owner->LocalToGlobal(world, true, true, true, true);
    return world;
}

// Overwrites the pointer without freeing it, so an existing ring must go through FreePoints first.
// On failure capacity stays 0, which makes Update try again on its next call.
bool GFXPolygonTrailInstance::AllocatePoints()
{
    const u16 n = trail ? trail->maxPoints : 0;
    points = nullptr;
    capacity = 0;
    if (!n)
        return false;
    points = static_cast<GFXTrailPoint *>(
        Memory::Alloc((u32)(n * sizeof(GFXTrailPoint)), kMemTrails, __FILE__, __LINE__));
    if (!points)
        return false;
    capacity = n;
    return true;
}

void GFXPolygonTrailInstance::FreePoints()
{
    // The size is computed from capacity, so the memory must be freed before capacity is cleared.
    if (points)
        Memory::Free(points, (u32)(capacity * sizeof(GFXTrailPoint)));
    points = nullptr;
    capacity = count = head = 0;
}

void GFXPolygonTrailInstance::Reset()
{
    emissionTimer = 0.0f;
    count = 0;
    head = 0;
    // With count already 0 this takes the empty branch and sets the bounds to the two anchors,
    // discarding the old bounds.
    UpdateBounds(1.0f);
    state &= ~(u32)kStateResetPending;
}

// Drops at most one point per call, however long the step. Needs a trail and a ring with capacity
// above 0, which Update checks first.
void GFXPolygonTrailInstance::Emit(f32 dt)
{
    emissionTimer += dt;
    if (emissionTimer <= trail->emissionInterval)
        return;
    // Time beyond the interval is dropped with the restart.
    emissionTimer = 0.0f;
    // When the ring is full this is the oldest slot: capacity 4, head 1 and count 4 give index 1,
    // then count returns to 4 and head moves to 2.
    const u32 index = ((u32)head + count) % capacity;
    if (++count > capacity)
    {
        count = capacity;
        head = (u16)(head + 1 == capacity ? 0 : head + 1);
    }
    GFXTrailPoint &point = points[index];
    point.cut = 0;
    point.age = 0.0f;
    point.anchor0 = ToWorld(anchor0);
    point.anchor1 = ToWorld(anchor1);
}

bool GFXPolygonTrailInstance::Update(f32 dt)
{
    if (!trail)
    {
        FreePoints();
        return count != 0;
    }
    if (capacity != trail->maxPoints || !points)
    {
        if (capacity != trail->maxPoints)
            FreePoints();
        // A new ring holds no points yet, so this step only resets; dropping begins with the next
        // Update.
        if (AllocatePoints())
            Reset();
        return count != 0;
    }
    if (state & kStateResetPending)
    {
        Reset();
        return count != 0;
    }
    const bool paused = (state & kStatePaused) != 0;
    if (!paused)
        Emit(dt);
    if (!count)
        return false;
    // Age in ring order from the oldest; an expired point moves the head past it.
    const u32 firstEnd = (u32)head + count < capacity ? (u32)head + count : capacity;
    const u32 wrapped = (u32)head + count > capacity ? (u32)head + count - capacity : 0;
    // The live points as up to two index runs, fixed before the loop changes head and count.
    // Capacity 32, head 30 and count 5 give 30 to 31, then 0 to 2.
    const u32 lifeEnds[2][2] = {{head, firstEnd}, {0, wrapped}};
    for (const auto &range : lifeEnds)
    {
        for (u32 i = range[0]; i < range[1]; ++i)
        {
            GFXTrailPoint &point = points[i];
            point.age += dt;
            if (point.age > trail->pointLifeTime && count)
            {
                // Points lie in order of age, so the expired ones come first and moving head past
                // each leaves no gap.
                head = (u16)(i + 1 >= capacity ? 0 : i + 1);
                --count;
            }
        }
    }
    // The index of the newest point below needs at least one live point.
    if (!count)
        return false;
    GFXTrailPoint &newest = points[((u32)head + count - 1) % capacity];
    if (!paused && !newest.cut)
    {
        // The newest end follows the emitter between drops.
        newest.anchor0 = ToWorld(anchor0);
        newest.anchor1 = ToWorld(anchor1);
    }
    UpdateBounds(dt);
    return count != 0;
}

// Estimates the box from 16 random picks, so the cost does not grow with the number of points. The
// previous bounds are fed into the result together with blend.
void GFXPolygonTrailInstance::UpdateBounds(f32 blend)
{
    const Vector3 a = ToWorld(anchor0), b = ToWorld(anchor1);
    if (!count)
    {
        BoundingBox anchors{a, a};
        anchors.AddPoint(b);
        boundsMin = anchors.min;
        boundsMax = anchors.max;
        return;
    }
    BoundingBox box{points[head].anchor0, points[head].anchor0};
    for (u32 i = 0; i < 16; ++i)
    {
        u32 w = 0;
        if (count == 2)
            w = 1;
        else if (count > 2)
            w = Math::SaturateToUInt(1.0f + (f32)(count - 2) * Random::NextFloat());
        // Keeps the pick among the live points; with a single point it is 0.
        if (w >= count)
            w = count - 1;
        const GFXTrailPoint &point = points[(head + w) % capacity];
        box.AddPoint(point.anchor0);
        box.AddPoint(point.anchor1);
    }
    BoundingBox bounds{boundsMin, boundsMax};
    bounds.Follow(box, blend);
    boundsMin = bounds.min;
    boundsMax = bounds.max;
}
