// FileUtils: host file operations, listings and the path rules.
#include "EngineCore/LowLevel/Core/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Core/TestChildProcess.h"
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

// Existence is asked without opening the file: a pipe planted at the name would hold an open
// for reading until some process writes to it. The test's child cannot open anything at all.
TEST(FileUtils, ExistenceIsTestedWithoutOpening)
{
    TestTempDir dir;
    ASSERT_TRUE(TestTempDir::WriteFile(dir / "file", "content"));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0666), 0);
    const struct
    {
        const char *name;
        bool exists;
    } cases[] = {{"file", true}, {"pipe", true}, {"missing", false}};
    for (const auto &entry : cases)
    {
        const String path = S(dir / entry.name);
        const int answer = RunInChild(
            [&path]()
            {
                if (!FailSystemCall(SYS_openat, EMFILE))
                    return 2;
                return FileUtils::FileExists(path) ? 1 : 0;
            },
            false);
        ASSERT_NE(answer, 2) << "the system cannot filter calls";
        EXPECT_EQ(answer, entry.exists ? 1 : 0) << entry.name;
    }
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

TEST(FileUtils, PathsResolvedAsTheKernelFollowsThem)
{
    TestTempDir dir;
    String root;
    ASSERT_TRUE(FileUtils::ResolvePath(S(dir.Path()), root));
    const std::string base = root.GetBuffer();
    ASSERT_EQ(mkdir((base + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base + "/out").c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(base + "/a/file", "x"));
    ASSERT_EQ(symlink((base + "/a").c_str(), (base + "/link").c_str()), 0);
    ASSERT_EQ(symlink("../out/new.txt", (base + "/a/dangling").c_str()), 0);
    ASSERT_EQ(symlink("dangling", (base + "/a/twice").c_str()), 0);
    ASSERT_EQ(symlink("../out/missing", (base + "/a/gone").c_str()), 0);
    ASSERT_EQ(symlink("loop2", (base + "/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (base + "/loop2").c_str()), 0);
    char *previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(base.c_str()), 0);
    const struct
    {
        std::string path;
        std::string resolved;
    } cases[] = {
        {base + "/a", base + "/a"},
        {base + "/a/missing/file", base + "/a/missing/file"},
        {base + "/link/missing", base + "/a/missing"},
        {base + "/a/missing/../../a/./x", base + "/a/x"},
        {base + "//a///x/", base + "/a/x"},
        {base + "/a/missing/../..", base},
        {"link/x", base + "/a/x"},
        // A dangling link is followed too, last or not: a write through it creates its target.
        {"a/dangling", base + "/out/new.txt"},
        {"link/twice", base + "/out/new.txt"},
        {"a/gone/deeper/x", base + "/out/missing/deeper/x"},
        // ".." after a link leaves what the link reached, as the kernel's walk does.
        {"link/../out", base + "/out"},
        // Past something missing the rest is still looked at, so the answer names no link.
        {"missing/../link", base + "/a"},
        {"a/file/../dangling", base + "/out/new.txt"},
        {"/../..", "/"},
        {"/proc/self/cwd/a", base + "/a"},
    };
    for (const auto &c : cases)
    {
        String out;
        EXPECT_TRUE(FileUtils::ResolvePathAsFar(S(c.path), out)) << c.path;
        EXPECT_STREQ(out.GetBuffer(), c.resolved.c_str()) << c.path;
    }
    String out("kept");
    EXPECT_FALSE(FileUtils::ResolvePathAsFar(String(), out));
    errno = 0;
    EXPECT_FALSE(FileUtils::ResolvePathAsFar(S("loop1/x"), out));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_STREQ(out.GetBuffer(), "kept");
    // No longer name than the kernel takes is walked.
    errno = 0;
    EXPECT_FALSE(FileUtils::ResolvePathAsFar(S(std::string(PATH_MAX, '/')), out));
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(FileUtils::ResolvePathAsFar(S(std::string(PATH_MAX - 1, '/')), out));
    EXPECT_STREQ(out.GetBuffer(), "/");
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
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
        EXPECT_EQ(TestTempDir::Names(dir.Path()), std::vector<std::string>{"saved"});

        // With room, the new contents replace the old ones whole and keep their mode.
        EXPECT_TRUE(writer.write(path.c_str()));
        EXPECT_GT(TestTempDir::ReadFile(path).size(), 1024u);
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_EQ(TestTempDir::Names(dir.Path()), std::vector<std::string>{"saved"});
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

// The temporary file that a killed writer leaves goes at the next clean-up, as does any of
// their names that no writer holds, whatever pid it carries; those a writer holds stay, even
// when their pid means nothing here (a player in another PID namespace), and even when the
// writer is this process. Names of any other pattern stay.
TEST(FileUtils, TemporaryFilesGoOnlyOnceNoWriterHoldsThem)
{
    TestTempDir dir;
    const std::string path = dir / "save.qms";
    ASSERT_TRUE(TestTempDir::WriteFile(path, "old contents"));
    const pid_t killed = RunKilledAtByte(1024, [&]() { kWholeFileWriters[0].write(path.c_str()); });
    ASSERT_GT(killed, 0);
    std::vector<std::string> names = TestTempDir::Names(dir.Path());
    ASSERT_EQ(names.size(), 2u);
    const std::string left = names[0] == "save.qms" ? names[1] : names[0];
    EXPECT_EQ(left.rfind("save.qms.qel-" + std::to_string(killed) + "-", 0), 0u) << left;

    // A writer in another process, stopped in the middle of its write.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const std::string held = dir / "held.qms";
    const pid_t writer = fork();
    if (writer == 0)
    {
        // Ends when the test does, however it ends.
        close(done[1]);
        close(ready[0]);
        FileReplacement replacement;
        char byte = replacement.Begin(held.c_str()) && replacement.Write("new", 3);
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1)
            _exit(2);
        _exit(replacement.Commit() ? 0 : 1);
    }
    ASSERT_GT(writer, 0);
    close(done[0]);
    close(ready[1]);
    const ScopedDescriptor readyFromWriter(ready[0]), doneToWriter(done[1]);
    char byte = 0;
    ASSERT_EQ(read(readyFromWriter.Get(), &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    names = TestTempDir::Names(dir.Path());
    const auto writers =
        std::find_if(names.begin(), names.end(),
                     [&](const std::string &name)
                     { return name.rfind("held.qms.qel-" + std::to_string(writer) + "-", 0) == 0; });
    ASSERT_NE(writers, names.end());
    const std::string writersName = *writers;
    // Seen from another PID namespace, its pid is that of no process.
    const std::string ended = std::to_string(EndedProcessId());
    const std::string elsewhere = "held.qms.qel-" + ended + "-0.tmp";
    ASSERT_EQ(rename((dir / writersName).c_str(), (dir / elsewhere).c_str()), 0);
    FileReplacement ownWriter;
    ASSERT_TRUE(ownWriter.Begin((dir / "own.qms").c_str()));
    names = TestTempDir::Names(dir.Path());
    const auto ownName =
        std::find_if(names.begin(), names.end(),
                     [](const std::string &name) { return name.rfind("own.qms.qel-", 0) == 0; });
    ASSERT_NE(ownName, names.end());
    const std::string ownTemporary = *ownName;
    // Another descriptor of the file opened and closed (as the sound device does with the
    // WAV) leaves the writer's lock in place.
    const int other = open((dir / ownTemporary).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    close(other);

    const std::string own = std::to_string(getpid());
    const std::string running = std::to_string(getppid());
    const char *kept[] = {"a.qel-1-2.tmp.bak", "b.qel--2.tmp", "c.qel-x-2.tmp", "d.1234-5.tmp", "e.tmp"};
    for (const char *name : kept)
        ASSERT_TRUE(TestTempDir::WriteFile(dir / name, "x"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / ("f.qel-" + running + "-0.tmp"), "left by no running writer"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / ("g.qel-" + own + "-0.tmp"), "left by no writer"));
    ASSERT_TRUE(TestTempDir::WriteFile(dir / ("h.qel-" + ended + "-7.tmp"), "left by an ended writer"));

    // Only those of one target, first: the killed writer's.
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFilesOf(path.c_str()), 1u);
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFiles(S(dir.Path())), 3u);
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFiles(S(dir.Path())), 0u);
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back(elsewhere);
    expected.push_back(ownTemporary);
    expected.push_back("save.qms");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TestTempDir::Names(dir.Path()), expected);

    // Both writers end their writes whole; then nothing is left to remove.
    ASSERT_EQ(rename((dir / elsewhere).c_str(), (dir / writersName).c_str()), 0);
    ASSERT_EQ(write(doneToWriter.Get(), &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(TestTempDir::ReadFile(held), "new");
    EXPECT_TRUE(ownWriter.Write("mine", 4) && ownWriter.Commit());
    EXPECT_EQ(TestTempDir::ReadFile(dir / "own.qms"), "mine");
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFiles(S(dir.Path())), 0u);
    expected = std::vector<std::string>(std::begin(kept), std::end(kept));
    for (const char *name : {"held.qms", "own.qms", "save.qms"})
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TestTempDir::Names(dir.Path()), expected);
    EXPECT_EQ(FileUtils::RemoveStaleTemporaryFiles(S(dir / "missing")), 0u);
}

namespace
{
// How an unprivileged writer's attempt ended, as its child process answers it.
enum WriteOutcome
{
    kWritten = 1,
    // The log said that the file was rewritten in place.
    kSaidInPlace = 2,
};

bool inPlaceSaid = false;
void NoteInPlace(u32, const char *text)
{
    if (std::strstr(text, "it is rewritten in place"))
        inPlaceSaid = true;
}

int WriteUnprivileged(const WholeFileWriter &writer, const std::string &path)
{
    return RunUnprivileged(
        [&]()
        {
            Log::SetWarningCallback(NoteInPlace);
            const bool written = writer.write(path.c_str());
            return (written ? kWritten : 0) | (inPlaceSaid ? kSaidInPlace : 0);
        });
}
} // namespace

// A file that a plain open could write is written, as it was before files were replaced
// whole: through a dangling link (the file it names is made), and in place where the folder
// takes no new file, or will not let a new file replace another user's (a sticky folder),
// which the log says. A file that may not be written stays refused. Each writer runs as an
// unprivileged user: no permission stops root.
TEST(FileUtils, AFilePlainOpenCouldWriteIsWritten)
{
    const bool root = geteuid() == 0;
    struct Case
    {
        const char *what;
        // Makes the place in `dir` and answers the name to write; empty to skip the case.
        std::string (*make)(const std::string &dir);
        // The file that gets the new contents.
        const char *written;
        int outcome;
    };
    const Case cases[] = {
        {"a writable file in a folder that takes no new file",
         [](const std::string &dir)
         {
             mkdir((dir + "/ro").c_str(), 0755);
             TestTempDir::WriteFile(dir + "/ro/file", "old contents");
             chmod((dir + "/ro/file").c_str(), 0666);
             chmod((dir + "/ro").c_str(), 0555);
             return dir + "/ro/file";
         },
         "ro/file", kWritten | kSaidInPlace},
        {"another user's writable file in a sticky folder",
         [](const std::string &dir)
         {
             if (geteuid() != 0)
                 return std::string();
             mkdir((dir + "/sticky").c_str(), 0755);
             chmod((dir + "/sticky").c_str(), 01777);
             TestTempDir::WriteFile(dir + "/sticky/file", "old contents");
             chmod((dir + "/sticky/file").c_str(), 0666);
             return dir + "/sticky/file";
         },
         "sticky/file", kWritten | kSaidInPlace},
        {"a dangling link",
         [](const std::string &dir)
         {
             mkdir((dir + "/made").c_str(), 0777);
             chmod((dir + "/made").c_str(), 0777);
             symlink("made/file", (dir + "/link").c_str());
             return dir + "/link";
         },
         "made/file", kWritten},
        {"a link to a dangling link",
         [](const std::string &dir)
         {
             mkdir((dir + "/made").c_str(), 0777);
             chmod((dir + "/made").c_str(), 0777);
             symlink("../made/file", (dir + "/made/inner").c_str());
             symlink("made/inner", (dir + "/link").c_str());
             return dir + "/link";
         },
         "made/file", kWritten},
        {"a read-only file in a writable folder",
         [](const std::string &dir)
         {
             mkdir((dir + "/rw").c_str(), 0777);
             chmod((dir + "/rw").c_str(), 0777);
             TestTempDir::WriteFile(dir + "/rw/file", "old contents");
             chmod((dir + "/rw/file").c_str(), 0444);
             return dir + "/rw/file";
         },
         "rw/file", 0},
        {"a link that loops",
         [](const std::string &dir)
         {
             symlink("loop", (dir + "/loop").c_str());
             return dir + "/loop";
         },
         "loop", 0},
        {"a new file in a folder that takes none",
         [](const std::string &dir)
         {
             mkdir((dir + "/ro").c_str(), 0555);
             return dir + "/ro/file";
         },
         "ro/file", 0},
    };
    for (const Case &c : cases)
        for (const WholeFileWriter &writer : kWholeFileWriters)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.name);
            TestTempDir dir;
            ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
            const std::string path = c.make(dir.Path());
            if (path.empty())
            {
                EXPECT_FALSE(root);
                continue;
            }
            const std::string before = TestTempDir::ReadFile(dir / c.written);
            EXPECT_EQ(WriteUnprivileged(writer, path), c.outcome);
            const std::string after = TestTempDir::ReadFile(dir / c.written);
            if (c.outcome & kWritten)
            {
                EXPECT_GT(after.size(), 1024u);
            }
            else
            {
                EXPECT_EQ(after, before);
            }
            // The link stays a link, and nothing is left beside the file.
            struct stat info;
            if (lstat(path.c_str(), &info) == 0 &&
                std::string(c.written) != path.substr(dir.Path().size() + 1))
            {
                EXPECT_TRUE(S_ISLNK(info.st_mode));
            }
            const std::string folder =
                dir / std::string(c.written).substr(0, std::string(c.written).find('/'));
            for (const std::string &name : TestTempDir::Names(folder))
                EXPECT_EQ(name.find(".qel-"), std::string::npos) << name;
            chmod(folder.c_str(), 0755);
        }
}

