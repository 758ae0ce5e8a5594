// SoundBank: the sound bank resource: the sounds an object plays.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class SoundBank : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 2;

    // The resource factory's create function: a new sound bank with one reference, or null.
    static bool Create(Resource **out);

    SoundBank();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SoundBank); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
