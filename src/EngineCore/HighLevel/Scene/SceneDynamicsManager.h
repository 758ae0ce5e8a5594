// SceneDynamicsManager: the physics world of a scene: its bodies' world, collision space,
// contacts and the fixed-step integration.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

#include <cstddef>

struct dxWorld;
struct dxSpace;
struct dxJointGroup;
struct dxGeom;
struct dxTriMeshData;

class DYNController;
class File;
class GFXMeshSubset;
class Object;
class Scene;
struct Segment;

// One static triangle-mesh geom of the world, owned by the manager and listed by the
// collider attribute of its owner, on which it holds one reference (no owner for a terrain
// chunk). The library reads the two arrays for as long as the geom lives.
struct ColliderGeomRecord
{
    Object *owner;
    dxGeom *geom;
    dxTriMeshData *meshData;
    Array<Vector3, kMemDynamics> vertices;
    Array<u32, kMemDynamics> indices;
    // The mesh subset of the owner's shape, or the terrain chunk.
    u32 index;
};

// Owned by its scene, which makes it, tells it the scene and destroys it.
class SceneDynamicsManager
{
  public:
    SceneDynamicsManager();
    ~SceneDynamicsManager();
    SceneDynamicsManager(const SceneDynamicsManager &) = delete;
    SceneDynamicsManager &operator=(const SceneDynamicsManager &) = delete;

    // Process-wide start and close of the physics library; the kernel calls them once.
    // The memory hooks are installed before the library allocates anything, so every block
    // it frees went through the same allocator.
    static void InitPhysicsLibrary();
    static void ShutdownPhysicsLibrary();
    static bool IsPhysicsLibraryReady();
    // "ODE Configuration :" then every word of the library's configuration text.
    static void LogPhysicsConfiguration();

    // The library's memory hooks: blocks carry a 16-byte header holding their size, so the
    // library gets 16-byte-aligned memory for its double-precision data.
    static void *PhysicsAlloc(size_t size);
    static void *PhysicsRealloc(void *block, size_t oldSize, size_t newSize);
    static void PhysicsFree(void *block, size_t size);

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Settings. The gravity reaches the world only when it changes; a step that is not a
    // positive finite number is refused (false, the stored step stays); the iterations
    // are limited to [1, 100].
    void SetGravity(const Vector3 &value);
    bool SetTimeStep(f32 value);
    void SetIterationsPerStep(u32 value);
    const Vector3 &GetGravity() const { return gravity; }
    f32 GetTimeStep() const { return timeStep; }
    u32 GetIterationsPerStep() const { return iterationsPerStep; }
    f32 GetAccumulator() const { return accumulator; }

    // The scene file's physics block: one byte, written 1 and ignored when read. Load
    // fails on a truncated block.
    bool Save(File &file) const;
    bool Load(File &file);

    // One frame of physics; the scene update calls it before any activation decision.
    void Update(f32 frameTime);
    // A fresh world, emptied of every geometry; the scene's clear calls it once its objects
    // are gone.
    void ResetWorld();
    // The stored settings back to their defaults, after every object of the scene was reset.
    void Reinitialize();

    // Static collider geometry of objects with the shape and collider attributes.
    void BuildColliderGeoms(Object *object);
    // One record over the given triangles (the owner's scaled local shape), placed at the
    // owner's global pose and listed by its collider attribute; null when there is no world,
    // no triangle or no memory. The caller holds the collider lock.
    ColliderGeomRecord *AddColliderGeom(Object *owner, u32 index, const Vector3 *vertices, u32 vertexCount,
                                        const u32 *indices, u32 indexCount);
    // Destroys every record the object's collider attribute lists.
    void RemoveColliderGeoms(Object *object);
    // Nothing for a record the manager does not hold.
    void UpdateColliderGeomTransform(ColliderGeomRecord *record);
    void SetColliderGeomEnabled(ColliderGeomRecord *record, bool enabled);
    u32 GetColliderGeomCount() const { return colliderGeoms.values.count; }

    // Static geometry of the terrain's chunks, when the terrain asks for it (flag 0x20). A
    // chunk with fewer than two samples per side gets no geom.
    void BuildTerrainChunkGeom(u32 chunk);
    void RemoveTerrainChunkGeom(u32 chunk);
    // Every chunk again, in index order; nothing without a world.
    void RebuildTerrainGeoms();
    u32 GetTerrainGeomCount() const { return terrainGeoms.values.count; }
    ColliderGeomRecord *GetTerrainGeom(u32 chunk) const;