// The rename lasts only once the folder is on the disk: a failed flush of the folder fails
// the write, though the new file is in place, which the writer tells its caller.
TEST(FileUtils, AFailedFlushOfTheFolderFailsTheWrite)
{
    TestTempDir dir;
    const std::string path = dir / "saved";
    ASSERT_TRUE(TestTempDir::WriteFile(path, "old contents"));
    const int outcome = RunInChild(
        [&]()
        {
            FileReplacement replacement;
            if (!replacement.Begin(path.c_str()) || !replacement.Write("new", 3))
                return 1;
            // Commit opens the folder next, under the lowest free descriptor.
            if (!FailSystemCall(SYS_fsync, EIO, NextDescriptor()))
                return 2;
            errno = 0;
            if (replacement.Commit())
                return 3;
            if (errno != EIO)
                return 4;
            // The caller can say what is true: the new file has the name.
            return replacement.IsNamed() ? 0 : 5;
        },
        false);
    if (outcome == 2)
        GTEST_SKIP() << "system calls cannot be filtered here";
    EXPECT_EQ(outcome, 0) << "3: reported as written, 5: not said to have the name";
    EXPECT_EQ(TestTempDir::ReadFile(path), "new");
    EXPECT_EQ(TestTempDir::Names(dir.Path()), std::vector<std::string>{"saved"});
}

