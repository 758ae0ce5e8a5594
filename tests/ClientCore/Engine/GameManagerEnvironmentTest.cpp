// GameManager environments: the .qms files byte for byte and through zlib, the older save
// folders, XML and binary bodies, damaged files, variable statuses, refused names, the
// environment server's requests and the users' own files.
#include "ClientCore/Engine/GameManager.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Network/EnvironmentXML.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/AIVariableValues.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/TestContentRoot.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Core/TestFileSizeLimit.h"
#include "EngineCore/LowLevel/Core/TestNoDescriptors.h"

namespace
{
constexpr u32 kChannel = 102;

std::string U32(u32 value)
{
    return FileBytes().U32(value).bytes;
}

std::string F32(f32 value)
{
    return FileBytes().F32(value).bytes;
}

std::string Zero(const std::string &text)
{
    return text + std::string(1, '\0');
}

// One record of a binary body: the name with its NUL, the type and the payload.
std::string Record(const std::string &name, u8 type, const std::string &payload)
{
    return U32((u32)name.size() + 1) + Zero(name) + std::string(1, (char)type) + payload;
}

std::string StringPayload(const std::string &text)
{
    return U32((u32)text.size() + 1) + Zero(text);
}

std::string Body(const std::vector<std::string> &records)
{
    std::string body = U32((u32)records.size());
    for (const std::string &record : records)
        body += record;
    return body;
}

// The engine's own zlib packing of `body`.
std::string Deflated(const std::string &body)
{
    u32 size = (u32)Compression::GetZlibBound(body.size());
    std::string packed(size, '\0');
    EXPECT_TRUE(Compression::CompressZlib(body.data(), (u32)body.size(), &packed[0], &size));
    packed.resize(size);
    return packed;
}

// A whole .qms file: format byte, stated size, packed body.
std::string QMS(u8 format, const std::string &body)
{
    return std::string(1, (char)format) + U32((u32)body.size()) + Deflated(body);
}

// The body of a saved file, unpacked by the engine's own zlib reader.
std::string Inflated(const std::string &path)
{
    const std::string file = TestTempDir::ReadFile(path);
    if (file.size() <= 5)
        return "no packed body";
    u32 size = (u32)(unsigned char)file[1] | (u32)(unsigned char)file[2] << 8 |
               (u32)(unsigned char)file[3] << 16 | (u32)(unsigned char)file[4] << 24;
    std::string body(size, '\0');
    if (!Compression::UncompressZlib(file.data() + 5, (u32)file.size() - 5, &body[0], &size))
        return "not zlib";
    body.resize(size);
    return body;
}

std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes)
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// zlib's own reading of the stream after the file's header, through Python's zlib module.
std::string InflatedByPython(const std::string &path)
{
    const std::string command = "python3 -c \"import sys, zlib; data = open(sys.argv[1], 'rb').read(); "
                                "sys.stdout.write(zlib.decompress(data[5:]).hex())\" '" +
                                path + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    std::string out;
    char block[256];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), pipe)) > 0)
        out.append(block, got);
    pclose(pipe);
    return out;
}

std::string Text(const Buffer &buffer)
{
    return std::string((const char *)buffer.GetData(), buffer.GetSize());
}

// Reverses application/x-www-form-urlencoded text.
std::string FormDecoded(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size())
        {
            out += (char)std::stoi(text.substr(i + 1, 2), nullptr, 16);
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// Creates every folder above the file `path`.
void MakeFolders(const std::string &path)
{
    for (size_t slash = 1; (slash = path.find('/', slash)) != std::string::npos; ++slash)
        mkdir(path.substr(0, slash).c_str(), 0755);
}

bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Runs the test in a private working directory, for the relative older save folders.
class WorkingDirectory
{
  public:
    explicit WorkingDirectory(const std::string &path)
    {
        char here[4096];
        previous = getcwd(here, sizeof(here)) ? here : ".";
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~WorkingDirectory() { EXPECT_EQ(chdir(previous.c_str()), 0); }

  private:
    std::string previous;
};

class GameManagerEnvironmentTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        game->name = "Demo";
        game->SetIdentifier(0x00C0FFEEu);
        manager = new GameManager();
        manager->SetGame(game, String(kPackURL));
        player = game->GetCurrentPlayer();
        ASSERT_NE(player, nullptr);
        log.Clear();
    }
    void TearDown() override
    {
        delete network;
        delete manager;
        game->Release();
        KernelFixture::TearDown();
    }

    // A new run of the player: a fresh manager bound to the game.
    void NewRun()
    {
        delete manager;
        manager = new GameManager();
        manager->SetGame(game, String(kPackURL));
        player = game->GetCurrentPlayer();
        ASSERT_NE(player, nullptr);
    }
    std::string SavePath(const std::string &name) const { return Data("Saves/" + name + ".qms"); }
    std::string PackName() const { return GetLegacyCacheEntryFileName(String(kPackURL)).GetBuffer(); }
    void Set(const char *name, const AIVariable &value)
    {
        player->SetEnvironmentVariable(String(name), value);
    }
    AIVariable *Get(const char *name) { return player->GetEnvironmentVariable(String(name)); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (u32 i = 0; i < player->GetEnvironmentVariableCount(); ++i)
            names.push_back(player->GetEnvironmentVariableNameAt(i).GetBuffer());
        return names;
    }
    bool Save(const char *environment) { return manager->SaveEnvironment(player, String(environment)); }
    bool Load(const char *environment) { return manager->LoadEnvironment(player, String(environment)); }
    bool SaveVariable(const char *environment, const char *variable)
    {
        return manager->SaveEnvironmentVariable(player, String(environment), String(variable));
    }
    bool LoadVariable(const char *environment, const char *variable)
    {
        return manager->LoadEnvironmentVariable(player, String(environment), String(variable));
    }
    const AIVariable *Cached(const char *name) const
    {
        u32 index;
        const auto &cache = manager->GetEnvironmentCache();
        return cache.Find(String(name), index) ? &cache.values.items[index] : nullptr;
    }

    // A network manager whose environment names an environment server (and a file
    // server) at `url`, with the upload mode given.
    void UseServers(const char *url, u32 mode)
    {
        network = new NetworkManager();
        ASSERT_TRUE(network->Init(kernel, manager));
        manager->SetNetworkManager(network);
        // As scripts do: the URL in the kernel's server table, which the network manager
        // takes into its environment (and resets the upload mode) when it synchronises.
        kernel->GetNetworkServerTable()->environmentURL = url;
        network->SyncServerTable();
        NetworkEnvironment *environment = network->GetEnvironment();
        ASSERT_EQ(environment->environmentServerKey, NetworkServerTable::GetKey(String(url)));
        ASSERT_EQ(environment->dataServerKey, environment->environmentServerKey);
        ASSERT_STREQ(environment->GetEnvironmentServerHost()->host.GetBuffer(), url);
        manager->SetEnvironmentUploadMode(mode);
    }
    HTTPConnectionManager *HTTP() const { return network->GetHTTPConnectionManager(); }
    u32 RequestCount() const { return HTTP()->GetPendingRequestCount(); }
    const HTTPRequest *Request(u32 index) const { return HTTP()->GetPendingRequestAt(index); }

    static constexpr const char *kPackURL = "file:///p/QelMain.qmk";
    Game *game = nullptr;
    GameManager *manager = nullptr;
    GamePlayer *player = nullptr;
    NetworkManager *network = nullptr;
};
} // namespace

