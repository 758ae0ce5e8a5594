// GFXParticleSystemInstance: the emitter's life cycle, its frame step and its record.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include <unistd.h>

#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdaterThread.h"

namespace
{
// Shared by all emitters and not owned here. While it is null, TakeSnapshot leaves out ambient
// colour, terrain and colliders.
GFXParticleSceneServices *sceneServices = nullptr;

// The version byte of the emitter record.
const u8 kRecordVersion = 1;

// Each colour byte scaled by the matching ambient byte.
u32 ModulateColor(u32 color, u32 ambient)
{
    // All four bytes are treated alike. A colour byte of 128 under an ambient byte of 128 gives
    // 128 / 255 * 128 / 255 * 255, about 64.25, and so 64.
    u32 result = 0;
    for (u32 shift = 0; shift < 32; shift += 8)
    {
        const f32 a = (f32)((ambient >> shift) & 0xFF), c = (f32)((color >> shift) & 0xFF);
        u32 byte = Math::SaturateToUInt(a / 255.0f * c / 255.0f * 255.0f);
        // The cap keeps a result above 255 from spilling into the neighbouring byte.
        result |= (byte > 255 ? 255 : byte) << shift;
    }
    return result;
}
} // namespace

void GFXParticleSystemInstance::SetSceneServices(GFXParticleSceneServices *services)
{
    sceneServices = services;
}

GFXParticleSceneServices *GFXParticleSystemInstance::GetSceneServices()
{
    return sceneServices;
}

// No particle memory is taken here: the first Update with a system allocates it and runs Reset.
GFXParticleSystemInstance::GFXParticleSystemInstance()
    : position{0.0f, 0.0f, 0.0f}, rotation{0.0f, 0.0f, 0.0f, 1.0f}, rateFactor(1.0f), uniformScale(1.0f),
      lifeFactor(1.0f),
      speedFactor8(8.0f), killBoxMin{-9999.0f, -9999.0f, -9999.0f}, killBoxMax{9999.0f, 9999.0f, 9999.0f},
      state(0), options(0), system(nullptr), particles(nullptr), capacity(0), liveCount(0),
      emissionClock(0.0f), emissionPhase(0.0f),
      owner(nullptr), boundsMin{0.0f, 0.0f, 0.0f}, boundsMax{0.0f, 0.0f, 0.0f}, backParticles(nullptr),
      backCount(0), pendingTime(0.0f)
{
}

GFXParticleSystemInstance::~GFXParticleSystemInstance()
{
    // Comes first because it waits for a step still running on the worker, which uses the particle
    // buffers.
    FreeParticles();
    SetSystem(nullptr);
}

void GFXParticleSystemInstance::SetSystem(GFXParticleSystem *value)
{
    if (value == system)
        return;
    if (value)
        value->AddRef();
    if (system)
        system->Release();
    system = value;
    // A system that does not start by itself puts the emitter into the same state as Stop, so it
    // shows nothing until Start is called.
    if (system && !(system->systemFlags & GFXParticleSystem::kFlagAutoStart))
    {
        liveCount = 0;
        SetStateBits(kStatePaused | kStateResetPending);
    }
}

// Returns true just when a named system was found. Position and rotation are read in either case,
// so an emitter without its system still ends up in its place.
bool GFXParticleSystemInstance::Load(File &file)
{
    if (!file.BeginReadChunk())
        return false;
    u8 version = 0;
    file.ReadByte(&version);
    String systemName;
    file.ReadString(systemName);
    bool found = false;
    if (systemName.GetLength() > 1)
    {
        Resource *resource = ResourceFactory::GetStoredResource(kResourceParticleSystem, systemName);
        if (resource)
        {
            SetSystem(static_cast<GFXParticleSystem *>(resource));
            // SetSystem holds its own reference by now, so the one from the lookup is given back.
            resource->Release();
            found = true;
        }
    }
    // Reads three floats starting at x, which relies on x, y and z lying next to each other in
    // Vector3.
    file.ReadVector3(&position.x);
    // Starts as the identity, so a read that stores nothing still gives a valid rotation.
    f32 q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    file.ReadVector4(q);
    rotation = Quaternion{q[0], q[1], q[2], q[3]};
    // Reached whether or not the system was found, so the chunk opened above is closed again.
    file.EndReadChunk();
    return found;
}

