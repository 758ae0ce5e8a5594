// DYNController: the rigid body of one object in its scene's physics world, and the joints
// that tie it to other bodies or to the static world.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct dxBody;
struct dxJoint;
struct dxSpace;
struct dxWorld;
struct dMass;

class File;
class Object;

// One contact of a physics step: where, the normal as the library gives it for the pair,
// and the other object (null for terrain).
struct DYNContact
{
    Vector3 position;
    Vector3 normal;
    Object *other;
};

// One shape of a composite body: kind 1 sphere (params.x radius), 2 box (the side
// lengths), 3 capsule (radius, length, axis as a float); position in the object's space
// relative to the controller's offset.
struct DYNCompositeGeometry
{
    u16 reserved;
    u8 kind;
    Vector3 params;
    Vector3 position;
};

// One named joint: plain data until the scene's world creates its library joint in the next
// stepped frame. `other` is null for a joint to the static world; the joint holds no
// reference on it (the other object's leaving its scene destroys the joint). Anchors and
// axes are in the owner's space without scale; the values of each kind lie in `data` at the
// offsets of DYNController's joint value enums.
struct DYNJoint
{
    enum Kind : u8
    {
        kBall = 1,
        kHinge = 2,
        kHinge2 = 3,
        kSlider = 4,
        kUniversal = 5,
    };
    static constexpr u32 kValueCount = 17;

    u8 kind;
    // The limits wait to be pushed to the library joint.
    u8 paramsChanged;
    Object *other;
    dxJoint *joint;
    f32 data[kValueCount];
};

// Owned by its object, which allocates it, sets `owner` and frees it. Settings are plain
// stores plus change bits; the scene's dynamics manager pushes the changes into the world
// once per stepped frame (ApplyChanges), wraps every fixed step (PreStep, PostStep) and
// lets the object follow the body (EndFrame). Main thread only.
class DYNController final
{
  public:
    enum Change : u32
    {
        kDYNChangeMass = 0x1,
        kDYNChangeFriction = 0x2,
        kDYNChangeSoftness = 0x4,
        kDYNChangeBounce = 0x8,
        kDYNChangeBounceThreshold = 0x10,
        kDYNChangeLinearDamping = 0x20,
        kDYNChangeAngularDamping = 0x40,
        kDYNChangeLinearSpeedLimit = 0x80,
        kDYNChangeLinearVelocity = 0x100,
        kDYNChangeAngularSpeedLimit = 0x200,
        kDYNChangeAngularVelocity = 0x400,
        kDYNChangeGuardBox = 0x800,
        kDYNChangeDynamics = 0x1000,
        kDYNChangeCollisions = 0x2000,
        kDYNChangeRotations = 0x4000,
        kDYNChangeGuardBoxEnabled = 0x8000,
        kDYNChangeGravity = 0x10000,
        kDYNChangeAutoIdle = 0x20000,
        kDYNChangeAutoIdleLinearThreshold = 0x40000,
        kDYNChangeAutoIdleAngularThreshold = 0x80000,
        kDYNChangeAutoIdleTime = 0x100000,
        kDYNChangeIdle = 0x200000,
        kDYNChangeKinematic = 0x400000,
        kDYNChangeTransform = 0x800000,
        kDYNChangeCollisionBits = 0x1000000,
        kDYNChangeBody = 0x2000000,
        kDYNChangeJoints = 0x4000000,
        // A joint's limits, suspension or motor changed: the next stepped frame pushes them
        // even when nothing else of the controller changed and its body is not simulated.
        kDYNChangeJointParameters = 0x8000000,
        kDYNChangeAll = 0xFFFFFFFFu,
    };
    enum Option : u16
    {
        kDYNOptionDynamics = 0x2,
        kDYNOptionCollisions = 0x4,
        kDYNOptionRotations = 0x8,
        kDYNOptionGuardBox = 0x10,
        kDYNOptionGravity = 0x20,
        kDYNOptionAutoIdle = 0x40,
        kDYNOptionIdle = 0x80,
        kDYNOptionKinematic = 0x100,
    };
    enum BodyType : u8
    {
        kBodyNone = 0,
        kBodySphere = 1,
        kBodyBox = 2,
        kBodyCapsule = 3,
        kBodyComposite = 4,
    };
    // The mass that means infinite: the body is kinematic.
    static constexpr f32 kInfiniteMass = 3.4028235e38f;
    // A linear speed limit at or above this is no limit.
    static constexpr f32 kNoLinearSpeedLimit = 9999.0f;

