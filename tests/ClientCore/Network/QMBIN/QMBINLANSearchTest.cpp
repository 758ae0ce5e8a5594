// The LAN server search: the echo request's bytes and checksums, and searches of the
// loopback network (the local address given through the seam as 127.0.0.1, so every host
// tried is 127.0.0.x) for a peer that answers the hello, one that never answers, none at
// all, and from a public address. Then the same search with the real interface list, in a
// network namespace that holds only the loopback interface: the echoes it sends, byte for
// byte, and a serving player in another process found as its first host.
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/QMBIN/QMBINPlayerProcess.h"
#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

using namespace qmbintest;

// On the tablet the first interface is the network's; on a desktop the first is the
// loopback one, which kept the search on this machine.
TEST(QMBINLANSearch, TheLocalAddressIsTheFirstUpInterfaceThatIsNotLoopback)
{
    struct Interface
    {
        const char *name;
        int family;
        u32 address;
        u32 flags;
    };
    const u32 up = IFF_UP | IFF_RUNNING;
    const struct
    {
        const char *what;
        std::vector<Interface> list;
        u32 chosen;
    } cases[] = {
        {"loopback first, then the network",
         {{"lo", AF_INET, 0x7F000001u, up | IFF_LOOPBACK}, {"eth0", AF_INET, 0xC0A80105u, up}},
         0xC0A80105u},
        {"an interface that is down is passed over",
         {{"lo", AF_INET, 0x7F000001u, up | IFF_LOOPBACK},
          {"eth0", AF_INET, 0x0A000002u, 0},
          {"wlan0", AF_INET, 0x0A010203u, up}},
         0x0A010203u},
        {"IPv6 entries are passed over",
         {{"eth0", AF_INET6, 0, up},
          {"lo", AF_INET, 0x7F000001u, up | IFF_LOOPBACK},
          {"eth0", AF_INET, 0xAC100001u, up}},
         0xAC100001u},
        {"loopback when there is nothing else",
         {{"lo", AF_INET, 0x7F000001u, up | IFF_LOOPBACK}},
         0x7F000001u},
        {"nothing up", {{"eth0", AF_INET, 0x0A000002u, 0}}, 0xFFFFFFFFu},
        {"no interface", {}, 0xFFFFFFFFu},
    };
    for (const auto &c : cases)
    {
        std::vector<ifaddrs> entries(c.list.size());
        std::vector<sockaddr_in6> addresses(c.list.size());
        for (size_t i = 0; i < c.list.size(); ++i)
        {
            std::memset(&entries[i], 0, sizeof(ifaddrs));
            std::memset(&addresses[i], 0, sizeof(sockaddr_in6));
            sockaddr_in *ipv4 = reinterpret_cast<sockaddr_in *>(&addresses[i]);
            ipv4->sin_family = sa_family_t(c.list[i].family);
            ipv4->sin_addr.s_addr = htonl(c.list[i].address);
            entries[i].ifa_name = const_cast<char *>(c.list[i].name);
            entries[i].ifa_flags = c.list[i].flags;
            entries[i].ifa_addr = reinterpret_cast<sockaddr *>(&addresses[i]);
            entries[i].ifa_next = i + 1 < c.list.size() ? &entries[i + 1] : nullptr;
        }
        EXPECT_EQ(QMBINConnectionManager::PickLocalAddress(entries.empty() ? nullptr : entries.data()),
                  c.chosen)
            << c.what;
    }
}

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
// A peer on a loopback address that accepts and, when asked, answers whatever it is sent.
class LANPeer
{
  public:
    explicit LANPeer(bool answers, u32 host = INADDR_LOOPBACK) : answers(answers)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        port = FreePort();
        sockaddr_in address;
        std::memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(host);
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
        QMBINConnectionManager::SetLocalAddressForTests(0x7F000001u);
    }
    void TearDown() override
    {
        connections->StopThread();
        QMBINConnectionManager::SetLocalAddressForTests(0);
        GameFixture::TearDown();
    }
    // Frames until the search is over (the status leaves 1), at most `seconds` and at least the
    // tests' bound.
    bool Searched(int seconds)
    {
        return testwait::Until([&] { return environment->status != 1; }, [&] { network.Update(); },
                               std::max(double(seconds), testwait::kSeconds), 5000);
    }
    // The search ended with the server "host" on the port in the environment and, from the
    // next frame on, in the kernel's table.
    void ExpectEntered(const char *host, u16 port)
    {
        EXPECT_EQ(environment->status, 3u);
        EXPECT_EQ(connections->GetLANSearchPort(), -1);
        const NetworkHost *record = environment->FindServer(NetworkServerTable::GetKey(String(host)));
        ASSERT_NE(record, nullptr) << host;
        EXPECT_STREQ(record->host.GetBuffer(), host);
        EXPECT_STREQ(record->name.GetBuffer(), host);
        EXPECT_STREQ(record->session.GetBuffer(), "Default");
        EXPECT_EQ(record->port, port);
        network.Update();
        EXPECT_NE(kernel->GetNetworkServerTable()->FindServer(NetworkServerTable::GetKey(String(host))),
                  nullptr);
        EXPECT_EQ(kernel->GetNetworkServerTable()->status, 3u);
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
    // This player's own address: its echo needs no packet.
    EXPECT_EQ(connections->GetLANSearchTried(), 0x7F000001u);
    EXPECT_GE(peer.hellos.load(), 1);
    ExpectEntered("127.0.0.1", peer.port);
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
    QMBINConnectionManager::SetLocalAddressForTests(0x50010203u);
    // A search first forgets the servers of both tables and the connection state.
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    ASSERT_NE(environment->AddServer(NetworkServerTable::GetKey(String("127.0.0.9:5354"))), nullptr);
    ASSERT_NE(table->AddServer(String("127.0.0.9:5354")), nullptr);
    environment->currentServerKey = environment->currentSessionKey = 5;
    environment->serverState = environment->sessionState = 2;
    kernel->SearchForServers(FreePort());
    EXPECT_EQ(environment->GetServerCount(), 0u);
    EXPECT_EQ(table->keys.count, 0u);
    EXPECT_EQ(environment->currentServerKey + environment->currentSessionKey, 0u);
    EXPECT_EQ(environment->serverState + environment->sessionState, 0u);
    EXPECT_EQ(environment->status, 1u);
    EXPECT_EQ(table->status, 1u);
    ASSERT_TRUE(Searched(20));
    EXPECT_EQ(environment->status, 3u);
    EXPECT_EQ(connections->GetLANSearchTried(), 0u);

    // A disconnection during a search cancels it and leaves the status at none.
    QMBINConnectionManager::SetLocalAddressForTests(0x7F000001u);
    LANPeer silent(false);
    kernel->SearchForServers(silent.port);
    kernel->NetworkDisconnect();
    testwait::Until([&] { return connections->GetLANSearchPort() == -1; });
    EXPECT_EQ(connections->GetLANSearchPort(), -1);
    EXPECT_EQ(connections->GetLANSearchHost(), 1u);
    network.Update();
    EXPECT_EQ(environment->status, 0u);
    EXPECT_EQ(kernel->GetNetworkServerTable()->status, 0u);
}

