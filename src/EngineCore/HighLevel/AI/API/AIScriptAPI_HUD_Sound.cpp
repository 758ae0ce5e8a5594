// The script package "hud": the sounds of a user's HUD sound bank, played by index on
// channels of the sound device, with volumes and progress 0 to 255 as scripts see them.
// The bank functions take the current user for a bad user handle; the others need a user.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// (hUser, nSoundIndex): the user's tree and the index; false without a user.
bool SoundArguments(lua_State *L, HUDTree *&tree, u32 &index)
{
    tree = UserTree(L, 1, false);
    index = GetUnsignedArgument(L, 2);
    return tree != nullptr;
}
} // namespace

// hud.setSoundBank (hUser, sSoundBank) -> bOK: a new bank stops every HUD sound; an empty
// or nil name clears the bank.
int AIScriptAPI::HUD::SetSoundBank(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    return PushBoolean(L, tree && AssignResourceArgument<SoundBank>(L, 2, kResourceSoundBank,
                                                                    [tree](SoundBank *bank)
                                                                    { tree->SetSoundBank(bank); }));
}

// hud.getSoundBankName (hUser) -> sSoundBank
int AIScriptAPI::HUD::GetSoundBankName(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, true);
    return PushResourceName(L, tree ? tree->GetSoundBank() : nullptr);
}

// hud.playSound (hUser, nSoundIndex, nVolume, bLoop): a paused sound resumes, a playing one
// goes on as it is.
int AIScriptAPI::HUD::PlaySound(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    if (SoundArguments(L, tree, index))
        tree->PlaySound(index, VolumeToHUD(GetNumberArgument(L, 3)), GetBooleanArgument(L, 4));
    return 0;
}

// hud.pauseSound (hUser, nSoundIndex)
int AIScriptAPI::HUD::PauseSound(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    if (SoundArguments(L, tree, index))
        tree->PauseSound(index);
    return 0;
}

// hud.resumeSound (hUser, nSoundIndex)
int AIScriptAPI::HUD::ResumeSound(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    if (SoundArguments(L, tree, index))
        tree->ResumeSound(index);
    return 0;
}

// hud.stopSound (hUser, nSoundIndex)
int AIScriptAPI::HUD::StopSound(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    if (SoundArguments(L, tree, index))
        tree->StopSound(index);
    return 0;
}

// hud.stopAllSounds (hUser)
int AIScriptAPI::HUD::StopAllSounds(lua_State *L)
{
    if (HUDTree *tree = UserTree(L, 1, false))
        tree->StopAllSounds();
    return 0;
}

// hud.setSoundVolume (hUser, nSoundIndex, nVolume)
int AIScriptAPI::HUD::SetSoundVolume(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    if (SoundArguments(L, tree, index))
        tree->SetSoundVolume(index, VolumeToHUD(GetNumberArgument(L, 3)));
    return 0;
}

// hud.getSoundPlaybackProgress (hUser, nSoundIndex) -> nProgress, 0 to 255.
int AIScriptAPI::HUD::GetSoundPlaybackProgress(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    return PushNumber(L,
                      SoundArguments(L, tree, index) ? tree->GetSoundPlaybackProgress(index) * 255.0f : 0.0f);
}

// hud.isSoundPlaying (hUser, nSoundIndex) -> bPlaying
int AIScriptAPI::HUD::IsSoundPlaying(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    return PushBoolean(L, SoundArguments(L, tree, index) && tree->IsSoundPlaying(index));
}

// hud.isSoundPaused (hUser, nSoundIndex) -> bPaused
int AIScriptAPI::HUD::IsSoundPaused(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    return PushBoolean(L, SoundArguments(L, tree, index) && tree->IsSoundPaused(index));
}

// hud.getSoundName (hUser, nSoundIndex) -> sName: the bank's sound of that index.
int AIScriptAPI::HUD::GetSoundName(lua_State *L)
{
    HUDTree *tree;
    u32 index;
    const SoundBank *bank = SoundArguments(L, tree, index) ? tree->GetSoundBank() : nullptr;
    return PushResourceName(L, bank ? bank->GetSound(index) : nullptr);
}
