// SceneMusicManager: the fades and cross-fades of a scene's music, and its music list with its
// section of the scene file.
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"

#include <cmath>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

namespace
{
constexpr f32 kEpsilon = 0.000001f;

SNDDevice *Device()
{
    return DeviceContext::Get().soundDevice;
}

// A NaN fails the first comparison and so gives 0.
f32 Clamp01(f32 value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// Takes the pointer by reference so that it is null afterwards; a second call on the same member
// then does nothing.
void ReleaseMusic(SNDMusic *&music)
{
    if (music)
        music->Release();
    music = nullptr;
}

// Channel -1 means no channel, so callers need not check before setting a volume.
void SetChannelVolume(s32 channel, f32 volume)
{
    if (channel != -1)
        Device()->SetMusicChannelVolume(channel, volume);
}
} // namespace

// ResetPlayback sets numbers only, so the pointers must be null before anything releases them.
SceneMusicManager::SceneMusicManager() : scene(nullptr), currentMusic(nullptr), nextMusic(nullptr)
{
    ResetPlayback();
}

SceneMusicManager::~SceneMusicManager()
{
    Clear();
}

// Leaves both music pointers alone: a caller that holds musics must release them itself, as Reset
// does.
void SceneMusicManager::ResetPlayback()
{
    currentChannel = -1;
    nextChannel = -1;
    crossFadeDuration = 0.5f;
    crossFadeElapsed = 0.0f;
    volume = 0.0f;
    targetVolume = 1.0f;
    volumeFadeTime = 0.5f;
}

void SceneMusicManager::Reset()
{
    ReleaseMusic(currentMusic);
    ReleaseMusic(nextMusic);
    ResetPlayback();
}

void SceneMusicManager::Clear()
{
    ReleaseMusic(currentMusic);
    ReleaseMusic(nextMusic);
    for (u32 i = 0; i < musics.count; ++i)
        musics.items[i]->Release();
    musics.Clear(true);
}

// Duplicates are refused, so a music in the list accounts for exactly one list reference.
bool SceneMusicManager::AddMusic(SNDMusic *music)
{
    if (!music)
        return false;
    for (u32 i = 0; i < musics.count; ++i)
    {
        if (musics.items[i] == music)
            return false;
    }
    // The reference is taken only once the list has grown, so a failed add leaves the count as it
    // was.
    if (musics.Add(music) == kNoIndex)
        return false;
    music->AddRef();
    return true;
}

// Drops the list's reference only. A music that is playing or fading in has its own and goes on.
void SceneMusicManager::RemoveMusicAt(u32 index)
{
    if (index >= musics.count)
        return;
    musics.items[index]->Release();
    musics.RemoveAt(index);
}

void SceneMusicManager::RemoveMusic(SNDMusic *music)
{
    for (u32 i = 0; i < musics.count; ++i)
    {
        if (musics.items[i] == music)
        {
            RemoveMusicAt(i);
            return;
        }
    }
}

void SceneMusicManager::CopyFrom(const SceneMusicManager &other)
{
    Clear();
    for (u32 i = 0; i < other.musics.count; ++i)
        AddMusic(other.musics.items[i]);
}

// The next music is also the current one once a fade has ended, so it answers in both states.
f32 SceneMusicManager::GetCurrentMusicDuration() const
{
    return nextMusic ? nextMusic->GetDuration() : 0.0f;
}

// GetMusicAt gives null for an index out of range, which PlayMusic takes as a fade to silence.
void SceneMusicManager::Play(u32 index, f32 fadeTime, f32 initialProgress)
{
    PlayMusic(GetMusicAt(index), fadeTime, initialProgress);
}

void SceneMusicManager::PlayMusic(SNDMusic *music, f32 fadeTime, f32 initialProgress)
{
    if (music == nextMusic)
        return;
    SNDDevice *device = Device();
    // An unfinished fade-in is cut.
    if (nextChannel != -1 && nextChannel != currentChannel)
        device->StopChannel(nextChannel);
    // When no fade was pending, the current music still has its own reference and keeps playing on
    // its channel while it fades out.
    ReleaseMusic(nextMusic);
    crossFadeDuration = fadeTime;
    crossFadeElapsed = 0.0f;
    nextChannel = -1;
    // With the next music null and a current one still set, the two differ, and that is what makes
    // Update fade the current one out.
    if (!music)
        return;
    nextMusic = music;
    music->AddRef();
    // With fewer than two channels the next channel stays -1, and FinishCrossFade starts the music
    // after stopping the old one.
    if (device->GetCapabilities().simultaneousMusicChannels >= 2)
        nextChannel = device->PlayMusic(music, 0.0f, true, 1.0f, initialProgress);
}

void SceneMusicManager::Pause(bool pause, f32)
{
    if (currentChannel != -1)
        Device()->PauseChannel(currentChannel, pause);
}

// Only records the goal; FadeVolume does the moving at each update.
void SceneMusicManager::SetVolume(f32 target, f32 fadeTime)
{
    targetVolume = target;
    volumeFadeTime = fadeTime;
}

f32 SceneMusicManager::GetPlaybackProgress() const
{
    SNDDevice *device = Device();
    const u32 backEnd = device->GetBackEnd();
    if (backEnd == SNDDevice::kBackEndOpenAL || backEnd == 9 || backEnd == 10)
    {
        // The incoming music's channel goes first; without one the current channel is asked.
        const s32 channel = nextChannel != -1 ? nextChannel : currentChannel;
        return channel == -1 ? 0.0f : Clamp01(device->GetChannelPlaybackProgress(channel));
    }
    if (!nextMusic)
        return 0.0f;
    const f32 duration = currentMusic ? currentMusic->GetDuration() : 0.0f;
    // The check on the duration prevents a division by zero when there is no current music or its
    // length is 0.
    return std::fabs(duration) < kEpsilon ? 0.0f : Clamp01(nextMusic->GetTime() / duration);
}

void SceneMusicManager::FadeVolume(f32 dt)
{
    if (std::fabs(volume - targetVolume) < kEpsilon)
        return;
    if (volumeFadeTime > kEpsilon)
    {
        // Dividing by the time left, not the whole time, gives a straight line. From 0 to 1 over
        // 0.5 s with steps of 0.1 s, the volume becomes 0 + 1 * 0.1 / 0.5 = 0.2, then 0.2 + 0.8 *
        // 0.1 / 0.4 = 0.4.
        volume = Clamp01(volume + (targetVolume - volume) * dt / volumeFadeTime);
        // Once the time left is 0, the next update sets any remaining difference at once.
        volumeFadeTime = volumeFadeTime - dt > 0.0f ? volumeFadeTime - dt : 0.0f;
    }
    else
        volume = targetVolume;
}

void SceneMusicManager::FinishCrossFade(f32 dt)
{
    SNDDevice *device = Device();
    if (currentChannel != -1)
        device->StopChannel(currentChannel);
    if (nextMusic)
    {
        // This reference is for the current music's pointer; the next music keeps its own, so a
        // settled music is held twice.
        nextMusic->AddRef();
        // No channel yet means the music could not fade in beside the old one, so it starts here
        // at the full present volume.
        if (nextChannel == -1)
            nextChannel = device->PlayMusic(nextMusic, volume, true, 1.0f, 0.0f);
    }
    // Must come before the pointer is overwritten below, or the old music's reference would be
    // lost.
    ReleaseMusic(currentMusic);
    crossFadeDuration = 0.0f;
    // After a fade to silence the next channel is -1, so the manager ends with no current channel
    // either.
    currentChannel = nextChannel;
    currentMusic = nextMusic;
    nextChannel = -1;
    crossFadeElapsed = dt;
}

void SceneMusicManager::Update(f32 dt)
{
    // Runs first so that the channel volumes set below already use this step's volume.
    FadeVolume(dt);
    if (nextMusic == currentMusic)
    {
        SetChannelVolume(currentChannel, volume);
        return;
    }
    // A fade time of 0 meets this at the first update after PlayMusic.
    if (crossFadeElapsed >= crossFadeDuration)
    {
        FinishCrossFade(dt);
        return;
    }
    // With 0.1 s elapsed of 0.5 s, t is 0.2: the old music plays at 0.8 of the volume and the new
    // one at 0.2.
    const f32 t = std::fabs(crossFadeDuration) < kEpsilon ? 0.0f : crossFadeElapsed / crossFadeDuration;
    SetChannelVolume(currentChannel, (1.0f - t) * volume);
    SetChannelVolume(nextChannel, t * volume);
    crossFadeElapsed += dt;
}

bool SceneMusicManager::Save(File &file) const
{
    file.WriteByte(1);
    file.WriteUInt32(musics.count);
    for (u32 i = 0; i < musics.count; ++i)
        file.WriteString(Resource::GetWrittenName(musics.items[i]->GetName()));
    return true;
}

// Appends to the list without emptying it first. A name that cannot be read ends the loop, and the
// musics added so far stay.
bool SceneMusicManager::Load(File &file)
{
    u8 marker = 0;
    u32 count = 0;
    file.ReadByte(&marker);
    file.ReadUInt32(&count);
    // Each name takes at least its u32 length.
    if (count > file.GetRemaining() / 4)
        count = 0;
    for (u32 i = 0; i < count; ++i)
    {
        String musicName;
        if (!file.ReadString(musicName))
            break;
        if (Resource *music = ResourceFactory::GetStoredResource(kResourceMusic, musicName))
        {
            AddMusic(static_cast<SNDMusic *>(music));
            // AddMusic took its own reference or refused a duplicate; either way the one from the
            // factory is given back.
            music->Release();
        }
    }
    return true;
}

bool SceneMusicManager::GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified) const
{
    bool appended = false;
    for (u32 i = 0; i < musics.count; ++i)
    {
        SNDMusic *music = musics.items[i];
        // The call stands left of the || so that it still runs after something was appended.
        if (type == Resource::kAllTypes || type == kResourceMusic)
            appended = list.AddResource(*music, onlyModified) || appended;
        // Asked for whatever the type, since a music may refer to resources of other types.
        appended = music->GetReferencedResources(type, list, onlyModified) || appended;
    }
    return appended;
}
