// NetworkManager::SyncServerTable with 10, 1,000 and 10,000 servers already equal in the
// kernel's table and the environment: ns per call. Tables of equal size are not compared key
// by key, so the figure must not grow with the count.
#include <benchmark/benchmark.h>

#include <string>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"

namespace
{
void SyncEqualTables(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(1);
    GameManager *manager = new GameManager();
    NetworkManager *network = new NetworkManager();
    network->Init(kernel, manager);
    manager->SetNetworkManager(network);
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    NetworkEnvironment *environment = network->GetEnvironment();
    for (s64 i = 0; i < state.range(0); ++i)
    {
        const std::string name = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":5354";
        NetworkServer *server = table->AddServer(String(name.c_str()));
        NetworkHost *record = environment->AddServer(NetworkServerTable::GetKey(String(name.c_str())));
        if (!server || !record)
            return state.SkipWithError("a server could not be added");
        record->name = server->name;
    }
    for (auto _ : state)
        network->SyncServerTable();
    if (table->keys.count != u32(state.range(0)) || environment->GetServerCount() != u32(state.range(0)))
        state.SkipWithError("the tables changed");
    state.counters["servers"] = double(state.range(0));
    delete manager;
    delete network;
    kernel->Shutdown();
}
BENCHMARK(SyncEqualTables)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kNanosecond);
} // namespace
