// The native callbacks of the object and group packages: identity and kind, controllers, the
// scene, parent, model and children, the flags that steer visibility, activation, clipping,
// occlusion, reflection and refraction, the transforms and their options, AI models and their
// variables, banks and bounding volumes. Each gives what its script function of the same name
// gives, through the operations both share.
// The first argument is an object handle; a handle that names no object makes a getter write
// its neutral result and a setter change nothing.
#include <cstdio>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"

using NativeCallback::Arguments;
namespace ObjectPackage = AIScriptAPI::ObjectPackage;
using ObjectPackage::RotationForm;
using ObjectPackage::RotationUse;

namespace
{
// What the box and sphere getters answer for a bad handle: an empty box.
constexpr f32 kFloatMax = 3.4028235e38f;

Object *ObjectAt(const Arguments &a, u32 index = 0)
{
    return a.Handle<Object>(index, kAIHandleObject);
}

// The ID through "%#.8x" without its first two characters: the eight digits after "0x", and
// "000000" for the ID 0, which takes no prefix.
int ObjectGetHashCode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    char text[16];
    std::snprintf(text, sizeof(text), "%#.8x", object ? object->GetID() : 0u);
    return NativeCallback::Text(results[0], text + 2);
}

int ObjectIsEqualTo(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Boolean(results[0], ObjectAt(a) == ObjectAt(a, 1));
}

// A yes-or-no question about the object and the unsigned number after it; false for a bad
// handle.
template <bool (*question)(const Object &, u32)>
int ObjectQuery(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a);
    return NativeCallback::Boolean(results[0], object && question(*object, a.Unsigned(1)));
}

// A count of the object; 0 for a bad handle.
template <u32 (*counter)(const Object &)>
int ObjectCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], object ? f32(counter(*object)) : 0.0f);
}

u32 ChildCount(const Object &object)
{
    const ObjectGroupAttributes *group = object.GetGroupAttributes();
    return group ? group->GetChildCount() : 0;
}

// A handle on the object's scene, made even when the object is in no scene (it then names
// none); nil for a bad handle.
int ObjectGetScene(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    AIEngine *engine = NativeCallback::GetEngine();
    if (!object || !engine)
        return NativeCallback::Nil(results[0]);
    return NativeCallback::HandleNumber(results[0],
                                        engine->CreateHandle(kAIHandleScene, object->GetScene(), false));
}

int ObjectGetParent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    return NativeCallback::Handle(results[0], kAIHandleObject, object ? object->GetParent() : nullptr);
}

int ObjectGetModelName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    const ObjectModel *model = object ? object->GetModel() : nullptr;
    return model ? NativeCallback::Text(results[0], model->GetName()) : NativeCallback::Text(results[0], "");
}

int ObjectGetScale(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    return NativeCallback::Vector(results, object ? object->transform.scale : Vector3{1.0f, 1.0f, 1.0f});
}

int ObjectGetBoundingBoxMin(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    Object *object = ObjectAt(Arguments(count, arguments));
    if (!object)
        return NativeCallback::Vector(results, Vector3{kFloatMax, kFloatMax, kFloatMax});
    ObjectPackage::RefreshObjectBounds(*object);
    return NativeCallback::Vector(results, object->worldBox.min);
}

int ObjectGetTranslation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a);
    return NativeCallback::Vector(results, object ? object->transform.GetTranslation(a.Unsigned(1))
                                                  : Vector3{0.0f, 0.0f, 0.0f});
}

int ObjectGetRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a);
    return NativeCallback::Vector(results,
                                  object ? ObjectPackage::ObjectEulerAnglesInSpace(*object, a.Unsigned(1))
                                         : Vector3{0.0f, 0.0f, 0.0f});
}