TEST_F(GameManagerEnvironmentTest, SavedFileIsFormatTwoWithTheSizeAndTheZlibStreamOfTheBody)
{
    Set("a", Number(1.5f));
    ASSERT_TRUE(Save("Slot"));
    const std::string body = Body({Record("a", AIVariable::kTypeNumber, F32(1.5f))});
    ASSERT_EQ(body.size(), 15u);
    const std::string file = TestTempDir::ReadFile(SavePath("Slot"));
    ASSERT_GT(file.size(), 5u);
    EXPECT_EQ(file[0], 2);
    EXPECT_EQ(file.substr(1, 4), U32(15));
    EXPECT_EQ(file.substr(5), Deflated(body)) << "compress2 at level 9";
    EXPECT_EQ(InflatedByPython(SavePath("Slot")), Hex(body));
    EXPECT_TRUE(log.Logged(kChannel, "Wrote local player environment " + SavePath("Slot") + "."));
}

TEST_F(GameManagerEnvironmentTest, ValuesRoundTripAndContainersAreSavedAsTheirTypeAlone)
{
    Set("n", Number(-2.25f));
    Set("s", Text("x<y & \"z\""));
    Set("e", Text(""));
    Set("t", Boolean(true));
    Set("f", Boolean(false));
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    table.table->Add(Number(1.0f));
    Set("tab", table);
    AIVariable object;
    object.SetObject(nullptr);
    Set("obj", object);
    AIVariable map;
    map.SetType(AIVariable::kTypeHashtable);
    Set("map", map);
    AIVariable xml;
    xml.SetType(AIVariable::kTypeXML);
    Set("xml", xml);
    ASSERT_TRUE(Save("All"));
    // Names by length first, then bytes.
    const std::string body = Body({
        Record("e", AIVariable::kTypeString, StringPayload("")),
        Record("f", AIVariable::kTypeBoolean, std::string(1, '\0')),
        Record("n", AIVariable::kTypeNumber, F32(-2.25f)),
        Record("s", AIVariable::kTypeString, StringPayload("x<y & \"z\"")),
        Record("t", AIVariable::kTypeBoolean, std::string(1, '\1')),
        Record("map", AIVariable::kTypeHashtable, ""),
        Record("obj", AIVariable::kTypeObject, ""),
        Record("tab", AIVariable::kTypeTable, ""),
        Record("xml", AIVariable::kTypeXML, ""),
    });
    EXPECT_EQ(InflatedByPython(SavePath("All")), Hex(body));

    player->ClearEnvironment();
    Set("stale", Number(1.0f));
    player->environmentName = "Other";
    ASSERT_TRUE(Load("All"));
    EXPECT_TRUE(log.Logged(kChannel, "Loaded local player environment " + SavePath("All") + "."));
    EXPECT_STREQ(player->environmentName.GetBuffer(), "All");
    EXPECT_EQ(Names(), (std::vector<std::string>{"e", "f", "n", "s", "t", "map", "obj", "tab", "xml"}));
    EXPECT_EQ(Get("n")->number, -2.25f);
    EXPECT_STREQ(Get("s")->stringBuffer, "x<y & \"z\"");
    EXPECT_EQ(Get("e")->type, AIVariable::kTypeString);
    EXPECT_EQ(Get("t")->boolean, 1);
    EXPECT_EQ(Get("f")->type, AIVariable::kTypeBoolean);
    EXPECT_EQ(Get("f")->boolean, 0);
    for (const char *name : {"tab", "obj", "map", "xml"})
        EXPECT_EQ(Get(name)->type, AIVariable::kTypeNil) << name;
    for (u32 i = 0; i < player->GetEnvironmentVariableCount(); ++i)
        EXPECT_EQ(player->GetEnvironmentVariableAt(i)->reserved2, GamePlayer::kStatusReady);
}

TEST_F(GameManagerEnvironmentTest, EmptyEnvironmentsDeleteTheirFileAndSingleVariablesStartOne)
{
    Set("a", Number(1.0f));
    ASSERT_TRUE(Save("Slot"));
    ASSERT_TRUE(Exists(SavePath("Slot")));
    player->ClearEnvironment();
    EXPECT_TRUE(Save("Slot"));
    EXPECT_FALSE(Exists(SavePath("Slot")));
    EXPECT_TRUE(Save("Slot")) << "nothing is left: true";

    // One variable of an environment without a file: the file holds just that one.
    Set("a", Number(1.0f));
    Set("b", Text("bee"));
    ASSERT_TRUE(SaveVariable("Fresh", "b"));
    EXPECT_EQ(Inflated(SavePath("Fresh")),
              Body({Record("b", AIVariable::kTypeString, StringPayload("bee"))}));
    EXPECT_EQ(Get("b")->reserved2, GamePlayer::kStatusReady);
    // A selection that matches nothing still writes the count.
    ASSERT_TRUE(SaveVariable("None", "zzz"));
    EXPECT_EQ(Inflated(SavePath("None")), U32(0));

    // A file that cannot be removed: false.
    ASSERT_TRUE(WriteData("Saves/Locked.qms/inside", "x"));
    player->ClearEnvironment();
    EXPECT_FALSE(Save("Locked"));
}

TEST_F(GameManagerEnvironmentTest, SavingOneVariableMergesIntoTheStoredEnvironment)
{
    Set("a", Number(1.0f));
    Set("b", Number(2.0f));
    ASSERT_TRUE(Save("Slot"));
    Set("a", Number(10.0f));
    Set("b", Number(20.0f));
    Set("c", Number(30.0f));
    Get("a")->reserved2 = GamePlayer::kStatusNone;
    ASSERT_TRUE(SaveVariable("Slot", "b"));
    EXPECT_EQ(Inflated(SavePath("Slot")), Body({Record("a", AIVariable::kTypeNumber, F32(1.0f)),
                                                Record("b", AIVariable::kTypeNumber, F32(20.0f))}));
    EXPECT_EQ(Get("b")->reserved2, GamePlayer::kStatusReady);
    EXPECT_EQ(Get("a")->reserved2, GamePlayer::kStatusNone) << "not selected, not touched";
    ASSERT_TRUE(SaveVariable("Slot", "*"));
    EXPECT_EQ(Inflated(SavePath("Slot")), Body({Record("a", AIVariable::kTypeNumber, F32(10.0f)),
                                                Record("b", AIVariable::kTypeNumber, F32(20.0f)),
                                                Record("c", AIVariable::kTypeNumber, F32(30.0f))}));
    EXPECT_EQ(Get("a")->reserved2, GamePlayer::kStatusReady);
}

