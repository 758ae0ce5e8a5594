// PakFile writer: packs it builds read back byte for byte; names, sharing and failures.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"

using namespace paktest;

namespace
{
// Reads a little-endian number, lowest byte first, so 08 00 00 00 gives 8. The cast to u8 comes
// before the widening because a plain char may be signed: 0x80 would otherwise turn into
// 0xFFFFFF80 and spoil the higher bytes.
u32 GetU32(const std::string &bytes, size_t at)
{
    u32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= (u32)(u8)bytes[at + i] << (8 * i);
    return value;
}

// Compares whole paths one by one instead of using the pack's own lookup, so a test can inspect an
// entry independently of that lookup. Gives null when no path matches; the entry stays the pack's.
const PakEntry *Find(const PakFile &pack, const std::string &path)
{
    for (u32 i = 0; i < pack.GetEntryCount(); ++i)
        if (path == pack.GetEntryAt(i)->path.GetBuffer())
            return pack.GetEntryAt(i);
    return nullptr;
}

std::string Read(PakFile &pack, const std::string &path)
{
    Buffer out;
    u32 size = 0;
    return pack.OpenFile(String(path.c_str()), out, &size, 0, 0) ? ToString(out) : "<failed>";
}

// Folders left in the writer's work directory.
int WorkFolders(const TestFileContext &files)
{
    // A work directory that does not exist counts as no folders left. Names that begin with a dot
    // are skipped, which covers "." and "..".
    DIR *dir = opendir((files / ".VireoBuildPack").c_str());
    if (!dir)
        return 0;
    int count = 0;
    while (dirent *entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}
} // namespace

// Adds sources of several kinds, builds the pack, then checks it twice: from its raw bytes, so
// that a mistake shared by writer and reader cannot hide, and through a reader that must return
// the sources unchanged.
TEST(PakFileBuild, EveryEntryReadsBackAndIdenticalContentsAreStoredOnce)
{
    TestFileContext files(false);
    const std::pair<std::string, std::string> twins = CrcTwins(8, 21);
    const std::string sourceFile = files / "source.dat";
    TestTempDir::WriteFile(sourceFile, Compressible(50000, 22));
    struct Source
    {
        std::string path;
        std::string bytes;
        bool store;
    };
    // The order matters further down, where sources[2] is taken as music.ogg. three.txt asks to be
    // stored while its two copies are compressed, yet the three still have to share one set of
    // bytes.
    const std::vector<Source> sources = {
        {"Scripts/main.lua", Compressible(200000, 23), false},
        {"a.xml", "<a/>", false},
        {"Sounds/music.ogg", Noise(10000, 24), true},
        {"Sounds/click.ogg", Noise(100, 25), true},
        {"Copies/one.txt", "shared words", false},
        {"Copies/two.txt", "shared words", false},
        {"Copies/three.txt", "shared words", true},
        {"Twins/first", twins.first, false},
        {"Twins/second", twins.second, false},
        {"empty.txt", "", false},
        // Two paths with one CRC-32.
        {twins.first, "first twin path", false},
        {twins.second, "second twin path", false},
    };
    PakFile pack;
    pack.SetPath(String("game"));
    for (const Source &source : sources)
    {
        Buffer bytes;
        bytes.Append((u32)source.bytes.size(), source.bytes.data());
        ASSERT_TRUE(pack.AddSourceData(String(source.path.c_str()), bytes, source.store));
    }
    ASSERT_TRUE(pack.AddSourceFile(String("Models/ship.mdo"), String(sourceFile.c_str()), false));
    Buffer again;
    // A path that was already added is refused, and the refused source must not reach the entry
    // count checked below.
    EXPECT_FALSE(pack.AddSourceData(String("a.xml"), again, false));

    LogCapture log;
    String folder(files.Path().c_str());
    ASSERT_TRUE(pack.Build(String(), folder, false, true));
    // The first of the three copies in table order is written, the other two merge.
    int merges = 0;
    // Which copy is written depends on the order of the table, so the merge messages are counted
    // instead of expecting particular names.
    for (const char *copy : {"one", "two", "three"})
        merges += log.Has(std::string("Merge file in package: 'Copies/") + copy + ".txt' ");
    EXPECT_EQ(merges, 2);
    char added[128];
    // The size in the message is that of the compressed bytes, in units of 1024.
    std::snprintf(added, sizeof(added), "Add file to package: 'a.xml' (%.3f Ko)",
                  Zlib("<a/>").size() / 1024.0);
    EXPECT_TRUE(log.Has(added));
    EXPECT_EQ(WorkFolders(files), 0);

    const std::string packFile = files / "game.qmk";
    const std::string bytes = TestTempDir::ReadFile(packFile);
    ASSERT_GT(bytes.size(), 25u);
    // Header layout as checked here: version at 0, name length at 1, the eight name characters at
    // 5, check word at 13, entry count at 17 and index end at 21; the index starts at 25.
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(GetU32(bytes, 1), 8u);
    EXPECT_EQ(bytes.substr(5, 8), "        ");
    // The twelve sources plus ship.mdo, which came from a file, make 13 entries. Merged copies
    // keep their own records.
    EXPECT_EQ(GetU32(bytes, 17), (u32)sources.size() + 1);
    const u32 dataStart = GetU32(bytes, 21);

    PakFile reader;
    ASSERT_TRUE(reader.Open(String(packFile.c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    reader.SetEnabled(true);
    for (const Source &source : sources)
        EXPECT_EQ(Read(reader, source.path), source.bytes) << source.path;
    EXPECT_EQ(Read(reader, "Models/ship.mdo"), Compressible(50000, 22));
    EXPECT_TRUE(log.Has("QMK file generated : " + std::to_string((bytes.size() - dataStart) / 1024) + " Ko"));

    // One set of bytes for the three copies; the checksum twins stay apart.
    const PakEntry *one = Find(reader, "Copies/one.txt");
    const PakEntry *two = Find(reader, "Copies/two.txt");
    const PakEntry *three = Find(reader, "Copies/three.txt");
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(one->offset, two->offset);
    EXPECT_EQ(one->offset, three->offset);
    // Equal checksums are not enough to merge. Had the writer compared only the CRC, one twin
    // would have come back with the other's contents.
    EXPECT_NE(Find(reader, "Twins/first")->offset, Find(reader, "Twins/second")->offset);

    // A stored entry is plain after its first 4096 bytes; its head is scrambled.
    const PakEntry *music = Find(reader, "Sounds/music.ogg");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->storedSize, 10000u);
    // The last 5904 bytes must stand in the file exactly as in the source, while the first 4096
    // must differ.
    EXPECT_EQ(bytes.substr(dataStart + music->offset + 4096, 10000 - 4096), sources[2].bytes.substr(4096));
    EXPECT_NE(bytes.substr(dataStart + music->offset, 4096), sources[2].bytes.substr(0, 4096));
}

TEST(PakFileBuild, OutputNamesAndTheAlternateKind)
{
    struct Case
    {
        const char *name;
        bool alternate;
        const char *fileName;
        const char *nameField;
    };
    // The file name takes the whole name without its leading blanks, while the header field holds
    // eight characters: "Abcdefghij" is cut to "Abcdefgh" and "xy" is padded on the left. The
    // alternate kind changes the extension to .qme.
    const Case cases[] = {
        {"", false, "base.qmk", "        "},
        {"Abcdefghij", false, "base_Abcdefghij.qmk", "Abcdefgh"},
        {"   xy", false, "base_xy.qmk", "      xy"},
        {"", true, "base.qme", "        "},
    };
    for (const Case &c : cases)
    {
        TestFileContext files(false);
        PakFile pack;
        pack.SetPath(String("base"));
        Buffer bytes;
        bytes.Append(5, "hello");
        pack.AddSourceData(String("a.txt"), bytes, false);
        // With no folder given, the pack goes to the data path.
        FileContext::Get().SetDataPath(String(files.Path().c_str()));
        // Passed in empty and handed back holding the folder that was used, which is the data
        // path.
        String folder;
        ASSERT_TRUE(pack.Build(String(c.name), folder, c.alternate, true)) << c.name;
        EXPECT_STREQ(folder.GetBuffer(), FileContext::Get().dataPath.GetBuffer());
        const std::string written = TestTempDir::ReadFile(files / c.fileName);
        ASSERT_GT(written.size(), 25u) << c.fileName;
        EXPECT_EQ(written.substr(5, 8), c.nameField);

        std::string index = written.substr(25, GetU32(written, 21) - 25);
        const u32 checkWord = GetU32(written, 13);
        // The check word is also the key of the index, and it was computed over the plain index,
        // so the scrambling has to be undone before the CRC is taken.
        Xor(index, 0, index.size(), checkWord, 0);
        // The alternate kind adds 0x101E to the CRC. A reader expecting the other kind finds the
        // word off by that amount, which is why both kinds are refused when opened as each other
        // below.
        EXPECT_EQ(checkWord, Crc(index) + (c.alternate ? 0x101Eu : 0u));
        EXPECT_EQ(PakFile::Validate(String((files / c.fileName).c_str()), c.alternate, 0), true);
        EXPECT_EQ(PakFile::Validate(String((files / c.fileName).c_str()), !c.alternate, 0), false);
    }
}

TEST(PakFileBuild, EmptySourceFilesAreEntries)
{
    // An empty host file packs as an empty entry, stored or compressed, as the same zero
    // bytes from memory do; a folder given as a source still fails the build.
    TestFileContext files(false);
    const std::string emptyFile = files / "empty.txt";
    TestTempDir::WriteFile(emptyFile, "");
    const std::string fullFile = files / "full.txt";
    TestTempDir::WriteFile(fullFile, "some words");
    String folder(files.Path().c_str());
    for (bool store : {true, false})
    {
        const std::string name = store ? "stored" : "packed";
        PakFile pack;
        pack.SetPath(String(name.c_str()));
        ASSERT_TRUE(pack.AddSourceFile(String("empty.txt"), String(emptyFile.c_str()), store));
        ASSERT_TRUE(pack.AddSourceFile(String("full.txt"), String(fullFile.c_str()), store));
        Buffer none;
        // Takes the opposite storing choice to the empty file, so the merge expected below shows
        // that empty contents are shared whichever way they were added.
        ASSERT_TRUE(pack.AddSourceData(String("memory.txt"), none, !store));
        LogCapture log;
        ASSERT_TRUE(pack.Build(String(), folder, false, true)) << name;
        EXPECT_FALSE(log.Has("failed to load : '" + emptyFile + "'"));
        EXPECT_TRUE(log.Has("Merge file in package: 'memory.txt' ")) << name;

        PakFile reader;
        ASSERT_TRUE(reader.Open(String((files / (name + ".qmk")).c_str()), false, nullptr, String("gam"), 0,
                                nullptr, false))
            << name;
        reader.SetEnabled(true);
        for (const char *path : {"empty.txt", "memory.txt"})
        {
            EXPECT_EQ(Read(reader, path), "") << name << " " << path;
            // Stops the test when the record is missing, because the next line uses the pointer.
            ASSERT_NE(Find(reader, path), nullptr) << path;
            EXPECT_EQ(Find(reader, path)->size, 0u) << name << " " << path;
        }
        EXPECT_EQ(Read(reader, "full.txt"), "some words") << name;
    }
    EXPECT_EQ(WorkFolders(files), 0);

    PakFile folderSource;
    folderSource.SetPath(String("folder"));
    // The result of adding is not looked at; the build is the step that has to fail when the
    // source turns out to be a folder.
    folderSource.AddSourceFile(String("a.txt"), String(files.Path().c_str()), false);
    EXPECT_FALSE(folderSource.Build(String(), folder, false, true));
}

TEST(PakFileBuild, FailuresStopTheBuild)
{
    TestFileContext files(false);
    String folder(files.Path().c_str());
    {
        PakFile pack;
        pack.SetPath(String("missing"));
        const std::string source = files / "nowhere.dat";
        // The missing file comes to light when Build loads it, so the log is captured around the
        // build and not around this call.
        pack.AddSourceFile(String("a.txt"), String(source.c_str()), false);
        LogCapture log;
        EXPECT_FALSE(pack.Build(String(), folder, false, true));
        EXPECT_TRUE(log.Has("failed to load : '" + source + "'"));
    }
    Buffer bytes;
    bytes.Append(3, "abc");
    {
        PakFile pack;
        pack.SetPath(String("plain"));
        pack.AddSourceData(String("a.txt"), bytes, false);
        // The same source and options build with the last argument true, as in the other tests, so
        // this flag alone makes the build fail.
        EXPECT_FALSE(pack.Build(String(), folder, false, false));
    }
    {
        PakFile pack;
        pack.SetPath(String("cancelled"));
        pack.AddSourceData(String("a.txt"), bytes, false);
        // Cancelling comes before the build starts, so Build must not clear the request when it
        // begins.
        pack.Cancel();
        EXPECT_FALSE(pack.Build(String(), folder, false, true));
    }
    {
        PakFile pack;
        pack.SetPath(String("unwritable"));
        pack.AddSourceData(String("a.txt"), bytes, false);
        // The parent folders do not exist either, and the writer is expected to fail with a log
        // message instead of creating them.
        String nowhere((files / "no/such/folder").c_str());
        LogCapture log;
        EXPECT_FALSE(pack.Build(String(), nowhere, false, true));
        EXPECT_GT(log.Count(), 0u);
    }
    // The failed builds above must also have removed their work folders, whichever step they
    // stopped at.
    EXPECT_EQ(WorkFolders(files), 0);

    // No entries at all: a pack that opens and holds nothing.
    PakFile empty;
    empty.SetPath(String("empty"));
    ASSERT_TRUE(empty.Build(String(), folder, false, true));
    PakFile reader;
    EXPECT_TRUE(
        reader.Open(String((files / "empty.qmk").c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    EXPECT_EQ(reader.GetEntryCount(), 0u);
}

TEST(PakFileBuild, ProgressNamesThePhaseAndEachEntry)
{
    TestFileContext files(false);
    PakFile pack;
    pack.SetPath(String("progress"));
    Buffer bytes;
    bytes.Append(3, "abc");
    pack.AddSourceData(String("a.txt"), bytes, false);
    pack.AddSourceData(String("b.txt"), bytes, false);
    String folder(files.Path().c_str());
    ASSERT_TRUE(pack.Build(String(), folder, false, true));
    EXPECT_STREQ(pack.title.GetBuffer(), "Building packfile");
    EXPECT_EQ(pack.total.load(), 2u);
    // The position is an index counted from 0, so with two entries it ends at 1 and not at the
    // total. The second entry has the same contents as the first and still moves it on.
    EXPECT_EQ(pack.position.load(), 1u);
    EXPECT_FALSE(pack.detail.IsEmpty());
}

// A '\' is a character of a folder's name on Linux: the pack goes into the folder given (or
// the data path) whose name holds or ends in one, and the writer's work folder below a HOME
// such as ".../h\o\..\x" makes nothing beside that HOME.
TEST(PakFileBuild, FoldersWithBackslashesTakeThePack)
{
    struct Case
    {
        // The output folder below the HOME, and the data path below it when that is empty.
        const char *folder;
        const char *dataPath;
        const char *written;
    };
    const Case cases[] = {
        {"", nullptr, "base.qmk"},
        {"/", nullptr, "base.qmk"},
        {"/out\\", nullptr, "out\\/base.qmk"},
        {nullptr, "/data\\", "data\\/base.qmk"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.folder ? c.folder : c.dataPath);
        TestFileContext files(false);
        // On Linux this is the name of one folder. Code that turned its backslashes into slashes
        // would end up at h/o/../x, a different place below the test folder.
        const std::string home = files / "h\\o\\..\\x";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        setenv("HOME", home.c_str(), 1);
        const std::string made = home + (c.folder ? c.folder : c.dataPath);
        // The first two cases use the HOME folder itself, which exists already, so the conditions
        // before mkdir keep it from being called and failing there.
        ASSERT_TRUE(made == home + "/" || made == home || mkdir(made.c_str(), 0755) == 0);
        PakFile pack;
        pack.SetPath(String("base"));
        Buffer bytes;
        bytes.Append(5, "hello");
        pack.AddSourceData(String("a.txt"), bytes, false);
        String folder(c.folder ? made.c_str() : "");
        if (!c.folder)
            FileContext::Get().SetDataPath(String(made.c_str()));
        ASSERT_TRUE(pack.Build(String(), folder, false, true));
        // A pack with an entry is longer than its 25-byte header, so this shows that a real pack
        // was written at the expected place.
        EXPECT_GT(TestTempDir::ReadFile(home + "/" + c.written).size(), 25u);
        DIR *top = opendir(files.Path().c_str());
        ASSERT_NE(top, nullptr);
        std::vector<std::string> names;
        // Only "." and ".." are left out, so a stray hidden folder beside the HOME would show up
        // in the comparison too.
        while (dirent *entry = readdir(top))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(top);
        EXPECT_EQ(names, std::vector<std::string>{"h\\o\\..\\x"});
    }
}
