// GFXRenderMap: creation and loading of render map files.
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

bool GFXRenderMap::Create(Resource **out)
{
    return CreateInstance<GFXRenderMap>(out, "render map");
}

GFXRenderMap::GFXRenderMap() : Resource(kResourceRenderMap), width(256), height(256), texture(nullptr)
{
    SetFlag(kFlagSavable, true);
}

GFXRenderMap::~GFXRenderMap()
{
    if (texture)
        texture->Release();
}

GFXTexture *GFXRenderMap::GetTexture()
{
    if (!texture)
        texture = GFXTexture::CreateTemporary();
    return texture;
}

bool GFXRenderMap::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXRenderMap::Save()
{
    // Nothing writes render map files back yet; refusing keeps the file on disk intact.
    return false;
}