TEST_F(GameManagerEnvironmentTest, OlderSaveFoldersAreReadButNeverWritten)
{
    TestTempDir work;
    WorkingDirectory inside(work.Path());
    Set("a", Number(4.0f));
    ASSERT_TRUE(Save("Old"));
    const std::string saved = TestTempDir::ReadFile(SavePath("Old"));
    // Those of the game's own folder; the working directory is every game's, and not read.
    const std::string fallbacks[] = {
        Data(".saves/00c0ffee/Old.qms"),
        Data(".save/" + PackName() + "0/Old.qms"),
    };
    for (const std::string &shared :
         {std::string(".saves/00c0ffee/Gone.qms"), ".save/" + PackName() + "0/Gone.qms"})
    {
        MakeFolders(shared);
        ASSERT_TRUE(TestTempDir::WriteFile(shared, saved));
    }
    EXPECT_FALSE(Load("Gone"));
    for (const std::string &fallback : fallbacks)
    {
        ASSERT_EQ(std::remove(SavePath("Old").c_str()), 0);
        MakeFolders(fallback);
        ASSERT_TRUE(TestTempDir::WriteFile(fallback, saved));
        player->ClearEnvironment();
        log.Clear();
        ASSERT_TRUE(Load("Old")) << fallback;
        EXPECT_TRUE(log.Logged(kChannel, "Loaded local player environment " + fallback + ".")) << fallback;
        EXPECT_EQ(Get("a")->number, 4.0f);
        EXPECT_EQ(TestTempDir::ReadFile(fallback), saved) << "left where it was";
        EXPECT_FALSE(Exists(SavePath("Old")));
        // The next save goes to the save folder; the old file stays as it is.
        Set("a", Number(5.0f));
        ASSERT_TRUE(Save("Old"));
        EXPECT_TRUE(Exists(SavePath("Old")));
        EXPECT_EQ(TestTempDir::ReadFile(fallback), saved);
        ASSERT_EQ(std::remove(fallback.c_str()), 0);
        ASSERT_TRUE(TestTempDir::WriteFile(SavePath("Old"), saved));
    }

    // Nowhere: the last place tried is named and nothing changes.
    player->ClearEnvironment();
    Set("kept", Number(1.0f));
    log.Clear();
    EXPECT_FALSE(LoadVariable("Missing", "kept"));
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Failed to load local player environment " +
                                                     Data(".save/" + PackName() + "0/Missing.qms") + "."});
    EXPECT_EQ(Get("kept")->reserved2, GamePlayer::kStatusNone);
}

TEST_F(GameManagerEnvironmentTest, XMLBodiesAndOtherFormatBytes)
{
    const struct
    {
        u8 format;
        std::string body;
        std::vector<std::string> names;
    } cases[] = {
        {1,
         "<Env><VE i=\"0\" n=\"x\"><V t=\"1\" n=\"a\">2.5</V><Var type=\"STRING\" name=\"s\">h&amp;i</Var>"
         "<V t=\"4\" n=\"list\"><V t=\"1\">1</V></V><V t=\"1\">7</V></VE></Env>",
         {"a", "s", "list"}},
        {1, "<Root><Environnement><V t=\"3\" n=\"b\">true</V></Environnement></Root>", {"b"}},
        {1, "<VE><V t=\"1\" n=\"a\">2.5</V><V t=\"1\" n=\"a\">9</V></VE>", {"a"}},
        {1, "<Other><V t=\"1\" n=\"c\">1</V></Other>", {"__Dummy__"}},
        {1, "not xml at all", {"__Dummy__"}},
        {0, Body({Record("a", AIVariable::kTypeNumber, F32(2.5f))}), {"a"}},
        {3, Body({Record("a", AIVariable::kTypeNumber, F32(2.5f))}), {"a"}},
        {2, Body({Record("a", 9, ""), Record("a", AIVariable::kTypeNumber, F32(1.0f))}), {"a"}},
        {2, Body({}), {"__Dummy__"}},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(WriteData("Saves/Given.qms", QMS(c.format, c.body)));
        player->ClearEnvironment();
        Set("old", Number(1.0f));
        ASSERT_TRUE(Load("Given")) << c.body;
        EXPECT_EQ(Names(), c.names) << c.body;
    }
    // The first case's values, and the first of a repeated name.
    ASSERT_TRUE(WriteData("Saves/Given.qms", QMS(1, cases[0].body)));
    ASSERT_TRUE(Load("Given"));
    EXPECT_EQ(Get("a")->number, 2.5f);
    EXPECT_STREQ(Get("s")->stringBuffer, "h&i");
    EXPECT_EQ(Get("list")->type, AIVariable::kTypeNil);
    ASSERT_TRUE(WriteData("Saves/Given.qms", QMS(1, cases[2].body)));
    ASSERT_TRUE(Load("Given"));
    EXPECT_EQ(Get("a")->number, 2.5f);
    ASSERT_TRUE(WriteData("Saves/Given.qms", QMS(2, cases[7].body)));
    ASSERT_TRUE(Load("Given"));
    EXPECT_EQ(Get("a")->type, AIVariable::kTypeNil) << "an unknown type reads as nil";
}

TEST_F(GameManagerEnvironmentTest, DamagedFilesAreCorruptAndLeaveTheCacheAsItWas)
{
    const std::string good = QMS(2, Body({Record("a", AIVariable::kTypeNumber, F32(3.0f)),
                                          Record("name", AIVariable::kTypeString, StringPayload("Ann"))}));
    ASSERT_TRUE(WriteData("Saves/Good.qms", good));
    const std::string oneNumber = Record("a", AIVariable::kTypeNumber, F32(1.0f));
    const struct
    {
        const char *what;
        std::string file;
    } cases[] = {
        {"empty file", ""},
        {"header only", good.substr(0, 5)},
        {"cut inside the zlib stream", good.substr(0, good.size() / 2)},
        {"last bytes missing", good.substr(0, good.size() - 2)},
        {"stated size too small", good.substr(0, 1) + U32(3) + good.substr(5)},
        {"stated size above any environment", good.substr(0, 1) + U32(0xFFFFFFF0u) + good.substr(5)},
        {"stated size beyond what deflate packs", good.substr(0, 1) + U32(60u << 20) + good.substr(5)},
        {"not zlib", std::string(1, '\2') + U32(15) + std::string(20, 'x')},
        {"body shorter than its count", QMS(2, std::string(3, '\0'))},
        {"more variables than bytes", QMS(2, U32(1000) + oneNumber)},
        {"count past the records", QMS(2, U32(2) + oneNumber)},
        {"name past the end", QMS(2, U32(1) + U32(50) + "a")},
        {"name without a type byte", QMS(2, U32(1) + U32(2) + Zero("a"))},
        {"number cut", QMS(2, U32(1) + U32(2) + Zero("a") + "\1" + "\0\0")},
        {"string length past the end", QMS(2, U32(1) + U32(2) + Zero("a") + "\2" + U32(0xFFFFFFFFu) + "ab")},
        {"boolean missing", QMS(2, U32(1) + U32(2) + Zero("a") + "\3")},
    };
    ASSERT_TRUE(manager->ReadEnvironmentFile(String("Good")));
    for (const auto &c : cases)
    {
        ASSERT_TRUE(WriteData("Saves/Bad.qms", c.file));
        log.Clear();
        EXPECT_FALSE(manager->ReadEnvironmentFile(String("Bad"))) << c.what;
        EXPECT_EQ(log.warnings,
                  std::vector<std::string>{"Corrupted local player environment " + SavePath("Bad") + "."})
            << c.what;
        ASSERT_EQ(manager->GetEnvironmentCache().keys.count, 2u) << c.what;
        EXPECT_EQ(Cached("a")->number, 3.0f) << c.what;
        EXPECT_STREQ(Cached("name")->stringBuffer, "Ann") << c.what;
    }
    // Loading a damaged environment fails and leaves the player without variables.
    Set("v", Number(1.0f));
    EXPECT_FALSE(Load("Bad"));
    EXPECT_EQ(player->GetEnvironmentVariableCount(), 0u);
    EXPECT_STREQ(player->environmentName.GetBuffer(), "Default");
}