bool GFXParticleSystemInstance::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteByte(kRecordVersion);
    file.WriteString(system ? Resource::GetWrittenName(system->GetName()) : String());
    file.WriteVector3(&position.x);
    const f32 q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    file.WriteVector4(q);
    file.EndWriteChunk();
    return true;
}

bool GFXParticleSystemInstance::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out,
                                                       bool onlyModified)
{
    if (!system)
        return false;
    bool added = false;
    if (typeFilter == Resource::kAllTypes || typeFilter == kResourceParticleSystem)
        added = out.AddResource(*system, onlyModified);
    // The call stands left of the || so that it runs even when the system itself was already
    // added; the other way round, its texture would be missed.
    return system->GetReferencedResources(typeFilter, out, onlyModified) || added;
}

// Leaves a pending reset alone. Started before the next Update, a stopped emitter gets its initial
// fill from Reset; started later, it begins empty, because Reset has already run while paused.
void GFXParticleSystemInstance::Start()
{
    ClearStateBits(kStatePaused);
}

// Particles already alive are not frozen: Update keeps stepping them until none is left, with the
// pause recorded in the snapshot.
void GFXParticleSystemInstance::Pause()
{
    SetStateBits(kStatePaused);
}

void GFXParticleSystemInstance::Stop()
{
    // Hides the particles at once without touching the buffers, which a worker may still be using.
    // Reset does the rest in the next Update, after waiting for that worker.
    liveCount = 0;
    SetStateBits(kStatePaused | kStateResetPending);
}

// Polls once per millisecond until no step is under way or the current one is finished. The state
// bits are left set for the caller to deal with.
void GFXParticleSystemInstance::WaitForUpdate() const
{
    for (;;)
    {
        const u16 bits = GetState();
        if (!(bits & kStateUpdateRunning) || (bits & kStateUpdateFinished))
            return;
        // A worker that has stopped (kernel shutdown) never finishes the job.
        GFXParticleSystemUpdaterThread *updater = DeviceContext::Get().particleUpdater;
        if (!updater || !updater->IsRunning())
            return;
        usleep(1000);
    }
}

// Overwrites the buffer pointers without freeing them, so an earlier block must already be gone;
// Update calls FreeParticles first when the capacity differs. A failure leaves the capacity at 0,
// which makes the next Update try again.
bool GFXParticleSystemInstance::AllocateParticles()
{
    const u16 n = system ? system->maxParticles : 0;
    particles = backParticles = nullptr;
    capacity = 0;
    if (!n)
        return false;
    // One block holds both buffers. For 128 particles it has room for 256: the front ones start at
    // 0 and the back ones at 128.
    GFXParticle *block = static_cast<GFXParticle *>(
        Memory::Alloc((u32)(2u * n * sizeof(GFXParticle)), kMemParticles, __FILE__, __LINE__));
    if (!block)
        return false;
    particles = block;
    backParticles = block + n;
    capacity = n;
    return true;
}

void GFXParticleSystemInstance::FreeParticles()
{
    // The worker may still be writing to the back half of the block.
    WaitForUpdate();
    // Frees both halves, as the front pointer is the start of the block. The size is computed from
    // the capacity, so that must not be cleared earlier.
    if (particles)
        Memory::Free(particles, (u32)(2u * capacity * sizeof(GFXParticle)));
    particles = backParticles = nullptr;
    capacity = liveCount = backCount = 0;
    ClearStateBits(kStateUpdateRunning | kStateUpdateFinished);
}

