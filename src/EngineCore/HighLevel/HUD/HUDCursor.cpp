// HUDCursor: creation, the load that reads nothing and the save of an empty file.
#include "EngineCore/HighLevel/HUD/HUDCursor.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
constexpr u32 kSaveCapacity = 1048576;
}

bool HUDCursor::Create(Resource **out)
{
    return CreateInstance<HUDCursor, kMemHUD>(out, "HUDCursor");
}

HUDCursor::HUDCursor() : Resource(kResourceHUDCursor) {}

bool HUDCursor::Load()
{
    return false;
}

bool HUDCursor::Reload()
{
    return Load();
}

bool HUDCursor::Save()
{
    String path;
    if (!BuildFileSavePath(path))
        return false;
    // The file is written when it closes, so a close that fails is a failed save too.
    File file;
    if (!file.OpenForWrite(path.GetBuffer(), false, kSaveCapacity) || !file.Close())
    {
        Log::WarningF(kLogLoadSave, "Counld not save HUDCursor '%s'", path.GetBuffer());
        return false;
    }
    return true;
}
