// LogURL: the user information of every form of URL masked, what is no user information
// kept, and the result quoted and cut as the log quotes outside bytes.
#include "EngineCore/LowLevel/Core/LogURL.h"

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
std::string Shown(const std::string &url)
{
    return LogURL(url.data(), url.size()).GetText();
}
} // namespace

// Every password of the table is "SECRET" somewhere: none may be shown.
TEST(LogURLTest, MasksTheUserInformationOfEveryFormOfReference)
{
    struct Case
    {
        const char *what;
        std::string url;
        const char *shown;
    };
    const Case cases[] = {
        {"absolute", "http://player:SECRET45@127.0.0.1:8410/pack.qmk", "http://***@127.0.0.1:8410/pack.qmk"},
        {"a user alone", "http://player@host/x", "http://***@host/x"},
        {"any scheme, any case", "HTTP://U:SECRET@H/", "HTTP://***@H/"},
        {"no path", "http://u:SECRET@host:80", "http://***@host:80"},
        {"scheme-relative", "//player:SECRET42@127.0.0.1:8410/next.qmk", "//***@127.0.0.1:8410/next.qmk"},
        {"relative, without a scheme", "player:SECRET@127.0.0.1:8410/next.qmk",
         "***@127.0.0.1:8410/next.qmk"},
        {"relative, a folder up", "../u:SECRET@host/x", "../***@host/x"},
        {"a relative reference resolved into the path", "http://127.0.0.1:8410/dir/player:SECRET@h/next.qmk",
         "http://127.0.0.1:8410/dir/***@h/next.qmk"},
        {"a percent-encoded @ in the password", "http://u:SEC%40RET@host/", "http://***@host/"},
        {"a percent-encoded : in the user", "http://pl%3Aayer:SECRET@host/", "http://***@host/"},
        {"a percent-encoded password", "http://u:%53ECRET%2F@host/", "http://***@host/"},
        {"several @", "http://a@b:SEC@RET@host:80/x", "http://***@host:80/x"},
        {"a backslash in the password", "http://u:SEC\\RET@host/x", "http://***@host/x"},
        {"backslashes for the slashes of a scheme-relative reference", "\\\\u:SECRET@host\\x",
         "\\\\***@host\\x"},
        {"a slash and a backslash", "/\\u:SECRET@host/x", "/\\***@host/x"},
        {"a scheme and backslashes", "http:\\\\u:SECRET@host\\x", "http:\\\\***@host\\x"},
        {"a scheme-relative authority up to its slash", "//u:SEC\\RET@host/x", "//***@host/x"},
        {"a backslash in a path", "http://host/a\\u:SECRET@x\\y", "http://host/a\\***@x\\y"},
        {"a password a slash cut short", "http://user:SEC/RET@host/x", "http://user:***/***@host/x"},
        {"a port that is no number", "http://host:SECRET/", "http://host:***/"},
        {"controls escaped after masking", "http://u:SECRET\n@host/\x1b[31m", "http://***@host/\\x1b[31m"},
        // What is no user information stays.
        {"none", "http://127.0.0.1:8410/pack.qmk", "http://127.0.0.1:8410/pack.qmk"},
        {"a file", "file:///home/me/app/native/QelMain.qmk", "file:///home/me/app/native/QelMain.qmk"},
        {"a port", "http://h:8080/x", "http://h:8080/x"},
        {"an empty port", "http://h:/x", "http://h:/x"},
        {"IPv6", "http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"a share", "\\\\host:8080\\share", "\\\\host:8080\\share"},
        {"an empty user information", "http://@host/x", "http://@host/x"},
        {"an @ in the query", "http://h/x?mail=a@b.c&to=user:pw@host",
         "http://h/x?mail=a@b.c&to=user:pw@host"},
        {"an @ in the fragment", "http://h/x#at@x", "http://h/x#at@x"},
        {"a relative file", "pack.qmk", "pack.qmk"},
        {"nothing", "", ""},
    };
    for (const Case &c : cases)
    {
        const std::string shown = Shown(c.url);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(shown.find("SECRET"), std::string::npos) << c.what;
        // The mask alone, unquoted, measures what it writes.
        char masked[256];
        const u64 length = LogURL::Mask(c.url.data(), c.url.size(), masked, sizeof(masked));
        EXPECT_EQ(LogURL::Mask(c.url.data(), c.url.size(), nullptr, 0), length) << c.what;
        EXPECT_EQ(LogQuote(masked, length).GetText(), shown) << c.what;
    }
    EXPECT_STREQ(LogURL(String("ftp://u:SECRET@h/")).GetText(), "ftp://***@h/");
    EXPECT_STREQ(LogURL("ftp://u:SECRET@h/").GetText(), "ftp://***@h/");
    EXPECT_STREQ(LogURL(static_cast<const char *>(nullptr)).GetText(), "");
    EXPECT_STREQ(LogURL(nullptr, 10).GetText(), "");
}

// A long URL is cut as a long quote is, its mark counting the masked text's bytes; the mask
// alone writes what fits and counts the rest; a small room still masks.
TEST(LogURLTest, ALongURLIsCutAndItsMarkCountsTheMaskedText)
{
    const std::string url = "http://user:SECRET@host/" + std::string(5000, 'a');
    const std::string masked = "http://***@host/" + std::string(5000, 'a');
    const std::string shown = Shown(url);
    EXPECT_EQ(shown, LogQuote(masked.data(), masked.size()).GetText());
    EXPECT_LE(shown.size(), LogQuote::kMaxLength);
    EXPECT_NE(shown.find(" more bytes)"), std::string::npos);

    char part[12];
    EXPECT_EQ(LogURL::Mask(url.data(), url.size(), part, sizeof(part)), masked.size());
    EXPECT_EQ(std::string(part, sizeof(part)), masked.substr(0, sizeof(part)));

    // The quote a redirect's refusal gives: 64 characters and a mark.
    char quote[64 + 44 + 1];
    const std::string location = "//u:SECRET@host/" + std::string(200, 'b');
    const u32 written = LogURL::Write(location.data(), location.size(), quote, sizeof(quote));
    EXPECT_EQ(std::string(quote, written), "//***@host/" + std::string(53, 'b') + "... (147 more bytes)");
    char small[8];
    EXPECT_EQ(LogURL::Write("u:SECRET@h", 10, small, sizeof(small)), 5u);
    EXPECT_STREQ(small, "***@h");
    EXPECT_EQ(LogURL::Write("u:SECRET@h", 10, small, 0), 0u);
}
