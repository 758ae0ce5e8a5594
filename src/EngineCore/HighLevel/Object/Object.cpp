// Object: construction, references, attributes, controllers, scene, model and hierarchy links.
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectAIController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

namespace
{
template <typename T> ObjectAttribute *MakeAttribute()
{
    return QEL_NEW(T, kMemObjects);
}

// One class per kind, in bit order.
const Object::AttributeMaker kAttributeMakers[Object::kAttributeKindCount] = {
    MakeAttribute<ObjectCameraAttributes>,    MakeAttribute<ObjectGroupAttributes>,
    MakeAttribute<ObjectLightAttributes>,     MakeAttribute<ObjectSfxAttributes>,
    MakeAttribute<ObjectShapeAttributes>,     MakeAttribute<ObjectSensorAttributes>,
    MakeAttribute<ObjectOccluderAttributes>,  MakeAttribute<ObjectColliderAttributes>,
    MakeAttribute<ObjectReflectorAttributes>, MakeAttribute<ObjectProjectorAttributes>,
};
// Shared by all objects. A null entry means the built-in class for that kind is used.
Object::AttributeMaker attributeMakerOverrides[Object::kAttributeKindCount] = {};
// While this is null no new AI controller can be made, and CreateAIController fails for an object
// without one.
ObjectAIController *(*aiControllerMaker)() = nullptr;

// A controller of type T owned by the object, with its flag; the allocator category
// labels the controller kind.
// The scene's per-kind object sets follow the object's attributes and controllers.
void UpdateKindSets(Object *object)
{
    if (Scene *scene = object->GetScene())
        scene->UpdateObjectKindSets(object);
}

template <typename T> void SetOwner(T *controller, Object *object)
{
    controller->owner = object;
}

// A controller of type T owned by the object, with its flag; the allocator category
// labels the controller kind. An existing controller is kept: replacing it would lose it.
template <typename T> bool CreateController(Object *object, T *&slot, u32 flag, u32 category)
{
    if (!slot)
        slot = QEL_NEW(T, category);
    // The flag is cleared on a failed allocation, so that it agrees with the empty slot.
    if (!slot)
    {
        object->flags &= ~flag;
        return false;
    }
    SetOwner(slot, object);
    object->flags |= flag;
    UpdateKindSets(object);
    return true;
}

template <typename T> void DestroyController(Object *object, T *&slot, u32 flag)
{
    T *controller = slot;
    // The slot is emptied before the delete, so that nothing run by the destructor finds the dying
    // controller through the object. The object itself must still be alive: a navigation
    // controller asks its owner for the scene while it is destroyed.
    slot = nullptr;
    QEL_DELETE(controller);
    object->flags &= ~flag;
    UpdateKindSets(object);
}
} // namespace

// Affects only attributes made afterwards. A null maker brings back the built-in class, and a kind
// out of range is ignored.
void Object::SetAttributeMaker(u32 kind, AttributeMaker maker)
{
    if (kind < kAttributeKindCount)
        attributeMakerOverrides[kind] = maker;
}

// The count starts at 1: the creator holds the first reference and must release it.
Object::Object()
    : attributeMask(0), flags(0), state(kStateActive), refCount(1), id(0), sector(-1),
      activationInDistance(100.0f), activationOutDistance(100.0f), clippingInDistance(100.0f),
      clippingOutDistance(125.0f), clippingFadeTime(0.5f), clippingFadeTimer(0.0f),
      clippingFadeFactor(0.0f), worldBox{}, worldSphere{}, centreDistance(0.0f), model(nullptr),
      parent(nullptr), scene(nullptr), skeletonJoint(-1), attributes{}, aiController(nullptr),
      animController(nullptr), navController(nullptr), dynController(nullptr), soundController(nullptr)
{
}

Object::~Object()
{
    // The model goes first, while the attributes still exist, because SetModel notifies them. The
    // attributes are then destroyed without a bounds update, which a dying object does not need.
    SetModel(nullptr);
    DestroyAttributes(kAttributeAll, false);
    ReleaseKeptResources();
    DestroyAIController();
    DestroyAnimController();
    DestroyNAVController();
    DestroyDYNController();
    DestroySoundController();
    keptResources.Clear(true);
}