// An axis of the object in the space, times the sign (the direction is the -Z axis).
template <Vector3 (Transform::*axis)(u32) const, int sign>
int ObjectGetAxis(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a);
    if (!object)
        return NativeCallback::Vector(results, Vector3{0.0f, 0.0f, 0.0f});
    const Vector3 v = (object->transform.*axis)(a.Unsigned(1));
    return NativeCallback::Vector(results, Vector3{v.x * sign, v.y * sign, v.z * sign});
}

int ObjectGetDistanceToObject(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a), *other = ObjectAt(a, 1);
    if (!object || !other)
        return NativeCallback::Nil(results[0]);
    return NativeCallback::Number(results[0], ObjectPackage::ObjectDistance(*object, *other));
}

// setTranslation and translate: the vector after the handle in the space after it; then the
// scene rebuilds matrices and bounds up the chain and down the subtree.
template <void (Transform::*move)(const Vector3 &, u32)>
int ObjectMove(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
    {
        (object->transform.*move)(a.Vector(1), a.Unsigned(4));
        SetObjectTransformDirty(object, true, true);
    }
    return 0;
}

int ObjectResetTranslation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
    {
        object->transform.SetTranslation({0.0f, 0.0f, 0.0f}, a.Unsigned(1));
        SetObjectTransformDirty(object, true, true);
    }
    return 0;
}

// translateTo: one blend step from the translation in the space towards the target.
int ObjectTranslateTo(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
    {
        const u32 space = a.Unsigned(4);
        ObjectPackage::ObjectBlendTranslation(*object, object->transform.GetTranslation(space), a.Vector(1),
                                              space, a.Number(5));
    }
    return 0;
}

// The rotation of `form` from the argument after the handle.
Quaternion RotationAt(const Arguments &a, u32 first, RotationForm form)
{
    return ObjectPackage::RotationFromDegrees(form, a.Vector(first), a.Number(first + 3));
}

// set*, rotate* and rotateTo*: the rotation after the handle, the space after it, and for
// rotateTo* the factor after the space.
template <RotationForm form, RotationUse use>
int ObjectRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
    {
        const u32 space = 1 + ObjectPackage::RotationNumberCount(form);
        ObjectPackage::ObjectApplyRotation(*object, RotationAt(a, 1, form), a.Unsigned(space), use,
                                           a.Number(space + 1));
    }
    return 0;
}

int ObjectResetRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        ObjectPackage::ObjectApplyRotation(*object, {0.0f, 0.0f, 0.0f, 1.0f}, a.Unsigned(1),
                                           ObjectPackage::kUseSet, 0.0f);
    return 0;
}

int ObjectMatchRotation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = ObjectAt(a);
    const Object *other = ObjectAt(a, 1);
    if (object && other)
        ObjectPackage::ObjectMatchRotation(*object, *other, a.Unsigned(2));
    return 0;
}

// rotateAround, and rotateAroundTo, which does the same and reads no factor: the pivot, the
// Euler angles, the space.
int ObjectRotateAround(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        ObjectPackage::ObjectRotateAround(*object, a.Vector(1), RotationAt(a, 4, ObjectPackage::kFormEuler),
                                          a.Unsigned(7));
    return 0;
}

// lookAt and lookAtWithUp: the target, the up vector when given, the space and the factor.
template <bool withUp> int ObjectLookAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
    {
        const u32 space = withUp ? 7 : 4;
        ObjectPackage::ObjectLookAt(*object, a.Vector(1), withUp ? a.Vector(4) : Vector3{0.0f, 1.0f, 0.0f},
                                    a.Number(space + 1), a.Unsigned(space));
    }
    return 0;
}

int ObjectSetUniformScale(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
    {
        const f32 scale = a.Number(1);
        ObjectPackage::ObjectSetScale(*object, {scale, scale, scale});
    }
    return 0;
}

int ObjectSetScale(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        ObjectPackage::ObjectSetScale(*object, a.Vector(1));
    return 0;
}

