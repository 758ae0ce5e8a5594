// Script: creation, loading and saving of script files.
#include "EngineCore/HighLevel/Scripting/Script.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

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
    // In text mode the source goes out as its characters alone.
    File file;
    bool saved = OpenFileForSave(file, false);
    if (saved)
    {
        saved = file.WriteString(source);
        saved = file.Close() && saved;
    }
    if (!saved)
    {
        Log::WarningF(kLogLoadSave, "Could not save script '%s'", name.GetBuffer());
        return false;
    }
    SetModified(false);
    return true;
}
