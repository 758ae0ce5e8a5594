// SceneMusicManager: the music of a scene: its list of musics, the one that plays, the
// cross-fade to the next and the fade of the music volume.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class File;
class ResourceReferenceList;
class Scene;
class SNDMusic;

// Owned by its scene, which makes it, tells it the scene and destroys it. Holds one
// reference on each music of its list, and one for the current and one for the next music
// (two when they are the same). `nextMusic` equals `currentMusic` when no cross-fade is
// pending. With the defaults a scene's first music fades in from 0 to 1 over half a
// second. Main thread only.
class SceneMusicManager
{
  public:
    SceneMusicManager();
    ~SceneMusicManager();
    SceneMusicManager(const SceneMusicManager &) = delete;
    SceneMusicManager &operator=(const SceneMusicManager &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Fades and cross-fades; the last step of every scene update, paused scenes included.
    void Update(f32 dt);
    // No current or next music (their channels are not stopped), fades and volumes back
    // to their defaults; the list stays.
    void Reset();
    // Releases the current and next musics and empties the list.
    void Clear();

    // Appends a music to the list, holding a reference; nothing for null or a music listed
    // already (false then, and when the list cannot grow).
    bool AddMusic(SNDMusic *music);
    void RemoveMusicAt(u32 index);
    void RemoveMusic(SNDMusic *music);
    // Empties the list, then takes each music of the other manager's list in order.
    void CopyFrom(const SceneMusicManager &other);
    u32 GetMusicCount() const { return musics.count; }
    SNDMusic *GetMusicAt(u32 index) const { return index < musics.count ? musics.items[index] : nullptr; }

    // The music that plays once any cross-fade ends, and its duration (0 without one).
    SNDMusic *GetCurrentMusic() const { return nextMusic; }
    f32 GetCurrentMusicDuration() const;
    // Cross-fades to the listed music at `index` over `fadeTime` seconds; an index out of
    // range (-1) fades the current music out.
    void Play(u32 index, f32 fadeTime, f32 initialProgress = 0.0f);
    // Nothing for the music already fading in (or playing alone). With a device that plays
    // two musics at once the new one starts at once at volume 0, else when the fade ends.
    void PlayMusic(SNDMusic *music, f32 fadeTime, f32 initialProgress);
    // Pauses or resumes the current music at once (the fade time is not used).
    void Pause(bool pause, f32 fadeTime);
    // The volume moves to `target` over `fadeTime` seconds from the next update on.
    void SetVolume(f32 target, f32 fadeTime);
    f32 GetVolume() const { return volume; }
    // Of the incoming music, else the current one: 0 to 1.
    f32 GetPlaybackProgress() const;
    // The music spectrum is not analysed: nothing, and 0 for every frequency.
    void EnableSpectrumAnalyzer(bool) {}
    f32 GetSpectrumLevel(f32) const { return 0.0f; }

    // The scene file's music section content: u8 1, u32 count and the names without the
    // import prefix. Load appends each non-empty name that the resource factory can give
    // (under the current resource folder) and skips the others; the count is checked
    // against the bytes present first.
    bool Save(File &file) const;
    bool Load(File &file);
    // The musics (type 13), all or only the modified ones; true when any was appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified) const;

    s32 GetCurrentChannel() const { return currentChannel; }
    s32 GetNextChannel() const { return nextChannel; }

  private:
    // The defaults of a scene without music.
    void ResetPlayback();
    void FadeVolume(f32 dt);
    // The pending cross-fade is over: the current channel stops, the next takes its place.
    void FinishCrossFade(f32 dt);

    Scene *scene;
    Array<SNDMusic *> musics;
    SNDMusic *currentMusic;
    s32 currentChannel;
    SNDMusic *nextMusic;
    s32 nextChannel;
    f32 crossFadeDuration;
    f32 crossFadeElapsed;
    f32 volume;
    f32 targetVolume;
    f32 volumeFadeTime;
};
