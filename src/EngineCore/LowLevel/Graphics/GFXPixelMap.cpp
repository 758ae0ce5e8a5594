// GFXPixelMap: creation and loading of pixel map files.
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXPixelMap::Create(Resource **out)
{
    return CreateInstance<GFXPixelMap>(out, "pixel map");
}

GFXPixelMap::GFXPixelMap() : Resource(kResourcePixelMap)
{
    SetFlag(kFlagSavable, true);
}

bool GFXPixelMap::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXPixelMap::Reload()
{
    return Load();
}

bool GFXPixelMap::Save()
{
    // Nothing writes pixel map files back yet; refusing keeps the file on disk intact.
    return false;
}
