// NetworkServerTable: servers and sessions by the CRC-32 of their names.
#include "EngineCore/Kernel/NetworkServerTable.h"

#include "EngineCore/LowLevel/Core/CRC32.h"

// Keeps servers, and the sessions of each server, under the CRC-32 of their names, so a name whose
// key is already taken gets the existing entry back. Adding looks the key up first and creates an
// entry only when it is absent. Sessions are held by value, so the lookup is repeated after Add to
// return the table's own copy, not the local one. Servers are held by pointer, so each removal
// here deletes the object as well as its entry.
NetworkSession *NetworkServer::AddSession(const String &sessionName)
{
    const u32 key = NetworkServerTable::GetKey(sessionName);
    if (NetworkSession *session = sessions.FindValue(key))
        return session;
    NetworkSession session;
    session.name = sessionName;
    return sessions.Add(key, session) ? sessions.FindValue(key) : nullptr;
}

NetworkServerTable::NetworkServerTable()
    : status(kStatusNone), currentServer(0), currentServerStatus(0), currentPingDelay(0.0f),
      averagePingDelay(0.0f), currentSession(0), currentSessionStatus(0), environmentURLSet(0)
{
}

NetworkServerTable::~NetworkServerTable()
{
    environmentURL.Clear();
    RemoveAllServers();
}

u32 NetworkServerTable::GetKey(const String &name)
{
    return CRC32::ComputeString(name.GetBuffer());
}

NetworkServer *NetworkServerTable::AddServer(const String &serverName)
{
    const u32 key = GetKey(serverName);
    if (NetworkServer *server = FindServer(key))
        return server;
    NetworkServer *server = QEL_NEW(NetworkServer, kMemNetwork, serverName);
    if (server && !Add(key, server))
    {
        // The table did not take the pointer, so nothing else would ever delete this server.
        QEL_DELETE(server);
        server = nullptr;
    }
    return server;
}

NetworkServer *NetworkServerTable::FindServer(u32 key)
{
    NetworkServer **found = FindValue(key);
    return found ? *found : nullptr;
}

void NetworkServerTable::RemoveServer(u32 key)
{
    u32 index;
    if (!Find(key, index))
        return;
    // The delete comes first, because RemoveAt drops the only pointer to the server.
    QEL_DELETE(values.items[index]);
    RemoveAt(index);
}

void NetworkServerTable::RemoveAllServers()
{
    for (u32 i = 0; i < values.count; ++i)
        QEL_DELETE(values.items[i]);
    Clear(true);
}
