// Object: copying another object, the kept resources and the listing of what it refers to.
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectAIController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Resource.h"

namespace
{
// Flags that describe what the object is and how it behaves; the others describe its
// place (parent, joint) or its controllers, which a copy makes for itself.
const u32 kCopiedFlags = Object::kFlagVisible | Object::kFlagDistanceActivation | Object::kFlagUserObject |
                         Object::kFlagDistanceClipping | Object::kFlagStored | Object::kFlagCannotBeOccluded |
                         Object::kFlagNotReflected | Object::kFlagNotRefracted |
                         Object::kFlagFrustumActivation | Object::kFlagEventsWhileInactive |
                         Object::kFlagForcedInactive;

// The source's local values, options and cached matrices, out of date. The links stay
// this transform's own: the copy of a placed object is not placed, and an object that is
// linked already keeps a sound hierarchy.
void CopyTransformValues(Transform &to, const Transform &from)
{
    // The parent bit comes from the destination and the other bits from the source, so copying a
    // parented object onto an unlinked one leaves it unlinked. kDirty is added because the
    // matrices copied below belong to the source's place.
    to.flags = (from.flags & ~Transform::kHasParent) | (to.flags & Transform::kHasParent) | Transform::kDirty;
    to.translation = from.translation;
    to.rotation = from.rotation;
    to.scale = from.scale;
    to.shear = from.shear;
    to.globalRotation = from.globalRotation;
    to.globalMatrix = from.globalMatrix;
    to.inverseGlobalMatrix = from.inverseGlobalMatrix;
    to.globalXAxis = from.globalXAxis;
    to.globalYAxis = from.globalYAxis;
    to.globalZAxis = from.globalZAxis;
    to.InvalidateHierarchy();
}

// The object gets a controller of the kind exactly when the source has one.
template <typename T>
void MatchController(Object *object, const T *mine, const T *theirs, bool (Object::*create)(),
                     void (Object::*destroy)())
{
    // `destroy` is called even when this object has no controller, so it has to accept that case.
    // When both sides have one, the existing controller stays and is overwritten afterwards by the
    // caller.
    if (!theirs)
        (object->*destroy)();
    else if (!mine)
        (object->*create)();
}

// Compares pointers, not names or contents.
bool IsListed(const Array<ObjectModel *> &models, const ObjectModel *model)
{
    for (u32 i = 0; i < models.count; ++i)
    {
        if (models.items[i] == model)
            return true;
    }
    return false;
}
} // namespace

// Copies the plain values first, then lets each helper bring one part in line with the source.
// With copyModel false the object keeps the model it has. The object's own ID and its place in the
// hierarchy are not taken from the source.
bool Object::CopyFrom(const Object &source, bool copyModel)
{
    if (copyModel)
        SetModel(source.model);
    state = source.state;
    activationInDistance = source.activationInDistance;
    activationOutDistance = source.activationOutDistance;
    clippingInDistance = source.clippingInDistance;
    clippingOutDistance = source.clippingOutDistance;
    clippingFadeTime = source.clippingFadeTime;
    clippingFadeTimer = source.clippingFadeTimer;
    clippingFadeFactor = source.clippingFadeFactor;
    worldBox = source.worldBox;
    CopyTransformValues(transform, source.transform);
    CopyFlagsFrom(source);
    CopyControllersFrom(source);
    CopyAttributesFrom(source);
    CopyKeptResourcesFrom(source);
    return true;
}

void Object::CopyFlagsFrom(const Object &source)
{
    // Bits in the mask follow the source both ways: a visible object becomes invisible if the
    // source is. Bits outside it, such as the controller flags, keep this object's values.
    flags = (flags & ~kCopiedFlags) | (source.flags & kCopiedFlags);
}

void Object::CopyControllersFrom(const Object &source)
{
    // MatchController gets the pointers by value, so a controller it creates is seen only by
    // reading the member again, as the tests below do.
    MatchController(this, aiController, source.aiController, &Object::CreateAIController,
                    &Object::DestroyAIController);
    MatchController(this, animController, source.animController, &Object::CreateAnimController,
                    &Object::DestroyAnimController);
    MatchController(this, navController, source.navController, &Object::CreateNAVController,
                    &Object::DestroyNAVController);
    MatchController(this, dynController, source.dynController, &Object::CreateDYNController,
                    &Object::DestroyDYNController);
    MatchController(this, soundController, source.soundController, &Object::CreateSoundController,
                    &Object::DestroySoundController);

    // A controller that could not be made has nothing to copy into.
    if (aiController && source.aiController)
        aiController->CopyFrom(source.aiController);
    if (animController && source.animController)
        animController->CopyFrom(source.animController);
    if (navController && source.navController)
        navController->CopyFrom(source.navController);
    if (dynController && source.dynController)
        dynController->CopyFrom(source.dynController);
    // Only the bank and the spatialization settings are carried over, not the sounds being played.
    if (soundController && source.soundController)
    {
        const SoundController *from = source.soundController;
        soundController->SetSoundBank(from->GetSoundBank());
        soundController->EnableSpatialization(from->IsSpatialized());
        soundController->SetSpatializationReferenceDistance(from->GetSpatializationReferenceDistance());
        soundController->SetSpatializationRolloffFactor(from->GetSpatializationRolloffFactor());
    }
}

