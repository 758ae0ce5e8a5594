// CacheManager: the client's disk cache of downloaded and stored files.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class Kernel;
class NetworkManager;

class CacheManager
{
  public:
    CacheManager();
    ~CacheManager();
    CacheManager(const CacheManager &) = delete;
    CacheManager &operator=(const CacheManager &) = delete;

    bool Init(NetworkManager *network, Kernel *kernel);
    void SetDirectory(const String &path) { directory = path; }
    const String &GetDirectory() const { return directory; }
    void SetContext(const String &name) { context = name; }
    void SetEmptyOnQuit(bool value) { emptyOnQuit = value; }
    bool GetEmptyOnQuit() const { return emptyOnQuit; }
    void SetCheckHeaders(bool value) { checkHeaders = value; }
    bool GetCheckHeaders() const { return checkHeaders; }
    void Reset(const String &context);
    // 1.0 complete, 0.0 to 0.99 under way, -1.0 not present, -2.0 failed.
    f32 GetFileStatus(const String &name, bool open);

  private:
    NetworkManager *network;
    Kernel *kernel;
    String directory;
    String context;
    u8 emptyOnQuit;
    u8 checkHeaders;
};
