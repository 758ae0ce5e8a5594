// FileUtils: host file operations, listings and the path rules.
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/TestFileSizeLimit.h"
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

// ---- Files replaced whole ----

namespace
{
std::vector<std::string> FolderNames(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *folder = opendir(path.c_str()))
    {
        while (const dirent *entry = readdir(folder))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The engine's writers of whole files, each given 4,000 bytes or more to write.
struct WholeFileWriter
{
    const char *name;
    bool (*write)(const char *path);
};

std::vector<u8> NoisePixels(u32 count)
{
    std::vector<u8> pixels(count);
    u32 state = 12345;
    for (u8 &pixel : pixels)
        pixel = (u8)((state = state * 1103515245u + 12345u) >> 16);
    return pixels;
}

const WholeFileWriter kWholeFileWriters[] = {
    {"Buffer::SaveFile",
     [](const char *path)
     {
         Buffer bytes;
         const std::vector<u8> noise = NoisePixels(4000);
         return bytes.Append((u32)noise.size(), noise.data()) && bytes.SaveFile(path);
     }},
    {"FileUtils::SaveFile",
     [](const char *path)
     {
         Buffer bytes;
         const std::vector<u8> noise = NoisePixels(4000);
         return bytes.Append((u32)noise.size(), noise.data()) && FileUtils::SaveFile(0, String(path), bytes);
     }},
    {"File::Close",
     [](const char *path)
     {
         File file;
         const std::vector<u8> noise = NoisePixels(4000);
         if (!file.OpenForWrite(path, true, 0))
             return false;
         file.WriteBytes(noise.data(), 1, (u32)noise.size());
         return file.Close();
     }},
    {"ImageUtils::SaveTGA", [](const char *path)
     { return ImageUtils::SaveTGA(path, 40, 40, 3, NoisePixels(4800).data(), false, false); }},
    {"ImageUtils::SaveBMP",
     [](const char *path) { return ImageUtils::SaveBMP(path, 40, 40, 3, NoisePixels(4800).data()); }},
    {"ImageUtils::SaveJPG", [](const char *path)
     { return ImageUtils::SaveJPG(path, 64, 64, 3, NoisePixels(12288).data(), 90, false); }},
    {"ImageUtils::SavePPM",
     [](const char *path) { return ImageUtils::SavePPM(path, 40, 40, NoisePixels(4800).data()); }},
};
} // namespace

// A full disk stops each writer with a failure, and the file keeps its old contents whole
// (as a kill at that moment would leave it): no writer empties a file before its new
// contents are complete, and nothing is left beside it.
TEST(FileUtils, WritersKeepTheOldFileWholeWhenTheDiskFills)
{
    Log::SetWarningCallback(CaptureUtilsWarning);
    for (const WholeFileWriter &writer : kWholeFileWriters)
    {
        SCOPED_TRACE(writer.name);
        TestTempDir dir;
        const std::string path = dir / "saved";
        ASSERT_TRUE(TestTempDir::WriteFile(path, "old contents"));
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        {
            FileSizeLimit full(1024);
            EXPECT_FALSE(writer.write(path.c_str()));
        }
        EXPECT_TRUE(TestTempDir::ReadFile(path) == "old contents")
            << TestTempDir::ReadFile(path).size() << " bytes in the file";
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"saved"});

        // With room, the new contents replace the old ones whole and keep their mode.
        EXPECT_TRUE(writer.write(path.c_str()));
        EXPECT_GT(TestTempDir::ReadFile(path).size(), 1024u);
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"saved"});
    }
    Log::SetWarningCallback(nullptr);
    utilsWarnings.clear();
}

// A process killed in the middle of a write leaves the old file whole.
TEST(FileUtils, AWriterKilledMidwayLeavesTheOldFileWhole)
{
    TestTempDir dir;
    const std::string path = dir / "save.qms";
    ASSERT_TRUE(TestTempDir::WriteFile(path, "old contents"));
    const pid_t killed = RunKilledAtByte(1024, [&]() { kWholeFileWriters[0].write(path.c_str()); });
    ASSERT_GT(killed, 0) << "the writer was not killed in the middle of the write";
    EXPECT_TRUE(TestTempDir::ReadFile(path) == "old contents")
        << TestTempDir::ReadFile(path).size() << " bytes in the file";
}

