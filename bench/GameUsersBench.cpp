// The users' bookkeeping with many remote users, as a server announces them to a client.
// IdleFrame: one frame's user events (arrivals, departures, scene presence) of a game whose
// local user shares a scene with N remote users and nothing changed: ns per frame, which
// must not grow with N. Announce: N users announced through the game manager as the network
// layer does (a user and its scene each), with the frame's events after each update's share
// of them: ns per user, which must not grow with N either. The log goes to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ClientCore/Engine/GameManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
constexpr u32 kFirstRemote = 1000;

// The kernel, started once for every benchmark of the file.
bool StartKernel()
{
    static const bool started = []
    {
        GameContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(1);
    }();
    return started;
}

// A bound game whose local user is in the scene "Hall", the log thrown away.
struct Session
{
    FILE *log = nullptr;
    GameManager *manager = nullptr;
    Game *game = nullptr;
    Scene *hall = nullptr;

    bool Open()
    {
        if (!StartKernel())
            return false;
        log = std::fopen("/dev/null", "w");
        Log::SetFile(log);
        manager = new GameManager();
        game = Game::Create();
        hall = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
        if (!game || !hall)
            return false;
        manager->SetGame(game, String("file:///bench/QelMain.qmk"));
        GamePlayer *local = game->GetCurrentPlayer();
        if (!local)
            return false;
        local->SetScene(hall);
        return true;
    }
    // Each update of the network layer adds at most the manager's share of the users; the
    // frame's events follow.
    void Announce(u32 first, u32 count)
    {
        for (u32 id = first; id < first + count;)
        {
            for (u32 added = 0; added < GameManager::kPlayersAddedPerUpdate && id < first + count;
                 ++added, ++id)
            {
                manager->AddNewGamePlayer(id, 0);
                manager->AddNewGamePlayer(id, hall->GetID());
            }
            manager->Update();
            Frame();
        }
    }
    void Frame()
    {
        game->SendUserEnterSessionEvents();
        game->SendUserLeaveSessionEvents();
        game->SendUserSceneEvents();
    }
    void Close()
    {
        if (game)
        {
            game->DestroyAllPlayers();
            manager->SetGame(nullptr, String());
            game->Release();
        }
        if (hall)
            hall->Release();
        delete manager;
        Log::SetFile(nullptr);
        if (log)
            std::fclose(log);
    }
};

void IdleFrame(benchmark::State &state)
{
    Session session;
    if (!session.Open())
    {
        session.Close();
        return state.SkipWithError("no game");
    }
    const u32 users = u32(state.range(0));
    session.Announce(kFirstRemote, users);
    session.Frame();
    for (auto _ : state)
        session.Frame();
    if (session.hall->GetUserCount() != users + 1)
        state.SkipWithError("the scene does not hold every user");
    state.counters["users"] = double(users);
    session.Close();
}
BENCHMARK(IdleFrame)->Arg(100)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kNanosecond);

void Announce(benchmark::State &state)
{
    const u32 users = u32(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        Session session;
        const bool open = session.Open();
        state.ResumeTiming();
        if (open)
            session.Announce(kFirstRemote, users);
        state.PauseTiming();
        const bool all = open && session.game->GetUserCount() == users + 1;
        session.Close();
        state.ResumeTiming();
        if (!all)
            return state.SkipWithError("not every user was added");
    }
    state.SetItemsProcessed(state.iterations() * users);
}
BENCHMARK(Announce)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
