// The flat client interface: neutral answers without an engine, one engine per process,
// the start-up document, option conversions and pixel-map bounds.
#include "ClientAPI.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "Platform/PlatformSettings.h"

namespace
{
// Gives each test its own HOME under /tmp. The body creates the client itself, and TearDown
// destroys whatever engine is left before it removes the folder.
struct ScratchHome : ::testing::Test
{
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array, and
        // root is copied from it only afterwards.
        char pattern[] = "/tmp/qel-api-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("HOME", root.c_str(), 1);
        PlatformSettings::Get().headless = true;
    }
    void TearDown() override
    {
        // Also runs after a test that has already destroyed its engine; the call without an engine
        // does nothing.
        Client_Destroy();
        const std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string root;
};
} // namespace

// Uses no fixture and creates no engine, so it relies on earlier tests in the process having
// destroyed theirs.
TEST(ClientAPI, WithoutAnEngineEveryCallIsNeutral)
{
    EXPECT_EQ(Client_RunOneFrame(), 0);
    EXPECT_FALSE(Client_HasEnded());
    EXPECT_FALSE(Client_IsWaiting());
    EXPECT_FALSE(Client_IsFullScreen());
    EXPECT_EQ(Client_GetViewportRotation(), 0u);
    EXPECT_FALSE(Client_IsMultiTouchEnabled());
    EXPECT_FALSE(Client_HandleGraphicContextLoss());
    EXPECT_EQ(Client_RegisterFunction("f", nullptr), 0);
    EXPECT_EQ(Client_FindPixelMap("map"), nullptr);
    // These calls return nothing: they pass by coming back, and the null engine below shows that
    // Client_Start did not create one.
    Client_Start("http://x/", "a.qmk", nullptr);
    Client_SetOption(1, 5);
    Client_MouseMove(0.0f, 0.0f);
    Client_Stop();
    Client_Destroy();
    EXPECT_EQ(Client_GetEngine(), nullptr);
    // Unlike the other yes-or-no queries here, this one answers true without an engine.
    EXPECT_TRUE(Client_GetWakeLock());
}

TEST_F(ScratchHome, SecondCreateKeepsTheFirstEngine)
{
    ASSERT_TRUE(Client_Create(""));
    ClientEngine *first = Client_GetEngine();
    EXPECT_FALSE(Client_Create(""));
    EXPECT_EQ(Client_GetEngine(), first);
    Client_Destroy();
    EXPECT_EQ(Client_GetEngine(), nullptr);
}

TEST_F(ScratchHome, PlayerStartNamesTheOptionsFileBesideALocalPack)
{
    ASSERT_TRUE(Client_Create(""));
    ClientEngine *engine = Client_GetEngine();
    // Only '/' parts a host path: a '\\' is a character of a name.
    const char *const cases[][2] = {
        {"file://C:\\dir\\app.qmk", "./QelClient.cfg"},
        {"file:///home/h\\o\\..\\x/app.qmk", "/home/h\\o\\..\\x/QelClient.cfg"},
        {"file://app.qmk", "./QelClient.cfg"},
        {"file:///data/games/app.qmk", "/data/games/QelClient.cfg"},
        {"/elsewhere/app.qmk", "/data/games/QelClient.cfg"},
    };
    for (const auto &c : cases)
    {
        Client_Start(nullptr, c[0], nullptr);
        EXPECT_STREQ(engine->GetOptions()->GetOptionsFileName().GetBuffer(), c[1]) << c[0];
        EXPECT_EQ(engine->GetState(), u32(kClientStateLoadPack));
        EXPECT_TRUE(engine->GetConfigURI().IsEmpty());
    }
    Client_Start(nullptr, "http://host/app.qmk", "");
    EXPECT_STREQ(engine->GetOptions()->GetOptionsFileName().GetBuffer(), "/data/games/QelClient.cfg")
        << "unchanged";
    EXPECT_STREQ(engine->GetPackURI().GetBuffer(), "http://host/app.qmk");
    EXPECT_STREQ(engine->GetConfigURI().GetBuffer(), "file://");
    Client_Start(nullptr, "/a.qmk", "none");
    EXPECT_TRUE(engine->GetConfigURI().IsEmpty());

    // An empty pack URI: the next frames find no pack and the loop ends at once.
    Client_Start(nullptr, "", nullptr);
    EXPECT_TRUE(engine->GetPackURI().IsEmpty());
    Client_RunOneFrame();
    EXPECT_EQ(Client_RunOneFrame(), 0);

    // A pack URI longer than the launcher's buffer is refused whole.
    const std::string longURI = "file:///" + std::string(kClientURIBufferSize, 'a');
    // The text is eight characters longer than the buffer size. The pack URI was already empty, so
    // a shortened copy of the text would show up here.
    Client_Start(nullptr, longURI.c_str(), nullptr);
    EXPECT_TRUE(engine->GetPackURI().IsEmpty());
}

