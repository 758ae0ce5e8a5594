// The file loader thread's stream refills: from packs (rooted ones too), from host files,
// through the open hook from memory and from a host file still being downloaded.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

using namespace paktest;

namespace
{
// Takes whatever the window holds, as a movie or music player does, until `total` bytes
// came or a few seconds passed.
std::string Consume(File &file, size_t total)
{
    std::string taken;
    testwait::Until([&] { return taken.size() >= total; },
                    [&]
                    {
                        file.Lock(true);
                        taken.append((const char *)file.GetData(), file.GetSize());
                        file.DropFront(file.GetSize());
                        file.Lock(false);
                    });
    return taken;
}

bool WaitForStreams(FileManager *manager, u32 count)
{
    return testwait::Until([&] { return manager->GetStreamedFileCount() == count; });
}

// The open hook of these tests: "hook://memory" is served from memory, a few bytes on each
// of its first ten calls; "hook://partial" is redirected to a host file that grows while it is read.
struct HookState
{
    std::atomic<int> memoryCalls{0};
    std::atomic<float> progress{0.5f};
    std::string partialFile;
    pthread_t mainThread;
};
HookState hookState;

bool TestHook(String &path, File *file, float *progress, u32 *, u32 *size, void *)
{
    if (path.Equals("hook://memory"))
    {
        if (hookState.memoryCalls.fetch_add(1) < 10)
            file->Append(3, "abc");
        *progress = 1.0f;
        return true;
    }
    if (path.Equals("hook://partial") || path.Equals(hookState.partialFile.c_str()))
    {
        // Redirects once, at the open; the loader thread only asks how far it got.
        if (pthread_equal(pthread_self(), hookState.mainThread))
            path = String(hookState.partialFile.c_str());
        *progress = hookState.progress.load();
        *size = 0;
        return true;
    }
    return false;
}
} // namespace

TEST(FileManagerThread, StreamsFromPacksRefillTheirWindow)
{
    TestFileContext files;
    const std::string media = Noise(1500000, 41);
    files.AddPack(files.BuildPack("plain", {{"movie.ogv", media, true}}));
    files.AddPack(files.BuildPack("rooted", {{"clip.ogv", media.substr(0, 700000), true}}), "Cache/pk");
    FileManager *manager = files.Manager();

    File movie;
    ASSERT_TRUE(movie.OpenForRead("movie.ogv", true, "", true, 0, true));
    EXPECT_EQ(movie.GetLogicalSize(), 1500000u);
    EXPECT_EQ(movie.GetSourceFlags() & (File::kSourceStreamed | File::kSourcePack),
              File::kSourceStreamed | File::kSourcePack);
    EXPECT_LE(movie.GetSize(), FileManager::kStreamWindowSize);
    // Reopening an open stream changes nothing.
    EXPECT_TRUE(movie.OpenForRead("movie.ogv", true, "", true, 0, true));
    EXPECT_EQ(Consume(movie, media.size()), media);
    EXPECT_TRUE(WaitForStreams(manager, 0));

    // A pack under a root keeps streaming from the path it was asked for.
    File clip;
    ASSERT_TRUE(clip.OpenForRead("Cache/pk/clip.ogv", true, "", true, 0, true));
    EXPECT_EQ(Consume(clip, 700000), media.substr(0, 700000));
    EXPECT_TRUE(WaitForStreams(manager, 0));
}

TEST(FileManagerThread, StreamsFromHostFilesEndAtTheEnd)
{
    TestFileContext files;
    const std::string music = Noise(1200000, 42);
    const std::string path = files / "music.ogg";
    TestTempDir::WriteFile(path, music);
    File file;
    ASSERT_TRUE(file.OpenForRead(path.c_str(), true, "", true, 0, true));
    EXPECT_EQ(file.GetSourceFlags() & File::kSourceHost, File::kSourceHost);
    EXPECT_EQ(file.GetLogicalSize(), 1200000u);
    EXPECT_EQ(Consume(file, music.size()), music);
    EXPECT_TRUE(WaitForStreams(files.Manager(), 0));

    // Closing a stream unlists it at once.
    File again;
    ASSERT_TRUE(again.OpenForRead(path.c_str(), true, "", true, 0, true));
    EXPECT_EQ(files.Manager()->GetStreamedFileCount(), 1u);
    again.Close();
    EXPECT_EQ(files.Manager()->GetStreamedFileCount(), 0u);
}

