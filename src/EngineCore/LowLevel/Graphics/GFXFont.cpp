// GFXFont: creation and loading of font files.
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
FT_Library fontLibrary = nullptr;
} // namespace

bool GFXFont::InitModule()
{
    return true;
}

void GFXFont::ShutdownModule()
{
    if (!fontLibrary)
        return;
    FT_Done_FreeType(fontLibrary);
    fontLibrary = nullptr;
}

FT_LibraryRec_ *GFXFont::GetLibrary()
{
    if (!fontLibrary && FT_Init_FreeType(&fontLibrary) != 0)
        fontLibrary = nullptr;
    return fontLibrary;
}

bool GFXFont::HasLibrary()
{
    return fontLibrary != nullptr;
}

bool GFXFont::Create(u8 fontKind, Resource **out)
{
    if (!CreateInstance<GFXFont>(out, "font"))
        return false;
    static_cast<GFXFont *>(*out)->kind = fontKind;
    return true;
}

GFXFont::GFXFont() : Resource(kResourceFont), kind(0)
{
    SetFlag(kFlagSavable, true);
}

bool GFXFont::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXFont::Reload()
{
    return Load();
}

bool GFXFont::Save()
{
    // Nothing writes font files back yet; refusing keeps the file on disk intact.
    return false;
}
