// Kernel host services: the network services and their effect on the server table, the busy
// tick, a host's slots emptied when it goes, and the network server table itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace
{
class KernelHostServicesTest : public KernelFixture
{
  protected:
    // Counts since the log was last cleared, and matches the whole line, so the OpenURL warning is
    // not included.
    size_t NetworkWarnings() const
    {
        return LogCapture::Count(log.warnings, "Networking system not available...");
    }
    NetworkServerTable &Table() { return *kernel->GetNetworkServerTable(); }
};

// What the host's network functions saw, with the server table's status at the call.
struct NetworkCalls
{
    // One entry for each call, in order, holding the service's name and its arguments.
    std::vector<std::string> calls;
    // Stays at 0xFFFFFFFF until a call is recorded, then holds the status at the latest call.
    u32 statusSeen = 0xFFFFFFFFu;
};

// Shared by the host functions below, which capture nothing and so find their record through the
// user pointer. The status is read during the call, which is how a test can tell that the kernel
// set it before calling the host and not after.
NetworkCalls *Record(void *user, const std::string &call)
{
    NetworkCalls *seen = static_cast<NetworkCalls *>(user);
    seen->calls.push_back(call);
    seen->statusSeen = Kernel::GetInstance()->GetNetworkServerTable()->status;
    return seen;
}
} // namespace

TEST_F(KernelHostServicesTest, NetworkServicesWithoutAHostWarnAndOnlyTheServerStartSetsTheStatus)
{
    kernel->CreateServer(5000);
    EXPECT_EQ(Table().status, NetworkServerTable::kStatusPending) << "pending even without a host";
    // A login or a disconnection that nobody carries out keeps the status scripts read.
    Table().status = NetworkServerTable::kStatusAuthenticated;
    // The status was set by hand just above so that a change made by this call or by the
    // disconnection would show.
    kernel->NetworkAuthenticate(String("http://h/"), String("me"), String("pw"));
    EXPECT_EQ(Table().status, NetworkServerTable::kStatusAuthenticated);
    kernel->NetworkDisconnect();
    EXPECT_EQ(Table().status, NetworkServerTable::kStatusAuthenticated);
    kernel->SearchForServers(5000);
    kernel->OpenURL(String("http://h/"), String("_blank"));
    // One each from the server start, the login, the disconnection and the search; OpenURL has its
    // own text, counted next.
    EXPECT_EQ(NetworkWarnings(), 4u);
    EXPECT_EQ(LogCapture::Count(log.warnings, "OpenURL system not available..."), 1u);
    EXPECT_TRUE(log.Logged(kLogNone, "Networking system not available..."));
    // With no busy tick installed the call has nothing to do and must simply return.
    kernel->CallIdleCallback();
}