// A stream reads the file it opened to its end, through the descriptor it holds: a newer
// file renamed over the name meanwhile (another program replacing it whole) is not mixed in.
// Before, each window was read again from the file the name gave at that moment.
TEST(FileManagerThread, AStreamReadsTheFileItOpenedWhateverTheNameGivesLater)
{
    TestFileContext files;
    const std::string first = Noise(1200000, 46), second = Noise(1200000, 47);
    const std::string path = files / "music.ogg";
    TestTempDir::WriteFile(path, first);
    files.Manager()->HoldStreamedFiles(true);
    File file;
    ASSERT_TRUE(file.OpenForRead(path.c_str(), true, "", true, 0, true));
    TestTempDir::WriteFile(files / "newer.ogg", second);
    ASSERT_EQ(std::rename((files / "newer.ogg").c_str(), path.c_str()), 0);
    files.Manager()->HoldStreamedFiles(false);
    EXPECT_TRUE(Consume(file, first.size()) == first);
    EXPECT_TRUE(WaitForStreams(files.Manager(), 0));
}

TEST(FileManagerThread, AStreamTheLoaderThreadEndsCanBeClosedAndFreedAtOnce)
{
    // Smaller than the window: the loader thread's first refill finds the file dry and ends
    // the stream itself. The owner closes and frees the file the moment it sees the end,
    // while the pass that ended it may still be running: that pass must be over, and the
    // file off the list, before Close returns.
    TestFileContext files;
    const std::string path = files / "short.ogg";
    TestTempDir::WriteFile(path, Noise(1000, 46));
    for (int round = 0; round < 50; ++round)
    {
        File *file = QEL_NEW(File, kMemGeneral);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->OpenForRead(path.c_str(), true, "", true, 0, true));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((file->GetSourceFlags() & File::kSourceStreamed) &&
               std::chrono::steady_clock::now() < deadline)
        {
        }
        EXPECT_EQ(file->GetSourceFlags() & File::kSourceStreamed, 0) << round;
        EXPECT_TRUE(file->Close());
        QEL_DELETE(file);
        EXPECT_EQ(files.Manager()->GetStreamedFileCount(), 0u) << round;
    }
}

TEST(FileManagerThread, ABusyStreamWaitsForItsConsumer)
{
    TestFileContext files;
    files.AddPack(files.BuildPack("p", {{"movie.ogv", Noise(800000, 43), true}}));
    File movie;
    ASSERT_TRUE(movie.OpenForRead("movie.ogv", true, "", true, 0, true));
    movie.Lock(true);
    movie.DropFront(movie.GetSize());
    for (int turn = 0; turn < 20; ++turn)
        usleep(1000);
    EXPECT_EQ(movie.GetSize(), 0u);
    movie.Lock(false);
    EXPECT_EQ(Consume(movie, 800000 - FileManager::kStreamWindowSize), Noise(800000, 43).substr(524288));
}

TEST(FileManagerThread, HookStreamsFromMemoryAndFromAGrowingDownload)
{
    TestFileContext files;
    hookState.mainThread = pthread_self();
    hookState.memoryCalls = 0;
    hookState.progress = 0.5f;
    hookState.partialFile = files / "download.part";
    File::SetOpenHook(TestHook, nullptr);

    // From memory: the hook adds bytes on its first turns and reports the whole file
    // present from the start; the stream ends once a turn adds nothing, after every byte.
    File memory;
    ASSERT_TRUE(memory.OpenForRead("hook://memory", true, "", true, 0, true));
    EXPECT_EQ(memory.GetSourceFlags() & (File::kSourceHook | File::kSourceHost), File::kSourceHook);
    EXPECT_EQ(Consume(memory, 30), "abcabcabcabcabcabcabcabcabcabc");
    EXPECT_TRUE(WaitForStreams(files.Manager(), 0));
    EXPECT_EQ(memory.GetSourceFlags() & File::kSourceStreamed, 0);
    EXPECT_GT(hookState.memoryCalls.load(), 10);
    memory.Close();

    // From a host file still being downloaded: no end while the hook reports less than
    // the whole file, then the end once it reports all of it.
    const std::string head = Noise(1000, 44), tail = Noise(600000, 45);
    TestTempDir::WriteFile(hookState.partialFile, head);
    File download;
    ASSERT_TRUE(download.OpenForRead("hook://partial", true, "", true, 0, true));
    EXPECT_EQ(download.GetSourceFlags() & (File::kSourceHook | File::kSourceHost),
              File::kSourceHook | File::kSourceHost);
    std::string taken = Consume(download, head.size());
    usleep(20000);
    EXPECT_EQ(files.Manager()->GetStreamedFileCount(), 1u);
    TestTempDir::WriteFile(hookState.partialFile, head + tail);
    taken += Consume(download, tail.size());
    EXPECT_EQ(taken, head + tail);
    EXPECT_EQ(files.Manager()->GetStreamedFileCount(), 1u);
    hookState.progress = 1.0f;
    EXPECT_TRUE(WaitForStreams(files.Manager(), 0));
    download.Close();
    File::SetOpenHook(nullptr, nullptr);
}
