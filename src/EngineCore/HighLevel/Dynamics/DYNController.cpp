// DYNController: life cycle, shapes, settings and the record block.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include <ode/ode.h>

#include <initializer_list>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// Records from this version on carry the two collision bit sets; up to the first one
// they carry an empty block.
const u32 kFirstVersionWithBlock = 31;
// Versions 31 to 49 take the middle path in Load: the block is read, but the collision bits keep
// the values the controller already has.
const u32 kFirstVersionWithCollisionBits = 50;

// Works per component: {-2, 3, -0.5} becomes {2, 3, 0.5}. NaN fails the comparison and passes
// through unchanged.
Vector3 Absolute(const Vector3 &v)
{
    return {v.x < 0.0f ? -v.x : v.x, v.y < 0.0f ? -v.y : v.y, v.z < 0.0f ? -v.z : v.z};
}

f32 Absolute(f32 v)
{
    return v < 0.0f ? -v : v;
}

// The stored axis converted to an integer and compared as 8 bits. A record may hold any
// float: one that no 64-bit integer holds (NaN, infinities) equals no axis.
bool SameCapsuleAxis(f32 storedAxis, u8 axis)
{
    // The range test has to come before the cast, because converting a float outside the 64-bit
    // range is undefined in C++. The cast drops the fraction and u8 keeps the low byte, so 1.9 and
    // 257 both match axis 1.
    return storedAxis > -9.2e18f && storedAxis < 9.2e18f && u8(s64(storedAxis)) == axis;
}

void WriteVector(File &file, const Vector3 &v)
{
    file.WriteFloat(v.x);
    file.WriteFloat(v.y);
    file.WriteFloat(v.z);
}

// Reads into a local array first, so a failed read leaves `v` as it was. Load ignores the result
// and relies on this to keep the old value.
bool ReadVector(File &file, Vector3 &v)
{
    f32 values[3];
    if (!file.ReadVector3(values))
        return false;
    v = {values[0], values[1], values[2]};
    return true;
}
} // namespace

DYNController::DYNController()
{
    // The allocation may fail, so the pointer is tested here and again in the destructor.
    massParameters = QEL_NEW(dMass, kMemDynamics);
    if (massParameters)
        dMassSetZero(massParameters);
}

DYNController::~DYNController()
{
    // Joints, geoms and body belong to the physics library and are not freed by the members' own
    // destructors, so they are released explicitly.
    DestroyBody();
    if (massParameters)
        QEL_DELETE(massParameters);
}

void DYNController::OnTransformChanged()
{
    changes |= kDYNChangeTransform;
}

bool DYNController::Reset()
{
    linearImpulse = angularImpulse = force = torque = {};
    linearVelocity = angularVelocity = {};
    const Quaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
    previousPosition = currentPosition = interpolatedPosition = {};
    previousRotation = currentRotation = interpolatedRotation = identity;
    skippedFrames = 0;
    // Unlike the initial value of `changes`, this includes the body and joint bits: both existed
    // before the reset and have to be made again from the kept records.
    changes = kDYNChangeAll;
    ReleaseBody(false, false);
    return true;
}

void DYNController::ReleaseBody(bool destroyJoints, bool clearGeometries)
{
    // The library joints go with the body; a shape change drops the records too, a reset
    // keeps them to be created again with the new body.
    if (destroyJoints)
        DestroyAllJoints();
    else
        ReleaseJointHandles();
    if (body)
    {
        // Destroying a body only detaches its geoms, so they are destroyed first. Each
        // dGeomDestroy unlinks the geom from the body, so asking for the first one again walks the
        // list until it is empty.
        while (dGeomID geom = dBodyGetFirstGeom(body))
            dGeomDestroy(geom);
        dBodyDestroy(body);
        // Cleared so that a second release, such as the destructor's after a reset, skips the
        // library calls.
        body = nullptr;
    }
    if (clearGeometries)
    {
        compositeGeometries.Clear(true);
        // The mass centre describes the shapes just removed, so it goes back to zero with them.
        centerOfMassOffset = {};
    }
}

