// NetworkManager: the client's network side: HTTP, the multiplayer protocol and the
// network environment, wired to the kernel's network services.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GameManager;
class HTTPConnectionManager;
class Kernel;

typedef int (*NetworkConnectionCallback)(void *user, s32 code);

class NetworkManager
{
  public:
    NetworkManager();
    ~NetworkManager();
    NetworkManager(const NetworkManager &) = delete;
    NetworkManager &operator=(const NetworkManager &) = delete;

    // Creates the connection managers and installs the kernel's open-URL service.
    bool Init(Kernel *kernel, GameManager *gameManager);
    // The per-frame step of the connections.
    void Update();
    void SetGameManager(GameManager *manager) { gameManager = manager; }

    void SetClientMode(u32 mode) { clientMode = mode; }
    u32 GetClientMode() const { return clientMode; }
    void SetConnectionCallback(NetworkConnectionCallback callback, void *user);
    HTTPConnectionManager *GetHTTPConnectionManager() const { return http; }

  private:
    Kernel *kernel;
    GameManager *gameManager;
    HTTPConnectionManager *http;
    u32 clientMode;
    NetworkConnectionCallback connectionCallback;
    void *connectionUser;
};
