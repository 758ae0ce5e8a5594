// NetworkManager: the client's single owner of everything networked: the HTTP client, the
// multiplayer protocol's connections and the network environment, with the settings every
// request reads (referer, SOCKS proxy, client mode, connection-failure callback) and the
// URL utilities.
#pragma once

#include <atomic>

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

class GameManager;
class Kernel;
class NetworkEnvironment;
class QMBINConnectionManager;

// The host's answer to a connection that could not be made: true to try again.
typedef int (*NetworkConnectionFailedCallback)(void *user, s32 code);

class NetworkManager : public HTTPNetworkContext
{
  public:
    // The default port of game servers (network.kDefaultServerPort).
    static constexpr u32 kDefaultServerPort = 5354;

    NetworkManager();
    ~NetworkManager() override;
    NetworkManager(const NetworkManager &) = delete;
    NetworkManager &operator=(const NetworkManager &) = delete;
    // Allocates and constructs one; null when memory runs out.
    static NetworkManager *Create();

    // Creates the connection managers that are missing and installs the kernel's network
    // services; may run again. False when a connection manager could not be created.
    bool Init(Kernel *kernel, GameManager *gameManager);
    // The per-frame step: the multiplayer connections, the HTTP requests, the server
    // synchronisation, then the warning a connection thread left, logged once.
    void Update();
    // Forgets the environment (the authentication server's key stays) and the kernel's
    // servers, and drops every request and connection. `resetting` stays set unless
    // `notify` (a game change rather than the client's shutdown).
    void Reset(bool notify);
    // Once a frame: the kernel's server table, which scripts read and write, and the
    // environment in step: the status, the servers either side learned (only when their
    // counts differ), the environment URL, the current server's sessions and ping delays,
    // and the scripts' requests for a server (connected, or dropped when unknown) and a
    // session (announced once the server is connected, or left).
    void SyncServerTable();
    // The kernel's network services (the user pointer is the manager; null does nothing):
    // open a URL through the HTTP client; serve a game on the port; leave the server,
    // cancel a search and forget the servers.
    static void OnOpenURL(const String &url, const String &target, void *user);
    static void OnCreateServer(u32 port, void *user);
    // Forgets the servers, sets both statuses to 1 and starts the LAN search for the port.
    static void OnSearchForServers(u32 port, void *user);
    static void OnDisconnect(void *user);
    // The login: forgets the servers and posts the form-encoded "LOGIN" and "PWD" fields
    // to the URL (resolved against the source page), or without one to the known
    // authentication server, which becomes the URL's when none is known. The answer is the
    // environment document. The authentication server's session text is sent as the
    // cookie only to its own host. Without a URL or a server nothing is sent.
    static void OnAuthenticate(const String &url, const String &login, const String &password, void *user);

    // A URL's host, port and scheme (see HTTPURL::Split); true when the URL has no path.
    static bool SplitURL(const String &url, String &host, u32 &port, bool &https);
    // "host:port", read as a URL's authority (user information before an "@" names no
    // host); without ":" the port is kDefaultServerPort.
    static void SplitHostPort(const String &text, String &host, u32 &port);
    // A URL holding "://" as it is; otherwise joined to `base`, or without one to the
    // source page (a leading "/" keeps only the base's root); with neither, as it is.
    String ResolveURL(const String &url, const String &base) const;
    // The page the client was started from: while none is set, an "http://" URL up to its
    // last "/" becomes it and the referer. ForceSourcePage does so whatever is set.
    void SetSourcePage(const String &url);
    void ForceSourcePage(const String &url);
    const String &GetSourcePage() const;
    // This machine's address for listeners: its last private IPv4 address, else its
    // host name; empty when it has no name.
    static String GetLocalAddress();

    // The HTTP data callback of environment documents (the authentication server's
    // answer and the game manager's environment requests); `user2` is the manager.
    static s32 OnEnvironmentResponse(const void *data, s32 size, u32 contentLength, bool done,
                                     const char *headers, void *user1, void *user2);
    // Runs OnEnvironmentResponse on a whole document held in memory; true when it was
    // taken (the callback's result 0).
    bool ApplyEnvironmentText(const String &text);
    // Logs an environment document (the authentication server's answer, or the start-up
    // document of the client) as one line: session tokens as "***", addresses and values
    // masked as LogURL masks a URL, every byte escaped, cut as the log cuts its longest lines.
    static void LogDocument(u32 channel, const String &text);

    void SetConnectionFailedCallback(NetworkConnectionFailedCallback callback, void *user);
    // The connection-failure callback's answer (called with -1); false without one.
    bool ConnectionFailed() override;

    void SetClientMode(u32 mode) { clientMode = mode; }
    u32 GetClientMode() const override { return clientMode; }
    void SetGameManager(GameManager *manager) { gameManager = manager; }
    GameManager *GetGameManager() const { return gameManager; }
    Kernel *GetKernel() const { return kernel; }
    HTTPConnectionManager *GetHTTPConnectionManager() const { return http; }
    QMBINConnectionManager *GetQMBINConnectionManager() const { return qmbin; }
    // Null only when it could not be allocated.
    NetworkEnvironment *GetEnvironment() const { return environment; }
    const String &GetReferer() const override { return referer; }
    // A non-empty SOCKS host makes connections that fail directly try the proxy.
    void SetSocksProxy(const String &host, u32 port);
    const String &GetSocksHost() const override { return socksHost; }
    u32 GetSocksPort() const override { return socksPort; }
    bool IsResetting() const override { return resetting != 0; }
    // Any thread: a message for the main thread ("Proxy NetworkRequest Denied"), logged
    // by the next Update.
    void SetPendingWarning(const char *text) override;
    // The HTTP client's cookie table: the host's record (added when absent, taking the
    // text of its domain) and the filing of a response's cookies into it and its domain.
    bool GetCookies(const String &host, String &cookies, u32 &key) override;
    void FileCookies(u32 key, const String &host, const String &cookies) override;
    // A pending network status returns to none.
    void OnRequestFailed() override;

  private:
    Kernel *kernel;
    HTTPConnectionManager *http;
    QMBINConnectionManager *qmbin;
    GameManager *gameManager;
    NetworkConnectionFailedCallback connectionFailedCallback;
    void *connectionFailedUser;
    u32 clientMode;
    NetworkEnvironment *environment;
    String referer;
    String socksHost;
    u32 socksPort;
    u8 resetting;
    // Written by the connection threads, read by the main thread: under its mutex.
    String pendingWarning;
    std::atomic<bool> hasPendingWarning;
    Mutex pendingWarningMutex;
};
