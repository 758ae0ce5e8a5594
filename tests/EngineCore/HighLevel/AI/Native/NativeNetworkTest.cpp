// The native callbacks of the network, server and session packages over the kernel's server
// table: key handles and their resolution, choosing servers and sessions, the services'
// warnings, the password kept out of the log, the event a server handle does not send, and
// each callback beside its script twin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// Lives as long as the program, so a test must clear it before it counts on its contents.
std::vector<std::string> authenticated;
// Stands in for the authentication service and joins the three texts with spaces, so one
// comparison covers their values and their order.
void RecordAuthentication(const String &url, const String &login, const String &password, void *)
{
    authenticated.push_back(std::string(url.GetBuffer()) + " " + login.GetBuffer() + " " +
                            password.GetBuffer());
}
} // namespace

// The tests write the server table's fields directly to set up a state, then read it back through
// the callbacks, so no real connection is needed.
class NativeNetworkTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetNetworkPackage(), AIScriptAPI::GetServerPackage(),
                          AIScriptAPI::GetSessionPackage()});
        table = kernel->GetNetworkServerTable();
        ASSERT_NE(table, nullptr);
    }
    // A handle of the kind carrying the key, as a plug-in receives it.
    QelX::AIVariable KeyHandle(u8 kind, u32 key)
    {
        // The handle's object pointer holds the key itself, widened to pointer size. It is not an
        // address and must never be dereferenced.
        return NativeHandle(engine->CreateHandle(kind, reinterpret_cast<void *>(uintptr_t(key)), false));
    }
    // The number lies past the end of the handle table as it is at the time of the call, with room
    // for handles created shortly after.
    QelX::AIVariable Bad() { return NativeHandle(engine->GetHandles().count + 50); }

    NetworkServerTable *table = nullptr;
};

// A handle that names no entry carries the key 0: the current server while there is none.
TEST_F(NativeNetworkTest, KeysOfServerAndSessionHandles)
{
    // These values are set while no server is current, so the handles that resolve to key 0 match
    // the current server and read them. The key 77 doesn't match and gets 0.
    table->currentServerStatus = 2;
    table->currentPingDelay = 0.25f;
    EXPECT_EQ(Call(kNativeAPI_server_getStatus, {Bad()}), "n2");
    EXPECT_EQ(Call(kNativeAPI_server_getCurrentPingDelay, {NativeNil()}), "n0.25");
    EXPECT_EQ(Call(kNativeAPI_server_getStatus, {KeyHandle(kAIHandleServer, 77)}), "n0");
    EXPECT_EQ(Call(kNativeAPI_server_getCurrentSession, {Bad()}), "nil");

    Call(kNativeAPI_network_setCurrentServer, {NativeText("alpha")});
    // Set after the server is chosen, so the value read back below is this one and not one left by
    // the choice.
    table->currentServerStatus = 2;
    // Each call creates a handle, returned as "h" and its number, so two calls give two different
    // texts.
    const std::string first = Call(kNativeAPI_network_getCurrentServer, {});
    const std::string second = Call(kNativeAPI_network_getCurrentServer, {});
    ASSERT_EQ(first.substr(0, 1), "h");
    EXPECT_NE(first, second) << "two handles";
    const u32 key = NetworkServerTable::GetKey(String("alpha"));
    for (const std::string &h : {first, second})
    {
        // The number behind the "h" leads to the table entry, whose object field is compared with
        // the key derived from the name.
        const AIHandleEntry *entry = engine->GetHandles().GetEntry(std::stoul(h.substr(1)));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(u32(reinterpret_cast<uintptr_t>(entry->object)), key) << "on one key";
    }
    EXPECT_EQ(Call(kNativeAPI_server_getStatus, {KeyHandle(kAIHandleServer, key)}), "n2");
    // One above the current key is enough to be another server, so the status is 0.
    EXPECT_EQ(Call(kNativeAPI_server_getStatus, {KeyHandle(kAIHandleServer, key + 1)}), "n0");
    // The same bad handle gave 2 above. Its key is still 0, but the current server's no longer is.
    EXPECT_EQ(Call(kNativeAPI_server_getStatus, {Bad()}), "n0");
    // The number is right but the kind is not: a session handle can't stand for a server.
    EXPECT_EQ(Call(kNativeAPI_server_getStatus, {KeyHandle(kAIHandleSession, key)}), "n0") << "another kind";
    EXPECT_EQ(Call(kNativeAPI_server_getName, {KeyHandle(kAIHandleServer, key)}), "salpha");
    EXPECT_EQ(Call(kNativeAPI_server_getCurrentSession, {KeyHandle(kAIHandleServer, key)}), "nil");

    // Session status: 0 whenever no server is current, even for the current session's key.
    table->currentSession = 9;
    // No session with the key 9 was added to a server. The status depends only on the current
    // server and on the key matching.
    table->currentSessionStatus = 2;
    EXPECT_EQ(Call(kNativeAPI_session_getStatus, {KeyHandle(kAIHandleSession, 9)}), "n2");
    table->currentServer = 0;
    EXPECT_EQ(Call(kNativeAPI_session_getStatus, {KeyHandle(kAIHandleSession, 9)}), "n0");
}

