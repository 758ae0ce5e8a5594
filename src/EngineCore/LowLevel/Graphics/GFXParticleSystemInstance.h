// GFXParticleSystemInstance: one particle emitter on an object: its settings, its front and
// back particle buffers, and the simulation that runs on the main thread or on the updater
// thread.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXStopwatch.h"

class File;
class GFXParticleSystem;
class ResourceReferenceList;
class Scene;
class Transform;

struct GFXParticle
{
    // Eighths of a second at life factor 1.
    f32 age;
    Vector3 position;
    f32 size;
    u32 color;
    Vector3 velocity;
    u8 life;
    s8 gravity;
    u8 sizeFactor;
    // Units of 2 pi / 65536, kept below 65535.
    u16 angle;
    s8 spin;
};

// What the simulation reads of a scene: its ambient colour, the terrain height and the
// collider rays. The scene side fills it at start-up; tests fill it with stand-ins.
// GetAmbientColor and HasTerrain are asked on the main thread only.
class GFXParticleSceneServices
{
  public:
    virtual ~GFXParticleSceneServices() = default;
    virtual u32 GetAmbientColor(Scene *scene) = 0;
    virtual bool HasTerrain(Scene *scene) = 0;
    virtual bool GetTerrainHeightAndNormal(Scene *scene, f32 x, f32 z, f32 &height, Vector3 &normal) = 0;
    virtual bool HasColliders(Scene *scene) = 0;
    // The lock of the scene's dynamics world, held around a whole collision pass.
    virtual void LockColliders(Scene *scene) = 0;
    virtual void UnlockColliders(Scene *scene) = 0;
    virtual bool RayTestColliders(Scene *scene, const Vector3 &origin, const Vector3 &direction, f32 length,
                                  Vector3 &normal) = 0;
};

// Placement of the owner object as one simulation sees it: points through every part of the
// owner's transform, vectors through its rotation and shear, ray directions through its
// rotation alone.
struct GFXParticleOwnerPlacement
{
    bool present;
    Vector3 origin, pointX, pointY, pointZ;
    Vector3 vectorX, vectorY, vectorZ;
    Vector3 rayX, rayY, rayZ;

    Vector3 TransformPoint(const Vector3 &v) const
    {
        return origin + pointX * v.x + pointY * v.y + pointZ * v.z;
    }
    Vector3 TransformVector(const Vector3 &v) const { return vectorX * v.x + vectorY * v.y + vectorZ * v.z; }
    Vector3 TransformRay(const Vector3 &v) const { return rayX * v.x + rayY * v.y + rayZ * v.z; }
};

// Everything one simulation step reads, copied on the main thread when the step is handed
// over, so that the worker never reads what the main thread changes meanwhile.
struct GFXParticleSnapshot
{
    u32 systemFlags;
    u8 shape;
    f32 shapeA, shapeB;
    s8 drag;
    u8 emissionRate;
    u16 maxParticles;
    u8 initialSpeed;
    u8 lifeTime;
    s8 gravity;
    u8 rotationSpeed;
    u8 speedRandomness, lifeRandomness, gravityRandomness, rotationRandomness, sizeRandomness;
    u8 colorKey1, colorKey2;
    // Already multiplied by the scene's ambient colour when the system asks for it.
    u32 colors[4];
    f32 sizes[4];
    f32 sizeScale;
    // The instance's settings.
    bool paused;
    bool useKillBox;
    f32 rateFactor, uniformScale, lifeFactor, speedFactor8;
    Vector3 position;
    Quaternion rotation;
    Vector3 killBoxMin, killBoxMax;
    // Collision that applies this step.
    bool terrain;
    bool colliders;
    GFXParticleOwnerPlacement owner;
};

class GFXParticleSystemInstance : public GFXStopwatch
{
  public:
    enum State : u16
    {
        kStatePaused = 2,
        kStateResetPending = 4,
        kStateUpdateRunning = 8,
        kStateUpdateFinished = 16,
    };
    enum Options : u16
    {
        kOptionKillBox = 2,
    };

    GFXParticleSystemInstance();
    ~GFXParticleSystemInstance() override;
    GFXParticleSystemInstance(const GFXParticleSystemInstance &) = delete;
    GFXParticleSystemInstance &operator=(const GFXParticleSystemInstance &) = delete;

    // The scene side's services; null leaves every scene query answered "none".
    static void SetSceneServices(GFXParticleSceneServices *services);
    static GFXParticleSceneServices *GetSceneServices();

    void SetSystem(GFXParticleSystem *value);
    GFXParticleSystem *GetSystem() const { return system; }
    bool Load(File &file);
    bool Save(File &file);
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified);

    void Start();
    void Pause();
    void Stop();
    // The frame step; true while particles are alive.
    bool Update(f32 dt, Scene *scene);
    void Reset();
    bool AllocateParticles();
    void FreeParticles();
    void UpdateBounds(f32 blend);

    // One step on the back buffer with the settings as they are now (main thread).
    void Simulate(f32 dt, Scene *scene);
    // One step with the settings copied when it was handed over; `randomState` is the
    // drawing thread's own generator, null for the main thread's.
    void Simulate(const GFXParticleSnapshot &snapshot, f32 dt, Scene *scene, s32 *randomState);
    // Copies the settings one step reads (main thread).
    void TakeSnapshot(Scene *scene, GFXParticleSnapshot &out) const;

    u16 GetState() const { return state.load(std::memory_order_acquire); }
    bool IsPaused() const { return (GetState() & kStatePaused) != 0; }
    u16 GetOptions() const { return options; }
    void SetOptions(u16 value) { options = value; }
    const GFXParticle *GetParticles() const { return particles; }
    u16 GetCapacity() const { return capacity; }
    u16 GetLiveCount() const { return liveCount; }
    u16 GetBackCount() const { return backCount; }
    f32 GetPendingTime() const { return pendingTime; }
    f32 GetEmissionPhase() const { return emissionPhase; }
    const Vector3 &GetBoundsMin() const { return boundsMin; }
    const Vector3 &GetBoundsMax() const { return boundsMax; }
    void SetOwner(Transform *value) { owner = value; }

    Vector3 position;
    Quaternion rotation;
    f32 rateFactor;
    f32 uniformScale;
    f32 lifeFactor;
    f32 speedFactor8;
    Vector3 killBoxMin;
    Vector3 killBoxMax;

  private:
    void SetStateBits(u16 bits) { state.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearStateBits(u16 bits) { state.fetch_and((u16)~bits, std::memory_order_acq_rel); }
    // Sleeps 1 ms at a time while a handed-over step runs.
    void WaitForUpdate() const;
    void Emit(const GFXParticleSnapshot &snapshot, f32 dt, s32 *randomState);
    void SpawnParticle(const GFXParticleSnapshot &snapshot, s32 *randomState);
    // The back buffer's particles become the front ones.
    void TakeBackBuffer();
    Vector3 ToWorld(const Vector3 &v) const;

    std::atomic<u16> state;
    u16 options;
    GFXParticleSystem *system;
    GFXParticle *particles;
    u16 capacity;
    u16 liveCount;
    f32 emissionClock;
    f32 emissionPhase;
    Transform *owner;
    Vector3 boundsMin;
    Vector3 boundsMax;
    GFXParticle *backParticles;
    u16 backCount;
    f32 pendingTime;
};
