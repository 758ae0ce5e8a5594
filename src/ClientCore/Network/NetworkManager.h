// NetworkManager: the client's network side: HTTP, the multiplayer protocol and the
// network environment, wired to the kernel's network services.
// Not yet: no HTTP transfers, no multiplayer sockets and no server synchronisation.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class GameManager;
class HTTPConnectionManager;
class Kernel;
class NetworkEnvironment;
class QMBINConnectionManager;
struct NetworkHost;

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
    // Drops the network environment, cancels the HTTP requests and closes the multiplayer
    // connections.
    void Reset(bool restarting);
    // Brings the servers in step with the kernel's server table: nothing to do until the
    // network environment knows servers.
    void SynchronizeServers() {}

    // The page the client was started from: while the HTTP client has no base URL, an
    // "http://" URL up to its last '/' becomes it.
    void SetSourcePage(const String &url);
    const String &GetSourcePage() const { return sourcePage; }
    // A URL with "://" as it is; otherwise joined to base, or without a base to the HTTP
    // client's base URL (a leading '/' keeps only the base's host); with neither, as it is.
    void ResolveURL(String &out, const String &url, const String &base) const;

    // An environment document (the text of `size` bytes) parsed into the game manager's
    // pending document; `user` is the network manager. 0 on failure.
    static int OnEnvironmentReceived(const void *data, u32 size, u32 total, bool complete, void *user);
    // The HTTP client's data callback of environment requests: the whole reply, once.
    static s32 OnEnvironmentData(const void *data, s32 length, u32 expected, bool finished,
                                 const char *header, void *user1, void *user2);

    void SetClientMode(u32 mode) { clientMode = mode; }
    u32 GetClientMode() const { return clientMode; }
    void SetConnectionCallback(NetworkConnectionCallback callback, void *user);
    HTTPConnectionManager *GetHTTPConnectionManager() const { return http; }
    // The multiplayer protocol's connections; null before Init.
    QMBINConnectionManager *GetQMBINConnectionManager() const { return qmbin; }
    // Null only when it could not be allocated.
    NetworkEnvironment *GetEnvironment() const { return environment; }
    // The environment server's and the file server's records, null when the network
    // environment names none; callers test the host for emptiness.
    NetworkHost *GetEnvironmentServer() const;
    NetworkHost *GetFileServer() const;

  private:
    Kernel *kernel;
    GameManager *gameManager;
    HTTPConnectionManager *http;
    QMBINConnectionManager *qmbin;
    NetworkEnvironment *environment;
    String sourcePage;
    String environmentReply;
    u32 clientMode;
    NetworkConnectionCallback connectionCallback;
    void *connectionUser;
};