TEST_F(GameManagerEnvironmentTest, LoadingSelectedVariablesSetsTheirStatuses)
{
    Set("Level1", Number(1.0f));
    Set("Level2", Number(2.0f));
    Set("Other", Number(5.0f));
    ASSERT_TRUE(Save("Prog"));
    player->ClearEnvironment();
    Set("Level1", Number(-1.0f));
    Set("Level3", Number(-3.0f));
    Set("Other", Number(-5.0f));
    Get("Other")->reserved2 = GamePlayer::kStatusSaving;
    player->environmentName = "Elsewhere";

    ASSERT_TRUE(LoadVariable("Prog", "Level*"));
    EXPECT_STREQ(player->environmentName.GetBuffer(), "Prog");
    EXPECT_EQ(Get("Level1")->number, 1.0f);
    EXPECT_EQ(Get("Level1")->reserved2, GamePlayer::kStatusReady);
    EXPECT_EQ(Get("Level2")->number, 2.0f) << "found in the file: added";
    EXPECT_EQ(Get("Level2")->reserved2, GamePlayer::kStatusReady);
    EXPECT_EQ(Get("Level3")->number, -3.0f);
    EXPECT_EQ(Get("Level3")->reserved2, GamePlayer::kStatusNone);
    EXPECT_EQ(Get("Other")->number, -5.0f);
    EXPECT_EQ(Get("Other")->reserved2, GamePlayer::kStatusSaving) << "not selected";

    // An exact name selects one variable.
    ASSERT_TRUE(LoadVariable("Prog", "Other"));
    EXPECT_EQ(Get("Other")->number, 5.0f);
    EXPECT_EQ(Get("Other")->reserved2, GamePlayer::kStatusReady);

    // While the server has the request, the selected variables stay loading.
    UseServers("http://127.0.0.1/env", 0);
    ASSERT_TRUE(LoadVariable("Prog", "Level*"));
    EXPECT_EQ(Get("Level1")->reserved2, GamePlayer::kStatusLoading);
    EXPECT_EQ(Get("Level3")->reserved2, GamePlayer::kStatusLoading);
    EXPECT_EQ(Get("Other")->reserved2, GamePlayer::kStatusReady);
}

TEST_F(GameManagerEnvironmentTest, EnvironmentsWithoutVariablesLoadAsThePlaceholder)
{
    ASSERT_TRUE(SaveVariable("Empty", "nothing"));
    Set("old", Number(1.0f));
    ASSERT_TRUE(Load("Empty"));
    EXPECT_EQ(Names(), std::vector<std::string>{"__Dummy__"});
    EXPECT_EQ(Get("__Dummy__")->type, AIVariable::kTypeNil);
}

TEST_F(GameManagerEnvironmentTest, ThroughThePlayerAndItsResults)
{
    Set("score", Number(12.0f));
    EXPECT_TRUE(player->SaveEnvironment());
    EXPECT_EQ(player->environmentSaveResult, GamePlayer::kResultSuccess);
    EXPECT_TRUE(Exists(SavePath("Default")));
    player->ClearEnvironment();
    EXPECT_TRUE(player->LoadEnvironment(String("Default")));
    EXPECT_EQ(player->environmentLoadResult, GamePlayer::kResultSuccess);
    EXPECT_EQ(Get("score")->number, 12.0f);
    EXPECT_FALSE(player->LoadEnvironment(String("Nowhere")));
    EXPECT_EQ(player->environmentLoadResult, GamePlayer::kResultFailure);
    Set("lives", Number(3.0f));
    EXPECT_TRUE(player->SaveEnvironmentVariable(String("lives")));
    EXPECT_TRUE(player->LoadEnvironmentVariable(String("lives")));
    EXPECT_EQ(Get("lives")->reserved2, GamePlayer::kStatusReady);
}

TEST_F(GameManagerEnvironmentTest, FailuresAreLoggedWithThePath)
{
    // No save folder can be made where a file stands.
    ASSERT_TRUE(WriteData("Saves", "a file"));
    Set("a", Number(1.0f));
    EXPECT_FALSE(Save("Slot"));
    EXPECT_TRUE(log.Logged(kChannel, "Failed to write local player environment " + SavePath("Slot") + "."));
    ASSERT_EQ(std::remove(Data("Saves").c_str()), 0);
    log.Clear();

    Buffer body;
    body.Append(4, "\0\0\0\0");
    ASSERT_TRUE(manager->WriteEnvironmentFile(String("Packed"), body));
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(manager->WriteEnvironmentFile(String("Packed"), body));
    Memory::FailNextAllocations(0);
    EXPECT_TRUE(
        log.Logged(kChannel, "Failed to compress local player environment " + SavePath("Packed") + "."));
}

