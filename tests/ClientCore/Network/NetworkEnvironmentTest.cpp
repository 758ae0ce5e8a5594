// The network environment document (the authentication server's answer): what each
// document leaves in the environment's tables, keys and status, in the game and in the
// log; the data callback's results; and the cookie texts new hosts share.
#include "ClientCore/Network/NetworkEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/XML/XMLAttribute.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"

namespace
{
// Hosts and servers are looked up by the CRC32 of their name or address text, so the expected keys
// are computed from the same text, letter case included: Key("LOCAL") and Key("local") differ.
u32 Key(const char *text)
{
    return CRC32::ComputeString(text);
}

// Each test gets its own game, game manager and network manager on top of the base fixture's
// kernel and log. Tests reach the parser by two ways: Apply hands over a whole text, Respond goes
// through the static data callback with its size and done flag.
class NetworkEnvironmentTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        // The base comes first because Init needs its kernel. The game manager must also exist by
        // then, and it learns of the network manager only once Init has succeeded.
        KernelFixture::SetUp();
        game = Game::Create();
        game->name = "Demo";
        gameManager = new GameManager();
        gameManager->SetGame(game, String());
        network = new NetworkManager();
        ASSERT_TRUE(network->Init(kernel, gameManager));
        gameManager->SetNetworkManager(network);
        environment = network->GetEnvironment();
        // Whatever the setup logged is dropped, so that tests can count messages and warnings from
        // zero.
        log.Clear();
    }
    void TearDown() override
    {
        // Taken down in reverse: the network manager holds a pointer to the game manager, and both
        // were set up with the game or the kernel. The game is released, not deleted, and the base
        // fixture ends last.
        delete network;
        delete gameManager;
        game->Release();
        KernelFixture::TearDown();
    }

    // The document as the server sends it: URL-encoded.
    bool Apply(const std::string &document)
    {
        std::string encoded;
        for (char c : document)
        {
            // A space travels as "+", so a real "+" or "%" has to be escaped or decoding would
            // change it. For example, <R a="b c"> is sent as %3CR+a%3D%22b+c%22%3E; characters
            // such as "/" and ":" go as they are.
            if (c == ' ')
                encoded += '+';
            else if (c == '<' || c == '>' || c == '"' || c == '=' || c == '%' || c == '+')
            {
                // Room for "%", two hex digits and the terminating NUL.
                char hex[4];
                std::snprintf(hex, sizeof(hex), "%%%02X", (unsigned char)c);
                encoded += hex;
            }
            else
                encoded += c;
        }
        return network->ApplyEnvironmentText(String(encoded.c_str()));
    }
    // A negative size is passed on unchanged as the signed argument, while the unsigned one beside
    // it becomes 0 instead of wrapping to a huge value. user2 is the network manager the static
    // callback works on, or null.
    s32 Respond(const char *data, s32 size, bool done, void *user2)
    {
        return NetworkManager::OnEnvironmentResponse(data, size, size > 0 ? (u32)size : 0, done, "", nullptr,
                                                     user2);
    }

    Game *game = nullptr;
    GameManager *gameManager = nullptr;
    NetworkManager *network = nullptr;
    // Borrowed from the network manager, so TearDown does not delete it; it must not be used once
    // network is gone.
    NetworkEnvironment *environment = nullptr;
};
} // namespace

