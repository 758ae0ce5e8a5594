// URL opener: user-info never reaches the log; without the desktop nothing is launched.
#include "Platform/PlatformURL.h"

#include <gtest/gtest.h>

#include "Platform/PlatformSettings.h"

TEST(PlatformURL, StripsUserInfoOnly)
{
    const char *const cases[][2] = {
        {"http://user:secret@example.com/a?b=c", "http://example.com/a?b=c"},
        {"https://a@b@host:80/", "https://host:80/"},
        {"http://example.com/path@not-user", "http://example.com/path@not-user"},
        {"http://example.com?mail=a@b", "http://example.com?mail=a@b"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"", ""},
    };
    for (const auto &c : cases)
    {
        char out[128];
        PlatformURL::StripUserInfo(c[0], out, sizeof(out));
        EXPECT_STREQ(out, c[1]) << c[0];
    }
    char small[8];
    PlatformURL::StripUserInfo("http://u:p@example.com", small, sizeof(small));
    EXPECT_STREQ(small, "http://");
}

TEST(PlatformURL, LogsOnlyWhenLaunchingIsDisabled)
{
    PlatformSettings::Get().openURLEnabled = false;
    EXPECT_EQ(PlatformURL::Open("http://example.com/"), 0);
    EXPECT_EQ(PlatformURL::Open(""), -1);
    EXPECT_EQ(PlatformURL::Open(nullptr), -1);
}