// A save that is there but cannot be read (no descriptor left here; an input/output error or
// a permission does the same) is not taken for a missing one, which would start the game
// without its values and have its next save replace them. The failure is logged with the
// file's own path, and the file is not written, deleted or merged into for the rest of the
// run, so the next run reads it whole. An older location's file that cannot be read is kept
// the same way: a file in the save folder would hide it for ever.
TEST_F(GameManagerEnvironmentTest, ASaveThatCannotBeReadIsNotWrittenOverInThatRun)
{
    Set("runs", Number(2.0f));
    ASSERT_TRUE(Save("SampleSave"));
    const std::string primary = SavePath("SampleSave");
    const std::string saved = TestTempDir::ReadFile(primary);
    const std::string unreadable = "Cannot read local player environment " + primary +
                                   " (Too many open files): it is not written in this run.";
    const std::string refused =
        "Local player environment " + primary + " not written: it could not be read in this run.";
    typedef std::pair<const char *, std::function<bool()>> Step;
    const Step reads[] = {
        {"a load", [this] { return Load("SampleSave"); }},
        {"a load of one variable", [this] { return LoadVariable("SampleSave", "runs"); }},
        {"the read of a saved variable", [this] { return SaveVariable("SampleSave", "runs"); }},
    };
    const Step writes[] = {
        {"a save",
         [this]
         {
             Set("runs", Number(1.0f));
             return Save("SampleSave");
         }},
        {"a saved variable",
         [this]
         {
             Set("runs", Number(1.0f));
             return SaveVariable("SampleSave", "runs");
         }},
        {"a save without variables, which deletes",
         [this]
         {
             player->ClearEnvironment();
             return Save("SampleSave");
         }},
    };
    for (const Step &step : reads)
    {
        NewRun();
        Set("runs", Number(1.0f));
        log.Clear();
        NoDescriptorsLeft none;
        ASSERT_TRUE(none.IsInEffect());
        const bool read = step.second();
        none.Restore();
        EXPECT_FALSE(read) << step.first;
        EXPECT_TRUE(log.Logged(kChannel, unreadable)) << step.first;
        EXPECT_FALSE(log.Logged(kChannel, "Failed to load local player environment " + primary + "."))
            << step.first << ": not missing";
        for (const Step &write : writes)
        {
            log.Clear();
            EXPECT_FALSE(write.second()) << step.first << ", then " << write.first;
            EXPECT_TRUE(log.Logged(kChannel, refused)) << step.first << ", then " << write.first;
            EXPECT_EQ(TestTempDir::ReadFile(primary), saved) << step.first << ", then " << write.first;
        }
    }
    NewRun();
    ASSERT_TRUE(Load("SampleSave"));
    EXPECT_EQ(Get("runs")->number, 2.0f) << "the next run reads it whole";

    // Not in the save folder, and a folder stands at the first older location.
    ASSERT_EQ(std::remove(primary.c_str()), 0);
    const std::string older = Data(".saves/00c0ffee/SampleSave.qms");
    MakeFolders(older + "/");
    NewRun();
    log.Clear();
    EXPECT_FALSE(Load("SampleSave"));
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{"Cannot read local player environment " + older +
                                       " (Is a directory): " + primary + " is not written in this run."});
    Set("runs", Number(1.0f));
    EXPECT_FALSE(Save("SampleSave"));
    EXPECT_FALSE(Exists(primary));

    // A FIFO at the name is refused at once, said with the file's path: its open would wait
    // for a writer (the alarm ends the test if it does).
    ASSERT_EQ(mkfifo(primary.c_str(), 0666), 0);
    NewRun();
    log.Clear();
    alarm(30);
    EXPECT_FALSE(Load("SampleSave"));
    alarm(0);
    EXPECT_EQ(log.warnings,
              std::vector<std::string>{"Cannot read local player environment " + primary +
                                       " (not a regular file): it is not written in this run."});
    Set("runs", Number(1.0f));
    EXPECT_FALSE(Save("SampleSave"));
    struct stat info;
    ASSERT_EQ(lstat(primary.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Where the user lets others write in the game's folder, another user may move the save
// folder (or an older location's folder) aside and put there its own link out of the game's
// folder, or its own empty folder, then move the user's folder back once the game has read.
// Neither is a missing save, which would start the game from nothing and have its next save
// replace the user's: the run says why it cannot read the save, and neither writes nor deletes
// it; nothing goes into the other user's folders. Only root can give a link or a folder away.
TEST_F(GameManagerEnvironmentTest, ASaveHiddenByAnotherUserIsNotTakenForMissing)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can give a link or a folder to another user";
    TestContentRoot confined(dir.Path());
    TestTempDir outside;
    const std::string primary = SavePath("SampleSave");
    const std::string older = Data(".saves/00c0ffee");
    Set("runs", Number(2.0f));
    ASSERT_TRUE(Save("SampleSave"));
    const std::string saved = TestTempDir::ReadFile(primary);
    MakeFolders(older + "/");
    const std::string linkReason = "it leads through '%s', a link of another user: the user's own files are "
                                   "reached through the user's own links only";
    const struct
    {
        const char *what;
        // The folder moved aside, and what is put at its name.
        std::string folder;
        bool link;
    } cases[] = {
        {"a link of another user out of the game's folder at the save folder", Data("Saves"), true},
        {"an empty folder of another user at the save folder", Data("Saves"), false},
        {"a link of another user out of the game's folder at an older location", older, true},
        {"an empty folder of another user at an older location", older, false},
    };
    for (const auto &c : cases)
    {
        // The user's save lies where the case hides it.
        const bool atOlder = c.folder == older;
        const std::string file = c.folder + "/SampleSave.qms";
        ASSERT_TRUE(TestTempDir::WriteFile(file, saved)) << c.what;
        if (atOlder)
        {
            ASSERT_EQ(std::remove(primary.c_str()), 0) << c.what;
        }
        const std::string aside = c.folder + ".aside";
        ASSERT_EQ(std::rename(c.folder.c_str(), aside.c_str()), 0) << c.what;
        if (c.link)
            ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(outside.Path(), c.folder)) << c.what;
        else
            ASSERT_TRUE(mkdir(c.folder.c_str(), 0755) == 0 && chown(c.folder.c_str(), 65534, 65534) == 0)
                << c.what;
        NewRun();
        log.Clear();
        EXPECT_FALSE(Load("SampleSave")) << c.what;
        char reason[512];
        std::snprintf(reason, sizeof(reason),
                      c.link ? linkReason.c_str() : "missing from a folder of another user",
                      c.folder.c_str());
        EXPECT_TRUE(log.Logged(kChannel, "Cannot read local player environment " + file + " (" + reason +
                                             "): " + (atOlder ? primary + " is not" : "it is not") +
                                             " written in this run."))
            << c.what;
        EXPECT_FALSE(log.Logged(kChannel, "Failed to load local player environment " +
                                              Data(".save/" + PackName() + "0/SampleSave.qms") + "."))
            << c.what << ": not missing";
        // The user's folder is back before the game saves.
        ASSERT_EQ(c.link ? unlink(c.folder.c_str()) : rmdir(c.folder.c_str()), 0)
            << c.what << ": something was written into the other user's folder";
        ASSERT_EQ(std::rename(aside.c_str(), c.folder.c_str()), 0) << c.what;
        log.Clear();
        Set("runs", Number(1.0f));
        EXPECT_FALSE(Save("SampleSave")) << c.what;
        EXPECT_FALSE(SaveVariable("SampleSave", "runs")) << c.what;
        player->ClearEnvironment();
        EXPECT_FALSE(Save("SampleSave")) << c.what << ": a save without variables deletes";
        EXPECT_TRUE(log.Logged(kChannel, "Local player environment " + primary +
                                             " not written: it could not be read in this run."))
            << c.what;
        EXPECT_EQ(TestTempDir::ReadFile(file), saved) << c.what;
        EXPECT_EQ(Exists(primary), !atOlder) << c.what;
        EXPECT_EQ(TestTempDir::ReadFile(outside.Path() + "/SampleSave.qms"), "") << c.what;
        if (atOlder)
        {
            ASSERT_EQ(std::remove(file.c_str()), 0) << c.what;
            ASSERT_TRUE(TestTempDir::WriteFile(primary, saved)) << c.what;
        }
    }
}

