// NetworkManager: construction, the kernel's open-URL service and the frame step.
#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "EngineCore/Kernel/Kernel.h"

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

void NetworkManager::SetConnectionCallback(NetworkConnectionCallback callback, void *user)
{
    connectionCallback = callback;
    connectionUser = user;
}
