// The script packages "network", "server" and "session" from running scripts: the kernel's
// network services reached with the script's texts and ports (recording services stand in
// for the network manager), the warnings without them, the servers and sessions scripts
// choose in the kernel's server table at the rank of their keys, the key handles that only
// the current server and session answer, and handles of other kinds that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace
{
// Network services that note each call with the server table's statuses at the call.
struct NetworkServiceRecorder
{
    static std::vector<std::string> &Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    static std::string Statuses()
    {
        const NetworkServerTable *table = Kernel::GetInstance()->GetNetworkServerTable();
        return " (status " + std::to_string(table->status) + ", server " +
               std::to_string(table->currentServerStatus) + ")";
    }
    static void Authenticate(const String &url, const String &login, const String &password, void *)
    {
        Calls().push_back(std::string("auth '") + url.GetBuffer() + "' '" + login.GetBuffer() + "' '" +
                          password.GetBuffer() + "'" + Statuses());
    }
    static void Disconnect(void *) { Calls().push_back("disconnect" + Statuses()); }
    static void CreateServer(u32 port, void *)
    {
        Calls().push_back("create " + std::to_string(port) + Statuses());
    }
    static void Search(u32 port, void *) { Calls().push_back("search " + std::to_string(port) + Statuses()); }

    // Fills the four slots (the search with `searchUser` as its user pointer), or clears them.
    static void Install(Kernel &kernel, bool on, void *searchUser = &Calls())
    {
        kernel.SetAuthenticateService(on ? Authenticate : nullptr, nullptr);
        kernel.SetDisconnectService(on ? Disconnect : nullptr, nullptr);
        kernel.SetCreateServerService(on ? CreateServer : nullptr, nullptr);
        kernel.SetSearchServersService(on ? Search : nullptr, on ? searchUser : nullptr);
        Calls().clear();
    }
};

class AIScriptAPI_NetworkTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        InstallTestPackage();
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetNetworkPackage(), AIScriptAPI::GetServerPackage(),
                          AIScriptAPI::GetSessionPackage()});
        table = kernel->GetNetworkServerTable();
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override
    {
        NetworkServiceRecorder::Install(*kernel, false);
        ScriptAPIFixture::TearDown();
    }
    // What one script traced, joined by " | " when it traced several lines.
    std::string RunOne(const std::string &code) { return JoinedLines(Run(objectInstance, code)); }
    size_t NetworkWarnings() const
    {
        return LogCapture::Count(log.warnings, "Networking system not available...");
    }
    // The names in ascending order of their CRC-32 keys, as the table keeps its servers.
    static std::vector<std::string> InKeyOrder(std::vector<std::string> names)
    {
        std::sort(names.begin(), names.end(),
                  [](const std::string &a, const std::string &b)
                  { return CRC32::ComputeString(a.c_str()) < CRC32::ComputeString(b.c_str()); });
        return names;
    }

    // entryOf ( h ): the kind of a handle's entry and its object word in two 16-bit halves
    // (the script's numbers are floats), as numbers.
    static int EntryOf(lua_State *state)
    {
        const AIHandleEntry *entry = AIScriptAPI::GetEngine()->GetHandles().GetEntry(
            u64(reinterpret_cast<uintptr_t>(lua_tolightuserdata(state, 1))));
        if (!entry)
            return 0;
        lua_pushnumber(state, lua_Number(entry->kind));
        const uintptr_t word = reinterpret_cast<uintptr_t>(entry->object);
        lua_pushnumber(state, lua_Number(word >> 16));
        lua_pushnumber(state, lua_Number(word & 0xFFFFu));
        return 3;
    }
    // forgetAddress ( h ): forgets the handles on the address equal to the handle's object word.
    static int ForgetAddress(lua_State *state)
    {
        const AIHandleEntry *entry = AIScriptAPI::GetEngine()->GetHandles().GetEntry(
            u64(reinterpret_cast<uintptr_t>(lua_tolightuserdata(state, 1))));
        if (entry)
            AIScriptAPI::ForgetHandles(entry->object);
        return 0;
    }

    NetworkServerTable *table = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_NetworkTest, WithoutANetworkManagerEveryServiceWarnsAndTheStatusStays)
{
    table->status = NetworkServerTable::kStatusAuthenticated;
    table->currentServerStatus = 2;
    log.Clear();
    EXPECT_EQ(RunOne("network.authenticate ( 'http://127.0.0.1/login', 'me', 'secret' )\n"
                     "trace ( network.getStatus ( ) )\n"
                     "network.disconnect ( )\n"
                     "trace ( network.getStatus ( ) )\n"
                     "network.searchForServers ( network.kDefaultServerPort )\n"
                     "trace ( network.getStatus ( ), network.getServerCount ( ) )"),
              "2 | 2 | 2 0");
    EXPECT_EQ(NetworkWarnings(), 3u);
    EXPECT_TRUE(log.Logged(kLogNone, "Networking system not available..."));
    // The search needs the slot's user pointer as well as its function.
    NetworkServiceRecorder::Install(*kernel, true, nullptr);
    log.Clear();
    RunOne("network.searchForServers ( 5354 )");
    EXPECT_EQ(NetworkWarnings(), 1u);
    EXPECT_TRUE(NetworkServiceRecorder::Calls().empty());
    // A server start without a host: the current server's status was reset all the same.
    NetworkServiceRecorder::Install(*kernel, false);
    log.Clear();
    RunOne("network.createServer ( 5354 )");
    EXPECT_EQ(NetworkWarnings(), 1u);
    EXPECT_EQ(table->currentServerStatus, 0u);
}