    DYNController();
    ~DYNController();
    DYNController(const DYNController &) = delete;
    DYNController &operator=(const DYNController &) = delete;

    // The object moved: the body follows at the next stepped frame.
    virtual void OnTransformChanged();
    // The object's scene changed or was reinitialised: the motion state is cleared, the
    // body destroyed and every setting is pushed again when the body is rebuilt. True.
    bool Reset();
    // Without joints, destroys the body's geoms and the body; clearGeometries also empties
    // the composite shapes.
    void ReleaseBody(bool destroyJoints, bool clearGeometries);
    void DestroyBody() { ReleaseBody(true, true); }
    // Takes the source's shape and settings (not its motion, joints or body); false for a
    // null source.
    bool CopyFrom(const DYNController *source);
    // The controller's block in the object record.
    bool Save(File &file);
    bool Load(File &file, u32 recordVersion);

    // Body shapes. A call that changes the shape destroys the body; the next stepped frame
    // builds the new one. Sizes are stored as absolute values and compared exactly. A
    // capsule's axis is 0 x, 1 y or 2 z; any other axis is stored as given and built along z.
    void CreateSphereBody(f32 radius);
    void CreateBoxBody(const Vector3 &size);
    void CreateCapsuleBody(f32 radius, f32 length, u8 axis);
    void CreateCompositeBody();
    // Composite shapes: false when the body is not composite or the list cannot grow.
    bool AddCompositeBodySphereGeometry(const Vector3 &position, f32 radius);
    bool AddCompositeBodyBoxGeometry(const Vector3 &position, const Vector3 &size);
    bool AddCompositeBodyCapsuleGeometry(const Vector3 &position, f32 radius, f32 length, u8 axis);
    // Asks for the composite body to be built: false unless composite with a shape.
    bool FinalizeCompositeBody();

    // Settings: each stores its value and raises its change bit. The script layer limits
    // the values before they get here.
    void SetMass(f32 value);
    void SetFriction(f32 value) { Store(friction, value, kDYNChangeFriction); }
    void SetSoftness(f32 value) { Store(softness, value, kDYNChangeSoftness); }
    void SetBounce(f32 value) { Store(bounce, value, kDYNChangeBounce); }
    void SetBounceThreshold(f32 value) { Store(bounceThreshold, value, kDYNChangeBounceThreshold); }
    void SetLinearDamping(const Vector3 &value) { Store(linearDamping, value, kDYNChangeLinearDamping); }
    void SetAngularDamping(const Vector3 &value) { Store(angularDamping, value, kDYNChangeAngularDamping); }
    void SetLinearSpeedLimit(f32 value) { Store(linearSpeedLimit, value, kDYNChangeLinearSpeedLimit); }
    void SetAngularSpeedLimit(f32 value) { Store(angularSpeedLimit, value, kDYNChangeAngularSpeedLimit); }
    void SetLinearVelocity(const Vector3 &value) { Store(linearVelocity, value, kDYNChangeLinearVelocity); }
    void SetAngularVelocity(const Vector3 &value)
    {
        Store(angularVelocity, value, kDYNChangeAngularVelocity);
    }
    void SetGuardBox(const Vector3 &min, const Vector3 &max)
    {
        guardBoxMin = min;
        Store(guardBoxMax, max, kDYNChangeGuardBox);
    }
    void SetAutoIdleLinearThreshold(f32 value)
    {
        Store(autoIdleLinearThreshold, value, kDYNChangeAutoIdleLinearThreshold);
    }
    void SetAutoIdleAngularThreshold(f32 value)
    {
        Store(autoIdleAngularThreshold, value, kDYNChangeAutoIdleAngularThreshold);
    }
    void SetAutoIdleTime(f32 value) { Store(autoIdleTime, value, kDYNChangeAutoIdleTime); }
    void SetCollisionCategoryBits(u16 bits) { Store(collisionCategoryBits, bits, kDYNChangeCollisionBits); }
    void SetCollisionMaskBits(u16 bits) { Store(collisionMaskBits, bits, kDYNChangeCollisionBits); }
    void SetOffset(const Vector3 &value) { offset = value; }
    // Option switches, each with its change bit.
    void EnableDynamics(bool on) { SetOption(kDYNOptionDynamics, kDYNChangeDynamics, on); }
    void EnableCollisions(bool on) { SetOption(kDYNOptionCollisions, kDYNChangeCollisions, on); }
    void EnableRotations(bool on) { SetOption(kDYNOptionRotations, kDYNChangeRotations, on); }
    void EnableGuardBox(bool on) { SetOption(kDYNOptionGuardBox, kDYNChangeGuardBoxEnabled, on); }
    void EnableGravity(bool on) { SetOption(kDYNOptionGravity, kDYNChangeGravity, on); }
    void EnableAutoIdle(bool on) { SetOption(kDYNOptionAutoIdle, kDYNChangeAutoIdle, on); }
    void SetIdle(bool on) { SetOption(kDYNOptionIdle, kDYNChangeIdle, on); }
    void SetKinematic(bool on) { SetOption(kDYNOptionKinematic, kDYNChangeKinematic, on); }
    // Forces and impulses of this frame, in world space.
    void AddForce(const Vector3 &value) { force += value; }
    void AddTorque(const Vector3 &value) { torque += value; }
    void AddLinearImpulse(const Vector3 &value) { linearImpulse += value; }
    void AddAngularImpulse(const Vector3 &value) { angularImpulse += value; }
    bool HasOption(u16 option) const { return (options & option) != 0; }

