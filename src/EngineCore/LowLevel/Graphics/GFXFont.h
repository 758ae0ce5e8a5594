// GFXFont: the font resource whose glyphs the HUD draws.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

struct FT_LibraryRec_;

class GFXFont : public Resource
{
  public:
    // The font module: nothing to start (the FreeType library is made by the first dynamic
    // face, through GetLibrary); the shutdown releases that library when it exists. Main
    // thread only.
    static bool InitModule();
    static void ShutdownModule();
    // The shared FreeType library, created on first use; null when it cannot be made.
    static FT_LibraryRec_ *GetLibrary();
    static bool HasLibrary();

    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 3;

    // The resource factory's create function: a new font with one reference, or null.
    static bool Create(u8 kind, Resource **out);

    GFXFont();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXFont); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // The font kind given at creation.
    u8 kind;
};
