// Script: creation and loading of script files.
#include "EngineCore/HighLevel/AI/Script.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool Script::Create(Resource **out)
{
    return CreateInstance<Script>(out, "script");
}

Script::Script() : Resource(kResourceScript)
{
    SetFlag(kFlagSavable, true);
}

bool Script::Load()
{
    return LoadFileOnly(false);
}

bool Script::Reload()
{
    return Load();
}

bool Script::Save()
{
    // Nothing writes script files back yet; refusing keeps the file on disk intact.
    return false;
}
