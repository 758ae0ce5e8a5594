// GFXTextureCube: the cube texture resource, which materials can name.
// Not yet: it holds no image data in this engine: its file is the signature and version alone.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTextureCube : public Resource
{
  public:
    // The file format version the writer writes; later versions read with a warning.
    static constexpr u8 kFileVersion = 1;

    // The resource factory's create function: a new cube texture with one reference, or null.
    static bool Create(Resource **out);

    GFXTextureCube();
    void Release() override { ReleaseReference(this); }
    bool Load() override;
    bool Reload() override { return Load(); }
    bool Save() override;
};