// Follows the table's counts and current keys while servers and sessions are chosen by name, first
// with the empty name and then with real ones.
TEST_F(NativeNetworkTest, ChoosingServersAndSessions)
{
    // The empty name selects no server: the current key becomes 0, the status 1, and no entry is
    // added.
    Call(kNativeAPI_network_setCurrentServer, {NativeText("")});
    EXPECT_EQ(table->currentServer, 0u);
    EXPECT_EQ(table->currentServerStatus, 1u);
    EXPECT_EQ(Call(kNativeAPI_network_getServerCount, {}), "n0");
    Call(kNativeAPI_network_setCurrentServer, {NativeText("alpha")});
    // Choosing the same name again finds the existing entry, so the count stays at 1.
    Call(kNativeAPI_network_setCurrentServer, {NativeText("alpha")});
    EXPECT_EQ(Call(kNativeAPI_network_getServerCount, {}), "n1");
    // Must be made after the choice, because it carries the key that is current now.
    const QelX::AIVariable alpha = KeyHandle(kAIHandleServer, table->currentServer);

    // Sessions follow the same rule: the empty name leaves key 0 and status 1, and adds nothing.
    Call(kNativeAPI_server_setCurrentSession, {alpha, NativeText("")});
    EXPECT_EQ(table->currentSession, 0u);
    EXPECT_EQ(table->currentSessionStatus, 1u);
    EXPECT_EQ(Call(kNativeAPI_server_getSessionCount, {alpha}), "n0");
    Call(kNativeAPI_server_setCurrentSession, {alpha, NativeText("red")});
    // The second choice adds a session beside the first and makes it current, so the count is 2
    // and the current key belongs to "blue".
    Call(kNativeAPI_server_setCurrentSession, {alpha, NativeText("blue")});
    EXPECT_EQ(Call(kNativeAPI_server_getSessionCount, {alpha}), "n2");
    const QelX::AIVariable blue = KeyHandle(kAIHandleSession, table->currentSession);
    EXPECT_EQ(Call(kNativeAPI_session_getName, {blue}), "sblue");
    EXPECT_EQ(Call(kNativeAPI_server_getCurrentSession, {alpha}).substr(0, 1), "h");

    // On another server: refused with the warning, the session state unchanged.
    log.Clear();
    // Copied before the refused call, so a change of the current session would show.
    const u32 session = table->currentSession;
    Call(kNativeAPI_server_setCurrentSession, {KeyHandle(kAIHandleServer, 1234), NativeText("green")});
    EXPECT_TRUE(
        log.Logged(kLogScripting, "You must connect to a server in order to create or connect to a session"));
    EXPECT_EQ(table->currentSession, session);
    // The refused name wasn't added to the current server's sessions either.
    EXPECT_EQ(Call(kNativeAPI_server_getSessionCount, {alpha}), "n2");
}

