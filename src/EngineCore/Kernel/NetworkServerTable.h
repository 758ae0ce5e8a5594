// NetworkServerTable: the network environment's servers and the network status the script
// packages read; the kernel owns one from Init to Shutdown.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class NetworkServerTable
{
  public:
    NetworkServerTable();
    ~NetworkServerTable();
    NetworkServerTable(const NetworkServerTable &) = delete;
    NetworkServerTable &operator=(const NetworkServerTable &) = delete;

    // network.kStatusNone 0, kStatusPending 1, kStatusAuthenticated 2, kStatusSearchFinished 3.
    u32 status;
    u32 currentServer;
    u32 currentServerStatus;
    f32 currentPingDelay;
    f32 averagePingDelay;
    u32 currentSession;
    u32 currentSessionStatus;
    String environmentURL;
    u8 environmentURLSet;
};
