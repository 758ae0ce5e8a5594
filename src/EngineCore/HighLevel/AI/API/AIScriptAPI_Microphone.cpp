// The script package "microphone": scripts capture the device's microphone, read its activity
// level and spectrum, record it as a music file in the cache, or stream it to the users of the
// current user's diffusion list.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_TableStore.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::MicrophonePackage;

namespace
{
SNDDevice *Device()
{
    return DeviceContext::Get().soundDevice;
}

// microphone.setRate (nRate): snapped by the device to 44100, 22050, 11025, 8000 or 5000.
int MicrophoneSetRate(lua_State *L)
{
    if (SNDDevice *device = Device())
        device->SetMicrophoneRate(GetUnsignedArgument(L, 1));
    return 0;
}

// microphone.enable (bEnable) -> bOK
int MicrophoneEnable(lua_State *L)
{
    SNDDevice *device = Device();
    return PushBoolean(L, device && device->EnableMicrophone(lua_toboolean(L, 1) != 0));
}

// microphone.getActivityLevel () -> nLevel
int MicrophoneGetActivityLevel(lua_State *L)
{
    const SNDDevice *device = Device();
    return PushNumber(L, device ? device->GetMicrophoneActivityLevel() : 0.0f);
}

// microphone.enableSpectrumAnalyzer (bEnable) -> bOK
int MicrophoneEnableSpectrumAnalyzer(lua_State *L)
{
    SNDDevice *device = Device();
    return PushBoolean(L, device && device->EnableMicrophoneSpectrumAnalyzer(lua_toboolean(L, 1) != 0));
}

// microphone.setSpectrumWidth (nWidth): the nearest power of two, at most 256.
int MicrophoneSetSpectrumWidth(lua_State *L)
{
    if (SNDDevice *device = Device())
        device->SetMicrophoneSpectrumWidth(RoundSpectrumWidth(GetUnsignedArgument(L, 1)));
    return 0;
}

// microphone.getSpectrumWidth () -> nWidth
int MicrophoneGetSpectrumWidth(lua_State *L)
{
    const SNDDevice *device = Device();
    return PushNumber(L, device ? f32(device->GetMicrophoneSpectrumWidth()) : 0.0f);
}

// microphone.getSpectrumLevels (tSpectrum) -> bOK: the levels appended after the table's
// items. Only a table handle is written; false without the analyser, for any other handle,
// or when the table cannot hold them all.
int MicrophoneGetSpectrumLevels(lua_State *L)
{
    return PushBoolean(L, AppendSpectrumLevels(Device(), static_cast<AIVariable::Table *>(
                                                             ResolveHandle(L, 1, kAIHandleTable))));
}

// microphone.setRecordingQuality (nQuality): clamped to [0, 1] by the device.
int MicrophoneSetRecordingQuality(lua_State *L)
{
    if (SNDDevice *device = Device())
        device->SetRecordingQuality((f32)lua_tonumber(L, 1));
    return 0;
}

// microphone.startRecordingAsMusic (sMusicName) -> bOK: the recording is stored as the cache
// file of that name with the music type's extension when it stops; a name the cache refuses
// stores nothing.
int MicrophoneStartRecordingAsMusic(lua_State *L)
{
    SNDDevice *device = Device();
    const char *name = lua_tostring(L, 1);
    return PushBoolean(L, device && device->StartMicrophoneRecordingAsMusic(String(name ? name : "")));
}

// microphone.stopRecording () and microphone.stopDiffusion (): end whichever capture runs.
int MicrophoneStopCapture(lua_State *)
{
    if (SNDDevice *device = Device())
        device->StopMicrophoneCapture();
    return 0;
}

// microphone.startDiffusion () -> bOK
int MicrophoneStartDiffusion(lua_State *L)
{
    SNDDevice *device = Device();
    return PushBoolean(L, device && device->StartMicrophoneDiffusion());
}

// microphone.addUserToDiffusionList (nUserID) -> bOK: true also when listed already.
int MicrophoneAddUserToDiffusionList(lua_State *L)
{
    GamePlayer *user = DiffusionUser();
    return PushBoolean(L, user && user->AddUserToDiffusionList(GetUnsignedArgument(L, 1)));
}

// microphone.removeUserFromDiffusionList (nUserID)
int MicrophoneRemoveUserFromDiffusionList(lua_State *L)
{
    if (GamePlayer *user = DiffusionUser())
        user->RemoveUserFromDiffusionList(GetUnsignedArgument(L, 1));
    return 0;
}

// microphone.isUserInDiffusionList (nUserID) -> bYes
int MicrophoneIsUserInDiffusionList(lua_State *L)
{
    return PushBoolean(L, IsUserInDiffusionList(DiffusionUser(), GetUnsignedArgument(L, 1)));
}

// microphone.emptyDiffusionList ()
int MicrophoneEmptyDiffusionList(lua_State *)
{
    if (GamePlayer *user = DiffusionUser())
        user->EmptyDiffusionList();
    return 0;
}

// microphone.getDiffusionListUserCount () -> nCount
int MicrophoneGetDiffusionListUserCount(lua_State *L)
{
    const GamePlayer *user = DiffusionUser();
    return PushNumber(L, user ? f32(user->GetDiffusionListCount()) : 0.0f);
}

// microphone.getDiffusionListUserIDAt (nIndex) -> nUserID; nil past the list.
int MicrophoneGetDiffusionListUserIDAt(lua_State *L)
{
    u32 id = 0;
    return GetDiffusionListUserAt(DiffusionUser(), GetUnsignedArgument(L, 1), id) ? PushNumber(L, f32(id))
                                                                                  : PushNil(L);
}

const AIFunctionRecord kFunctions[] = {
    {"setRate", MicrophoneSetRate, "", "nRate", "", 0},
    {"enable", MicrophoneEnable, "bOK", "bEnable", "", 0},
    {"getActivityLevel", MicrophoneGetActivityLevel, "nLevel", "", "", 0},
    {"enableSpectrumAnalyzer", MicrophoneEnableSpectrumAnalyzer, "bOK", "bEnable", "", 0},
    {"setSpectrumWidth", MicrophoneSetSpectrumWidth, "", "nWidth", "", 0},
    {"getSpectrumWidth", MicrophoneGetSpectrumWidth, "nWidth", "", "", 0},
    {"getSpectrumLevels", MicrophoneGetSpectrumLevels, "bOK", "tSpectrum", "", 0},
    {"setRecordingQuality", MicrophoneSetRecordingQuality, "", "nQuality", "", 0},
    {"startRecordingAsMusic", MicrophoneStartRecordingAsMusic, "bOK", "sMusicName", "", 0},
    {"stopRecording", MicrophoneStopCapture, "", "", "", 0},
    {"startDiffusion", MicrophoneStartDiffusion, "bOK", "", "", 0},
    {"stopDiffusion", MicrophoneStopCapture, "", "", "", 0},
    {"addUserToDiffusionList", MicrophoneAddUserToDiffusionList, "bOK", "nUserID", "", 0},
    {"removeUserFromDiffusionList", MicrophoneRemoveUserFromDiffusionList, "", "nUserID", "", 0},
    {"isUserInDiffusionList", MicrophoneIsUserInDiffusionList, "bYes", "nUserID", "", 0},
    {"emptyDiffusionList", MicrophoneEmptyDiffusionList, "", "", "", 0},
    {"getDiffusionListUserCount", MicrophoneGetDiffusionListUserCount, "nCount", "", "", 0},
    {"getDiffusionListUserIDAt", MicrophoneGetDiffusionListUserIDAt, "nUserID", "nIndex", "", 0},
};

class AIScriptAPI_Microphone final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "microphone"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Microphone package;
} // namespace

