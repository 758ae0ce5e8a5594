// NetworkManager: the per-frame synchronisation between the kernel's server table, which
// scripts read and write, and the network environment, which the protocols fill; and the
// kernel's network services that start servers, searches, logins and disconnections.
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace
{
// Server and session states.
constexpr u32 kStateNone = 0;
constexpr u32 kStatePending = 1;
constexpr u32 kStateConnected = 2;

// Servers that scripts named in the kernel's table and the environment lacks: each becomes
// a record whose host and port come from its name, and the connection is pending.
void CopyNamedServers(NetworkServerTable &table, NetworkEnvironment &environment)
{
    for (u32 i = 0; i < table.keys.count; ++i)
    {
        const u32 key = table.keys.items[i];
        const NetworkServer *server = table.values.items[i];
        if (!server || environment.FindServer(key))
            continue;
        NetworkHost *record = environment.AddServer(key);
        if (!record)
            continue;
        record->name = server->name;
        // A name with user information shows it masked.
        Log::MessageF(kLogNone, "----- BuildHostName %s - %s", LogURL(record->name).GetText(),
                      LogQuote(record->host).GetText());
        if (record->host.IsEmpty() || record->host.Equals(record->name.GetBuffer()))
            NetworkManager::SplitHostPort(record->name, record->host, record->port);
        table.currentServerStatus = kStatePending;
        environment.serverState = kStatePending;
    }
}

// Servers the environment learned (a document, a LAN search) and the kernel's table lacks.
void CopyLearnedServers(NetworkServerTable &table, NetworkEnvironment &environment)
{
    for (u32 i = 0; i < environment.GetServerCount(); ++i)
    {
        const NetworkHost *record = environment.GetServerAt(i);
        if (!record || table.FindServer(record->key))
            continue;
        NetworkServer *server = QEL_NEW(NetworkServer, kMemNetwork, record->name);
        if (server && !table.Add(record->key, server))
            QEL_DELETE(server);
    }
}

// While no session is joined, the current server's sessions in the kernel's table follow
// the environment's; the session scripts chose stays even when the environment lacks it.
void CopySessions(NetworkServerTable &table, NetworkEnvironment &environment)
{
    NetworkHost *record = environment.FindServer(environment.currentServerKey);
    NetworkServer *server = table.FindServer(environment.currentServerKey);
    if (!record || !server)
        return;
    for (u32 i = 0; i < record->sessions.keys.count; ++i)
    {
        const u32 key = record->sessions.keys.items[i];
        const SessionInfo &info = record->sessions.values.items[i];
        if (NetworkSession *session = server->sessions.FindValue(key))
        {
            session->name = info.name;
            session->userCount = info.userCount;
        }
        else
        {
            server->sessions.Add(key, info);
        }
    }
    for (u32 i = 0; i < server->sessions.keys.count;)
    {
        const u32 key = server->sessions.keys.items[i];
        if (record->sessions.FindValue(key))
        {
            ++i;
            continue;
        }
        if (key == table.currentSession)
        {
            record->sessions.Add(key, server->sessions.values.items[i]);
            ++i;
            continue;
        }
        server->sessions.Remove(key);
    }
}

// The login's answer is the environment document. A whole answer that leaves the login
// pending held no document (a parse error, no root element, no text): the login is over and
// refused, rather than pending for ever, and the request closes.
s32 OnLoginResponse(const void *data, s32 size, u32 contentLength, bool done, const char *headers,
                    void *user1, void *user2)
{
    const s32 result =
        NetworkManager::OnEnvironmentResponse(data, size, contentLength, done, headers, user1, user2);
    NetworkManager *manager = static_cast<NetworkManager *>(user2);
    NetworkEnvironment *environment = manager ? manager->GetEnvironment() : nullptr;
    if (!done || size < 0 || !environment || environment->status != NetworkEnvironment::kStatusPending)
        return result;
    environment->status = NetworkEnvironment::kStatusNone;
    return 0;
}
} // namespace

