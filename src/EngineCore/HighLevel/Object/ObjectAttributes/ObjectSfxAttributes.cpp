// ObjectSfxAttributes: the effect lists, the frame step, the box, the copy and the record
// block.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace
{
// Owns the particle emitters and polygon trails of an object through two lists of pointers, which
// adding, copying and loading fill and the two remove methods empty. Each instance gets the
// owner's transform before it enters a list, so its placement stays local to the object. The frame
// step advances the instances and marks the owner's bounds out of date while one reports activity;
// the box is rebuilt from placements and live bounds when asked for. Saving and loading share one
// layout: a count byte and its streams for emitters, then the same for trails.
const u32 kSinceTrails = 25;

// Grows the box by a point; the first point starts it.
void Include(BoundingBox &box, bool &started, const Vector3 &p)
{
    if (!started)
        box.min = box.max = p;
    else
        box.AddPoint(p);
    started = true;
}

// The first corner goes through the point version because it may have to start the box; after that
// the box exists and the second corner only has to grow it.
void Include(BoundingBox &box, bool &started, const Vector3 &min, const Vector3 &max)
{
    Include(box, started, min);
    box.AddPoint(max);
}

// A count byte, then that many instance streams; an instance that cannot be made or read is
// left out and the next one is read.
template <typename Instance, u32 category>
void LoadInstances(File &file, Transform *owner, Array<Instance *, category> &list)
{
    u8 count = 0;
    file.ReadByte(&count);
    for (u32 i = 0; i < count; ++i)
    {
        Instance *instance = QEL_NEW(Instance, category);
        if (!instance)
        {
            // The stream is one chunk: stepping over it keeps the next one in reach.
            file.SkipChunk();
            continue;
        }
        if (!instance->Load(file))
        {
            QEL_DELETE(instance);
            continue;
        }
        instance->SetOwner(owner);
        // Until the list takes it, the instance belongs to this function, so a failed add has to
        // destroy it here.
        if (list.Add(instance) == kNoIndex)
            QEL_DELETE(instance);
    }
}
} // namespace

ObjectSfxAttributes::~ObjectSfxAttributes()
{
    RemoveAllParticleSystems();
    RemoveAllPolygonTrails();
    emitters.Clear(true);
    trails.Clear(true);
}

Transform *ObjectSfxAttributes::GetOwnerTransform() const
{
    return owner ? &owner->transform : nullptr;
}

// The instance is set up before it joins the list, and a failed add destroys it, so the caller
// gets either a listed instance or null. The list keeps ownership of what is returned.
GFXParticleSystemInstance *ObjectSfxAttributes::AddParticleSystem(GFXParticleSystem *system)
{
    GFXParticleSystemInstance *instance = QEL_NEW(GFXParticleSystemInstance, kMemParticles);
    if (!instance)
        return nullptr;
    instance->SetSystem(system);
    instance->SetOwner(GetOwnerTransform());
    if (emitters.Add(instance) == kNoIndex)
    {
        QEL_DELETE(instance);
        return nullptr;
    }
    return instance;
}

GFXPolygonTrailInstance *ObjectSfxAttributes::AddPolygonTrail(GFXPolygonTrail *trail)
{
    GFXPolygonTrailInstance *instance = QEL_NEW(GFXPolygonTrailInstance, kMemTrails);
    if (!instance)
        return nullptr;
    instance->SetTrail(trail);
    instance->SetOwner(GetOwnerTransform());
    if (trails.Add(instance) == kNoIndex)
    {
        QEL_DELETE(instance);
        return nullptr;
    }
    return instance;
}

void ObjectSfxAttributes::RemoveAllParticleSystems()
{
    // The pointer leaves the list before the instance is destroyed, so the list never holds a dead
    // entry.
    while (emitters.count)
    {
        GFXParticleSystemInstance *instance = emitters.items[0];
        emitters.RemoveAt(0);
        QEL_DELETE(instance);
    }
}

void ObjectSfxAttributes::RemoveAllPolygonTrails()
{
    while (trails.count)
    {
        GFXPolygonTrailInstance *instance = trails.items[0];
        trails.RemoveAt(0);
        QEL_DELETE(instance);
    }
}

void ObjectSfxAttributes::MarkBoundsDirty()
{
    if (!owner)
        return;
    owner->state |= Object::kStateBoundsDirty;
    if (Object *parent = owner->GetParent())
        SetObjectTransformDirty(parent, true, false);
    changed = 1;
}

void ObjectSfxAttributes::Update(f32 seconds)
{
    // Cleared first, so that the flag speaks for this step alone; MarkBoundsDirty sets it again
    // when an effect reports activity.
    changed = 0;
    Scene *scene = owner ? owner->GetScene() : nullptr;
    for (u32 i = 0; i < emitters.count; ++i)
    {
        if (emitters.items[i]->Update(seconds, scene))
            MarkBoundsDirty();
    }
    for (u32 i = 0; i < trails.count; ++i)
    {
        if (trails.items[i]->Update(seconds))
            MarkBoundsDirty();
    }
}

