// NetworkManager: construction, the kernel's open-URL service and the frame step.
#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
void OpenURLService(const String &url, const String &target, void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (manager->GetHTTPConnectionManager())
        manager->GetHTTPConnectionManager()->OpenURL(url, target);
}
} // namespace

NetworkManager::NetworkManager()
    : kernel(nullptr), gameManager(nullptr), http(nullptr), clientMode(1), connectionCallback(nullptr),
      connectionUser(nullptr)
{
}

NetworkManager::~NetworkManager()
{
    if (gameManager)
        gameManager->SetNetworkManager(nullptr);
    if (kernel)
        kernel->SetOpenURLService(nullptr, nullptr);
    QEL_DELETE(http);
}

bool NetworkManager::Init(Kernel *owner, GameManager *manager)
{
    kernel = owner;
    gameManager = manager;
    if (!http)
        http = QEL_NEW(HTTPConnectionManager, kMemNetwork);
    if (kernel)
        kernel->SetOpenURLService(OpenURLService, this);
    return http != nullptr;
}

void NetworkManager::Update() {}

void NetworkManager::Reset(bool)
{
    if (http)
        http->CancelAllRequests(false);
}

void NetworkManager::SetSourcePage(const String &url)
{
    if (!http || !http->GetBaseURL().IsEmpty() || !url.Contains(String("http://")))
        return;
    const s32 slash = url.FindLast("/", 0, url.GetCharCount(), true, false);
    String base = slash >= 0 ? String::Left(url, static_cast<u32>(slash) + 1) : url;
    http->SetBaseURL(base);
    sourcePage = base;
    Log::MessageF(0, "change Source Page to %s ", base.GetBuffer());
}

void NetworkManager::ResolveURL(String &out, const String &url, const String &base) const
{
    if (url.Contains(String("://")))
    {
        out = url;
        return;
    }
    String root = base.IsEmpty() && http ? http->GetBaseURL() : base;
    if (root.IsEmpty())
    {
        out = url;
        return;
    }
    if (url.GetBuffer()[0] == '/')
    {
        // Only the scheme and host of the base stay.
        const s32 scheme = root.Find("://", 0, root.GetCharCount(), true, false);
        const u32 hostStart = scheme >= 0 ? static_cast<u32>(scheme) + 3 : 0;
        const s32 pathStart = root.Find("/", hostStart, root.GetCharCount(), true, false);
        if (pathStart >= 0)
            root = String::Left(root, static_cast<u32>(pathStart));
    }
    out = String::Concat(root, url);
}

void NetworkManager::SetConnectionCallback(NetworkConnectionCallback callback, void *user)
{
    connectionCallback = callback;
    connectionUser = user;
}
