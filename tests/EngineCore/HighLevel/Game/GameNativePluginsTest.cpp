// Game native plug-ins: statically linked test plug-ins through registration, their SDK
// version gates, the engine events and unregistration; plug-in files that cannot be loaded
// on this platform; the names a game references.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/TestNativePlugin.h"

namespace
{
// Checks how a game finds, registers, drives and forgets native plug-ins, using test plug-ins that
// record the calls made on them. A test puts plug-ins into the static registry, lets the game take
// them in through RegisterNativePlugins or Start, then compares the recorded calls, the lists of
// the game and of its AI engine, and the captured log. The registry is static and outlives a
// single test, so the fixture clears it on both sides. Most expectations compare whole vectors, so
// the order of calls and log lines counts as much as their content.
const u32 kEvents[] = {kPluginEventGameStart,        kPluginEventGameStop,         kPluginEventGamePause,
                       kPluginEventGameResume,       kPluginEventFrameUpdateBegin, kPluginEventFrameUpdateEnd,
                       kPluginEventFrameRenderBegin, kPluginEventFrameRenderEnd};

// Builds the line a test plug-in records for an event, for comparison with its calls. The
// precision of 8 pads with zeros, so 0x1234 gives "OnEngineEvent 0x00001234". That is 24
// characters and a NUL, well within the 40 bytes.
std::string EventCall(u32 eventHash)
{
    char text[40];
    std::snprintf(text, sizeof(text), "OnEngineEvent %#.8x", eventHash);
    return text;
}

class GameNativePluginsTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        // The base comes first because it sets up the kernel and the log capture that the next
        // steps use.
        KernelFixture::SetUp();
        StaticNativePluginRegistry::Clear();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        // Drops the lines logged while the game was made, so that a test can demand an empty
        // warning list or compare the whole list with its own lines.
        log.Clear();
    }
    void TearDown() override
    {
        // Goes back in the reverse order of SetUp: the game is released while the kernel still
        // stands.
        game->Release();
        StaticNativePluginRegistry::Clear();
        KernelFixture::TearDown();
    }
    // The buffer ends with a slash: the tests append "Missing/Manifest.xml" or
    // "TestPlugin/Contents" to it directly.
    std::string Folder() const { return game->GetPluginsFolder().GetBuffer(); }
    size_t Messages(const std::string &line) const { return LogCapture::Count(log.messages, line); }
    size_t Warnings(const std::string &line) const { return LogCapture::Count(log.warnings, line); }
    // Lists the keys by index and does not sort them, so a comparison with its result also checks
    // the order in which the game keeps its plug-ins.
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (u32 i = 0; i < game->GetNativePluginCount(); ++i)
            keys.push_back(game->GetNativePluginKeyAt(i).GetBuffer());
        return keys;
    }

    Game *game = nullptr;
};
} // namespace

TEST_F(GameNativePluginsTest, NothingToRegisterSucceeds)
{
    // An empty registry and no referenced names count as success, not as a failure to find
    // something.
    EXPECT_TRUE(game->RegisterNativePlugins());
    EXPECT_EQ(Messages("Found 0 statically linked native plugin"), 1u);
    EXPECT_TRUE(log.warnings.empty());
    EXPECT_TRUE(game->Start());
    // Start registers plug-ins by itself and logs this line when that fails, so its absence shows
    // that the registration inside Start succeeded too.
    EXPECT_EQ(Warnings("Could not register all referenced native plugins !"), 0u);
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
}

// On this platform no library opens: a referenced plug-in file is never registered, whether
// its manifest is missing or valid, and the start says so.
TEST_F(GameNativePluginsTest, ReferencedPluginFilesAreNotLoadedHere)
{
    // The manifest alone is written, not the library it names. The platform type and the file name
    // in it become part of the path in the second warning: Present, then Contents, BlackBerry and
    // libpresent.so.
    ASSERT_TRUE(WriteData("Plugins/Present/Manifest.xml",
                          "<manifest><plugin name=\"Present plug-in\"><files><platform type=\"BlackBerry\">"
                          "<arch type=\"armle-v7\">libpresent.so</arch></platform></files>"
                          "<certificate></certificate></plugin></manifest>"));
    game->AddReferencedNativePlugin(String("Missing"));
    game->AddReferencedNativePlugin(String("Present"));
    // A plug-in that cannot be loaded does not stop the game: Start still returns true and leaves
    // the failure to the warnings.
    EXPECT_TRUE(game->Start());
    // One warning for each referenced name, in the order the names were added, then the summary
    // line from Start.
    const std::vector<std::string> expected = {
        "Could not open or parse native plugin manifest file : " + Folder() + "Missing/Manifest.xml",
        "Could not open native plugin file : " + Folder() + "Present/Contents/BlackBerry/libpresent.so",
        "Could not register all referenced native plugins !",
    };
    EXPECT_EQ(log.warnings, expected);
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
    EXPECT_EQ(game->GetAIEngine()->GetNativePluginCount(), 0u);
    EXPECT_FALSE(game->IsNativePluginRegistered(String("Present")));
}