void Object::Release()
{
    // The last reference does not go through the decrement: the count is set to 0 and the object
    // is handed to the factory, or deleted directly when there is none. The caller must not touch
    // the object after giving up its reference.
    if (refCount > 1)
    {
        --refCount;
        return;
    }
    refCount = 0;
    if (ObjectFactory *factory = WorldContext::Get().objectFactory)
        factory->Free(this);
    else
        QEL_DELETE(this);
}

bool Object::CreateAttributes(u32 mask, bool updateBounds)
{
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        const u32 bit = 1u << kind;
        // Kinds that already exist are left as they are. With mask 0x12 on an object that has its
        // group attributes (0x02), only the shape attributes (0x10) are made.
        if (!(mask & bit) || (attributeMask & bit))
            continue;
        const AttributeMaker make =
            attributeMakerOverrides[kind] ? attributeMakerOverrides[kind] : kAttributeMakers[kind];
        ObjectAttribute *attribute = make();
        // A kind that cannot be made is skipped with its bit clear, and the result is still true.
        // attributeMask tells which kinds exist.
        if (!attribute)
            continue;
        attributes[kind] = attribute;
        // The slot and owner are set before OnAttach, so the attribute can use its object there.
        // The mask bit follows only after OnAttach returns.
        attribute->owner = this;
        attribute->OnAttach();
        attributeMask |= bit;
    }
    UpdateKindSets(this);
    if (updateBounds)
        UpdateBoundingVolumes();
    return true;
}

void Object::DestroyAttributes(u32 mask, bool updateBounds)
{
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        const u32 bit = 1u << kind;
        if (!(mask & bit) || !(attributeMask & bit))
            continue;
        ObjectAttribute *attribute = attributes[kind];
        // The slot is emptied before the delete, so the attribute's destructor cannot find itself
        // through the object. The kind sets and bounds are updated once, after all the chosen
        // kinds are gone.
        attributes[kind] = nullptr;
        delete attribute;
        attributeMask &= ~bit;
    }
    UpdateKindSets(this);
    if (updateBounds)
        UpdateBoundingVolumes();
}

// Brings the mask back in line with the slots. With mask 0x12 and an empty slot 4,
// DestroyAttributes has nothing to delete there but clears the bit, leaving 0x02, and then updates
// the kind sets and the bounds.
void Object::DropStaleAttributeBits()
{
    u32 stale = 0;
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        if (!attributes[kind])
            stale |= 1u << kind;
    }
    if (attributeMask & stale)
        DestroyAttributes(stale, true);
}

ObjectGroupAttributes *Object::GetGroupAttributes() const
{
    // The cast is unchecked, so an overriding maker for this kind must return an
    // ObjectGroupAttributes or a class derived from it. An empty slot gives null.
    return static_cast<ObjectGroupAttributes *>(attributes[kKindGroup]);
}

void Object::SetAIControllerMaker(ObjectAIController *(*maker)())
{
    aiControllerMaker = maker;
}

bool Object::CreateAIController()
{
    // The AI layer makes its controllers; an existing one is kept, as with the others.
    if (!aiController && aiControllerMaker)
        aiController = aiControllerMaker();
    if (!aiController)
    {
        flags &= ~kFlagHasAIController;
        return false;
    }
    // The link and flag are set for a kept controller too, so a repeated call is harmless and
    // returns true.
    aiController->object = this;
    flags |= kFlagHasAIController;
    UpdateKindSets(this);
    return true;
}

bool Object::CreateAnimController()
{
    return CreateController(this, animController, kFlagHasAnimController, kMemAnimations);
}

bool Object::CreateNAVController()
{
    return CreateController(this, navController, kFlagHasNAVController, kMemNavigation);
}

bool Object::CreateDYNController()
{
    return CreateController(this, dynController, kFlagHasDYNController, kMemDynamics);
}

bool Object::CreateSoundController()
{
    return CreateController(this, soundController, kFlagHasSoundController, kMemSounds);
}

