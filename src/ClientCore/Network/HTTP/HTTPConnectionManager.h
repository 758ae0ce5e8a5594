// HTTPConnectionManager: the HTTP/1.0 client's requests, streams and the URL opener.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

typedef int (*HTTPOpenURLCallback)(const char *url, const char *target, void *user);

class HTTPConnectionManager
{
  public:
    HTTPConnectionManager();
    ~HTTPConnectionManager();
    HTTPConnectionManager(const HTTPConnectionManager &) = delete;
    HTTPConnectionManager &operator=(const HTTPConnectionManager &) = delete;

    void SetOpenURLCallback(HTTPOpenURLCallback callback, void *user);
    // Opens the URL through the callback; nothing for an empty URL or without a callback.
    void OpenURL(const String &url, const String &target);

    // 1 to 8 simultaneous streams.
    void SetMaxStreams(u16 count) { maxStreams = count; }
    u16 GetMaxStreams() const { return maxStreams; }
    void SetUseBrowser(bool value) { useBrowser = value; }
    bool GetUseBrowser() const { return useBrowser; }

  private:
    HTTPOpenURLCallback openURLCallback;
    void *openURLUser;
    u16 maxStreams;
    u8 useBrowser;
};