// A name that is not one plain folder name never reaches the file system.
TEST_F(GameNativePluginsTest, NamesOutsideThePluginsFolderAreRefused)
{
    // Puts a real manifest beside the plug-ins folder, where "../Evil" would lead. The refusal
    // must therefore come from the name itself and not from a file that happens to be absent.
    ASSERT_TRUE(WriteData("Evil/Manifest.xml", "<manifest/>"));
    String withNul;
    // The bytes are appended by count because a C string would end at the NUL and leave just "a",
    // which is a plain name.
    withNul.AppendBytes(3, "a\0b");
    // The warning quotes the whole name, a NUL escaped.
    const struct
    {
        String name;
        const char *shown;
    } cases[] = {{String(""), ""},         {String("."), "."},
                 {String(".."), ".."},     {String("../Evil"), "../Evil"},
                 {String("a/b"), "a/b"},   {String("a\\b"), "a\\b"},
                 {String("/tmp"), "/tmp"}, {withNul, "a\\x00b"}};
    for (const auto &c : cases)
    {
        log.Clear();
        EXPECT_FALSE(game->LoadNativePlugin(c.name)) << c.shown;
        // Exactly one warning means that loading stopped at the name check: going on to the
        // manifest would add a line about a file that could not be opened.
        ASSERT_EQ(log.warnings.size(), 1u) << c.shown;
        EXPECT_EQ(log.warnings[0],
                  "Invalid native plugin name, not loading it : '" + std::string(c.shown) + "'");
        EXPECT_EQ(game->GetNativePluginCount(), 0u);
    }
}

TEST_F(GameNativePluginsTest, StaticPluginIsRegisteredWithItsFolderAndValues)
{
    // A table the plug-in brings along. Registration has to fill it, which the last check sees
    // through one of its slots.
    PluginEngineAPITable ownTable;
    TestNativePlugin plugin;
    plugin.table = &ownTable;
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&plugin, "TestPlugin"));

    EXPECT_TRUE(game->RegisterNativePlugins());
    EXPECT_EQ(Messages("Found 1 statically linked native plugin"), 1u);
    EXPECT_EQ(Messages("Registered statically linked native plugin 0 (TestPlugin)"), 1u);
    EXPECT_TRUE(log.warnings.empty());
    // The contents directory comes before the platform and device values, so a plug-in knows its
    // folder when they arrive.
    const std::vector<std::string> calls = {
        "SetContentsDirectory " + Folder() + "TestPlugin/Contents",
        "SetPlatformValueA (null)",
        "SetGraphicsDeviceValue (null)",
        "SetSoundDeviceValue (null)",
        "SetPlatformValueB (null)",
    };
    EXPECT_EQ(plugin.calls, calls);
    EXPECT_EQ(Keys(), std::vector<std::string>{"TestPlugin"});
    // The game and its AI engine both list the registered instance itself, not a copy.
    EXPECT_EQ(game->GetNativePluginAt(0), &plugin);
    EXPECT_TRUE(game->IsNativePluginRegistered(String("TestPlugin")));
    ASSERT_EQ(game->GetAIEngine()->GetNativePluginCount(), 1u);
    EXPECT_EQ(game->GetAIEngine()->GetNativePluginAt(0), &plugin);
    EXPECT_NE(ownTable.GetSlot(169), nullptr) << "the plug-in's own table is filled";
}

