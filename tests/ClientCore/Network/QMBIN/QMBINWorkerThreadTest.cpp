// The multiplayer worker thread beside the main thread of a serving player: peers on real
// loopback sockets send messages as fast as they can while the main thread adds and removes
// thousands of users. What reaches the game's queue is only ever for this player's own
// user, and nothing the main thread frees is read by the worker.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"

using namespace qmbintest;
using MessageRecordBytes::NumberArgument;
using MessageRecordBytes::StringArgument;

namespace qmbinworker
{
constexpr u32 kScene = 6;
// The users the main thread adds and removes, and each round's count of them.
constexpr u32 kFirstChurned = 1000;
constexpr u32 kChurned = 2000;
constexpr int kRounds = 2;
constexpr int kPeers = 3;

std::string Frame(char letter, u32 id1, u32 id2, const std::string &payload)
{
    return "SMN3" + std::string(1, letter) + Word(u32(payload.size())) + Word(id1) + Word(id2) + payload;
}

std::string UserEventFor(u32 user)
{
    return MessageRecordBytes::Record(MessageQueue::kKindUserEvent, Word(user), "Ship",
                                      {StringArgument("onHit"), NumberArgument(2.0f)});
}

std::string SceneEventFor(u32 scene)
{
    return MessageRecordBytes::Record(MessageQueue::kKindSceneEvent, Word(scene), "Ship",
                                      {StringArgument("onWave")});
}

// A peer on its own thread: connects, joins the game as its own user (a scene join about it,
// so that it is kept), then sends its batch of frames over and over and reads whatever the
// server relays to it, until asked to stop.
class FloodingPeer
{
  public:
    FloodingPeer(u16 port, u32 self, const std::string &frames) : batch(frames)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address;
        std::memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string join = SystemFrame('S', self, QMBINFrame::kSceneJoin, Word(0));
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
                    ::send(fd, join.data(), join.size(), MSG_NOSIGNAL) == ssize_t(join.size());
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        thread = std::thread([this] { Run(); });
    }
    ~FloodingPeer()
    {
        stop = true;
        thread.join();
        ::close(fd);
    }
    bool connected = false;
    std::atomic<u64> sent{0};

  private:
    void Run()
    {
        std::vector<char> sink(1 << 16);
        size_t at = 0;
        while (!stop && connected)
        {
            const ssize_t n = ::send(fd, batch.data() + at, batch.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
            {
                sent += u64(n);
                at = (at + size_t(n)) % batch.size();
            }
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            while (::recv(fd, sink.data(), sink.size(), MSG_DONTWAIT) > 0)
            {
            }
            if (n < 0)
                std::this_thread::yield();
        }
    }
    std::string batch;
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class QMBINWorkerThreadTest : public GameFixture
{
  protected:
    // Takes the records the update delivered to the game's queue; each must be a user event
    // for this player's own user. Answers how many there were.
    u32 TakeDeliveries()
    {
        MessageQueue *queue = game->GetMessageQueue();
        const Buffer &records = queue->GetRecords();
        u32 count = 0;
        for (u32 at = 0; at + 7 <= records.GetSize(); ++count)
        {
            const u8 *record = records.GetData() + at;
            const u32 size = 2u + (record[0] | u32(record[1]) << 8);
            u32 target = 0;
            std::memcpy(&target, record + 3, 4);
            EXPECT_EQ(record[2], MessageQueue::kKindUserEvent);
            if (target != local)
                ADD_FAILURE() << "a record for user " << target << ", who is not this player's";
            at += size;
        }
        queue->Clear();
        return count;
    }
};
} // namespace qmbinworker

using qmbinworker::QMBINWorkerThreadTest;

TEST_F(QMBINWorkerThreadTest, PeersFloodingMessagesWhileUsersComeAndGoReachOnlyThisPlayersUser)
{
    using namespace qmbinworker;
    const u16 port = FreePort();
    ASSERT_TRUE(connections->StartServer(port));
    // The serving player's own user takes its ID from the server's counter.
    connections->Update();
    local = game->GetDefaultUserID();
    ASSERT_EQ(game->GetPlayer(local)->GetSceneID(), kScene);
    // Each peer speaks as a user of its own.
    const struct
    {
        const char *what;
        std::string (*frame)(u32 sender, u32 i, u32 own);
    } cases[] = {
        {"user messages for this player's user and for the users that come and go",
         [](u32 sender, u32 i, u32 own)
         {
             const u32 target = i % 2 ? own : kFirstChurned + i * 31 % kChurned;
             return Frame('M', sender, target, UserEventFor(target));
         }},
        {"scene messages",
         [](u32 sender, u32, u32) { return Frame('B', sender, kScene, SceneEventFor(kScene)); }},
        {"broadcasts", [](u32 sender, u32, u32) { return Frame('C', sender, 0, SceneEventFor(kScene)); }},
    };
    u32 sender = 50000;
    for (const auto &c : cases)
    {
        std::vector<std::unique_ptr<FloodingPeer>> peers;
        for (u32 p = 0; p < kPeers; ++p, ++sender)
        {
            std::string batch;
            for (u32 i = 0; i < 128; ++i)
                batch += c.frame(sender, i, local);
            peers.emplace_back(new FloodingPeer(port, sender, batch));
            ASSERT_TRUE(peers.back()->connected) << c.what;
        }
        // The main thread adds the users of a round in the scene of the messages, then
        // removes them, updating the network between batches as a frame would.
        u32 delivered = 0;
        for (int round = 0; round < kRounds; ++round)
        {
            for (int leaving = 0; leaving < 2; ++leaving)
            {
                for (u32 id = kFirstChurned; id < kFirstChurned + kChurned; ++id)
                {
                    if (leaving)
                        manager->RemoveGamePlayer(id);
                    else
                        manager->AddNewGamePlayer(id, kScene);
                    if (id % 256 == 0)
                    {
                        network.Update();
                        delivered += TakeDeliveries();
                    }
                }
            }
        }
        network.Update();
        delivered += TakeDeliveries();
        u64 sent = 0;
        for (const auto &peer : peers)
            sent += peer->sent.load();
        peers.clear();
        EXPECT_GT(sent, 0u) << c.what;
        EXPECT_GT(delivered, 0u) << c.what << ": what the peers sent for this player's user arrived";
        for (u32 id = kFirstChurned; id < kFirstChurned + kChurned; ++id)
            ASSERT_EQ(game->GetPlayer(id), nullptr) << c.what << ": user " << id << " left";
    }
    connections->StopThread();
}