// Copies instead of swapping the pointers, so that the front buffer stays at the start of the
// block, which is the address FreeParticles needs.
void GFXParticleSystemInstance::TakeBackBuffer()
{
    if (backCount)
        std::memcpy(particles, backParticles, backCount * sizeof(GFXParticle));
    liveCount = backCount;
}

void GFXParticleSystemInstance::Reset()
{
    // A running step would otherwise write to the back buffer while it is being refilled below.
    WaitForUpdate();
    emissionClock = 0.0f;
    // An emitter that begins empty gets a random phase, so that several of them do not all start
    // at the same one.
    emissionPhase = (system && system->initialFill > 0) ? 0.0f : Random::NextFloat();
    liveCount = backCount = 0;
    pendingTime = 0.0f;
    if (system && !IsPaused() && backParticles)
    {
        // The fill is a fraction of 255: with a capacity of 128 and a fill of 128, 16384 / 255
        // gives 64 particles. The product is formed in u32 because it can exceed 16 bits.
        const u16 k = (u16)((u32)capacity * system->initialFill / 255u);
        GFXParticleSnapshot snapshot;
        // No scene is passed, so the first particles get neither ambient colour nor terrain or
        // collider checks.
        TakeSnapshot(nullptr, snapshot);
        for (u16 i = 0; i < k && backCount < capacity; ++i)
            SpawnParticle(snapshot, nullptr);
        TakeBackBuffer();
    }
    // A reset passes a blend of 1, where the frame steps pass their dt.
    UpdateBounds(1.0f);
    ClearStateBits(kStateResetPending);
}

// One frame of the emitter: match the buffers to the system, carry out a pending reset, collect a
// finished step, then begin the next. At most one step is under way at a time. Returns whether
// particles are alive in the front buffer.
bool GFXParticleSystemInstance::Update(f32 dt, Scene *scene)
{
    if (!system)
    {
        FreeParticles();
        return liveCount != 0;
    }
    // A changed maximum in the system shows up here as a different capacity, and the emitter
    // starts over with buffers of the new size. A maximum of 0 allocates nothing.
    if (capacity != system->maxParticles || !particles)
    {
        if (capacity != system->maxParticles)
            FreeParticles();
        if (AllocateParticles())
            Reset();
        return liveCount != 0;
    }
    // Checked before time is added, so this frame's dt is dropped and the emitter restarts from
    // zero pending time.
    if (GetState() & kStateResetPending)
    {
        Reset();
        return liveCount != 0;
    }
    u16 bits = GetState();
    if ((bits & kStateUpdateRunning) && (bits & kStateUpdateFinished))
    {
        // A handed-over step is done: its particles become the front ones.
        TakeBackBuffer();
        UpdateBounds(dt);
        ClearStateBits(kStateUpdateRunning | kStateUpdateFinished);
    }
    // Time also gathers while the worker is busy, so none is lost. With 16 ms frames, a step
    // handed over in frame 1 and collected in frame 4 is followed by one of 48 ms.
    pendingTime += dt;
    bits = GetState();
    if (bits & kStateUpdateRunning)
        return liveCount != 0;
    // With nothing alive and no emission there is nothing to step. Dropping the time keeps Start
    // from catching up on the whole pause.
    if ((bits & kStatePaused) && !liveCount)
    {
        pendingTime = 0.0f;
        return false;
    }
    // The step works on this copy, so the front particles stay unchanged and readable until the
    // result is taken over.
    if (liveCount)
        std::memcpy(backParticles, particles, liveCount * sizeof(GFXParticle));
    backCount = liveCount;
    // Set before the job is handed over, since the worker could otherwise finish before the step
    // is marked as running.
    SetStateBits(kStateUpdateRunning);
    GFXParticleSnapshot snapshot;
    TakeSnapshot(scene, snapshot);
    // Collisions run here: collider rays under the dynamics lock, terrain heights while
    // nothing else changes the terrain.
    const bool synchronous = (system->systemFlags & GFXParticleSystem::kFlagMainThread) ||
                             snapshot.colliders || snapshot.terrain ||
                             (system->systemFlags & GFXParticleSystem::kFlagColliderCollision);
    GFXParticleSystemUpdaterThread *updater = DeviceContext::Get().particleUpdater;
    // Without an updater thread the step also runs here, and its result is visible in this same
    // frame.
    if (synchronous || !updater)
    {
        Simulate(snapshot, pendingTime, scene, nullptr);
        pendingTime = 0.0f;
        TakeBackBuffer();
        UpdateBounds(dt);
        ClearStateBits(kStateUpdateRunning | kStateUpdateFinished);
    }
    else if (updater->AddJob(this, pendingTime, scene, snapshot))
    {
        // Cleared only once the job has been accepted.
        pendingTime = 0.0f;
    }
    else
    {
        // Retried next frame with this frame's time still pending.
        ClearStateBits(kStateUpdateRunning);
    }
    return liveCount != 0;
}

