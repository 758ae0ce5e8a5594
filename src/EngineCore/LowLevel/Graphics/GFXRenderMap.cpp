// GFXRenderMap: creation and loading of render map files.
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXRenderMap::Create(Resource **out)
{
    return CreateInstance<GFXRenderMap>(out, "render map");
}

GFXRenderMap::GFXRenderMap() : Resource(kResourceRenderMap), width(256), height(256)
{
    SetFlag(kFlagSavable, true);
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
