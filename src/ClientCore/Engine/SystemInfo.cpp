// SystemInfo: proxy, data path and the configuration directory.
#include "ClientCore/Engine/SystemInfo.h"

#include "ClientCore/Engine/DataFolders.h"

#include <cstdlib>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

bool SystemInfo::GetProxySettings(String &, s32 &)
{
    return false;
}

String SystemInfo::GetDataPath()
{
    return Kernel::GetInstance()->GetDataPath();
}

String SystemInfo::GetConfigDirectory()
{
    String directory = Kernel::GetInstance()->GetDataPath();
    // Whatever lies there counts, and it is never opened: a file that cannot be read is
    // still there (its folder stays the data directory), and a FIFO would hold the open for
    // ever.
    FileDateTime time;
    if (FileUtils::GetModificationTime(String::ConcatCString(directory, "QelClient.cfg"), time))
        return directory;
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        return String();
    String result(home);
    result.AppendChar('/');
    return result;
}

String SystemInfo::GetApplicationDataFolder(const String &packURL, const String &gameName)
{
    return DataFolders::GetGameFolder(packURL, gameName);
}