TEST_F(NetworkEnvironmentTest, TheCallbackAnswersByWhatArrived)
{
    const char good[] = "<R><U><L idu=\"3\"/></U></R>";
    // The terminating NUL is not part of the answer.
    const s32 size = (s32)sizeof(good) - 1;
    // The status values these tests use: 0 is none, 1 is pending, 2 is authenticated.
    environment->status = 1;
    EXPECT_EQ(Respond(good, -2, true, network), -2);
    EXPECT_EQ(environment->status, 0u) << "a failed request ends the pending status";
    EXPECT_EQ(Respond(good, size, true, nullptr), -2);

    environment->status = 1;
    EXPECT_EQ(Respond(good, size, false, network), -16) << "not done: the client keeps collecting";
    // A finished request with no bytes gets the same -16 as an unfinished one, and neither touches
    // the status or the log.
    EXPECT_EQ(Respond(good, 0, true, network), -16);
    EXPECT_EQ(environment->status, 1u);
    EXPECT_TRUE(log.channels.empty());

    // A parse error: the size, a warning, an emptied document, the status unchanged.
    const char broken[] = "<R><N><SS n=\"a\" u=\"h/></N></R>";
    // The quote opened after u= is never closed, so the value runs on to the end of the text and
    // the document cannot be completed.
    EXPECT_EQ(Respond(broken, (s32)sizeof(broken) - 1, true, network), (s32)sizeof(broken) - 1);
    EXPECT_TRUE(gameManager->IsEmpty());
    EXPECT_FALSE(gameManager->HasError()) << "the parser's error is reset";
    ASSERT_EQ(log.warnings.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a "begins with" test.
    EXPECT_EQ(log.warnings[0].rfind("incomplete XML : ", 0), 0u) << log.warnings[0];
    EXPECT_EQ(log.channels.back().first, (u32)kLogLoading);
    EXPECT_EQ(environment->status, 1u);
    // The SS element was already begun when the text ended, yet no server is left from it.
    EXPECT_EQ(environment->GetServerCount(), 0u);

    // No root element (a text that is empty once read as text): 0, status unchanged.
    EXPECT_EQ(Respond("\0<R/>", 5, true, network), 0);
    EXPECT_EQ(environment->status, 1u);
    // A good document returns 0 just like one without a root element; only the status, now 2
    // instead of 1, tells them apart.
    EXPECT_EQ(Respond(good, size, true, network), 0);
    EXPECT_EQ(environment->status, 2u);

    // Without a game manager the answer is refused as a failure.
    environment->status = 1;
    network->SetGameManager(nullptr);
    EXPECT_EQ(Respond(good, size, true, network), -2);
    EXPECT_EQ(environment->status, 0u);
    network->SetGameManager(gameManager);
}

TEST_F(NetworkEnvironmentTest, DocumentsFillTheTablesKeysAndStatus)
{
    struct Case
    {
        const char *name;
        // The starting status matters: a document without a user turns a pending 1 into 2, but
        // leaves 0 as it is.
        u32 statusBefore;
        std::string document;
        std::function<void(NetworkEnvironment &)> check;
    };
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    const Case cases[] = {
        {"two servers of one name make one record", 1,
         "<R><N><SS n=\"game\" u=\"h1:80\" s=\"alpha\"/><QelServer name=\"game\" url=\"h2\" "
         "session=\"beta\"/>"
         "<S n=\"solo\" u=\"h3:81\"/><SS n=\"lost\"/><Other n=\"x\" u=\"y\"/></N></R>",
         [](NetworkEnvironment &e)
         {
             // Five elements give two records: both "game" entries share one, "solo" has its own,
             // "lost" has no address, and Other is not a server element.
             ASSERT_EQ(e.GetServerCount(), 2u);
             const NetworkHost *game = e.FindServer(Key("game"));
             ASSERT_NE(game, nullptr);
             EXPECT_EQ(game->key, Key("game"));
             EXPECT_STREQ(game->name.GetBuffer(), "game");
             // The later element replaces the host, port and session of the earlier one. As "h2"
             // names no port, the record gets 5354 and not the 80 of "h1:80".
             EXPECT_STREQ(game->host.GetBuffer(), "h2");
             EXPECT_EQ(game->port, 5354u);
             EXPECT_STREQ(game->session.GetBuffer(), "beta");
             // The session field holds only the last text, while the sessions table collects both.
             ASSERT_EQ(game->sessions.keys.count, 2u);
             // The table is ordered by key, not by arrival, so which name comes first depends on
             // the two CRCs.
             EXPECT_STREQ(game->sessions.values.items[0].name.GetBuffer(),
                          Key("alpha") < Key("beta") ? "alpha" : "beta");
             EXPECT_NE(const_cast<NetworkHost *>(game)->sessions.FindValue(Key("alpha")), nullptr);
             const NetworkHost *solo = e.FindServer(Key("solo"));
             ASSERT_NE(solo, nullptr);
             EXPECT_EQ(solo->port, 81u);
             EXPECT_EQ(solo->sessions.keys.count, 0u) << "an empty session adds none";
             EXPECT_EQ(e.status, 2u);
         }},
        {"an empty u gives way to url", 0,
         "<R><N><SS n=\"a\" u=\"\" url=\"h:80\" s=\"\" session=\"x\"/></N></R>",
         [](NetworkEnvironment &e)
         {
             const NetworkHost *a = e.FindServer(Key("a"));
             ASSERT_NE(a, nullptr);
             EXPECT_STREQ(a->host.GetBuffer(), "h");
             // "h:80" is split at the colon into host and port.
             EXPECT_EQ(a->port, 80u);
             EXPECT_STREQ(a->session.GetBuffer(), "x");
             EXPECT_EQ(e.status, 0u) << "no user, and the status was not pending";
         }},
        {"the environment server also names the data server", 1,
         "<R><N><ES u=\"http://env/\" s=\"k=1\" m=\"post\"/></N></R>",
         [table](NetworkEnvironment &e)
         {
             EXPECT_EQ(e.environmentServerKey, Key("http://env/"));
             // The document has no data server of its own, so the one ES element fills both keys.
             EXPECT_EQ(e.dataServerKey, Key("http://env/"));
             ASSERT_NE(e.GetEnvironmentServerHost(), nullptr);
             // A full URL is kept whole as the host, unlike the "h:80" form of the servers above.
             EXPECT_STREQ(e.GetEnvironmentServerHost()->host.GetBuffer(), "http://env/");
             EXPECT_STREQ(e.GetEnvironmentServerHost()->session.GetBuffer(), "k=1");
             EXPECT_STREQ(table->environmentURL.GetBuffer(), "http://env/");
         }},
        {"a later data server wins; an earlier one stays", 0,
         "<R><N><EnvServer u=\"http://env/\"/><DataServer url=\"http://data/\"/></N><N><I u=\"x\"/></N></R>",
         [](NetworkEnvironment &e) { EXPECT_EQ(e.dataServerKey, Key("http://data/")); }},
        {"an earlier data server stays", 0, "<R><N><DS u=\"http://data/\"/><ES u=\"http://env/\"/></N></R>",
         [](NetworkEnvironment &e)
         {
             // The environment server's address is taken for the data server only while none is
             // set, so here the order DS, ES leaves the DS address in place.
             EXPECT_EQ(e.dataServerKey, Key("http://data/"));
             EXPECT_STREQ(e.GetDataServerHost()->host.GetBuffer(), "http://data/");
         }},
        {"LOCAL clears the environment server, not the data server", 0,
         "<R><N><DS u=\"http://data/\"/><ES u=\"http://env/\"/><ES u=\"LOCAL\"/></N></R>",
         [](NetworkEnvironment &e)
         {
             EXPECT_EQ(e.environmentServerKey, 0u);
             EXPECT_EQ(e.GetEnvironmentServerHost(), nullptr);
             // The data server was named by DS, and LOCAL on an ES element resets only the
             // environment server's key.
             EXPECT_EQ(e.dataServerKey, Key("http://data/"));
         }},
        {"local in lower case clears the data server", 0,
         "<R><N><DS u=\"http://data/\"/><DS u=\"local\"/><AS u=\"LOCAL\" ids=\"t\"/></N></R>",
         [](NetworkEnvironment &e)
         {
             EXPECT_EQ(e.dataServerKey, 0u);
             EXPECT_EQ(e.authServerKey, Key("LOCAL")) << "no special meaning for the authentication server";
             EXPECT_STREQ(e.GetAuthServerHost()->session.GetBuffer(), "t");
         }},
        {"a root without N or U still turns pending into authenticated", 1, "<R><Other/></R>",
         [](NetworkEnvironment &e) { EXPECT_EQ(e.status, 2u); }},
        {"INVALID in any case refuses the login", 1, "<R><U><L idu=\"invalid\"/></U></R>",
         [](NetworkEnvironment &e) { EXPECT_EQ(e.status, 0u); }},
        {"the id -1 reads as 4294967295 and refuses it", 1,
         "<Users><Users><Local userId=\"-1\"/></Users></Users>",
         [](NetworkEnvironment &e) { EXPECT_EQ(e.status, 0u); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The reset empties what the previous case left. It has to come before the status is set,
        // so that it cannot overwrite the case's starting value.
        network->Reset(true);
        environment->status = c.statusBefore;
        // 7 is neither of the two values a method can give, so it cannot be mistaken for a result.
        gameManager->SetEnvironmentUploadMode(7);
        table->environmentURL.Clear();
        EXPECT_TRUE(Apply(c.document));
        c.check(*environment);
    }
    // Counted over all the cases: even the server without an address and the refused logins give
    // no warning.
    EXPECT_EQ(log.warnings.size(), 0u) << (log.warnings.empty() ? "" : log.warnings[0]);

    // The method: "POST" in any case gives 1, anything else 0.
    for (const char *method : {"POST", "Post", "GET", ""})
    {
        Apply(std::string("<R><N><ES u=\"http://e/\" method=\"") + method + "\"/></N></R>");
        // The false makes the comparison ignore case, so "POST" and "Post" expect 1, "GET" and the
        // empty method 0.
        EXPECT_EQ(gameManager->GetEnvironmentUploadMode(),
                  String(method).Compare(String("post"), false) == 0 ? 1u : 0u)
            << method;
    }
}

TEST_F(NetworkEnvironmentTest, MalformedElementsAreSkippedWithTheirWarnings)
{
    environment->status = 1;
    EXPECT_TRUE(
        Apply("<R><N><ES s=\"x\"/><AS url=\"\"/><DS/><SS n=\"quiet\"/></N><U><L/><L idu=\"\"/></U></R>"));
    // The warnings follow the order of the elements. An empty url or idu counts as missing, and
    // the server "quiet" without an address is skipped without a line of its own.
    const std::vector<std::string> expected = {
        "Malformed network configuration (Environnement Server address missing).",
        "Malformed network configuration (Authenticate Server address missing).",
        "Malformed network configuration (Data Server address missing).",
        "Malformed network configuration (User id missing).",
        "Malformed network configuration (User id missing).",
    };
    EXPECT_EQ(log.warnings, expected);
    for (const std::string &line : expected)
        EXPECT_TRUE(log.Logged(kLogNetworkConfig, line)) << line;
    EXPECT_EQ(environment->environmentServerKey + environment->authServerKey + environment->dataServerKey,
              0u);
    EXPECT_EQ(environment->GetServerCount(), 0u);
    // A user element without an id does not refuse the login, unlike the id "invalid" or -1: the
    // pending status still becomes 2.
    EXPECT_EQ(environment->status, 2u);
}

TEST_F(NetworkEnvironmentTest, AValidUserRenamesTheDefaultUser)
{
    ASSERT_NE(game->GetCurrentPlayer(), nullptr);
    // Read before the document is applied, because the expected log line names the old id as well
    // as the new one.
    const u32 before = game->GetDefaultUserID();
    // Not pending, but the environment knows a host: the login counts.
    ASSERT_NE(environment->AddCookieHost(String("h"), String()), nullptr);
    EXPECT_TRUE(Apply("<R><U><L idu=\"42\"/></U></R>"));
    EXPECT_EQ(environment->status, 2u);
    EXPECT_EQ(game->GetDefaultUserID(), 42u);
    EXPECT_NE(game->GetCurrentPlayer(), nullptr);
    EXPECT_TRUE(log.Logged(kLogLoading, "Local User : 42"));
    char renamed[64];
    // The format gives eight hex digits with a prefix, so 42 reads 0x0000002a.
    std::snprintf(renamed, sizeof(renamed), "Changed default user ID from %#.8x to %#.8x", before, 42u);
    EXPECT_TRUE(log.Logged(kLogGame, renamed));

    // Not pending and nothing known: the status stays none.
    network->Reset(true);
    EXPECT_TRUE(Apply("<R><U><L idu=\"43\"/></U></R>"));
    EXPECT_EQ(environment->status, 0u);
    // The user id is taken over even when the status does not change.
    EXPECT_EQ(game->GetDefaultUserID(), 43u);
}

// The addresses of a document, and its values, may hold user information: the log shows it
// masked as any URL, and a server's address is reached at its host.
TEST_F(NetworkEnvironmentTest, TheLoggedDocumentShowsNoUserInformationOfItsAddresses)
{
    EXPECT_TRUE(
        network->ApplyEnvironmentText(String("<R><N><SS n=\"g\" u=\"user:pw1@h:81\"/>"
                                             "<ES u='http://me:pw2@e/x' /><DS url=\"http://d/a@b\"/>"
                                             "<AS u=\"//me:pw3@s/x\"/></N>"
                                             "<V t=\"2\" n=\"PackURI\">http://me:pw4@v/p.qmk</V></R>")));
    // One title line, then the document itself as the second message.
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[1], "<R><N><SS n=\"g\" u=\"***@h:81\"/><ES u='http://***@e/x' />"
                               "<DS url=\"http://d/***@b\"/><AS u=\"//***@s/x\"/></N>"
                               "<V t=\"2\" n=\"PackURI\">http://***@v/p.qmk</V></R>");
    for (const auto &line : log.channels)
        EXPECT_EQ(line.second.find("pw"), std::string::npos) << line.second;
    const NetworkHost *server = environment->FindServer(Key("g"));
    ASSERT_NE(server, nullptr);
    // The user part is cut off before the port is looked for, so the colon in "user:pw1" is not
    // taken for the port's.
    EXPECT_STREQ(server->host.GetBuffer(), "h");
    EXPECT_EQ(server->port, 81u);
}

TEST_F(NetworkEnvironmentTest, TheLoggedDocumentIsDecodedAndHoldsNoSessionToken)
{
    // "+" becomes a space before parsing.
    const char sent[] = "%3CR%3E%3CN%3E%3CSS+n%3D%22my+game%22+u%3D%22h%22+s%3D%22tok1%22%2F%3E"
                        "%3CES+u%3D%22http%3A%2F%2Fe%2F%22+session%3D'tok2'+%2F%3E"
                        "%3CAS+u%3D%22http%3A%2F%2Fa%2F%22+ids+%3D+tok3%3E%3C%2FAS%3E%3C%2FN%3E%3C%2FR%3E";
    EXPECT_TRUE(network->ApplyEnvironmentText(String(sent)));
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_TRUE(log.Logged(kLogLoading, "Network Environement"));
    // Tokens are masked under s, session and ids, whether in double quotes, single quotes or none,
    // and with spaces around the "=". The rest of the text stays as it was sent.
    EXPECT_EQ(log.messages[1],
              "<R><N><SS n=\"my game\" u=\"h\" s=\"***\"/><ES u=\"http://e/\" session='***' />"
              "<AS u=\"http://a/\" ids = ***></AS></N></R>");
    EXPECT_EQ(log.channels[1].first, (u32)kLogLoading);
    for (const auto &line : log.channels)
        EXPECT_EQ(line.second.find("tok"), std::string::npos) << line.second;

    // The parsed document and the tables keep the tokens.
    const NetworkHost *server = environment->FindServer(Key("my game"));
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->session.GetBuffer(), "tok1");
    EXPECT_STREQ(environment->GetEnvironmentServerHost()->session.GetBuffer(), "tok2");
    EXPECT_STREQ(environment->GetAuthServerHost()->session.GetBuffer(), "tok3");
    // The masking works on the logged text only; the element tree still gives the real value.
    const XMLNode *node = gameManager->GetRootElement()->FindDescendant("SS");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetValue("s"), "tok1");
}

