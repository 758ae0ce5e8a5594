// ObjectSfxAttributes: the particle emitters and polygon trails of an object, placed relative
// to its transform, advanced every frame, and keeping the object's bounds in step with them.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

class GFXParticleSystem;
class GFXParticleSystemInstance;
class GFXPolygonTrail;
class GFXPolygonTrailInstance;
class Transform;

class ObjectSfxAttributes : public ObjectAttribute
{
  public:
    // The record stores each count in one byte.
    static constexpr u32 kMaxStoredEffects = 255;

    ObjectSfxAttributes() = default;
    // Destroys every emitter and trail.
    ~ObjectSfxAttributes() override;

    // One chunk: the emitter count and streams, then (from record version 25) the trail
    // count and streams. An entry that cannot be made or read is left out.
    bool Load(File &file, u32 recordVersion) override;
    // At most the first 255 emitters and 255 trails, with a warning for the rest.
    bool Save(File &file) override;
    // The source's emitters and trails, each with its placement.
    bool CopyFrom(const Object &source) override;
    // Each emitter's references, then each trail's.
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                 bool skipModel) override;
    void Reset() override;
    // Advances every effect; while one is alive the owner's bounds go out of date.
    void Update(f32 seconds) override;
    // Each emitter's world position and particle box, each trail's anchors and point box;
    // false without effects.
    bool GetBoundingBox(BoundingBox &out) override;

    // A new instance following the owner, appended; null when it cannot be made.
    GFXParticleSystemInstance *AddParticleSystem(GFXParticleSystem *system);
    GFXPolygonTrailInstance *AddPolygonTrail(GFXPolygonTrail *trail);
    void RemoveAllParticleSystems();
    void RemoveAllPolygonTrails();

    u32 GetParticleSystemCount() const { return emitters.count; }
    GFXParticleSystemInstance *GetParticleSystemAt(u32 index) const
    {
        return index < emitters.count ? emitters.items[index] : nullptr;
    }
    u32 GetPolygonTrailCount() const { return trails.count; }
    GFXPolygonTrailInstance *GetPolygonTrailAt(u32 index) const
    {
        return index < trails.count ? trails.items[index] : nullptr;
    }

    // 1 when an effect was alive at the last update.
    u8 changed = 0;

  private:
    // The owner's transform, which every instance follows.
    Transform *GetOwnerTransform() const;
    void MarkBoundsDirty();

    Array<GFXParticleSystemInstance *, kMemParticles> emitters;
    Array<GFXPolygonTrailInstance *, kMemTrails> trails;
};