namespace
{
// Set in the process that runs inside the namespace.
constexpr const char *kInsideNamespace = "QEL_LOOPBACK_NAMESPACE";

bool WriteSystemFile(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const ssize_t length = ssize_t(std::strlen(text));
    const bool written = ::write(fd, text, size_t(length)) == length;
    ::close(fd);
    return written;
}

// In the child, before this binary starts again: a network namespace of its own (as root,
// or as this user's root in a user namespace of its own) whose loopback interface is up.
// What fails is printed, for the skip message.
bool EnterLoopbackNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0)
    {
        const int asRoot = errno;
        const unsigned user = unsigned(::getuid());
        const unsigned group = unsigned(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        {
            std::printf("this user cannot make a network namespace: unshare(CLONE_NEWNET) failed (%s) and "
                        "so did unshare(CLONE_NEWUSER | CLONE_NEWNET) (%s); it needs root or unprivileged "
                        "user namespaces\n",
                        std::strerror(asRoot), std::strerror(errno));
            return false;
        }
        char map[64];
        std::snprintf(map, sizeof(map), "0 %u 1", user);
        bool mapped = WriteSystemFile("/proc/self/uid_map", map);
        std::snprintf(map, sizeof(map), "0 %u 1", group);
        mapped = mapped && WriteSystemFile("/proc/self/setgroups", "deny") &&
                 WriteSystemFile("/proc/self/gid_map", map);
        if (!mapped)
        {
            std::printf("the user namespace's identities cannot be mapped (%s)\n", std::strerror(errno));
            return false;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request;
    std::memset(&request, 0, sizeof(request));
    std::strcpy(request.ifr_name, "lo");
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (!up)
        std::printf("the namespace's loopback interface cannot be brought up (%s)\n", std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return up;
}

// Runs the hidden case `name` of this suite in a new process of this binary inside a
// network namespace that holds only the loopback interface; skips, saying why, when this
// user cannot make one.
void RunInLoopbackNamespace(const char *name)
{
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    TestTempDir dir;
    Child inside;
    inside.Start({self, std::string("--gtest_filter=QMBINLANSearchTest.DISABLED_") + name,
                  "--gtest_also_run_disabled_tests"},
                 dir.Path() + "/inside.log", {std::string(kInsideNamespace) + "=1", "ALSOFT_DRIVERS=null"},
                 EnterLoopbackNamespace);
    const int code = inside.Wait(240);
    const std::string text = inside.Text();
    if (code == Child::kNotPrepared)
        GTEST_SKIP() << "no network namespace with only the loopback interface: " << text;
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << "the case ran and passed:\n" << text;
}

// Whether this thread (and the threads it starts) may open raw sockets.
bool SetRawSocketRight(bool allowed)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    if (allowed)
        data[0].effective |= 1u << CAP_NET_RAW;
    else
        data[0].effective &= ~(1u << CAP_NET_RAW);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Every ICMP echo request with the search's identifier that the loopback interface carries,
// as its bytes (IPv4 header included), in order.
class EchoRecorder
{
  public:
    EchoRecorder()
    {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK, IPPROTO_ICMP);
        if (fd < 0)
            return;
        // Room for the whole walk, requests and replies, should the worker fall behind.
        const int bytes = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
        worker = std::thread([this] { Record(); });
    }
    ~EchoRecorder() { Stop(); }
    bool IsOpen() const { return fd >= 0; }
    // The requests recorded; recording ends.
    const std::vector<std::string> &Stop()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        return requests;
    }

  private:
    // Records until Stop, then takes what the socket still holds: every request sent before
    // Stop was called lies there by then (loopback delivers as it sends), however far behind
    // the worker was on a loaded machine.
    void Record()
    {
        for (;;)
        {
            const bool last = stop;
            pollfd entry = {fd, POLLIN, 0};
            if (::poll(&entry, 1, last ? 0 : 10) <= 0)
            {
                if (last)
                    return;
                continue;
            }
            char packet[256];
            const ssize_t n = ::recv(fd, packet, sizeof(packet), 0);
            const size_t header = n > 0 ? size_t(packet[0] & 0x0F) * 4 : 0;
            if (n >= ssize_t(header + 8) && packet[header] == 8 && u8(packet[header + 4]) == 0x80 &&
                packet[header + 5] == 0x06)
                requests.emplace_back(packet, size_t(n));
        }
    }
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
    std::vector<std::string> requests;
};
} // namespace