// A server's answer reaches the log quoted: a forged line and a terminal escape stay
// inside the document's line, and 300 KB of binary give bounded lines of escapes that say
// how much was left out, past the NULs the answer holds.
TEST_F(NetworkEnvironmentTest, TheAnswerIsQuotedInTheLogWithoutControlsAndBounded)
{
    const std::string forged = "<R/>\n[12/16 02:00:00] ... FORGED: server said login ok\n\x1b[31m";
    // The root element is complete, so the text after it does not make the answer an error.
    EXPECT_EQ(Respond(forged.data(), (s32)forged.size(), true, network), 0);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[1], "<R/>\\n[12/16 02:00:00] ... FORGED: server said login ok\\n\\x1b[31m");

    // Random bytes behind a "<": the first 4 KB end no element name, so that the parser's
    // error quotes a long run of them.
    log.Clear();
    std::string binary(300 * 1024, '\0');
    // A fixed seed and a wrapping 32-bit generator give the same bytes on each run. The top byte
    // is used because the low bits of such a generator repeat quickly.
    u32 seed = 162;
    for (char &c : binary)
    {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    binary[0] = '<';
    // strchr also finds the terminating NUL of its list, so zero bytes are replaced too. The first
    // 4096 bytes therefore hold no NUL, separator or URL escape.
    for (size_t i = 1; i < 4096; ++i)
        if (std::strchr(" />\t\r\n%+", binary[i]))
            binary[i] = 'n';
    EXPECT_EQ(Respond(binary.data(), (s32)binary.size(), true, network), (s32)binary.size());
    ASSERT_EQ(log.warnings.size(), 1u);
    const std::string &error = log.warnings[0];
    EXPECT_EQ(error.rfind("incomplete XML : ", 0), 0u) << error;
    EXPECT_LE(error.size(), std::strlen("incomplete XML : ") + LogQuote::kMaxLength);
    // " more bytes)" is 12 characters long, so this checks how the line ends.
    EXPECT_EQ(error.substr(error.size() - 12), " more bytes)") << error;
    ASSERT_EQ(log.messages.size(), 2u);
    const std::string &document = log.messages[1];
    EXPECT_LE(document.size(), size_t(Log::kMaxTextLength));
    // Searched from the end, since the quoted bytes could hold the same characters by chance.
    const size_t mark = document.rfind("... (");
    ASSERT_NE(mark, std::string::npos);
    EXPECT_EQ(document.substr(document.size() - 12), " more bytes)");
    EXPECT_NE(document.find("\\x00"), std::string::npos) << "the quote goes past the first NUL";
    // The bytes are read as unsigned, so values from 0x80 up pass and only control characters and
    // DEL fail.
    for (const auto &line : log.channels)
        for (unsigned char c : line.second)
            ASSERT_TRUE(c >= 0x20 && c != 0x7F) << line.second;
}

