// The script package "music": scripts cross-fade a scene's music to one of its list or to any
// music resource, pause, resume and stop it, fade its volume and read its progress, through
// the scene's music manager.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::MusicPackage;

namespace
{
// The music manager of the scene handle at argument 1; null for a handle of another kind or
// a scene gone.
SceneMusicManager *GetMusicArgument(lua_State *L)
{
    const Scene *scene = static_cast<const Scene *>(ResolveHandle(L, 1, kAIHandleScene));
    return scene ? scene->GetMusicManager() : nullptr;
}

// music.play (hScene, nMusicIndex, nFadeTime, nInitialProgress = 0): the progress counts
// only when the call has exactly four arguments; an index past the list fades out.
int MusicPlay(lua_State *L)
{
    if (SceneMusicManager *music = GetMusicArgument(L))
        music->Play(GetUnsignedArgument(L, 2), (f32)lua_tonumber(L, 3),
                    lua_gettop(L) == 4 ? (f32)lua_tonumber(L, 4) : 0.0f);
    return 0;
}

// music.pause and music.resume (hScene, nFadeTime): at once, the fade time unused.
template <bool pause> int MusicPause(lua_State *L)
{
    if (SceneMusicManager *music = GetMusicArgument(L))
        music->Pause(pause, (f32)lua_tonumber(L, 2));
    return 0;
}

// music.stop (hScene, nFadeTime)
int MusicStop(lua_State *L)
{
    if (SceneMusicManager *music = GetMusicArgument(L))
        FadeOut(*music, (f32)lua_tonumber(L, 2));
    return 0;
}

// music.setVolume (hScene, nVolume, nFadeTime): not clamped.
int MusicSetVolume(lua_State *L)
{
    if (SceneMusicManager *music = GetMusicArgument(L))
        music->SetVolume((f32)lua_tonumber(L, 2), (f32)lua_tonumber(L, 3));
    return 0;
}

// music.getPlaybackProgress (hScene) -> nValue
int MusicGetPlaybackProgress(lua_State *L)
{
    const SceneMusicManager *music = GetMusicArgument(L);
    return PushNumber(L, music ? music->GetPlaybackProgress() : 0.0f);
}

// music.playAdditional (hScene, sMusicName, nFadeTime) -> bOK: an empty name fades out; any
// other is the music resource of exactly that name, which need not be in the scene's list.
int MusicPlayAdditional(lua_State *L)
{
    SceneMusicManager *music = GetMusicArgument(L);
    return PushBoolean(L, music && PlayAdditional(*music, lua_tostring(L, 2), (f32)lua_tonumber(L, 3)));
}

// music.enableSpectrumAnalyzer (hScene, bEnable), hidden: no music spectrum is computed.
int MusicEnableSpectrumAnalyzer(lua_State *L)
{
    if (SceneMusicManager *music = GetMusicArgument(L))
        music->EnableSpectrumAnalyzer(lua_toboolean(L, 2) != 0);
    return 0;
}

// music.getSpectrumLevel (hScene, nFrequency) -> nValue, hidden: always 0.
int MusicGetSpectrumLevel(lua_State *L)
{
    const SceneMusicManager *music = GetMusicArgument(L);
    return PushNumber(L, music ? music->GetSpectrumLevel((f32)lua_tonumber(L, 2)) : 0.0f);
}

const AIFunctionRecord kFunctions[] = {
    {"play", MusicPlay, "", "hScene, nMusicIndex, nFadeTime, nInitialProgress", "", 0},
    {"pause", MusicPause<true>, "", "hScene, nFadeTime", "", 0},
    {"resume", MusicPause<false>, "", "hScene, nFadeTime", "", 0},
    {"stop", MusicStop, "", "hScene, nFadeTime", "", 0},
    {"setVolume", MusicSetVolume, "", "hScene, nVolume, nFadeTime", "", 0},
    {"getPlaybackProgress", MusicGetPlaybackProgress, "nValue", "hScene", "", 0},
    {"playAdditional", MusicPlayAdditional, "bOK", "hScene, nMusicName, nFadeTime", "", 0},
    {"enableSpectrumAnalyzer", MusicEnableSpectrumAnalyzer, "", "hScene, bEnable", "", 1},
    {"getSpectrumLevel", MusicGetSpectrumLevel, "nValue", "hScene, nFrequency", "", 1},
};

class AIScriptAPI_Music final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "music"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Music package;
} // namespace

void AIScriptAPI::MusicPackage::FadeOut(SceneMusicManager &music, f32 fadeTime)
{
    music.Play(u32(-1), fadeTime, 0.0f);
}

bool AIScriptAPI::MusicPackage::PlayAdditional(SceneMusicManager &music, const char *name, f32 fadeTime)
{
    if (!name || !*name)
    {
        FadeOut(music, fadeTime);
        return true;
    }
    ResourceFactory *factory = ResourceContext::Get().factory;
    SNDMusic *resource =
        factory ? static_cast<SNDMusic *>(factory->GetResource(kResourceMusic, String(name))) : nullptr;
    if (!resource)
        return false;
    music.PlayMusic(resource, fadeTime, 0.0f);
    resource->Release();
    return true;
}

AIScriptPackage *AIScriptAPI::GetMusicPackage()
{
    return &package;
}