// A file kept from replacing another takes its name only while the name is free: by a hard
// link, or where the file system makes none (vfat refuses links with EPERM), by a rename that
// replaces nothing, or where it makes neither (sshfs and other FUSE file systems refuse that
// rename's flag with EINVAL), by a rename over an empty file that an exclusive create made at
// the name. A file that appeared at the name after the writer began stays as it is; a kill
// before the last rename leaves at most that empty file, never a part of the new one.
TEST(FileUtils, AFileThatReplacesNothingTakesAFreeNameWithOrWithoutLinks)
{
    struct Case
    {
        const char *name;
        int linkError;   // what linkat answers in the writer's process; 0: links work
        int renameError; // what renameat2 answers; 0: it works
        bool appears;    // another file takes the name between Begin and Commit
        bool killed;     // the writer is killed at its plain rename
    };
    const Case cases[] = {
        {"links, free name", 0, 0, false, false},
        {"links, name taken meanwhile", 0, 0, true, false},
        {"no links, free name", EPERM, 0, false, false},
        {"no links, name taken meanwhile", EPERM, 0, true, false},
        {"neither, free name", EPERM, EINVAL, false, false},
        {"neither, name taken meanwhile", EPERM, EINVAL, true, false},
        {"neither, killed before the rename", EPERM, EINVAL, false, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TestTempDir dir;
        const std::string path = dir / "save";
        const int outcome = RunInChild(
            [&]()
            {
                if ((c.linkError && !FailSystemCall(SYS_linkat, c.linkError)) ||
                    (c.renameError && !FailSystemCall(SYS_renameat2, c.renameError)))
                    return 2;
                FileReplacement replacement;
                if (!replacement.Begin(path.c_str(), FileReplacement::kKeepExisting) ||
                    !replacement.Write("mine", 4))
                    return 1;
                if (c.appears && !TestTempDir::WriteFile(path, "theirs"))
                    return 1;
                if (c.killed && !FailSystemCall(SYS_renameat, 0))
                    return 2;
                errno = 0;
                const bool committed = replacement.Commit();
                if (c.appears)
                    return !committed && errno == EEXIST ? 0 : 3;
                return committed && replacement.IsNamed() ? 0 : 4;
            },
            false);
        if (outcome == 2)
            GTEST_SKIP() << "system calls cannot be filtered here";
        if (c.killed)
        {
            EXPECT_EQ(outcome, -1);
            EXPECT_EQ(TestTempDir::ReadFile(path), "");
            EXPECT_EQ(access(path.c_str(), F_OK), 0);
            continue;
        }
        EXPECT_EQ(outcome, 0) << "3: a taken name was not refused with EEXIST, 4: not written";
        EXPECT_EQ(TestTempDir::ReadFile(path), c.appears ? "theirs" : "mine");
        EXPECT_EQ(TestTempDir::Names(dir.Path()), std::vector<std::string>{"save"});
    }
}

// In a folder that others may write, another user may rename a file of its own over the
// writer's temporary file: the writer renames nothing in then, says so, and leaves the target
// and that file as they are, whether it replaces a file or keeps one, as the saves and the
// download cache write.
TEST(FileUtils, ATemporaryFileReplacedByAnotherIsNeverRenamedIn)
{
    struct Case
    {
        const char *name;
        u32 options;
        bool targetExists;
        bool refuseLinks; // linkat fails with EPERM, a rename that replaces nothing with EINVAL
    };
    const Case cases[] = {
        {"replacing a file", 0, true, false},
        {"replacing only by a rename", FileReplacement::kReplaceOnly, true, false},
        {"keeping any file", FileReplacement::kKeepExisting, false, false},
        {"keeping any file, without links or such renames", FileReplacement::kKeepExisting, false, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TestTempDir dir;
        const std::string path = dir / "entry";
        if (c.targetExists)
        {
            ASSERT_TRUE(TestTempDir::WriteFile(path, "old"));
        }
        const int outcome = RunInChild(
            [&]()
            {
                if (c.refuseLinks &&
                    (!FailSystemCall(SYS_linkat, EPERM) || !FailSystemCall(SYS_renameat2, EINVAL)))
                    return 2;
                utilsWarnings.clear();
                Log::SetWarningCallback(CaptureUtilsWarning);
                FileReplacement replacement;
                if (!replacement.Begin(path.c_str(), c.options) || !replacement.Write("mine", 4))
                    return 1;
                std::string temporary;
                for (const std::string &name : TestTempDir::Names(dir.Path()))
                    if (name.find(".qel-") != std::string::npos)
                        temporary = dir / name;
                const std::string theirs = dir / "theirs";
                if (temporary.empty() || !TestTempDir::WriteFile(theirs, "theirs") ||
                    rename(theirs.c_str(), temporary.c_str()) != 0)
                    return 1;
                errno = 0;
                if (replacement.Commit())
                    return 3;
                if (errno != ESTALE || replacement.IsNamed())
                    return 4;
                return utilsWarnings.size() == 1 && utilsWarnings[0].find("another file") != std::string::npos
                           ? 0
                           : 5;
            },
            false);
        if (outcome == 2)
            GTEST_SKIP() << "system calls cannot be filtered here";
        EXPECT_EQ(outcome, 0) << "3: renamed in, 4: not ESTALE or said named, 5: not logged";
        EXPECT_EQ(TestTempDir::ReadFile(path), c.targetExists ? "old" : "");
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.targetExists);
        const std::vector<std::string> names = TestTempDir::Names(dir.Path());
        ASSERT_EQ(names.size(), c.targetExists ? 2u : 1u);
        for (const std::string &name : names)
            EXPECT_TRUE(name == "entry" || TestTempDir::ReadFile(dir / name) == "theirs") << name;
    }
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
        EXPECT_EQ(TestTempDir::Names(dir.Path()).size(), 2u);
        EXPECT_TRUE(replacement.Commit());
    }
    EXPECT_EQ(TestTempDir::ReadFile(path), "new");
    {
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(path.c_str()));
        EXPECT_TRUE(replacement.Write("dropped", 7));
    }
    EXPECT_EQ(TestTempDir::ReadFile(path), "new");
    EXPECT_EQ(TestTempDir::Names(dir.Path()), std::vector<std::string>{"target"});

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
    EXPECT_EQ(TestTempDir::Names(dir.Path()).size(), 3u);

    FileReplacement nowhere;
    EXPECT_FALSE(nowhere.Begin((dir / "missing/file").c_str()));
    EXPECT_FALSE(nowhere.Write("x", 1));
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_FALSE(FileUtils::ReplaceFile(nullptr, "x", 1));
}

