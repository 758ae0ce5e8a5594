// FileManager: the pack list and its order, rooted packs, files opened through the packs,
// the streamed-file registry, flush and destruction.
#include "EngineCore/LowLevel/Core/FileManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

using namespace paktest;

namespace
{
std::string OpenText(const std::string &path)
{
    File file;
    if (!file.OpenForRead(path.c_str(), true, "", true, 0, false))
        return "<failed>";
    return ToString(*file.GetBuffer());
}
} // namespace

TEST(FileManager, PacksAddedLaterWinAndFilesOpenThroughThem)
{
    TestFileContext files;
    PakFile *first =
        files.AddPack(files.BuildPack("first", {{"a.xml", "<first/>", false}, {"only.txt", "one", false}}));
    PakFile *second = files.AddPack(files.BuildPack("second", {{"a.xml", "<second/>", false}}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(files.Manager()->GetPackCount(), 2u);
    EXPECT_EQ(OpenText("a.xml"), "<second/>");
    EXPECT_EQ(OpenText("a.xml/"), "<second/>");
    EXPECT_EQ(OpenText("only.txt"), "one");
    EXPECT_EQ(OpenText("absent.txt"), "<failed>");

    // A closed pack leaves the list; the earlier pack answers again.
    QEL_DELETE(second);
    EXPECT_EQ(files.Manager()->GetPackCount(), 1u);
    EXPECT_EQ(OpenText("a.xml"), "<first/>");

    files.Manager()->RemovePackAt(1);
    EXPECT_EQ(files.Manager()->GetPackCount(), 1u);
    files.Manager()->CloseAllPacks(false);
    EXPECT_EQ(files.Manager()->GetPackCount(), 1u);
    files.Manager()->CloseAllPacks(true);
    EXPECT_EQ(files.Manager()->GetPackCount(), 0u);
    EXPECT_EQ(OpenText("only.txt"), "<failed>");
}

TEST(FileManager, RootedPacksAnswerOnlyUnderTheirRoot)
{
    TestFileContext files;
    files.AddPack(files.BuildPack("plain", {{"x.txt", "plain x", false}, {"y.txt", "plain y", false}}));
    files.AddPack(files.BuildPack("rooted", {{"y.txt", "rooted y", false}, {"z.txt", "rooted z", false}}),
                  "Cache/pack");
    FileManager *manager = files.Manager();

    struct Case
    {
        const char *path;
        const char *contents;
        const char *resolved;
    };
    const Case cases[] = {
        // Under the root the rooted pack answers first, with the root stripped.
        {"Cache/pack/y.txt", "rooted y", "y.txt"},
        {"Cache/pack/z.txt", "rooted z", "z.txt"},
        // It lacks x.txt: the plain pack is asked with the path already stripped.
        {"Cache/pack/x.txt", "plain x", "x.txt"},
        // Without the root followed by "/", the rooted pack is never asked.
        {"y.txt", "plain y", "y.txt"},
        {"z.txt", nullptr, nullptr},
        {"Cache/packz.txt", nullptr, nullptr},
    };
    for (const Case &c : cases)
    {
        File file;
        String path(c.path);
        u32 size = 0;
        bool found = manager->OpenFromPacks(path, &file, &size, 0, 0, 0);
        EXPECT_EQ(found, c.contents != nullptr) << c.path;
        if (found)
        {
            EXPECT_EQ(ToString(*file.GetBuffer()), c.contents) << c.path;
            EXPECT_STREQ(path.GetBuffer(), c.resolved) << c.path;
            EXPECT_EQ(size, std::string(c.contents).size());
        }
        else
        {
            EXPECT_STREQ(path.GetBuffer(), c.path);
        }
    }
    File none;
    String path("x.txt");
    EXPECT_FALSE(manager->OpenFromPacks(path, nullptr, nullptr, 0, 0, 0));
}

TEST(FileManager, PackedFileChecksumsNameContentsOnly)
{
    TestFileContext files;
    files.AddPack(
        files.BuildPack("crc", {{"a.txt", "contents of a", false}, {"b.txt", "contents of b", false}}));
    const u32 crc = File::GetPackedFileCRC(String("a.txt"));
    EXPECT_EQ(crc, Crc(Zlib("contents of a")));
    EXPECT_EQ(File::GetPackedFileCRC(String("a\\b\\..\\absent")), 0u);
    EXPECT_NE(File::GetPackedFileCRC(String("b.txt")), crc);
}

TEST(FileManager, StreamedFileRegistry)
{
    TestFileContext files;
    FileManager *manager = files.Manager();
    // The thread stays down (it would drop these closed files): only the list is tested.
    Thread::FailNextStarts(1000);
    File a, b;
    manager->AddStreamedFile(&a);
    manager->AddStreamedFile(&a);
    EXPECT_EQ(manager->GetStreamedFileCount(), 1u);
    EXPECT_EQ(a.GetCapacity(), FileManager::kStreamWindowSize);
    manager->RemoveStreamedFile(&b);
    manager->RemoveStreamedFileAt(1);
    EXPECT_EQ(manager->GetStreamedFileCount(), 1u);
    manager->AddStreamedFile(&b);
    manager->RemoveStreamedFileAt(0);
    EXPECT_EQ(manager->GetStreamedFileCount(), 1u);
    manager->ClearStreamedFiles(true);
    EXPECT_EQ(manager->GetStreamedFileCount(), 0u);
    manager->AddStreamedFile(&a);
    manager->Flush();
    EXPECT_EQ(manager->GetStreamedFileCount(), 0u);
    Thread::FailNextStarts(0);
}

TEST(FileManager, WithoutAFileManagerFilesSkipThePacks)
{
    TestFileContext files;
    const std::string pack = files.BuildPack("p", {{"a.txt", "packed", false}});
    files.AddPack(pack);
    EXPECT_EQ(OpenText("a.txt"), "packed");
    TestFileContext::DestroyManager();
    EXPECT_EQ(files.Manager(), nullptr);
    EXPECT_EQ(OpenText("a.txt"), "<failed>");
    EXPECT_EQ(File::GetPackedFileCRC(String("a.txt")), 0u);
}

namespace
{
// The file the hook below watches, and where the test stands: 1 once the loader thread has
// served it, 2 once the test has closed and freed it.
std::atomic<File *> watchedFile{nullptr};
std::atomic<int> closingPhase{0};

// Holds the loader thread right after it served the watched file, until the file is freed
// or 200 ms have passed.
void HoldAfterServing(File *file)
{
    if (file != watchedFile.load() || closingPhase.load() != 0)
        return;
    closingPhase.store(1);
    for (int i = 0; i < 200 && closingPhase.load() != 2; ++i)
        usleep(1000);
}
} // namespace

TEST(FileManager, AStreamedFileReadWholeLeavesTheListBeforeItIsFreed)
{
    TestFileContext files;
    FileManager *manager = files.Manager();
    ASSERT_TRUE(TestTempDir::WriteFile(files / "small.bin", std::string(300, 'x')));
    manager->SetStreamedFileServedHook(HoldAfterServing);
    File *file = new File();
    watchedFile.store(file);
    ASSERT_TRUE(file->OpenForRead((files / "small.bin").c_str(), true, "", false, 0, true));
    // The thread reads the rest, finds none, and clears the streamed flag; it is held before
    // it drops the file from its list. Closing now must wait for it to let go of the file,
    // though the flag already says the file is whole.
    testwait::Until([] { return closingPhase.load() == 1; });
    ASSERT_EQ(closingPhase.load(), 1);
    EXPECT_FALSE(file->GetSourceFlags() & File::kSourceStreamed);
    delete file;
    closingPhase.store(2);
    manager->SetStreamedFileServedHook(nullptr);
    manager->Flush();
    EXPECT_EQ(manager->GetStreamedFileCount(), 0u);
    watchedFile.store(nullptr);
}
