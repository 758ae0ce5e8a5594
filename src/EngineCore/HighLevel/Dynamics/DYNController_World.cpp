// DYNController: the body in the world: its creation, the changes pushed once per stepped
// frame, the work around each fixed step and the object's pose between steps.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include <ode/ode.h>

#include <cmath>

#include "EngineCore/HighLevel/Dynamics/DYNPhysics.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// Gives an object a rigid body in the physics library and carries settings, forces and poses
// between the two. CreateBodyInWorld works out the mass before it makes the geoms, then marks the
// stored settings as changed. On a stepped frame ApplyChanges pushes the marked settings and takes
// over a move of the object; PreStep and PostStep then enclose each step, and EndFrame hands the
// object a pose blended from the last two steps. The bits in changes link the setters to
// PushChanges, while the previous, current and interpolated poses link steps to frames.
const f32 kPoseEpsilon = 1e-6f;
const dReal kHalfPi = dReal(1.5707963267948966);

// The library's capsule direction (1 x, 2 y, 3 z) of the stored axis converted to an
// integer. Only axes 0 and 1 turn the capsule; any other value (a record may hold any
// float) leaves it along z, and its mass takes z too, since the library aborts on any
// other direction.
int CapsuleDirection(f32 storedAxis)
{
    // The range is tested before the cast, because converting a float that does not fit an int is
    // undefined. The cast drops the fraction: 1.9 becomes 1 and gives direction 2, -0.5 becomes 0
    // and gives direction 1. NaN fails both comparisons and gives 3.
    return storedAxis > -1.0f && storedAxis < 3.0f ? int(storedAxis) + 1 : 3;
}

// Capsules of the library lie along z: x and y capsules get a quarter turn.
void TurnCapsule(dGeomID geom, int direction)
{
    dQuaternion q;
    // A quarter turn about y carries z onto x, and one about x carries z onto the y line. The sign
    // does not matter, since a capsule is the same from both ends.
    if (direction == 1)
        dQFromAxisAndAngle(q, 0, 1, 0, kHalfPi);
    else if (direction == 2)
        dQFromAxisAndAngle(q, 1, 0, 0, kHalfPi);
    else
        return;
    // An offset is relative to the geom's body, so the library demands that the geom is attached
    // first: callers run dGeomSetBody before this.
    dGeomSetOffsetQuaternion(geom, q);
}

// The meaning of params depends on the kind: a radius in x for a sphere, three side lengths for a
// box, a radius in x and a length without the caps in y for a capsule. An unknown kind yields
// null, which callers must test.
dGeomID CreateShapeGeom(dSpaceID space, u8 kind, const Vector3 &params)
{
    switch (kind)
    {
    case DYNController::kBodySphere:
        return dCreateSphere(space, params.x);
    case DYNController::kBodyBox:
        return dCreateBox(space, params.x, params.y, params.z);
    case DYNController::kBodyCapsule:
        return dCreateCapsule(space, params.x, params.y);
    default:
        return nullptr;
    }
}

// The library aborts on a mass that is not positive or an inertia that is not positive
// definite (a zero mass or a zero size): such a mass is refused.
bool UsableMass(const dMass &m)
{
    // The comparison already refuses NaN, but infinity passes it and needs the second test.
    return m.mass > 0 && std::isfinite(double(m.mass)) && dMassCheck(&m);
}

// Components are compared, not orientations: q and -q turn an object alike yet count as different,
// which only leads to the same pose being written again.
bool Differs(const Quaternion &a, const Quaternion &b)
{
    return std::fabs(a.x - b.x) >= kPoseEpsilon || std::fabs(a.y - b.y) >= kPoseEpsilon ||
           std::fabs(a.z - b.z) >= kPoseEpsilon || std::fabs(a.w - b.w) >= kPoseEpsilon;
}