TEST_F(AIScriptAPI_NetworkTest, ServicesReceiveTheScriptsTextsAndPortsAndThePasswordIsLoggedNowhere)
{
    NetworkServiceRecorder::Install(*kernel, true);
    table->currentServerStatus = 2;
    struct Case
    {
        const char *code;
        const char *call;
    };
    const Case cases[] = {
        {"network.authenticate ( 'http://127.0.0.1/login', 'me', 'pa&ss word' )",
         "auth 'http://127.0.0.1/login' 'me' 'pa&ss word' (status 1, server 2)"},
        {"network.authenticate ( nil, 12, nil )", "auth '' '12' '' (status 1, server 2)"},
        {"network.disconnect ( )", "disconnect (status 0, server 2)"},
        // The server start passes the low 16 bits; the current server's status is none first.
        {"network.createServer ( network.kDefaultServerPort )", "create 5354 (status 1, server 0)"},
        {"network.createServer ( 70000 )", "create 4464 (status 1, server 0)"},
        {"network.createServer ( -5 )", "create 0 (status 1, server 0)"},
        {"network.createServer ( 1e10 )", "create 65535 (status 1, server 0)"},
        {"network.createServer ( network.kBluetoothServerPort )", "create 0 (status 1, server 0)"},
        {"network.createServer ( '80' )", "create 80 (status 1, server 0)"},
        // The search leaves the status to its host.
        {"network.searchForServers ( 5354.9 )", "search 5354 (status 1, server 0)"},
        {"network.searchForServers ( 0/0 )", "search 0 (status 1, server 0)"},
    };
    log.Clear();
    for (const Case &c : cases)
    {
        NetworkServiceRecorder::Calls().clear();
        EXPECT_EQ(RunOne(c.code), "") << c.code;
        EXPECT_EQ(NetworkServiceRecorder::Calls(), std::vector<std::string>{c.call}) << c.code;
    }
    for (const auto &line : log.channels)
        EXPECT_EQ(line.second.find("pa&ss"), std::string::npos) << line.second;
    EXPECT_EQ(
        RunOne("trace ( network.kStatusAuthenticated, network.kStatusPending, network.kStatusNone, "
               "network.kStatusSearchFinished, network.kDefaultServerPort, network.kBluetoothServerPort )"),
        "2 1 0 3 5354 0");
    EXPECT_EQ(RunOne("trace ( server.kStatusConnected, server.kStatusPending, server.kStatusNone, "
                     "session.kStatusConnected, session.kStatusPending, session.kStatusNone )"),
              "2 1 0 2 1 0");
}

// The login and the password were cut at their first zero byte ("pw\0x" went out as
// "pw", nothing said); they now reach the service whole, as environment values do.
TEST_F(AIScriptAPI_NetworkTest, TheLoginAndThePasswordKeepEveryByte)
{
    static std::vector<std::string> seen;
    seen.clear();
    kernel->SetAuthenticateService(
        [](const String &, const String &login, const String &password, void *)
        {
            seen.push_back(std::string(login.GetBuffer(), login.GetCharCount()));
            seen.push_back(std::string(password.GetBuffer(), password.GetCharCount()));
        },
        nullptr);
    EXPECT_EQ(RunOne("network.authenticate ( 'http://127.0.0.1/login', 'me\\0you', 'pw\\0x\\255' )"), "");
    EXPECT_EQ(seen, (std::vector<std::string>{std::string("me\0you", 6), std::string("pw\0x\xff", 5)}));
    kernel->SetAuthenticateService(nullptr, nullptr);
}

