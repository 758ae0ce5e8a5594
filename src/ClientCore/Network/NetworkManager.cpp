// NetworkManager: construction, the kernel's network services, the frame step, the reset
// and the URL and address utilities.
#include "ClientCore/Network/NetworkManager.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPURL.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace
{
// The platform's proxy settings: this platform has none to report.
bool QueryPlatformProxy(String &, u32 &)
{
    return false;
}

bool IsPrivateAddress(u32 address)
{
    // The address must be in host byte order. The middle test covers 172.16 to 172.31: 172 is
    // 0xAC, and 16 to 31 share the high four bits 0001, which makes 0xAC1.
    return (address >> 24) == 10 || (address >> 20) == 0xAC1 || (address >> 16) == 0xC0A8;
}
} // namespace

NetworkManager::NetworkManager()
    : kernel(nullptr), http(nullptr), qmbin(nullptr), gameManager(nullptr), connectionFailedCallback(nullptr),
      connectionFailedUser(nullptr), clientMode(0), environment(nullptr), referer("localhost"),
      socksPort(1080), resetting(0), hasPendingWarning(false)
{
    environment = QEL_NEW(NetworkEnvironment, kMemNetwork);
}

NetworkManager *NetworkManager::Create()
{
    return QEL_NEW(NetworkManager, kMemNetwork);
}

NetworkManager::~NetworkManager()
{
    // Set before anything is torn down, so that code asking IsResetting through the context during
    // the deletes sees that the manager is going.
    resetting = 1;
    if (kernel)
        kernel->GetServices().RemoveUser(this);
    QEL_DELETE(http);
    QEL_DELETE(qmbin);
    // The environment goes after both connection managers, because the context methods they can
    // call, such as GetCookies and FileCookies, read it.
    QEL_DELETE(environment);
    if (gameManager)
        gameManager->SetNetworkManager(nullptr);
}

bool NetworkManager::Init(Kernel *owner, GameManager *manager)
{
    kernel = owner;
    gameManager = manager;
    // A repeated call keeps the managers that exist, with their requests and connections, but
    // takes over the new kernel and game manager pointers.
    if (!http)
    {
        http = QEL_NEW(HTTPConnectionManager, kMemNetwork);
        if (http)
            http->SetNetworkContext(this);
    }
    if (!qmbin)
    {
        qmbin = QEL_NEW(QMBINConnectionManager, kMemNetwork);
        // A player's frames carry the client magic, a kernel without the client flag the
        // server's.
        if (qmbin)
        {
            qmbin->SetNetworkManager(this);
            // The magic is chosen when the manager is created, so a later Init with another kernel
            // does not change it.
            qmbin->SetFrameMagic(kernel && kernel->GetClientFlag() ? QMBINFrame::kClientMagic
                                                                   : QMBINFrame::kServerMagic);
        }
    }
    String proxyHost;
    u32 proxyPort = 0;
    if (QueryPlatformProxy(proxyHost, proxyPort))
    {
        if (!proxyHost.IsEmpty())
        {
            Log::MessageF(kLogNone, "Socks Proxy Host : %s ", proxyHost.GetBuffer());
            Log::MessageF(kLogNone, "Socks Proxy Port : %i ", (int)proxyPort);
            SetSocksProxy(proxyHost, proxyPort);
        }
        else
        {
            SetSocksProxy(String(), 0xFFFFFFFFu);
        }
    }
    if (kernel)
    {
        kernel->SetOpenURLService(OnOpenURL, this);
        kernel->SetCreateServerService(OnCreateServer, this);
        kernel->SetSearchServersService(OnSearchForServers, this);
        kernel->SetAuthenticateService(OnAuthenticate, this);
        kernel->SetDisconnectService(OnDisconnect, this);
    }
    // The kernel's services are installed even when this is false, so they can be called while a
    // connection manager is null.
    return http != nullptr && qmbin != nullptr;
}

void NetworkManager::Update()
{
    if (qmbin)
        qmbin->Update();
    if (http)
        http->Update();
    if (kernel && kernel->IsInitialized())
        SyncServerTable();
    // The atomic flag spares frames without a warning the mutex.
    if (!hasPendingWarning.load())
        return;
    pendingWarningMutex.Lock();
    // The text is copied and cleared under the lock but logged after it, so a connection thread
    // leaving a new warning does not wait for the log.
    String warning(pendingWarning);
    pendingWarning.Clear();
    hasPendingWarning.store(false);
    pendingWarningMutex.Unlock();
    if (warning.IsEmpty())
        return;
    Log::Warning(kLogNetwork, warning.GetBuffer());
    if (environment)
    {
        // The states are changed here, on the main thread, and not by the thread that left the
        // warning. The current server and session keys stay as they are.
        environment->serverState = 0;
        environment->sessionState = 0;
    }
}

