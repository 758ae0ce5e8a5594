// The script package "animation": scripts drive an object's animation controller (its eight
// blend layers, its switches and object channel) and read the clips of its bank as
// animation.name.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Animation;

AnimController *AIScriptAPI::Animation::ControllerOf(const Object *object)
{
    return object && (object->flags & Object::kFlagHasAnimController) ? object->GetAnimController() : nullptr;
}

AnimLayer *AIScriptAPI::Animation::LayerOf(AnimController *controller, u32 layer)
{
    return controller && layer < AnimController::kLayerCount ? &controller->layers[layer] : nullptr;
}

const AnimClip *AIScriptAPI::Animation::ClipOf(const AnimController *controller, u32 clipIndex)
{
    const AnimBank *bank = controller ? controller->GetAnimBank() : nullptr;
    return bank ? bank->GetClip(clipIndex & 0xFFu) : nullptr;
}

namespace
{
// The controller of the object the first argument names; null for a bad handle or an object
// without one.
AnimController *GetControllerArgument(lua_State *L)
{
    return ControllerOf(static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)));
}

// The blend layer argument at `index`: the low 8 bits of the number. The controller has
// eight layers; an index beyond them names none, so reads give their neutral result and
// writes change nothing, as the controller's own setters do.
u32 GetLayerArgument(lua_State *L, int index)
{
    return GetUnsigned8Argument(L, index);
}

// The layer the first two arguments name; null when there is none.
AnimLayer *GetLayer(lua_State *L, AnimController **controller = nullptr)
{
    AnimController *found = GetControllerArgument(L);
    if (controller)
        *controller = found;
    return LayerOf(found, GetLayerArgument(L, 2));
}

// The clip of the bank index at argument 2 (its low 8 bits); null without one.
const AnimClip *GetClipArgument(lua_State *L)
{
    return ClipOf(GetControllerArgument(L), GetUnsignedArgument(L, 2));
}

// A layer setter of the controller taking the layer and the value at argument 3.
template <typename Value, Value (*Read)(lua_State *, int), void (AnimController::*Set)(u32, Value)>
int SetLayerValue(lua_State *L)
{
    if (AnimController *controller = GetControllerArgument(L))
        (controller->*Set)(GetLayerArgument(L, 2), Read(L, 3));
    return 0;
}

// A layer number: the field as a number, 0 without a layer.
template <typename Field, Field AnimLayer::*field> int GetLayerNumber(lua_State *L)
{
    const AnimLayer *layer = GetLayer(L);
    return PushNumber(L, layer ? f32(layer->*field) : 0.0f);
}

// A layer flag as a boolean, false without a layer.
template <u8 flag> int GetLayerFlag(lua_State *L)
{
    const AnimLayer *layer = GetLayer(L);
    return PushBoolean(L, layer && (layer->flags & flag) != 0);
}

// A controller flag: set or cleared by the boolean at argument 2, or read.
template <u32 flag> int SetControllerFlag(lua_State *L)
{
    if (AnimController *controller = GetControllerArgument(L))
        controller->flags =
            GetBooleanArgument(L, 2) ? (controller->flags | flag) : (controller->flags & ~flag);
    return 0;
}

template <u32 flag> int GetControllerFlag(lua_State *L)
{
    const AnimController *controller = GetControllerArgument(L);
    return PushBoolean(L, controller && (controller->flags & flag) != 0);
}

u32 ReadUnsigned(lua_State *L, int index)
{
    return GetUnsignedArgument(L, index);
}

u32 ReadUnsigned8(lua_State *L, int index)
{
    return GetUnsigned8Argument(L, index);
}

f32 ReadNumber(lua_State *L, int index)
{
    return GetNumberArgument(L, index);
}

bool ReadBoolean(lua_State *L, int index)
{
    return GetBooleanArgument(L, index);
}

// animation.getSkeletonScale (hObject, nBlendLayer) -> nScale; 1 without a layer.
int AnimationGetSkeletonScale(lua_State *L)
{
    const AnimLayer *layer = GetLayer(L);
    return PushNumber(L, layer ? layer->skeletonScale : 1.0f);
}

