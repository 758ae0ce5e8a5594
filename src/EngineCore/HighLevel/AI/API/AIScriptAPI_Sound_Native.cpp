// The native callbacks of the sound package: play, pause, resume and stop the sounds of an
// object's sound bank through its sound controller, change their volume, pitch and progress,
// ask their state and name, and tune the spatialisation. Each gives what its script function
// of the same name gives, through the same controller operations. The first argument is an
// object handle; a handle that names no object with a sound controller makes a getter write
// its neutral result and an action change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

using NativeCallback::Arguments;

namespace
{
// Lets native code drive an object's sound controller through callbacks that share one signature:
// an argument count, an argument array and a result array. Each callback wraps its inputs in
// Arguments, resolves the handle at position 0 to a controller, and forwards the remaining values.
// Actions return 0 and leave the result array alone, while getters write results[0] and return
// what the NativeCallback helper returns. Templates over member pointers produce most of the
// callbacks, and a constant table ties them to their identifiers for GetSoundRegistrations to hand
// out.
SoundController *SoundControllerAt(const Arguments &a)
{
    // Positions count from 0 here, whereas the Lua functions count from 1, so the sound index is
    // argument 1 in this file and argument 2 there.
    const Object *object = a.Handle<Object>(0, kAIHandleObject);
    return object ? object->GetSoundController() : nullptr;
}

int SoundPlay(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Volume and priority are forwarded as given, with no clamping at this level.
    if (SoundController *controller = SoundControllerAt(a))
        controller->Play(a.Unsigned(1), a.Number(2), a.Boolean(3), a.Number(4));
    return 0;
}

// The operation is a template argument and not a runtime one, so each instantiation is a plain
// function with the callback signature and can be stored in the table.
template <void (SoundController::*operation)(u32)>
int SoundOnIndex(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SoundController *controller = SoundControllerAt(a))
        (controller->*operation)(a.Unsigned(1));
    return 0;
}

template <void (SoundController::*operation)(u32, f32)>
int SoundOnIndexWithNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The number is passed on unchanged, so any limit on volume, pitch or progress has to come
    // from the controller.
    if (SoundController *controller = SoundControllerAt(a))
        (controller->*operation)(a.Unsigned(1), a.Number(2));
    return 0;
}

template <bool (SoundController::*query)(u32) const>
int SoundState(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const SoundController *controller = SoundControllerAt(a);
    // The && stops at a null controller, so the query is not called and the result written is
    // false.
    return NativeCallback::Boolean(results[0], controller && (controller->*query)(a.Unsigned(1)));
}

int SoundGetPlaybackProgress(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const SoundController *controller = SoundControllerAt(a);
    // Without a controller the result is 0, which a caller cannot tell apart from a reported
    // progress of 0.
    return NativeCallback::Number(results[0],
                                  controller ? controller->GetPlaybackProgress(a.Unsigned(1)) : 0.0f);
}

// "" without a bank, a sound at the index, or a name.
int SoundGetName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const SoundController *controller = SoundControllerAt(a);
    // Each lookup runs only if the one before it succeeded, so a null at any stage falls through
    // to the empty text below.
    const SoundBank *bank = controller ? controller->GetSoundBank() : nullptr;
    const SNDSound *sound = bank ? bank->GetSound(a.Unsigned(1)) : nullptr;
    return sound ? NativeCallback::Text(results[0], sound->GetName()) : NativeCallback::Text(results[0], "");
}

int SoundEnableSpatialization(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SoundController *controller = SoundControllerAt(a))
        controller->EnableSpatialization(a.Boolean(1));
    return 0;
}

int SoundIsSpatializationEnabled(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Only the handle is needed, so a temporary Arguments is enough; the controller pointer comes
    // from the object and outlives it.
    const SoundController *controller = SoundControllerAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], controller && controller->IsSpatialized());
}

// The reference distance and rolloff factor: stored unclamped; 0 for a bad handle.
template <void (SoundController::*set)(f32)>
int SoundSetSpatialization(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SoundController *controller = SoundControllerAt(a))
        (controller->*set)(a.Number(1));
    return 0;
}

template <f32 (SoundController::*get)() const>
int SoundGetSpatialization(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SoundController *controller = SoundControllerAt(Arguments(count, arguments));
    // The getter is called only on a non-null controller; a result is written either way.
    return NativeCallback::Number(results[0], controller ? (controller->*get)() : 0.0f);
}

// Each row must pair an identifier with the matching operation. Several rows share a signature,
// such as setVolume and setPitch, so swapping them would still compile.
const NativeCallback::Registration kSoundRegistrations[] = {
    {kNativeAPI_sound_play, SoundPlay},
    {kNativeAPI_sound_pause, SoundOnIndex<&SoundController::Pause>},
    {kNativeAPI_sound_resume, SoundOnIndex<&SoundController::Resume>},
    {kNativeAPI_sound_stop, SoundOnIndex<&SoundController::Stop>},
    {kNativeAPI_sound_setVolume, SoundOnIndexWithNumber<&SoundController::SetVolume>},
    {kNativeAPI_sound_setPitch, SoundOnIndexWithNumber<&SoundController::SetPitch>},
    {kNativeAPI_sound_isPlaying, SoundState<&SoundController::IsPlaying>},
    {kNativeAPI_sound_isPaused, SoundState<&SoundController::IsPaused>},
    {kNativeAPI_sound_getPlaybackProgress, SoundGetPlaybackProgress},
    {kNativeAPI_sound_setPlaybackProgress, SoundOnIndexWithNumber<&SoundController::SetPlaybackProgress>},
    {kNativeAPI_sound_getName, SoundGetName},
    {kNativeAPI_sound_enableSpatialization, SoundEnableSpatialization},
    {kNativeAPI_sound_isSpatializationEnabled, SoundIsSpatializationEnabled},
    {kNativeAPI_sound_setSpatializationRolloffFactor,
     SoundSetSpatialization<&SoundController::SetSpatializationRolloffFactor>},
    {kNativeAPI_sound_getSpatializationRolloffFactor,
     SoundGetSpatialization<&SoundController::GetSpatializationRolloffFactor>},
    {kNativeAPI_sound_setSpatializationReferenceDistance,
     SoundSetSpatialization<&SoundController::SetSpatializationReferenceDistance>},
    {kNativeAPI_sound_getSpatializationReferenceDistance,
     SoundGetSpatialization<&SoundController::GetSpatializationReferenceDistance>},
};
} // namespace

// sound.play at full volume, once, priority 1.
int NativeCallback::SoundPlaySound(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Only the handle and the sound index are read; further arguments have no effect.
    if (SoundController *controller = SoundControllerAt(a))
        controller->Play(a.Unsigned(1), 1.0f, false, 1.0f);
    return 0;
}

NativeCallback::RegistrationList NativeCallback::GetSoundRegistrations()
{
    // The count is derived from the array, so a new row is included without a change here.
    return {kSoundRegistrations, sizeof(kSoundRegistrations) / sizeof(kSoundRegistrations[0])};
}
