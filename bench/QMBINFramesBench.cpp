// 100,000 'M' frames sent by a client process over loopback to this process's serving
// player, until the last record is in the server game's message queue, beside a plain TCP
// socket pair between the same two processes moving the same bytes. Frames per second of
// both and their ratio; the goal: at least 0.5x.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchTempFolder.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
constexpr u32 kFrames = 100000;
// The serving player's own user: the first ID its counter gives.
constexpr u32 kServerUser = 6;
constexpr u32 kSender = 7;

double Seconds(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void PutU32(std::string &out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

// One user event record for the server's user: model "Ship", handler "onHit", a number.
std::string Record()
{
    std::string body;
    body.push_back(char(MessageQueue::kKindUserEvent));
    PutU32(body, kServerUser);
    PutU32(body, 5);
    body.append("Ship", 5);
    body.push_back(2);
    body.push_back(char(MessageQueue::kTagString));
    PutU32(body, 6);
    body.append("onHit", 6);
    body.push_back(char(MessageQueue::kTagNumber));
    PutU32(body, 0x40E00000u);
    return std::string{char(body.size()), char(body.size() >> 8)} + body;
}

std::string Frames(const std::string &record)
{
    std::string frame = "SMN3M";
    PutU32(frame, u32(record.size()));
    PutU32(frame, kSender);
    PutU32(frame, kServerUser);
    frame += record;
    std::string all;
    all.reserve(frame.size() * kFrames);
    for (u32 i = 0; i < kFrames; ++i)
        all += frame;
    return all;
}

int Connect(u16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 ? fd : -1;
}

// The client process: for each port read from `ports`, connects and sends all the bytes.
void RunSender(int ports, const std::string &bytes)
{
    u16 port = 0;
    while (::read(ports, &port, sizeof(port)) == ssize_t(sizeof(port)) && port)
    {
        const int fd = Connect(port);
        for (size_t sent = 0; fd >= 0 && sent < bytes.size();)
        {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        // Held open until the reader is done, as a player's link would be.
        char ignored;
        if (fd >= 0)
        {
            ::recv(fd, &ignored, 1, 0);
            ::close(fd);
        }
    }
}

void ReceiveFramesIntoTheServersQueue(benchmark::State &state)
{
    const std::string record = Record();
    const std::string bytes = Frames(record);
    int ports[2];
    if (::pipe(ports) != 0)
        return state.SkipWithError("no pipe");
    // The sender is forked before the kernel starts any thread.
    const pid_t sender = fork();
    if (sender == 0)
    {
        ::close(ports[1]);
        RunSender(ports[0], bytes);
        _exit(0);
    }
    ::close(ports[0]);

    const BenchTempFolder temp("qmbin-bench");
    const std::string &folder = temp.Path();
    Kernel *kernel = Kernel::GetInstance();
    GameContext::Install(*kernel);
    kernel->Init(1);
    kernel->SetDataPath(String((folder + "/").c_str()));
    Game *game = Game::Create();
    GameManager *manager = new GameManager();
    NetworkManager *network = new NetworkManager();
    network->Init(kernel, manager);
    manager->SetNetworkManager(network);
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    QMBINConnectionManager *connections = network->GetQMBINConnectionManager();
    MessageQueue *queue = game->GetMessageQueue();
    const u64 expected = u64(record.size()) * kFrames;

    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        // The engine: the serving player's update until every record is queued.
        u16 port = 0;
        ::close(loopback::Listen(port));
        ok = ok && connections->StartServer(port);
        connections->Update();
        ok = ok && game->GetDefaultUserID() == kServerUser;
        auto begin = std::chrono::steady_clock::now();
        ok = ok && ::write(ports[1], &port, sizeof(port)) == ssize_t(sizeof(port));
        while (ok && queue->GetRecords().GetSize() < expected)
        {
            network->Update();
            ok = Seconds(begin) < 120.0;
        }
        engineSeconds += Seconds(begin);
        ok = ok && queue->GetRecords().GetSize() == expected;
        connections->Reset();

        // The same bytes over a plain socket pair between the same processes.
        const int listener = loopback::Listen(port);
        begin = std::chrono::steady_clock::now();
        ok = ok && ::write(ports[1], &port, sizeof(port)) == ssize_t(sizeof(port));
        const int fd = ok ? ::accept(listener, nullptr, nullptr) : -1;
        std::string buffer(1 << 16, '\0');
        size_t received = 0;
        while (fd >= 0 && received < bytes.size())
        {
            const ssize_t n = ::recv(fd, &buffer[0], buffer.size(), 0);
            if (n <= 0)
                break;
            received += size_t(n);
        }
        plainSeconds += Seconds(begin);
        ok = ok && received == bytes.size();
        if (fd >= 0)
            ::close(fd);
        ::close(listener);
    }
    const u16 done = 0;
    if (::write(ports[1], &done, sizeof(done)) != ssize_t(sizeof(done)))
        ok = false;
    ::close(ports[1]);
    waitpid(sender, nullptr, 0);
    if (!ok)
        state.SkipWithError("a transfer failed");
    const double frames = double(kFrames) * double(state.iterations());
    state.counters["engine_frames_per_s"] = engineSeconds > 0.0 ? frames / engineSeconds : 0.0;
    state.counters["plain_frames_per_s"] = plainSeconds > 0.0 ? frames / plainSeconds : 0.0;
    state.counters["ratio"] = engineSeconds > 0.0 ? plainSeconds / engineSeconds : 0.0;

    delete manager;
    delete network;
    game->Release();
    kernel->Shutdown();
}
// One run: the server's own user takes its ID once.
BENCHMARK(ReceiveFramesIntoTheServersQueue)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