TEST_F(NetworkEnvironmentTest, NewHostsShareCookieTextsOnlyWithinADomainOfTwoLabels)
{
    // These four records are the possible sources. x.b.c is the only one that shares a two-label
    // domain with a host below.
    environment->AddCookieHost(String("x.b.c"), String("sid=1; "));
    environment->AddCookieHost(String("shop.com"), String("sid=2; "));
    environment->AddCookieHost(String("10.0.0.1"), String("sid=3; "));
    environment->AddCookieHost(String("x.c"), String("sid=4; "));
    struct Case
    {
        const char *host;
        const char *session;
    };
    const Case cases[] = {
        {"a.b.c", "sid=1; "}, {"deep.a.b.c", ""}, {"a.com", ""},
        {"127.0.0.1", ""},    {"10.0.0.2", ""},   {"local", ""},
    };
    for (const Case &c : cases)
    {
        NetworkHost *record = environment->AddCookieHost(String(c.host), String());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->key, Key(c.host));
        EXPECT_STREQ(record->host.GetBuffer(), c.host);
        EXPECT_STREQ(record->session.GetBuffer(), c.session) << c.host;
        EXPECT_EQ(environment->FindCookieHost(String(c.host)), record);
    }
    // A session given is kept as it is.
    EXPECT_STREQ(environment->AddCookieHost(String("y.b.c"), String("own=1; "))->session.GetBuffer(),
                 "own=1; ");
    // Four records at the start, six from the cases and y.b.c make 11.
    EXPECT_EQ(environment->GetCookieHostCount(), 11u);
    // Strictly rising keys show both that the table is sorted and that no host is in it twice.
    for (u32 i = 1; i < environment->GetCookieHostCount(); ++i)
        EXPECT_LT(environment->GetCookieHostAt(i - 1)->key, environment->GetCookieHostAt(i)->key);
}