void ObjectSfxAttributes::Reset()
{
    // Each emitter waits for the particle updater before it lets go of its particles.
    for (u32 i = 0; i < emitters.count; ++i)
        emitters.items[i]->Reset();
    for (u32 i = 0; i < trails.count; ++i)
        trails.items[i]->Reset();
    changed = 0;
}

// Works on a copy, so out is untouched when there are no effects. Two emitters at world (0, 0, 0)
// and (4, 0, 0) without particles give the box between these two points.
bool ObjectSfxAttributes::GetBoundingBox(BoundingBox &out)
{
    const Transform *transform = GetOwnerTransform();
    bool started = false;
    BoundingBox box = out;
    for (u32 i = 0; i < emitters.count; ++i)
    {
        const GFXParticleSystemInstance *emitter = emitters.items[i];
        Vector3 position = emitter->position;
        if (transform)
            transform->LocalToGlobal(position, true, true, true, true);
        Include(box, started, position);
        // The live bounds are merged without the transform, as world coordinates, unlike the
        // placement above. Without live particles only the placement counts.
        if (emitter->GetLiveCount())
            Include(box, started, emitter->GetBoundsMin(), emitter->GetBoundsMax());
    }
    for (u32 i = 0; i < trails.count; ++i)
    {
        const GFXPolygonTrailInstance *trail = trails.items[i];
        // Anchors are taken by value because LocalToGlobal overwrites its argument; the stored
        // anchors have to stay local.
        for (Vector3 anchor : {trail->anchor0, trail->anchor1})
        {
            if (transform)
                transform->LocalToGlobal(anchor, true, true, true, true);
            Include(box, started, anchor);
        }
        if (trail->GetCount())
            Include(box, started, trail->GetBoundsMin(), trail->GetBoundsMax());
    }
    if (!started)
        return false;
    out = box;
    return true;
}

bool ObjectSfxAttributes::CopyFrom(const Object &source)
{
    // The old effects go first, so a source without this attribute leaves the object with none and
    // still counts as success.
    RemoveAllParticleSystems();
    RemoveAllPolygonTrails();
    const ObjectSfxAttributes *other =
        static_cast<const ObjectSfxAttributes *>(source.GetAttribute(Object::kKindSfx));
    if (!other)
        return true;
    for (u32 i = 0; i < other->emitters.count; ++i)
    {
        const GFXParticleSystemInstance *from = other->emitters.items[i];
        // Only the system and the placement are carried over, not the running particles; an
        // instance that cannot be made is skipped.
        if (GFXParticleSystemInstance *to = AddParticleSystem(from->GetSystem()))
        {
            to->position = from->position;
            to->rotation = from->rotation;
        }
    }
    for (u32 i = 0; i < other->trails.count; ++i)
    {
        const GFXPolygonTrailInstance *from = other->trails.items[i];
        if (GFXPolygonTrailInstance *to = AddPolygonTrail(from->GetTrail()))
        {
            to->anchor0 = from->anchor0;
            to->anchor1 = from->anchor1;
        }
    }
    return true;
}

bool ObjectSfxAttributes::ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                                  bool)
{
    bool added = false;
    // The call has to stand left of the ||: the other way round, the first success would
    // short-circuit and the remaining effects would not be asked.
    for (u32 i = 0; i < emitters.count; ++i)
        added = emitters.items[i]->GetReferencedResources(type, list, onlyModified) || added;
    for (u32 i = 0; i < trails.count; ++i)
        added = trails.items[i]->GetReferencedResources(type, list, onlyModified) || added;
    return added;
}

bool ObjectSfxAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // The counts are single bytes: a longer list would leave streams the reader never
    // expects, so only the first 255 of each are written.
    const u32 emitterCount = emitters.count < kMaxStoredEffects ? emitters.count : kMaxStoredEffects;
    const u32 trailCount = trails.count < kMaxStoredEffects ? trails.count : kMaxStoredEffects;
    if (emitterCount < emitters.count || trailCount < trails.count)
        Log::WarningF(kLogLoadSave,
                      "Only the first %u particle emitters and %u trails of an object are saved",
                      kMaxStoredEffects, kMaxStoredEffects);
    // The limit makes the cast exact: 300 emitters are written as 255, where casting 300 itself
    // would store 44 and put the reader out of step.
    file.WriteByte((u8)emitterCount);
    for (u32 i = 0; i < emitterCount; ++i)
        emitters.items[i]->Save(file);
    // Written even when zero, because the reader expects this byte after the emitters.
    file.WriteByte((u8)trailCount);
    for (u32 i = 0; i < trailCount; ++i)
        trails.items[i]->Save(file);
    file.EndWriteChunk();
    return true;
}

bool ObjectSfxAttributes::Load(File &file, u32 recordVersion)
{
    if (!file.EnterReadChunk())
        return false;
    LoadInstances<GFXParticleSystemInstance, kMemParticles>(file, GetOwnerTransform(), emitters);
    // A record of version 24 ends after its emitters, so looking for a trail count there would run
    // past its data.
    if (recordVersion >= kSinceTrails)
        LoadInstances<GFXPolygonTrailInstance, kMemTrails>(file, GetOwnerTransform(), trails);
    file.EndReadChunk();
    return true;
}