// animation.setPlaybackCursor (hObject, nBlendLayer, nCursor)
int AnimationSetPlaybackCursor(lua_State *L)
{
    AnimController *controller = nullptr;
    if (GetLayer(L, &controller))
        controller->SetPlaybackCursor(GetLayerArgument(L, 2), GetNumberArgument(L, 3));
    return 0;
}

// animation.matchPlaybackCursor (hObject, nBlendLayer, nOtherBlendLayer): the other layer's
// cursor written into the layer.
int AnimationMatchPlaybackCursor(lua_State *L)
{
    AnimController *controller = nullptr;
    const u32 other = GetLayerArgument(L, 3);
    if (GetLayer(L, &controller) && other < AnimController::kLayerCount)
        controller->SetPlaybackCursor(GetLayerArgument(L, 2), controller->layers[other].cursor);
    return 0;
}

// animation.setObjectChannel (hObject, sChannel): nil or a missing name is the empty name.
int AnimationSetObjectChannel(lua_State *L)
{
    if (AnimController *controller = GetControllerArgument(L))
        controller->SetObjectChannel(String(GetStringArgument(L, 2)));
    return 0;
}

// animation.getClipKeyFrameRangeMin (hObject, nClipIndex) -> nKeyFrame
int AnimationGetClipKeyFrameRangeMin(lua_State *L)
{
    const AnimClip *clip = GetClipArgument(L);
    return PushNumber(L, clip ? f32(clip->GetFirstKeyFrame()) : 0.0f);
}

// animation.getClipKeyFrameRangeMax (hObject, nClipIndex) -> nKeyFrame
int AnimationGetClipKeyFrameRangeMax(lua_State *L)
{
    const AnimClip *clip = GetClipArgument(L);
    return PushNumber(L, clip ? f32(clip->GetLastKeyFrame()) : 0.0f);
}

// animation.getClipName (hObject, nClipIndex) -> sName
int AnimationGetClipName(lua_State *L)
{
    const AnimClip *clip = GetClipArgument(L);
    return clip ? PushString(L, clip->GetName()) : PushText(L, "");
}

