// GFXPolygonTrailInstance: one trail emitter on an object: a ring of points, each holding the
// world positions of the two anchors when it was dropped. Main thread only.
#pragma once

#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXStopwatch.h"

class File;
class GFXPolygonTrail;
class ResourceReferenceList;
class Transform;

struct GFXTrailPoint
{
    // 1: the strip ends at this point.
    u8 cut;
    f32 age;
    Vector3 anchor0;
    Vector3 anchor1;
};

class GFXPolygonTrailInstance : public GFXStopwatch
{
  public:
    enum State : u32
    {
        kStatePaused = 2,
        kStateResetPending = 4,
    };

    GFXPolygonTrailInstance();
    ~GFXPolygonTrailInstance() override;
    GFXPolygonTrailInstance(const GFXPolygonTrailInstance &) = delete;
    GFXPolygonTrailInstance &operator=(const GFXPolygonTrailInstance &) = delete;

    void SetTrail(GFXPolygonTrail *value);
    GFXPolygonTrail *GetTrail() const { return trail; }
    bool Load(File &file);
    bool Save(File &file);
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified);

    void Start();
    void Pause();
    void Stop();
    // The frame step; true while the trail has points.
    bool Update(f32 dt);
    void Reset();
    bool AllocatePoints();
    void FreePoints();
    void Emit(f32 dt);
    void UpdateBounds(f32 blend);

    u32 GetState() const { return state; }
    const GFXTrailPoint *GetPoints() const { return points; }
    u16 GetCapacity() const { return capacity; }
    u16 GetCount() const { return count; }
    u16 GetHead() const { return head; }
    const Vector3 &GetBoundsMin() const { return boundsMin; }
    const Vector3 &GetBoundsMax() const { return boundsMax; }
    void SetOwner(Transform *value) { owner = value; }

    Vector3 anchor0;
    Vector3 anchor1;

  private:
    Vector3 ToWorld(const Vector3 &anchor) const;

    u32 state;
    GFXPolygonTrail *trail;
    GFXTrailPoint *points;
    u16 capacity;
    u16 count;
    u16 head;
    f32 emissionTimer;
    Transform *owner;
    Vector3 boundsMin;
    Vector3 boundsMax;
};
