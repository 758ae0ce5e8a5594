// FileContext: the file layer's view of the engine above it.
#include "EngineCore/LowLevel/Core/FileContext.h"

#include "EngineCore/LowLevel/Core/FileUtils.h"

FileContext &FileContext::Get()
{
    static FileContext context;
    return context;
}

void FileContext::SetDataPath(const String &path)
{
    dataPath.Assign(path);
    if (dataPath.IsEmpty())
        return;
    const char last = dataPath.GetBuffer()[dataPath.GetCharCount() - 1];
    if (last != '/' && last != '\\')
        dataPath.AppendChar('/');
}

void FileContext::NotifyCorruptedData() const
{
    if (corruptedDataCallback)
        corruptedDataCallback(corruptedDataUser);
}

bool FileContext::IsReachable(const char *path) const
{
    if (!reservedPathTest)
        return true;
    String resolved;
    if (!path || !*path || !FileUtils::ResolvePathAsFar(String(path), resolved))
        return false;
    return !reservedPathTest(resolved, reservedPathUser);
}
