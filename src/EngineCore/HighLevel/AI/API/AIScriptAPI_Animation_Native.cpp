// The native callbacks of the animation package: the blend layers of an object's animation
// controller (clip, speed, level, key frame range, modes, cursor, skeleton scale and
// options), the controller's switches, and the clips of its bank. Each does what its script
// function of the same name does, through the operations both share. The first argument is
// an object handle and the second a layer, whose low 8 bits name one of the eight layers;
// without a controller, and for layers 8 to 255, a getter writes its neutral result and a
// setter changes nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::Animation;

namespace
{
AnimController *ControllerAt(const Arguments &a)
{
    return ControllerOf(a.Handle<Object>(0, kAIHandleObject));
}

u32 LayerNumber(const Arguments &a, u32 index)
{
    return a.Unsigned(index) & 0xFFu;
}

AnimLayer *LayerAt(const Arguments &a)
{
    return LayerOf(ControllerAt(a), LayerNumber(a, 1));
}

// How the value after the layer is read.
u32 ReadUnsigned(const Arguments &a)
{
    return a.Unsigned(2);
}
u32 ReadUnsigned8(const Arguments &a)
{
    return a.Unsigned(2) & 0xFFu;
}
f32 ReadNumber(const Arguments &a)
{
    return a.Number(2);
}
bool ReadBoolean(const Arguments &a)
{
    return a.Boolean(2);
}

// A layer setter of the controller, which keeps the layer consistent itself.
template <typename Value, Value (*read)(const Arguments &), void (AnimController::*set)(u32, Value)>
int AnimationSetLayerValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (AnimController *controller = ControllerAt(a))
        (controller->*set)(LayerNumber(a, 1), read(a));
    return 0;
}

// A layer field as a number; `neutral` without a layer.
template <typename Field, Field AnimLayer::*field, int neutral = 0>
int AnimationGetLayerNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const AnimLayer *layer = LayerAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], layer ? f32(layer->*field) : f32(neutral));
}

template <u8 flag>
int AnimationGetLayerFlag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const AnimLayer *layer = LayerAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], layer && (layer->flags & flag) != 0);
}

int AnimationSetPlaybackCursor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AnimController *controller = ControllerAt(a);
    if (LayerOf(controller, LayerNumber(a, 1)))
        controller->SetPlaybackCursor(LayerNumber(a, 1), a.Number(2));
    return 0;
}

// The other layer's cursor written into the layer, whose end flag is cleared.
int AnimationMatchPlaybackCursor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AnimController *controller = ControllerAt(a);
    const AnimLayer *other = LayerOf(controller, LayerNumber(a, 2));
    if (other && LayerOf(controller, LayerNumber(a, 1)))
        controller->SetPlaybackCursor(LayerNumber(a, 1), other->cursor);
    return 0;
}

// A bit of the controller's option word, set or cleared by the boolean, or read.
template <u32 flag>
int AnimationSetControllerFlag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (AnimController *controller = ControllerAt(a))
        controller->flags = a.Boolean(1) ? (controller->flags | flag) : (controller->flags & ~flag);
    return 0;
}

template <u32 flag>
int AnimationGetControllerFlag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const AnimController *controller = ControllerAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], controller && (controller->flags & flag) != 0);
}

const AnimClip *ClipAt(const Arguments &a)
{
    return ClipOf(ControllerAt(a), a.Unsigned(1));
}

template <u32 (AnimClip::*keyFrame)() const>
int AnimationGetClipKeyFrame(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const AnimClip *clip = ClipAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], clip ? f32((clip->*keyFrame)()) : 0.0f);
}

// The clip's name; "" for no clip, always a string.
int AnimationGetClipName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const AnimClip *clip = ClipAt(Arguments(count, arguments));
    return clip ? NativeCallback::Text(results[0], clip->GetName()) : NativeCallback::Text(results[0], "");
}

typedef AnimController C;
typedef AnimLayer L;