bool Differs(const Vector3 &a, const Vector3 &b)
{
    // The tolerance is absolute. From 16 upwards neighbouring f32 values lie about 1.9e-6 apart,
    // so there the smallest change of a coordinate already counts as a move.
    return std::fabs(a.x - b.x) >= kPoseEpsilon || std::fabs(a.y - b.y) >= kPoseEpsilon ||
           std::fabs(a.z - b.z) >= kPoseEpsilon;
}

// Visits each geom of the body, several for a composite. The next geom is looked up after the
// action has run, so an action must not detach or destroy the geom it is given.
void ForEachGeom(dBodyID body, void (*action)(dGeomID, const DYNController *),
                 const DYNController *controller)
{
    for (dGeomID geom = dBodyGetFirstGeom(body); geom; geom = dBodyGetNextGeom(geom))
        action(geom, controller);
}

void SetCollisionBits(dGeomID geom, const DYNController *controller)
{
    // The category bits say which groups the geom belongs to, the collide bits which groups it may
    // meet.
    dGeomSetCategoryBits(geom, controller->collisionCategoryBits);
    dGeomSetCollideBits(geom, controller->collisionMaskBits);
}

void SetCollisionsEnabled(dGeomID geom, const DYNController *controller)
{
    // The library's space collision passes over a disabled geom, so the body goes on moving but
    // meets nothing.
    if (controller->HasOption(DYNController::kDYNOptionCollisions))
        dGeomEnable(geom);
    else
        dGeomDisable(geom);
}

void SetBodyVector(dBodyID body, void (*set)(dBodyID, dReal, dReal, dReal), const Vector3 &v)
{
    set(body, v.x, v.y, v.z);
}
} // namespace

Vector3 DYNController::GetBodyReferenceOffset() const
{
    // The library wants a body's origin at its centre of mass. For a composite the object-local
    // origin therefore includes the computed centre: an offset of (0, 1, 0) and a centre of (0.5,
    // 0, 0) give (0.5, 1, 0).
    return bodyType == kBodyComposite ? offset + centerOfMassOffset : offset;
}

// Fills massParameters and, for a composite, centerOfMassOffset, which CreateGeoms and
// GetBodyReferenceOffset rely on, so it has to run before them. Both body and massParameters must
// exist.
void DYNController::ComputeMass()
{
    dMass &total = *massParameters;
    // An infinite mass cannot be given to the library. A mass of 1 stands in for it here, and the
    // body is made kinematic at the end.
    const dReal m = mass == kInfiniteMass ? dReal(1) : dReal(mass);
    switch (bodyType)
    {
    case kBodySphere:
        dMassSetSphereTotal(&total, m, shapeSize.x);
        break;
    case kBodyBox:
        dMassSetBoxTotal(&total, m, shapeSize.x, shapeSize.y, shapeSize.z);
        break;
    case kBodyCapsule:
        dMassSetCapsuleTotal(&total, m, CapsuleDirection(shapeSize.z), shapeSize.x, shapeSize.y);
        break;
    case kBodyComposite:
    {
        dMassSetZero(&total);
        for (u32 i = 0; i < compositeGeometries.count; ++i)
        {
            const DYNCompositeGeometry &g = compositeGeometries.items[i];
            dMass part;
            // Each part is weighed at density 1, so its mass equals its volume and bigger parts
            // pull the centre harder. Volumes 1 at x = 0 and 3 at x = 4 put the centre at (0 * 1 +
            // 4 * 3) / 4 = 3.
            dMassSetZero(&part);
            if (g.kind == kBodySphere)
                dMassSetSphere(&part, 1, g.params.x);
            else if (g.kind == kBodyBox)
                dMassSetBox(&part, 1, g.params.x, g.params.y, g.params.z);
            else if (g.kind == kBodyCapsule)
                dMassSetCapsule(&part, 1, CapsuleDirection(g.params.z), g.params.x, g.params.y);
            // A shape of no volume adds nothing; the library's sum divides by the masses.
            if (!(part.mass > 0))
                continue;
            // Moves the part's centre and corrects its inertia for the distance, so that the sum
            // is taken about one common origin.
            dMassTranslate(&part, g.position.x, g.position.y, g.position.z);
            dMassAdd(&total, &part);
        }
        // Cleared first, so that a composite whose parts all lack volume does not keep the centre
        // of an earlier shape.
        centerOfMassOffset = {};
        if (total.mass > 0)
        {
            // The centre is saved before the translation, which brings total.c to zero.
            // dBodySetMass requires a centre at the origin.
            centerOfMassOffset = DYNPhysics::FromPhysicsVector(total.c);
            dMassTranslate(&total, -total.c[0], -total.c[1], -total.c[2]);
            // Scales the volume-based sum to the wanted mass: a total of 4 and a wanted 8 double
            // both mass and inertia.
            dMassAdjust(&total, m);
        }
        break;
    }
    default:
        break;
    }
    if (UsableMass(total))
        dBodySetMass(body, &total);
    else
        Log::Warning(kLogGame, "Dynamics body without volume or mass: the default mass is kept");
    // Must follow dBodySetMass, which computes a working inverse mass and would undo the kinematic
    // state. With an inverse mass of zero, no force or contact can push the body.
    if (mass == kInfiniteMass || HasOption(kDYNOptionKinematic))
        dBodySetKinematic(body);
}

