// FileUtils: host file operations, listings and the path rules.
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
std::vector<std::string> utilsWarnings;
void CaptureUtilsWarning(u32, const char *text)
{
    utilsWarnings.push_back(text);
}

String S(const std::string &text)
{
    return String(text.c_str());
}

std::vector<std::string> Names(const Array<String> &names)
{
    std::vector<std::string> out;
    for (u32 i = 0; i < names.count; ++i)
        out.push_back(names.items[i].GetBuffer());
    return out;
}
} // namespace

TEST(FileUtils, ExistenceCreationAndDeletion)
{
    TestTempDir dir;
    String file = S(dir / "f.txt");
    EXPECT_FALSE(FileUtils::FileExists(String()));
    EXPECT_FALSE(FileUtils::FileExists(S("")));
    EXPECT_FALSE(FileUtils::FileExists(file));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "f.txt", "content"));
    EXPECT_TRUE(FileUtils::FileExists(file));
    EXPECT_FALSE(FileUtils::DirectoryExists(file));
    EXPECT_TRUE(FileUtils::DirectoryExists(S(dir.Path())));
    EXPECT_TRUE(FileUtils::DirectoryExists(1, S(dir.Path())));

    EXPECT_FALSE(FileUtils::CreateFile(3, file));
    EXPECT_EQ(TestTempDir::ReadFile(dir / "f.txt"), "content");
    EXPECT_TRUE(FileUtils::CreateFile(2, file));
    EXPECT_EQ(TestTempDir::ReadFile(dir / "f.txt"), "");
    EXPECT_FALSE(FileUtils::CreateFile(0, S(dir / "missing/f.txt")));

    Buffer buffer;
    buffer.Append(5, "hello");
    EXPECT_TRUE(FileUtils::SaveFile(0, file, buffer));
    Buffer loaded;
    EXPECT_TRUE(FileUtils::LoadFile(0, file, loaded));
    EXPECT_EQ(std::string((const char *)loaded.GetData(), loaded.GetSize()), "hello");

    EXPECT_TRUE(FileUtils::DeleteFile(file));
    EXPECT_FALSE(FileUtils::FileExists(file));
    EXPECT_FALSE(FileUtils::DeleteFile(file));
    EXPECT_FALSE(FileUtils::DeleteFile(1, file));
    EXPECT_FALSE(FileUtils::DeleteFile(String()));
}

TEST(FileUtils, SizesTimesAndChecksums)
{
    TestTempDir dir;
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "digits", "123456789"));
    u32 size = 0, crc = 0;
    EXPECT_TRUE(FileUtils::GetFileSize(S(dir / "digits"), size));
    EXPECT_EQ(size, 9u);
    EXPECT_FALSE(FileUtils::GetFileSize(S(dir / "none"), size));
    EXPECT_TRUE(FileUtils::ComputeFileCRC(S(dir / "digits"), crc));
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_FALSE(FileUtils::ComputeFileCRC(S(dir / "none"), crc));

    // 15 January 2020, noon local time: the month reads 0.
    struct tm when = {};
    when.tm_year = 120;
    when.tm_mon = 0;
    when.tm_mday = 15;
    when.tm_hour = 12;
    when.tm_isdst = -1;
    struct timeval times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
    ASSERT_EQ(utimes((dir / "digits").c_str(), times), 0);
    FileDateTime modified, accessed, changed;
    EXPECT_TRUE(FileUtils::GetModificationTime(S(dir / "digits"), modified));
    EXPECT_EQ(modified.year, 2020);
    EXPECT_EQ(modified.month, 0);
    EXPECT_EQ(modified.day, 15);
    EXPECT_EQ(modified.dayOfWeek, 3); // a Wednesday
    EXPECT_EQ(modified.hour, 12);
    EXPECT_EQ(modified.milliseconds, 0);
    EXPECT_TRUE(FileUtils::GetAccessTime(S(dir / "digits"), accessed));
    EXPECT_EQ(accessed.year, 2020);
    EXPECT_TRUE(FileUtils::GetStatusChangeTime(S(dir / "digits"), changed));
    EXPECT_FALSE(FileUtils::GetModificationTime(S(dir / "none"), modified));

    // Sparse, so it costs no disk space.
    FILE *huge = std::fopen((dir / "huge").c_str(), "wb");
    ASSERT_NE(huge, nullptr);
    ASSERT_EQ(ftruncate(fileno(huge), (off_t)0x100000000ll), 0);
    std::fclose(huge);
    size = 1;
    EXPECT_FALSE(FileUtils::GetFileSize(S(dir / "huge"), size));
    EXPECT_EQ(size, 1u);
    EXPECT_FALSE(FileUtils::ComputeFileCRC(S(dir / "huge"), crc));
}

TEST(FileUtils, ConvertURLToPath)
{
    const char *cases[][2] = {
        {"file:///data/x/", "/data/x"},
        {"file:///", "/"},
        {"abc", "abc"},
        {"ab/", "ab"},
        {"/", "/"},
        {"", ""},
        {"file://", ""},
        {"FILE:///a/", "FILE:///a"},
    };
    for (auto &c : cases)
    {
        String path(c[0]);
        FileUtils::ConvertURLToPath(path);
        EXPECT_STREQ(path.GetBuffer(), c[1]) << c[0];
    }
}

