// ResourceContext: the resource layer's view of the engine above it.
#include "EngineCore/Kernel/ResourceContext.h"

// Keeps one process-wide context whose folder stack tells nested loads where stored names resolve,
// the innermost folder being the last item; each successful push needs its own pop.
ResourceContext &ResourceContext::Get()
{
    static ResourceContext context;
    return context;
}

bool ResourceContext::PushFolder(const String &folder)
{
    return folders.Add(folder) != kNoIndex;
}

void ResourceContext::PopFolder()
{
    // Popping an empty stack changes nothing.
    if (folders.count)
        folders.RemoveAt(folders.count - 1);
}

const String &ResourceContext::GetFolder() const
{
    return folders.count ? folders.items[folders.count - 1] : emptyFolder;
}

void ResourceContext::ClearFolders()
{
    folders.Clear(true);
}

bool ResourceContext::StoreCacheFile(const String &name, const Buffer &data) const
{
    return cacheStore && cacheStore(name, data, cacheStoreUser);
}
