// SoundController: the sounds of one object: its bank and the device channel of each sound.
// Not yet: plays nothing, so it holds no channel to stop, forget or move.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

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

    Object *owner = nullptr;

  private:
    SoundBank *bank = nullptr;
    u32 flags = 0;
    f32 referenceDistance = 1.0f;
    f32 rolloffFactor = 1.0f;
};
