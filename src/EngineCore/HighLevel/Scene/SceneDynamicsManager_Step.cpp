// SceneDynamicsManager: the fixed-step frame and the contacts between colliding geoms.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Dynamics/DYNPhysics.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

namespace
{
// The world and contact group of the manager inside Update; only one manager steps at a
// time, and the space's pair callback reaches them here.
dWorldID stepWorld = nullptr;
dJointGroupID stepContactGroup = nullptr;

// Bounds the contact array on NearCallback's stack; dCollide returns no more than this for one
// pair.
const int kMaxContactsPerPair = 16;

void SetStepContext(dWorldID world, dJointGroupID group)
{
    stepWorld = world;
    stepContactGroup = group;
}
} // namespace

// Rebuilds the three lists from the scene's controller set. A controller is active if it has
// pending changes or has dynamics or collisions on, so those in the pending lists are active too.
// False means there is nothing to simulate.
bool SceneDynamicsManager::GatherControllers()
{
    activeControllers.Clear(false);
    pendingBodies.Clear(false);
    pendingJoints.Clear(false);
    if (!scene)
        return false;
    const SceneObjectSet &set = scene->GetKindSet(Scene::kSetDYNController);
    const u16 live = DYNController::kDYNOptionDynamics | DYNController::kDYNOptionCollisions;
    for (u32 i = 0; i < set.GetCount(); ++i)
    {
        Object *object = set.GetAt(i);
        DYNController *controller = object ? object->GetDYNController() : nullptr;
        if (!controller)
            continue;
        if (controller->changes & DYNController::kDYNChangeBody)
            pendingBodies.Add(controller);
        if (controller->changes & DYNController::kDYNChangeJoints)
            pendingJoints.Add(controller);
        if (controller->changes != 0 || (controller->options & live) != 0)
            activeControllers.Add(controller);
    }
    return activeControllers.count != 0;
}

// ODE joints attach to bodies, so all pending bodies are created before the first joint.
void SceneDynamicsManager::PrepareFrame(f32 frameTime)
{
    for (u32 i = 0; i < pendingBodies.count; ++i)
        pendingBodies.items[i]->CreateBodyInWorld(world, space);
    for (u32 i = 0; i < pendingJoints.count; ++i)
        pendingJoints.items[i]->CreateJointsInWorld(world);
    for (u32 i = 0; i < activeControllers.count; ++i)
        activeControllers.items[i]->ApplyChanges(frameTime);
}

void SceneDynamicsManager::Update(f32 frameTime)
{
    // The negated comparison also turns away a NaN frame time.
    if (!world || !space || !contactGroup || !(frameTime > 1e-5f))
        return;
    SetStepContext(world, contactGroup);
    // A long frame counts as one second at most.
    accumulator += frameTime < 1.0f ? frameTime : 1.0f;
    if (!GatherControllers())
    {
        // Time does not build up while nothing is active, so a controller that appears later does
        // not start with a burst of steps.
        accumulator = 0.0f;
        SetStepContext(nullptr, nullptr);
        return;
    }
    if (accumulator < timeStep)
    {
        // Too little time is owed for a step, so the controllers just count the frame.
        // PrepareFrame is not reached; the pending lists are gathered afresh in the next Update.
        for (u32 i = 0; i < activeControllers.count; ++i)
            ++activeControllers.items[i]->skippedFrames;
        SetStepContext(nullptr, nullptr);
        return;
    }
    PrepareFrame(frameTime);
    u32 steps = 0;
    while (timeStep <= accumulator)
    {
        // A bounded frame: the owed time past the last allowed step is dropped.
        if (steps == kMaxStepsPerFrame)
        {
            accumulator = 0.0f;
            break;
        }
        const f32 step = timeStep;
        for (u32 i = 0; i < activeControllers.count; ++i)
            activeControllers.items[i]->PreStep(step);
        // Collision comes before the solver because NearCallback creates the contact joints that
        // dWorldQuickStep then resolves.
        dSpaceCollide(space, nullptr, &SceneDynamicsManager::NearCallback);
        dWorldSetQuickStepNumIterations(world, int(iterationsPerStep));
        dWorldQuickStep(world, step);
        // Contact joints are good for one step only; left in the group, they would act again in
        // the next one.
        dJointGroupEmpty(contactGroup);
        for (u32 i = 0; i < activeControllers.count; ++i)
            activeControllers.items[i]->PostStep(step);
        accumulator -= step;
        ++steps;
    }
    // The part of a step still owed, from 0 to just under 1. It is 0 when the step limit dropped
    // the rest.
    const f32 interpolation = accumulator / timeStep;
    for (u32 i = 0; i < activeControllers.count; ++i)
        activeControllers.items[i]->EndFrame(interpolation);
    SetStepContext(nullptr, nullptr);
}