// Without the services the warning and no change; with them, the status and the texts, and
// the password never in the log.
TEST_F(NativeNetworkTest, ServicesAuthenticateAndDisconnect)
{
    // A value that neither call should touch: it must still read 3 after both.
    table->status = 3;
    log.Clear();
    Call(kNativeAPI_network_disconnect, {});
    Call(kNativeAPI_network_authenticate, {NativeText("url"), NativeText("me"), NativeText("s3cret")});
    EXPECT_TRUE(log.Logged(kLogNone, "Networking system not available..."));
    EXPECT_EQ(Call(kNativeAPI_network_getStatus, {}), "n3");

    // The service is a function with a user pointer. The recorder ignores the pointer, so null
    // will do.
    kernel->GetServices().authenticate.Set(RecordAuthentication, nullptr);
    authenticated.clear();
    log.Clear();
    Call(kNativeAPI_network_authenticate, {NativeText("http://x/"), NativeText("me"), NativeText("s3cret")});
    // The service receives the password unchanged; only the log has to be without it.
    EXPECT_EQ(authenticated, std::vector<std::string>{"http://x/ me s3cret"});
    // The status was 3 before, so the 1 comes from this authentication.
    EXPECT_EQ(Call(kNativeAPI_network_getStatus, {}), "n1");
    // Looks at every captured line of every channel, not just at one expected message.
    for (const auto &line : log.channels)
        EXPECT_EQ(line.second.find("s3cret"), std::string::npos) << line.second;
    // Leaves the kernel without the service, as it was at the start of the test.
    kernel->GetServices().authenticate.Set(nullptr, nullptr);
}

// A server handle names no user: nothing is sent, but the arguments that cannot travel are
// named in the log as a user event's would be.
TEST_F(NativeNetworkTest, SendEventSendsNothingAndNamesBadArguments)
{
    Call(kNativeAPI_network_setCurrentServer, {NativeText("alpha")});
    const QelX::AIVariable alpha = KeyHandle(kAIHandleServer, table->currentServer);
    // The handle made below points to this variable's table, so the variable has to outlive the
    // call.
    AIVariable t;
    t.SetType(AIVariable::kTypeTable);
    const QelX::AIVariable tableHandle = NativeHandle(engine->CreateHandle(kAIHandleTable, t.table, false));
    const QelX::AIVariable objectHandle = NativeHandle(engine->CreateHandle(kAIHandleObject, object, false));
    // Log and traces are both emptied, so what is checked below can only come from this one call.
    log.Clear();
    Traced().clear();
    // After the server come two names and then four event arguments: a number, a table, an object
    // and a text. Only the table is of a handle kind that can't travel, and the call returns no
    // value.
    EXPECT_EQ(
        Call(kNativeAPI_server_sendEvent, {alpha, NativeText("Api"), NativeText("onHit"), NativeNumber(1),
                                           tableHandle, objectHandle, NativeText("x")}),
        "");
    EXPECT_TRUE(log.Logged(kLogScripting, "Unsupported handle argument type : only use object handles"));
    // Events wait in the queue, so without the flush an event sent by mistake would go unseen and
    // the check below would pass for no reason.
    game->GetMessageQueue()->Flush();
    EXPECT_TRUE(Traced().empty()) << "no event reached the user";
}

