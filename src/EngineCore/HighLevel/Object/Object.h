// Object: a scene object: its transform in the hierarchy, attributes, controllers, bounds and
// the distances that decide its activation and fading.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Transform.h"

class ObjectAIController;
class AnimController;
class DYNController;
class File;
class NAVController;
class ObjectAttribute;
class ObjectGroupAttributes;
class ObjectModel;
class Resource;
class ResourceReferenceList;
class Scene;
class SoundController;
class String;

// Objects come only from the ObjectFactory and go back to it when their last reference is
// released: the creator holds the first reference, a scene and a parent one more each
// while the object is in them; the object holds neither its scene nor its parent. The
// class has no virtual operations: the kinds of object differ by their attributes and
// controllers, which every loop visits in a fixed order through the mask and flag bits.
// Main thread only.
class Object
{
  public:
    // Attribute kinds, one bit each, in the order of `attributes` (bit order).
    enum AttributeBits : u32
    {
        kAttributeCamera = 0x1,
        kAttributeGroup = 0x2,
        kAttributeLight = 0x4,
        kAttributeSfx = 0x8,
        kAttributeShape = 0x10,
        kAttributeSensor = 0x20,
        kAttributeOccluder = 0x40,
        kAttributeCollider = 0x80,
        kAttributeReflector = 0x100,
        kAttributeProjector = 0x200,
        kAttributeAll = 0x3ff,
    };
    // The index of each kind's bit, which is its place in `attributes`.
    enum AttributeKind : u32
    {
        kKindCamera,
        kKindGroup,
        kKindLight,
        kKindSfx,
        kKindShape,
        kKindSensor,
        kKindOccluder,
        kKindCollider,
        kKindReflector,
        kKindProjector,
        kAttributeKindCount
    };
    enum Flags : u32
    {
        // Drawn only when it and every ancestor have it.
        kFlagVisible = 0x1,
        kFlagDistanceActivation = 0x2,
        // A user holds it as its main object or main camera.
        kFlagUserObject = 0x4,
        kFlagDistanceClipping = 0x8,
        // Kept out of models made from the scene's objects.
        kFlagStored = 0x10,
        kFlagHasParent = 0x20,
        kFlagHasAIController = 0x40,
        kFlagHasAnimController = 0x80,
        kFlagHasNAVController = 0x100,
        kFlagHasDYNController = 0x200,
        kFlagHasSoundController = 0x400,
        kFlagCannotBeOccluded = 0x800,
        kFlagNotReflected = 0x1000,
        kFlagNotRefracted = 0x2000,
        kFlagFrustumActivation = 0x4000,
        // AI events reach the object's AI models while it is inactive.
        kFlagEventsWhileInactive = 0x8000,
        kFlagBoundToSkeletonJoint = 0x10000,
        kFlagForcedInactive = 0x20000,
    };
    enum State : u32
    {
        kStateActive = 0x1,
        // A runtime object queued for deletion at the end of the frame.
        kStateDestroyPending = 0x2,
        // UpdateBoundingVolumes must run.
        kStateBoundsDirty = 0x4,
    };
    // IDs with this bit are runtime objects, created by the game while it runs.
    static constexpr u32 kRuntimeIDFlag = 0x80000000u;
    // The object record version Save writes; Load reads every version from 1 on.
    static constexpr u8 kRecordVersion = 50;
    // Records read one inside the other (group children, the default objects of the models
    // records name) stop at this depth, as script values do: deeper ones are dropped.
    static constexpr u32 kMaxRecordDepth = 256;

    // The first eight bytes of an object record.
    struct RecordHeader
    {
        u32 attributeMask = 0;
        u8 version = 0;
        u8 reserved = 0;
        u16 reserved2 = 0;
    };

    // The defaults: active, one reference, no ID, sector -1, activation at 100, clipping
    // in at 100 and out at 125 with a fade of 0.5 s, a transform with every inheritance
    // option, out of date.
    Object();
    // Model cleared, attributes destroyed in bit order, kept resources released last to
    // first, controllers destroyed AI, animation, navigation, dynamics, sound.
    ~Object();
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    void AddRef() { ++refCount; }
    // The last release hands the object back to the kernel's object factory.
    void Release();
    u32 GetRefCount() const { return refCount; }

    void SetID(u32 newID) { id = newID; }
    u32 GetID() const { return id; }
    bool IsRuntimeObject() const { return (id & kRuntimeIDFlag) != 0; }

