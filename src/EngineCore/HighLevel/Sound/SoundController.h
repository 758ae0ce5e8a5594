// SoundController: the sounds of one object: its bank and the device channel of each sound.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"

class File;
class Object;
class ResourceReferenceList;
class SoundBank;

// Owned by its object, which allocates it, sets `owner` and frees it. Holds one
// reference on its bank. Sound n of the object is sound n of the bank; the controller keeps
// the device channel each index plays on (-1 none). An index is addressable when a bank
// is set and the index is below the bank's index limit; operations on other indices do
// nothing. Channel operations go to the kernel's sound device.
class SoundController
{
  public:
    enum Flags : u32
    {
        kFlagSpatialized = 0x2,
    };

    SoundController() = default;
    virtual ~SoundController();
    SoundController(const SoundController &) = delete;
    SoundController &operator=(const SoundController &) = delete;

    // The object moved: spatialised sounds that play follow it.
    virtual void Update();

    // Releases the current bank and holds the new one (null allowed).
    void SetSoundBank(SoundBank *newBank);
    SoundBank *GetSoundBank() const { return bank; }
    // Applies to sounds started later.
    void EnableSpatialization(bool enable);
    bool IsSpatialized() const { return (flags & kFlagSpatialized) != 0; }
    void SetSpatializationReferenceDistance(f32 distance) { referenceDistance = distance; }
    void SetSpatializationRolloffFactor(f32 factor) { rolloffFactor = factor; }
    f32 GetSpatializationReferenceDistance() const { return referenceDistance; }
    f32 GetSpatializationRolloffFactor() const { return rolloffFactor; }

    // Starts the index's sound when it holds no channel (at the object when spatialised,
    // else without place or attenuation); resumes it with the new volume and loop flag when
    // paused; leaves it alone while it plays.
    void Play(u32 index, f32 volume, bool loop, f32 priority);
    void Pause(u32 index);
    void Resume(u32 index);
    void Stop(u32 index);
    void SetVolume(u32 index, f32 volume);
    void SetPitch(u32 index, f32 pitch);
    void SetPlaybackProgress(u32 index, f32 progress);
    // True also while paused or looping. The queries never grow the channel entries.
    bool IsPlaying(u32 index) const;
    bool IsPaused(u32 index) const;
    f32 GetPlaybackProgress(u32 index) const;
    // The channel entry of an index, -1 beyond the entries.
    s32 GetChannel(u32 index) const { return index < channels.count ? channels.items[index] : -1; }
    u32 GetChannelCount() const { return channels.count; }

    // Stops every sound the controller plays.
    void StopAll();
    // Once a frame: channels whose sound ended are forgotten.
    void ForgetFinishedChannels();
    // The bank (type 18) unless listed already, then what the bank refers to; true when
    // anything was appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified);

    // The controller's block in the object record: one chunk holding the bank name, then
    // the flags, the reference distance and the rolloff factor (these three from record
    // version 42). Load takes the bank through the resource factory under the current
    // resource folder; a bank that cannot be had leaves the controller without one.
    bool Save(File &file);
    bool Load(File &file, u32 recordVersion);

    Object *owner = nullptr;

  private:
    bool IsAddressable(u32 index) const;
    // Appends -1 entries until the index has one; false (the operation gives up) when
    // the array cannot grow that far.
    bool Cover(u32 index);
    // The channel of an addressable index, covered first; -1 when none.
    s32 CoveredChannel(u32 index);
    // The channel the queries read: -1 without a bank or beyond the entries.
    s32 QueriedChannel(u32 index) const;
    // The owner's world position.
    void GetPosition(f32 position[3]) const;

    SoundBank *bank = nullptr;
    u32 flags = 0;
    f32 referenceDistance = 1.0f;
    f32 rolloffFactor = 1.0f;
    Array<s32, kMemSounds> channels;
};