const NativeCallback::Registration kAnimationRegistrations[] = {
    {kNativeAPI_animation_setCurrentClip, AnimationSetLayerValue<u32, ReadUnsigned, &C::SetCurrentClip>},
    {kNativeAPI_animation_getCurrentClip, AnimationGetLayerNumber<u32, &L::clipIndex>},
    {kNativeAPI_animation_setPlaybackSpeed, AnimationSetLayerValue<f32, ReadNumber, &C::SetPlaybackSpeed>},
    {kNativeAPI_animation_getPlaybackSpeed, AnimationGetLayerNumber<f32, &L::speed>},
    {kNativeAPI_animation_setPlaybackLevel, AnimationSetLayerValue<f32, ReadNumber, &C::SetPlaybackLevel>},
    {kNativeAPI_animation_getPlaybackLevel, AnimationGetLayerNumber<f32, &L::level>},
    {kNativeAPI_animation_setPlaybackKeyFrameBegin,
     AnimationSetLayerValue<u32, ReadUnsigned, &C::SetPlaybackKeyFrameBegin>},
    {kNativeAPI_animation_getPlaybackKeyFrameBegin, AnimationGetLayerNumber<u32, &L::keyFrameBegin>},
    {kNativeAPI_animation_setPlaybackKeyFrameEnd,
     AnimationSetLayerValue<u32, ReadUnsigned, &C::SetPlaybackKeyFrameEnd>},
    {kNativeAPI_animation_getPlaybackKeyFrameEnd, AnimationGetLayerNumber<u32, &L::keyFrameEnd>},
    {kNativeAPI_animation_setPlaybackMode, AnimationSetLayerValue<u32, ReadUnsigned8, &C::SetPlaybackMode>},
    {kNativeAPI_animation_getPlaybackMode, AnimationGetLayerNumber<u32, &L::playbackMode>},
    {kNativeAPI_animation_setPlaybackCursor, AnimationSetPlaybackCursor},
    {kNativeAPI_animation_getPlaybackCursor, AnimationGetLayerNumber<f32, &L::cursor>},
    {kNativeAPI_animation_matchPlaybackCursor, AnimationMatchPlaybackCursor},
    {kNativeAPI_animation_setSkeletonScale, AnimationSetLayerValue<f32, ReadNumber, &C::SetSkeletonScale>},
    {kNativeAPI_animation_getSkeletonScale, AnimationGetLayerNumber<f32, &L::skeletonScale, 1>},
    {kNativeAPI_animation_getClipKeyFrameRangeMin, AnimationGetClipKeyFrame<&AnimClip::GetFirstKeyFrame>},
    {kNativeAPI_animation_getClipKeyFrameRangeMax, AnimationGetClipKeyFrame<&AnimClip::GetLastKeyFrame>},
    {kNativeAPI_animation_getClipName, AnimationGetClipName},
    {kNativeAPI_animation_setPlaybackIgnoreNotAnimatedChannels,
     AnimationSetLayerValue<bool, ReadBoolean, &C::SetPlaybackIgnoreNotAnimatedChannels>},
    {kNativeAPI_animation_getPlaybackIgnoreNotAnimatedChannels,
     AnimationGetLayerFlag<L::kFlagIgnoreNotAnimatedChannels>},
    {kNativeAPI_animation_setPlaybackIgnoreIfCursorOutOfRange,
     AnimationSetLayerValue<bool, ReadBoolean, &C::SetPlaybackIgnoreIfCursorOutOfRange>},
    {kNativeAPI_animation_getPlaybackIgnoreIfCursorOutOfRange,
     AnimationGetLayerFlag<L::kFlagIgnoreIfCursorOutOfRange>},
    {kNativeAPI_animation_setPlaybackIgnoreJointsScaleTracks,
     AnimationSetControllerFlag<C::kFlagIgnoreJointsScaleTracks>},
    {kNativeAPI_animation_getPlaybackIgnoreJointsScaleTracks,
     AnimationGetControllerFlag<C::kFlagIgnoreJointsScaleTracks>},
    {kNativeAPI_animation_setPlaybackBlendMode,
     AnimationSetLayerValue<u32, ReadUnsigned8, &C::SetPlaybackBlendMode>},
    {kNativeAPI_animation_getPlaybackBlendMode, AnimationGetLayerNumber<u32, &L::blendMode>},
    {kNativeAPI_animation_enablePlayback, AnimationSetControllerFlag<C::kFlagPlaybackEnabled>},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetAnimationRegistrations()
{
    return {kAnimationRegistrations, sizeof(kAnimationRegistrations) / sizeof(kAnimationRegistrations[0])};
}
