// GFXRenderMap: creation and loading of render map files.
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXRenderMap::Create(Resource **out)
{
    return CreateInstance<GFXRenderMap>(out, "render map");
}

GFXRenderMap::GFXRenderMap() : Resource(kResourceRenderMap)
{
    SetFlag(kFlagSavable, true);
}

bool GFXRenderMap::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXRenderMap::Reload()
{
    return Load();
}

bool GFXRenderMap::Save()
{
    // Nothing writes render map files back yet; refusing keeps the file on disk intact.
    return false;
}