// In a game's folder that others may write, another user may put its own folder, holding a save
// of its own, at the save folder's name, give the user's save folder a file of its own, or put
// a link of its own there that stays in the game's folder (Saves -> .): none of it is the
// user's. The save is neither read nor written in that run, which the log says as for a save
// that could not be read; the other user's files stay as they are, and nothing is written
// where the link leads, nor a user file of the game into the other user's folder.
TEST_F(GameManagerEnvironmentTest, ASaveThatIsAnotherUsersIsNeitherReadNorWritten)
{
    if (!TestTempDir::CanGiveLinksAway())
        GTEST_SKIP() << "only root can give a file, a folder or a link to another user";
    TestContentRoot confined(dir.Path());
    const std::string folder = Data("Saves");
    const std::string primary = SavePath("SampleSave");
    const std::string theirs = QMS(2, Body({Record("runs", AIVariable::kTypeNumber, F32(1000.0f))}));
    Set("runs", Number(3.0f));
    ASSERT_TRUE(Save("SampleSave"));
    const std::string saved = TestTempDir::ReadFile(primary);
    const std::string linkReason = "it leads through '" + folder +
                                   "', a link of another user: the user's own files are reached "
                                   "through the user's own links only";
    enum Way
    {
        kTheirFolder,
        kTheirFile,
        kTheirLinkInside,
    };
    const struct
    {
        const char *what;
        Way way;
        std::string reason;
    } cases[] = {
        {"another user's folder with its own save at the save folder", kTheirFolder,
         "it lies in a folder of another user"},
        {"another user's file in the user's save folder", kTheirFile, "it is a file of another user"},
        {"another user's link Saves -> . in the game's folder", kTheirLinkInside, linkReason},
    };
    for (const auto &c : cases)
    {
        const std::string aside = folder + ".aside";
        if (c.way == kTheirFile)
        {
            ASSERT_TRUE(TestTempDir::WriteFile(primary, theirs)) << c.what;
            ASSERT_EQ(chown(primary.c_str(), 65534, 65534), 0) << c.what;
        }
        else
        {
            ASSERT_EQ(std::rename(folder.c_str(), aside.c_str()), 0) << c.what;
        }
        if (c.way == kTheirFolder)
        {
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << c.what;
            ASSERT_TRUE(TestTempDir::WriteFile(primary, theirs)) << c.what;
            ASSERT_TRUE(chown(primary.c_str(), 65534, 65534) == 0 && chown(folder.c_str(), 65534, 65534) == 0)
                << c.what;
        }
        if (c.way == kTheirLinkInside)
        {
            ASSERT_TRUE(TestTempDir::LinkOfAnotherUser(".", folder)) << c.what;
        }
        NewRun();
        log.Clear();
        EXPECT_FALSE(Load("SampleSave")) << c.what;
        EXPECT_TRUE(!Get("runs") || Get("runs")->type != AIVariable::kTypeNumber)
            << c.what << ": the other user's values were loaded";
        EXPECT_TRUE(log.Logged(kChannel, "Cannot read local player environment " + primary + " (" + c.reason +
                                             "): it is not written in this run."))
            << c.what;
        Set("runs", Number(1.0f));
        EXPECT_FALSE(Save("SampleSave")) << c.what;
        EXPECT_TRUE(log.Logged(kChannel, "Local player environment " + primary +
                                             " not written: it could not be read in this run."))
            << c.what;
        EXPECT_FALSE(Exists(Data("SampleSave.qms"))) << c.what << ": written where the link leads";
        // Nor does a user file of the game go there.
        Buffer shot;
        shot.Append(4, "shot");
        EXPECT_EQ(manager->WriteUserFile(player, String("shot.tga"), shot), c.way == kTheirFile) << c.what;
        EXPECT_EQ(Exists(folder + "/shot.tga"), c.way == kTheirFile) << c.what;
        EXPECT_FALSE(Exists(Data("shot.tga"))) << c.what << ": a user file written where the link leads";
        std::remove((folder + "/shot.tga").c_str());
        if (c.way == kTheirLinkInside)
        {
            ASSERT_EQ(unlink(folder.c_str()), 0) << c.what;
        }
        else
        {
            EXPECT_EQ(TestTempDir::ReadFile(primary), theirs) << c.what;
            ASSERT_EQ(std::remove(primary.c_str()), 0) << c.what;
        }
        if (c.way == kTheirFile)
        {
            ASSERT_TRUE(TestTempDir::WriteFile(primary, saved)) << c.what;
        }
        else
        {
            ASSERT_TRUE(c.way == kTheirLinkInside || rmdir(folder.c_str()) == 0) << c.what;
            ASSERT_EQ(std::rename(aside.c_str(), folder.c_str()), 0) << c.what;
        }
        // The user's own save is read again once nothing of another user's is in its way.
        NewRun();
        ASSERT_TRUE(Load("SampleSave")) << c.what;
        ASSERT_NE(Get("runs"), nullptr) << c.what;
        EXPECT_EQ(Get("runs")->number, 3.0f) << c.what;
    }
}

// A save found missing is written over nothing that appears at its name after the read: a file
// another program puts there meanwhile stays as it is, and the save (or the delete of an
// environment saved without variables) fails and says so. Once the run has written the save,
// its later saves replace it; once the run has deleted it, a file that appears there is again
// left alone; one that the run reads is the run's to replace.
TEST_F(GameManagerEnvironmentTest, AFileThatAppearsAfterTheReadFoundNoneIsNeverReplaced)
{
    TestContentRoot confined(dir.Path());
    const std::string primary = SavePath("Fresh");
    const std::string theirs = QMS(2, Body({Record("runs", AIVariable::kTypeNumber, F32(7.0f))}));
    const std::string notWritten = "Local player environment " + primary +
                                   " not written: a file appeared at its name after the read found none.";
    const std::string notDeleted = "Local player environment " + primary +
                                   " not deleted: a file appeared at its name after the read found none.";
    EXPECT_FALSE(Load("Fresh"));
    ASSERT_TRUE(WriteData("Saves/Fresh.qms", theirs));
    log.Clear();
    Set("runs", Number(1.0f));
    EXPECT_FALSE(Save("Fresh"));
    EXPECT_TRUE(log.Logged(kChannel, notWritten));
    player->ClearEnvironment();
    log.Clear();
    EXPECT_FALSE(Save("Fresh"));
    EXPECT_TRUE(log.Logged(kChannel, notDeleted));
    EXPECT_EQ(ReadData("Saves/Fresh.qms"), theirs);

    // Nothing there at the write: the run writes the save, then replaces what it wrote.
    ASSERT_EQ(std::remove(primary.c_str()), 0);
    NewRun();
    EXPECT_FALSE(Load("Fresh"));
    Set("runs", Number(1.0f));
    ASSERT_TRUE(Save("Fresh"));
    Set("runs", Number(2.0f));
    ASSERT_TRUE(Save("Fresh"));
    EXPECT_EQ(Inflated(primary), Body({Record("runs", AIVariable::kTypeNumber, F32(2.0f))}));
    // Deleted by the run: what appears afterwards is not the run's.
    player->ClearEnvironment();
    ASSERT_TRUE(Save("Fresh"));
    ASSERT_FALSE(Exists(primary));
    ASSERT_TRUE(WriteData("Saves/Fresh.qms", theirs));
    log.Clear();
    Set("runs", Number(3.0f));
    EXPECT_FALSE(Save("Fresh"));
    EXPECT_TRUE(log.Logged(kChannel, notWritten));
    EXPECT_EQ(ReadData("Saves/Fresh.qms"), theirs);
    // Read by the run: its values are the game's now, and their save replaces the file.
    ASSERT_TRUE(Load("Fresh"));
    EXPECT_EQ(Get("runs")->number, 7.0f);
    Set("runs", Number(8.0f));
    ASSERT_TRUE(Save("Fresh"));
    EXPECT_EQ(Inflated(primary), Body({Record("runs", AIVariable::kTypeNumber, F32(8.0f))}));
}

