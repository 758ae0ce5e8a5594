// SceneDynamicsManager: the library's start, close and memory hooks, construction, the
// settings, the world's rebuild and the scene file block.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
const f32 kDefaultTimeStep = 1.0f / 120.0f;
const u32 kDefaultIterations = 10;
const Vector3 kDefaultGravity = {0.0f, -9.81f, 0.0f};
// The hooks' header keeps the block size and keeps the library's data 16-byte aligned.
const size_t kPhysicsHeader = 16;
const char *const kPhysicsSource = "src/EngineCore/HighLevel/Scene/SceneDynamicsManager";

// Balanced starts of the library minus closes: worlds are made only while it is up.
u32 physicsLibraryUsers = 0;
} // namespace

// The library cannot work on with a null block: when the engine allocator refuses one, the
// block comes from the system allocator instead, marked in the header so it goes back there.
struct PhysicsHeader
{
    size_t size;
    size_t fromSystem;
};
static_assert(sizeof(PhysicsHeader) == 16, "the header keeps blocks 16-byte aligned");

void *SceneDynamicsManager::PhysicsAlloc(size_t size)
{
    // The engine allocator counts in 32 bits: a larger block is refused.
    if (size == 0 || size > 0xFFFFFFFFu - kPhysicsHeader)
        return nullptr;
    PhysicsHeader header = {size, 0};
    void *block = Memory::Alloc(u32(size + kPhysicsHeader), kMemDynamics, kPhysicsSource, __LINE__);
    if (!block)
    {
        block = std::malloc(size + kPhysicsHeader);
        header.fromSystem = 1;
    }
    if (!block)
        return nullptr;
    std::memcpy(block, &header, sizeof(header));
    return static_cast<u8 *>(block) + kPhysicsHeader;
}

void *SceneDynamicsManager::PhysicsRealloc(void *block, size_t, size_t newSize)
{
    void *grown = PhysicsAlloc(newSize);
    if (block)
    {
        PhysicsHeader header;
        std::memcpy(&header, static_cast<u8 *>(block) - kPhysicsHeader, sizeof(header));
        if (grown)
            std::memcpy(grown, block, header.size < newSize ? header.size : newSize);
        // The old block stays when the new one cannot be made, as realloc leaves it.
        if (grown || newSize == 0)
            PhysicsFree(block, header.size);
    }
    return grown;
}

void SceneDynamicsManager::PhysicsFree(void *block, size_t)
{
    if (!block)
        return;
    u8 *start = static_cast<u8 *>(block) - kPhysicsHeader;
    PhysicsHeader header;
    std::memcpy(&header, start, sizeof(header));
    if (header.fromSystem)
        std::free(start);
    else
        Memory::Free(start, u32(header.size + kPhysicsHeader));
}

void SceneDynamicsManager::InitPhysicsLibrary()
{
    if (physicsLibraryUsers == 0)
    {
        dSetAllocHandler(&SceneDynamicsManager::PhysicsAlloc);
        dSetReallocHandler(&SceneDynamicsManager::PhysicsRealloc);
        dSetFreeHandler(&SceneDynamicsManager::PhysicsFree);
    }
    dInitODE2(0);
    // The collision code of this library keeps per-thread data that must exist on the
    // thread that collides.
    dAllocateODEDataForThread(dAllocateMaskAll);
    ++physicsLibraryUsers;
}

void SceneDynamicsManager::ShutdownPhysicsLibrary()
{
    if (physicsLibraryUsers == 0)
        return;
    dCloseODE();
    --physicsLibraryUsers;
}

bool SceneDynamicsManager::IsPhysicsLibraryReady()
{
    return physicsLibraryUsers != 0;
}

void SceneDynamicsManager::LogPhysicsConfiguration()
{
    Log::Message(kLogDebug, "ODE Configuration :");
    const char *text = dGetConfiguration();
    for (const char *at = text ? text : ""; *at;)
    {
        while (*at == ' ')
            ++at;
        const char *end = at;
        while (*end && *end != ' ')
            ++end;
        if (end != at)
            Log::MessageF(kLogDebug, "%.*s", int(end - at), at);
        at = end;
    }
}

