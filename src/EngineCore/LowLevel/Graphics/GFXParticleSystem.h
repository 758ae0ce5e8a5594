// GFXParticleSystem: the particle system resource: emitters and their settings.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXParticleSystem : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 8;

    // The resource factory's create function: a new particle system with one reference, or null.
    static bool Create(Resource **out);

    GFXParticleSystem();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXParticleSystem); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
