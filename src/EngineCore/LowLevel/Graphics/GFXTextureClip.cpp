// GFXTextureClip: creation and loading of texture clip files.
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXTextureClip::Create(Resource **out)
{
    return CreateInstance<GFXTextureClip>(out, "texture clip");
}

GFXTextureClip::GFXTextureClip() : Resource(kResourceTextureClip)
{
    SetFlag(kFlagSavable, true);
}

bool GFXTextureClip::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXTextureClip::Reload()
{
    return Load();
}

bool GFXTextureClip::Save()
{
    // Nothing writes texture clip files back yet; refusing keeps the file on disk intact.
    return false;
}
