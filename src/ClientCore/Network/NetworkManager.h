// NetworkManager: the client's network side: HTTP, the multiplayer protocol and the
// network environment, wired to the kernel's network services.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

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
    GameManager *GetGameManager() const { return gameManager; }
    // Drops the network environment and cancels the HTTP requests.
    void Reset(bool restarting);

    // The page the client was started from: while the HTTP client has no base URL, an
    // "http://" URL up to its last '/' becomes it.
    void SetSourcePage(const String &url);
    const String &GetSourcePage() const { return sourcePage; }
    // A URL with "://" as it is; otherwise joined to base, or without a base to the HTTP
    // client's base URL (a leading '/' keeps only the base's host); with neither, as it is.
    void ResolveURL(String &out, const String &url, const String &base) const;

    void SetClientMode(u32 mode) { clientMode = mode; }
    u32 GetClientMode() const { return clientMode; }
    void SetConnectionCallback(NetworkConnectionCallback callback, void *user);
    HTTPConnectionManager *GetHTTPConnectionManager() const { return http; }

  private:
    Kernel *kernel;
    GameManager *gameManager;
    HTTPConnectionManager *http;
    String sourcePage;
    u32 clientMode;
    NetworkConnectionCallback connectionCallback;
    void *connectionUser;
};
