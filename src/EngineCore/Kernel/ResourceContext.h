// ResourceContext: what resources learn from the engine that loads them: the factory that
// creates and indexes them, the folders of the files being read, the signature new files
// take, whether the engine stops, and the host's cache that saved files may go to. The
// kernel fills it at start-up; a program without a kernel fills what it needs itself.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class Buffer;
class ResourceFactory;

// Main thread only.
struct ResourceContext
{
    // Stores a file in the host's cache under a name; false when it cannot.
    typedef bool (*CacheStoreFunction)(const String &name, const Buffer &data, void *user);

    // The one context of the process: no factory, no folder, "NcX" files, not stopping and
    // no cache, until someone fills it.
    static ResourceContext &Get();

    // The folders of the resource files being read, innermost last: names a file holds are
    // resolved below the innermost one. False, with the stack unchanged, when it cannot grow.
    bool PushFolder(const String &folder);
    void PopFolder();
    // The innermost folder, or the empty folder when none is pushed.
    const String &GetFolder() const;
    // Empties the folder stack and gives back its memory.
    void ClearFolders();

    // False without a cache (the host offers none) or when the host's cache refuses.
    bool StoreCacheFile(const String &name, const Buffer &data) const;

    // Null before the engine creates it (and after it is destroyed).
    ResourceFactory *factory = nullptr;
    // The signature kind (ResourceSignatureKind) of files written by new resources.
    u32 defaultHeaderKind = 3;
    // The engine is stopping: loads are refused and scenes no longer update.
    bool stopping = false;
    CacheStoreFunction cacheStore = nullptr;
    void *cacheStoreUser = nullptr;

  private:
    Array<String> folders;
    String emptyFolder;
};