void NetworkManager::SyncServerTable()
{
    NetworkServerTable *table = kernel ? kernel->GetNetworkServerTable() : nullptr;
    if (!table || !environment)
        return;
    NetworkEnvironment &e = *environment;
    table->status = e.status;
    // Tables of equal size are not compared key by key: the copies run only when the
    // counts differ, which keeps the frame's cost flat however many servers there are.
    if (table->keys.count && e.GetServerCount() < table->keys.count)
        CopyNamedServers(*table, e);
    if (e.GetServerCount() && e.GetServerCount() > table->keys.count)
        CopyLearnedServers(*table, e);

    const u32 urlKey =
        table->environmentURL.IsEmpty() ? 0 : NetworkServerTable::GetKey(table->environmentURL);
    if (urlKey != e.environmentServerKey)
    {
        e.environmentServerKey = urlKey;
        if (e.dataServerKey == 0)
            e.dataServerKey = urlKey;
        if (gameManager)
            gameManager->SetEnvironmentUploadMode(GameManager::kUploadFormFields);
        NetworkHost *host = e.GetEnvironmentServerHost();
        if (host && !host->host.Equals(table->environmentURL.GetBuffer()))
        {
            host->host = table->environmentURL;
            host->session.Clear();
        }
    }

    if (e.serverState == kStateConnected)
    {
        if (e.sessionState != kStateConnected)
            CopySessions(*table, e);
        if (e.currentServerKey)
        {
            if (const NetworkHost *record = e.FindServer(e.currentServerKey))
            {
                table->currentPingDelay = record->currentPingDelay;
                table->averagePingDelay = record->averagePingDelay;
            }
        }
    }

    if (table->currentServerStatus == kStatePending && table->currentServer != e.currentServerKey)
    {
        e.currentServerKey = table->currentServer;
        const NetworkHost *record = e.currentServerKey ? e.FindServer(e.currentServerKey) : nullptr;
        if (record)
        {
            e.serverState = kStatePending;
            table->currentServerStatus = kStatePending;
            if (qmbin)
                qmbin->Connect(record->host, u16(record->port));
        }
        else
        {
            // No server, or one the environment does not know: the request is dropped.
            e.currentServerKey = 0;
            table->currentServer = 0;
            e.serverState = kStateNone;
            table->currentServerStatus = kStateNone;
            if (qmbin)
                qmbin->Connect(String(), 0xFFFF);
        }
    }
    else
    {
        table->currentServerStatus = e.serverState;
    }

    if (table->currentSessionStatus == kStatePending && table->currentSession != e.currentSessionKey)
    {
        // A session waits for its server's connection.
        if (e.serverState != kStateConnected)
            return;
        e.currentSessionKey = table->currentSession;
        const bool joining = e.currentSessionKey != 0;
        e.sessionState = joining ? kStatePending : kStateNone;
        table->currentSessionStatus = e.sessionState;
        if (QMBINConnection *server = qmbin ? qmbin->GetMainConnection() : nullptr)
            server->QueueSystemMessage(joining ? QMBINFrame::kUserAnnounce : QMBINFrame::kUserLeave,
                                       QMBINFrame::kDefaultUser, 0, false);
    }
    else
    {
        table->currentSessionStatus = e.sessionState;
    }
}

void NetworkManager::OnOpenURL(const String &url, const String &target, void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (manager && manager->http)
        manager->http->OpenURL(url, target);
}

void NetworkManager::OnCreateServer(u32 port, void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (manager && manager->qmbin)
        manager->qmbin->StartServer(u16(port));
}