bool DYNController::CopyFrom(const DYNController *source)
{
    if (!source)
        return false;
    bodyType = source->bodyType;
    shapeSize = source->shapeSize;
    offset = source->offset;
    options = source->options;
    collisionCategoryBits = source->collisionCategoryBits;
    collisionMaskBits = source->collisionMaskBits;
    mass = source->mass;
    friction = source->friction;
    softness = source->softness;
    bounce = source->bounce;
    bounceThreshold = source->bounceThreshold;
    linearDamping = source->linearDamping;
    angularDamping = source->angularDamping;
    linearSpeedLimit = source->linearSpeedLimit;
    angularSpeedLimit = source->angularSpeedLimit;
    autoIdleLinearThreshold = source->autoIdleLinearThreshold;
    autoIdleAngularThreshold = source->autoIdleAngularThreshold;
    autoIdleTime = source->autoIdleTime;
    guardBoxMin = source->guardBoxMin;
    guardBoxMax = source->guardBoxMax;
    compositeGeometries.Clear(false);
    for (u32 i = 0; i < source->compositeGeometries.count; ++i)
        compositeGeometries.Add(source->compositeGeometries.items[i]);
    centerOfMassOffset = source->centerOfMassOffset;
    // The body bit is among these, so the copied shape is built as well as the settings pushed.
    changes = kDYNChangeAll;
    return true;
}

// Writes the fields in the order Load reads them; a field added or moved here needs the same
// change there, behind a version test.
bool DYNController::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteByte(bodyType);
    WriteVector(file, shapeSize);
    if (bodyType == kBodyComposite)
    {
        // The count is stored in 16 bits, so it is capped rather than wrapped: 70000 shapes are
        // written as 65535, where a plain cast would store 4464.
        const u32 count = compositeGeometries.count < 0xFFFFu ? compositeGeometries.count : 0xFFFFu;
        file.WriteUInt16(u16(count));
        for (u32 i = 0; i < count; ++i)
        {
            const DYNCompositeGeometry &g = compositeGeometries.items[i];
            if (!file.BeginWriteChunk())
                continue;
            file.WriteByte(g.kind);
            file.WriteUInt16(g.reserved);
            WriteVector(file, g.params);
            WriteVector(file, g.position);
            file.EndWriteChunk();
        }
    }
    WriteVector(file, offset);
    // Fills a slot that Load reads and discards; without it the fields after it would shift by
    // three floats.
    WriteVector(file, Vector3{});
    file.WriteUInt16(options);
    file.WriteFloat(mass);
    file.WriteFloat(friction);
    file.WriteFloat(softness);
    file.WriteFloat(bounce);
    file.WriteFloat(bounceThreshold);
    WriteVector(file, linearDamping);
    WriteVector(file, angularDamping);
    file.WriteFloat(linearSpeedLimit);
    file.WriteFloat(autoIdleLinearThreshold);
    file.WriteFloat(autoIdleAngularThreshold);
    file.WriteFloat(autoIdleTime);
    WriteVector(file, guardBoxMin);
    WriteVector(file, guardBoxMax);
    file.WriteUInt16(collisionCategoryBits);
    file.WriteUInt16(collisionMaskBits);
    file.EndWriteChunk();
    return true;
}

bool DYNController::Load(File &file, u32 recordVersion)
{
    // Also empties the composite shapes, so those added below do not pile up on the ones from
    // before the load.
    DestroyBody();
    if (!file.EnterReadChunk())
        return false;
    if (recordVersion < kFirstVersionWithBlock)
    {
        file.EndReadChunk();
        return true;
    }
    // A block cut short keeps the fields it does not hold: ReadKept leaves them alone.
    file.ReadKept(bodyType);
    ReadVector(file, shapeSize);
    if (bodyType == kBodyComposite)
    {
        // Starts at zero because ReadKept leaves it alone when the block ends here, which then
        // gives no shapes.
        u16 count = 0;
        file.ReadKept(count);
        for (u32 i = 0; i < count; ++i)
        {
            if (!file.EnterReadChunk())
                break;
            // Zeroed for each shape, so a short chunk leaves zeros in the missing fields, not the
            // previous shape's values.
            DYNCompositeGeometry g = {};
            file.ReadKept(g.kind);
            file.ReadKept(g.reserved);
            ReadVector(file, g.params);
            ReadVector(file, g.position);
            file.EndReadChunk();
            compositeGeometries.Add(g);
        }
    }
    ReadVector(file, offset);
    Vector3 reserved;
    ReadVector(file, reserved);
    file.ReadKept(options);
    file.ReadKept(mass);
    file.ReadKept(friction);
    file.ReadKept(softness);
    file.ReadKept(bounce);
    file.ReadKept(bounceThreshold);
    ReadVector(file, linearDamping);
    ReadVector(file, angularDamping);
    file.ReadKept(linearSpeedLimit);
    file.ReadKept(autoIdleLinearThreshold);
    file.ReadKept(autoIdleAngularThreshold);
    file.ReadKept(autoIdleTime);
    ReadVector(file, guardBoxMin);
    ReadVector(file, guardBoxMax);
    // A stored mass of the largest float marks a kinematic body. The option is set directly, as
    // all change bits are raised below.
    if (mass == kInfiniteMass)
        options |= kDYNOptionKinematic;
    if (recordVersion >= kFirstVersionWithCollisionBits)
    {
        file.ReadKept(collisionCategoryBits);
        file.ReadKept(collisionMaskBits);
    }
    changes = kDYNChangeAll;
    file.EndReadChunk();
    return true;
}