// The versions in the table sit on both sides of each step. 0x01090006 brings the first value,
// 0x01090009 the next two and the events, 0x01090100 the fourth value, and anything above that the
// warning about a newer SDK. For 0x01090009 the expected calls are thus the contents directory and
// the first three values.
TEST_F(GameNativePluginsTest, SDKVersionDecidesWhatAPluginIsHanded)
{
    const std::string values[] = {"SetPlatformValueA (null)", "SetGraphicsDeviceValue (null)",
                                  "SetSoundDeviceValue (null)", "SetPlatformValueB (null)"};
    struct Case
    {
        u32 sdkVersion;
        u32 valueCount; // of `values`, from the first
        bool events;
        bool newer;
    };
    const Case cases[] = {
        {0x01000000, 0, false, false}, {0x01090005, 0, false, false}, {0x01090006, 1, false, false},
        {0x01090008, 1, false, false}, {0x01090009, 3, true, false},  {0x010900FF, 3, true, false},
        {0x01090100, 4, true, false},  {0x01090101, 4, true, true},   {0xFFFFFFFF, 4, true, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.sdkVersion);
        // Each pass has a new plug-in on the stack. Without clearing, the one from the pass before
        // would still be registered at index 0, and the warning names index 0.
        StaticNativePluginRegistry::Clear();
        TestNativePlugin plugin(c.sdkVersion);
        ASSERT_TRUE(StaticNativePluginRegistry::Register(&plugin, "P"));
        log.Clear();
        EXPECT_TRUE(game->RegisterNativePlugins());
        std::vector<std::string> expected = {"SetContentsDirectory " + Folder() + "P/Contents"};
        expected.insert(expected.end(), values, values + c.valueCount);
        EXPECT_EQ(plugin.calls, expected);
        EXPECT_EQ(Warnings("Statically linked native plugin file 0 (P) has been compiled with a more recent "
                           "SDK version"),
                  c.newer ? 1u : 0u);
        EXPECT_EQ(game->GetNativePluginCount(), 1u) << "registered whatever its version";

        // Forgets the registration calls, so that the size below counts the event alone.
        plugin.calls.clear();
        game->SendPluginEvent(kPluginEventGameStart);
        EXPECT_EQ(plugin.calls.size(), c.events ? 1u : 0u);
        // Must run before the plug-in goes out of scope at the end of the pass, since the game
        // holds a pointer to it. It also brings the count back to zero for the next pass.
        game->UnregisterNativePlugins();
    }
}

TEST_F(GameNativePluginsTest, EventsReachPluginsInKeyOrderAndOnlyTheEightPass)
{
    // Shared by the plug-ins, each of which puts its name before its line, so the vector shows the
    // order across plug-ins and not just within one.
    std::vector<std::string> events;
    TestNativePlugin plugins[4];
    // Registered in an order that differs from the key order: "b" has to come before "ab" because
    // the shorter key goes first.
    const char *const identifiers[] = {"bb", "a", "ab", "b"};
    for (int i = 0; i < 4; ++i)
    {
        plugins[i].name = identifiers[i];
        plugins[i].events = &events;
        ASSERT_TRUE(StaticNativePluginRegistry::Register(&plugins[i], identifiers[i]));
    }
    // One version below the first that gets events. It is registered and has a key, yet the event
    // lists below hold four lines and not five.
    TestNativePlugin old(0x01090008);
    old.events = &events;
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&old, "old"));
    ASSERT_TRUE(game->RegisterNativePlugins());
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "ab", "bb", "old"})) << "by length, then bytes";

    game->SendPluginEvent(kPluginEventFrameUpdateBegin);
    const std::string call = EventCall(kPluginEventFrameUpdateBegin);
    EXPECT_EQ(events, (std::vector<std::string>{"a " + call, "b " + call, "ab " + call, "bb " + call}));

    // Hashes outside the eight known ones are dropped by the game, so a plug-in does not see them.
    for (u32 hash : {0u, 0x12345678u, 0x7cbb0aeeu, 0xFFFFFFFFu})
    {
        events.clear();
        game->SendPluginEvent(hash);
        EXPECT_TRUE(events.empty()) << std::hex << hash;
    }
    for (u32 hash : kEvents)
    {
        events.clear();
        game->SendPluginEvent(hash);
        EXPECT_EQ(events.size(), 4u) << std::hex << hash;
        EXPECT_EQ(events[0], "a " + EventCall(hash)) << "both further arguments are null";
    }
}

