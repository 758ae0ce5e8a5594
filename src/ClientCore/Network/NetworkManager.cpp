// NetworkManager: construction, the kernel's open-URL service and the frame step.
#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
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
    : kernel(nullptr), gameManager(nullptr), http(nullptr), qmbin(nullptr), environment(nullptr),
      clientMode(1), connectionCallback(nullptr), connectionUser(nullptr)
{
    environment = QEL_NEW(NetworkEnvironment, kMemNetwork);
}

NetworkManager::~NetworkManager()
{
    if (gameManager)
        gameManager->SetNetworkManager(nullptr);
    if (kernel)
        kernel->SetOpenURLService(nullptr, nullptr);
    QEL_DELETE(http);
    QEL_DELETE(qmbin);
    QEL_DELETE(environment);
}

bool NetworkManager::Init(Kernel *owner, GameManager *manager)
{
    kernel = owner;
    gameManager = manager;
    if (!http)
        http = QEL_NEW(HTTPConnectionManager, kMemNetwork);
    if (!qmbin)
        qmbin = QEL_NEW(QMBINConnectionManager, kMemNetwork);
    // A player's frames carry the client magic, a kernel without the client flag the server's.
    if (qmbin && kernel)
        qmbin->SetFrameMagic(kernel->GetClientFlag() ? QMBINFrame::kClientMagic : QMBINFrame::kServerMagic);
    if (kernel)
        kernel->SetOpenURLService(OpenURLService, this);
    return http != nullptr && qmbin != nullptr;
}

void NetworkManager::Update()
{
    if (http)
        http->Update();
}

void NetworkManager::Reset(bool)
{
    if (environment)
        environment->Clear();
    if (http)
        http->CancelAllRequests(false);
    if (qmbin)
        qmbin->CloseSessionConnections();
}

NetworkHost *NetworkManager::GetEnvironmentServer() const
{
    return environment ? environment->GetEnvironmentServerHost() : nullptr;
}

NetworkHost *NetworkManager::GetFileServer() const
{
    return environment ? environment->GetDataServerHost() : nullptr;
}

void NetworkManager::SetSourcePage(const String &url)
{
    if (!http || !http->GetBaseURL().IsEmpty() || !url.Contains(String("http://")))
        return;
    const s32 slash = url.FindLast("/", 0, url.GetCharCount(), true, false);
    String base = slash >= 0 ? String::Left(url, static_cast<u32>(slash) + 1) : url;
    http->SetBaseURL(base);
    sourcePage = base;
    Log::MessageF(kLogNone, "change Source Page to %s ", base.GetBuffer());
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

int NetworkManager::OnEnvironmentReceived(const void *data, u32 size, u32, bool complete, void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (!manager || !manager->gameManager || !complete || !data || size == 0)
        return 0;
    Log::Message(kLogLoading, "Network Environement");
    String text;
    text.AppendBytes(size, data);
    return manager->gameManager->Parse(text.GetBuffer()) ? 1 : 0;
}

s32 NetworkManager::OnEnvironmentData(const void *data, s32 length, u32, bool finished, const char *,
                                      void *user1, void *)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user1);
    if (!manager || length == -2)
        return -2;
    if (length > 0 && data)
        manager->environmentReply.AppendBytes(static_cast<u32>(length), data);
    if (!finished)
        return static_cast<s32>(manager->environmentReply.GetCharCount() + 3);
    OnEnvironmentReceived(manager->environmentReply.GetBuffer(), manager->environmentReply.GetCharCount(),
                          manager->environmentReply.GetCharCount(), true, manager);
    manager->environmentReply.Clear();
    return 0;
}