// Attaches one geom per usable shape to the body. Geom data points to the owning object, whereas
// the body's own data points to this controller, so callbacks must not mix up the two.
void DYNController::CreateGeoms(dSpaceID space)
{
    if (bodyType == kBodyComposite)
    {
        for (u32 i = 0; i < compositeGeometries.count; ++i)
        {
            const DYNCompositeGeometry &g = compositeGeometries.items[i];
            dGeomID geom = CreateShapeGeom(space, g.kind, g.params);
            if (!geom)
                continue;
            dGeomSetBody(geom, body);
            dGeomSetData(geom, owner);
            if (g.kind == kBodyCapsule)
                TurnCapsule(geom, CapsuleDirection(g.params.z));
            // The body's origin sits at the centre of mass, so parts are placed relative to it: a
            // part at x = 4 with the centre at x = 3 gets an offset of 1.
            const Vector3 at = g.position - centerOfMassOffset;
            dGeomSetOffsetPosition(geom, at.x, at.y, at.z);
        }
        return;
    }
    // A single shape needs no offset from the body, as its centre is the body's origin. The member
    // offset enters through PlaceBody instead.
    dGeomID geom = CreateShapeGeom(space, bodyType, shapeSize);
    if (!geom)
        return;
    dGeomSetBody(geom, body);
    dGeomSetData(geom, owner);
    if (bodyType == kBodyCapsule)
        TurnCapsule(geom, CapsuleDirection(shapeSize.z));
}

