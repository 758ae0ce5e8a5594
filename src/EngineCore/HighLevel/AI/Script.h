// Script: the script resource: a Lua chunk as text or compiled.
// Not yet: Load only opens and closes the file; its contents are not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class Script : public Resource
{
  public:
    // The resource factory's create function: a new script with one reference, or null.
    static bool Create(Resource **out);

    Script();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(Script); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