TEST_F(GameNativePluginsTest, GameLifeCycleSendsTheEvents)
{
    TestNativePlugin plugin;
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&plugin, "Life"));
    ASSERT_TRUE(game->Start());
    // Five registration calls, the contents directory and four values, come before the start
    // event, which is therefore at index 5.
    ASSERT_EQ(plugin.calls.size(), 6u);
    EXPECT_EQ(plugin.calls[5], EventCall(kPluginEventGameStart));
    plugin.calls.clear();

    EXPECT_TRUE(game->Update());
    game->Pause();
    game->Resume();
    // The plug-in still hears the stop event because it is sent before the reset that unregisters
    // it.
    game->Stop();
    const std::vector<std::string> expected = {
        EventCall(kPluginEventFrameUpdateBegin), EventCall(kPluginEventFrameUpdateEnd),
        EventCall(kPluginEventGamePause),        EventCall(kPluginEventGameResume),
        EventCall(kPluginEventGameStop),
    };
    EXPECT_EQ(plugin.calls, expected);
    EXPECT_EQ(Messages("Unregistered native plugin file : Life"), 1u) << "the stop's reset unregisters";
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
    EXPECT_EQ(game->GetAIEngine()->GetNativePluginCount(), 0u);

    // A restarted game registers its plug-ins again.
    EXPECT_TRUE(game->Start());
    // Stopping empties the game's list but not the static registry, so the next start finds the
    // same plug-in there.
    EXPECT_EQ(game->GetNativePluginCount(), 1u);
    // The log is not cleared in this test, so both starts are counted.
    EXPECT_EQ(Messages("Registered statically linked native plugin 0 (Life)"), 2u);
}

TEST_F(GameNativePluginsTest, UnregisteringForgetsEveryPluginUnlessPluginsAreSwitchedOn)
{
    TestNativePlugin first, second;
    // The identifiers are crossed on purpose: "First" is registered last yet unregistered first,
    // which shows that the order follows the keys and not the registration.
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&first, "Second"));
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&second, "First"));
    ASSERT_TRUE(game->RegisterNativePlugins());
    log.Clear();
    game->UnregisterNativePlugins();
    EXPECT_EQ(log.messages, (std::vector<std::string>{"Unregistered native plugin file : First",
                                                      "Unregistered native plugin file : Second"}));
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
    EXPECT_EQ(game->GetAIEngine()->GetNativePluginCount(), 0u);

    // Switched on: registered at once and kept through resets.
    EXPECT_TRUE(game->EnableNativePlugins(true));
    EXPECT_EQ(game->GetNativePluginCount(), 2u);
    EXPECT_TRUE(game->EnableNativePlugins(true)) << "switching on again changes nothing";
    log.Clear();
    // While plug-ins are switched on, neither a direct call nor the one within Reset removes them.
    game->UnregisterNativePlugins();
    EXPECT_TRUE(game->Reset());
    EXPECT_EQ(game->GetNativePluginCount(), 2u);
    EXPECT_EQ(game->GetAIEngine()->GetNativePluginCount(), 2u);
    EXPECT_EQ(Messages("Unregistered native plugin file : First"), 0u);

    // Switched off while the game runs: kept until the next reset.
    game->running = 1;
    EXPECT_FALSE(game->EnableNativePlugins(false));
    EXPECT_EQ(game->GetNativePluginCount(), 2u);
    game->running = 0;
    EXPECT_TRUE(game->Reset());
    EXPECT_EQ(game->GetNativePluginCount(), 0u);

    // Switched off while stopped: forgotten at once.
    EXPECT_TRUE(game->EnableNativePlugins(true));
    EXPECT_FALSE(game->EnableNativePlugins(false));
    EXPECT_EQ(game->GetNativePluginCount(), 0u);
}

