// The main thread's longest stall per frame while a server process sends a client player
// the worst frames a peer may send, as fast as loopback carries them, for 2 s of frames
// paced at 60 per second: diffusion lists of 262,142 users (the longest frame), voice
// frames of 1,000,000 bytes whose format word is 0, of three channels, and of mono at
// 8000 Hz. Beside them, the stall of leaving a server that drops connection attempts while
// the player connects to it, the update that relays a flood of scene messages to a
// first-level client whose user came after 20,000 others, the updates of a serving player
// while a joined peer announces 20,000 users, and the updates that remove a link of 10,000
// or 20,000 users (alone, or with 200 of another link's among them) and destroy them. Counters: the longest
// and the mean network update, in milliseconds of real time, and the longest in processor time of the main
// thread (on a machine shared with other work, the real time also counts the moments the thread waited for a
// processor). The goal: the longest under 5 ms.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchTempFolder.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "ClientCore/Network/QMBIN/QMBINFrame.h"
#include "ClientCore/Network/QMBIN/QMBINFrameBytes.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecordBytes.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

namespace
{
// The server's remote user whose frames the client receives.
constexpr u32 kSpeaker = 9;
constexpr u32 kLongestList = 262142;
constexpr u32 kVoiceBytes = 1000000;
constexpr double kRunSeconds = 2.0;
constexpr double kFrameSeconds = 1.0 / 60.0;

enum Scenario : int
{
    kDiffusionLists,
    kVoiceFormatZero,
    kVoiceThreeChannels,
    kVoiceMono,
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One update's real and processor time.
struct Stall
{
    double real;
    double processor;
};

template <typename Step> Stall Measure(Step step)
{
    const auto begin = std::chrono::steady_clock::now();
    const double processor = ThreadSeconds();
    step();
    return {Seconds(begin), ThreadSeconds() - processor};
}

using qmbinbytes::Frame;
using qmbinbytes::PutU32;

// The frame the server repeats for a scenario; it announced its user first.
std::string WorstFrame(int scenario)
{
    std::string payload;
    if (scenario == kDiffusionLists)
    {
        PutU32(payload, 0);
        PutU32(payload, kLongestList);
        for (u32 i = 0; i < kLongestList; ++i)
            PutU32(payload, i * 2654435761u);
        return Frame('Y', kSpeaker, 64, payload);
    }
    const u32 formats[] = {0, 0, 22050 | 3u << 16, 8000 | 1u << 16};
    PutU32(payload, kVoiceBytes);
    PutU32(payload, formats[scenario]);
    payload.append(kVoiceBytes, '\x17');
    return Frame('N', kSpeaker, 0, payload);
}

// The server process: for each scenario read from `orders`, accepts the player's
// connection, announces its user and sends the scenario's frame until the player leaves.
void RunServer(int listener, int orders)
{
    int scenario = 0;
    while (::read(orders, &scenario, sizeof(scenario)) == ssize_t(sizeof(scenario)) && scenario >= 0)
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string announce;
        PutU32(announce, 0);
        PutU32(announce, 8);
        announce.append("Default", 8);
        const std::string first = Frame('Y', kSpeaker, 1, announce);
        const std::string worst = WorstFrame(scenario);
        bool open = ::send(fd, first.data(), first.size(), MSG_NOSIGNAL) == ssize_t(first.size());
        while (open)
        {
            for (size_t sent = 0; open && sent < worst.size();)
            {
                const ssize_t n = ::send(fd, worst.data() + sent, worst.size() - sent, MSG_NOSIGNAL);
                open = n > 0;
                sent += open ? size_t(n) : 0;
            }
        }
        ::close(fd);
    }
}

// The server, forked before the kernel starts any thread, and the client player.
struct Session
{
    Session()
    {
        listener = loopback::Listen(port);
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        server = fork();
        if (server == 0)
        {
            ::close(pipeEnds[1]);
            RunServer(listener, pipeEnds[0]);
            _exit(0);
        }
        ::close(pipeEnds[0]);
        orders = pipeEnds[1];
        Kernel *kernel = Kernel::GetInstance();
        GameContext::Install(*kernel);
        kernel->Init(1);
        kernel->SetDataPath(String((temp.Path() + "/").c_str()));
        game = Game::Create();
        manager = new GameManager();
        network = new NetworkManager();
        network->Init(kernel, manager);
        manager->SetNetworkManager(network);
        manager->SetGame(game, String("file:///p/QelMain.qmk"));
    }
    ~Session()
    {
        const int done = -1;
        if (::write(orders, &done, sizeof(done)) != ssize_t(sizeof(done)))
            kill(server, SIGTERM);
        ::close(orders);
        waitpid(server, nullptr, 0);
        ::close(listener);
    }
    static Session &Get()
    {
        static Session session;
        return session;
    }
    BenchTempFolder temp{"qmbin-stall"};
    int listener = -1;
    u16 port = 0;
    int orders = -1;
    pid_t server = -1;
    Game *game = nullptr;
    GameManager *manager = nullptr;
    NetworkManager *network = nullptr;
};

void ReportStalls(benchmark::State &state, const std::vector<Stall> &stalls)
{
    double longest = 0.0;
    double longestProcessor = 0.0;
    double total = 0.0;
    for (const Stall &stall : stalls)
    {
        longest = stall.real > longest ? stall.real : longest;
        longestProcessor = stall.processor > longestProcessor ? stall.processor : longestProcessor;
        total += stall.real;
    }
    state.counters["longest_ms"] = longest * 1000.0;
    state.counters["longest_cpu_ms"] = longestProcessor * 1000.0;
    state.counters["mean_ms"] = stalls.empty() ? 0.0 : total / double(stalls.size()) * 1000.0;
    state.counters["frames"] = double(stalls.size());
}

void StallWhileAPeerSendsTheWorstFrames(benchmark::State &state)
{
    Session &session = Session::Get();
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    const int scenario = int(state.range(0));
    std::vector<Stall> stalls;
    Stall leaving = {0.0, 0.0};
    u32 heard = 0;
    for (auto _ : state)
    {
        if (::write(session.orders, &scenario, sizeof(scenario)) != ssize_t(sizeof(scenario)))
            return state.SkipWithError("the server is gone");
        connections->Connect(String("127.0.0.1"), session.port);
        const auto begin = std::chrono::steady_clock::now();
        auto frame = begin;
        while (Seconds(begin) < kRunSeconds)
        {
            stalls.push_back(Measure([&] { session.network->Update(); }));
            GamePlayer *speaker = session.game->GetPlayer(kSpeaker);
            heard = speaker && speaker->GetDiffusionListCount() ? heard + 1 : heard;
            frame += std::chrono::microseconds(u64(kFrameSeconds * 1e6));
            const double wait =
                std::chrono::duration<double>(frame - std::chrono::steady_clock::now()).count();
            if (wait > 0.0)
                usleep(useconds_t(wait * 1e6));
        }
        leaving = Measure([&] { connections->Connect(String(), 0xFFFF); });
        session.manager->RemoveGamePlayer(kSpeaker);
    }
    ReportStalls(state, stalls);
    state.counters["leave_ms"] = leaving.real * 1000.0;
    state.counters["leave_cpu_ms"] = leaving.processor * 1000.0;
    if (scenario == kDiffusionLists)
        state.counters["frames_with_a_list"] = double(heard);
}
BENCHMARK(StallWhileAPeerSendsTheWorstFrames)
    ->ArgName("scenario")
    ->Arg(kDiffusionLists)
    ->Arg(kVoiceFormatZero)
    ->Arg(kVoiceThreeChannels)
    ->Arg(kVoiceMono)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The updates that enter one diffusion list of the longest kind, received on a link
// without a socket: the frame's own cost, a part an update, without the noise of the
// threads.
void UpdateWithOneLongestDiffusionList(benchmark::State &state)
{
    Session &session = Session::Get();
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    connections->Connect(String(), 0xFFFF);
    session.manager->AddNewGamePlayer(kSpeaker, 0);
    QMBINConnection *link = connections->CreateConnection();
    const std::string frame = WorstFrame(kDiffusionLists);
    std::vector<Stall> stalls;
    for (auto _ : state)
    {
        link->TakeReceived(u32(frame.size()), frame.data());
        GamePlayer *speaker = session.game->GetPlayer(kSpeaker);
        for (int update = 0; update < 128; ++update)
        {
            stalls.push_back(Measure([&] { connections->Update(); }));
            if (!speaker || speaker->GetDiffusionListCount() == kLongestList)
                break;
        }
    }
    ReportStalls(state, stalls);
    GamePlayer *speaker = session.game->GetPlayer(kSpeaker);
    state.counters["listed"] = speaker ? double(speaker->GetDiffusionListCount()) : 0.0;
    connections->Connect(String(), 0xFFFF);
    session.manager->RemoveGamePlayer(kSpeaker);
}
BENCHMARK(UpdateWithOneLongestDiffusionList)->Unit(benchmark::kMillisecond)->Iterations(20);

// A serving player relays a client's scene messages to a first-level client, which reads the
// frame's target as its own user: the first user of its link in the user table, where it
// came after 20,000 users of another link. Half a megabyte of scene messages received and
// handled (the bytes handed to the link and the update that routes them), in milliseconds.
void RelayToAFirstLevelClientBehindManyUsers(benchmark::State &state)
{
    constexpr u32 kCrowd = 20000;
    constexpr u32 kListener = 90000;
    constexpr u32 kSender = 90001;
    Session &session = Session::Get();
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    connections->Connect(String(), 0xFFFF);
    connections->SetServing(true);
    QMBINConnection *crowd = connections->CreateConnection();
    crowd->SetOutgoing(false);
    for (u32 id = 1000; id < 1000 + kCrowd; ++id)
        connections->RegisterUser(crowd, id);
    // The crowd's link is not relayed to: only the first-level client is.
    crowd->SetRoles(QMBINConnection::kRoleSystem);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return state.SkipWithError("no socket pair");
    QMBINConnection *listener = connections->CreateConnection(0, pair[0]);
    listener->SetRelayLevel(1);
    connections->RegisterUser(listener, kListener);
    QMBINConnection *sender = connections->CreateConnection();
    sender->SetOutgoing(false);
    sender->SetRelayLevel(2);
    connections->RegisterUser(sender, kSender);
    const std::string record =
        MessageRecordBytes::Record(MessageQueue::kKindSceneEvent, MessageRecordBytes::Word(7), "Ship",
                                   {MessageRecordBytes::StringArgument("onWave")});
    std::string frames;
    while (frames.size() < 512 * 1024)
        frames += qmbinbytes::Frame('B', kSender, 7, record);
    std::vector<Stall> stalls;
    std::vector<char> sink(1 << 16);
    for (auto _ : state)
    {
        stalls.push_back(Measure(
            [&]
            {
                sender->TakeReceived(u32(frames.size()), frames.data());
                connections->Update();
            }));
        // The client reads what was relayed to it; the game forgets what it was given.
        while (listener->SendStep() && listener->HasWork(false))
            while (::recv(pair[1], sink.data(), sink.size(), MSG_DONTWAIT) > 0)
            {
            }
        while (::recv(pair[1], sink.data(), sink.size(), MSG_DONTWAIT) > 0)
        {
        }
        session.game->GetMessageQueue()->Clear();
        if (listener->IsDead())
            return state.SkipWithError("the client's link was given up");
    }
    ReportStalls(state, stalls);
    state.counters["frames_per_update"] = double(frames.size() / (QMBINFrame::kHeaderSize + record.size()));
    connections->SetServing(false);
    connections->Connect(String(), 0xFFFF);
    ::close(pair[1]);
}
BENCHMARK(RelayToAFirstLevelClientBehindManyUsers)->Unit(benchmark::kMillisecond)->Iterations(20);

// A server whose accept queue is full drops every connection attempt: the player connects,
// and a frame later leaves it (network.disconnect). The stall of that leave.
void StallLeavingAServerThatDropsAttempts(benchmark::State &state)
{
    Session &session = Session::Get();
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    u16 port = 0;
    const int full = loopback::Listen(port, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fillers;
    for (int i = 0; i < 16; ++i)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers.push_back(fd);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    }
    std::vector<Stall> stalls;
    for (auto _ : state)
    {
        for (int round = 0; round < 20; ++round)
        {
            connections->Connect(String("127.0.0.1"), port);
            usleep(useconds_t(kFrameSeconds * 1e6));
            stalls.push_back(Measure([&] { connections->Connect(String(), 0xFFFF); }));
        }
    }
    ReportStalls(state, stalls);
    for (int fd : fillers)
        ::close(fd);
    ::close(full);
}
BENCHMARK(StallLeavingAServerThatDropsAttempts)->Unit(benchmark::kMillisecond)->Iterations(1);

// Users of the game, `count` of them from `first` on, remote and carried by `link`.
void AddUsers(Session &session, QMBINConnection *link, u32 first, u32 count)
{
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    for (u32 id = first; id < first + count; ++id)
    {
        session.manager->AddNewGamePlayer(id, 3);
        connections->RegisterUser(link, id);
    }
}

// A serving player whose game has as many users as the argument (carried by another link)
// meets a joined peer that announces 20,000 users at once (a user announce and a scene join
// each), and reads what it is sent. The updates until the peer's frames are handled (at
// most 30 s of them): the longest, and the bytes sent to the peer.
void UpdatesWhileAPeerAnnouncesManyUsers(benchmark::State &state)
{
    constexpr u32 kAnnounced = 20000;
    constexpr double kBudgetSeconds = 30.0;
    Session &session = Session::Get();
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    connections->Connect(String(), 0xFFFF);
    connections->SetServing(true);
    NetworkServerTable *table = Kernel::GetInstance()->GetNetworkServerTable();
    if (NetworkServer *server = table->AddServer(String("127.0.0.1:5354")))
        server->AddSession(String("Default"));
    table->currentServer = NetworkServerTable::GetKey(String("127.0.0.1:5354"));
    table->currentSession = NetworkServerTable::GetKey(String("Default"));
    QMBINConnection *crowd = connections->CreateConnection();
    crowd->SetOutgoing(false);
    crowd->SetRoles(QMBINConnection::kRoleSystem);
    AddUsers(session, crowd, 1000, u32(state.range(0)));
    std::string session1;
    PutU32(session1, session.manager->GetGameIdentifier());
    PutU32(session1, 8);
    session1.append("Default", 8);
    std::string scene;
    PutU32(scene, 3);
    std::string announces;
    for (u32 i = 0; i < kAnnounced; ++i)
        announces += Frame('T', 500000 + i, 1, session1) + Frame('T', 500000 + i, 16, scene);
    std::vector<Stall> stalls;
    std::vector<char> sink(1 << 16);
    u64 sent = 0;
    bool dropped = false;
    for (auto _ : state)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return state.SkipWithError("no socket pair");
        QMBINConnection *peer = connections->CreateConnection(0, pair[0]);
        peer->SetRelayLevel(2);
        peer->TakeReceived(u32(announces.size()), announces.data());
        const auto begin = std::chrono::steady_clock::now();
        while (Seconds(begin) < kBudgetSeconds && !peer->IsDead() &&
               (peer->HasReceivedInput() || peer->GetInput(QMBINConnection::kInputSystem).GetSize()))
        {
            stalls.push_back(Measure([&] { connections->Update(); }));
            session.manager->Update();
            // The peer reads everything it is sent.
            while (peer->HasWork(false) && peer->SendStep())
            {
                ssize_t n = 0;
                while ((n = ::recv(pair[1], sink.data(), sink.size(), MSG_DONTWAIT)) > 0)
                    sent += u64(n);
            }
        }
        dropped = peer->IsDead();
        peer->SetRemoved(true);
        connections->Update();
        ::close(pair[1]);
    }
    ReportStalls(state, stalls);
    state.counters["sent_bytes"] = double(sent);
    state.counters["peer_dropped"] = dropped ? 1.0 : 0.0;
    state.counters["game_users"] = double(session.game->GetUserCount());
    crowd->SetRemoved(true);
    connections->Update();
    session.game->DestroyPendingPlayers(0xFFFFFFFFu);
    connections->SetServing(false);
    connections->Connect(String(), 0xFFFF);
}
BENCHMARK(UpdatesWhileAPeerAnnouncesManyUsers)
    ->ArgName("users")
    ->Arg(1000)
    ->Arg(4096)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A client's link to its server that carries as many users as the first argument goes (with