// ---- Links other users plant, locks that cannot be taken, files that are not regular ----

namespace
{
// Every writer that may follow a link of the name it is given: the whole-file writers, the
// descriptor handed on (the sound device's), the opens of FileUtils and Buffer::AppendToFile.
struct LinkWriter
{
    const char *name;
    bool (*write)(const char *path);
};

bool WriteHandedOn(const char *path)
{
    FileReplacement replacement;
    return replacement.Begin(path, FileReplacement::kHandedOn) && replacement.Write("handed on", 9) &&
           replacement.Commit();
}

const LinkWriter kLinkWriters[] = {
    {"Buffer::SaveFile", kWholeFileWriters[0].write},
    {"ImageUtils::SaveTGA", kWholeFileWriters[3].write},
    {"FileReplacement handed on", WriteHandedOn},
    {"Buffer::AppendToFile",
     [](const char *path)
     {
         Buffer bytes;
         return bytes.Append(8, "appended") && bytes.AppendToFile(path);
     }},
    {"FileUtils::CreateFile", [](const char *path) { return FileUtils::CreateFile(0, String(path)); }},
    {"FileUtils::OpenFile",
     [](const char *path)
     {
         const int descriptor = FileUtils::OpenFile(path, O_WRONLY | O_CREAT | O_APPEND, 0666, true);
         const bool written = descriptor >= 0 && write(descriptor, "opened", 6) == 6;
         if (descriptor >= 0)
             close(descriptor);
         return written;
     }},
};

bool linkRefusalSaid = false;
void NoteLinkRefusal(u32, const char *text)
{
    if (std::strstr(text, "is not followed: another user's link in a sticky folder"))
        linkRefusalSaid = true;
}
} // namespace

