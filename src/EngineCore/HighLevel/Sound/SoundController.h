// SoundController: the sounds of one object: its bank and the device channel of each sound.
// Not yet: plays nothing, so it holds no channel to stop, forget or move.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class File;
class Object;
class ResourceReferenceList;
class SoundBank;

// Owned by its object, which allocates it, sets `owner` and frees it. Holds one
// reference on its bank.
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
    SoundBank *bank = nullptr;
    u32 flags = 0;
    f32 referenceDistance = 1.0f;
    f32 rolloffFactor = 1.0f;
};