void Object::DestroyAIController()
{
    ObjectAIController *controller = aiController;
    aiController = nullptr;
    // The controller came from the registered maker and not from the allocator used for the other
    // kinds, so it ends itself through Destroy.
    if (controller)
        controller->Destroy();
    flags &= ~kFlagHasAIController;
    UpdateKindSets(this);
}

void Object::DestroyAnimController()
{
    DestroyController(this, animController, kFlagHasAnimController);
}

void Object::DestroyNAVController()
{
    DestroyController(this, navController, kFlagHasNAVController);
}

void Object::DestroyDYNController()
{
    DestroyController(this, dynController, kFlagHasDYNController);
}

void Object::DestroySoundController()
{
    DestroyController(this, soundController, kFlagHasSoundController);
}

void Object::SetScene(Scene *newScene)
{
    if (newScene == scene)
        return;
    // Must run before the scene pointer changes: the navigation controller frees its reserved
    // nodes through the old scene's mesh.
    OnLeaveScene();
    scene = newScene;
    if (newScene)
    {
        ++refCount;
        OnEnterScene();
    }
    else
    {
        // Runs with the scene already null, so leaving for no scene also notifies the attributes,
        // resets the controllers and stops the sounds.
        OnEnterScene();
        // Gives up the reference taken on entering. It must be the last statement, since it may
        // free this object.
        Release();
    }
}

void Object::OnLeaveScene()
{
    NotifyAttributes(&ObjectAttribute::OnLeaveScene);
    if (navController)
        navController->Reset();
    // The body lives in the world of the scene being left: it goes with it, or it would
    // collide there unseen and outlive that world.
    if (dynController)
        dynController->Reset();
}

// The attributes are notified before the controllers are reset. The navigation controller needs no
// reset here, because OnLeaveScene has just done it.
void Object::OnEnterScene()
{
    NotifyAttributes(&ObjectAttribute::OnEnterScene);
    if (aiController)
        aiController->Reset();
    if (animController)
        animController->Reset();
    if (dynController)
        dynController->Reset();
    if (soundController)
        soundController->StopAll();
}

bool Object::SetModel(ObjectModel *newModel)
{
    if (newModel == model)
        return true;
    // A model's own default object refers to it without holding it, or neither would go.
    if (model && model->GetDefaultObject() != this)
        model->Release();
    model = newModel;
    if (newModel && newModel->GetDefaultObject() != this)
        newModel->AddRef();
    transform.InvalidateHierarchy();
    OnModelChanged();
    return true;
}

bool Object::CreateModel()
{
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    // An object that already has a model keeps it, and the result is false. The new model's
    // default object starts with the same attribute kinds as this object.
    ObjectModel *made = (!model && factory) ? factory->NewModel(attributeMask) : nullptr;
    if (!made)
        return false;
    // SetModel takes a reference of its own; the creation reference is then let go, so the
    // one left is this object's.
    SetModel(made);
    made->Release();
    // The model is still valid after the release, because this object holds it. If the copy fails
    // the result is false, but the object stays linked to the new model.
    return made->CreateDefaultObjectFrom(*this);
}

void Object::SetParent(Object *newParent, bool keepGlobalTransform)
{
    Object *previous = GetParent();
    if (newParent == previous)
        return;
    // The joint is looked up through the current parent, so the binding must be undone before the
    // parent changes. Otherwise the old parent's joint would keep listing this transform.
    BindToParentSkeletonJoint(-1);
    parent = newParent;
    if (newParent)
    {
        flags |= kFlagHasParent;
        ++refCount;
        transform.SetParent(&newParent->transform, keepGlobalTransform);
        OnHierarchyChanged();
        return;
    }
    flags &= ~kFlagHasParent;
    transform.SetParent(nullptr, keepGlobalTransform);
    OnHierarchyChanged();
    // Must stay last, since it may free this object.
    Release();
}

