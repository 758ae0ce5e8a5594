// SoundBank: the sound bank resource: small sound indices mapped to the sounds an object or
// a HUD plays.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class SNDSound;

// Holds one reference per mapped sound. The index limit is the highest index + 1 (0 when
// empty); an index below it may hold no sound.
class SoundBank : public Resource
{
  public:
    // Highest file format version this reader knows, and the one Save writes.
    static constexpr u8 kFileVersion = 2;
    // Records of higher indices are skipped when a file is read: the controllers keep one
    // channel entry per index below the limit, so a file must not make them huge.
    static constexpr u32 kMaxSoundIndex = 65535;

    // The resource factory's create function: a new sound bank with one reference, or null.
    static bool Create(Resource **out);

    SoundBank();
    ~SoundBank() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SoundBank); }
    // Sounds (type 12) only: the bank itself is listed by whoever refers to it.
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    // Empties the bank, then maps each named record's sound, taken through the resource
    // factory under the bank's folder; a sound that cannot be had leaves its index unmapped.
    bool Load() override;
    bool Reload() override;
    // Version 2: the records in index order, each with its index and the sound's name.
    bool Save() override;

    u32 GetSoundIndexLimit() const { return soundIndexLimit; }
    u32 GetSoundCount() const { return sounds.keys.count; }
    // Null for an index without a sound.
    SNDSound *GetSound(u32 index) const;
    // The mapping's i-th entry in index order.
    u32 GetIndexAt(u32 i) const { return sounds.keys.items[i]; }
    // Maps the index to the sound with a reference of its own, or unmaps it for null;
    // false when the table cannot grow.
    bool SetSound(u32 index, SNDSound *sound);
    // Releases every sound.
    void Clear();

  private:
    void ReleaseSounds();
    void UpdateSoundIndexLimit();

    SortedHashTable<u32, SNDSound *, kMemSounds> sounds;
    u32 soundIndexLimit = 0;
};