void NetworkManager::SetPendingWarning(const char *text)
{
    pendingWarningMutex.Lock();
    // There is room for one text: a second warning before the next Update replaces the first. The
    // flag is set under the same lock, so Update cannot clear it for a text it has not copied.
    pendingWarning.AssignText(text);
    hasPendingWarning.store(true);
    pendingWarningMutex.Unlock();
}

void NetworkManager::Reset(bool notify)
{
    resetting = 1;
    if (environment)
    {
        environment->status = NetworkEnvironment::kStatusNone;
        environment->serverState = 0;
        environment->sessionState = 0;
        environment->currentServerKey = 0;
        environment->currentSessionKey = 0;
        environment->environmentServerKey = 0;
        environment->dataServerKey = 0;
        // The authentication server's key stays, but its record goes with this table, session text
        // included. GetAuthServerHost then adds an empty record under the same key.
        environment->ClearCookies();
        environment->ClearServers();
        if (NetworkServerTable *table = kernel ? kernel->GetNetworkServerTable() : nullptr)
        {
            // The kernel's table is emptied along with the environment's, before the
            // synchronisation below; servers left on one side could otherwise be copied back to
            // the other.
            table->RemoveAllServers();
            table->status = NetworkServerTable::kStatusNone;
            table->currentServer = 0;
            table->currentServerStatus = 0;
            table->currentSession = 0;
            table->currentSessionStatus = 0;
            table->currentPingDelay = 0.0f;
            table->averagePingDelay = 0.0f;
        }
        SyncServerTable();
    }
    if (http)
        http->Reset(notify);
    if (qmbin)
        qmbin->Reset();
    resetting = notify ? 0 : 1;
}

bool NetworkManager::SplitURL(const String &url, String &host, u32 &port, bool &https)
{
    return HTTPURL::Split(url, host, port, https);
}

void NetworkManager::SplitHostPort(const String &text, String &host, u32 &port)
{
    // Read as a URL's authority is: user information before an "@" names no host.
    bool https = false;
    HTTPURL::Split(text, host, port, https, kDefaultServerPort);
}

String NetworkManager::ResolveURL(const String &url, const String &base) const
{
    HTTPURL::Parts parts;
    HTTPURL::Parse(url.GetBuffer(), url.GetCharCount(), parts);
    if (parts.authority > 0)
        return url;
    const String &root = !base.IsEmpty() ? base : GetSourcePage();
    if (root.IsEmpty())
        return url;
    if (url.GetBuffer()[0] != '/')
        return String::Concat(root, url);
    // Only the scheme and host of the base stay.
    HTTPURL::Parse(root.GetBuffer(), root.GetCharCount(), parts);
    return String::Concat(String::Left(root, parts.authorityEnd), url);
}

const String &NetworkManager::GetSourcePage() const
{
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    static const String kNone;
    return http ? http->GetSourcePage() : kNone;
}

void NetworkManager::SetSourcePage(const String &url)
{
    if (!http || !http->GetSourcePage().IsEmpty())
        return;
    ForceSourcePage(url);
}

void NetworkManager::ForceSourcePage(const String &url)
{
    if (!http || url.Find("http://", 0, String::kEndOfText, false, false) < 0)
        return;
    // A page whose text could end a header line never becomes the referer.
    if (url.FindFirstOf("\r\n", 0, String::kEndOfText, true) >= 0)
        return;
    // The page's folder, as requests send it: without user information, which the referer
    // would send to every server and the log would show.
    const String sent = HTTPURL::RequestURL(url);
    HTTPURL::Parts parts;
    HTTPURL::Parse(sent.GetBuffer(), sent.GetCharCount(), parts);
    const String page = String::Left(sent, HTTPURL::FolderEnd(sent.GetBuffer(), parts));
    // ResolveURL reads the page from the HTTP client, while requests take the referer from this
    // object, so both are set together.
    http->SetSourcePage(page);
    referer = page;
    Log::MessageF(kLogNone, "change Source Page to %s ", LogURL(page).GetText());
}

void NetworkManager::SetSocksProxy(const String &host, u32 port)
{
    socksHost = host;
    socksPort = port;
}

void NetworkManager::SetConnectionFailedCallback(NetworkConnectionFailedCallback callback, void *user)
{
    connectionFailedCallback = callback;
    connectionFailedUser = user;
}

bool NetworkManager::ConnectionFailed()
{
    return connectionFailedCallback && connectionFailedCallback(connectionFailedUser, -1) != 0;
}

