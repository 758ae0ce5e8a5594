// HUDCursor: creation and loading of HUD cursor files.
#include "EngineCore/HighLevel/HUD/HUDCursor.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool HUDCursor::Create(Resource **out)
{
    return CreateInstance<HUDCursor>(out, "HUD cursor");
}

HUDCursor::HUDCursor() : Resource(kResourceHUDCursor) {}

bool HUDCursor::Load()
{
    return LoadFileOnly(true);
}

bool HUDCursor::Reload()
{
    return Load();
}

bool HUDCursor::Save()
{
    // Nothing writes HUD cursor files back yet; refusing keeps the file on disk intact.
    return false;
}
