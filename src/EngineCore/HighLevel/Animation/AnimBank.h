// AnimBank: the animation bank resource: the clips an object plays.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class AnimBank : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 2;

    // The resource factory's create function: a new animation bank with one reference, or null.
    static bool Create(Resource **out);

    AnimBank();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(AnimBank); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