// DestroyBody drops the joint records too, so joints have to be created again after a shape
// change.
void DYNController::ChangeShape(u8 type, const Vector3 &size)
{
    DestroyBody();
    bodyType = type;
    shapeSize = size;
    changes |= kDYNChangeBody;
}

void DYNController::CreateSphereBody(f32 radius)
{
    // An unchanged sphere returns early and so keeps its body and joints.
    if (bodyType == kBodySphere && shapeSize.x == radius)
        return;
    // A sphere uses only x; y and z carry over from the previous shape.
    ChangeShape(kBodySphere, {Absolute(radius), shapeSize.y, shapeSize.z});
}

void DYNController::CreateBoxBody(const Vector3 &size)
{
    if (bodyType == kBodyBox && shapeSize == size)
        return;
    ChangeShape(kBodyBox, Absolute(size));
}

void DYNController::CreateCapsuleBody(f32 radius, f32 length, u8 axis)
{
    if (bodyType == kBodyCapsule && shapeSize.x == radius && shapeSize.y == length &&
        SameCapsuleAxis(shapeSize.z, axis))
        return;
    // Radius 0.5, length 2 and axis 1 are stored as {0.5, 2, 1}.
    ChangeShape(kBodyCapsule, {Absolute(radius), Absolute(length), f32(axis)});
}

void DYNController::CreateCompositeBody()
{
    if (bodyType == kBodyComposite)
        return;
    // Leaves an empty shape list to add to. No change bit is raised here: FinalizeCompositeBody
    // does that once the shapes are in.
    DestroyBody();
    bodyType = kBodyComposite;
}

bool DYNController::AddCompositeGeometry(u8 kind, const Vector3 &params, const Vector3 &position)
{
    if (bodyType != kBodyComposite)
        return false;
    return compositeGeometries.Add(DYNCompositeGeometry{0, kind, params, position}) != kNoIndex;
}

bool DYNController::AddCompositeBodySphereGeometry(const Vector3 &position, f32 radius)
{
    return AddCompositeGeometry(kBodySphere, {Absolute(radius), 0.0f, 0.0f}, position);
}

bool DYNController::AddCompositeBodyBoxGeometry(const Vector3 &position, const Vector3 &size)
{
    return AddCompositeGeometry(kBodyBox, Absolute(size), position);
}

bool DYNController::AddCompositeBodyCapsuleGeometry(const Vector3 &position, f32 radius, f32 length, u8 axis)
{
    return AddCompositeGeometry(kBodyCapsule, {Absolute(radius), Absolute(length), f32(axis)}, position);
}

bool DYNController::FinalizeCompositeBody()
{
    if (bodyType != kBodyComposite || compositeGeometries.count == 0)
        return false;
    changes |= kDYNChangeBody;
    return true;
}

void DYNController::SetOption(u16 option, u32 change, bool on)
{
    // The operators widen to int, hence the casts back. From 0x28, switching 0x4 on gives 0x2C and
    // switching 0x8 off gives 0x20. The change bit is raised even if the option already had that
    // value.
    options = on ? u16(options | option) : u16(options & ~option);
    changes |= change;
}

void DYNController::SetMass(f32 value)
{
    // The largest float asks for a kinematic body and keeps the stored mass.
    if (value == kInfiniteMass)
    {
        // Tested first so that repeated calls do not raise the kinematic change bit again.
        if (!HasOption(kDYNOptionKinematic))
            SetKinematic(true);
        return;
    }
    mass = value;
    changes |= kDYNChangeMass;
    // Setting any other mass ends the kinematic state, even one asked for through SetKinematic.
    if (HasOption(kDYNOptionKinematic))
        SetKinematic(false);
}

void DYNController::AddStepContact(const Vector3 &position, const Vector3 &normal, Object *other)
{
    stepContacts.Add(DYNContact{position, normal, other});
    timeSinceLastCollision = 0.0f;
}

void DYNController::ForgetContactsWith(const Object *object)
{
    for (Array<DYNContact, kMemDynamics> *contacts : {&stepContacts, &lastContacts})
    {
        for (u32 i = 0; i < contacts->count; ++i)
        {
            // A reference to the pointer inside the array, so the assignment below changes the
            // stored contact.
            Object *&other = contacts->items[i].other;
            // Terrain contacts are null already and are skipped; a forgotten contact reads like
            // one of them afterwards.
            if (other && (other == object || !object))
                other = nullptr;
        }
    }
}
