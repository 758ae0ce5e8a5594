// GFXPolygonTrail: the polygon trail resource: a ribbon behind a moving object.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXPolygonTrail : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 1;

    // The resource factory's create function: a new polygon trail with one reference, or null.
    static bool Create(Resource **out);

    GFXPolygonTrail();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXPolygonTrail); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