// as many users of another link among them as the second): the updates (the network's and
// the game manager's) from the one that removes it to the one that destroys the last of its
// users: the longest, their number, and the update that removes the link (the longest of
// them, and the first in the process, whose lists meet fresh memory unless they took it as
// the users came).
void UpdatesRemovingALinkOfManyUsers(benchmark::State &state)
{
    constexpr u32 kMostUpdates = 1000;
    Session &session = Session::Get();
    QMBINConnectionManager *connections = session.network->GetQMBINConnectionManager();
    connections->Connect(String(), 0xFFFF);
    std::vector<Stall> stalls;
    std::vector<Stall> removals;
    u32 updates = 0;
    const u32 users = u32(state.range(0));
    const u32 others = u32(state.range(1));
    QMBINConnection *other = connections->CreateConnection();
    for (auto _ : state)
    {
        QMBINConnection *link = connections->CreateConnection();
        // The other link's users come among the link's, each after as many of them.
        for (u32 done = 0, next = 0; done < users; done = next)
        {
            next = others ? done + users / others : users;
            AddUsers(session, link, 1000 + done, (next > users ? users : next) - done);
            if (others)
                AddUsers(session, other, 500000 + done, 1);
        }
        // Users that earlier benchmarks' links left are destroyed before the measure.
        session.game->DestroyPendingPlayers(0xFFFFFFFFu);
        link->SetRemoved(true);
        for (updates = 0; updates < kMostUpdates; ++updates)
        {
            const Stall stall = Measure(
                [&]
                {
                    connections->Update();
                    session.manager->Update();
                });
            stalls.push_back(stall);
            if (updates == 0)
                removals.push_back(stall);
            if (session.game->GetPendingPlayerCount() == 0)
                break;
        }
        if (session.game->GetPlayer(1000) || session.game->GetPendingPlayerCount())
            return state.SkipWithError("the link's users stayed");
        if (others && !session.game->GetPlayer(500000))
            return state.SkipWithError("the other link's users left");
    }
    ReportStalls(state, stalls);
    double removal = 0.0;
    double removalProcessor = 0.0;
    for (const Stall &stall : removals)
    {
        removal = stall.real > removal ? stall.real : removal;
        removalProcessor = stall.processor > removalProcessor ? stall.processor : removalProcessor;
    }
    state.counters["removal_ms"] = removal * 1000.0;
    state.counters["removal_cpu_ms"] = removalProcessor * 1000.0;
    state.counters["first_removal_cpu_ms"] = removals.empty() ? 0.0 : removals[0].processor * 1000.0;
    state.counters["updates"] = double(updates + 1);
    other->SetRemoved(true);
    connections->Update();
    session.game->DestroyPendingPlayers(0xFFFFFFFFu);
    session.game->DestroyPendingPlayers(0xFFFFFFFFu);
}
BENCHMARK(UpdatesRemovingALinkOfManyUsers)
    ->ArgNames({"users", "others"})
    ->Args({10000, 0})
    ->Args({20000, 0})
    ->Args({20000, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
} // namespace