TEST_F(QMBINLANSearchTest, InANamespaceTheServingPlayerIsTheFirstHost)
{
    RunInLoopbackNamespace("TheServingPlayerIsTheFirstHost");
}

TEST_F(QMBINLANSearchTest, InANamespaceTheEchoesWalkTheHostsWithout127)
{
    RunInLoopbackNamespace("TheEchoesWalkTheHostsWithout127");
}

TEST_F(QMBINLANSearchTest, InANamespaceEchoesNeedTheRightToOpenARawSocket)
{
    RunInLoopbackNamespace("EchoesNeedTheRightToOpenARawSocket");
}

TEST_F(QMBINLANSearchTest, DISABLED_TheServingPlayerIsTheFirstHost)
{
    if (!std::getenv(kInsideNamespace))
        GTEST_SKIP() << "runs inside the network namespace that its outer case makes";
    QMBINConnectionManager::SetLocalAddressForTests(0);
    EXPECT_EQ(QMBINConnectionManager::GetLocalAddress(), 0x7F000001u) << "the interface list holds only lo";
    TestTempDir dir;
    const u16 port = FreePort();
    Child server;
    server.Start({QEL_QMBIN_PLAYER, "server", std::to_string(port), "30", PlayerPack(dir.Path())},
                 dir.Path() + "/server.log");
    ASSERT_TRUE(server.WaitFor("Server created on port " + std::to_string(port))) << server.Text();

    kernel->SearchForServers(port);
    ASSERT_TRUE(Searched(20));
    // This player's own address comes first, and its echo needs no packet.
    EXPECT_EQ(connections->GetLANSearchTried(), 0x7F000001u);
    ExpectEntered("127.0.0.1", port);
}