    // Joints, keyed by the CRC-32 of their names. A creation is false without a body type,
    // with a key in use or with the owner as the other object; it sets kDYNChangeJoints. Anchors start at the
    // owner's position (hinge-2 and universal: midway to the other object), axes along world Y (second axes
    // along world X); a slider's axis points at the other object.
    bool CreateBallJoint(u32 key, Object *other);
    bool CreateHingeJoint(u32 key, Object *other);
    bool CreateHinge2Joint(u32 key, Object *other);
    bool CreateSliderJoint(u32 key, Object *other);
    bool CreateUniversalJoint(u32 key, Object *other);
    bool DestroyJoint(u32 key);
    void DestroyAllJoints();
    // Destroys every joint whose other object is `object` (it leaves the scene); null
    // destroys every joint to another object (they all leave).
    void DestroyJointsWith(const Object *object);
    DYNJoint *FindJoint(u32 key);
    u32 GetJointCount() const { return joints.keys.count; }

    // Joint setters: false for an unknown key; true, changing nothing, for a joint of another
    // kind. Angles are clamped to [-pi, pi], ERP, CFM and bounce to [0, 1], the motor force
    // to at least 0; NaN is stored as 0 in every value, infinities as given where nothing
    // clamps them. Anchors and axes reach the library joint only when it is created.
    bool SetBallJointAnchor(u32 key, const Vector3 &v) { return SetJointVector(key, DYNJoint::kBall, 0, v); }
    bool SetHingeJointAnchor(u32 key, const Vector3 &v)
    {
        return SetJointVector(key, DYNJoint::kHinge, 0, v);
    }
    bool SetHingeJointAxis(u32 key, const Vector3 &v) { return SetJointVector(key, DYNJoint::kHinge, 3, v); }
    bool SetHingeJointAxisAngleLimitMin(u32 key, f32 v) { return SetJointAngle(key, DYNJoint::kHinge, 6, v); }
    bool SetHingeJointAxisAngleLimitMax(u32 key, f32 v) { return SetJointAngle(key, DYNJoint::kHinge, 7, v); }
    bool SetHingeJointAxisAngleLimitERP(u32 key, f32 v) { return SetJointUnit(key, DYNJoint::kHinge, 8, v); }
    bool SetHingeJointAxisAngleLimitCFM(u32 key, f32 v) { return SetJointUnit(key, DYNJoint::kHinge, 9, v); }
    bool SetHinge2JointAnchor(u32 key, const Vector3 &v)
    {
        return SetJointVector(key, DYNJoint::kHinge2, 0, v);
    }
    bool SetHinge2JointAxis1(u32 key, const Vector3 &v)
    {
        return SetJointVector(key, DYNJoint::kHinge2, 3, v);
    }
    bool SetHinge2JointAxis2(u32 key, const Vector3 &v)
    {
        return SetJointVector(key, DYNJoint::kHinge2, 6, v);
    }
    bool SetHinge2JointAxis1SuspensionERP(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kHinge2, 9, v);
    }
    bool SetHinge2JointAxis1SuspensionCFM(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kHinge2, 10, v);
    }
    bool SetHinge2JointAxis1AngleLimitMin(u32 key, f32 v)
    {
        return SetJointAngle(key, DYNJoint::kHinge2, 11, v);
    }
    bool SetHinge2JointAxis1AngleLimitMax(u32 key, f32 v)
    {
        return SetJointAngle(key, DYNJoint::kHinge2, 12, v);
    }
    bool SetHinge2JointAxis1AngleLimitERP(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kHinge2, 13, v);
    }
    bool SetHinge2JointAxis1AngleLimitCFM(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kHinge2, 14, v);
    }
    bool SetHinge2JointAxis2MotorSpeedLimit(u32 key, f32 v)
    {
        return SetJointValue(key, DYNJoint::kHinge2, 15, v);
    }
    bool SetHinge2JointAxis2MotorAcceleration(u32 key, f32 v)
    {
        return SetJointValue(key, DYNJoint::kHinge2, 16, v > 0.0f ? v : 0.0f);
    }
    bool SetSliderJointAxis(u32 key, const Vector3 &v)
    {
        return SetJointVector(key, DYNJoint::kSlider, 0, v);
    }
    bool SetSliderJointAxisExtensionLimitMin(u32 key, f32 v)
    {
        return SetJointValue(key, DYNJoint::kSlider, 3, v);
    }
    bool SetSliderJointAxisExtensionLimitMax(u32 key, f32 v)
    {
        return SetJointValue(key, DYNJoint::kSlider, 4, v);
    }
    bool SetSliderJointAxisExtensionLimitERP(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kSlider, 5, v);
    }
    bool SetSliderJointAxisExtensionLimitCFM(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kSlider, 6, v);
    }
    bool SetSliderJointAxisExtensionLimitBounce(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kSlider, 7, v);
    }
    bool SetUniversalJointAnchor(u32 key, const Vector3 &v)
    {
        return SetJointVector(key, DYNJoint::kUniversal, 0, v);
    }
    bool SetUniversalJointAxis1(u32 key, const Vector3 &v)
    {
        return SetJointVector(key, DYNJoint::kUniversal, 3, v);
    }
    bool SetUniversalJointAxis2(u32 key, const Vector3 &v)
    {
        return SetJointVector(key, DYNJoint::kUniversal, 6, v);
    }
    bool SetUniversalJointAxis1AngleLimitMin(u32 key, f32 v)
    {
        return SetJointAngle(key, DYNJoint::kUniversal, 9, v);
    }
    bool SetUniversalJointAxis1AngleLimitMax(u32 key, f32 v)
    {
        return SetJointAngle(key, DYNJoint::kUniversal, 10, v);
    }
    bool SetUniversalJointAxis1AngleLimitERP(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kUniversal, 11, v);
    }
    bool SetUniversalJointAxis1AngleLimitCFM(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kUniversal, 12, v);
    }
    bool SetUniversalJointAxis2AngleLimitMin(u32 key, f32 v)
    {
        return SetJointAngle(key, DYNJoint::kUniversal, 13, v);
    }
    bool SetUniversalJointAxis2AngleLimitMax(u32 key, f32 v)
    {
        return SetJointAngle(key, DYNJoint::kUniversal, 14, v);
    }
    bool SetUniversalJointAxis2AngleLimitERP(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kUniversal, 15, v);
    }
    bool SetUniversalJointAxis2AngleLimitCFM(u32 key, f32 v)
    {
        return SetJointUnit(key, DYNJoint::kUniversal, 16, v);
    }

    // The frame of the scene's physics world, in this order: the body and the joints are
    // made when their change bits ask, the changes are pushed, each fixed step is wrapped by
    // PreStep and PostStep, and EndFrame places the object between the last two poses.
    // CreateBodyInWorld is false when nothing was built.
    bool CreateBodyInWorld(dxWorld *world, dxSpace *space);
    void CreateJointsInWorld(dxWorld *world);
    void ApplyChanges(f32 frameTime);
    void PreStep(f32 step);
    void PostStep(f32 step);
    void EndFrame(f32 interpolation);
    // The joints' limits into their library joints and the hinge-2 wheels' rotation axes:
    // ApplyChanges runs both, PreStep the wheel axes before every step.
    void ApplyJointParameters();
    void UpdateWheelAxes();
    // A contact of the running step; the time since the last collision restarts even when
    // the record cannot be kept.
    void AddStepContact(const Vector3 &position, const Vector3 &normal, Object *other);
    // The contacts name their other object without a reference: when it leaves the scene
    // its contacts keep their place and normal but name no object, so that nobody reads it
    // after it is freed. Null forgets every object (they all leave).
    void ForgetContactsWith(const Object *object);

    // Teleports the body when something else moved the object.
    void SyncBodyFromObject();
    // The pose after a step, into the current pose.
    void FetchBodyPose();
    // The object between the last two poses.
    void Interpolate(f32 alpha);
    // The body's reference point relative to the object's origin, in the object's space.
    Vector3 GetBodyReferenceOffset() const;

    Object *owner = nullptr;
    // Everything but the body and the joints is pushed at the first stepped frame.
    u32 changes = kDYNChangeAll & ~(kDYNChangeBody | kDYNChangeJoints);
    u16 options = kDYNOptionRotations | kDYNOptionGravity;
    u8 bodyType = kBodyNone;
    // Frames since the last step, counted by the scene's dynamics manager.
    u8 skippedFrames = 0;
    u16 collisionCategoryBits = 1;
    u16 collisionMaskBits = 1;
    f32 autoIdleLinearThreshold = 0.01f;
    f32 autoIdleAngularThreshold = 0.01f;
    f32 autoIdleTime = 0.1f;
    f32 mass = 75.0f;
    // Contact surface values, combined per pair by the dynamics manager.
    f32 friction = 1.0f;
    f32 softness = 0.00001f;
    f32 bounce = 0.0f;
    f32 bounceThreshold = 0.0f;
    // Per world axis, per second.
    Vector3 linearDamping = {0.01f, 0.01f, 0.01f};
    Vector3 angularDamping = {0.01f, 0.01f, 0.01f};
    // Sphere: x radius; box: the sides; capsule: radius, length, axis as a float.
    Vector3 shapeSize = {1.0f, 1.0f, 1.0f};
    Vector3 linearImpulse = {};
    Vector3 angularImpulse = {};
    Vector3 force = {};
    Vector3 torque = {};
    // The velocity to set (with its change bit), else the body's after the last step.
    Vector3 linearVelocity = {};
    Vector3 angularVelocity = {};
    f32 linearSpeedLimit = kNoLinearSpeedLimit;
    f32 angularSpeedLimit = 999.0f;
    Vector3 previousPosition = {};
    Quaternion previousRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 currentPosition = {};
    Quaternion currentRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 interpolatedPosition = {};
    Quaternion interpolatedRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 guardBoxMin = {-9999.0f, -9999.0f, -9999.0f};
    Vector3 guardBoxMax = {9999.0f, 9999.0f, 9999.0f};
    // The body's reference point in the object's space.
    Vector3 offset = {};
    Array<DYNCompositeGeometry, kMemDynamics> compositeGeometries;
    // Composite bodies: the mass centre relative to `offset`.
    Vector3 centerOfMassOffset = {};
    Array<DYNContact, kMemDynamics> stepContacts;
    // The contacts of the last step of the frame that had any.
    Array<DYNContact, kMemDynamics> lastContacts;
    f32 timeSinceLastCollision = 0.0f;
    dxBody *body = nullptr;
    // The library's mass of the shape; null when it could not be allocated.
    dMass *massParameters = nullptr;
    SortedHashTable<u32, DYNJoint, kMemDynamics> joints;

  private:
    bool AddJoint(u32 key, Object *other, u8 kind, DYNJoint *&joint);
    bool SetJointValue(u32 key, u8 kind, u32 offset, f32 value);
    bool SetJointAngle(u32 key, u8 kind, u32 offset, f32 value);
    bool SetJointUnit(u32 key, u8 kind, u32 offset, f32 value);
    bool SetJointVector(u32 key, u8 kind, u32 offset, const Vector3 &value);
    // Destroys the library joints with the body; the records stay and are created again.
    void ReleaseJointHandles();
    template <typename T> void Store(T &field, const T &value, u32 change)
    {
        field = value;
        changes |= change;
    }
    void SetOption(u16 option, u32 change, bool on);
    // SyncBodyFromObject; `always` places the body even where the object has not moved.
    void PlaceBody(bool always);
    // Destroys the body and its joints unless the shape stays the same.
    void ChangeShape(u8 type, const Vector3 &size);
    bool AddCompositeGeometry(u8 kind, const Vector3 &params, const Vector3 &position);
    void ComputeMass();
    void CreateGeoms(dxSpace *space);
    void PushChanges();
};