TEST_F(KernelHostServicesTest, NetworkServicesCallTheHostAfterSettingTheStatus)
{
    NetworkCalls seen;
    kernel->SetCreateServerService(
        [](u32 port, void *user) { Record(user, "create " + std::to_string(port)); }, &seen);
    kernel->SetAuthenticateService(
        [](const String &url, const String &login, const String &password, void *user)
        {
            Record(user, std::string("auth ") + url.GetBuffer() + " " + login.GetBuffer() + " " +
                             password.GetBuffer());
        },
        &seen);
    kernel->SetDisconnectService([](void *user) { Record(user, "disconnect"); }, &seen);

    kernel->CreateServer(5000);
    // Compares what the host saw during its call, not the table's status after it.
    EXPECT_EQ(seen.statusSeen, NetworkServerTable::kStatusPending);
    kernel->NetworkAuthenticate(String("http://h/"), String("me"), String("pw"));
    EXPECT_EQ(seen.statusSeen, NetworkServerTable::kStatusPending);
    kernel->NetworkDisconnect();
    // The status is already back to none when the host is told to disconnect.
    EXPECT_EQ(seen.statusSeen, NetworkServerTable::kStatusNone);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"create 5000", "auth http://h/ me pw", "disconnect"}));
    EXPECT_EQ(NetworkWarnings(), 0u);

    // The search needs its user pointer as well as its function.
    kernel->SetSearchServersService(
        [](u32 port, void *user) { Record(user, "search " + std::to_string(port)); }, nullptr);
    kernel->SearchForServers(7000);
    // The three calls recorded so far are the server start, the login and the disconnection.
    EXPECT_EQ(seen.calls.size(), 3u) << "nothing called without a user pointer";
    EXPECT_EQ(NetworkWarnings(), 1u);
    // Reuses the function still held by the slot: a null user stops the call but does not discard
    // the function.
    kernel->SetSearchServersService(kernel->GetServices().searchServers.function, &seen);
    kernel->SearchForServers(7000);
    EXPECT_EQ(seen.calls.back(), "search 7000");

    // Static because the tick function captures nothing and, unlike the other services, is given
    // no user pointer, just the kernel.
    static int ticks = 0;
    kernel->SetBusyTickService(
        [](Kernel *k)
        {
            EXPECT_EQ(k, Kernel::GetInstance());
            ++ticks;
        });
    kernel->CallIdleCallback();
    EXPECT_EQ(ticks, 1);
    kernel->SetBusyTickService(nullptr);
    kernel->CallIdleCallback();
    // Still 1: a null function removes the tick, and the second idle call reaches nothing.
    EXPECT_EQ(ticks, 1);
    // The slots hold the address of the local record, so all of them are emptied before it goes.
    kernel->GetServices() = KernelServices();
}

TEST_F(KernelHostServicesTest, ServerTableStartsEmptyAndKeysServersAndSessionsByCRC)
{
    NetworkServerTable &table = Table();
    EXPECT_EQ(table.status, 0u);
    EXPECT_EQ(table.currentServer, 0u);
    EXPECT_EQ(table.currentServerStatus, 0u);
    EXPECT_EQ(table.currentPingDelay, 0.0f);
    EXPECT_EQ(table.averagePingDelay, 0.0f);
    EXPECT_EQ(table.currentSession, 0u);
    EXPECT_EQ(table.currentSessionStatus, 0u);
    EXPECT_TRUE(table.environmentURL.IsEmpty());
    EXPECT_EQ(table.environmentURLSet, 0);
    EXPECT_EQ(table.keys.count, 0u);

    const u32 lobby = CRC32::ComputeString("Lobby");
    NetworkServer *server = table.AddServer(String("Lobby"));
    ASSERT_NE(server, nullptr);
    // Adding a name again returns the existing record, so a caller need not look it up first.
    EXPECT_EQ(table.AddServer(String("Lobby")), server) << "one record per name";
    ASSERT_NE(table.AddServer(String("Arena")), nullptr);
    EXPECT_EQ(table.FindServer(lobby), server);
    EXPECT_STREQ(server->name.GetBuffer(), "Lobby");
    // Keys in ascending order, values beside them.
    ASSERT_EQ(table.keys.count, 2u);
    EXPECT_LT(table.keys.items[0], table.keys.items[1]);
    // Which of the two names has the lower CRC is not assumed: Lobby's index is 0 if its key comes
    // first, otherwise 1, and the value at that index must be its record.
    EXPECT_EQ(table.values.items[table.keys.items[0] == lobby ? 0 : 1], server);

    NetworkSession *session = server->AddSession(String("Room 1"));
    ASSERT_NE(session, nullptr);
    // Marks the record: adding Room 1 again below must still show 3, where a new session would
    // have lost it.
    session->userCount = 3;
    EXPECT_EQ(server->FindSession(CRC32::ComputeString("Room 1"))->userCount, 3u);
    EXPECT_EQ(server->AddSession(String("Room 1"))->userCount, 3u);
    // Destroys the session, so the session pointer above must not be used from here on.
    server->RemoveSession(CRC32::ComputeString("Room 1"));
    EXPECT_EQ(server->FindSession(CRC32::ComputeString("Room 1")), nullptr);
    // Leaves the server with a session, so that removing the server also has one to destroy.
    server->AddSession(String("Room 2"));

    table.RemoveServer(lobby);
    EXPECT_EQ(table.FindServer(lobby), nullptr);
    // Arena is what remains. The server pointer is no longer valid after the removal.
    EXPECT_EQ(table.keys.count, 1u);
    // Shutdown destroys what is left, sessions included (the leak check sees the rest).
    table.AddServer(String("Lobby"))->AddSession(String("Room 3"));
}

