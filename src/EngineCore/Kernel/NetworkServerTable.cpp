// NetworkServerTable: construction with no server and every status at none.
#include "EngineCore/Kernel/NetworkServerTable.h"

NetworkServerTable::NetworkServerTable()
    : status(0), currentServer(0), currentServerStatus(0), currentPingDelay(0.0f), averagePingDelay(0.0f),
      currentSession(0), currentSessionStatus(0), environmentURLSet(0)
{
}

NetworkServerTable::~NetworkServerTable()
{
    environmentURL.Clear();
}