GamePlayer *AIScriptAPI::MicrophonePackage::DiffusionUser()
{
    return Application::CurrentUser();
}

bool AIScriptAPI::MicrophonePackage::IsUserInDiffusionList(const GamePlayer *user, u32 id)
{
    for (u32 i = 0; user && i < user->GetDiffusionListCount(); ++i)
    {
        if (user->GetDiffusionListAt(i) == id)
            return true;
    }
    return false;
}

bool AIScriptAPI::MicrophonePackage::GetDiffusionListUserAt(const GamePlayer *user, u32 index, u32 &id)
{
    if (!user || index >= user->GetDiffusionListCount())
        return false;
    id = user->GetDiffusionListAt(index);
    return true;
}

bool AIScriptAPI::MicrophonePackage::AppendSpectrumLevels(const SNDDevice *device, AIVariable::Table *table)
{
    if (!device || !device->IsMicrophoneSpectrumAnalyzerEnabled() || !table)
        return false;
    AIVariable level;
    level.SetType(AIVariable::kTypeNumber);
    const u32 first = table->count;
    bool appended = true;
    for (u32 i = 0; appended && i < device->GetMicrophoneSpectrumWidth(); ++i)
    {
        level.number = device->GetMicrophoneSpectrumLevel(i);
        appended = table->Add(level) != kNoIndex;
    }
    return AIScriptStore::KeepAppended(*table, first, "microphone.getSpectrumLevels") && appended;
}

u32 AIScriptAPI::MicrophonePackage::RoundSpectrumWidth(u32 width)
{
    if (width == 0)
        return 2;
    if (width > SNDDevice::kSpectrumBands)
        width = SNDDevice::kSpectrumBands;
    u32 lower = 1;
    while (lower <= width / 2)
        lower *= 2;
    if (lower == width)
        return width;
    const u32 upper = lower * 2;
    return upper - width < width - lower ? upper : lower;
}

AIScriptPackage *AIScriptAPI::GetMicrophonePackage()
{
    return &package;
}