int ObjectSetTransformOption(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Object *object = ObjectAt(a);
    return NativeCallback::Boolean(
        results[0], object && ObjectPackage::ObjectSetTransformOption(*object, a.Unsigned(1), a.Boolean(2)));
}

// transformPoint and transformVector: the value after the handle, carried between the two
// spaces after it; the input numbers themselves for a bad handle.
template <bool point>
int ObjectTransformValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Vector(
        results,
        ObjectPackage::ObjectTransformValue(ObjectAt(a), a.Vector(1), a.Unsigned(4), a.Unsigned(5), point));
}

// The tests that consult the parent chain: visibility, reflection and refraction.
template <bool (Object::*test)() const>
int ObjectChainTest(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], object && (object->*test)());
}

// The bounding volumes, refreshed first when out of date.
Object *ObjectWithFreshBounds(int count, const QelX::AIVariable *arguments)
{
    Object *object = ObjectAt(Arguments(count, arguments));
    if (object)
        ObjectPackage::RefreshObjectBounds(*object);
    return object;
}

int ObjectGetBoundingSphereCenter(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectWithFreshBounds(count, arguments);
    return NativeCallback::Vector(results, object ? object->worldSphere.center
                                                  : Vector3{kFloatMax, kFloatMax, kFloatMax});
}

int ObjectGetBoundingSphereRadius(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectWithFreshBounds(count, arguments);
    return NativeCallback::Number(results[0], object ? object->worldSphere.radius : 0.0f);
}

int ObjectGetBoundingBoxMax(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectWithFreshBounds(count, arguments);
    return NativeCallback::Vector(results, object ? object->worldBox.max
                                                  : Vector3{-kFloatMax, -kFloatMax, -kFloatMax});
}

// A parent handle that names no object detaches the object.
int ObjectSetParent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        ObjectPackage::ObjectSetParent(*object, ObjectAt(a, 1), a.Boolean(2));
    return 0;
}

// An operation of the object and the name after the handle that answers yes or no; false
// for a bad handle.
template <bool (*operation)(Object &, const char *)>
int ObjectNamed(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Object *object = ObjectAt(a);
    return NativeCallback::Boolean(results[0], object && operation(*object, a.Text(1)));
}

bool HasAIModel(Object &object, const char *name)
{
    return ObjectPackage::FindObjectAIModel(object, name) != nullptr;
}

int ObjectRemoveAIModel(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        ObjectPackage::ObjectRemoveAIModel(*object, a.Text(1));
    return 0;
}

int ObjectHasAIEventHandler(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a);
    return NativeCallback::Boolean(
        results[0], object && ObjectPackage::ObjectHasAIEventHandler(*object, a.Text(1), a.Text(2)));
}

int ObjectGetAIState(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a);
    return NativeCallback::Text(results[0], object ? ObjectPackage::ObjectAIState(*object, a.Text(1)) : "");
}

// The variable named by the third argument of the model named by the second.
AIVariable *VariableAt(const Arguments &a)
{
    const Object *object = ObjectAt(a);
    return object ? ObjectPackage::FindObjectAIVariable(*object, a.Text(1), a.Text(2)) : nullptr;
}

// A table, hash table or xml variable comes as a handle on the variable's own value.
int ObjectGetAIVariable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const AIVariable *variable = VariableAt(Arguments(count, arguments));
    if (!variable)
        return NativeCallback::Nil(results[0]);
    NativeResultFromAIVariable(results[0], *variable);
    return 1;
}

int ObjectSetAIVariable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    AIVariable *variable = VariableAt(a);
    return NativeCallback::Boolean(results[0],
                                   variable && StoreNativeValueByDeclaredType(*variable, a.At(3)));
}

// Sets the flag when the boolean argument equals `setWhenTrue`, else clears it.
template <u32 flag, bool setWhenTrue>
int ObjectSetFlag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
    {
        if (a.Boolean(1) == setWhenTrue)
            object->flags |= flag;
        else
            object->flags &= ~flag;
    }
    return 0;
}