// In a sticky folder that others may write (/tmp), anyone may plant a link under the name
// another user is about to write. As the kernel's protection of links does where a machine
// turns it on, a writer follows a link there only when the link is its user's or the folder
// owner's, whether or not the machine turns it on: another user's link is refused (EACCES),
// the file it names is neither written nor made, and nothing is left behind. Links elsewhere
// are followed as before. The writers run as root, whom the rule stops too; making another
// user's link needs root.
TEST(FileUtils, AnotherUsersLinkInAStickyFolderIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's link can be made by root only";
    const uid_t other = kTestUnprivilegedId;
    struct Case
    {
        const char *what;
        // The shared folder's mode and owner, the link's owner, and where the link points
        // ("keep/file" the existing file, "keep/new" nothing yet).
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        const char *pointsTo;
        // The link written through is reached through a link of root's in a private folder.
        bool throughOwnLink;
        bool followed;
        // The link names the folder of `pointsTo`, and the file is written below it.
        bool folderOnTheWay = false;
    };
    const Case cases[] = {
        {"another user's link to a file", 01777, 0, other, "keep/file", false, false},
        {"another user's dangling link", 01777, 0, other, "keep/new", false, false},
        {"another user's link behind one of this user's", 01777, 0, other, "keep/file", true, false},
        {"this user's own link", 01777, 0, 0, "keep/file", false, true},
        {"a link of the folder's owner", 01777, other, other, "keep/new", false, true},
        {"another user's link, the folder not sticky", 0777, 0, other, "keep/file", false, true},
        {"another user's link, the folder not writable by others", 01775, 0, other, "keep/file", false, true},
        // The kernel checks only the last name's link: one among the folders is followed,
        // whoever made it (an attacker's own folder in /tmp would lead as far).
        {"another user's link to a folder on the way", 01777, 0, other, "keep/file", false, true, true},
        {"another user's link to a folder on the way, no file yet", 01777, 0, other, "keep/new", false, true,
         true},
    };
    Log::SetWarningCallback(NoteLinkRefusal);
    for (const Case &c : cases)
        for (const LinkWriter &writer : kLinkWriters)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.name);
            TestTempDir dir;
            ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
            ASSERT_EQ(mkdir((dir / "keep").c_str(), 0755), 0);
            ASSERT_TRUE(TestTempDir::WriteFile(dir / "keep/file", "important"));
            ASSERT_EQ(mkdir((dir / "shared").c_str(), 0755), 0);
            ASSERT_EQ(chmod((dir / "shared").c_str(), c.folderMode), 0);
            ASSERT_EQ(chown((dir / "shared").c_str(), c.folderOwner, c.folderOwner), 0);
            const std::string link = dir / "shared/out";
            const std::string pointsTo(c.pointsTo);
            const size_t slash = pointsTo.rfind('/');
            ASSERT_EQ(symlink((dir / (c.folderOnTheWay ? pointsTo.substr(0, slash) : pointsTo)).c_str(),
                              link.c_str()),
                      0);
            ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
            std::string path = c.folderOnTheWay ? link + pointsTo.substr(slash) : link;
            if (c.throughOwnLink)
            {
                path = dir / "keep/mine";
                ASSERT_EQ(symlink(link.c_str(), path.c_str()), 0);
            }
            linkRefusalSaid = false;
            errno = 0;
            const bool written = writer.write(path.c_str());
            const int error = errno;
            EXPECT_EQ(written, c.followed);
            const std::string target = dir / c.pointsTo;
            struct stat info;
            if (c.followed)
            {
                EXPECT_EQ(stat(target.c_str(), &info), 0);
                EXPECT_NE(TestTempDir::ReadFile(target), "important");
            }
            else
            {
                EXPECT_EQ(error, EACCES) << std::strerror(error);
                if (std::string(c.pointsTo) == "keep/file")
                {
                    EXPECT_EQ(TestTempDir::ReadFile(target), "important");
                }
                else
                {
                    EXPECT_NE(lstat(target.c_str(), &info), 0) << "the file the link names was made";
                }
                if (writer.write == kWholeFileWriters[0].write)
                {
                    EXPECT_TRUE(linkRefusalSaid) << "the refusal is not said";
                }
            }
            EXPECT_EQ(lstat(link.c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
            for (const char *folder : {"keep", "shared"})
                for (const std::string &name : TestTempDir::Names(dir / folder))
                    EXPECT_EQ(name.find(".qel-"), std::string::npos) << name;
        }
    Log::SetWarningCallback(nullptr);
}

