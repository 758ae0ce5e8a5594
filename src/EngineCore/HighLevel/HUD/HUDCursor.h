// HUDCursor: the HUD cursor resource: the pointer image of the HUD.
// Not yet: Load only opens and closes the file; its contents are not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class HUDCursor : public Resource
{
  public:
    // The resource factory's create function: a new HUD cursor with one reference, or null.
    static bool Create(Resource **out);

    HUDCursor();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(HUDCursor); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
