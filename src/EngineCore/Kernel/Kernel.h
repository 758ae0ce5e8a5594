// The Kernel: the one static engine object that owns the engine-wide services and paths.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class FileManager;

// Exactly one exists, constructed by static initialisation before main; everything reaches
// it through GetInstance. Worker threads only read fields that are set before they start.
class Kernel
{
  public:
    static Kernel *GetInstance();

    Kernel();
    ~Kernel();
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;

    // 1 for a player client, 0 for an authoring host.
    u32 GetClientFlag() const { return clientFlag; }
    // 1 when the player runs embedded in another host application.
    u32 GetEmbedded() const { return embedded; }
    void SetEmbedded(u32 value) { embedded = value; }

    // The player's data directory; a non-empty path that ends in neither '/' nor '\\'
    // gets '/' appended.
    void SetDataPath(const String &path);
    const String &GetDataPath() const { return dataPath; }
    // A second root tried before the data path; nothing in the player sets it.
    const String &GetExtraSearchPath() const { return extraSearchPath; }

    // Null until the kernel creates its file manager; every user tests it first.
    FileManager *GetFileManager() const { return fileManager; }

    // Called when pack data fails its check or its decompression; nothing more to do here.
    void OnCorruptedData();

  private:
    u32 clientFlag;
    u32 embedded;
    String dataPath;
    String extraSearchPath;
    FileManager *fileManager;
};