TEST_F(ScratchHome, OptionsModeWithoutStartURLDoesNothing)
{
    ASSERT_TRUE(Client_Create(""));
    Client_SetMode(2);
    Client_Start(nullptr, "file:///a.qmk", nullptr);
    EXPECT_TRUE(Client_GetEngine()->GetPackURI().IsEmpty());
    EXPECT_TRUE(Client_GetEngine()->GetStartUpXML().IsEmpty());
    Client_Start("http://host/start.qmk", "x.qmk", nullptr);
    EXPECT_STREQ(
        Client_GetEngine()->GetStartUpXML().GetBuffer(),
        "<QelStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelStartUpOptions.PackURI\">file://x.qmk</V>"
        "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">none</V></VE></QelStartUp>");
}

TEST(ClientAPI, StartUpDocumentEscapesItsTextsAndNeverOverflows)
{
    char xml[kClientStartUpXMLSize];
    ASSERT_TRUE(Client_BuildStartUpXML("http://h/a.qmk?x=1&y=\"2\"</V>", "c<d", xml, sizeof(xml)));
    EXPECT_STREQ(xml, "<QelStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"QelStartUpOptions.PackURI\">"
                      "http://h/a.qmk?x=1&amp;y=&quot;2&quot;&lt;/V></V>"
                      "<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">file://c&lt;d</V></VE></QelStartUp>");
    // Each '&' grows to the five characters of "&amp;", far beyond the 64 bytes offered. The byte
    // checked, 63, is the last of those 64.
    const std::string huge(kClientStartUpXMLSize, '&');
    std::memset(xml, 'z', sizeof(xml));
    EXPECT_FALSE(Client_BuildStartUpXML(huge.c_str(), nullptr, xml, 64));
    EXPECT_EQ(xml[63], 'z') << "nothing written past the given size";
}

TEST(ClientAPI, PublicHelpersTakeANullArgument)
{
    char xml[256];
    // The filler makes sure that the empty string read next was written by the refused call.
    std::memset(xml, 'z', sizeof(xml));
    EXPECT_FALSE(Client_BuildStartUpXML(nullptr, nullptr, xml, sizeof(xml)));
    EXPECT_STREQ(xml, "");
    EXPECT_FALSE(Client_BuildStartUpXML(nullptr, "c.cfg", xml, sizeof(xml)));
    EXPECT_STREQ(xml, "");
    // A null buffer with a size and a real buffer of size zero are both refused; a null
    // configuration alone is accepted.
    EXPECT_FALSE(Client_BuildStartUpXML("a.qmk", nullptr, nullptr, sizeof(xml)));
    EXPECT_FALSE(Client_BuildStartUpXML("a.qmk", nullptr, xml, 0));
    EXPECT_TRUE(Client_BuildStartUpXML("a.qmk", nullptr, xml, sizeof(xml)));
}

TEST(ClientAPI, GameOptionConversionsSaturate)
{
    // The bit pattern of 0.5f, 0x3F000000, copied with memcpy because a cast would convert the
    // value to 0.
    u32 half;
    const float value = 0.5f;
    std::memcpy(&half, &value, sizeof(half));
    struct Case
    {
        u32 option;
        float value;
        u32 stored;
    };
    // Option 24 keeps the float's bits, option 10 becomes a signed integer and option 4 an
    // unsigned one. Fractions are cut (1.9 gives 1), values out of range stop at the nearest limit
    // (-3 gives 0 for option 4), and NaN gives 0. A plain C++ cast of such values would be
    // undefined.
    const Case cases[] = {
        {24, 0.5f, half},
        {10, -2.0f, static_cast<u32>(-2)},
        {10, 1e20f, 0x7FFFFFFFu},
        {10, -1e20f, 0x80000000u},
        {10, std::nanf(""), 0},
        {4, 1.9f, 1},
        {4, -3.0f, 0},
        {4, 1e20f, 0xFFFFFFFFu},
        {4, std::nanf(""), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Client_ConvertGameOption(c.option, c.value), c.stored) << c.option << " " << c.value;
}
