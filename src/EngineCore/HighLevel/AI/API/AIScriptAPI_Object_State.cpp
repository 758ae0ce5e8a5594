// The script package "object", its identity, hierarchy and state functions: the object's
// ID, kind and controllers, its parent and children, visibility, activation, clipping and
// the flags the renderer reads, its bounds and distances, and its sound and animation banks.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

#include <cstdio>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"

using namespace AIScriptAPI;
using AIScriptAPI::ObjectPackage::ObjectArgument;

namespace
{
// What the bounding getters answer for a bad handle: an empty box.
constexpr f32 kFloatMax = 3.4028235e38f;

// Sets or clears flag bits of the object by a boolean argument.
int SetFlagFromArgument(lua_State *L, u32 flag, bool setWhenTrue)
{
    if (Object *object = ObjectArgument(L))
    {
        if (GetBooleanArgument(L, 2) == setWhenTrue)
            object->flags |= flag;
        else
            object->flags &= ~flag;
    }
    return 0;
}

// Stores two number arguments into two fields of the object, unchanged.
int StorePair(lua_State *L, f32 Object::*first, f32 Object::*second)
{
    if (Object *object = ObjectArgument(L))
    {
        object->*first = GetNumberArgument(L, 2);
        object->*second = GetNumberArgument(L, 3);
    }
    return 0;
}

// The object with up-to-date bounds.
const Object *ObjectWithFreshBounds(lua_State *L)
{
    Object *object = ObjectArgument(L);
    if (object)
        AIScriptAPI::ObjectPackage::RefreshObjectBounds(*object);
    return object;
}

// The controller flags hasController tests, by kControllerType; 0 any of them.
const u32 kControllerFlags[] = {
    Object::kFlagHasAIController | Object::kFlagHasAnimController | Object::kFlagHasDYNController |
        Object::kFlagHasNAVController | Object::kFlagHasSoundController,
    Object::kFlagHasAIController,
    Object::kFlagHasAnimController,
    Object::kFlagHasDYNController,
    Object::kFlagHasNAVController,
    Object::kFlagHasSoundController,
};

// setSoundBank and setAnimBank: one kind of bank, its controller and how to hand it over.
struct BankKind
{
    u32 resourceType;
    bool (Object::*create)();
    void (Object::*destroy)();
    bool (*give)(Resource *bank, void *object);
};

bool GiveSoundBank(Resource *bank, void *object)
{
    static_cast<Object *>(object)->GetSoundController()->SetSoundBank(static_cast<SoundBank *>(bank));
    return true;
}

bool GiveAnimBank(Resource *bank, void *object)
{
    static_cast<Object *>(object)->GetAnimController()->SetAnimBank(static_cast<AnimBank *>(bank));
    return true;
}

const BankKind kSoundBank = {kResourceSoundBank, &Object::CreateSoundController,
                             &Object::DestroySoundController, GiveSoundBank};
const BankKind kAnimBank = {kResourceAnimBank, &Object::CreateAnimController, &Object::DestroyAnimController,
                            GiveAnimBank};

// No name takes the controller away (true); a bank that cannot be had takes it away too,
// with the bank it had (false).
bool SetBank(Object &object, const char *name, const BankKind &kind)
{
    if (!name || !*name)
    {
        (object.*kind.destroy)();
        return true;
    }
    if (!(object.*kind.create)())
        return false;
    if (UseAIModelResource(kind.resourceType, name, kind.give, &object))
        return true;
    (object.*kind.destroy)();
    return false;
}

int SetBankFromArguments(lua_State *L, const BankKind &kind)
{
    Object *object = ObjectArgument(L);
    return PushBoolean(L, object && SetBank(*object, GetStringArgument(L, 2), kind));
}
} // namespace