// Steps on the calling thread with a fresh snapshot. It does none of the buffer copying that
// Update does around a step.
void GFXParticleSystemInstance::Simulate(f32 dt, Scene *scene)
{
    GFXParticleSnapshot snapshot;
    TakeSnapshot(scene, snapshot);
    Simulate(snapshot, dt, scene, nullptr);
}

// Gathers what a step needs from the system, emitter, scene and owner, so that changes made to
// them while a worker runs do not reach that step.
void GFXParticleSystemInstance::TakeSnapshot(Scene *scene, GFXParticleSnapshot &out) const
{
    // The zeros are the answer for whatever is absent: no owner placement, no terrain and no
    // colliders unless set below.
    std::memset(&out, 0, sizeof(out));
    if (system)
    {
        const GFXParticleSystem &s = *system;
        out.systemFlags = s.systemFlags;
        out.shape = s.shape;
        out.shapeA = s.shapeParameters[0];
        out.shapeB = s.shapeParameters[1];
        out.drag = s.drag;
        out.emissionRate = s.emissionRate;
        out.maxParticles = s.maxParticles;
        out.initialSpeed = s.initialSpeed;
        out.lifeTime = s.lifeTime;
        out.gravity = s.gravity;
        out.rotationSpeed = s.rotationSpeed;
        out.speedRandomness = s.speedRandomness;
        out.lifeRandomness = s.lifeRandomness;
        out.gravityRandomness = s.gravityRandomness;
        out.rotationRandomness = s.rotationRandomness;
        out.sizeRandomness = s.sizeRandomness;
        out.colorKey1 = s.colorKey1;
        out.colorKey2 = s.colorKey2;
        std::memcpy(out.colors, s.colors, sizeof(out.colors));
        std::memcpy(out.sizes, s.sizes, sizeof(out.sizes));
        out.sizeScale = s.sizeScale;
    }
    GFXParticleSceneServices *services = sceneServices;
    if (scene && services)
    {
        if (out.systemFlags & GFXParticleSystem::kFlagAmbientColor)
        {
            // Changes the snapshot's colours alone. Those in the system are shared by its other
            // emitters and would darken further with each step.
            const u32 ambient = services->GetAmbientColor(scene);
            for (u32 &color : out.colors)
                color = ModulateColor(color, ambient);
        }
        // Needs both the system's option and a scene that has terrain. When set, it makes Update
        // run the step itself instead of handing it to the worker.
        out.terrain =
            (out.systemFlags & GFXParticleSystem::kFlagTerrainCollision) && services->HasTerrain(scene);
        out.colliders =
            (out.systemFlags & GFXParticleSystem::kFlagColliderCollision) && services->HasColliders(scene);
    }
    out.paused = IsPaused();
    out.useKillBox = (options & kOptionKillBox) != 0;
    out.rateFactor = rateFactor;
    out.uniformScale = uniformScale;
    out.lifeFactor = lifeFactor;
    out.speedFactor8 = speedFactor8;
    out.position = position;
    out.rotation = rotation;
    out.killBoxMin = killBoxMin;
    out.killBoxMax = killBoxMax;
    if (owner)
    {
        GFXParticleOwnerPlacement &p = out.owner;
        p.present = true;
        const Vector3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        p.origin = Vector3{0.0f, 0.0f, 0.0f};
        // The origin is transformed first because the loop below subtracts it from each axis
        // point.
        owner->LocalToGlobal(p.origin, true, true, true, true);
        Vector3 *points[3] = {&p.pointX, &p.pointY, &p.pointZ};
        Vector3 *vectors[3] = {&p.vectorX, &p.vectorY, &p.vectorZ};
        Vector3 *rays[3] = {&p.rayX, &p.rayY, &p.rayZ};
        for (u32 i = 0; i < 3; ++i)
        {
            *points[i] = axes[i];
            // Subtracting the origin leaves just the axis's own direction and length. If the owner
            // takes (0, 0, 0) to (5, 0, 0) and (1, 0, 0) to (7, 0, 0), pointX becomes (2, 0, 0). A
            // local point is then placed without the owner as origin + x * pointX + y * pointY + z
            // * pointZ.
            owner->LocalToGlobal(*points[i], true, true, true, true);
            *points[i] -= p.origin;
            *vectors[i] = axes[i];
            owner->LocalToGlobal(*vectors[i], false, true, false, true);
            *rays[i] = axes[i];
            owner->LocalToGlobal(*rays[i], false, true, false, false);
        }
    }
}