TEST_F(NativeNetworkTest, TwinsGiveTheSameResults)
{
    Call(kNativeAPI_network_setCurrentServer, {NativeText("alpha")});
    // The status and the delay are given values other than 0, so a callback that only returned its
    // neutral result would differ from its twin.
    table->currentServerStatus = 2;
    table->averagePingDelay = 4.5f;
    Call(kNativeAPI_server_setCurrentSession,
         {KeyHandle(kAIHandleServer, table->currentServer), NativeText("red")});
    // The nil rows and "this.getObject ( )", which passes an object where a server is expected,
    // compare the neutral results of both sides.
    const NativeTwinCase cases[] = {
        {"network.getStatus", kNativeAPI_network_getStatus, ""},
        {"network.getServerCount", kNativeAPI_network_getServerCount, ""},
        {"server.getStatus", kNativeAPI_server_getStatus, "network.getCurrentServer ( )"},
        {"server.getStatus", kNativeAPI_server_getStatus, "nil"},
        {"server.getName", kNativeAPI_server_getName, "network.getCurrentServer ( )"},
        {"server.getAveragePingDelay", kNativeAPI_server_getAveragePingDelay, "network.getCurrentServer ( )"},
        {"server.getCurrentPingDelay", kNativeAPI_server_getCurrentPingDelay, "this.getObject ( )"},
        {"server.getSessionCount", kNativeAPI_server_getSessionCount, "network.getCurrentServer ( )"},
        {"session.getStatus", kNativeAPI_session_getStatus,
         "server.getCurrentSession ( network.getCurrentServer ( ) )"},
        {"session.getName", kNativeAPI_session_getName,
         "server.getCurrentSession ( network.getCurrentServer ( ) )"},
        {"session.getName", kNativeAPI_session_getName, "nil"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
    // Handles are compared by their key, so the handle traces differ but carry the same key.
    const std::vector<std::string> keys =
        Run(objectInstance,
            std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( server.getName ( qeltest.call ( " +
                std::to_string(PluginEngineAPITable::FindSlot(kNativeAPI_network_getCurrentServer)) +
                " ) ), server.getName ( network.getCurrentServer ( ) ) )");
    // The first name comes from the handle returned by the native callback, the second from the
    // script's own. Both resolve to the same server, so the trace repeats its name.
    EXPECT_EQ(keys, std::vector<std::string>{"alpha alpha"});
}

namespace
{
// One list for both recorders, so the order between create and search requests is kept as well.
std::vector<std::string> networkRequests;
// Records the port as it arrives, so any narrowing has been done before the service is called.
void RecordCreateServer(u32 port, void *)
{
    networkRequests.push_back("create " + std::to_string(port));
}
void RecordSearchForServers(u32 port, void *)
{
    networkRequests.push_back("search " + std::to_string(port));
}
} // namespace

// Server names by position, the sessions of the current server only, and the requests to
// create a server or search for them, with the port's low 16 bits; without a network service
// the warning once per call and nothing else.
TEST_F(NativeNetworkTest, ServerListSessionsAndRequests)
{
    for (const char *name : {"one", "two", "three"})
        ASSERT_NE(table->AddServer(String(name)), nullptr);
    // The names are compared below with the table's own order, not with the order of adding.
    const u32 count = table->values.count;
    ASSERT_EQ(count, 3u);
    std::vector<std::string> names;
    for (u32 i = 0; i < count; ++i)
    {
        names.push_back(Call(kNativeAPI_network_getServerNameAt, {NativeNumber(f32(i))}));
        EXPECT_EQ(names.back(), "s" + std::string(table->values.items[i]->name.GetBuffer())) << i;
    }
    // The first index past the end gives the empty text, shown as "s" alone.
    EXPECT_EQ(Call(kNativeAPI_network_getServerNameAt, {NativeNumber(f32(count))}), "s");
    // A negative index counts as 0 and gives the first name.
    EXPECT_EQ(Call(kNativeAPI_network_getServerNameAt, {NativeNumber(-1)}), names[0]);

    Call(kNativeAPI_network_setCurrentServer, {NativeText("two")});
    // Kept because this key is needed again after another server has become current.
    const u32 twoKey = table->currentServer;
    NetworkServer *two = table->FindServer(twoKey);
    ASSERT_NE(two, nullptr);
    NetworkSession *red = two->AddSession(String("red")), *blue = two->AddSession(String("blue"));
    ASSERT_TRUE(red && blue);
    red->userCount = 4;
    blue->userCount = 9;
    const QelX::AIVariable handle = KeyHandle(kAIHandleServer, twoKey);
    for (u32 i = 0; i < 2; ++i)
    {
        // The user counts 4 and 9 differ, so reading the wrong session at an index would show.
        const NetworkSession &session = two->sessions.values.items[i];
        EXPECT_EQ(Call(kNativeAPI_server_getSessionNameAt, {handle, NativeNumber(f32(i))}),
                  "s" + std::string(session.name.GetBuffer()));
        EXPECT_EQ(Call(kNativeAPI_server_getSessionUserCountAt, {handle, NativeNumber(f32(i))}),
                  "n" + std::to_string(session.userCount));
    }
    // With two sessions the index 2 is one too far: the name is empty and the count 0.
    EXPECT_EQ(Call(kNativeAPI_server_getSessionNameAt, {handle, NativeNumber(2)}), "s");
    EXPECT_EQ(Call(kNativeAPI_server_getSessionUserCountAt, {handle, NativeNumber(2)}), "n0");
    EXPECT_EQ(
        Call(kNativeAPI_server_getSessionUserCountAt, {KeyHandle(kAIHandleSession, twoKey), NativeNumber(0)}),
        "n0")
        << "a handle of another kind";
    // With three servers, index 1 is inside the list and 3 just past its end. The last row has no
    // server at all.
    const NativeTwinCase twins[] = {
        {"network.getServerNameAt", kNativeAPI_network_getServerNameAt, "1"},
        {"network.getServerNameAt", kNativeAPI_network_getServerNameAt, "3"},
        {"server.getSessionNameAt", kNativeAPI_server_getSessionNameAt, "network.getCurrentServer ( ), 1"},
        {"server.getSessionUserCountAt", kNativeAPI_server_getSessionUserCountAt,
         "network.getCurrentServer ( ), 0"},
        {"server.getSessionUserCountAt", kNativeAPI_server_getSessionUserCountAt, "nil, 0"},
    };
    for (const NativeTwinCase &c : twins)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
    // A server no longer current answers nothing, though it is still in the table.
    Call(kNativeAPI_network_setCurrentServer, {NativeText("one")});
    // Shows that the neutral results below come from the server not being current, and not from
    // its entry being gone.
    ASSERT_NE(table->FindServer(twoKey), nullptr);
    EXPECT_EQ(Call(kNativeAPI_server_getSessionUserCountAt, {handle, NativeNumber(1)}), "n0");
    EXPECT_EQ(Call(kNativeAPI_server_getSessionNameAt, {handle, NativeNumber(1)}), "s");

    // Without a network service: the warning once per call; the server status is reset first.
    table->status = 2;
    table->currentServerStatus = 2;
    log.Clear();
    Call(kNativeAPI_network_searchForServers, {NativeNumber(5354)});
    EXPECT_EQ(LogCapture::Count(log.warnings, "Networking system not available..."), 1u);
    EXPECT_TRUE(log.Logged(kLogNone, "Networking system not available..."));
    EXPECT_EQ(table->status, 2u);
    EXPECT_EQ(table->currentServerStatus, 2u);
    // Emptied again so that the second count starts from zero.
    log.Clear();
    Call(kNativeAPI_network_createServer, {NativeNumber(5354)});
    EXPECT_EQ(LogCapture::Count(log.warnings, "Networking system not available..."), 1u);
    EXPECT_EQ(table->currentServerStatus, 0u);

    // With a recording service: the ports' low 16 bits; creating resets the server status
    // and leaves the network pending.
    kernel->SetCreateServerService(RecordCreateServer, nullptr);
    // The user pointer is ignored by the recorder, so its value makes no difference.
    kernel->GetServices().searchServers.Set(RecordSearchForServers, this);
    networkRequests.clear();
    table->status = 3;
    table->currentServerStatus = 2;
    // 70000 is 65536 + 4464, so the low 16 bits are 4464.
    Call(kNativeAPI_network_createServer, {NativeNumber(70000)});
    EXPECT_EQ(table->currentServerStatus, 0u);
    EXPECT_EQ(table->status, 1u);
    // The sum is 70890, whose low 16 bits are 5354 again. A 32-bit float holds it exactly, being
    // far below 2^24.
    Call(kNativeAPI_network_searchForServers, {NativeNumber(65536 + 5354)});
    // A port given as text is read as a number.
    Call(kNativeAPI_network_searchForServers, {NativeText("12")});
    // The script twins add to the same list, so the last two entries must repeat the native create
    // and search.
    Run(objectInstance, "network.createServer ( 70000 ) network.searchForServers ( 65536 + 5354 )");
    EXPECT_EQ(networkRequests, (std::vector<std::string>{"create 4464", "search 5354", "search 12",
                                                         "create 4464", "search 5354"}));
    // Both services are taken out again, so nothing keeps calling the recorders after this test.
    kernel->SetCreateServerService(nullptr, nullptr);
    kernel->GetServices().searchServers.Set(nullptr, nullptr);
}