    // Attributes. CreateAttributes makes, in bit order, each kind of the mask that is
    // missing: the attribute is attached (its OnAttach sees its owner, not yet its bit),
    // then its bit set; one that cannot be allocated stays absent. Always true.
    bool CreateAttributes(u32 mask, bool updateBounds);
    void DestroyAttributes(u32 mask, bool updateBounds);
    // Clears the bits whose attribute is missing.
    void DropStaleAttributeBits();
    bool HasAttributes(u32 mask) const { return (attributeMask & mask) != 0; }
    // The attribute of a kind index (0 camera ... 9 projector), null when absent.
    ObjectAttribute *GetAttribute(u32 kind) const
    {
        return kind < kAttributeKindCount ? attributes[kind] : nullptr;
    }
    ObjectGroupAttributes *GetGroupAttributes() const;

    // Controllers. A create allocates the controller with this object as owner and sets
    // its flag (an existing controller is kept); false, with the flag clear, when memory
    // runs out. A destroy frees the controller when there is one and clears the flag
    // either way.
    // The AI layer gives the objects the function that makes their AI controllers when it
    // starts; without one CreateAIController fails. Null takes it away.
    static void SetAIControllerMaker(ObjectAIController *(*maker)());
    bool CreateAIController();
    bool CreateAnimController();
    bool CreateNAVController();
    bool CreateDYNController();
    bool CreateSoundController();
    void DestroyAIController();
    void DestroyAnimController();
    void DestroyNAVController();
    void DestroyDYNController();
    void DestroySoundController();
    ObjectAIController *GetAIController() const { return aiController; }
    AnimController *GetAnimController() const { return animController; }
    NAVController *GetNAVController() const { return navController; }
    DYNController *GetDYNController() const { return dynController; }
    SoundController *GetSoundController() const { return soundController; }

    // Hierarchy: only the group attribute calls SetParent, which holds one reference on
    // this object for the new parent (null releases the old one), links the transforms
    // (keeping the global placement when asked) and runs OnHierarchyChanged. A skeleton
    // joint binding is undone first.
    void SetParent(Object *newParent, bool keepGlobalTransform);
    Object *GetParent() const { return (flags & kFlagHasParent) ? parent : nullptr; }
    // Binds the transform to the joint of the parent's skeleton whose key is jointID; -1
    // unbinds.
    void BindToParentSkeletonJoint(s32 jointID);
    s32 GetSkeletonJoint() const { return skeletonJoint; }
    // The visible flag on this object and on every ancestor.
    bool IsVisible() const;
    // False when this object or an ancestor has kFlagNotReflected (kFlagNotRefracted):
    // reflections and refractions leave out whole subtrees.
    bool CanBeReflected() const;
    bool CanBeRefracted() const;
    // True when this object lies on the other's parent chain.
    bool IsAncestorOf(const Object *other) const;

    // The scene calls it when it adds (holding one reference) or removes the object; the
    // attributes and controllers hear that they left the old scene, then that they entered
    // the new one.
    void SetScene(Scene *newScene);
    Scene *GetScene() const { return scene; }
    // Holds a reference on the model, except for the model's own default object. Always
    // true.
    bool SetModel(ObjectModel *newModel);
    ObjectModel *GetModel() const { return model; }
    // A new model whose default object is a copy of this object (at the origin, without
    // rotation, not a user object, ID 0); the object holds the model's first reference.
    // False when the object has a model already or the model cannot be made.
    bool CreateModel();

    // Brings the global matrices of the subtree up to date (all of them with force) and
    // the bounds of every object whose subtree moved or whose bounds were flagged; true
    // when anything in the subtree moved.
    bool UpdateTransforms(bool force);
    void OnTransformChanged();
    void OnHierarchyChanged();
    void OnModelChanged();
    // The world box from the attributes' boxes (1 x 1 x 1 around the position when none
    // reports one), the sphere around it and the centre's distance from the origin.
    void UpdateBoundingVolumes();

    // Bakes the meshes of this group's children into one new mesh on `target` (a temporary
    // mesh for a runtime target, else one registered under meshName), grouping subsets by
    // vertex format, index buffer, material and instance stream; the children's sensors
    // follow, a collider when every child has one, and the target takes the group's
    // placement. Refused, with nothing changed, unless this object is only a group whose
    // children are plain static shapes (Object_Combine.cpp). The group stays as it is.
    bool CombineChildMeshes(Object *target, const String &meshName, bool temporary);

    // One frame of the controllers and effects; viewer is the object the scene is viewed
    // from, null when the scene updates that object itself.
    void Update(f32 seconds, Object *viewer);
    // Fades the object in within clippingInDistance and out from clippingOutDistance.
    void UpdateDistanceClipping(f32 viewerDistance, f32 seconds);
    void OnActivate();
    void OnDeactivate();
    // With recursive, the group's descendants too.
    void SetForcedInactive(bool force, bool recursive);
    // Controllers and attributes back to their start state.
    void Reset();

