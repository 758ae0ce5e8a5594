// Native plug-ins a game names: each is tried at start, its manifest read and checked, and
// the start reports when any of them could not be registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/NativePluginManifest.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
const char kNotAll[] = "Could not register all referenced native plugins !";

class GameNativePluginsTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override
    {
        game->Release();
        kernel->SetEmbedded(0);
        KernelFixture::TearDown();
    }
    std::string PluginFolder(const std::string &name) const { return game->GetPluginsFolder().GetBuffer() + name; }
    void WriteManifest(const std::string &name, const std::string &text)
    {
        ASSERT_TRUE(WriteData("Plugins/" + name + "/Manifest.xml", text));
    }
    size_t Warned(const std::string &line) const { return LogCapture::Count(log.warnings, line); }

    Game *game = nullptr;
};

std::string Manifest(const std::string &platforms, const std::string &extra = "")
{
    return "<manifest><plugin name=\"Shown Name\"><files>" + platforms + "</files>" + extra + "</plugin></manifest>";
}
} // namespace

TEST_F(GameNativePluginsTest, WithoutReferencedPluginsTheStartRegistersAll)
{
    EXPECT_TRUE(game->Start());
    EXPECT_EQ(LogCapture::Count(log.messages, "Found 0 statically linked native plugin"), 1u);
    EXPECT_EQ(Warned(kNotAll), 0u);
}

TEST_F(GameNativePluginsTest, EveryReferencedPluginIsTriedAndTheStartSaysWhenOneFails)
{
    WriteManifest("Good", Manifest("<platform type=\"BlackBerry\"><arch type=\"arm\">libgood.so</arch></platform>"));
    game->AddReferencedNativePlugin(String("Missing"));
    game->AddReferencedNativePlugin(String("Good"));
    EXPECT_FALSE(game->RegisterNativePlugins());
    const std::string missing = PluginFolder("Missing") + "/Manifest.xml";
    const std::string good = PluginFolder("Good");
    EXPECT_EQ(log.warnings, (std::vector<std::string>{
                                "Could not open or parse native plugin manifest file : " + missing,
                                "No certificate found in native plugin manifest file : " + good + "/Manifest.xml",
                                "Could not open native plugin file : " + good + "/Contents/BlackBerry/libgood.so",
                            }));

    log.Clear();
    EXPECT_TRUE(game->Start()) << "a game starts without its plug-ins";
    EXPECT_EQ(Warned(kNotAll), 1u);
}

TEST_F(GameNativePluginsTest, ManifestsAreCheckedStepByStep)
{
    const std::string blackBerry = "<platform type=\"BlackBerry\"><arch type=\"arm\">lib.so</arch></platform>";
    const struct
    {
        const char *what;
        std::string text;
        bool embedded;
        bool accepted;
        const char *library; // when accepted
        const char *warning; // the last warning, before the manifest path; "" for none
    } cases[] = {
        {"not XML", "<manifest", false, false, "", "Could not open or parse native plugin manifest file : "},
        {"another root", "<other><plugin name=\"a\"><files/></plugin></other>", false, false, "",
         "Malformed native plugin manifest file : "},
        {"no name", "<manifest><plugin><files/></plugin></manifest>", false, false, "",
         "Malformed native plugin manifest file : "},
        {"no files", "<manifest><plugin name=\"a\"/></manifest>", false, false, "",
         "Malformed native plugin manifest file : "},
        {"platform case", Manifest("<platform type=\"blackberry\"><arch type=\"a\">x</arch></platform>"), false, false,
         "", "No native library file found for this platform in native plugin manifest file : "},
        {"platform longer", Manifest("<platform type=\"BlackBerry10\"><arch type=\"a\">x</arch></platform>"), false,
         false, "", "No native library file found for this platform in native plugin manifest file : "},
        {"first platform decides",
         Manifest("<platform type=\"BlackBerry\"><arch>x</arch></platform>" + blackBerry), false, false, "",
         "No native library file found for this architecture in native plugin manifest file : "},
        {"arch without type skipped",
         Manifest("<platform type=\"BlackBerry\"><arch>skipped.so</arch><arch type=\"\">taken.so</arch></platform>"),
         false, true, "taken.so", "No certificate found in native plugin manifest file : "},
        {"empty library", Manifest("<platform type=\"BlackBerry\"><arch type=\"a\"></arch></platform>"), false, false,
         "", "Empty library file name for this platform/architecture in native plugin manifest file : "},
        {"standalone, empty certificate", Manifest(blackBerry, "<certificate></certificate>"), false, true, "lib.so",
         ""},
        {"standalone, invalid certificate", Manifest(blackBerry, "<certificate>  AB CD </certificate>"), false, true,
         "lib.so", "Certificate validation not supported in this version of the engine."},
        {"embedded, no certificate", Manifest(blackBerry), true, false, "",
         "No certificate found in native plugin manifest file : "},
        {"embedded, empty certificate", Manifest(blackBerry, "<certificate/>"), true, false, "",
         "Empty certificate found in native plugin manifest file : "},
        {"embedded, invalid certificate", Manifest(blackBerry, "<certificate>AB</certificate>"), true, false, "",
         "Invalid certificate found in native plugin manifest file : "},
    };
    for (const auto &c : cases)
    {
        WriteManifest("P", c.text);
        kernel->SetEmbedded(c.embedded ? 1 : 0);
        log.Clear();
        const std::string path = PluginFolder("P") + "/Manifest.xml";
        String name, library;
        EXPECT_EQ(ParseNativePluginManifest(String(path.c_str()), name, library), c.accepted) << c.what;
        if (c.accepted)
        {
            EXPECT_STREQ(name.GetBuffer(), "Shown Name") << c.what;
            EXPECT_STREQ(library.GetBuffer(), c.library) << c.what;
        }
        std::string expected = c.warning;
        if (!expected.empty() && expected.back() == ' ')
            expected += path;
        EXPECT_EQ(log.warnings.empty() ? "" : log.warnings.back(), expected) << c.what;
    }
}