TEST_F(AIScriptAPI_NetworkTest, ChosenServersEnterTheTableAtTheRankOfTheirKeys)
{
    const std::vector<std::string> names = {"alpha:5354", "127.0.0.1:6000", "beta", "gamma.example:1"};
    std::string code;
    for (const std::string &name : names)
        code += "network.setCurrentServer ( '" + name + "' ) trace ( network.getServerCount ( ) )\n";
    EXPECT_EQ(RunOne(code), "1 | 2 | 3 | 4");
    std::string listed;
    for (const std::string &name : InKeyOrder(names))
        listed += (listed.empty() ? "" : " ") + name;
    EXPECT_EQ(RunOne("trace ( network.getServerNameAt ( 0 ), network.getServerNameAt ( 1 ), "
                     "network.getServerNameAt ( 2 ), network.getServerNameAt ( 3 ) )"),
              listed);
    // Negative indices read the first name; past the end "".
    EXPECT_EQ(RunOne("trace ( tostring ( network.getServerNameAt ( -1 ) == network.getServerNameAt ( 0 ) ), "
                     "tostring ( network.getServerNameAt ( 4 ) == '' ), "
                     "tostring ( network.getServerNameAt ( 1e10 ) == '' ) )"),
              "true true true");

    // The last name is current and waits for the network manager; naming it again adds
    // nothing, and an entry keeps its name.
    EXPECT_EQ(table->currentServer, CRC32::ComputeString("gamma.example:1"));
    EXPECT_EQ(table->currentServerStatus, 1u);
    table->currentServerStatus = 2;
    EXPECT_EQ(
        RunOne(
            "network.setCurrentServer ( 'beta' ) network.setCurrentServer ( 'beta' )\n"
            "local h = network.getCurrentServer ( )\n"
            "trace ( network.getServerCount ( ), type ( h ), server.getStatus ( h ), server.getName ( h ) )"),
        "4 userdata 1 beta");
    // The empty name leaves: no current server, and the request waits all the same.
    table->currentServerStatus = 2;
    EXPECT_EQ(RunOne("network.setCurrentServer ( '' ) trace ( network.getCurrentServer ( ), "
                     "network.getServerCount ( ) )"),
              "nil 4");
    EXPECT_EQ(table->currentServer, 0u);
    EXPECT_EQ(table->currentServerStatus, 1u);
    EXPECT_EQ(RunOne("network.setCurrentServer ( nil ) trace ( network.getCurrentServer ( ) )"), "nil");
}

TEST_F(AIScriptAPI_NetworkTest, ServerHandlesCarryTheKeyAsAnIntegerAndOnlyTheCurrentServerAnswers)
{
    // A handle's entry holds the key itself, and forgetting an address equal to the key
    // leaves it alone.
    lua_register(L, "entryOf", EntryOf);
    lua_register(L, "forgetAddress", ForgetAddress);
    const u32 key = CRC32::ComputeString("host:5354");
    const std::string word = "9 " + std::to_string(key >> 16) + " " + std::to_string(key & 0xFFFFu);
    EXPECT_EQ(
        RunOne("network.setCurrentServer ( 'host:5354' ) local h = network.getCurrentServer ( )\n"
               "trace ( entryOf ( h ) ) forgetAddress ( h ) trace ( server.getName ( h ), entryOf ( h ) )"),
        word + " | host:5354 " + word);

    // The network manager's measures, as it would write them.
    table->currentPingDelay = 12.5f;
    table->averagePingDelay = 20.0f;
    const char *const everyFunction =
        "local function all ( h )\n"
        "  trace ( server.getStatus ( h ), server.getName ( h ), server.getCurrentPingDelay ( h ), "
        "server.getAveragePingDelay ( h ), server.getSessionCount ( h ), server.getSessionNameAt ( h, 0 ), "
        "server.getSessionUserCountAt ( h, 0 ), server.getCurrentSession ( h ) )\n"
        "end\n";
    EXPECT_EQ(RunOne(std::string(everyFunction) + "all ( network.getCurrentServer ( ) )"),
              "1 host:5354 12.5 20 0  0 nil");

    // A handle kept from before a change of the current server answers nothing, and asking
    // it for a session is refused with a warning.
    log.Clear();
    EXPECT_EQ(RunOne(std::string(everyFunction) + "local old = network.getCurrentServer ( )\n"
                                                  "network.setCurrentServer ( 'other:1' )\n"
                                                  "all ( old )\n"
                                                  "server.setCurrentSession ( old, 'Room' )"),
              "0  0 0 0  0 nil");
    EXPECT_TRUE(
        log.Logged(kLogScripting, "You must connect to a server in order to create or connect to a session"));
    EXPECT_EQ(table->currentSession, 0u);
    EXPECT_EQ(table->FindServer(key)->sessions.keys.count, 0u);
}