// The lock on a temporary file is a courtesy between players, never a condition of the write:
// where the file system cannot lock (ENOLCK, what flock gives on NFS when the lock service is
// out of reach, EIO, EINVAL), the file is written unlocked, as before there were locks. Only a
// lock held by another (EWOULDBLOCK) makes the writer give a name up; whatever fails, no
// temporary file is left beside the target.
TEST(FileUtils, ALockThatCannotBeTakenCostsNoWrite)
{
    struct Case
    {
        int error;
        // Whether the writer of a named temporary file still writes; the handed-on one makes
        // an unnamed file that no other process can hold, and writes in every case.
        bool written;
    };
    const Case cases[] = {{ENOLCK, true}, {EIO, true}, {EINVAL, true}, {EWOULDBLOCK, false}};
    const LinkWriter writers[] = {kLinkWriters[0], kLinkWriters[2]};
    for (const Case &c : cases)
        for (const LinkWriter &writer : writers)
        {
            SCOPED_TRACE(std::string(std::strerror(c.error)) + ", " + writer.name);
            TestTempDir dir;
            const std::string path = dir / "saved";
            ASSERT_TRUE(TestTempDir::WriteFile(path, "old contents"));
            const int outcome = RunInChild(
                [&]()
                {
                    if (!FailSystemCall(SYS_flock, c.error))
                        return 2;
                    return writer.write(path.c_str()) ? 1 : 0;
                },
                false);
            if (outcome == 2)
                GTEST_SKIP() << "system calls cannot be filtered here";
            const bool written = writer.write == WriteHandedOn || c.written;
            EXPECT_EQ(outcome, written ? 1 : 0);
            EXPECT_EQ(TestTempDir::ReadFile(path) == "old contents", !written);
            EXPECT_EQ(TestTempDir::Names(dir.Path()), std::vector<std::string>{"saved"});
        }
}

