// The script package "sound": scripts play, pause, resume and stop the sounds of an object's
// sound bank through its sound controller, change their volume, pitch and position, read
// their state and name, and choose whether the object's sounds are placed in 3D at it.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

using namespace AIScriptAPI;

namespace
{
// The sound controller of the object handle at argument 1; null for a handle of another
// kind, an object gone, or an object without a controller.
SoundController *GetControllerArgument(lua_State *L)
{
    const Object *object = static_cast<const Object *>(ResolveHandle(L, 1, kAIHandleObject));
    return object ? object->GetSoundController() : nullptr;
}

// sound.play (hObject, nSoundIndex, nVolume, bLoop, nPriority)
int SoundPlay(lua_State *L)
{
    if (SoundController *controller = GetControllerArgument(L))
        controller->Play(GetUnsignedArgument(L, 2), (f32)lua_tonumber(L, 3), lua_toboolean(L, 4) != 0,
                         (f32)lua_tonumber(L, 5));
    return 0;
}

// The operations on one sound index that take nothing else.
template <void (SoundController::*operation)(u32)> int OnSound(lua_State *L)
{
    if (SoundController *controller = GetControllerArgument(L))
        (controller->*operation)(GetUnsignedArgument(L, 2));
    return 0;
}

// The operations on one sound index that take a number, passed on unclamped.
template <void (SoundController::*operation)(u32, f32)> int OnSoundWithNumber(lua_State *L)
{
    if (SoundController *controller = GetControllerArgument(L))
        (controller->*operation)(GetUnsignedArgument(L, 2), (f32)lua_tonumber(L, 3));
    return 0;
}

// sound.isPlaying and sound.isPaused (hObject, nSoundIndex) -> bYes
template <bool (SoundController::*query)(u32) const> int SoundState(lua_State *L)
{
    const SoundController *controller = GetControllerArgument(L);
    return PushBoolean(L, controller && (controller->*query)(GetUnsignedArgument(L, 2)));
}

// sound.getPlaybackProgress (hObject, nSoundIndex) -> nValue
int SoundGetPlaybackProgress(lua_State *L)
{
    const SoundController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? controller->GetPlaybackProgress(GetUnsignedArgument(L, 2)) : 0.0f);
}

// sound.getName (hObject, nSoundIndex) -> sName: "" without a bank or a sound there.
int SoundGetName(lua_State *L)
{
    const SoundController *controller = GetControllerArgument(L);
    const SoundBank *bank = controller ? controller->GetSoundBank() : nullptr;
    const SNDSound *sound = bank ? bank->GetSound(GetUnsignedArgument(L, 2)) : nullptr;
    return sound ? PushString(L, sound->GetName()) : PushText(L, "");
}

// sound.enableSpatialization (hObject, bEnable)
int SoundEnableSpatialization(lua_State *L)
{
    if (SoundController *controller = GetControllerArgument(L))
        controller->EnableSpatialization(lua_toboolean(L, 2) != 0);
    return 0;
}

// sound.isSpatializationEnabled (hObject) -> bYes
int SoundIsSpatializationEnabled(lua_State *L)
{
    const SoundController *controller = GetControllerArgument(L);
    return PushBoolean(L, controller && controller->IsSpatialized());
}

// The rolloff factor and the reference distance: stored unchanged, read back, 0 for a bad
// handle.
template <void (SoundController::*set)(f32)> int SetSpatialization(lua_State *L)
{
    if (SoundController *controller = GetControllerArgument(L))
        (controller->*set)((f32)lua_tonumber(L, 2));
    return 0;
}
template <f32 (SoundController::*get)() const> int GetSpatialization(lua_State *L)
{
    const SoundController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? (controller->*get)() : 0.0f);
}

// sound.playSound (hObject, nSoundIndex): sound.play at full volume, once, priority 1.
int SoundPlaySound(lua_State *L)
{
    if (SoundController *controller = GetControllerArgument(L))
        controller->Play(GetUnsignedArgument(L, 2), 1.0f, false, 1.0f);
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"play", SoundPlay, "", "hObject, nSoundIndex, nVolume, bLoop, nPriority", "", 0},
    {"pause", OnSound<&SoundController::Pause>, "", "hObject, nSoundIndex", "", 0},
    {"resume", OnSound<&SoundController::Resume>, "", "hObject, nSoundIndex", "", 0},
    {"stop", OnSound<&SoundController::Stop>, "", "hObject, nSoundIndex", "", 0},
    {"setVolume", OnSoundWithNumber<&SoundController::SetVolume>, "", "hObject, nSoundIndex, nVolume", "", 0},
    {"setPitch", OnSoundWithNumber<&SoundController::SetPitch>, "", "hObject, nSoundIndex, nPitch", "", 0},
    {"isPlaying", SoundState<&SoundController::IsPlaying>, "bPlaying", "hObject, nSoundIndex", "", 0},
    {"isPaused", SoundState<&SoundController::IsPaused>, "bPaused", "hObject, nSoundIndex", "", 0},
    {"getPlaybackProgress", SoundGetPlaybackProgress, "nValue", "hObject, nSoundIndex", "", 0},
    {"setPlaybackProgress", OnSoundWithNumber<&SoundController::SetPlaybackProgress>, "",
     "hObject, nSoundIndex, nValue", "", 0},
    {"getName", SoundGetName, "sName", "hObject, nSoundIndex", "", 0},
    {"enableSpatialization", SoundEnableSpatialization, "", "hObject, bEnable", "", 0},
    {"isSpatializationEnabled", SoundIsSpatializationEnabled, "bYes", "hObject", "", 0},
    {"setSpatializationRolloffFactor", SetSpatialization<&SoundController::SetSpatializationRolloffFactor>,
     "", "hObject, nFactor", "", 0},
    {"getSpatializationRolloffFactor", GetSpatialization<&SoundController::GetSpatializationRolloffFactor>,
     "nFactor", "hObject", "", 0},
    {"setSpatializationReferenceDistance",
     SetSpatialization<&SoundController::SetSpatializationReferenceDistance>, "", "hObject, nDistance", "",
     0},
    {"getSpatializationReferenceDistance",
     GetSpatialization<&SoundController::GetSpatializationReferenceDistance>, "nDistance", "hObject", "", 0},
    {"playSound", SoundPlaySound, "", "hObject, nSoundIndex", "Deprecated...", 1},
};

class AIScriptAPI_Sound final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "sound"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Sound package;
} // namespace

AIScriptPackage *AIScriptAPI::GetSoundPackage()
{
    return &package;
}