TEST_F(AIScriptAPI_NetworkTest, ChosenSessionsEnterTheCurrentServerAtTheRankOfTheirKeys)
{
    const std::vector<std::string> names = {"Default", "Room 2", "lobby", "Z"};
    std::string code = "network.setCurrentServer ( 'host:5354' ) local h = network.getCurrentServer ( )\n";
    for (const std::string &name : names)
        code += "server.setCurrentSession ( h, '" + name + "' ) server.setCurrentSession ( h, '" + name +
                "' ) trace ( server.getSessionCount ( h ), session.getStatus ( server.getCurrentSession ( h "
                ") ) )\n";
    EXPECT_EQ(RunOne(code), "1 1 | 2 1 | 3 1 | 4 1");
    std::string expected;
    for (const std::string &name : InKeyOrder(names))
        expected += (expected.empty() ? "" : " ") + name + " 0";
    EXPECT_EQ(
        RunOne("local h = network.getCurrentServer ( )\n"
               "local t = server.getSessionNameAt ( h, 0 ) .. ' ' .. server.getSessionUserCountAt ( h, 0 )\n"
               "for i = 1, 3 do t = t .. ' ' .. server.getSessionNameAt ( h, i ) .. ' ' .. "
               "server.getSessionUserCountAt ( h, i ) end\n"
               "trace ( t, tostring ( server.getSessionNameAt ( h, 4 ) == '' ), "
               "tostring ( server.getSessionNameAt ( h, -1 ) == server.getSessionNameAt ( h, 0 ) ) )"),
        expected + " true true");

    // The session handle answers while its session is current; the network manager's
    // statuses come back through it.
    table->currentSessionStatus = 2;
    EXPECT_EQ(RunOne("local h = network.getCurrentServer ( )\n"
                     "local s = server.getCurrentSession ( h )\n"
                     "trace ( session.getStatus ( s ), session.getName ( s ) )\n"
                     "server.setCurrentSession ( h, 'Room 2' )\n"
                     "trace ( session.getStatus ( s ), session.getName ( s ), "
                     "session.getName ( server.getCurrentSession ( h ) ), server.getSessionCount ( h ) )"),
              "2 Z | 0  Room 2 4");
    // The empty name leaves the session: key 0, pending, no handle.
    EXPECT_EQ(RunOne("local h = network.getCurrentServer ( )\n"
                     "server.setCurrentSession ( h, '' )\n"
                     "trace ( server.getCurrentSession ( h ), server.getSessionCount ( h ) )"),
              "nil 4");
    EXPECT_EQ(table->currentSession, 0u);
    EXPECT_EQ(table->currentSessionStatus, 1u);
    // Without a current server a nil handle passes and names the session, which no server
    // entry receives; a session handle then answers nothing.
    EXPECT_EQ(RunOne("network.setCurrentServer ( '' ) server.setCurrentSession ( nil, 'Solo' )\n"
                     "trace ( server.getStatus ( nil ), session.getStatus ( nil ) )"),
              "1 0");
    EXPECT_EQ(table->currentSession, CRC32::ComputeString("Solo"));
    EXPECT_EQ(table->currentSessionStatus, 1u);
}

