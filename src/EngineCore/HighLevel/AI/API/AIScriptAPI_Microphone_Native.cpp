// The native callbacks of the microphone package: capture, activity level, the spectrum
// analyser and its levels, diffusion and recording through the kernel's sound device, and the
// current user's diffusion list. Each gives what its script function of the same name gives,
// through the operations both share. No callback takes a handle but the spectrum's table.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

using NativeCallback::Arguments;
namespace MicrophonePackage = AIScriptAPI::MicrophonePackage;

namespace
{
// Looks the device up afresh on each call and keeps no copy, so a null must be expected every
// time. Callers here either test the pointer before using it or, for the spectrum levels, pass it
// to a helper that does.
SNDDevice *MicrophoneDevice()
{
    return DeviceContext::Get().soundDevice;
}

// A device operation with a boolean argument and a yes-or-no answer; false without a device.
template <bool (SNDDevice::*enable)(bool)>
int MicrophoneEnableFeature(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The operation is a template argument rather than a call argument, so each instantiation
    // keeps the plain callback signature that the registration table stores.
    SNDDevice *device = MicrophoneDevice();
    // The null test must come first: it stops the call through the member pointer, and then the
    // argument is not read either.
    return NativeCallback::Boolean(results[0],
                                   device && (device->*enable)(Arguments(count, arguments).Boolean(0)));
}

// A missing device gives 0 rather than nil, so the result is a number either way.
int MicrophoneGetActivityLevel(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const SNDDevice *device = MicrophoneDevice();
    return NativeCallback::Number(results[0], device ? device->GetMicrophoneActivityLevel() : 0.0f);
}

int MicrophoneGetSpectrumWidth(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const SNDDevice *device = MicrophoneDevice();
    // Reports the width the device holds, which can differ from the one a script asked for because
    // the setter rounds it.
    return NativeCallback::Number(results[0], device ? f32(device->GetMicrophoneSpectrumWidth()) : 0.0f);
}

int MicrophoneStartDiffusion(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    SNDDevice *device = MicrophoneDevice();
    // The diffusion list is not looked at here; with a device present, the answer is whatever the
    // device returns.
    return NativeCallback::Boolean(results[0], device && device->StartMicrophoneDiffusion());
}

// microphone.stopDiffusion and microphone.stopRecording: whichever capture runs ends.
int MicrophoneStopCapture(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (SNDDevice *device = MicrophoneDevice())
        device->StopMicrophoneCapture();
    // Nothing is written to the results, so a script gets no sign of whether a capture was
    // running.
    return 0;
}

int MicrophoneGetSpectrumLevels(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    // The levels go after what the table already holds: with 3 items and a width of 64, the first
    // level lands at index 3 and a full success leaves 67 items. A script reusing one table must
    // empty it between calls or it keeps growing. A null table, a missing device or a disabled
    // analyser gives false before anything is added.
    return NativeCallback::Boolean(
        results[0], MicrophonePackage::AppendSpectrumLevels(MicrophoneDevice(),
                                                            a.Handle<AIVariable::Table>(0, kAIHandleTable)));
}

int MicrophoneStartRecordingAsMusic(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const char *name = Arguments(count, arguments).Text(0);
    SNDDevice *device = MicrophoneDevice();
    // A null text is passed on as an empty name, as the script function does, so both forms hand
    // the device the same request.
    return NativeCallback::Boolean(
        results[0], device && device->StartMicrophoneRecordingAsMusic(String(name ? name : "")));
}

int MicrophoneIsUserInDiffusionList(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const u32 id = Arguments(count, arguments).Unsigned(0);
    // The shared helper walks the list from the start until the ID matches; without a current user
    // the loop does not run and the answer is false.
    return NativeCallback::Boolean(
        results[0], MicrophonePackage::IsUserInDiffusionList(MicrophonePackage::DiffusionUser(), id));
}

// Touches the list only and makes no call to the device; ending a running diffusion is the job of
// stopDiffusion.
int MicrophoneEmptyDiffusionList(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (GamePlayer *user = MicrophonePackage::DiffusionUser())
        user->EmptyDiffusionList();
    return 0;
}

int MicrophoneGetDiffusionListUserCount(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const GamePlayer *user = MicrophonePackage::DiffusionUser();
    // The count is the exclusive bound for getDiffusionListUserIDAt; without a user it is 0, so a
    // loop over the indices does nothing.
    return NativeCallback::Number(results[0], user ? f32(user->GetDiffusionListCount()) : 0.0f);
}

// Nil past the list and without a current user.
int MicrophoneGetDiffusionListUserIDAt(int count, const QelX::AIVariable *arguments,
                                       QelX::AIVariable *results)
{
    const u32 index = Arguments(count, arguments).Unsigned(0);
    u32 id = 0;
    // Indices start at 0: in a list of 3 users, 0 to 2 give an ID and 3 gives nil. The helper
    // writes the ID only when it returns true, so the initial 0 is not handed out as a user.
    return MicrophonePackage::GetDiffusionListUserAt(MicrophonePackage::DiffusionUser(), index, id)
               ? NativeCallback::Number(results[0], f32(id))
               : NativeCallback::Nil(results[0]);
}

// Snapped by the device to 44100, 22050, 11025, 8000 or 5000.
int MicrophoneSetRate(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (SNDDevice *device = MicrophoneDevice())
        device->SetMicrophoneRate(Arguments(count, arguments).Unsigned(0));
    return 0;
}

// Clamped to [0, 1] by the device.
int MicrophoneSetRecordingQuality(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (SNDDevice *device = MicrophoneDevice())
        device->SetRecordingQuality(Arguments(count, arguments).Number(0));
    return 0;
}

// The width is rounded before the device sees it. For 100 the neighbours are 64 and 128, and 128
// wins, being 28 away against 36. For 96 both are 32 away and the lower, 64, is taken. 0 becomes
// 2, and anything above 256 becomes 256.
int MicrophoneSetSpectrumWidth(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (SNDDevice *device = MicrophoneDevice())
        device->SetMicrophoneSpectrumWidth(
            MicrophonePackage::RoundSpectrumWidth(Arguments(count, arguments).Unsigned(0)));
    return 0;
}

// False without a current user.
int MicrophoneAddUserToDiffusionList(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    GamePlayer *user = MicrophonePackage::DiffusionUser();
    // An ID that is already listed also gives true, so the answer does not tell whether the list
    // grew.
    return NativeCallback::Boolean(
        results[0], user && user->AddUserToDiffusionList(Arguments(count, arguments).Unsigned(0)));
}

// Gives no result; a script that must know whether the ID was listed has to ask
// isUserInDiffusionList beforehand.
int MicrophoneRemoveUserFromDiffusionList(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GamePlayer *user = MicrophonePackage::DiffusionUser())
        user->RemoveUserFromDiffusionList(Arguments(count, arguments).Unsigned(0));
    return 0;
}

