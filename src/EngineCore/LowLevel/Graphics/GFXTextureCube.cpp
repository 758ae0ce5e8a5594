// GFXTextureCube: creation and loading of cube texture files.
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXTextureCube::Create(Resource **out)
{
    return CreateInstance<GFXTextureCube>(out, "cube texture");
}

GFXTextureCube::GFXTextureCube() : Resource(kResourceTextureCube)
{
    SetFlag(kFlagSavable, true);
}

bool GFXTextureCube::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXTextureCube::Reload()
{
    return Load();
}

bool GFXTextureCube::Save()
{
    // Nothing writes cube texture files back yet; refusing keeps the file on disk intact.
    return false;
}
