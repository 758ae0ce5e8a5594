// The script packages "network", "server" and "session" end to end: two players on this
// machine, each a whole engine in its own process whose Lua script runs every frame. One
// script starts a server, which the client's network manager names after the local address
// and the port with its session "Default"; the other names the server by its address on
// 127.0.0.1, sees its connection become established and joins the session.
#include <gtest/gtest.h>

#include <string>

#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINPlayerProcess.h"
#include "ClientCore/Network/QMBIN/QMBINTestGame.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

using qmbintest::Child;
using qmbintest::FreePort;
using qmbintest::PlayerPack;

namespace
{
// Each script logs a line when what it reads changes; PORT stands for the port.
const char *const kServerScript = R"LUA(
frames = ( frames or 0 ) + 1
if frames == 1 then
  log.message ( 'before ' .. server.getStatus ( nil ) .. ' ' .. network.getServerCount ( ) )
  network.createServer ( PORT )
end
local h = network.getCurrentServer ( )
local s = server.getCurrentSession ( h )
local line = 'server ' .. server.getName ( h ) .. ' status ' .. server.getStatus ( h ) .. ' sessions ' ..
  server.getSessionCount ( h ) .. ' ' .. server.getSessionNameAt ( h, 0 ) .. ' session ' ..
  session.getName ( s ) .. ' ' .. session.getStatus ( s )
if line ~= last then
  last = line
  log.message ( line )
  if server.getStatus ( h ) == server.kStatusConnected then log.message ( 'serving at frame ' .. frames ) end
end
)LUA";

const char *const kClientScript = R"LUA(
if not asked then
  asked = true
  network.setCurrentServer ( '127.0.0.1:PORT' )
end
local h = network.getCurrentServer ( )
if not joining and server.getStatus ( h ) == server.kStatusConnected then
  joining = true
  server.setCurrentSession ( h, 'Default' )
end
local s = server.getCurrentSession ( h )
local line = 'client ' .. server.getName ( h ) .. ' status ' .. server.getStatus ( h ) .. ' session ' ..
  session.getName ( s ) .. ' ' .. session.getStatus ( s )
if line ~= last then
  last = line
  log.message ( line )
end
)LUA";

std::string WithPort(std::string text, const std::string &port)
{
    for (size_t at = text.find("PORT"); at != std::string::npos; at = text.find("PORT", at))
        text.replace(at, 4, port);
    return text;
}

class AIScriptAPI_NetworkPlayersTest : public ::testing::Test
{
  protected:
    std::string Path(const char *name) const { return dir.Path() + "/" + name; }
    std::string Script(const char *name, const char *text, const std::string &port)
    {
        const std::string path = Path(name);
        TestTempDir::WriteFile(path, WithPort(text, port));
        return path;
    }
    TestTempDir dir;
};
} // namespace

TEST_F(AIScriptAPI_NetworkPlayersTest, AScriptsServerIsReachedByAnotherPlayersScript)
{
    const std::string port = std::to_string(FreePort());
    const std::string name = std::string(NetworkManager::GetLocalAddress().GetBuffer()) + ":" + port;
    Child host;
    host.Start({QEL_QMBIN_PLAYER, "server", port, "6", PlayerPack(dir.Path()),
                Script("server.lua", kServerScript, port)},
               Path("server.log"));
    const std::string serving = "server " + name + " status 2 sessions 1 Default session Default 2\n";
    ASSERT_TRUE(host.WaitFor(serving)) << host.Text();

    Child guest;
    guest.Start({QEL_QMBIN_PLAYER, "client", port, "3", PlayerPack(dir.Path()),
                 Script("client.lua", kClientScript, port)},
                Path("client.log"));
    EXPECT_EQ(guest.Wait(), 0);
    EXPECT_EQ(host.Wait(), 0);
    const std::string serverLog = host.Text();
    const std::string clientLog = guest.Text();

    // Before the call no server is current; within a few frames the new server is current
    // and connected, with its one session joined.
    EXPECT_NE(serverLog.find("before 0 0\n"), std::string::npos) << serverLog;
    const size_t at = serverLog.find("serving at frame ");
    ASSERT_NE(at, std::string::npos) << serverLog;
    EXPECT_LE(std::stoi(serverLog.substr(at + 17)), 3) << serverLog;

    // The client's named server waits, then its connection is established, and the session
    // its script names in that frame waits in turn until it is joined; the server takes the
    // client's user into its game.
    const std::string client = "client 127.0.0.1:" + port + " status ";
    const size_t pending = clientLog.find(client + "1 session  0\n");
    const size_t connected = clientLog.find(client + "2 session Default 1\n");
    const size_t joined = clientLog.find(client + "2 session Default 2\n");
    ASSERT_NE(pending, std::string::npos) << clientLog;
    ASSERT_NE(connected, std::string::npos) << clientLog;
    ASSERT_NE(joined, std::string::npos) << clientLog;
    EXPECT_LT(pending, connected);
    EXPECT_LT(connected, joined);
    EXPECT_NE(serverLog.find("GameManager::AddNewGamePlayer"), std::string::npos) << serverLog;
}
