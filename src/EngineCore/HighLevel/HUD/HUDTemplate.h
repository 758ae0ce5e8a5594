// HUDTemplate: the HUD template resource: components, actions and timers to instantiate.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class HUDTemplate : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 12;

    // The resource factory's create function: a new HUD template with one reference, or null.
    static bool Create(Resource **out);

    HUDTemplate();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(HUDTemplate); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
