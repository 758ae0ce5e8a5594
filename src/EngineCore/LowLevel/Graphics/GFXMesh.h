// GFXMesh: the mesh resource: subsets of vertex and index buffers.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXMesh : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 9;

    // The resource factory's create function: a new mesh with one reference, or null.
    static bool Create(Resource **out);

    GFXMesh();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXMesh); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
