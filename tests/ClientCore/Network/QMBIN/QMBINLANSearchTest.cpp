// The LAN server search: the echo request's bytes and checksums, and searches of the
// loopback network (the local address given through the seam as 127.0.0.1, so every host
// tried is 127.0.0.x) for a peer that answers the hello, one that never answers, none at
// all, and from a public address.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/QMBIN/QMBINTestGame.h"

using namespace qmbintest;

TEST(QMBINLANSearch, TheEchoRequestAndItsChecksums)
{
    // RFC 1071's own example, an odd length, a sum that folds twice, all zeros and all ones.
    const struct
    {
        std::string bytes;
        u16 sum;
    } ranges[] = {
        {std::string("\x00\x01\xf2\x03\xf4\xf5\xf6\xf7", 8), u16(~0xddf2)},
        {std::string("\x01\x02\x03", 3), u16(~(0x0102 + 0x0300))},
        {std::string("\xff\xff\xff\xff\x00\x01", 6), u16(~0x0001)},
        {std::string(4, '\0'), 0xffff},
        {std::string(), 0xffff},
    };
    for (const auto &r : ranges)
        EXPECT_EQ(QMBINConnectionManager::ComputeInternetChecksum(
                      reinterpret_cast<const u8 *>(r.bytes.data()), u32(r.bytes.size())),
                  r.sum)
            << r.bytes.size() << " bytes";

    u8 packet[QMBINConnectionManager::kEchoRequestSize];
    QMBINConnectionManager::BuildEchoRequest(0x7F000001u, 0x7F000005u, 1.5f, packet);
    const u8 expected[32] = {0x45, 0, 0, 32, 0, 1, 0, 0, 100,  1,    0, 0, 127, 0, 0,    1,
                             127,  0, 0, 5,  8, 0, 0, 0, 0x80, 0x06, 0, 0, 0,   0, 0xC0, 0x3F};
    for (u32 i = 0; i < 32; ++i)
    {
        if (i == 10 || i == 11 || i == 22 || i == 23)
            continue;
        EXPECT_EQ(packet[i], expected[i]) << "byte " << i;
    }
    // Each checksum makes its range sum to all ones.
    EXPECT_EQ(QMBINConnectionManager::ComputeInternetChecksum(packet, 20), 0);
    EXPECT_EQ(QMBINConnectionManager::ComputeInternetChecksum(packet + 20, 12), 0);
}

namespace
{
// A peer on 127.0.0.1 that accepts and, when asked, answers whatever it is sent.
class LANPeer
{
  public:
    explicit LANPeer(bool answers) : answers(answers)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        port = FreePort();
        sockaddr_in address;
        std::memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(fd, 16);
        worker = std::thread([this] { Serve(); });
    }
    ~LANPeer()
    {
        stop = true;
        worker.join();
        ::close(fd);
    }
    u16 port = 0;
    std::atomic<int> hellos{0};

  private:
    void Serve()
    {
        while (!stop)
        {
            pollfd entry = {fd, POLLIN, 0};
            if (::poll(&entry, 1, 10) <= 0)
                continue;
            const int peer = ::accept(fd, nullptr, nullptr);
            char bytes[64];
            pollfd in = {peer, POLLIN, 0};
            if (::poll(&in, 1, 500) > 0 && ::recv(peer, bytes, sizeof(bytes), 0) > 0)
            {
                ++hellos;
                if (answers)
                    ::send(peer, bytes, 1, MSG_NOSIGNAL);
            }
            ::close(peer);
        }
    }
    bool answers;
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};

class QMBINLANSearchTest : public GameFixture
{
  protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        environment = network.GetEnvironment();
        QMBINConnectionManager::SetLANAddressForTests(0x7F000001u);
    }
    void TearDown() override
    {
        connections->StopThread();
        QMBINConnectionManager::SetLANAddressForTests(0);
        GameFixture::TearDown();
    }
    // Frames until the search is over (the status leaves 1), at most `seconds`.
    bool Searched(int seconds)
    {
        for (int i = 0; i < seconds * 200 && environment->status == 1; ++i)
        {
            network.Update();
            usleep(5000);
        }
        return environment->status != 1;
    }
    NetworkEnvironment *environment = nullptr;
};
} // namespace

TEST_F(QMBINLANSearchTest, TheFirstHostThatAnswersTheHelloIsEnteredAndTheSearchEnds)
{
    LANPeer peer(true);
    kernel->SearchForServers(peer.port);
    EXPECT_EQ(environment->status, 1u);
    EXPECT_EQ(kernel->GetNetworkServerTable()->status, 1u);
    ASSERT_TRUE(Searched(20));
    EXPECT_EQ(environment->status, 3u);
    EXPECT_EQ(connections->GetLANSearchPort(), -1);
    // This player's own address: its echo needs no packet.
    EXPECT_EQ(connections->GetLANSearchTried(), 0x7F000001u);
    EXPECT_GE(peer.hellos.load(), 1);
    const NetworkHost *record = environment->FindServer(NetworkServerTable::GetKey(String("127.0.0.1")));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->host.GetBuffer(), "127.0.0.1");
    EXPECT_STREQ(record->name.GetBuffer(), "127.0.0.1");
    EXPECT_STREQ(record->session.GetBuffer(), "Default");
    EXPECT_EQ(record->port, peer.port);
    network.Update();
    EXPECT_NE(kernel->GetNetworkServerTable()->FindServer(NetworkServerTable::GetKey(String("127.0.0.1"))),
              nullptr);
    EXPECT_EQ(kernel->GetNetworkServerTable()->status, 3u);
}

TEST_F(QMBINLANSearchTest, APeerThatNeverAnswersIsNotEnteredAndTheSearchEndsAfterTheLastHost)
{
    LANPeer silent(false);
    kernel->SearchForServers(silent.port);
    ASSERT_TRUE(Searched(60));
    EXPECT_EQ(environment->status, 3u);
    EXPECT_EQ(environment->GetServerCount(), 0u);
    EXPECT_EQ(silent.hellos.load(), 1) << "asked once";
    EXPECT_EQ(connections->GetLANSearchTried(), 0x7F0000F6u) << "the last host is 246";
}

TEST_F(QMBINLANSearchTest, APublicAddressTriesNoHostAndADroppedStatusDropsTheSearch)
{
    QMBINConnectionManager::SetLANAddressForTests(0x50010203u);
    kernel->SearchForServers(FreePort());
    ASSERT_TRUE(Searched(20));
    EXPECT_EQ(environment->status, 3u);
    EXPECT_EQ(connections->GetLANSearchTried(), 0u);

    // A disconnection during a search cancels it and leaves the status at none.
    QMBINConnectionManager::SetLANAddressForTests(0x7F000001u);
    LANPeer silent(false);
    kernel->SearchForServers(silent.port);
    kernel->NetworkDisconnect();
    for (int i = 0; i < 100 && connections->GetLANSearchPort() != -1; ++i)
        usleep(5000);
    EXPECT_EQ(connections->GetLANSearchPort(), -1);
    EXPECT_EQ(connections->GetLANSearchHost(), 1u);
    network.Update();
    EXPECT_EQ(environment->status, 0u);
    EXPECT_EQ(kernel->GetNetworkServerTable()->status, 0u);
}
