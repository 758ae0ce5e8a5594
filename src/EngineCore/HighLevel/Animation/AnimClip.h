// AnimClip: the animation clip resource: key tracks per joint.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class AnimClip : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 5;

    // The resource factory's create function: a new animation clip with one reference, or null.
    static bool Create(Resource **out);

    AnimClip();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(AnimClip); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
