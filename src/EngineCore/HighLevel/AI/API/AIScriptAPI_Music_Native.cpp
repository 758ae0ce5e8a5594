// The native callbacks of the music package: play, stop, pause and resume a scene's music,
// fade its volume, read its progress and play a music resource by name. Each gives what its
// script function of the same name gives, through the operations both share. The first
// argument is a scene handle; a handle that names no scene makes a getter write its neutral
// result and a setter change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"

using NativeCallback::Arguments;
namespace MusicPackage = AIScriptAPI::MusicPackage;

namespace
{
SceneMusicManager *MusicManagerAt(const Arguments &a)
{
    const Scene *scene = a.Handle<Scene>(0, kAIHandleScene);
    return scene ? scene->GetMusicManager() : nullptr;
}

// The initial progress counts only when the call has exactly four arguments.
int MusicPlay(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneMusicManager *music = MusicManagerAt(a))
        music->Play(a.Unsigned(1), a.Number(2), a.GetCount() == 4 ? a.Number(3) : 0.0f);
    return 0;
}

int MusicStop(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneMusicManager *music = MusicManagerAt(a))
        MusicPackage::FadeOut(*music, a.Number(1));
    return 0;
}

template <bool pause> int MusicPause(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneMusicManager *music = MusicManagerAt(a))
        music->Pause(pause, a.Number(1));
    return 0;
}

int MusicSetVolume(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneMusicManager *music = MusicManagerAt(a))
        music->SetVolume(a.Number(1), a.Number(2));
    return 0;
}

int MusicGetPlaybackProgress(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SceneMusicManager *music = MusicManagerAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], music ? music->GetPlaybackProgress() : 0.0f);
}

int MusicPlayAdditional(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    SceneMusicManager *music = MusicManagerAt(a);
    return NativeCallback::Boolean(results[0],
                                   music && MusicPackage::PlayAdditional(*music, a.Text(1), a.Number(2)));
}

const NativeCallback::Registration kMusicRegistrations[] = {
    {kNativeAPI_music_play, MusicPlay},
    {kNativeAPI_music_stop, MusicStop},
    {kNativeAPI_music_setVolume, MusicSetVolume},
    {kNativeAPI_music_getPlaybackProgress, MusicGetPlaybackProgress},
    {kNativeAPI_music_playAdditional, MusicPlayAdditional},
    {kNativeAPI_music_pause, MusicPause<true>},
    {kNativeAPI_music_resume, MusicPause<false>},
};
} // namespace

int NativeCallback::MusicEnableSpectrumAnalyzer(int count, const QelX::AIVariable *arguments,
                                                QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneMusicManager *music = MusicManagerAt(a))
        music->EnableSpectrumAnalyzer(a.Boolean(1));
    return 0;
}

NativeCallback::RegistrationList NativeCallback::GetMusicRegistrations()
{
    return {kMusicRegistrations, sizeof(kMusicRegistrations) / sizeof(kMusicRegistrations[0])};
}