// A host that goes empties the slots it installed, and only those; the count walks every slot.
TEST_F(KernelHostServicesTest, RemovingAHostEmptiesItsSlotsAndOnlyThose)
{
    // Stand for three hosts: their addresses serve as user pointers and their values are never
    // read.
    int cache = 0, network = 0, launcher = 0;
    KernelServices &services = kernel->GetServices();
    // The counts below are absolute, so they rely on the kernel starting with every slot empty.
    EXPECT_EQ(services.CountInstalled(), 0u);
    kernel->SetCacheAddFileService([](const String &, const String &, const String &, bool, void *) {},
                                   &cache);
    kernel->SetCacheStatusService([](const String &, void *) { return 1.0f; }, &cache);
    kernel->SetCachePauseService([](const String &, void *) {}, &cache);
    kernel->SetCacheResumeService([](const String &, void *) {}, &cache);
    kernel->SetCacheSendStatusService([](const String &, void *) { return 1.0f; }, &cache);
    kernel->SetCacheStoreService([](const String &, const Buffer &, void *) { return true; }, &cache);
    kernel->SetCacheRemoveService([](const String &, void *) { return true; }, &cache);
    kernel->SetCacheSendService([](const String &, const String &, void *) { return true; }, &cache);
    kernel->SetCacheEmptyService([](void *) {}, &cache);
    kernel->SetLaunchPackService([](const String &, const String &, void *) { return true; }, &launcher);
    kernel->SetOpenURLService([](const String &, const String &, void *) {}, &network);
    kernel->SetCreateServerService([](u32, void *) {}, &network);
    kernel->SetSearchServersService([](u32, void *) {}, &network);
    kernel->SetAuthenticateService([](const String &, const String &, const String &, void *) {}, &network);
    kernel->SetDisconnectService([](void *) {}, &network);
    kernel->SetBusyTickService([](Kernel *) {});
    // Nine for the cache, one for the launcher, five for the network and the busy tick: 9 + 1 + 5
    // + 1 = 16. A new kind of service changes this sum, and belongs in the list above.
    EXPECT_EQ(services.CountInstalled(), 16u);

    services.RemoveUser(&cache);
    // 16 less the cache's nine.
    EXPECT_EQ(services.CountInstalled(), 7u);
    EXPECT_FALSE(services.cacheEmpty.IsSet());
    EXPECT_EQ(services.cacheStatus.user, nullptr);
    // The removed function answered 1, so -1 shows that it is no longer reached.
    EXPECT_EQ(kernel->GetCacheFileStatus(String("file.txt")), -1.0f) << "as without a host";
    services.RemoveUser(&launcher);
    // The launcher's function answered true, so false comes from the emptied slot.
    EXPECT_FALSE(kernel->LaunchPack(String("pack.qmk"), String()));
    EXPECT_EQ(services.openURL.user, &network) << "another host's slots stay";
    services.RemoveUser(&network);
    // 7 less the launcher's one and the network's five leaves 1. The tick has to be removed
    // through its own setter, as below.
    EXPECT_EQ(services.CountInstalled(), 1u) << "the busy tick has no user to go with";
    kernel->SetBusyTickService(nullptr);
    EXPECT_EQ(services.CountInstalled(), 0u);
}