// Stores the number arguments after the handle into the fields, unchecked.
template <f32 Object::*first, f32 Object::*second>
int ObjectStorePair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
    {
        object->*first = a.Number(1);
        object->*second = a.Number(2);
    }
    return 0;
}

int ObjectSetDistanceClippingFadeTime(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        object->clippingFadeTime = a.Number(1);
    return 0;
}

int ObjectIsActive(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], object && (object->state & Object::kStateActive));
}

int ObjectCanBeOccluded(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Object *object = ObjectAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], object && !(object->flags & Object::kFlagCannotBeOccluded));
}

int ObjectForceInactive(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        object->SetForcedInactive(a.Boolean(1), a.Boolean(2));
    return 0;
}

int ObjectUnbindTransformFromParentSkeletonJoint(int count, const QelX::AIVariable *arguments,
                                                 QelX::AIVariable *)
{
    if (Object *object = ObjectAt(Arguments(count, arguments)))
        object->BindToParentSkeletonJoint(-1);
    return 0;
}

// Pointers a plug-in keeps beyond the current call. The engine lists what it handed out, so
// a stale or forged value is refused rather than used as an object.
// {kTypeHandle, the pointer} with one more reference; no result for a bad handle or when
// the list cannot grow.
int ObjectRetainPointer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    Object *object = ObjectAt(Arguments(count, arguments));
    AIEngine *engine = NativeCallback::GetEngine();
    if (!object || !engine || !engine->RetainObjectPointer(object))
        return 0;
    results[0].SetNil();
    results[0].type = QelX::AIVariable::kTypeHandle;
    results[0].pointerValue = object;
    return 1;
}

// The retained object of a pointer argument; null for any other value.
Object *RetainedAt(const Arguments &a, u32 index)
{
    const QelX::AIVariable &value = a.At(index);
    AIEngine *engine = NativeCallback::GetEngine();
    return value.type == QelX::AIVariable::kTypeHandle && engine
               ? engine->FindRetainedObject(value.pointerValue)
               : nullptr;
}

int ObjectGetHandleFromPointer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Handle(results[0], kAIHandleObject, RetainedAt(Arguments(count, arguments), 0));
}

int ObjectReleasePointer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (Object *object = RetainedAt(Arguments(count, arguments), 0))
        NativeCallback::GetEngine()->ReleaseObjectPointer(object);
    return 0;
}