void Object::BindToParentSkeletonJoint(s32 jointID)
{
    // Asking for the key already recorded does nothing. When the parent's skeleton appears only
    // after the key was recorded, the object must be bound to -1 first and then to the key again
    // to enter the joint's list.
    if (jointID == skeletonJoint)
        return;
    // With a skinned parent the transform moves with the joint: it sits in the joint's list
    // of attached transforms, and the joint's has-attachments bit says whether the list is
    // empty. A key the skeleton does not know is still recorded.
    Object *holder = GetParent();
    // When one link is missing on the way from the parent to its skeleton, the skeleton stays null
    // and only the key and the flag are recorded.
    ObjectShapeAttributes *shape =
        holder ? static_cast<ObjectShapeAttributes *>(holder->GetAttribute(kKindShape)) : nullptr;
    GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    GFXSkeletonInstance *pose = instance ? instance->GetSkeletonInstance() : nullptr;
    GFXSkeleton *skeleton = pose ? pose->GetSkeleton() : nullptr;
    u32 index = 0;
    // The index comes from the skeleton but is used on the pose, so it is also checked against the
    // pose's own joint count.
    if (skeleton && skeletonJoint != -1 && skeleton->FindJoint((u32)skeletonJoint, index) &&
        index < pose->GetJointCount())
    {
        GFXSkeletonJointState &joint = pose->GetJoint(index);
        joint.attachedTransforms.Remove(&transform);
        // Other objects may hang on the same joint, so the bit is cleared only when the list has
        // become empty.
        if (joint.attachedTransforms.count)
            joint.flags |= GFXSkeletonJointState::kFlagAttached;
        else
            joint.flags &= ~GFXSkeletonJointState::kFlagAttached;
    }
    skeletonJoint = jointID;
    if (jointID == -1)
    {
        flags &= ~kFlagBoundToSkeletonJoint;
        return;
    }
    flags |= kFlagBoundToSkeletonJoint;
    if (skeleton && skeleton->FindJoint((u32)jointID, index) && index < pose->GetJointCount())
    {
        GFXSkeletonJointState &joint = pose->GetJoint(index);
        // The list is searched first, so that a transform already there is not entered twice.
        bool listed = false;
        for (u32 i = 0; i < joint.attachedTransforms.count && !listed; ++i)
            listed = joint.attachedTransforms.items[i] == &transform;
        // The bit is set only when the transform really is in the list; a failed Add leaves the
        // bit as it was.
        if (listed || joint.attachedTransforms.Add(&transform) != kNoIndex)
            joint.flags |= GFXSkeletonJointState::kFlagAttached;
    }
}

bool Object::IsVisible() const
{
    // One hidden ancestor hides the whole branch below it, whatever the object's own flag says.
    // The walk ends only at an object without a parent, so the parent links must never form a
    // loop.
    for (const Object *object = this; object; object = object->GetParent())
    {
        if (!(object->flags & kFlagVisible))
            return false;
    }
    return true;
}

namespace
{
// No object from this one up to the root has the flag.
bool ChainLacks(const Object *object, u32 flag)
{
    for (; object; object = object->GetParent())
    {
        if (object->flags & flag)
            return false;
    }
    return true;
}
} // namespace

bool Object::CanBeReflected() const
{
    return ChainLacks(this, kFlagNotReflected);
}

bool Object::CanBeRefracted() const
{
    return ChainLacks(this, kFlagNotRefracted);
}

bool Object::IsAncestorOf(const Object *other) const
{
    // The walk starts at the parent, so an object is not its own ancestor. A null argument gives
    // false.
    for (const Object *ancestor = other ? other->GetParent() : nullptr; ancestor;
         ancestor = ancestor->GetParent())
    {
        if (ancestor == this)
            return true;
    }
    return false;
}

void Object::OnHierarchyChanged()
{
    // The order matters: the global matrix is rebuilt for the new parent before the bounds are
    // updated, and the attributes are told last, when both are current.
    transform.InvalidateHierarchy();
    transform.UpdateGlobalMatrix();
    UpdateBoundingVolumes();
    NotifyAttributes(&ObjectAttribute::OnHierarchyChanged);
}

void Object::OnModelChanged()
{
    NotifyAttributes(&ObjectAttribute::OnModelChanged);
}

void Object::NotifyAttributes(void (ObjectAttribute::*notification)())
{
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        // Goes by the slots and not by the mask. Each slot is tested just before its call, so an
        // attribute removed by an earlier one's handler is skipped.
        if (attributes[kind])
            (attributes[kind]->*notification)();
    }
}