// Uses the same LocalToGlobal arguments as the snapshot's points, so both place a position alike.
// Without an owner the position is returned unchanged.
Vector3 GFXParticleSystemInstance::ToWorld(const Vector3 &v) const
{
    Vector3 world = v;
    if (owner)
        owner->LocalToGlobal(world, true, true, true, true);
    return world;
}

// Estimates the box from a sample of the particles, so the cost stays the same however many are
// alive.
void GFXParticleSystemInstance::UpdateBounds(f32 blend)
{
    BoundingBox box;
    if (!liveCount || !particles)
    {
        // With nothing alive the box shrinks to the emitter's own position, without a margin.
        box.min = box.max = ToWorld(position);
    }
    else
    {
        // Positions need converting only when they are relative to an owner; otherwise they are
        // used as they are.
        const bool local = system && (system->systemFlags & GFXParticleSystem::kFlagLocalSpace) && owner;
        box.min = box.max = local ? ToWorld(particles[0].position) : particles[0].position;
        for (u32 i = 0; i < 16; ++i)
        {
            u32 index = 0;
            // Particle 0 is already in the box, so the samples aim at the others. With 10 alive
            // the index is 1 + 8 * r, which lies between 1 and 9 for r from 0 to 1.
            if (liveCount == 2)
                index = 1;
            else if (liveCount > 2)
                index = Math::SaturateToUInt(1.0f + (f32)(liveCount - 2) * Random::NextFloat());
            // Keeps the index among the live particles whatever the random value or rounding
            // gives.
            if (index >= liveCount)
                index = liveCount - 1;
            box.AddPoint(local ? ToWorld(particles[index].position) : particles[index].position);
        }
        f32 largest = 0.0f;
        if (system)
        {
            largest = system->sizes[0];
            for (f32 size : system->sizes)
                largest = size > largest ? size : largest;
        }
        // Half the largest size key, scaled, because the samples are particle centres. With the
        // default sizes, whose largest is 1, and a uniform scale of 2, the margin is 1.
        const f32 margin = (system ? system->sizeScale : 1.0f) * 0.5f * uniformScale * largest;
        box.min -= Vector3{margin, margin, margin};
        box.max += Vector3{margin, margin, margin};
    }
    BoundingBox bounds{boundsMin, boundsMax};
    // The stored bounds are moved toward the new box by the blend rather than replaced outright,
    // as the random samples differ from frame to frame.
    bounds.Follow(box, blend);
    boundsMin = bounds.min;
    boundsMax = bounds.max;
}