TEST(FileUtils, CreateDirectoryReportsItsOutcome)
{
    TestTempDir dir;
    utilsWarnings.clear();
    Log::SetWarningCallback(CaptureUtilsWarning);
    EXPECT_TRUE(FileUtils::CreateDirectory(S(dir / "a/b/c")));
    EXPECT_TRUE(FileUtils::DirectoryExists(S(dir / "a/b/c")));
    EXPECT_TRUE(FileUtils::CreateDirectory(S(dir / "a/b/d/")));
    EXPECT_TRUE(FileUtils::CreateDirectory(1, S(dir / "a")));
    EXPECT_TRUE(utilsWarnings.empty());

    ASSERT_TRUE(TestTempDir::WriteFile(dir / "plain", ""));
    EXPECT_FALSE(FileUtils::CreateDirectory(S(dir / "plain/sub")));
    ASSERT_EQ(utilsWarnings.size(), 1u);
    EXPECT_EQ(utilsWarnings[0], "Could not create directory: '" + (dir / "plain/sub") + "' (errno: 20)");
    EXPECT_FALSE(FileUtils::CreateDirectory(String()));
    Log::SetWarningCallback(nullptr);
}

TEST(FileUtils, ListingsAppendInDescendingOrder)
{
    TestTempDir dir;
    for (const char *sub : {"d1", "d2", ".git", "zdir"})
        ASSERT_EQ(mkdir((dir / sub).c_str(), 0755), 0);
    for (const char *file : {"a.ogg", "b.ogg", "a.OGG", "ogg", "a.oggx", ".ab", "x.tga"})
        ASSERT_TRUE(TestTempDir::WriteFile(dir / file, "12"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "d1/inner.ogg", "1234"));

    Array<String> names;
    names.Add(String("kept"));
    EXPECT_TRUE(FileUtils::FindFiles(S(dir / "*.ogg"), names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"kept", "b.ogg", "a.ogg"}));

    names.Clear(false);
    EXPECT_TRUE(FileUtils::FindFiles(S(dir / "*"), names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"zdir", "x.tga", "ogg", "d2", "d1", "b.ogg", "a.oggx",
                                                      "a.ogg", "a.OGG", ".git"}));

    names.Clear(false);
    EXPECT_FALSE(FileUtils::FindFiles(S(dir / "*.wav"), names));
    EXPECT_FALSE(FileUtils::FindFiles(S(dir / "none/*"), names));
    EXPECT_FALSE(FileUtils::FindFiles(String("*.ogg"), names));
    EXPECT_FALSE(FileUtils::FindFiles(String(), names));

    EXPECT_TRUE(FileUtils::FindDirectories(S(dir.Path()), names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"zdir", "d2", "d1", ".git"}));
    names.Clear(false);
    EXPECT_FALSE(FileUtils::FindDirectories(S(dir / "d2"), names));
    EXPECT_FALSE(FileUtils::FindDirectories(S(dir / "a.ogg"), names));
    EXPECT_EQ(names.count, 0u);

    u32 size = 0;
    EXPECT_TRUE(FileUtils::GetDirectorySize(0, S(dir.Path()), size));
    EXPECT_EQ(size, 7u * 2 + 4);
    EXPECT_FALSE(FileUtils::GetDirectorySize(0, S(dir / "none"), size));
}

TEST(FileUtils, OperationsThePlatformDoesNotOffer)
{
    TestTempDir dir;
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "a", "x"));
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
    u32 space = 5;
    EXPECT_FALSE(FileUtils::CopyFile(S(dir / "a"), S(dir / "b"), true));
    EXPECT_FALSE(FileUtils::FileExists(S(dir / "b")));
    EXPECT_FALSE(FileUtils::RemoveDirectory(S(dir / "d"), true));
    EXPECT_FALSE(FileUtils::RemoveDirectory(1, S(dir / "d"), true));
    EXPECT_TRUE(FileUtils::DirectoryExists(S(dir / "d")));
    EXPECT_FALSE(FileUtils::GetDirectoryFreeSpace(S(dir.Path()), space));
    EXPECT_EQ(space, 5u);
}

TEST(FileUtils, SafeRelativePaths)
{
    struct Case
    {
        const char *name;
        bool safe;
    };
    const Case cases[] = {
        {"a/b.dat", true},      {"", true},      {"..x/y", true},     {"a/..b", true},  {"./a", true},
        {"/etc/passwd", false}, {"\\x", false},  {"C:/x", false},     {"..", false},    {"../a", false},
        {"a/../b", false},      {"a/..", false}, {"a\\..\\b", false}, {nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileUtils::IsSafeRelativePath(c.name), c.safe) << (c.name ? c.name : "(null)");
}

TEST(FileUtils, PlainNames)
{
    struct Case
    {
        const char *name;
        u32 length;
        bool plain;
    };
    const Case cases[] = {
        {"Physics", 7, true}, {"a.b", 3, true},    {"...", 3, true},   {".x", 2, true},
        {"x..", 3, true},     {"", 0, false},      {".", 1, false},    {"..", 2, false},
        {"a/b", 3, false},    {"a\\b", 3, false},  {"/a", 2, false},   {"a/", 2, false},
        {"a\0b", 3, false},   {nullptr, 0, false}, {"ab/cd", 2, true}, // only the first `length` bytes count
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileUtils::IsPlainName(c.name, c.length), c.plain)
            << (c.name ? c.name : "(null)") << " " << c.length;
}