namespace AIScriptAPI
{
namespace ObjectPackage
{
bool ObjectIsKindOf(const Object &object, u32 type)
{
    return type == 0 ? object.attributeMask == 0 : (object.attributeMask & type) != 0;
}

bool ObjectHasController(const Object &object, u32 type)
{
    const u32 count = sizeof(kControllerFlags) / sizeof(kControllerFlags[0]);
    return type < count && (object.flags & kControllerFlags[type]);
}

void RefreshObjectBounds(Object &object)
{
    if (!(object.state & Object::kStateBoundsDirty))
        return;
    if (const ObjectGroupAttributes *group = object.GetGroupAttributes())
    {
        for (u32 i = 0; i < group->GetChildCount(); ++i)
            group->GetChildAt(i)->UpdateBoundingVolumes();
    }
    if (object.state & Object::kStateBoundsDirty)
        object.UpdateBoundingVolumes();
}

// object.getHashCode (hObject) -> sHashCode: the ID as eight lower-case hexadecimal digits.
int GetHashCode(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", object ? object->GetID() : 0u);
    return PushText(L, text);
}

// object.isEqualTo (hObject, hOtherObject) -> bYes: two bad handles are equal.
int IsEqualTo(lua_State *L)
{
    return PushBoolean(L, ObjectArgument(L) == ObjectArgument(L, 2));
}

// object.isKindOf (hObject, kType) -> bYes: kTypeDummy only for an object without attributes,
// any other mask when it shares a bit with the object's.
int IsKindOf(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(L, object && ObjectIsKindOf(*object, GetUnsignedArgument(L, 2)));
}

// object.hasController (hObject, kControllerType) -> bYes
int HasController(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(L, object && ObjectHasController(*object, GetUnsignedArgument(L, 2)));
}

// object.getScene (hObject) -> hScene: for an object in no scene, a handle that names none.
int GetScene(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    if (!object)
        return PushNil(L);
    PushHandle(L, kAIHandleScene, object->GetScene());
    return 1;
}

// object.getParent (hObject) -> hObject; nil without a parent.
int GetParent(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    Object *parent = object ? object->GetParent() : nullptr;
    if (!parent)
        return PushNil(L);
    PushHandle(L, kAIHandleObject, parent);
    return 1;
}

// object.setParent (hObject, hParent, bKeepGlobalTransform): detaches the object, then
// appends it to the new parent's children (a parent that is the object itself, nil or a bad
// handle leaves it detached; so does a cycle, which the group refuses).
int SetParent(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        ObjectSetParent(*object, ObjectArgument(L, 2), GetBooleanArgument(L, 3));
    return 0;
}

void ObjectSetParent(Object &object, Object *newParent, bool keepGlobal)
{
    // The object may be held by its parent alone while it moves.
    object.AddRef();
    if (Object *oldParent = object.GetParent())
    {
        oldParent->AddRef();
        if (ObjectGroupAttributes *group = oldParent->GetGroupAttributes())
        {
            group->RemoveChild(&object);
            if (group->GetChildCount() == 0)
                oldParent->DestroyAttributes(Object::kAttributeGroup, true);
        }
        oldParent->Release();
    }
    if (newParent && newParent != &object)
    {
        if (!newParent->GetGroupAttributes())
            newParent->CreateAttributes(Object::kAttributeGroup, true);
        if (ObjectGroupAttributes *group = newParent->GetGroupAttributes())
            group->AddChild(&object, keepGlobal, ObjectGroupAttributes::kAppend);
    }
    SetObjectTransformDirty(&object, true, true);
    object.Release();
}

// object.getModelName (hObject) -> sName; "" for an object made from no model.
int GetModelName(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    const ObjectModel *model = object ? object->GetModel() : nullptr;
    return model ? PushString(L, model->GetName()) : PushText(L, "");
}

// object.getChildCount (hObject) -> nCount
int GetChildCount(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    const ObjectGroupAttributes *group = object ? object->GetGroupAttributes() : nullptr;
    return PushNumber(L, group ? f32(group->GetChildCount()) : 0.0f);
}

// object.getChildAt (hObject, nIndex) -> hObject; nil past the last child.
int GetChildAt(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    const ObjectGroupAttributes *group = object ? object->GetGroupAttributes() : nullptr;
    Object *child = group ? group->GetChildAt(GetUnsignedArgument(L, 2)) : nullptr;
    if (!child)
        return PushNil(L);
    PushHandle(L, kAIHandleObject, child);
    return 1;
}

int EnableDistanceClipping(lua_State *L)
{
    return SetFlagFromArgument(L, Object::kFlagDistanceClipping, true);
}

int SetDistanceClippingThresholds(lua_State *L)
{
    return StorePair(L, &Object::clippingInDistance, &Object::clippingOutDistance);
}

int SetDistanceClippingFadeTime(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        object->clippingFadeTime = GetNumberArgument(L, 2);
    return 0;
}

int EnableDistanceActivation(lua_State *L)
{
    return SetFlagFromArgument(L, Object::kFlagDistanceActivation, true);
}

int SetDistanceActivationThresholds(lua_State *L)
{
    return StorePair(L, &Object::activationInDistance, &Object::activationOutDistance);
}

int EnableFrustumActivation(lua_State *L)
{
    return SetFlagFromArgument(L, Object::kFlagFrustumActivation, true);
}

int SetCanBeReflected(lua_State *L)
{
    return SetFlagFromArgument(L, Object::kFlagNotReflected, false);
}

int SetCanBeRefracted(lua_State *L)
{
    return SetFlagFromArgument(L, Object::kFlagNotRefracted, false);
}

int SetCanBeOccluded(lua_State *L)
{
    return SetFlagFromArgument(L, Object::kFlagCannotBeOccluded, false);
}

// object.canBeReflected (hObject) -> bCan: the whole parent chain must allow it.
int CanBeReflected(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(L, object && object->CanBeReflected());
}

int CanBeRefracted(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(L, object && object->CanBeRefracted());
}

// object.canBeOccluded (hObject) -> bCan: the object's own flag; its parents do not count.
int CanBeOccluded(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(L, object && !(object->flags & Object::kFlagCannotBeOccluded));
}

int SetVisible(lua_State *L)
{
    return SetFlagFromArgument(L, Object::kFlagVisible, true);
}

// object.isVisible (hObject) -> bVisible: the object and every ancestor.
int IsVisible(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(L, object && object->IsVisible());
}

int IsActive(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(L, object && (object->state & Object::kStateActive));
}

// object.forceInactive (hObject, bForce, bRecursive)
int ForceInactive(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        object->SetForcedInactive(GetBooleanArgument(L, 2), GetBooleanArgument(L, 3));
    return 0;
}

// object.getDistanceToObject (hObject, hOtherObject) -> nDistance; nil when either is bad.
int GetDistanceToObject(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    const Object *other = ObjectArgument(L, 2);
    if (!object || !other)
        return PushNil(L);
    return PushNumber(L, ObjectDistance(*object, *other));
}

f32 ObjectDistance(const Object &object, const Object &other)
{
    const Vector3 a = object.transform.GetTranslation(Transform::kGlobalSpace);
    const Vector3 b = other.transform.GetTranslation(Transform::kGlobalSpace);
    return (b - a).GetLength();
}

int GetBoundingSphereRadius(lua_State *L)
{
    const Object *object = ObjectWithFreshBounds(L);
    return PushNumber(L, object ? object->worldSphere.radius : 0.0f);
}

int GetBoundingSphereCenter(lua_State *L)
{
    const Object *object = ObjectWithFreshBounds(L);
    return PushVector(L, object ? object->worldSphere.center : Vector3{kFloatMax, kFloatMax, kFloatMax});
}

int GetBoundingBoxMin(lua_State *L)
{
    const Object *object = ObjectWithFreshBounds(L);
    return PushVector(L, object ? object->worldBox.min : Vector3{kFloatMax, kFloatMax, kFloatMax});
}

int GetBoundingBoxMax(lua_State *L)
{
    const Object *object = ObjectWithFreshBounds(L);
    return PushVector(L, object ? object->worldBox.max : Vector3{-kFloatMax, -kFloatMax, -kFloatMax});
}

// object.setSoundBank (hObject, sSoundBank) -> bOK
int SetSoundBank(lua_State *L)
{
    return SetBankFromArguments(L, kSoundBank);
}

bool ObjectSetSoundBank(Object &object, const char *name)
{
    return SetBank(object, name, kSoundBank);
}

// object.setAnimBank (hObject, sAnimBank) -> bOK
int SetAnimBank(lua_State *L)
{
    return SetBankFromArguments(L, kAnimBank);
}

bool ObjectSetAnimBank(Object &object, const char *name)
{
    return SetBank(object, name, kAnimBank);
}
} // namespace ObjectPackage
} // namespace AIScriptAPI