TEST_F(GameNativePluginsTest, RegistryFailuresAreReportedAndTheOthersStillRegister)
{
    TestNativePlugin noIdentifier, good, twin;
    TestNativePlugin packaged;
    TestNativePluginPackage package;
    packaged.packages.push_back(&package);
    // The registry itself accepts a missing identifier, a null instance and a repeated identifier.
    // The game sorts them out, and the index in its log lines is the registry position, 0 to 4
    // here.
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&noIdentifier, nullptr));
    ASSERT_TRUE(StaticNativePluginRegistry::Register(nullptr, "Ghost"));
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&packaged, "Packaged"));
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&good, "Good"));
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&twin, "Good"));

    // One failed entry is enough for false, although the good entries are registered all the same.
    EXPECT_FALSE(game->RegisterNativePlugins());
    EXPECT_EQ(Warnings("Failed to register statically linked native plugin 0 : no identifier found."), 1u);
    EXPECT_EQ(Warnings("Failed to register statically linked native plugin 1 (Ghost) : no instance found."),
              1u);
    EXPECT_EQ(Messages("Registered statically linked native plugin 2 (Packaged)"), 1u);
    EXPECT_EQ(Messages("Registered statically linked native plugin 3 (Good)"), 1u);
    EXPECT_EQ(Warnings("Could not register statically linked native plugin 4 (Good)"), 1u);
    EXPECT_TRUE(noIdentifier.calls.empty());
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Good", "Packaged"}));
    // The first plug-in to claim a key keeps it; the twin at index 4 does not replace it.
    EXPECT_EQ(game->GetNativePluginAt(0), &good);
    // The AI engine keeps what it accepted or listed: both accepted plug-ins and the twin.
    EXPECT_EQ(game->GetAIEngine()->GetNativePluginCount(), 3u);
}

TEST_F(GameNativePluginsTest, RegisteredNameLoadsWithoutItsManifest)
{
    TestNativePlugin plugin;
    ASSERT_TRUE(StaticNativePluginRegistry::Register(&plugin, "Physics"));
    game->AddReferencedNativePlugin(String("Physics"));
    // No manifest exists for this name. It succeeds because the statically linked plug-in already
    // holds the key when the reference is resolved.
    EXPECT_TRUE(game->RegisterNativePlugins());
    EXPECT_TRUE(log.warnings.empty()) << "no manifest was looked for";
    // Loading a name that is already registered succeeds without adding a second entry.
    EXPECT_TRUE(game->LoadNativePlugin(String("Physics")));
    EXPECT_EQ(game->GetNativePluginCount(), 1u);
}

TEST_F(GameNativePluginsTest, ReferencedNamesAreKeptOnceEach)
{
    const char *const names[] = {"Physics", "Audio", "physics", "Physics", "Audio"};
    for (const char *name : names)
        game->AddReferencedNativePlugin(String(name));
    // A reference to the game's own list, so the removals below show through it without another
    // call.
    const Array<String> &list = game->GetReferencedNativePlugins();
    // Names are compared with regard to case: "physics" is a third name, while the repeated
    // "Physics" and "Audio" add nothing.
    ASSERT_EQ(list.count, 3u);
    EXPECT_STREQ(list.items[0].GetBuffer(), "Physics");
    EXPECT_STREQ(list.items[1].GetBuffer(), "Audio");
    EXPECT_STREQ(list.items[2].GetBuffer(), "physics");
    EXPECT_TRUE(game->HasReferencedNativePlugin(String("physics")));
    EXPECT_FALSE(game->HasReferencedNativePlugin(String("Physic")));

    game->RemoveReferencedNativePlugin(String("Audio"));
    // An unknown name and an index past the end are ignored: only "Audio" goes, which takes the
    // count from 3 to 2.
    game->RemoveReferencedNativePlugin(String("Video"));
    game->RemoveReferencedNativePluginAt(5);
    ASSERT_EQ(list.count, 2u);
    game->RemoveReferencedNativePluginAt(0);
    ASSERT_EQ(list.count, 1u);
    EXPECT_STREQ(list.items[0].GetBuffer(), "physics");
}

TEST_F(GameNativePluginsTest, KernelTableIsFilledOnceByTheFirstGame)
{
    const PluginEngineAPITable *table = kernel->GetPluginEngineAPITable();
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->GetSlot(169), nullptr) << "filled when the fixture's game was made";
    EXPECT_EQ(game->GetAIEngine()->GetPluginEngineAPITable(), table);
    Game *second = Game::Create();
    ASSERT_NE(second, nullptr);
    // The kernel's table belongs to the AI engine of the first game; a later game gets none.
    EXPECT_EQ(second->GetAIEngine()->GetPluginEngineAPITable(), nullptr);
    // SetUp cleared the log after the first game was made, so a matching line could come only from
    // the second.
    const std::regex line("Registered [0-9]+ native API functions");
    for (const std::string &message : log.messages)
        EXPECT_FALSE(std::regex_match(message, line)) << "the second game fills nothing";
    second->Release();
}