TEST_F(AIScriptAPI_NetworkTest, HandlesOfOtherKindsGiveTheNeutralResultsAndChangeNothing)
{
    RunOne(
        "network.setCurrentServer ( 'host:5354' ) server.setCurrentSession ( network.getCurrentServer ( ), "
        "'Default' )");
    table->currentServerStatus = 2;
    table->currentSessionStatus = 2;
    table->currentPingDelay = 3.0f;
    const u32 server = table->currentServer;
    const u32 session = table->currentSession;
    // An object, a user, a table, a session where a server is expected, a server where a
    // session is expected.
    const char *const others[] = {"testPackage.handle ( 2 )", "testPackage.handle ( 3 )",
                                  "testPackage.handle ( 8 )",
                                  "server.getCurrentSession ( network.getCurrentServer ( ) )"};
    for (const char *other : others)
    {
        log.Clear();
        EXPECT_EQ(
            RunOne(std::string("local h = ") + other +
                   "\n"
                   "trace ( server.getStatus ( h ), server.getName ( h ), server.getCurrentPingDelay ( h ), "
                   "server.getAveragePingDelay ( h ), server.getSessionCount ( h ), "
                   "server.getSessionNameAt ( h, 0 ), server.getSessionUserCountAt ( h, 0 ), "
                   "server.getCurrentSession ( h ) )\n"
                   "server.setCurrentSession ( h, 'Other' )"),
            "0  0 0 0  0 nil")
            << other;
        EXPECT_EQ(table->currentSession, session) << other;
        EXPECT_EQ(table->FindServer(server)->sessions.keys.count, 1u) << other;
    }
    const char *const notSessions[] = {"testPackage.handle ( 2 )", "testPackage.handle ( 3 )",
                                       "testPackage.handle ( 11 )", "network.getCurrentServer ( )"};
    for (const char *other : notSessions)
        EXPECT_EQ(RunOne(std::string("local h = ") + other +
                         " trace ( session.getStatus ( h ), session.getName ( h ) )"),
                  "0 ")
            << other;
    EXPECT_EQ(RunOne("local s = server.getCurrentSession ( network.getCurrentServer ( ) ) "
                     "trace ( session.getStatus ( s ), session.getName ( s ) )"),
              "2 Default");

    // server.sendEvent sends a user event for a user handle only: a server handle, which
    // carries a key, and every other handle send nothing.
    MessageQueue *queue = game->GetMessageQueue();
    ASSERT_NE(queue, nullptr);
    RunOne(
        "server.sendEvent ( network.getCurrentServer ( ), 'Api', 'onHit', 1 )\n"
        "server.sendEvent ( testPackage.handle ( 2 ), 'Api', 'onHit', 2 )\n"
        "server.sendEvent ( server.getCurrentSession ( network.getCurrentServer ( ) ), 'Api', 'onHit', 3 )\n"
        "server.sendEvent ( nil, 'Api', 'onHit', 4 )");
    Traced().clear();
    ASSERT_TRUE(queue->Flush());
    EXPECT_TRUE(Traced().empty());
    RunOne("server.sendEvent ( testPackage.handle ( 3 ), 'Api', 'onHit', 5, 'five' )");
    Traced().clear();
    ASSERT_TRUE(queue->Flush());
    EXPECT_EQ(Traced(), std::vector<std::string>{"onHit 5 five nil"});
}

TEST_F(AIScriptAPI_NetworkTest, RecordsInTheirOrderWithOnlyServerSendEventHidden)
{
    const struct
    {
        AIScriptPackage *package;
        std::vector<std::string> functions;
    } packages[] = {
        {AIScriptAPI::GetNetworkPackage(),
         {"authenticate", "disconnect", "getStatus", "getServerCount", "getServerNameAt", "setCurrentServer",
          "getCurrentServer", "createServer", "searchForServers"}},
        {AIScriptAPI::GetServerPackage(),
         {"getStatus", "getName", "getCurrentPingDelay", "getAveragePingDelay", "getSessionCount",
          "getSessionNameAt", "getSessionUserCountAt", "setCurrentSession", "getCurrentSession",
          "sendEvent"}},
        {AIScriptAPI::GetSessionPackage(), {"getStatus", "getName"}},
    };
    for (const auto &p : packages)
    {
        std::vector<std::string> names;
        for (u32 i = 0; i < p.package->GetFunctionCount(); ++i)
        {
            const AIFunctionRecord *record = p.package->GetFunction(i);
            names.push_back(record->name);
            EXPECT_EQ(record->hidden, names.back() == "sendEvent" ? 1u : 0u) << record->name;
            EXPECT_EQ(record->note, nullptr) << record->name;
        }
        EXPECT_EQ(names, p.functions) << p.package->GetName();
    }
    // Functions without results or arguments carry no text for them.
    const AIFunctionRecord *disconnect = AIScriptAPI::GetNetworkPackage()->GetFunction(1);
    EXPECT_EQ(disconnect->results, nullptr);
    EXPECT_EQ(disconnect->arguments, nullptr);
    EXPECT_STREQ(AIScriptAPI::GetServerPackage()->GetFunction(5)->arguments, "hServer, nIndex");
}
