// Physics: 200 sphere bodies dropping onto a static box collider, one frame of 1/60 s (two
// fixed steps) per iteration, through SceneDynamicsManager::Update beside the same world
// driven by bare library calls (the pair callback making the same contacts, the quick step
// and the contact group emptied). Both run the same 600 frames: the bodies fall, land and
// rest. The time per iteration is the time per frame; the goal is a manager frame at most
// 1.3 times the bare one.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <vector>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
const int kBodies = 200;
const int kFrames = 600;
const f32 kRadius = 0.5f;
const f32 kStep = 1.0f / 120.0f;

Kernel *StartedKernel()
{
    static bool started = []
    {
        GameContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(1);
    }();
    (void)started;
    return Kernel::GetInstance();
}

// The box [-10, 10] x [-1, 0] x [-10, 10]: twelve triangles facing out.
void BoxTriangles(std::vector<Vector3> &vertices, std::vector<u32> &indices)
{
    for (int i = 0; i < 8; ++i)
        vertices.push_back({(i & 1) ? 10.0f : -10.0f, (i & 2) ? 0.0f : -1.0f, (i & 4) ? 10.0f : -10.0f});
    indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
}

// Body i starts above the box on a 20 x 10 grid, at heights 2 to 4.
Vector3 StartOf(int i)
{
    return {-9.5f + f32(i % 20), 2.0f + f32(i % 3), -9.0f + 2.0f * f32(i / 20)};
}

void ManagerFrames(benchmark::State &state)
{
    StartedKernel();
    Scene *scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    SceneDynamicsManager *dynamics = scene->GetDynamicsManager();
    Object *ground = factory->CreateObject(Object::kAttributeCollider, 0);
    scene->AddObject(ground);
    std::vector<Vector3> vertices;
    std::vector<u32> indices;
    BoxTriangles(vertices, indices);
    dynamics->GetColliderLock().Lock();
    dynamics->AddColliderGeom(ground, 0, vertices.data(), u32(vertices.size()), indices.data(),
                              u32(indices.size()));
    dynamics->GetColliderLock().Unlock();
    for (int i = 0; i < kBodies; ++i)
    {
        Object *ball = factory->CreateObject(0, 0);
        ball->transform.SetTranslation(StartOf(i), Transform::kParentSpace);
        ball->UpdateTransforms(true);
        ball->CreateDYNController();
        DYNController *c = ball->GetDYNController();
        c->CreateSphereBody(kRadius);
        c->EnableDynamics(true);
        c->EnableCollisions(true);
        scene->AddObject(ball);
        ball->Release();
    }
    for (auto _ : state)
        dynamics->Update(2.0f * kStep);
    scene->RemoveObject(ground, false);
    ground->Release();
    scene->Release();
}

// The bare world: the settings the manager gives its world, the same bodies and surfaces.
dWorldID bareWorld;
dJointGroupID bareContacts;

void BareNearCallback(void *, dGeomID g1, dGeomID g2)
{
    dBodyID b1 = dGeomGetBody(g1);
    dBodyID b2 = dGeomGetBody(g2);
    if (b1 == b2)
        return;
    dContact contacts[16];
    const int n = dCollide(g1, g2, 16, &contacts[0].geom, sizeof(dContact));
    for (int i = 0; i < n; ++i)
    {
        contacts[i].surface.mode = dContactBounce | dContactSoftCFM | dContactApprox1;
        contacts[i].surface.mu = 1.0;
        contacts[i].surface.mu2 = 0;
        contacts[i].surface.bounce = 0;
        contacts[i].surface.bounce_vel = 0;
        contacts[i].surface.soft_cfm = 0.00001;
        dJointAttach(dJointCreateContact(bareWorld, bareContacts, &contacts[i]), b1, b2);
    }
}

void BareFrames(benchmark::State &state)
{
    StartedKernel();
    bareWorld = dWorldCreate();
    dWorldSetContactSurfaceLayer(bareWorld, 0.001);
    dWorldSetGravity(bareWorld, 0, -9.81, 0);
    dSpaceID space = dHashSpaceCreate(nullptr);
    bareContacts = dJointGroupCreate(0);
    std::vector<Vector3> vertices;
    std::vector<u32> indices;
    BoxTriangles(vertices, indices);
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, vertices.data(), sizeof(Vector3), int(vertices.size()), indices.data(),
                                int(indices.size()), 3 * sizeof(u32));
    dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
    for (int i = 0; i < kBodies; ++i)
    {
        dBodyID body = dBodyCreate(bareWorld);
        dMass mass;
        dMassSetSphereTotal(&mass, 75, kRadius);
        dBodySetMass(body, &mass);
        const Vector3 at = StartOf(i);
        dBodySetPosition(body, at.x, at.y, at.z);
        dGeomSetBody(dCreateSphere(space, kRadius), body);
    }
    for (auto _ : state)
    {
        for (int step = 0; step < 2; ++step)
        {
            dSpaceCollide(space, nullptr, &BareNearCallback);
            dWorldSetQuickStepNumIterations(bareWorld, 10);
            dWorldQuickStep(bareWorld, kStep);
            dJointGroupEmpty(bareContacts);
        }
    }
    dJointGroupDestroy(bareContacts);
    dSpaceDestroy(space);
    dWorldDestroy(bareWorld);
    dGeomTriMeshDataDestroy(data);
}
} // namespace

BENCHMARK(ManagerFrames)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareFrames)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