    // Takes the source's settings, transform values (unparented, out of date), flags,
    // controllers, attributes (with a copy of its subtree) and kept resources, and with
    // copyModel its model; not its ID, place, bounding sphere, sector or joint binding.
    // Always true.
    bool CopyFrom(const Object &source, bool copyModel);
    void CopyFlagsFrom(const Object &source);
    void CopyControllersFrom(const Object &source);
    void CopyAttributesFrom(const Object &source);
    void CopyKeptResourcesFrom(const Object &source);

    // Appends what the object refers to (its model's default object unless skipModel, its
    // controllers, attributes and kept resources); type Resource::kAllTypes lists every
    // type. True when anything was appended.
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified, bool skipModel);
    // Appends the models of the object and of its subtree, each once; the value is passed
    // on. True when anything was appended.
    bool ListReferencedModels(u32 value, Array<ObjectModel *> &models);

    // Holds one reference on a resource the object keeps alive and saves; a resource kept
    // already is not added twice. False for null or when the list cannot grow.
    bool KeepResource(Resource *resource);
    u32 GetKeptResourceCount() const { return keptResources.count; }
    Resource *GetKeptResource(u32 index) const
    {
        return index < keptResources.count ? keptResources.items[index] : nullptr;
    }

    // The object record. Save writes the current version (stale attribute bits dropped
    // first): header, ID, flags, distances, transform, model name, an empty chunk, the
    // controller blocks (AI, animation, navigation, dynamics, sound), the attribute blocks
    // in bit order and the kept resources. Callers wrap it in a chunk where their format
    // says so. Always true.
    bool Save(File &file);
    // Reads the mask (the kind code of records up to version 7 turned into a mask), the
    // version and the reserved bytes. Always true.
    static bool ReadRecordHeader(File &file, RecordHeader &header);
    // The header, the attributes replaced by those of its mask, then Load. A record inside
    // kMaxRecordDepth others is not read (false; the caller's chunk steps over it with all
    // it holds), and the outermost record, once read, warns of the records dropped so.
    bool LoadRecord(File &file);
    // The record's body after the header, as the version has it; values a record does not
    // hold keep the object's. Controllers are rebuilt from the stored flags; one that
    // cannot be made is logged and its block stepped over. Always true.
    bool Load(File &file, u32 recordVersion);

    // Makes the attribute of one kind; the engine has one per kind.
    typedef ObjectAttribute *(*AttributeMaker)();
    // Test seam: the maker of a kind index; null restores the engine's own.
    static void SetAttributeMaker(u32 kind, AttributeMaker maker);

    u32 attributeMask;
    u32 flags;
    u32 state;
    u32 refCount;
    u32 id;
    // Sector of the scene's sector tree that holds the object, -1 none.
    s32 sector;
    f32 activationInDistance;
    f32 activationOutDistance;
    f32 clippingInDistance;
    f32 clippingOutDistance;
    f32 clippingFadeTime;
    // Positive while fading in (up to clippingFadeTime), negative while fading out.
    f32 clippingFadeTimer;
    // Opacity factor in [0, 1].
    f32 clippingFadeFactor;
    // Callers that move the object call SetObjectTransformDirty afterwards.
    Transform transform;
    BoundingBox worldBox;
    BoundingSphere worldSphere;
    f32 centreDistance;

  private:
    void OnLeaveScene();
    void OnEnterScene();
    void ReleaseKeptResources();
    void SaveKeptResources(File &file) const;
    void LoadKeptResources(File &file);
    void LoadModelByName(File &file);
    void LoadControllers(File &file, u32 version, u32 storedFlags);
    // True when the stored flags hold `flag` and its controller was made; its block is then
    // the caller's to read.
    bool LoadController(File &file, u32 storedFlags, u32 flag, bool (Object::*create)(), const char *kind);
    // Calls one notification on every present attribute, in bit order.
    void NotifyAttributes(void (ObjectAttribute::*notification)());

    ObjectModel *model;
    // Meaningful only while kFlagHasParent is set.
    Object *parent;
    Scene *scene;
    // Key of the parent skeleton's joint the transform is bound to, -1 none.
    s32 skeletonJoint;
    ObjectAttribute *attributes[kAttributeKindCount];
    ObjectAIController *aiController;
    AnimController *animController;
    NAVController *navController;
    DYNController *dynController;
    SoundController *soundController;
    Array<Resource *, kMemObjects> keptResources;
};

// Sets the bounds-dirty state bit on the object, with up on each ancestor, with down on
// every descendant.
void SetObjectTransformDirty(Object *object, bool up, bool down);