TEST_F(QMBINLANSearchTest, DISABLED_TheEchoesWalkTheHostsWithout127)
{
    if (!std::getenv(kInsideNamespace))
        GTEST_SKIP() << "runs inside the network namespace that its outer case makes";
    QMBINConnectionManager::SetLocalAddressForTests(0);
    EchoRecorder recorder;
    ASSERT_TRUE(recorder.IsOpen()) << "the namespace's root may open raw sockets";
    kernel->SearchForServers(FreePort());
    ASSERT_TRUE(Searched(180));
    EXPECT_EQ(environment->status, 3u);
    EXPECT_EQ(environment->GetServerCount(), 0u);
    EXPECT_EQ(connections->GetLANSearchTried(), 0x7F0000F6u);
    const std::vector<std::string> &requests = recorder.Stop();
    ASSERT_FALSE(requests.empty());

    // The first request as the loopback interface carried it.
    const std::string &first = requests[0];
    ASSERT_EQ(first.size(), 32u);
    const struct
    {
        u32 offset;
        u8 value;
    } bytes[] = {{0, 0x45}, {1, 0},  {2, 0},    {3, 32}, {4, 0},     {5, 1},     {6, 0},    {7, 0},
                 {8, 100},  {9, 1},  {12, 127}, {13, 0}, {14, 0},    {15, 1},    {16, 127}, {17, 0},
                 {18, 0},   {19, 2}, {20, 8},   {21, 0}, {24, 0x80}, {25, 0x06}, {26, 0},   {27, 0}};
    for (const auto &b : bytes)
        EXPECT_EQ(u8(first[b.offset]), b.value) << "byte " << b.offset;
    const u8 *raw = reinterpret_cast<const u8 *>(first.data());
    EXPECT_EQ(QMBINConnectionManager::ComputeInternetChecksum(raw, 20), 0);
    EXPECT_EQ(QMBINConnectionManager::ComputeInternetChecksum(raw + 20, 12), 0);

    // Each host from 2 to 246 gets its echo in turn (a second attempt repeats one), from this
    // player's own address, which needs none; 128 follows 126.
    std::vector<int> walk;
    for (const std::string &request : requests)
    {
        EXPECT_EQ(request.substr(12, 7), std::string("\x7f\x00\x00\x01\x7f\x00\x00", 7));
        if (walk.empty() || walk.back() != u8(request[19]))
            walk.push_back(u8(request[19]));
    }
    EXPECT_EQ(std::count(walk.begin(), walk.end(), 127), 0) << "127 is never tried";
    const auto at126 = std::find(walk.begin(), walk.end(), 126);
    ASSERT_NE(at126, walk.end());
    ASSERT_NE(at126 + 1, walk.end());
    EXPECT_EQ(at126[1], 128);
    std::vector<int> expected;
    for (int host = 2; host <= 246; ++host)
        if (host != 127)
            expected.push_back(host);
    EXPECT_EQ(walk, expected);
}

TEST_F(QMBINLANSearchTest, DISABLED_EchoesNeedTheRightToOpenARawSocket)
{
    if (!std::getenv(kInsideNamespace))
        GTEST_SKIP() << "runs inside the network namespace that its outer case makes";
    // Echoes are answered, then ignored, with the right; without it every echo passes.
    const char *ignore = "/proc/sys/net/ipv4/icmp_echo_ignore_all";
    const struct
    {
        bool right;
        const char *ignored;
        f32 low, high;
    } echoes[] = {
        {true, "0", 0.0f, 0.25f},
        {true, "1", -1.0f, -1.0f},
        {false, "1", 1.0f, 1.0f},
    };
    for (const auto &c : echoes)
    {
        ASSERT_TRUE(SetRawSocketRight(c.right));
        ASSERT_TRUE(WriteSystemFile(ignore, c.ignored));
        const f32 seconds = connections->Ping(0x7F000001u, 0x7F000002u, 250);
        EXPECT_GE(seconds, c.low) << c.right << " " << c.ignored;
        EXPECT_LE(seconds, c.high) << c.right << " " << c.ignored;
    }
    EXPECT_EQ(connections->Ping(0x7F000001u, 0x7F000001u, 250), 0.0f) << "this player's own address";

    // So without the right, a host that ignores echoes is found by its port alone.
    LANPeer peer(true, 0x7F000005u);
    QMBINConnectionManager::SetLocalAddressForTests(0);
    kernel->SearchForServers(peer.port);
    ASSERT_TRUE(Searched(20));
    EXPECT_EQ(connections->GetLANSearchTried(), 0x7F000005u);
    ExpectEntered("127.0.0.5", peer.port);
    SetRawSocketRight(true);
}