const AIFunctionRecord kFunctions[] = {
    {"setCurrentClip", SetLayerValue<u32, ReadUnsigned, &AnimController::SetCurrentClip>, "",
     "hObject, nBlendLayer, nClipIndex", "", 0},
    {"changeClip", SetLayerValue<u32, ReadUnsigned, &AnimController::SetCurrentClip>, "",
     "hObject, nBlendLayer, nClipIndex", "", 1},
    {"getCurrentClip", GetLayerNumber<u32, &AnimLayer::clipIndex>, "nClipIndex", "hObject, nBlendLayer", "",
     0},
    {"setPlaybackSpeed", SetLayerValue<f32, ReadNumber, &AnimController::SetPlaybackSpeed>, "",
     "hObject, nBlendLayer, nSpeed", "", 0},
    {"getPlaybackSpeed", GetLayerNumber<f32, &AnimLayer::speed>, "nSpeed", "hObject, nBlendLayer", "", 0},
    {"setPlaybackLevel", SetLayerValue<f32, ReadNumber, &AnimController::SetPlaybackLevel>, "",
     "hObject, nBlendLayer, nLevel", "", 0},
    {"getPlaybackLevel", GetLayerNumber<f32, &AnimLayer::level>, "nLevel", "hObject, nBlendLayer", "", 0},
    {"setPlaybackKeyFrameBegin", SetLayerValue<u32, ReadUnsigned, &AnimController::SetPlaybackKeyFrameBegin>,
     "", "hObject, nBlendLayer, nKeyFrame", "", 0},
    {"getPlaybackKeyFrameBegin", GetLayerNumber<u32, &AnimLayer::keyFrameBegin>, "nKeyFrame",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackKeyFrameEnd", SetLayerValue<u32, ReadUnsigned, &AnimController::SetPlaybackKeyFrameEnd>, "",
     "hObject, nBlendLayer, nKeyFrame", "", 0},
    {"getPlaybackKeyFrameEnd", GetLayerNumber<u32, &AnimLayer::keyFrameEnd>, "nKeyFrame",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackMode", SetLayerValue<u32, ReadUnsigned8, &AnimController::SetPlaybackMode>, "",
     "hObject, nBlendLayer, kMode", "", 0},
    {"getPlaybackMode", GetLayerNumber<u32, &AnimLayer::playbackMode>, "kMode", "hObject, nBlendLayer", "",
     0},
    {"setPlaybackBlendMode", SetLayerValue<u32, ReadUnsigned8, &AnimController::SetPlaybackBlendMode>, "",
     "hObject, nBlendLayer, kBlendMode", "", 0},
    {"getPlaybackBlendMode", GetLayerNumber<u32, &AnimLayer::blendMode>, "kBlendMode", "hObject, nBlendLayer",
     "", 0},
    {"setPlaybackCursor", AnimationSetPlaybackCursor, "", "hObject, nBlendLayer, nCursor", "", 0},
    {"getPlaybackCursor", GetLayerNumber<f32, &AnimLayer::cursor>, "nValue", "hObject, nBlendLayer", "", 0},
    {"matchPlaybackCursor", AnimationMatchPlaybackCursor, "", "hObject, nBlendLayer, nOtherBlendLayer", "",
     0},
    {"setSkeletonScale", SetLayerValue<f32, ReadNumber, &AnimController::SetSkeletonScale>, "",
     "hObject, nBlendLayer, nScale", "", 0},
    {"getSkeletonScale", AnimationGetSkeletonScale, "nScale", "hObject, nBlendLayer", "", 0},
    {"setObjectChannel", AnimationSetObjectChannel, "", "hObject, sChannel", "", 0},
    {"getClipKeyFrameRangeMin", AnimationGetClipKeyFrameRangeMin, "nKeyFrame", "hObject, nClipIndex", "", 0},
    {"getClipKeyFrameRangeMax", AnimationGetClipKeyFrameRangeMax, "nKeyFrame", "hObject, nClipIndex", "", 0},
    {"getClipName", AnimationGetClipName, "sName", "hObject, nClipIndex", "", 0},
    {"setPlaybackIgnoreNotAnimatedChannels",
     SetLayerValue<bool, ReadBoolean, &AnimController::SetPlaybackIgnoreNotAnimatedChannels>, "",
     "hObject, nBlendLayer, bIgnore", "", 0},
    {"getPlaybackIgnoreNotAnimatedChannels", GetLayerFlag<AnimLayer::kFlagIgnoreNotAnimatedChannels>,
     "bIgnore", "hObject, nBlendLayer", "", 0},
    {"setPlaybackIgnoreIfCursorOutOfRange",
     SetLayerValue<bool, ReadBoolean, &AnimController::SetPlaybackIgnoreIfCursorOutOfRange>, "",
     "hObject, nBlendLayer, bIgnore", "", 0},
    {"getPlaybackIgnoreIfCursorOutOfRange", GetLayerFlag<AnimLayer::kFlagIgnoreIfCursorOutOfRange>, "bIgnore",
     "hObject, nBlendLayer", "", 0},
    {"setPlaybackIgnoreJointsScaleTracks", SetControllerFlag<AnimController::kFlagIgnoreJointsScaleTracks>,
     "", "hObject, bIgnore", "", 0},
    {"getPlaybackIgnoreJointsScaleTracks", GetControllerFlag<AnimController::kFlagIgnoreJointsScaleTracks>,
     "bIgnore", "hObject", "", 0},
    {"enablePlayback", SetControllerFlag<AnimController::kFlagPlaybackEnabled>, "", "hObject, bEnable", "",
     0},
};

const AIConstantRecord kConstants[] = {
    {"kPlaybackModeOnce", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kPlaybackModeOnceReversed", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kPlaybackModeLoop", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kPlaybackModeLoopReversed", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kPlaybackModeLoopMirrored", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kPlaybackBlendModeDefault", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kPlaybackBlendModeAdditive", AIConstantRecord::kTypeNumber, 1.0f, 0},
};

class AIScriptAPI_Animation final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "animation"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Animation package;
} // namespace

AIScriptPackage *AIScriptAPI::GetAnimationPackage()
{
    return &package;
}