    // The nearest hit of the segment: false when there is no query ray, no geometry, or the
    // segment is not longer than 1e-6. The distance is measured from the segment's start and
    // is the segment's length when nothing is hit. The surface ID is the one of the hit
    // subset's material (0 without one).
    bool RayCastFirstCollider(const Segment &segment, Object **hit, Vector3 &point, Vector3 &normal,
                              f32 &distance, u8 &surfaceID);
    // Only subsets whose material has the surface ID take part.
    bool RayCastFirstColliderWithSurfaceID(const Segment &segment, Object **hit, Vector3 &point,
                                           Vector3 &normal, f32 &distance, u8 surfaceID);
    // The terrain's chunk geoms; the surface ID is always 0.
    bool RayCastFirstTerrainChunk(const Segment &segment, u32 &chunkIndex, Vector3 &point, Vector3 &normal,
                                  f32 &distance, u8 &surfaceID);
    // Casts a ray against each collider geometry and gives the first contact's normal (not
    // the nearest); true on a hit. Callers off the main thread hold the collider lock. The
    // ray is a geom of its own outside the space, so that a cast from the particle thread
    // never touches the space while the main thread steps or queries it.
    bool RayCastAnyCollider(const Vector3 &origin, const Vector3 &direction, f32 length, Vector3 &normal);
    // Guards the collider geometry against the particle simulation's rays.
    Mutex &GetColliderLock() { return colliderLock; }

    dxWorld *GetWorld() const { return world; }
    dxSpace *GetSpace() const { return space; }
    dxJointGroup *GetContactGroup() const { return contactGroup; }
    dxGeom *GetQueryRay() const { return queryRay; }
    dxGeom *GetColliderRay() const { return colliderRay; }

    // The contact surface of a pair of bodies' controllers (either may be null for a static
    // geom): minimum friction and bounce threshold, maximum bounce and softness. False when
    // the pair makes no contact: no controller, or every controller present is idle.
    struct ContactSurface
    {
        f32 friction, bounce, bounceThreshold, softness;
    };
    static bool CombineContactSurface(const DYNController *c1, const DYNController *c2, ContactSurface &out);

    // The pair callback of the collision space: contact joints with the surface values of
    // the bodies' controllers. Public for the space's C callback signature.
    static void NearCallback(void *data, dxGeom *g1, dxGeom *g2);

    // Most steps one frame runs; the rest of the owed time is dropped.
    static const u32 kMaxStepsPerFrame = 1000;

  private:
    bool GatherControllers();
    void PrepareFrame(f32 frameTime);
    void ClearControllerLists(bool freeMemory);
    void DestroyWorld();
    bool HoldsColliderGeom(ColliderGeomRecord *record) const;
    // Empties the collider table (its records are not destroyed) and destroys every terrain
    // chunk record.
    void ClearGeomTables();
    static void DestroyColliderGeom(ColliderGeomRecord *record);
    // Sets a ray back to length 0 so that it makes no contact.
    static void ResetRay(dxGeom *ray);
    // The subset's positions (through the object's scale and shear) and its triangle
    // corners; false when its vertices cannot be read.
    static bool ReadColliderTriangles(Object *object, const GFXMeshSubset *subset,
                                      Array<Vector3, kMemDynamics> &vertices,
                                      Array<u32, kMemDynamics> &indices);
    // Drops the triangles of area below 1e-6; the number dropped.
    static u32 RemoveNullAreaTriangles(const Array<Vector3, kMemDynamics> &vertices,
                                       Array<u32, kMemDynamics> &indices);
    // A record over the arrays' copies with its mesh data and geom in the space; null when
    // something cannot be made. The caller places it and lists it.
    ColliderGeomRecord *MakeGeomRecord(Object *owner, u32 index, const Vector3 *vertices, u32 vertexCount,
                                       const u32 *indices, u32 indexCount);
    // Whether a record takes part in a ray cast (a surface ID filter).
    typedef bool (*RecordFilter)(const ColliderGeomRecord *record, u8 surfaceID);
    // The nearest hit over the records; `best` stays null without one.
    bool CastNearest(const Segment &segment, const Array<ColliderGeomRecord *, kMemDynamics> &records,
                     RecordFilter filter, u8 surfaceID, ColliderGeomRecord *&best, Vector3 &point,
                     Vector3 &normal, f32 &distance);

    Scene *scene;
    f32 accumulator;
    f32 timeStep;
    u32 iterationsPerStep;
    Vector3 gravity;
    Array<DYNController *, kMemDynamics> activeControllers;
    Array<DYNController *, kMemDynamics> pendingBodies;
    Array<DYNController *, kMemDynamics> pendingJoints;
    dxWorld *world;
    dxSpace *space;
    dxJointGroup *contactGroup;
    dxGeom *queryRay;
    // RayCastAnyCollider's ray, in no space.
    dxGeom *colliderRay;
    // Keyed by the whole record address.
    SortedHashTable<ColliderGeomRecord *, ColliderGeomRecord *, kMemDynamics> colliderGeoms;
    // Chunk index to its record.
    SortedHashTable<u32, ColliderGeomRecord *, kMemDynamics> terrainGeoms;
    Mutex colliderLock;
    Mutex terrainLock;
};
