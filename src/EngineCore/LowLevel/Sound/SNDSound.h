// SNDSound: the sound resource: one decoded sample.
// Not yet: Load only opens and closes the file; its contents are not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class SNDSound : public Resource
{
  public:
    // The resource factory's create function: a new sound with one reference, or null.
    static bool Create(Resource **out);

    SNDSound();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SNDSound); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