String NetworkManager::GetLocalAddress()
{
    // One byte is held back from gethostname and stays zero, because a name cut to fit may come
    // without its terminator.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return String();
    addrinfo hints = {};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return String();
    String result(name);
    for (const addrinfo *entry = found; entry; entry = entry->ai_next)
    {
        const sockaddr_in *address = reinterpret_cast<const sockaddr_in *>(entry->ai_addr);
        // The private ranges are tested by shifting, which needs host order.
        const u32 value = ntohl(address->sin_addr.s_addr);
        if (value == 0xFFFFFFFFu || !IsPrivateAddress(value))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)))
            result = text;
    }
    freeaddrinfo(found);
    return result;
}

bool NetworkManager::GetCookies(const String &host, String &cookies, u32 &key)
{
    // The lookup has to come first: AddCookieHost with an empty session would wipe the cookie text
    // of a record that exists.
    NetworkHost *record = environment ? environment->FindCookieHost(host) : nullptr;
    if (!record && environment)
        record = environment->AddCookieHost(host, String());
    if (!record)
        return false;
    cookies = record->session;
    // The key goes back to FileCookies with the response. If the tables were cleared meanwhile, it
    // finds no record there and that step is skipped.
    key = record->key;
    return true;
}

namespace
{
// Files "name=value; " pieces into a stored cookie text: a cookie of the same name is
// replaced, new ones are appended; the text keeps the "name=value; " form.
void FileCookieText(String &stored, const String &received)
{
    const char *text = received.GetBuffer();
    while (*text)
    {
        while (*text == ' ' || *text == ';')
            ++text;
        const char *end = std::strchr(text, ';');
        const u32 length = end ? (u32)(end - text) : (u32)std::strlen(text);
        const char *equals = (const char *)std::memchr(text, '=', length);
        // A piece without "=" has no name to file under and is skipped, as is the empty piece left
        // after a closing "; ".
        if (length != 0 && equals)
        {
            String name;
            // The name keeps its "=", so "id=" does not match "idx=1". The "; " put before it for
            // the search keeps it from matching inside "sid=1".
            name.AppendBytes((u32)(equals - text) + 1, text);
            // Drop the old piece of that name: at the start or after "; ".
            String spaced = String::ConcatCString(String("; "), name.GetBuffer());
            s32 at = stored.BeginsWith(name)
                         ? 0
                         : stored.Find(spaced.GetBuffer(), 0, String::kEndOfText, true, false);
            if (at >= 0)
            {
                // A match inside the text points at the "; " before the name. Those two characters
                // close the previous cookie and must stay, hence the 2.
                const u32 from = at == 0 && stored.BeginsWith(name) ? 0 : (u32)at + 2;
                const s32 close = stored.Find(";", from, String::kEndOfText, true, false);
                u32 to = close < 0 ? stored.GetCharCount() : (u32)close + 1;
                while (to < stored.GetCharCount() && stored.GetBuffer()[to] == ' ')
                    ++to;
                // With "a=1; b=2; c=3; " stored and "b=9" received, the match is at 3, so from is
                // 5 and to is 10. "b=2; " goes, and the append below gives "a=1; c=3; b=9; ": a
                // replaced cookie moves to the end.
                stored.Erase(from, to - from);
            }
            stored.AppendBytes(length, text);
            stored.AppendText("; ");
        }
        // This stops on the ";" or the terminator; the next round skips the separator, and the
        // loop ends at the terminator.
        text += length;
    }
}
} // namespace

void NetworkManager::FileCookies(u32 key, const String &host, const String &cookies)
{
    if (!environment)
        return;
    // The host's own record is found by key, and the loop below leaves that key out, so the same
    // cookies are not filed into it twice.
    if (NetworkHost *record = environment->FindCookieKey(key))
        FileCookieText(record->session, cookies);
    String domain;
    if (!NetworkEnvironment::GetCookieDomain(host, domain))
        return;
    // Only records already in the table receive the cookies. A host of the domain that is added
    // later takes the text of one of them in AddCookieHost.
    for (u32 i = 0; i < environment->GetCookieHostCount(); ++i)
    {
        NetworkHost *record = environment->GetCookieHostAt(i);
        if (record->key != key && record->host.EndsWith(domain))
            FileCookieText(record->session, cookies);
    }
}

void NetworkManager::OnRequestFailed()
{
    // Just the pending status falls back. An authenticated or search-finished status survives a
    // later request that fails.
    if (environment && environment->status == NetworkEnvironment::kStatusPending)
        environment->status = NetworkEnvironment::kStatusNone;
}
