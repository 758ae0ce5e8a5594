// HTTPConnectionManager: construction, the URL opener and the requests refused for now.
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

#include "EngineCore/LowLevel/Core/Log.h"

HTTPConnectionManager::HTTPConnectionManager()
    : openURLCallback(nullptr), openURLUser(nullptr), maxStreams(1), useBrowser(0)
{
}

HTTPConnectionManager::~HTTPConnectionManager() {}

void HTTPConnectionManager::SetOpenURLCallback(HTTPOpenURLCallback callback, void *user)
{
    openURLCallback = callback;
    openURLUser = user;
}

void HTTPConnectionManager::OpenURL(const String &url, const String &target)
{
    if (url.IsEmpty() || !openURLCallback)
        return;
    openURLCallback(url.GetBuffer(), target.GetBuffer(), openURLUser);
}

bool HTTPConnectionManager::Get(const String &, const String &, HTTPDataCallback, void *, void *,
                                HTTPRequestTest, void *, void *, HTTPRequestTest, void *, void *)
{
    Log::Warning(kLogNetwork, "HTTP client not available");
    return false;
}

bool HTTPConnectionManager::Post(const String &, const String &, HTTPDataCallback, void *, void *,
                                 HTTPRequestTest, void *, void *, HTTPRequestTest, void *, void *)
{
    postData.Clear();
    Log::Warning(kLogNetwork, "HTTP client not available");
    return false;
}

void HTTPConnectionManager::CancelAllRequests(bool) {}
