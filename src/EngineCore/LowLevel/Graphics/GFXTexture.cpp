// GFXTexture: creation and loading of texture files.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXTexture::Create(Resource **out)
{
    return CreateInstance<GFXTexture>(out, "texture");
}

GFXTexture::GFXTexture() : Resource(kResourceTexture) {}

bool GFXTexture::Load()
{
    return LoadFileOnly(true);
}

bool GFXTexture::Reload()
{
    return Load();
}

bool GFXTexture::Save()
{
    // Nothing writes texture files back yet; refusing keeps the file on disk intact.
    return false;
}