// Nothing that is not a regular file makes an open wait: a FIFO's open waits for its other
// end, and a device's reads may never end. Readers and appenders refuse anything but a regular
// file at once, saying so (FileUtils::kNotRegularFile, EISDIR for a folder); the whole-file
// writer writes a device in place and refuses a FIFO that no process reads. Each case runs in
// a child that an alarm ends if anything waits.
TEST(FileUtils, OddFilesAreRefusedWithoutWaiting)
{
    TestTempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/null", (dir / "device").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    const ScopedDescriptor listening(listener);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "socket";
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(bind(listener, (const struct sockaddr *)&address, sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    struct Reader
    {
        const char *name;
        // The error the reader gives for the path, or 0 after a read.
        int (*read)(const char *path);
    };
    const Reader readers[] = {
        {"Buffer::LoadFile",
         [](const char *path)
         {
             Buffer bytes;
             int error = 0;
             bytes.LoadFile(path, 0, 0, error);
             return error;
         }},
        {"FileUtils::OpenStream rb",
         [](const char *path)
         {
             FILE *file = FileUtils::OpenStream(path, "rb");
             if (!file)
                 return errno;
             std::fclose(file);
             return 0;
         }},
        {"Buffer::AppendToFile",
         [](const char *path)
         {
             Buffer bytes;
             errno = 0;
             return bytes.Append(1, "x") && bytes.AppendToFile(path) ? 0 : errno;
         }},
        {"FileUtils::ComputeFileCRC",
         [](const char *path)
         {
             u32 crc;
             errno = 0;
             return FileUtils::ComputeFileCRC(String(path), crc) ? 0 : errno;
         }},
        {"System::ReadSmallTextFile",
         [](const char *path)
         {
             errno = 0;
             return System::ReadSmallTextFile(path).IsEmpty() ? errno : 0;
         }},
    };
    const struct
    {
        const char *name;
        int error;
    } places[] = {{"fifo", FileUtils::kNotRegularFile},
                  {"socket", FileUtils::kNotRegularFile},
                  {"device", FileUtils::kNotRegularFile},
                  {"folder", EISDIR}};
    for (const auto &place : places)
        for (const Reader &reader : readers)
        {
            SCOPED_TRACE(std::string(place.name) + ", " + reader.name);
            const std::string path = dir / place.name;
            const int outcome = RunInChild(
                [&]()
                {
                    alarm(20);
                    return reader.read(path.c_str()) == place.error ? 1 : 0;
                },
                false);
            EXPECT_NE(outcome, -1) << "the open waited";
            EXPECT_EQ(outcome, 1);
        }
    EXPECT_STREQ(FileUtils::DescribeError(FileUtils::kNotRegularFile), "not a regular file");
    EXPECT_STREQ(FileUtils::DescribeError(ENOENT), std::strerror(ENOENT));

    // The whole-file writer: a device takes the bytes in place; a FIFO that no process reads
    // is refused (ENXIO) rather than waited on.
    const int device = RunInChild(
        [&]()
        {
            alarm(20);
            return FileUtils::ReplaceFile((dir / "device").c_str(), "x", 1) ? 1 : 0;
        },
        false);
    EXPECT_EQ(device, 1);
    const int fifo = RunInChild(
        [&]()
        {
            alarm(20);
            return !FileUtils::ReplaceFile((dir / "fifo").c_str(), "x", 1) && errno == ENXIO ? 1 : 0;
        },
        false);
    EXPECT_EQ(fifo, 1) << "-1: the write waited for a reader";
    struct stat info;
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// ---- Writes that wait on a reader ----

namespace
{
struct WaitingWriteCase
{
    const char *name;
    // The FIFO's reader takes every byte; else it never reads.
    bool readerReads;
    // The termination request comes from another thread while the write waits (as when a
    // thread other than the writer takes the signal); else before the write.
    bool requestWhileWaiting;
    // More than a pipe holds.
    size_t size;
    bool written;
};

// Reads the FIFO's descriptor (non-blocking) until `size` bytes came, or until the writer is
// done and nothing more comes. The count of bytes read.
size_t Drain(int reader, size_t size, const std::atomic<bool> &writerDone)
{
    size_t got = 0;
    char piece[65536];
    while (got < size)
    {
        struct pollfd entry = {reader, POLLIN, 0};
        poll(&entry, 1, 50);
        const ssize_t read = ::read(reader, piece, sizeof(piece));
        if (read > 0)
            got += (size_t)read;
        else if (writerDone.load())
            break;
    }
    return got;
}
} // namespace

// A pipe, a FIFO or a device takes bytes only as its reader makes room: a reader that never
// reads would hold the writer, and the player asked to end with it, for good. Once the process
// is asked to end, a write still finishes what its reader takes, and gives up (EINTR) on a
// reader that does not take it, whichever thread made the request: no signal need reach the
// writer. The FIFO stays as it was. A regular file is written whole whatever the request. Each
// case runs in a child, which an alarm ends if the write waits for good.
TEST(FileUtils, AWriteThatWaitsOnAReaderEndsOnATerminationRequest)
{
    TestTempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const WaitingWriteCase cases[] = {
        {"asked to end, then a write nobody reads", false, false, 4u << 20, false},
        {"a write nobody reads, then asked to end by another thread", false, true, 4u << 20, false},
        {"asked to end, then a write its reader takes", true, false, 256u << 10, true},
    };
    for (const WaitingWriteCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        const int outcome = RunInChild(
            [&]()
            {
                alarm(20);
                const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (reader < 0)
                    return 10;
                const std::string bytes(c.size, 'q');
                std::atomic<bool> writerDone{false};
                std::atomic<size_t> got{0};
                std::thread drain;
                if (c.readerReads)
                    drain = std::thread([&]() { got = Drain(reader, c.size, writerDone); });
                std::thread requester;
                if (c.requestWhileWaiting)
                    requester = std::thread(
                        []()
                        {
                            usleep(200 * 1000);
                            FileUtils::RequestTermination();
                        });
                else
                    FileUtils::RequestTermination();
                errno = 0;
                const bool written = FileUtils::ReplaceFile(fifo.c_str(), bytes.data(), bytes.size());
                const int error = errno;
                writerDone = true;
                if (drain.joinable())
                    drain.join();
                if (requester.joinable())
                    requester.join();
                if (written != c.written)
                    return 2;
                if (!written && error != EINTR)
                    return 3;
                return written && got.load() != c.size ? 4 : 1;
            },
            false);
        EXPECT_NE(outcome, -1) << "the write waited for good";
        EXPECT_EQ(outcome, 1);
    }
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const std::string regular = dir / "regular";
    const int outcome = RunInChild(
        [&]()
        {
            alarm(20);
            FileUtils::RequestTermination();
            const std::string bytes(4u << 20, 'r');
            return FileUtils::ReplaceFile(regular.c_str(), bytes.data(), bytes.size()) &&
                           TestTempDir::ReadFile(regular) == bytes
                       ? 1
                       : 0;
        },
        false);
    EXPECT_EQ(outcome, 1) << "a regular file is written whatever the request";
}

// A '\' or a ':' is a character of a folder's name on Linux: CreateDirectory makes the one
// folder named, below a folder whose name holds them too (a HOME such as ".../h\o\..\x"), and
// nothing beside it. Each path is given relative to the working folder and in full.
TEST(FileUtils, CreateDirectoryPartsLevelsAtSlashesOnly)
{
    struct Case
    {
        const char *existing;
        const char *path;
        // The names at the top of the test's folder afterwards, sorted.
        std::vector<std::string> top;
    };
    const Case cases[] = {
        {"h\\o\\..\\x", "h\\o\\..\\x/GameData/Saves", {"h\\o\\..\\x"}},
        {nullptr, "h\\o\\..\\x/Saves", {"h\\o\\..\\x"}},
        {nullptr, "ends\\", {"ends\\"}},
        {nullptr, "\\lead\\", {"\\lead\\"}},
        {nullptr, "c:/b", {"c:"}},
        {nullptr, "c:", {"c:"}},
    };
    char *previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    for (const Case &c : cases)
        for (const bool relative : {true, false})
        {
            SCOPED_TRACE(std::string(c.path) + (relative ? ", relative" : ", in full"));
            TestTempDir dir;
            ASSERT_EQ(chdir(dir.Path().c_str()), 0);
            if (c.existing)
            {
                ASSERT_EQ(mkdir(c.existing, 0755), 0);
            }
            const std::string path = relative ? std::string(c.path) : dir / c.path;
            EXPECT_TRUE(FileUtils::CreateDirectory(S(path)));
            EXPECT_TRUE(FileUtils::DirectoryExists(S(path)));
            EXPECT_EQ(TestTempDir::Names(dir.Path()), c.top);
            ASSERT_EQ(chdir(previous), 0);
        }
    std::free(previous);
}
