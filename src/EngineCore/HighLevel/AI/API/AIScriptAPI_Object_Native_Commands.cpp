// The native callbacks that change one object: the channel its animation controller plays,
// the joint of its parent's skeleton that its transform follows, its translation copied from
// another object, the distortion map of its camera and the map of its projector. Each does what its script
// function of the same name does, through the operations both share. An object handle of another kind or an
// object without what the command needs changes nothing (false for the binding).
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"

using NativeCallback::Arguments;

namespace
{
Object *CommandObjectAt(const Arguments &a, u32 index)
{
    return a.Handle<Object>(index, kAIHandleObject);
}

// No text is the empty name, whose key is 0.
int AnimationSetObjectChannel(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = CommandObjectAt(a, 0);
    if (AnimController *controller = object ? object->GetAnimController() : nullptr)
        controller->SetObjectChannel(String(a.Text(1)));
    return 0;
}

int ObjectBindTransformToParentSkeletonJoint(int count, const QelX::AIVariable *arguments,
                                             QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Object *object = CommandObjectAt(a, 0);
    return NativeCallback::Boolean(
        results[0],
        object && AIScriptAPI::ObjectPackage::BindObjectToParentSkeletonJoint(*object, a.Text(1)));
}

// Space 0 the other's global translation, 1 its local one, any other (0, 0, 0) in that
// space; the object, its ancestors and a group's descendants are then out of date.
int ObjectMatchTranslation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = CommandObjectAt(a, 0);
    const Object *other = CommandObjectAt(a, 1);
    if (object && other)
    {
        const u32 space = a.Unsigned(2);
        object->transform.SetTranslation(other->transform.GetTranslation(space), space);
        SetObjectTransformDirty(object, true, true);
    }
    return 0;
}

int CameraSetDistortionMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (ObjectCameraAttributes *camera = AIScriptAPI::Camera::CameraOf(CommandObjectAt(a, 0)))
        AIScriptAPI::Camera::SetDistortionMap(*camera, a.Text(1), u8(a.Unsigned(2)));
    return 0;
}

// The low byte of the kind: 257 is a texture.
int ProjectorSetMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = CommandObjectAt(a, 0);
    if (object && object->HasAttributes(Object::kAttributeProjector))
        AIScriptAPI::Projector::SetMap(
            *static_cast<ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector)),
            a.Text(1), u8(a.Unsigned(2)));
    return 0;
}

const NativeCallback::Registration kObjectCommandRegistrations[] = {
    {kNativeAPI_animation_setObjectChannel, AnimationSetObjectChannel},
    {kNativeAPI_object_bindTransformToParentSkeletonJoint, ObjectBindTransformToParentSkeletonJoint},
    {kNativeAPI_object_matchTranslation, ObjectMatchTranslation},
    {kNativeAPI_camera_setDistortionMap, CameraSetDistortionMap},
    {kNativeAPI_projector_setMap, ProjectorSetMap},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetObjectCommandRegistrations()
{
    return {kObjectCommandRegistrations,
            sizeof(kObjectCommandRegistrations) / sizeof(kObjectCommandRegistrations[0])};
}
