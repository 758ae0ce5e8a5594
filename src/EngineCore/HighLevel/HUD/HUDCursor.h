// HUDCursor: the HUD cursor resource. It carries no image on this player: loading reads
// nothing and fails, and saving writes an empty file, so that the type keeps its folder,
// extension and life cycle.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class HUDCursor : public Resource
{
  public:
    // The resource factory's create function: a new HUD cursor with one reference, or null
    // after "Not enough memory to allocate HUDCursor".
    static bool Create(Resource **out);

    HUDCursor();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(HUDCursor); }
    // Always false: there is nothing to read.
    bool Load() override;
    bool Reload() override;
    // Writes an empty "<name>.cur" in "Resources/Cursors/" under the data path.
    bool Save() override;
};