// Once the run has read a save, or found it missing, its later reads and writes go to the
// folder the read looked in, held open, whatever the save folder's path names since: another
// folder put at that name meanwhile gets none of them.
TEST_F(GameManagerEnvironmentTest, LaterSavesOfTheRunGoToTheFolderTheReadLookedIn)
{
    TestContentRoot confined(dir.Path());
    Set("runs", Number(5.0f));
    ASSERT_TRUE(Save("Found"));
    const struct
    {
        const char *environment;
        bool found;
    } cases[] = {{"Found", true}, {"Fresh", false}};
    NewRun();
    for (const auto &c : cases)
    {
        EXPECT_EQ(Load(c.environment), c.found) << c.environment;
        Set("runs", Number(6.0f));
        ASSERT_TRUE(Save(c.environment)) << c.environment;
    }
    ASSERT_EQ(std::rename(Data("Saves").c_str(), Data("Saves.moved").c_str()), 0);
    ASSERT_EQ(mkdir(Data("Saves").c_str(), 0755), 0);
    for (const auto &c : cases)
    {
        const std::string moved = Data(std::string("Saves.moved/") + c.environment + ".qms");
        Set("runs", Number(7.0f));
        EXPECT_TRUE(Save(c.environment)) << c.environment;
        EXPECT_EQ(Inflated(moved), Body({Record("runs", AIVariable::kTypeNumber, F32(7.0f))}))
            << c.environment;
        Set("runs", Number(8.0f));
        EXPECT_TRUE(SaveVariable(c.environment, "runs")) << c.environment;
        EXPECT_EQ(Inflated(moved), Body({Record("runs", AIVariable::kTypeNumber, F32(8.0f))}))
            << c.environment;
        player->ClearEnvironment();
        EXPECT_TRUE(Load(c.environment)) << c.environment;
        ASSERT_NE(Get("runs"), nullptr) << c.environment;
        EXPECT_EQ(Get("runs")->number, 8.0f) << c.environment;
        EXPECT_FALSE(Exists(SavePath(c.environment))) << c.environment;
    }
}

// A save killed in the middle of its write, or stopped by a full disk, leaves the previous
// save whole: it loads with its values, where an emptied file would read as corrupt and
// the run counter of a game would start again.
TEST_F(GameManagerEnvironmentTest, ASaveKilledOrStoppedByAFullDiskKeepsThePreviousSave)
{
    Set("runs", Number(1.0f));
    ASSERT_TRUE(Save("SampleSave"));
    // The next save is several kilobytes packed: noise does not compress.
    std::string noise(6000, ' ');
    u32 state = 99;
    for (char &c : noise)
        c = (char)('a' + ((state = state * 1103515245u + 12345u) >> 16) % 26);
    Set("runs", Number(2.0f));
    Set("notes", Text(noise.c_str()));
    const pid_t killed = RunKilledAtByte(1024, [&]() { Save("SampleSave"); });
    ASSERT_GT(killed, 0) << "the save was not killed in the middle of its write";
    {
        FileSizeLimit full(1024);
        log.Clear();
        EXPECT_FALSE(Save("SampleSave"));
        EXPECT_TRUE(
            log.Logged(kChannel, "Failed to write local player environment " + SavePath("SampleSave") + "."));
    }
    ASSERT_TRUE(Load("SampleSave"));
    EXPECT_EQ(Get("runs")->number, 1.0f);

    // A user file that the disk cannot take is said, and the old one stays.
    Buffer data;
    data.Append((u32)noise.size(), noise.data());
    ASSERT_TRUE(WriteData("Saves/shot.tga", "old shot"));
    {
        FileSizeLimit full(1024);
        log.Clear();
        EXPECT_FALSE(manager->WriteUserFile(player, String("shot.tga"), data));
    }
    EXPECT_TRUE(log.Logged(kChannel, "Failed to write local GamePlayerFile " + Data("Saves/shot.tga") + "."));
    EXPECT_EQ(ReadData("Saves/shot.tga"), "old shot");
}

TEST_F(GameManagerEnvironmentTest, NamesThatWouldLeaveTheSaveFolderAreRefused)
{
    UseServers("http://127.0.0.1/env", 0);
    // Local files, but a file server: the table names no environment server any more.
    kernel->GetNetworkServerTable()->environmentURL = "";
    Buffer data;
    data.Append(3, "abc");
    const std::string names[] = {"",     "../escape",   "a/b",   "a\\b",    "..",
                                 "a..b", "line\nbreak", "cr\rx", "q\"uote", std::string("nul\0x", 5),
                                 "/abs"};
    for (const std::string &name : names)
    {
        String text;
        text.AppendBytes((u32)name.size(), name.data());
        ASSERT_EQ(text.GetCharCount(), (u32)name.size()) << "a NUL is part of the name";
        log.Clear();
        Set("v", Number(1.0f));
        EXPECT_FALSE(manager->SaveEnvironment(player, text)) << name;
        EXPECT_FALSE(manager->LoadEnvironment(player, text)) << name;
        EXPECT_FALSE(manager->SaveEnvironmentVariable(player, text, String("v"))) << name;
        EXPECT_FALSE(manager->LoadEnvironmentVariable(player, text, String("v"))) << name;
        EXPECT_FALSE(manager->WriteEnvironmentFile(text, data)) << name;
        EXPECT_FALSE(manager->ReadEnvironmentFile(text)) << name;
        EXPECT_FALSE(manager->WriteUserFile(player, text, data)) << name;
        EXPECT_EQ(log.warnings.size(), 7u) << name;
        for (const auto &line : log.channels)
            EXPECT_EQ(line.first, kChannel) << line.second;
        EXPECT_EQ(Get("v")->reserved2, GamePlayer::kStatusReady) << "nothing was started";
        if (name == "line\nbreak")
        {
            EXPECT_TRUE(log.Logged(kChannel, "Refused the local player environment name 'line\\nbreak'."));
        }
        if (name.size() == 5 && name[3] == '\0')
        {
            EXPECT_TRUE(log.Logged(kChannel, "Refused the local player environment name 'nul\\x00x'."));
        }
        if (name == "../escape")
        {
            EXPECT_TRUE(log.Logged(kChannel, "Refused the user file name '../escape'."));
        }
    }
    EXPECT_EQ(RequestCount(), 0u);
    EXPECT_FALSE(Exists(Data("escape.qms")));
    EXPECT_FALSE(Exists(Data("escape")));
    EXPECT_FALSE(Exists(dir.Path() + "/../escape.qms"));
    EXPECT_FALSE(Exists(Data("Saves/a")));

    // Plain names with dots and spaces work.
    network->GetEnvironment()->dataServerKey = 0;
    ASSERT_TRUE(Save("Slot-1.v2 copy"));
    ASSERT_TRUE(Load("Slot-1.v2 copy"));
    EXPECT_EQ(Get("v")->number, 1.0f);
}