// Ties each API identifier to its callback. Both stop entries share one function, as one call ends
// either capture. Where a callback is wrapped in InGame, the second argument matches its kind of
// result: FalseResult for those that answer a boolean, NoResult for those that write none. Keep
// that pairing when adding a row.
const NativeCallback::Registration kMicrophoneRegistrations[] = {
    {kNativeAPI_microphone_enable,
     NativeCallback::InGame<MicrophoneEnableFeature<&SNDDevice::EnableMicrophone>,
                            NativeCallback::FalseResult>},
    {kNativeAPI_microphone_getActivityLevel, MicrophoneGetActivityLevel},
    {kNativeAPI_microphone_enableSpectrumAnalyzer,
     MicrophoneEnableFeature<&SNDDevice::EnableMicrophoneSpectrumAnalyzer>},
    {kNativeAPI_microphone_getSpectrumWidth, MicrophoneGetSpectrumWidth},
    {kNativeAPI_microphone_getSpectrumLevels, MicrophoneGetSpectrumLevels},
    {kNativeAPI_microphone_startRecordingAsMusic,
     NativeCallback::InGame<MicrophoneStartRecordingAsMusic, NativeCallback::FalseResult>},
    {kNativeAPI_microphone_stopRecording,
     NativeCallback::InGame<MicrophoneStopCapture, NativeCallback::NoResult>},
    {kNativeAPI_microphone_startDiffusion,
     NativeCallback::InGame<MicrophoneStartDiffusion, NativeCallback::FalseResult>},
    {kNativeAPI_microphone_stopDiffusion,
     NativeCallback::InGame<MicrophoneStopCapture, NativeCallback::NoResult>},
    {kNativeAPI_microphone_isUserInDiffusionList, MicrophoneIsUserInDiffusionList},
    {kNativeAPI_microphone_emptyDiffusionList, MicrophoneEmptyDiffusionList},
    {kNativeAPI_microphone_getDiffusionListUserCount, MicrophoneGetDiffusionListUserCount},
    {kNativeAPI_microphone_getDiffusionListUserIDAt, MicrophoneGetDiffusionListUserIDAt},
    {kNativeAPI_microphone_setRate, MicrophoneSetRate},
    {kNativeAPI_microphone_setRecordingQuality, MicrophoneSetRecordingQuality},
    {kNativeAPI_microphone_setSpectrumWidth, MicrophoneSetSpectrumWidth},
    {kNativeAPI_microphone_addUserToDiffusionList, MicrophoneAddUserToDiffusionList},
    {kNativeAPI_microphone_removeUserFromDiffusionList, MicrophoneRemoveUserFromDiffusionList},
};
} // namespace

// The list refers to the static table above, which lives as long as the program, and its length is
// computed from the array, so a new row needs no change here.
NativeCallback::RegistrationList NativeCallback::GetMicrophoneRegistrations()
{
    return {kMicrophoneRegistrations, sizeof(kMicrophoneRegistrations) / sizeof(kMicrophoneRegistrations[0])};
}