const NativeCallback::Registration kObjectRegistrations[] = {
    {kNativeAPI_group_getSubObjectCount, ObjectCount<ChildCount>},
    {kNativeAPI_object_getHashCode, ObjectGetHashCode},
    {kNativeAPI_object_isEqualTo, ObjectIsEqualTo},
    {kNativeAPI_object_isKindOf, ObjectQuery<ObjectPackage::ObjectIsKindOf>},
    {kNativeAPI_object_hasController, ObjectQuery<ObjectPackage::ObjectHasController>},
    {kNativeAPI_object_getScene, ObjectGetScene},
    {kNativeAPI_object_getParent, ObjectGetParent},
    {kNativeAPI_object_getModelName, ObjectGetModelName},
    {kNativeAPI_object_enableDistanceClipping, ObjectSetFlag<Object::kFlagDistanceClipping, true>},
    {kNativeAPI_object_setDistanceClippingThresholds,
     ObjectStorePair<&Object::clippingInDistance, &Object::clippingOutDistance>},
    {kNativeAPI_object_setDistanceClippingFadeTime, ObjectSetDistanceClippingFadeTime},
    {kNativeAPI_object_setCanBeReflected, ObjectSetFlag<Object::kFlagNotReflected, false>},
    {kNativeAPI_object_setCanBeRefracted, ObjectSetFlag<Object::kFlagNotRefracted, false>},
    {kNativeAPI_object_getTransformOption, ObjectQuery<ObjectPackage::ObjectHasTransformOption>},
    {kNativeAPI_object_getTranslation, ObjectGetTranslation},
    {kNativeAPI_object_getRotation, ObjectGetRotation},
    {kNativeAPI_object_getScale, ObjectGetScale},
    {kNativeAPI_object_getDirection, ObjectGetAxis<&Transform::GetZAxis, -1>},
    {kNativeAPI_object_resetTranslation, ObjectResetTranslation},
    {kNativeAPI_object_setTranslation, ObjectMove<&Transform::SetTranslation>},
    {kNativeAPI_object_translate, ObjectMove<&Transform::Translate>},
    {kNativeAPI_object_getXAxis, ObjectGetAxis<&Transform::GetXAxis, 1>},
    {kNativeAPI_object_getYAxis, ObjectGetAxis<&Transform::GetYAxis, 1>},
    {kNativeAPI_object_getZAxis, ObjectGetAxis<&Transform::GetZAxis, 1>},
    {kNativeAPI_object_isActive, ObjectIsActive},
    {kNativeAPI_object_setVisible, ObjectSetFlag<Object::kFlagVisible, true>},
    {kNativeAPI_object_getDistanceToObject, ObjectGetDistanceToObject},
    {kNativeAPI_object_getBoundingBoxMin, ObjectGetBoundingBoxMin},
    {kNativeAPI_object_getAIModelCount, ObjectCount<ObjectPackage::ObjectAIModelCount>},
    {kNativeAPI_object_getChildCount, ObjectCount<ChildCount>},
    {kNativeAPI_object_enableDistanceActivation, ObjectSetFlag<Object::kFlagDistanceActivation, true>},
    {kNativeAPI_object_setDistanceActivationThresholds,
     ObjectStorePair<&Object::activationInDistance, &Object::activationOutDistance>},
    {kNativeAPI_object_enableFrustumActivation, ObjectSetFlag<Object::kFlagFrustumActivation, true>},
    {kNativeAPI_object_unbindTransformFromParentSkeletonJoint, ObjectUnbindTransformFromParentSkeletonJoint},
    {kNativeAPI_object_retainPointer, ObjectRetainPointer},
    {kNativeAPI_object_getHandleFromPointer, ObjectGetHandleFromPointer},
    {kNativeAPI_object_releasePointer, ObjectReleasePointer},
    {kNativeAPI_object_forceInactive, ObjectForceInactive},
    {kNativeAPI_object_setCanBeOccluded, ObjectSetFlag<Object::kFlagCannotBeOccluded, false>},
    {kNativeAPI_object_canBeOccluded, ObjectCanBeOccluded},
    {kNativeAPI_object_setParent, ObjectSetParent},
    {kNativeAPI_object_canBeReflected, ObjectChainTest<&Object::CanBeReflected>},
    {kNativeAPI_object_canBeRefracted, ObjectChainTest<&Object::CanBeRefracted>},
    {kNativeAPI_object_setTransformOption, ObjectSetTransformOption},
    {kNativeAPI_object_translateTo, ObjectTranslateTo},
    {kNativeAPI_object_resetRotation, ObjectResetRotation},
    {kNativeAPI_object_matchRotation, ObjectMatchRotation},
    {kNativeAPI_object_setRotation, ObjectRotation<ObjectPackage::kFormEuler, ObjectPackage::kUseSet>},
    {kNativeAPI_object_setRotationYPR,
     ObjectRotation<ObjectPackage::kFormYawPitchRoll, ObjectPackage::kUseSet>},
    {kNativeAPI_object_setRotationAxisAngle,
     ObjectRotation<ObjectPackage::kFormAxisAngle, ObjectPackage::kUseSet>},
    {kNativeAPI_object_rotate, ObjectRotation<ObjectPackage::kFormEuler, ObjectPackage::kUseRotate>},
    {kNativeAPI_object_rotateYPR,
     ObjectRotation<ObjectPackage::kFormYawPitchRoll, ObjectPackage::kUseRotate>},
    {kNativeAPI_object_rotateAxisAngle,
     ObjectRotation<ObjectPackage::kFormAxisAngle, ObjectPackage::kUseRotate>},
    {kNativeAPI_object_rotateTo, ObjectRotation<ObjectPackage::kFormEuler, ObjectPackage::kUseRotateTo>},
    {kNativeAPI_object_rotateToYPR,
     ObjectRotation<ObjectPackage::kFormYawPitchRoll, ObjectPackage::kUseRotateTo>},
    {kNativeAPI_object_rotateToAxisAngle,
     ObjectRotation<ObjectPackage::kFormAxisAngle, ObjectPackage::kUseRotateTo>},
    {kNativeAPI_object_rotateAround, ObjectRotateAround},
    {kNativeAPI_object_lookAt, ObjectLookAt<false>},
    {kNativeAPI_object_lookAtWithUp, ObjectLookAt<true>},
    {kNativeAPI_object_setUniformScale, ObjectSetUniformScale},
    {kNativeAPI_object_setScale, ObjectSetScale},
    {kNativeAPI_object_isVisible, ObjectChainTest<&Object::IsVisible>},
    {kNativeAPI_object_getBoundingSphereRadius, ObjectGetBoundingSphereRadius},
    {kNativeAPI_object_getBoundingSphereCenter, ObjectGetBoundingSphereCenter},
    {kNativeAPI_object_getBoundingBoxMax, ObjectGetBoundingBoxMax},
    {kNativeAPI_object_addAIModel, ObjectNamed<ObjectPackage::ObjectAddAIModel>},
    {kNativeAPI_object_removeAIModel, ObjectRemoveAIModel},
    {kNativeAPI_object_hasAIModel, ObjectNamed<HasAIModel>},
    {kNativeAPI_object_hasAIEventHandler, ObjectHasAIEventHandler},
    {kNativeAPI_object_getAIVariable, ObjectGetAIVariable},
    {kNativeAPI_object_setAIVariable, ObjectSetAIVariable},
    {kNativeAPI_object_getAIState, ObjectGetAIState},
    {kNativeAPI_object_setSoundBank, ObjectNamed<ObjectPackage::ObjectSetSoundBank>},
    {kNativeAPI_object_setAnimBank, ObjectNamed<ObjectPackage::ObjectSetAnimBank>},
    {kNativeAPI_object_transformVector, ObjectTransformValue<false>},
    {kNativeAPI_object_transformPoint, ObjectTransformValue<true>},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetObjectRegistrations()
{
    return {kObjectRegistrations, sizeof(kObjectRegistrations) / sizeof(kObjectRegistrations[0])};
}

// The deprecated blends between two given values, the second translation or rotation after
// an argument that is not read, then the space and the factor.
int NativeCallback::ObjectInterpolateTranslation(int count, const QelX::AIVariable *arguments,
                                                 QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        ObjectPackage::ObjectBlendTranslation(*object, a.Vector(1), a.Vector(5), a.Unsigned(8), a.Number(9));
    return 0;
}

int NativeCallback::ObjectInterpolateRotation(int count, const QelX::AIVariable *arguments,
                                              QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (Object *object = ObjectAt(a))
        ObjectPackage::ObjectBlendRotation(*object, RotationAt(a, 1, ObjectPackage::kFormEuler),
                                           RotationAt(a, 5, ObjectPackage::kFormEuler), a.Unsigned(8),
                                           a.Number(9));
    return 0;
}

// The turn is made at once: the factor is not read.
int NativeCallback::ObjectRotateAroundTo(int count, const QelX::AIVariable *arguments,
                                         QelX::AIVariable *results)
{
    return ObjectRotateAround(count, arguments, results);
}
