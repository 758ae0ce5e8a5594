// GFXFont: creation and loading of font files.
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include "EngineCore/Kernel/ResourceFactory.h"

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