SceneDynamicsManager::SceneDynamicsManager()
    : scene(nullptr), accumulator(0.0f), timeStep(kDefaultTimeStep), iterationsPerStep(kDefaultIterations),
      gravity(kDefaultGravity), world(nullptr), space(nullptr), contactGroup(nullptr), queryRay(nullptr),
      colliderRay(nullptr)
{
    ResetWorld();
}

SceneDynamicsManager::~SceneDynamicsManager()
{
    ResetWorld();
    DestroyWorld();
}

void SceneDynamicsManager::SetGravity(const Vector3 &value)
{
    if (value.x == gravity.x && value.y == gravity.y && value.z == gravity.z)
        return;
    gravity = value;
    if (world)
        dWorldSetGravity(world, value.x, value.y, value.z);
}

bool SceneDynamicsManager::SetTimeStep(f32 value)
{
    // A step of zero, below zero or not a number would keep the step loop from ending.
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        Log::WarningF(kLogDebug, "Physics time step %g refused: it must be a positive number", double(value));
        return false;
    }
    timeStep = value;
    return true;
}

void SceneDynamicsManager::SetIterationsPerStep(u32 value)
{
    iterationsPerStep = value == 0 ? 1 : (value > 100 ? 100 : value);
}

bool SceneDynamicsManager::Save(File &file) const
{
    file.WriteByte(1);
    return true;
}

bool SceneDynamicsManager::Load(File &file)
{
    u8 ignored;
    if (!file.ReadByte(&ignored))
    {
        Log::Warning(kLogLoadSave, "Truncated physics block in scene file");
        return false;
    }
    return true;
}

void SceneDynamicsManager::ClearControllerLists(bool freeMemory)
{
    activeControllers.Clear(freeMemory);
    pendingBodies.Clear(freeMemory);
    pendingJoints.Clear(freeMemory);
}

void SceneDynamicsManager::DestroyWorld()
{
    if (queryRay)
        dGeomDestroy(queryRay);
    if (colliderRay)
        dGeomDestroy(colliderRay);
    if (contactGroup)
        dJointGroupDestroy(contactGroup);
    if (space)
        dSpaceDestroy(space);
    if (world)
        dWorldDestroy(world);
    queryRay = nullptr;
    colliderRay = nullptr;
    contactGroup = nullptr;
    space = nullptr;
    world = nullptr;
}

void SceneDynamicsManager::ResetWorld()
{
    ClearControllerLists(true);
    ClearGeomTables();
    DestroyWorld();
    // Without the library there is no world: Update then does nothing.
    if (!IsPhysicsLibraryReady())
        return;
    world = dWorldCreate();
    if (!world)
        return;
    dWorldSetContactSurfaceLayer(world, 0.001);
    // Always these values, whatever gravity is stored.
    dWorldSetGravity(world, kDefaultGravity.x, kDefaultGravity.y, kDefaultGravity.z);
    dWorldSetAutoDisableLinearThreshold(world, 0.01);
    dWorldSetAutoDisableAngularThreshold(world, 0.01);
    dWorldSetAutoDisableTime(world, 0.1);
    dWorldSetAutoDisableSteps(world, 0);
    space = dHashSpaceCreate(nullptr);
    contactGroup = dJointGroupCreate(0);
    // The query ray lives in the space with length 0 whenever no query runs, so it never
    // makes contacts.
    queryRay = space ? dCreateRay(space, 0) : nullptr;
    colliderRay = dCreateRay(nullptr, 0);
}

void SceneDynamicsManager::Reinitialize()
{
    ClearControllerLists(true);
    RebuildTerrainGeoms();
    accumulator = 0.0f;
    timeStep = kDefaultTimeStep;
    iterationsPerStep = kDefaultIterations;
    gravity = kDefaultGravity;
}
