// HUDTemplate: creation and loading of HUD template files.
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool HUDTemplate::Create(Resource **out)
{
    return CreateInstance<HUDTemplate>(out, "HUD template");
}

HUDTemplate::HUDTemplate() : Resource(kResourceHUDTemplate)
{
    SetFlag(kFlagSavable, true);
}

bool HUDTemplate::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool HUDTemplate::Reload()
{
    return Load();
}

bool HUDTemplate::Save()
{
    // Nothing writes HUD template files back yet; refusing keeps the file on disk intact.
    return false;
}
