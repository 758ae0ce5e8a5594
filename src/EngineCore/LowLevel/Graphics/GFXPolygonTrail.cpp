// GFXPolygonTrail: creation and loading of polygon trail files.
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXPolygonTrail::Create(Resource **out)
{
    return CreateInstance<GFXPolygonTrail>(out, "polygon trail");
}

GFXPolygonTrail::GFXPolygonTrail() : Resource(kResourcePolygonTrail)
{
    SetFlag(kFlagSavable, true);
}

bool GFXPolygonTrail::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXPolygonTrail::Reload()
{
    return Load();
}

bool GFXPolygonTrail::Save()
{
    // Nothing writes polygon trail files back yet; refusing keeps the file on disk intact.
    return false;
}
