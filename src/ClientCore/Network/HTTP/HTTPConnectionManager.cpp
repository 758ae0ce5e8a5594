// HTTPConnectionManager: construction and the URL opener.
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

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