TEST_F(GameManagerEnvironmentTest, UserFilesGoToTheSaveFolderOrTheFileServer)
{
    Buffer data;
    data.Append(4, "\x89PNG");
    ASSERT_TRUE(manager->WriteUserFile(player, String("shot.png"), data));
    EXPECT_EQ(ReadData("Saves/shot.png"), std::string("\x89PNG", 4));
    EXPECT_TRUE(log.Logged(kChannel, "Write local GamePlayerFile " + Data("Saves/shot.png") + "."));

    UseServers("http://127.0.0.1/files", 0);
    ASSERT_TRUE(manager->WriteUserFile(player, String("next.png"), data));
    EXPECT_FALSE(Exists(Data("Saves/next.png")));
    ASSERT_EQ(RequestCount(), 1u);
    EXPECT_EQ(Request(0)->kind, (u32)HTTPRequest::kKindFilePost);
    EXPECT_STREQ(Request(0)->url.GetBuffer(), "http://127.0.0.1/files");
    EXPECT_STREQ(Request(0)->fileName.GetBuffer(), "next.png");
    EXPECT_EQ(Text(Request(0)->body), std::string("\x89PNG", 4));
}

TEST_F(GameManagerEnvironmentTest, EnvironmentServerPostsOneXMLField)
{
    UseServers("http://127.0.0.1/env", 0);
    Set("a", Number(1.5f));
    Set("Level1", Boolean(true));
    Set("Level2", Text("x&SAVE_PLAYER=9"));
    Set("level3", Number(3.0f));
    ASSERT_TRUE(Save("Slot"));
    EXPECT_FALSE(Exists(SavePath("Slot")));
    ASSERT_EQ(RequestCount(), 1u);
    EXPECT_EQ(Request(0)->kind, (u32)HTTPRequest::kKindPost);
    EXPECT_STREQ(Request(0)->url.GetBuffer(), "http://127.0.0.1/env");
    EXPECT_EQ(Request(0)->onData, nullptr);
    Buffer xml;
    ASSERT_TRUE(EnvironmentXML::WriteEnvironment(player, String("Slot"), &xml));
    const std::string body = Text(Request(0)->body);
    ASSERT_EQ(body.substr(0, 4), "qmm=");
    EXPECT_EQ(body.find('&'), std::string::npos) << "one field";
    EXPECT_EQ(FormDecoded(body.substr(4)), Text(xml));
    EXPECT_NE(Text(xml).find("<V t=\"1\" n=\"a\" >1.500000</V>"), std::string::npos);

    // One variable, or a pattern: only those; they stay saving.
    ASSERT_TRUE(SaveVariable("Slot", "Level*"));
    ASSERT_EQ(RequestCount(), 2u);
    xml.Empty(false);
    ASSERT_TRUE(EnvironmentXML::WriteEnvironmentFiltered(player, String("Slot"), String("Level*"), &xml));
    EXPECT_EQ(FormDecoded(Text(Request(1)->body).substr(4)), Text(xml));
    EXPECT_NE(Text(xml).find("Level2"), std::string::npos);
    EXPECT_EQ(Text(xml).find("level3"), std::string::npos);
    EXPECT_EQ(Get("Level1")->reserved2, GamePlayer::kStatusSaving);
    EXPECT_EQ(Get("a")->reserved2, GamePlayer::kStatusReady);

    // Without memory for the XML the save fails with its warning and posts nothing.
    log.Clear();
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(Save("Slot"));
    Memory::FailNextAllocations(0);
    EXPECT_TRUE(log.Logged(kChannel, "fail to build XML Player Environment"));
    EXPECT_EQ(RequestCount(), 2u);
}

TEST_F(GameManagerEnvironmentTest, EnvironmentServerPostsOneFieldPerVariable)
{
    UseServers("http://127.0.0.1/env", 1);
    Set("a", Number(1.5f));
    Set("on", Boolean(true));
    Set("off", Boolean(false));
    Set("s&t", Text("x=1&y"));
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    Set("tab", table);
    ASSERT_TRUE(Save("My Slot"));
    ASSERT_EQ(RequestCount(), 1u);
    EXPECT_EQ(Text(Request(0)->body),
              "SAVE_ENVNAME=My+Slot&SAVE_PLAYER=0&a=1.500000&on=true&off=false&s%26t=x%3D1%26y&tab=");
    ASSERT_TRUE(SaveVariable("My Slot", "o*"));
    EXPECT_EQ(Text(Request(1)->body), "SAVE_ENVNAME=My+Slot&SAVE_PLAYER=0&on=true&off=false");
    EXPECT_EQ(Get("on")->reserved2, GamePlayer::kStatusSaving);

    // Other modes post nothing.
    manager->SetEnvironmentUploadMode(2);
    EXPECT_TRUE(Save("My Slot"));
    EXPECT_EQ(RequestCount(), 2u);
}

TEST_F(GameManagerEnvironmentTest, EnvironmentServerLoads)
{
    Set("a", Number(1.0f));
    ASSERT_TRUE(Save("Slot")); // a local file the server path must not read
    UseServers("http://127.0.0.1/env", 0);
    ASSERT_TRUE(Load("Slot"));
    EXPECT_EQ(player->GetEnvironmentVariableCount(), 0u) << "the reply brings the values later";
    ASSERT_EQ(RequestCount(), 1u);
    EXPECT_EQ(Text(Request(0)->body), "ENVNAME=Slot&PLAYER=0");
    EXPECT_EQ(Request(0)->onData, NetworkManager::OnEnvironmentResponse);
    EXPECT_EQ(Request(0)->dataUser2, network);
    ASSERT_TRUE(LoadVariable("Slot", "Level*"));
    EXPECT_EQ(Text(Request(1)->body), "ENVNAME=Slot&PLAYER=0&VAR=Level*");

    // An environment server without a host: nothing is loaded, from anywhere.
    network->GetEnvironment()->GetEnvironmentServerHost()->host = "";
    Set("b", Number(2.0f));
    EXPECT_TRUE(Load("Slot"));
    EXPECT_EQ(player->GetEnvironmentVariableCount(), 0u);
    EXPECT_EQ(RequestCount(), 2u);
    // Saves then go to the local file.
    Set("c", Number(3.0f));
    EXPECT_TRUE(Save("Slot"));
    EXPECT_EQ(Inflated(SavePath("Slot")), Body({Record("c", AIVariable::kTypeNumber, F32(3.0f))}));
}
