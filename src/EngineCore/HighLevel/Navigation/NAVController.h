// NAVController: moves one object along paths over its scene's navigation mesh, reserving
// the nodes it stands on and heads for so that other controllers route around it.
#pragma once

#include <cfloat>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class File;
class Object;
class SceneNavigationManager;

// Owned by its object, which allocates it, sets `owner` and frees it. Node indices at or
// above the mesh's node count are taken as -1.
class NAVController
{
  public:
    NAVController() = default;
    ~NAVController();
    NAVController(const NAVController &) = delete;
    NAVController &operator=(const NAVController &) = delete;

    // One walking step of dt seconds; nothing for dt <= 1e-6 or an owner outside a scene.
    void Update(f32 dt);
    // Places the owner on the node (heightOffset above it); -1 leaves it unplaced.
    void SetCurrentNode(s32 node);
    // Accepts a target of the current node's cluster; false (and target -1) otherwise.
    bool SetTargetNode(s32 node);
    // Stores the limit and cuts the path to it.
    void SetPathMaxLength(f32 length);
    void SetWaitTimeout(f32 seconds) { waitTimeout = seconds; }
    // Stores the offset and moves an owner in a scene by the change.
    void SetHeightOffset(f32 h);
    // Places the owner on the mesh node nearest to it.
    void SetNearestNode();
    // Gives up the reserved nodes and the path and restores the default settings; the
    // object calls it when it leaves its scene and when it is reset.
    void Reset();
    // Takes the source's settings (acceleration, speed limit, height offset, path limit and
    // wait timeout); false for a null source.
    bool CopyFrom(const NAVController *source);
    // The controller's block in the object record: an empty chunk (nothing is stored);
    // Load steps over the block by its length.
    bool Save(File &file);
    bool Load(File &file);

    // The point between the current and next node at the current progress: Catmull-Rom in
    // x and z through the previous, current, next and following nodes, straight in y.
    Vector3 GetCurvePoint();

    Object *owner = nullptr;
    // Goal first: entry 0 is the target, the last entry the node headed for.
    Array<u32> path;
    f32 speed = 0.0f;
    f32 progress = 0.0f;
    s32 previousNode = -1;
    s32 currentNode = -1;
    s32 nextNode = -1;
    s32 targetNode = -1;
    f32 acceleration = 1.0f;
    f32 speedLimit = 10.0f;
    Vector3 velocity = {0, 0, 0};
    f32 targetDistance = 0.0f;
    f32 heightOffset = 0.0f;
    f32 pathMaxLength = FLT_MAX;
    s32 cluster = -1;
    f32 waitTimeout = 1.0f;
    f32 waitTime = 0.0f;

  private:
    SceneNavigationManager *GetMesh() const;
    // The index when it names a node of the mesh, else -1.
    s32 CheckNode(const SceneNavigationManager *mesh, s32 node) const;
    void SetInUse(SceneNavigationManager *mesh, s32 node, bool inUse);
    void TrimPath();
    // Speed and velocity zero; after more than waitTimeout seconds the path is dropped.
    void Wait(f32 dt);
    // Reserves n as the next node, or waits when another controller holds it.
    bool ReserveNext(SceneNavigationManager *mesh, u32 n, f32 dt);
    bool WalkStep(SceneNavigationManager *mesh, f32 dt);
};