// The temporary file that a killed writer leaves goes at the next clean-up; those of
// processes still running, another player's, stay, and so do names of any other pattern.
TEST(FileUtils, StaleTemporaryFilesOfEndedProcessesAreRemoved)
{
    TestTempDir dir;
    const std::string path = dir / "save.qms";
    ASSERT_TRUE(TestTempDir::WriteFile(path, "old contents"));
    const pid_t killed = RunKilledAtByte(1024, [&]() { kWholeFileWriters[0].write(path.c_str()); });
    ASSERT_GT(killed, 0);
    std::vector<std::string> names = FolderNames(dir.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::string left = names[0] == "save.qms" ? names[1] : names[0];
    EXPECT_EQ(left.rfind("save.qms.qel-" + std::to_string(killed) + "-", 0), 0u) << left;

    const std::string ended = std::to_string(EndedProcessId());
    const std::string own = std::to_string(getpid());
    const std::string running = std::to_string(getppid());
    const char *kept[] = {"a.qel-1-2.tmp.bak", "b.qel--2.tmp", "c.qel-x-2.tmp", "d.1234-5.tmp", "e.tmp"};
    for (const char *name : kept)
        ASSERT_TRUE(TestTempDir::WriteFile(dir / name, "x"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / ("f.qel-" + running + "-0.tmp"), "running"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / ("g.qel-" + own + "-0.tmp"), "this process"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / ("h.qel-" + ended + "-7.tmp"), "ended"));
    // This process's pid on a file older than this process: an earlier process had the pid.
    const std::string earlier = dir / ("i.qel-" + own + "-3.tmp");
    ASSERT_TRUE(TestTempDir::WriteFile(earlier, "earlier"));
    struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(earlier.c_str(), past), 0);

    // Only those of one target, first: the killed writer's.
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFilesOf(path.c_str()), 1u);
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFiles(S(dir.Path())), 2u);
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFiles(S(dir.Path())), 0u);
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("f.qel-" + running + "-0.tmp");
    expected.push_back("g.qel-" + own + "-0.tmp");
    expected.push_back("save.qms");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(dir.Path()), expected);
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFiles(S(dir / "missing")), 0u);
}

// The replacement written in pieces; a link keeps pointing at the replaced file; a device
// takes the bytes in place; an abandoned replacement leaves the old file.
TEST(FileUtils, FileReplacementInPiecesThroughLinksAndDevices)
{
    TestTempDir dir;
    const std::string path = dir / "target";
    ASSERT_TRUE(TestTempDir::WriteFile(path, "old"));
    {
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(path.c_str()));
        EXPECT_TRUE(replacement.Write("ne", 2));
        EXPECT_TRUE(replacement.Write("w", 1));
        EXPECT_EQ(TestTempDir::ReadFile(path), "old");
        EXPECT_EQ(FolderNames(dir.Path()).size(), 2u);
        EXPECT_TRUE(replacement.Commit());
    }
    EXPECT_EQ(TestTempDir::ReadFile(path), "new");
    {
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(path.c_str()));
        EXPECT_TRUE(replacement.Write("dropped", 7));
    }
    EXPECT_EQ(TestTempDir::ReadFile(path), "new");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"target"});

    const std::string link = dir / "link";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_TRUE(FileUtils::ReplaceFile(link.c_str(), "linked", 6));
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(TestTempDir::ReadFile(path), "linked");

    EXPECT_TRUE(FileUtils::ReplaceFile("/dev/null", "x", 1));
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    // A name at the system's limit still has its temporary file beside it.
    const std::string longest = dir / std::string(255, 'n');
    EXPECT_TRUE(FileUtils::ReplaceFile(longest.c_str(), "long", 4));
    EXPECT_EQ(TestTempDir::ReadFile(longest), "long");
    EXPECT_TRUE(FileUtils::ReplaceFile(longest.c_str(), "longer", 6));
    EXPECT_EQ(TestTempDir::ReadFile(longest), "longer");
    EXPECT_EQ(FolderNames(dir.Path()).size(), 3u);

    FileReplacement nowhere;
    EXPECT_FALSE(nowhere.Begin((dir / "missing/file").c_str()));
    EXPECT_FALSE(nowhere.Write("x", 1));
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_FALSE(FileUtils::ReplaceFile(nullptr, "x", 1));
}