void Object::CopyAttributesFrom(const Object &source)
{
    // Kinds the source lacks go first, then its own are requested. With mask 0110 here and 0011 in
    // the source, 0100 is destroyed and 0011 is passed to CreateAttributes.
    DestroyAttributes(attributeMask & ~source.attributeMask, false);
    CreateAttributes(source.attributeMask, false);
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        // A slot is empty when neither object has the kind or when it could not be created. Each
        // attribute gets the whole source object and finds its counterpart there itself.
        if (attributes[kind])
            attributes[kind]->CopyFrom(source);
    }
}

void Object::CopyKeptResourcesFrom(const Object &source)
{
    // `source` has to be another object, since this empties the list before the source's list is
    // read.
    ReleaseKeptResources();
    for (u32 i = 0; i < source.keptResources.count; ++i)
        KeepResource(source.keptResources.items[i]);
}

// Holds one reference for each listed resource. Keeping the same one again returns true without a
// second reference, so the single Release in ReleaseKeptResources balances it.
bool Object::KeepResource(Resource *resource)
{
    if (!resource)
        return false;
    for (u32 i = 0; i < keptResources.count; ++i)
    {
        if (keptResources.items[i] == resource)
            return true;
    }
    if (keptResources.Add(resource) == kNoIndex)
        return false;
    // Taken only after the list has accepted the entry; a failed Add leaves the reference count as
    // it was.
    resource->AddRef();
    return true;
}

void Object::ReleaseKeptResources()
{
    // Runs from the last entry down to 0; the test comes before the decrement takes effect, so an
    // empty list never enters the loop.
    for (u32 i = keptResources.count; i-- > 0;)
    {
        if (Resource *resource = keptResources.items[i])
            resource->Release();
    }
    keptResources.Clear(false);
}

// Gathers from the model, three of the controllers, the attributes and the kept resources. Each
// call stands to the left of `|| appended`, because on the right it would be skipped as soon as
// something had been appended.
bool Object::ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified, bool skipModel)
{
    bool appended = false;
    // A model's default object does not ask its own model, which would lead back to this object.
    if (model && model->GetDefaultObject() != this && !skipModel)
        appended = model->ListReferencedResources(type, list, onlyModified) || appended;
    if (aiController)
        appended = aiController->GetReferencedResources(type, list, onlyModified) || appended;
    if (animController)
        appended = animController->GetReferencedResources(type, list, onlyModified) || appended;
    if (soundController)
        appended = soundController->GetReferencedResources(type, list, onlyModified) || appended;
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        if (attributes[kind])
            appended =
                attributes[kind]->ListReferencedResources(type, list, onlyModified, skipModel) || appended;
    }
    for (u32 i = 0; i < keptResources.count; ++i)
    {
        Resource *resource = keptResources.items[i];
        if (!resource)
            continue;
        // The type and modified filters decide only whether this resource itself is listed. Its
        // own references are asked for below in either case, so a match behind a resource of
        // another type is still found.
        if ((type == Resource::kAllTypes || type == resource->GetType()) &&
            (!onlyModified || resource->IsModified()))
        {
            ResourceReference reference;
            reference.type = (u8)resource->GetType();
            reference.name = resource->GetName();
            appended = list.AddUnique(reference) || appended;
        }
        appended = resource->GetReferencedResources(type, list, onlyModified) || appended;
    }
    return appended;
}

// The model goes into the list before its own references are followed, which is what ends a cycle.
// The attributes are asked even when the model was listed already, since this object's may differ
// from those of the default object.
bool Object::ListReferencedModels(u32 value, Array<ObjectModel *> &models)
{
    bool appended = false;
    // A model listed already has had its default object asked: asking again would add
    // nothing, and a model whose tree uses itself would never end.
    if (model && model->GetDefaultObject() != this && !IsListed(models, model) &&
        models.Add(model) != kNoIndex)
    {
        // Adding the model already settles the result, so the return value of the nested call is
        // not needed.
        appended = true;
        model->ListReferencedModels(value, models);
    }
    for (u32 kind = 0; kind < kAttributeKindCount; ++kind)
    {
        if (attributes[kind])
            appended = attributes[kind]->ListReferencedModels(value, models) || appended;
    }
    return appended;
}
