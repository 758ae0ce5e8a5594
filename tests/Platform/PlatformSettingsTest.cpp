// Launch settings: the command line the player accepts and the ones it refuses.
#include "Platform/PlatformSettings.h"

#include <gtest/gtest.h>

// Options that take a value consume the next argument, and the one argument left over becomes the
// pack. The upper-case last.WAV passes because the extension's case does not matter.
TEST(PlatformSettings, ReadsEveryArgument)
{
    const char *argv[] = {"qel-player",   "--headless", "--size",       "800x480",  "--frames",    "5",
                          "--save-frame", "last.tga",   "--save-sound", "last.WAV", "game/app.qmk"};
    PlatformSettings settings;
    ASSERT_TRUE(PlatformSettings::ParseCommandLine(11, argv, settings));
    EXPECT_STREQ(settings.soundCaptureFile.GetBuffer(), "last.WAV");
    EXPECT_TRUE(settings.headless);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 480);
    EXPECT_EQ(settings.frameLimit, 5u);
    EXPECT_STREQ(settings.frameCaptureFile.GetBuffer(), "last.tga");
    EXPECT_STREQ(settings.packArgument.GetBuffer(), "game/app.qmk");

    // The program name alone is accepted too: the defaults stand and no pack is needed.
    PlatformSettings defaults;
    const char *bare[] = {"qel-player"};
    ASSERT_TRUE(PlatformSettings::ParseCommandLine(1, bare, defaults));
    EXPECT_EQ(defaults.width, 1024);
    EXPECT_EQ(defaults.height, 600);
    EXPECT_FALSE(defaults.headless);
    EXPECT_EQ(defaults.frameLimit, 0u);
}

// A refused command line must leave the caller's settings as they were. The table covers missing
// values, zero or negative numbers, trailing characters, wrong extensions, a file name that is
// only an extension, an unknown option and a second pack.
TEST(PlatformSettings, RefusesMalformedArgumentsAndKeepsTheSettings)
{
    const char *const cases[][3] = {
        {"--size", "800", nullptr},
        {"--size", "0x480", nullptr},
        {"--size", "x480", nullptr},
        {"--size", "80x-4", nullptr},
        {"--frames", "0", nullptr},
        {"--frames", "-3", nullptr},
        {"--frames", "5x", nullptr},
        {"--frames", nullptr, nullptr},
        {"--save-frame", "shot.png", nullptr},
        {"--save-sound", "out.ogg", nullptr},
        {"--save-sound", ".wav", nullptr},
        {"--save-sound", nullptr, nullptr},
        {"--fast", nullptr, nullptr},
        {"a.qmk", "b.qmk", nullptr},
    };
    for (const auto &c : cases)
    {
        const char *argv[4] = {"qel-player", c[0], c[1], nullptr};
        // The count leaves out the null entry, so an option without its value is the last argument
        // the parser may read.
        const int argc = c[1] ? 3 : 2;
        PlatformSettings settings;
        // 7 is neither the default nor a value in the table, so a changed limit would show.
        settings.frameLimit = 7;
        EXPECT_FALSE(PlatformSettings::ParseCommandLine(argc, argv, settings))
            << c[0] << " " << (c[1] ? c[1] : "");
        EXPECT_EQ(settings.frameLimit, 7u);
        EXPECT_EQ(settings.width, 1024);
    }
}

TEST(PlatformSettings, HelpEndsTheReadingWhateverFollows)
{
    // The third case has a valid option before the help request, the fourth an unknown one after
    // it.
    const char *const cases[][3] = {
        {"--help", nullptr, nullptr},
        {"-h", nullptr, nullptr},
        {"--frames", "3", "--help"},
        {"-h", "--fast", nullptr},
    };
    for (const auto &c : cases)
    {
        const char *argv[4] = {"qel-player", c[0], c[1], c[2]};
        // Counts up to the first null: "--help" alone gives 2, "--frames 3 --help" gives 4.
        const int argc = c[2] ? 4 : c[1] ? 3 : 2;
        PlatformSettings settings;
        ASSERT_TRUE(PlatformSettings::ParseCommandLine(argc, argv, settings)) << c[0];
        EXPECT_TRUE(settings.helpRequested) << c[0];
        // Even the 3 read before "--help" is dropped, so the limit keeps its default of 0.
        EXPECT_EQ(settings.frameLimit, 0u) << "nothing else is taken";
    }
    PlatformSettings settings;
    const char *argv[] = {"qel-player", "--headless"};
    ASSERT_TRUE(PlatformSettings::ParseCommandLine(2, argv, settings));
    EXPECT_FALSE(settings.helpRequested);
}
