// NetworkEnvironment: the host records and the service servers' lookups.
#include "ClientCore/Network/NetworkEnvironment.h"

NetworkEnvironment::NetworkEnvironment() : environmentServerKey(0), dataServerKey(0) {}

NetworkEnvironment::~NetworkEnvironment()
{
    cookieTable.Clear(true);
}

NetworkHost *NetworkEnvironment::FindCookieKey(u32 key)
{
    return cookieTable.FindValue(key);
}

NetworkHost *NetworkEnvironment::GetServiceHost(u32 key)
{
    if (key == 0)
        return nullptr;
    if (NetworkHost *record = cookieTable.FindValue(key))
        return record;
    if (!cookieTable.AddKey(key))
        return nullptr;
    NetworkHost *record = cookieTable.FindValue(key);
    record->key = key;
    return record;
}

void NetworkEnvironment::Clear()
{
    environmentServerKey = 0;
    dataServerKey = 0;
    cookieTable.Clear(false);
}
