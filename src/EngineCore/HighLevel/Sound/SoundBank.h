// SoundBank: the sound bank resource: the sounds an object plays.
// Not yet: Load checks the file header only; the body is not read, so only SetSound fills it.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class SNDSound;

class SoundBank : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 2;

    // The resource factory's create function: a new sound bank with one reference, or null.
    static bool Create(Resource **out);

    SoundBank();
    ~SoundBank() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SoundBank); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // Indices below the count are valid; an index may hold no sound.
    u32 GetSoundCount() const { return soundCount; }
    // Null for an index without a sound.
    SNDSound *GetSound(u32 index) const;
    // Stores the sound under the index with a reference of its own (null empties the index)
    // and makes the count cover it; false when the table cannot grow.
    bool SetSound(u32 index, SNDSound *sound);

  private:
    SortedHashTable<u32, SNDSound *, kMemSounds> sounds;
    u32 soundCount = 0;
};