// Returns true only when a body was made by this call.
bool DYNController::CreateBodyInWorld(dxWorld *world, dxSpace *space)
{
    if (!(changes & kDYNChangeBody))
        return false;
    // The request is used up before the checks below, so a call they turn down is not repeated
    // until the bit is raised again.
    changes &= ~u32(kDYNChangeBody);
    // An existing body is never rebuilt here: the shape setters destroy it first.
    if (body || bodyType == kBodyNone || !world)
        return false;
    body = dBodyCreate(world);
    if (!body)
        return false;
    dBodySetPosition(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    // A provisional ceiling: PushChanges replaces it with angularSpeedLimit, or with 0 when
    // rotations are off.
    dBodySetMaxAngularSpeed(body, 999);
    dBodySetData(body, this);
    // Goes before CreateGeoms, which subtracts the centre of mass found here from the position of
    // each composite part.
    if (massParameters)
        ComputeMass();
    CreateGeoms(space);
    ForEachGeom(body, &SetCollisionBits, this);
    // A body rebuilt after a shape change gets every stored setting again (the changes
    // pushed with the old body were cleared), so that a frozen body stays frozen. The
    // velocities start at zero.
    changes |= kDYNChangeAll &
               ~(kDYNChangeBody | kDYNChangeJoints | kDYNChangeLinearVelocity | kDYNChangeAngularVelocity);
    // The new body starts at the object's pose even when that pose equals the last one
    // given to the object: the body was made at the origin.
    PlaceBody(true);
    return true;
}

// Moves the body only if the object no longer stands where this controller last recorded it, which
// means something else has moved it.
void DYNController::SyncBodyFromObject()
{
    PlaceBody(false);
}

void DYNController::PlaceBody(bool always)
{
    if (!body || !owner)
        return;
    const Vector3 p = owner->transform.GetGlobalTranslation();
    // The object shows a blended pose, usually behind the body. With steps at x = 0 and x = 1 and
    // alpha 0.25 the object stands at 0.25; as that equals interpolatedPosition, the body stays at
    // 1. Without this test it would be pulled back each frame.
    if (always || Differs(p, interpolatedPosition))
    {
        Vector3 reference = GetBodyReferenceOffset();
        owner->transform.LocalToGlobal(reference, true, true, false, true);
        dBodySetPosition(body, reference.x, reference.y, reference.z);
        // All three positions take the new value, so the object jumps there: the next blend has
        // equal ends and does not sweep across from the old place.
        previousPosition = currentPosition = interpolatedPosition = p;
    }
    const Quaternion r = owner->transform.GetGlobalRotation();
    if (always || Differs(r, interpolatedRotation))
    {
        dQuaternion q;
        DYNPhysics::ToPhysics(r, q);
        dBodySetQuaternion(body, q);
        previousRotation = currentRotation = interpolatedRotation = r;
    }
}

// Needs a body; ApplyChanges checks that. The order of the last four blocks matters: mass and
// kinematic changes raise the dynamics bit for the block after them, and idle comes last because
// it decides whether the body ends up enabled.
void DYNController::PushChanges()
{
    const bool dynamics = HasOption(kDYNOptionDynamics);
    const bool rotations = HasOption(kDYNOptionRotations);
    if (changes & kDYNChangeAutoIdle)
        dBodySetAutoDisableFlag(body, HasOption(kDYNOptionAutoIdle) ? 1 : 0);
    if (changes & kDYNChangeAutoIdleLinearThreshold)
        dBodySetAutoDisableLinearThreshold(body, autoIdleLinearThreshold);
    if (changes & kDYNChangeAutoIdleAngularThreshold)
        dBodySetAutoDisableAngularThreshold(body, autoIdleAngularThreshold);
    // The linear speed limit is applied after every step: its bit is only cleared.
    if (changes & kDYNChangeAngularSpeedLimit)
        dBodySetMaxAngularSpeed(body, rotations ? angularSpeedLimit : 0);
    if (changes & kDYNChangeAutoIdleTime)
        dBodySetAutoDisableTime(body, autoIdleTime);
    if (changes & kDYNChangeCollisions)
        ForEachGeom(body, &SetCollisionsEnabled, this);
    if (changes & kDYNChangeCollisionBits)
        ForEachGeom(body, &SetCollisionBits, this);
    if (changes & kDYNChangeGravity)
        dBodySetGravityMode(body, HasOption(kDYNOptionGravity) ? 1 : 0);
    if (changes & kDYNChangeRotations)
    {
        // Switching rotations also changes which speed ceiling applies, so it is written again
        // here. A ceiling of 0 makes the library scale any spin down to nothing.
        dBodySetGyroscopicMode(body, rotations ? 1 : 0);
        dBodySetMaxAngularSpeed(body, rotations ? angularSpeedLimit : 0);
    }
    if (changes & kDYNChangeLinearVelocity)
    {
        // Only a velocity other than zero wakes the body; storing zero leaves a sleeping one
        // asleep.
        if (dynamics && linearVelocity != Vector3{})
            dBodyEnable(body);
        SetBodyVector(body, &dBodySetLinearVel, linearVelocity);
    }
    if (changes & kDYNChangeAngularVelocity)
    {
        if (dynamics && angularVelocity != Vector3{})
            dBodyEnable(body);
        SetBodyVector(body, &dBodySetAngularVel, angularVelocity);
    }
    if (changes & kDYNChangeMass)
    {
        if (massParameters && mass < kInfiniteMass)
        {
            // Works on a copy, so that a refused mass leaves the stored one intact. Mass and
            // inertia scale together: going from mass 2 to 6 triples the inertia.
            dMass adjusted = *massParameters;
            dMassAdjust(&adjusted, mass);
            if (UsableMass(adjusted))
            {
                *massParameters = adjusted;
                dBodySetMass(body, massParameters);
            }
        }
        // Setting a mass makes the body movable again, so the dynamics block must run to freeze
        // one whose dynamics are off.
        changes |= kDYNChangeDynamics;
    }
    if (changes & kDYNChangeKinematic)
    {
        if (HasOption(kDYNOptionKinematic))
            dBodySetKinematic(body);
        else
            dBodySetDynamic(body);
        // dBodySetDynamic has the same effect as setting a mass, so the freeze is renewed here
        // too.
        changes |= kDYNChangeDynamics;
    }
    if (changes & kDYNChangeDynamics)
    {
        if (!dynamics)
        {
            // Disabling alone would not hold: a joint or contact with an awake body enables this
            // one again. Being kinematic as well, it then still cannot be pushed.
            dBodyDisable(body);
            dBodySetKinematic(body);
        }
        else
        {
            dBodyEnable(body);
            if (!HasOption(kDYNOptionKinematic))
                dBodySetDynamic(body);
        }
    }
    if (changes & kDYNChangeIdle)
    {
        // Overrides the enabling done by the dynamics block, so a body stored as idle ends up
        // asleep.
        if (!dynamics || HasOption(kDYNOptionIdle))
            dBodyDisable(body);
        else
            dBodyEnable(body);
    }
    const u32 handled = kDYNChangeAutoIdle | kDYNChangeAutoIdleLinearThreshold |
                        kDYNChangeAutoIdleAngularThreshold | kDYNChangeLinearSpeedLimit |
                        kDYNChangeAngularSpeedLimit | kDYNChangeAutoIdleTime | kDYNChangeCollisions |
                        kDYNChangeCollisionBits | kDYNChangeGravity | kDYNChangeRotations |
                        kDYNChangeLinearVelocity | kDYNChangeAngularVelocity | kDYNChangeMass |
                        kDYNChangeKinematic | kDYNChangeDynamics | kDYNChangeIdle;
    // Includes the dynamics bit raised on the way. Bits outside the list remain: ApplyChanges
    // clears the transform bit and EndFrame whatever is left.
    changes &= ~handled;
}

void DYNController::ApplyChanges(f32 frameTime)
{
    if (body && changes != 0)
        PushChanges();
    if (body)
    {
        // Comes after the settings are pushed and before the joints, so joint parameters are
        // applied with the body at its up-to-date pose. The transform bit needs no reading, since
        // PlaceBody finds a move by comparison.
        SyncBodyFromObject();
        changes &= ~u32(kDYNChangeTransform);
        ApplyJointParameters();
    }
    timeSinceLastCollision += frameTime;
    stepContacts.Clear(false);
    lastContacts.Clear(false);
}

// Loads the body with the forces for one step. The step must be greater than zero, because
// impulses are divided by it.
void DYNController::PreStep(f32 step)
{
    if (body && !HasOption(kDYNOptionDynamics))
    {
        // A body without dynamics is stripped of all motion before each step, including a velocity
        // that PushChanges has just stored in it.
        dBodySetForce(body, 0, 0, 0);
        dBodySetTorque(body, 0, 0, 0);
        dBodySetLinearVel(body, 0, 0, 0);
        dBodySetAngularVel(body, 0, 0, 0);
    }
    else if (body)
    {
        // Forces added over frames that ran no step are averaged over them.
        const f32 k = 1.0f / (f32(skippedFrames) + 1.0f);
        // An impulse becomes the force that delivers it within one step: 2 over 0.02 s is 100.
        // Forces gathered over 3 skipped frames and this one are quartered, so 10 per frame sums
        // to 40 and acts as 10.
        const Vector3 f = linearImpulse * (1.0f / step) + force * k;
        const Vector3 t = angularImpulse * (1.0f / step) + torque * k;
        if (f.GetLength() >= 1e-6f || t.GetLength() >= 1e-6f)
        {
            // The library does not move a disabled body, so a real force has to wake it; forces
            // under the threshold let it sleep.
            if (!dBodyIsEnabled(body))
                dBodyEnable(body);
            SetBodyVector(body, &dBodySetForce, f);
            SetBodyVector(body, &dBodySetTorque, t);
        }
    }
    UpdateWheelAxes();
    skippedFrames = 0;
    // Impulses act in one step only, while force and torque stay for further steps of the frame
    // until EndFrame clears them.
    linearImpulse = angularImpulse = {};
    stepContacts.Clear(false);
}

void DYNController::PostStep(f32 step)
{
    if (body)
    {
        // The library puts bodies to sleep and wakes them by itself, so the idle option is copied
        // back from it after each step.
        if (dBodyIsEnabled(body))
            options &= u16(~kDYNOptionIdle);
        else
            options |= kDYNOptionIdle;
    }
    if (body && HasOption(kDYNOptionDynamics) && dBodyIsEnabled(body))
    {
        linearVelocity = DYNPhysics::FromPhysicsVector(dBodyGetLinearVel(body));
        if (HasOption(kDYNOptionRotations))
            angularVelocity = DYNPhysics::FromPhysicsVector(dBodyGetAngularVel(body));
        auto damp = [step](Vector3 &velocity, const Vector3 &damping)
        {
            // Returning false without damping spares the body a needless velocity write.
            if (damping.x <= 1e-6f && damping.y <= 1e-6f && damping.z <= 1e-6f)
                return false;
            auto factor = [step](f32 d)
            {
                // With damping 0.5 and a step of 0.02 the velocity keeps 0.99 of itself. Damping
                // 100 would give -1, which the clamp turns into 0, so the body halts instead of
                // reversing; negative damping cannot speed it up either.
                const f32 f = 1.0f - d * step;
                return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            };
            velocity = {velocity.x * factor(damping.x), velocity.y * factor(damping.y),
                        velocity.z * factor(damping.z)};
            return true;
        };
        if (damp(linearVelocity, linearDamping))
            SetBodyVector(body, &dBodySetLinearVel, linearVelocity);
        if (damp(angularVelocity, angularDamping))
            SetBodyVector(body, &dBodySetAngularVel, angularVelocity);
        if (linearSpeedLimit < kNoLinearSpeedLimit)
        {
            const f32 length = linearVelocity.GetLength();
            if (length > linearSpeedLimit)
            {
                // Scaling the whole vector keeps its direction: (6, 8, 0) has length 10 and
                // becomes (3, 4, 0) under a limit of 5.
                linearVelocity *= length < 1e-6f ? 0.0f : linearSpeedLimit / length;
                SetBodyVector(body, &dBodySetLinearVel, linearVelocity);
            }
        }
        if (HasOption(kDYNOptionGuardBox))
        {
            const dReal *at = dBodyGetPosition(body);
            f32 p[3] = {f32(at[0]), f32(at[1]), f32(at[2])};
            const f32 lo[3] = {guardBoxMin.x, guardBoxMin.y, guardBoxMin.z};
            const f32 hi[3] = {guardBoxMax.x, guardBoxMax.y, guardBoxMax.z};
            f32 v[3] = {linearVelocity.x, linearVelocity.y, linearVelocity.z};
            bool clamped = false;
            for (int i = 0; i < 3; ++i)
            {
                if (p[i] < lo[i] || p[i] > hi[i])
                {
                    // Works axis by axis on the body's origin, not its outline. At x = 12 with a
                    // maximum of 10 the body returns to 10 and loses its x velocity, but goes on
                    // sliding along the other axes.
                    p[i] = p[i] < lo[i] ? lo[i] : hi[i];
                    v[i] = 0.0f;
                    clamped = true;
                }
            }
            if (clamped)
            {
                dBodySetPosition(body, p[0], p[1], p[2]);
                dBodySetLinearVel(body, v[0], v[1], v[2]);
            }
        }
        // Read only after the guard box has acted, so the recorded pose already lies inside it.
        FetchBodyPose();
    }
    else
    {
        linearVelocity = angularVelocity = {};
    }
    if (stepContacts.count != 0)
    {
        // Replaced only by a step that had contacts, so after several steps in one frame the list
        // holds those of the last step that touched something.
        lastContacts.Clear(false);
        for (u32 i = 0; i < stepContacts.count; ++i)
            lastContacts.Add(stepContacts.items[i]);
        stepContacts.Clear(false);
    }
}

void DYNController::FetchBodyPose()
{
    if (!owner)
        return;
    if (!body || !HasOption(kDYNOptionDynamics) || !dBodyIsEnabled(body))
    {
        // Without an awake, dynamic body the object itself is the authority, so its pose becomes
        // the current one.
        currentPosition = owner->transform.GetGlobalTranslation();
        currentRotation = owner->transform.GetGlobalRotation();
        return;
    }
    // The old pose is shifted down before the new one is read; Interpolate blends between these
    // two.
    previousPosition = currentPosition;
    previousRotation = currentRotation;
    currentRotation = HasOption(kDYNOptionRotations) ? DYNPhysics::FromPhysics(dBodyGetQuaternion(body))
                                                     : owner->transform.GetGlobalRotation();
    Vector3 reference = GetBodyReferenceOffset();
    owner->transform.LocalToGlobal(reference, false, true, false, true);
    // Takes away the shift that PlaceBody added. For an unrotated, unscaled object with offset (0,
    // 1, 0), a body at (5, 3, 0) means the object is at (5, 2, 0).
    currentPosition = DYNPhysics::FromPhysicsVector(dBodyGetPosition(body)) - reference;
}

// Alpha runs from 0, the previous step, to 1, the current one. A sleeping or frozen body leaves
// the object's transform untouched.
void DYNController::Interpolate(f32 alpha)
{
    if (!owner || !body || !HasOption(kDYNOptionDynamics) || !dBodyIsEnabled(body))
    {
        interpolatedPosition = currentPosition;
        interpolatedRotation = currentRotation;
        return;
    }
    if (HasOption(kDYNOptionRotations))
    {
        interpolatedRotation = Math::Slerp(previousRotation, currentRotation, alpha);
        // The object gets exactly the value kept in interpolatedRotation. If the two differed, the
        // next PlaceBody would take the difference for a move and reset the body.
        owner->transform.SetRotation(interpolatedRotation, Transform::kGlobalSpace);
    }
    else
    {
        interpolatedRotation = currentRotation;
    }
    // From x = 2 to x = 4 with alpha 0.25 this gives 2.5.
    interpolatedPosition = previousPosition + (currentPosition - previousPosition) * alpha;
    owner->transform.SetTranslation(interpolatedPosition, Transform::kGlobalSpace);
}

void DYNController::EndFrame(f32 interpolation)
{
    Interpolate(interpolation);
    force = torque = {};
    // Bits raised while there was no body are dropped here as well; CreateBodyInWorld raises the
    // stored settings again for a new one.
    changes = 0;
}