// Mixes two controllers' surfaces into the lower friction, higher bounce, lower bounce threshold
// and higher softness: frictions 0.2 and 0.8 give 0.2, bounces 0.1 and 0.5 give 0.5. Against a
// geom without a controller, the one controller's values are used as they are. False means no
// contact: both idle, the only one idle, or none at all.
bool SceneDynamicsManager::CombineContactSurface(const DYNController *c1, const DYNController *c2,
                                                 ContactSurface &out)
{
    const u16 idle = DYNController::kDYNOptionIdle;
    if (c1 && c2)
    {
        if ((c1->options & idle) && (c2->options & idle))
            return false;
        out.friction = c1->friction < c2->friction ? c1->friction : c2->friction;
        out.bounce = c1->bounce > c2->bounce ? c1->bounce : c2->bounce;
        out.bounceThreshold =
            c1->bounceThreshold < c2->bounceThreshold ? c1->bounceThreshold : c2->bounceThreshold;
        out.softness = c1->softness > c2->softness ? c1->softness : c2->softness;
        return true;
    }
    const DYNController *only = c1 ? c1 : c2;
    if (!only || (only->options & idle))
        return false;
    out = {only->friction, only->bounce, only->bounceThreshold, only->softness};
    return true;
}

// dSpaceCollide calls this for each pair of geoms whose boxes may overlap. It makes the contact
// joints for the coming step and reports each contact to the controllers involved.
void SceneDynamicsManager::NearCallback(void *, dGeomID g1, dGeomID g2)
{
    dBodyID b1 = dGeomGetBody(g1);
    dBodyID b2 = dGeomGetBody(g2);
    // Two static geoms, or two geoms of one body.
    if (b1 == b2)
        return;
    // Bodies already linked by a joint other than a contact do not collide, so jointed parts do
    // not push each other away.
    if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact))
        return;
    DYNController *c1 = b1 ? static_cast<DYNController *>(dBodyGetData(b1)) : nullptr;
    DYNController *c2 = b2 ? static_cast<DYNController *>(dBodyGetData(b2)) : nullptr;
    ContactSurface surface;
    if (!CombineContactSurface(c1, c2, surface))
        return;
    if (!stepWorld || !stepContactGroup)
        return;

    dContact contacts[kMaxContactsPerPair];
    // The stride is a whole dContact, so dCollide fills just the geom part of each element and the
    // loop below sets the surface.
    const int n = dCollide(g1, g2, kMaxContactsPerPair, &contacts[0].geom, sizeof(dContact));
    const u16 dynamics = DYNController::kDYNOptionDynamics;
    // A body whose controller has dynamics off is static ground for the contact.
    dBodyID a1 = c1 && (c1->options & dynamics) ? b1 : nullptr;
    // If both bodies end up null, ODE leaves the joint without effect, yet the controllers are
    // still told of the contact.
    dBodyID a2 = c2 && (c2->options & dynamics) ? b2 : nullptr;
    for (int i = 0; i < n; ++i)
    {
        dContact &contact = contacts[i];
        contact.surface.mode = dContactBounce | dContactSoftCFM | dContactApprox1;
        contact.surface.mu = surface.friction;
        // Not used by ODE here, since the mode lacks dContactMu2; mu serves both friction
        // directions.
        contact.surface.mu2 = 0;
        contact.surface.bounce = surface.bounce;
        contact.surface.bounce_vel = surface.bounceThreshold;
        contact.surface.soft_cfm = surface.softness;
        dJointID joint = dJointCreateContact(stepWorld, stepContactGroup, &contact);
        dJointAttach(joint, a1, a2);
        const Vector3 position = DYNPhysics::FromPhysicsVector(contact.geom.pos);
        const Vector3 normal = DYNPhysics::FromPhysicsVector(contact.geom.normal);
        // Each controller receives the other geom's object. Terrain geoms are given no data
        // pointer, so touching terrain passes a null object.
        if (c1)
            c1->AddStepContact(position, normal, static_cast<Object *>(dGeomGetData(g2)));
        if (c2)
            c2->AddStepContact(position, normal, static_cast<Object *>(dGeomGetData(g1)));
    }
}
