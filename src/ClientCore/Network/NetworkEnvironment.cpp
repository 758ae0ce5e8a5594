// NetworkEnvironment: the server and cookie tables and the service servers' records.
#include "ClientCore/Network/NetworkEnvironment.h"

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
bool IsDottedAddress(const String &host)
{
    const char *text = host.GetBuffer();
    for (u32 i = 0; i < host.GetCharCount(); ++i)
    {
        if (text[i] != '.' && (text[i] < '0' || text[i] > '9'))
            return false;
    }
    return true;
}
} // namespace

NetworkEnvironment::NetworkEnvironment()
    : environmentServerKey(0), authServerKey(0), dataServerKey(0), status(kStatusNone), currentServerKey(0),
      serverState(0), currentSessionKey(0), sessionState(0)
{
}

NetworkEnvironment::~NetworkEnvironment()
{
    ClearServers();
    ClearCookies();
}

NetworkHost *NetworkEnvironment::Find(HostTable &table, u32 key)
{
    NetworkHost **record = table.FindValue(key);
    return record ? *record : nullptr;
}

NetworkHost *NetworkEnvironment::FindOrAdd(HostTable &table, u32 key)
{
    if (NetworkHost *record = Find(table, key))
        return record;
    NetworkHost *record = QEL_NEW(NetworkHost, kMemNetwork);
    if (!record)
        return nullptr;
    record->key = key;
    if (!table.Add(key, record))
    {
        // The table did not take the record, so nothing else would free it.
        QEL_DELETE(record);
        return nullptr;
    }
    return record;
}

void NetworkEnvironment::ClearTable(HostTable &table)
{
    // The table holds bare pointers, so the records are deleted before the table forgets them.
    // Pointers handed out earlier by the find and add methods are dead after this.
    for (u32 i = 0; i < table.values.count; ++i)
        QEL_DELETE(table.values.items[i]);
    table.Clear(true);
}

NetworkHost *NetworkEnvironment::AddServer(u32 key)
{
    return FindOrAdd(serverTable, key);
}

NetworkHost *NetworkEnvironment::GetServiceHost(u32 key)
{
    // Key 0 stands for no server, so it must not create a record.
    return key ? FindOrAdd(cookieTable, key) : nullptr;
}

NetworkHost *NetworkEnvironment::FindCookieHost(const String &host)
{
    return Find(cookieTable, CRC32::ComputeString(host.GetBuffer()));
}

bool NetworkEnvironment::GetCookieDomain(const String &host, String &domain)
{
    const s32 dot = host.Find(".", 0, String::kEndOfText, true, false);
    if (dot < 0 || IsDottedAddress(host))
        return false;
    // The suffix must keep a dot after its first character: two labels at least.
    if (host.Find(".", (u32)dot + 1, String::kEndOfText, true, false) < 0)
        return false;
    domain.Clear();
    domain.AppendText(host.GetBuffer() + dot);
    return true;
}

NetworkHost *NetworkEnvironment::AddCookieHost(const String &host, const String &session)
{
    NetworkHost *record = FindOrAdd(cookieTable, CRC32::ComputeString(host.GetBuffer()));
    if (!record)
        return nullptr;
    // A record that already exists is overwritten too, and an empty session wipes its old text
    // before the domain is searched. Callers that want to keep the text look the host up first.
    record->host = host;
    record->session = session;
    String domain;
    if (!session.IsEmpty() || !GetCookieDomain(host, domain))
        return record;
    for (u32 i = 0; i < cookieTable.keys.count; ++i)
    {
        const NetworkHost *other = cookieTable.values.items[i];
        // The domain starts with its dot, so whole labels are compared: for a.b.c it is ".b.c",
        // which x.b.c ends with but xb.c and b.c do not. The record itself is left out, and hosts
        // without a text have nothing to lend.
        if (other != record && !other->session.IsEmpty() && other->host.EndsWith(domain))
        {
            record->session = other->session;
            break;
        }
    }
    return record;
}