void NetworkManager::OnSearchForServers(u32 port, void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (!manager || !manager->qmbin || !manager->environment)
        return;
    NetworkEnvironment &e = *manager->environment;
    e.currentServerKey = 0;
    e.currentSessionKey = 0;
    e.serverState = kStateNone;
    e.sessionState = kStateNone;
    e.ClearServers();
    NetworkServerTable *table = manager->kernel ? manager->kernel->GetNetworkServerTable() : nullptr;
    if (table)
    {
        table->RemoveAllServers();
        table->status = NetworkServerTable::kStatusPending;
    }
    e.status = NetworkEnvironment::kStatusPending;
    manager->qmbin->StartLANSearch(s32(port));
}

void NetworkManager::OnDisconnect(void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (!manager || !manager->qmbin || !manager->environment)
        return;
    NetworkEnvironment &e = *manager->environment;
    manager->qmbin->Connect(String(), 0xFFFF);
    // A running search ends: its next step sees the status leave 1, which is set first so
    // that the search started here to end it never tries a host.
    e.status = NetworkEnvironment::kStatusNone;
    manager->qmbin->StartLANSearch(0xFFFF);
    e.serverState = kStateNone;
    e.sessionState = kStateNone;
    e.currentServerKey = 0;
    e.environmentServerKey = 0;
    e.dataServerKey = 0;
    e.ClearCookies();
    e.ClearServers();
    if (NetworkServerTable *table = manager->kernel ? manager->kernel->GetNetworkServerTable() : nullptr)
    {
        table->RemoveAllServers();
        table->currentServer = 0;
        table->environmentURL.Clear();
    }
    manager->SyncServerTable();
}

void NetworkManager::OnAuthenticate(const String &url, const String &login, const String &password,
                                    void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (!manager || !manager->http || !manager->environment)
        return;
    NetworkEnvironment &e = *manager->environment;
    e.currentServerKey = 0;
    e.currentSessionKey = 0;
    e.serverState = kStateNone;
    e.sessionState = kStateNone;
    e.ClearServers();
    if (NetworkServerTable *table = manager->kernel ? manager->kernel->GetNetworkServerTable() : nullptr)
        table->RemoveAllServers();
    String target(url);
    NetworkHost *authServer = e.GetAuthServerHost();
    if (target.IsEmpty())
    {
        // Without a URL the known authentication server is asked, and without one nothing.
        if (!authServer || authServer->host.IsEmpty())
            return;
        target = authServer->host;
    }
    else if (!authServer)
    {
        e.authServerKey = NetworkServerTable::GetKey(target);
        authServer = e.GetAuthServerHost();
        if (authServer)
            authServer->host = target;
    }
    e.status = NetworkEnvironment::kStatusPending;
    const String requestURL = manager->ResolveURL(target, String());

    // The credentials are form-encoded: a "&", "=", "+" or "%" in them, or a line break,
    // would otherwise change the fields or add request headers.
    HTTPConnectionManager &http = *manager->http;
    Buffer encoded;
    if (!HTTPConnectionManager::AppendFormEncoded(encoded, login.GetCharCount(), login.GetBuffer()) ||
        !http.AddFormField(String("LOGIN"), encoded, 0))
        return manager->OnRequestFailed();
    encoded.Empty(false);
    if (!HTTPConnectionManager::AppendFormEncoded(encoded, password.GetCharCount(), password.GetBuffer()) ||
        !http.AddFormField(String("PWD"), encoded, 0))
        return manager->OnRequestFailed();

    // The authentication server's session text goes only to its own host; a login URL on
    // another host carries that host's own cookie text, which the HTTP client adds.
    String cookies;
    if (authServer && !authServer->session.IsEmpty())
    {
        String authHost, loginHost;
        u32 authPort = 0, loginPort = 0;
        bool authHTTPS = false, loginHTTPS = false;
        SplitURL(manager->ResolveURL(authServer->host, String()), authHost, authPort, authHTTPS);
        SplitURL(requestURL, loginHost, loginPort, loginHTTPS);
        if (authHost.Compare(loginHost, true) == 0)
            cookies = authServer->session;
    }
    if (!http.CreatePostRequest(requestURL, cookies, OnLoginResponse, nullptr, manager, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr))
        manager->OnRequestFailed();
}
