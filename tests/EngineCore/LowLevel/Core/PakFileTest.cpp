// PakFile reader: header and index checks, every version's entry forms, lookups, corrupt
// entries, windowed reads and the loader thread's read.
#include "EngineCore/LowLevel/Core/PakFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FixedString.h"
#include "EngineCore/LowLevel/Core/PakTestSupport.h"

using namespace paktest;

namespace
{
// Fixture for packs built byte by byte with RawPack. `file` keeps the path of the pack written
// last, so that a test can hand the same file to the static Validate and CheckFile after opening
// it.
class PakFileTest : public ::testing::Test
{
  protected:
    // Writes `bytes` (behind `prefix` filler bytes) and opens them as a pack.
    bool OpenRaw(PakFile &pack, const std::string &bytes, u32 prefix = 0, bool alternate = false,
                 bool inMemory = false)
    {
        // Each call overwrites the same raw.qmk, so a test finishes reading one pack before it
        // opens the next through this helper.
        file = files / "raw.qmk";
        TestTempDir::WriteFile(file, std::string(prefix, 'x') + bytes);
        bool opened =
            pack.Open(String(file.c_str()), alternate, nullptr, String("gam"), prefix, nullptr, inMemory);
        // Lookups fail on a pack that is not enabled, so a pack that opened has to be switched on
        // here before Read can find anything in it.
        pack.SetEnabled(opened);
        return opened;
    }

    // Gives the unpacked bytes, or the marker "<failed>" when OpenFile returns false, so that an
    // empty entry and a failed read stay distinct. Offset and length both 0 ask for the whole
    // entry. The buffer is new on each call because windowed reads append to what the buffer
    // already holds.
    static std::string Read(PakFile &pack, const char *path, u32 offset = 0, u32 length = 0)
    {
        Buffer out;
        u32 size = 0;
        if (!pack.OpenFile(String(path), out, &size, offset, length))
            return "<failed>";
        return ToString(out);
    }

    TestFileContext files{false};
    std::string file;
};
} // namespace

TEST_F(PakFileTest, EveryVersionReadsItsEntryForms)
{
    const std::string text = Compressible(20000, 1);
    const std::string media = Noise(10000, 2);
    struct Case
    {
        u8 version;
        bool ucl;
    };
    // 0 and 1 read alike (no index check), 2 adds the check; both use UCL. 3 is zlib with
    // the old key phase, 4 and 5 use key byte 0 first, and anything above 5 reads as 5.
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {5, false}, {9, false}};
    for (const Case &c : cases)
    {
        RawPack raw;
        raw.version = c.version;
        // Stored sizes of 1, 2 and 3 bytes more put the entries at different key phases.
        const std::vector<std::pair<std::string, std::string>> contents = {
            {"Scripts/main.lua", text},
            {"a.xml", "<a/>"},
            {"Models/ship.mdo", Compressible(3001, 3)},
            {"p1", "x"},
            {"p2", "xy"},
            {"p3", "xyz"}};
        for (const auto &entry : contents)
        {
            raw.entries.push_back(Compressed(entry.first, entry.second));
            // Only the stored bytes are swapped; the path and the unpacked size set by Compressed
            // stay. This has to come before the phases are counted and the pack is built, since
            // both depend on the stored length.
            if (c.ucl)
                raw.entries.back().stored = Ucl(entry.second);
        }
        // Stored entries are left out below version 4, where reading one ends in a checksum
        // mismatch, as CorruptEntriesLogAndFail shows for version 3.
        if (c.version >= 4)
            raw.entries.push_back(Stored("Sounds/music.ogg", media));
        // The entries meet the key at more than one phase.
        std::set<size_t> phases;
        size_t indexLength = 0, offset = 0;
        // An index record takes 22 bytes plus its path. The six compressed entries have 42 path
        // characters, so the index is 6 * 22 + 42 = 174 bytes long; the stored entry of version 4
        // and up adds 22 + 16 and makes it 212.
        for (const RawEntry &entry : raw.entries)
            indexLength += 22 + entry.path.size();
        for (const RawEntry &entry : raw.entries)
        {
            // The key is four bytes long and runs on from the index into the data, so an entry's
            // phase is the index length plus its offset, modulo 4. The first entry starts at phase
            // 2 with an index of 174 bytes and at phase 0 with one of 212.
            phases.insert((indexLength + offset) & 3);
            offset += entry.stored.size();
        }
        // This checks the test data, not the reader: if the compressed sizes changed so that the
        // entries lined up on one phase, the reads below would no longer prove that the phase is
        // handled.
        EXPECT_GE(phases.size(), 2u) << (int)c.version;
        PakFile pack;
        ASSERT_TRUE(OpenRaw(pack, raw.Build())) << (int)c.version;
        // The version byte is reported as it stands in the file, so the pack marked 9 gives 9
        // although its entries are read by the rules of version 5.
        EXPECT_EQ(pack.GetVersion(), c.version);
        for (const auto &entry : contents)
            EXPECT_EQ(Read(pack, entry.first.c_str()), entry.second) << (int)c.version << entry.first;
        if (c.version >= 4)
        {
            EXPECT_EQ(Read(pack, "Sounds/music.ogg"), media) << (int)c.version;
        }
    }
}

// Builds one good pack, derives a table of variants from it and runs each through Open, Validate
// and CheckFile. A variant starts from a copy of `good` or changes one more field of the variant
// before it, so a refusal can be put down to the field named in `what`.
TEST_F(PakFileTest, HeaderAndIndexFaultsAreRefused)
{
    RawPack good;
    good.entries.push_back(Compressed("a.xml", "<a/>"));
    good.entries.push_back(Stored("b.bin", Noise(300, 4)));
    const std::string bytes = good.Build();
    // The index end is counted from the start of the pack and includes the 25-byte header. Taking
    // both stored sizes off the total leaves 25 + 27 + 27 = 79, as both paths are five characters
    // long.
    const u32 indexEnd = (u32)(bytes.size() - good.entries[0].stored.size() - 300);

    struct Case
    {
        const char *what;
        std::string bytes;
        bool alternate;
        bool opens;
    };
    std::vector<Case> cases;
    cases.push_back({"good", bytes, false, true});
    // The header is 25 bytes long, so 24 bytes is the longest file that must still fail for its
    // length alone.
    cases.push_back({"shorter than a header", bytes.substr(0, 24), false, false});
    RawPack pack = good;
    pack.nameLength = 7;
    cases.push_back({"name length not 8", pack.Build(), false, false});
    pack = good;
    pack.overrideKey = true;
    pack.key = Crc(bytes.substr(25, indexEnd - 25)) + 1;
    cases.push_back({"check word one above the index CRC", pack.Build(), false, false});
    cases.push_back({"normal pack opened as the alternate kind", bytes, true, false});
    pack = good;
    pack.alternate = true;
    cases.push_back({"alternate pack", pack.Build(), true, true});
    cases.push_back({"alternate pack opened as normal", pack.Build(), false, false});
    pack = good;
    pack.overrideIndexEnd = true;
    // The header takes bytes 0 to 24, so an index that ends at 20 would have a negative length; a
    // reader that subtracts unsigned numbers without a check would get a huge one.
    pack.indexEnd = 20;
    cases.push_back({"index end inside the header", pack.Build(), false, false});
    // The override flag is still set from the case before, so only the value changes: now the
    // index would end one byte past the file.
    pack.indexEnd = (u32)bytes.size() + 1;
    cases.push_back({"index end beyond the file", pack.Build(), false, false});
    pack = good;
    pack.overrideCount = true;
    pack.count = 3;
    cases.push_back({"more records than the index holds", pack.Build(), false, false});
    pack.count = 0;
    // A count lower than the number of records present is accepted: the index end limits the index
    // but does not have to be reached by the records read.
    cases.push_back({"count 0", pack.Build(), false, true});
    pack = good;
    // A single 0xFF byte is not valid UTF-8, so this case holds only while paths are taken as
    // plain bytes and not checked as text.
    pack.entries[0].path = std::string(1, '\xff');
    cases.push_back({"good with odd path", pack.Build(), false, true});
    // The stored bytes must lie in the file counted from the data area, not from 0.
    pack = good;
    pack.entries[1].overrideOffset = true;
    // The data area is bytes.size() - indexEnd long and this entry is 300 bytes, so the offset
    // puts its end exactly one byte too far. The next case drops the 1 and lands on the last
    // permitted offset.
    pack.entries[1].offset = (u32)(bytes.size() - indexEnd - 300 + 1);
    cases.push_back({"entry one byte past the end of the file", pack.Build(), false, false});
    pack.entries[1].offset = (u32)(bytes.size() - indexEnd - 300);
    cases.push_back({"entry ending at the end of the file", pack.Build(), false, true});
    // 0xFFFFFF00 + 300 comes to 44 in 32-bit arithmetic, which would look like a place well inside
    // the file. The bounds check therefore has to add in a wider type or compare by subtraction.
    pack.entries[1].offset = 0xFFFFFF00u;
    cases.push_back({"entry offset wrapping 32 bits", pack.Build(), false, false});
    // Header and index are untouched here; the fault is that the last entry now ends one byte
    // beyond the file.
    std::string truncated = bytes.substr(0, bytes.size() - 1);
    cases.push_back({"data area cut short", truncated, false, false});

    for (const Case &c : cases)
    {
        PakFile opened;
        EXPECT_EQ(OpenRaw(opened, c.bytes, 0, c.alternate), c.opens) << c.what;
        EXPECT_EQ(PakFile::Validate(String(file.c_str()), c.alternate, 0), c.opens) << c.what;
        // Behind a header of another file (the download cache's), at a base offset.
        PakFile shifted;
        // 37 leaves a remainder of 1 when divided by 4, so a reader that took its key phase or its
        // offsets from the position in the file, instead of from the start of the pack, would fail
        // on the cases that should open.
        EXPECT_EQ(OpenRaw(shifted, c.bytes, 37, c.alternate), c.opens) << c.what;
        EXPECT_EQ(PakFile::Validate(String(file.c_str()), c.alternate, 37), c.opens) << c.what;
        // The whole check refuses all that the index check refuses.
        if (!c.opens)
        {
            EXPECT_FALSE(PakFile::CheckFile(String(file.c_str()), c.alternate, 37)) << c.what;
        }
        // Contents are compared for the unchanged pack alone, because other variants that open may
        // lack the entry, as with count 0 or the odd path. The conversion to std::string makes
        // this a comparison of text instead of pointers.
        if (c.opens && std::string(c.what) == "good")
        {
            EXPECT_EQ(Read(shifted, "a.xml"), "<a/>");
            EXPECT_TRUE(PakFile::CheckFile(String(file.c_str()), c.alternate, 37));
        }
    }
    PakFile missing;
    EXPECT_FALSE(
        missing.Open(String((files / "none.qmk").c_str()), false, nullptr, String("gam"), 0, nullptr, false));
    EXPECT_FALSE(missing.Open(String(), false, nullptr, String("gam"), 0, nullptr, false));
}

TEST_F(PakFileTest, LookupsNormalisePathsAndStripTheDataPath)
{
    RawPack raw;
    raw.entries.push_back(Compressed("Scripts/main.lua", "print(1)"));
    // An entry whose name looks like a folder, so that the lookup "Textures/" below can show that
    // a trailing separator is dropped before the search.
    raw.entries.push_back(Compressed("Textures", "folder-like"));
    PakFile pack;
    ASSERT_TRUE(OpenRaw(pack, raw.Build()));
    // The data path belongs to the shared FileContext, so it is cleared again at the end of this
    // test to keep it out of later lookups.
    FileContext::Get().SetDataPath(String("/data/app"));
    // Backslashes count as slashes, one trailing separator is dropped, and a leading data path is
    // removed, also when it is combined with a backslash further on.
    const char *found[] = {"Scripts/main.lua",
                           "Scripts\\main.lua",
                           "Scripts/main.lua/",
                           "Scripts\\main.lua\\",
                           "/data/app/Scripts/main.lua",
                           "/data/app/Scripts\\main.lua",
                           "Textures/"};
    for (const char *path : found)
    {
        u32 stored = 0, size = 0;
        // The lookup takes a character pointer and a length, which lets the loader's fixed buffer
        // be searched without building a String.
        EXPECT_TRUE(pack.GetEntrySizes(path, (u32)std::strlen(path), &stored, &size)) << path;
        EXPECT_NE(Read(pack, path), "<failed>") << path;
    }
    EXPECT_EQ(Read(pack, "Scripts\\main.lua"), "print(1)");
    // These mark the limits of the normalising: letter case counts, only one trailing separator
    // goes (two leave "Scripts/main.lua/"), part of the data path is not stripped, and a bare file
    // name does not match an entry in a folder.
    const char *missing[] = {"scripts/main.lua", "Scripts/main.lua//", "/data/Scripts/main.lua", "main.lua",
                             ""};
    for (const char *path : missing)
        EXPECT_EQ(Read(pack, path), "<failed>") << path;

    // The loader thread's lookup works on its fixed path buffer.
    FixedString fixed;
    fixed.Assign("/data/app/Scripts/main.lua");
    u32 stored = 0, size = 0;
    EXPECT_TRUE(pack.GetEntrySizes(fixed.GetBuffer(), fixed.GetCharCount(), &stored, &size));
    // The size handed back is the unpacked one: "print(1)" has 8 characters.
    EXPECT_EQ(size, 8u);

    pack.SetEnabled(false);
    EXPECT_EQ(Read(pack, "Scripts/main.lua"), "<failed>");
    EXPECT_FALSE(pack.GetEntrySizes("Scripts/main.lua", 16, &stored, &size));
    FileContext::Get().SetDataPath(String());
}

TEST_F(PakFileTest, CorruptEntriesLogAndFail)
{
    RawPack raw;
    raw.entries.push_back(Compressed("bad-crc.xml", Compressible(5000, 5)));
    raw.entries[0].overrideCrc = true;
    // The checksum covers the stored, still compressed bytes. Flipping its lowest bit guarantees a
    // mismatch, whatever the compressor produced.
    raw.entries[0].crc = Crc(raw.entries[0].stored) ^ 1;
    // A valid checksum over bytes that are not a zlib stream.
    raw.entries.push_back(Compressed("bad-stream.xml", "x"));
    raw.entries[1].stored = "not a zlib stream";
    raw.entries.push_back(Stored("big.bin", Noise(6000, 6)));
    raw.entries[2].overrideCrc = true;
    raw.entries[2].crc = 7;
    raw.entries.push_back(Compressed("good.xml", "<ok/>"));
    PakFile pack;
    ASSERT_TRUE(OpenRaw(pack, raw.Build()));
    {
        // A capture per block keeps the messages apart. Two of the entries fail with the same
        // text, so one capture for the whole test would let the first failure satisfy the later
        // check.
        LogCapture log;
        EXPECT_EQ(Read(pack, "bad-crc.xml"), "<failed>");
        EXPECT_TRUE(log.Has("PakFile::OpenFile : Open file CRC Check failed"));
    }
    {
        LogCapture log;
        EXPECT_EQ(Read(pack, "bad-stream.xml"), "<failed>");
        EXPECT_TRUE(log.Has("PakFile::OpenFile : decompression failed, file has been corrupted"));
    }
    {
        LogCapture log;
        EXPECT_EQ(Read(pack, "big.bin"), "<failed>");
        EXPECT_TRUE(log.Has("PakFile::OpenFile : Open file CRC Check failed"));
    }
    // The loader thread's read fails silently.
    {
        LogCapture log;
        Buffer stored, content;
        // Both buffers get more room than the entry needs, so that the refusal below comes from
        // the checksum and not from missing space.
        stored.Reserve(10000);
        content.Reserve(10000);
        FixedString path;
        path.Assign("bad-crc.xml");
        EXPECT_FALSE(pack.ReadEntry(path, stored, content, 0, 0));
        EXPECT_EQ(log.Count(), 0u);
    }
    // The failed reads before this one must leave the pack usable for its intact entries.
    EXPECT_EQ(Read(pack, "good.xml"), "<ok/>");

    // Version 3 has no stored entries: a checksum over the unscrambled head is a mismatch.
    RawPack old;
    old.version = 3;
    old.entries.push_back(Stored("media.bin", Noise(5000, 7)));
    PakFile oldPack;
    // The pack still opens: the index check does not look at the entry's bytes, so the mismatch
    // appears only when the entry is read.
    ASSERT_TRUE(OpenRaw(oldPack, old.Build()));
    LogCapture log;
    EXPECT_EQ(Read(oldPack, "media.bin"), "<failed>");
    EXPECT_TRUE(log.Has("PakFile::OpenFile : Open file CRC Check failed"));
}

// A damaged byte among an entry's stored bytes leaves the header and the index as they were:
// the index check passes, the whole check reads every entry and finds it.
TEST_F(PakFileTest, TheWholeCheckFindsDamagedEntryBytesThatTheIndexCheckPasses)
{
    // One version for each way of reading: 1 uses UCL and has no index check, 3 is zlib with the
    // old key phase, and 5 also has stored entries.
    for (const u8 version : {1, 3, 5})
    {
        RawPack raw;
        raw.version = version;
        for (const auto &entry : std::vector<std::pair<std::string, std::string>>{
                 {"Scripts/main.lua", Compressible(20000, 1)}, {"a.xml", "<a/>"}, {"b.xml", "<b/>"}})
        {
            raw.entries.push_back(Compressed(entry.first, entry.second));
            if (version <= 2)
                raw.entries.back().stored = Ucl(entry.second);
        }
        // Shares the bytes of the first entry, which are checked once.
        raw.entries.push_back(raw.entries[0]);
        raw.entries.back().path = "Scripts/copy.lua";
        raw.entries.back().shareWith = 0;
        size_t music = 0;
        if (version >= 4)
        {
            // Adds up the bytes written so far, which gives the offset in the data area where the
            // next entry will start. An entry with shareWith set adds no bytes of its own;
            // counting it would push the damage positions below off their targets.
            for (const RawEntry &entry : raw.entries)
                music += entry.shareWith < 0 ? entry.stored.size() : 0;
            // Larger than the scrambled head of a stored entry, and one within it.
            raw.entries.push_back(Stored("Sounds/music.ogg", Noise(10000, 2)));
            raw.entries.push_back(Stored("Sounds/click.ogg", Noise(300, 3)));
        }
        const std::string bytes = raw.Build();
        size_t indexLength = 0;
        for (const RawEntry &entry : raw.entries)
            indexLength += 22 + entry.path.size();
        const size_t dataStart = 25 + indexLength;

        struct Damage
        {
            std::string what;
            size_t at; // a byte of the data area
        };
        // Offsets are counted from the start of the data area. The last byte belongs to the entry
        // added last, which is b.xml below version 4 and the small click.ogg from version 4 on.
        std::vector<Damage> damages = {{"the first stored byte", 0},
                                       {"a byte inside the first entry", raw.entries[0].stored.size() / 2},
                                       {"the last byte of the file", bytes.size() - dataStart - 1}};
        if (version >= 4)
        {
            // The head is the first 4096 bytes, so byte 100 of the 10000 lies in the scrambled
            // part and byte 9000 in the plain part. The check has to cover both.
            damages.push_back({"a byte of a stored entry's scrambled head", music + 100});
            damages.push_back({"a byte of a stored entry past its head", music + 9000});
        }
        for (const u32 prefix : {0u, 37u})
        {
            const std::string at = std::to_string(version) + " at " + std::to_string(prefix);
            file = files / "whole.qmk";
            TestTempDir::WriteFile(file, std::string(prefix, 'x') + bytes);
            // The intact pack must pass first, otherwise the refusals in the loop below would say
            // nothing about the damage.
            EXPECT_TRUE(PakFile::CheckFile(String(file.c_str()), false, prefix)) << at;
            for (const Damage &damage : damages)
            {
                std::string damaged = bytes;
                // Flips one bit. The scrambling is an XOR, so the flip survives unscrambling as
                // one changed bit, and a CRC-32 detects any single-bit change.
                damaged[dataStart + damage.at] ^= 0x40;
                TestTempDir::WriteFile(file, std::string(prefix, 'x') + damaged);
                EXPECT_TRUE(PakFile::Validate(String(file.c_str()), false, prefix))
                    << at << ": " << damage.what;
                EXPECT_FALSE(PakFile::CheckFile(String(file.c_str()), false, prefix))
                    << at << ": " << damage.what;
            }
        }
    }
    EXPECT_FALSE(PakFile::CheckFile(String(), false, 0));
    EXPECT_FALSE(PakFile::CheckFile(String((files / "none.qmk").c_str()), false, 0));
}

// The open of a FIFO waits for a writer, for ever: a pack path that is no regular file is
// refused at once, as is a folder.
TEST_F(PakFileTest, APackPathThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string fifo = files / "pipe.qmk";
    // The owner may read and write the FIFO and enter the folder, so that a refusal comes from the
    // kind of file and not from missing permissions.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = files / "folder.qmk";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string &path : {fifo, folder})
    {
        // The rescue has to exist before the first open, because an open that blocked would keep
        // the test from reaching any later line. Release returning false at the end shows that it
        // was not needed.
        FifoRescue rescue(fifo, 5);
        PakFile pack;
        EXPECT_FALSE(pack.Open(String(path.c_str()), false, nullptr, String("gam"), 0, nullptr, false))
            << path;
        EXPECT_FALSE(PakFile::Validate(String(path.c_str()), false, 0)) << path;
        EXPECT_FALSE(PakFile::CheckFile(String(path.c_str()), false, 0)) << path;
        EXPECT_FALSE(rescue.Release()) << path << ": an open waited on the FIFO";
    }
}

// A pack reached as a place (a downloaded pack in a game's cache) is opened and checked in
// the folder the walk held, whatever the folder's path names since, and never through a link
// planted at its name after the walk.
TEST_F(PakFileTest, APackOfAHeldPlaceIsOpenedInItsFolder)
{
    RawPack raw;
    raw.entries.push_back(Compressed("a.xml", "<a/>"));
    const std::string bytes = raw.Build();
    const u32 prefix = 37;
    ASSERT_EQ(mkdir((files / "held").c_str(), 0755), 0);
    ASSERT_TRUE(TestTempDir::WriteFile(files / "held/pack.qmk", std::string(prefix, 'x') + bytes));
    FilePlace folder, place;
    // The folder is held first and the walk starts from it; the place then has to stand for this
    // folder even after its path names another one.
    ASSERT_TRUE(folder.HoldFolder((files / "held").c_str()));
    ASSERT_TRUE(FilePlace::Walk(folder, "pack.qmk", FilePlace::Rule(), place));
    // Another folder takes the path, with no pack in it.
    ASSERT_EQ(rename((files / "held").c_str(), (files / "moved").c_str()), 0);
    ASSERT_EQ(mkdir((files / "held").c_str(), 0755), 0);
    // The decoy sits at the old path under the same name, so code that went back to the path would
    // find "not a pack" and fail the checks that follow.
    ASSERT_TRUE(TestTempDir::WriteFile(files / "held/pack.qmk", "not a pack"));
    EXPECT_TRUE(PakFile::CheckFile(place, false, prefix));
    PakFile pack;
    ASSERT_TRUE(pack.Open(place, false, nullptr, String("gam"), prefix, nullptr, false));
    pack.SetEnabled(true);
    EXPECT_EQ(Read(pack, "a.xml"), "<a/>");
    pack.Close();

    ASSERT_EQ(unlink((files / "moved/pack.qmk").c_str()), 0);
    // The link's target is a complete pack behind the same prefix. Following the link would
    // therefore succeed, which leaves the link itself as the one reason for the refusals.
    ASSERT_TRUE(TestTempDir::WriteFile(files / "elsewhere.qmk", std::string(prefix, 'x') + bytes));
    ASSERT_EQ(symlink((files / "elsewhere.qmk").c_str(), (files / "moved/pack.qmk").c_str()), 0);
    EXPECT_FALSE(PakFile::CheckFile(place, false, prefix));
    PakFile linked;
    EXPECT_FALSE(linked.Open(place, false, nullptr, String("gam"), prefix, nullptr, false));
}

TEST_F(PakFileTest, SizesThatTheStoredBytesCannotHoldAreRefusedBeforeAnythingIsReserved)
{
    // One entry claims 0xF0000000 bytes from a single stored byte; an open
    // of it must neither reserve them nor stop the other entries from reading.
    struct Case
    {
        u8 version;
        u32 offset, length; // a window, or the whole entry
    };
    // Covers zlib and UCL entries and also a window: a short window on a compressed entry must not
    // get round the check of the claimed size.
    const Case cases[] = {{5, 0, 0}, {0, 0, 0}, {0, 0, 4096}, {3, 0, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE((int)c.version);
        RawPack raw;
        raw.version = c.version;
        raw.entries.push_back(Compressed("bomb", "abc"));
        // Replacing the stored bytes leaves the checksum to be built from the new ones, so the
        // read gets past the checksum and the claimed size is what stops it.
        raw.entries[0].stored = "x";
        raw.entries[0].size = 0xF0000000u;
        raw.entries.push_back(Compressed("good.xml", "<ok/>"));
        if (c.version <= 2)
            raw.entries[1].stored = Ucl("<ok/>");
        PakFile pack;
        ASSERT_TRUE(OpenRaw(pack, raw.Build()));
        LogCapture log;
        // Counting starts right before the read and stops right after it. The limit of 65536
        // leaves room for small needs such as the path and the log line, yet is far below the
        // claimed 4026531840 bytes.
        Memory::TrackRequestedBytes(true);
        EXPECT_EQ(Read(pack, "bomb", c.offset, c.length), "<failed>");
        EXPECT_LT(Memory::GetRequestedBytes(), 65536u) << "nothing was reserved for the claimed size";
        Memory::TrackRequestedBytes(false);
        EXPECT_TRUE(
            log.Has("PakFile::OpenFile : 'bomb' claims 4026531840 bytes from 1 stored bytes, file has "
                    "been corrupted"));
        EXPECT_EQ(Read(pack, "good.xml"), "<ok/>");
    }
    // The largest size a stored byte can unpack to still reads; the loader's read refuses
    // a claim beyond it even with the room reserved.
    const std::string zeros(1 << 20, '\0');
    RawPack dense;
    dense.entries.push_back(Compressed("zeros", zeros));
    // Deflate cannot exceed roughly 1032 to 1, and a long run of zeros comes close to that. Less
    // than 1000 would mean that this entry no longer tests the upper edge of the size check.
    EXPECT_GT(zeros.size() / dense.entries[0].stored.size(), 1000u) << "near the bound";
    dense.entries.push_back(Compressed("liar", "abc"));
    // One byte more than the stored bytes could give at the permitted ratio, the smallest claim
    // that must be refused.
    dense.entries[1].size = (u32)dense.entries[1].stored.size() * PakFile::kMaxUnpackRatio + 1;
    PakFile pack;
    ASSERT_TRUE(OpenRaw(pack, dense.Build()));
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings of a
    // megabyte each.
    EXPECT_TRUE(Read(pack, "zeros") == zeros);
    Buffer storedRoom, contentRoom;
    ASSERT_TRUE(storedRoom.Reserve(1 << 16) && contentRoom.Reserve(1 << 16));
    FixedString path;
    path.Assign("liar");
    EXPECT_FALSE(pack.ReadEntry(path, storedRoom, contentRoom, 0, 0));
}

// Entries have to be told apart by their full path: a repeated path keeps its first record, while
// two different paths with equal checksums must both be found with their own contents.
TEST_F(PakFileTest, SamePathTwiceAndSameChecksumTwice)
{
    const std::pair<std::string, std::string> twins = CrcTwins(8, 11);
    ASSERT_EQ(Crc(twins.first), Crc(twins.second));
    RawPack raw;
    raw.entries.push_back(Compressed("dup.xml", "first"));
    raw.entries.push_back(Compressed("dup.xml", "second"));
    raw.entries.push_back(Compressed(twins.first, "bytes of the first twin"));
    raw.entries.push_back(Compressed(twins.second, "bytes of the second twin"));
    // Same stored bytes at a second offset: the later entry's crc no longer names them.
    raw.entries.push_back(Compressed("one.txt", "same contents"));
    raw.entries.push_back(Compressed("two.txt", "same contents"));
    raw.entries.push_back(Compressed("shared.txt", "same contents"));
    // Index 4 is one.txt, counting the two dup.xml records and the twins before it, so shared.txt
    // points at the same offset as one.txt.
    raw.entries.back().shareWith = 4;
    PakFile pack;
    ASSERT_TRUE(OpenRaw(pack, raw.Build()));
    EXPECT_EQ(Read(pack, "dup.xml"), "first");
    EXPECT_EQ(Read(pack, twins.first.c_str()), "bytes of the first twin");
    EXPECT_EQ(Read(pack, twins.second.c_str()), "bytes of the second twin");
    // Seven records went in; the second dup.xml is dropped, which leaves six.
    EXPECT_EQ(pack.GetEntryCount(), 6u);

    // The content CRC is that of the compressed bytes as stored, not of the text. The first entry
    // with a given checksum reports it and later ones report 0, the same answer as for a path that
    // does not exist.
    const u32 crc = Crc(Zlib("same contents"));
    EXPECT_EQ(pack.GetEntryContentCRC(String("one.txt")), crc);
    EXPECT_EQ(pack.GetEntryContentCRC(String("two.txt")), 0u);
    EXPECT_EQ(pack.GetEntryContentCRC(String("shared.txt")), 0u);
    EXPECT_EQ(pack.GetEntryContentCRC(String("absent.txt")), 0u);
}

TEST_F(PakFileTest, GameNameComesFromTheFirstGameEntry)
{
    RawPack raw;
    raw.entries.push_back(Compressed("Resources/a.xml", "a"));
    raw.entries.push_back(Compressed("Games/Demo.gam", "game"));
    raw.entries.push_back(Compressed("Games/Other.gam", "game"));
    file = files / "game.qmk";
    TestTempDir::WriteFile(file, raw.Build());
    LogCapture log;
    PakFile pack;
    // This argument works both ways: it goes in as the folder to search and comes back as the
    // game's name, with the folder and the extension removed, so "Games/Demo.gam" gives "Demo".
    String game("Games/");
    String plugins("/data/");
    ASSERT_TRUE(pack.Open(String(file.c_str()), false, &game, String("gam"), 0, &plugins, false));
    EXPECT_STREQ(game.GetBuffer(), "Demo");
    EXPECT_TRUE(log.Has("Found entry for : Demo"));
    // No plug-in manifest: the plug-in directory is handed back empty.
    EXPECT_TRUE(plugins.IsEmpty());

    PakFile none;
    String unchanged("Games/");
    RawPack plain;
    plain.entries.push_back(Compressed("Resources/a.xml", "a"));
    TestTempDir::WriteFile(file, plain.Build());
    ASSERT_TRUE(none.Open(String(file.c_str()), false, &unchanged, String("gam"), 0, nullptr, false));
    // Without a matching entry the pack still opens and the folder passed in is left as it was, so
    // a caller cannot take a successful open as proof that a name was set.
    EXPECT_STREQ(unchanged.GetBuffer(), "Games/");
}

TEST_F(PakFileTest, WindowedReadsOfStoredEntries)
{
    const std::string media = Noise(1000000, 8);
    RawPack raw;
    raw.entries.push_back(Stored("movie.ogv", media));
    raw.entries.push_back(Stored("empty.bin", ""));
    PakFile pack;
    ASSERT_TRUE(OpenRaw(pack, raw.Build()));

    Buffer out;
    u32 size = 0;
    ASSERT_TRUE(pack.OpenFile(String("movie.ogv"), out, &size, 0, 524288));
    EXPECT_EQ(out.GetSize(), 524288u);
    EXPECT_EQ(size, 1000000u);
    // The window would end at 1048576 and is cut to the 475712 bytes that remain. It is appended
    // to the first window, so `out` then holds the whole entry, while `size` gives the full entry
    // size and not the window's.
    ASSERT_TRUE(pack.OpenFile(String("movie.ogv"), out, &size, 524288, 524288));
    EXPECT_EQ(ToString(out), media);
    // An offset equal to the entry's size is a failure, not an empty success, so a caller reading
    // window by window has to stop by comparing with the size.
    EXPECT_FALSE(pack.OpenFile(String("movie.ogv"), out, &size, 1000000, 524288));

    // Windows that start inside the scrambled head come out unscrambled too.
    Buffer small;
    ASSERT_TRUE(pack.OpenFile(String("movie.ogv"), small, &size, 0, 1001));
    // Starts at 1001, one byte off a multiple of 4, and runs across the end of the scrambled head
    // at 4096. The key phase must include the window's offset, and the unscrambling must stop
    // partway through the window.
    ASSERT_TRUE(pack.OpenFile(String("movie.ogv"), small, &size, 1001, 5000));
    EXPECT_EQ(ToString(small), media.substr(0, 6001));
    EXPECT_FALSE(pack.OpenFile(String("empty.bin"), small, &size, 0, 100));

    // The loader thread's windows replace the content buffer and stay within its room.
    Buffer stored, content;
    stored.Reserve(1000000);
    content.Reserve(1000000);
    FixedString path;
    path.Assign("movie.ogv");
    // Bytes 4000 to 4299: the first 96 lie in the scrambled head and the other 204 are plain.
    ASSERT_TRUE(pack.ReadEntry(path, stored, content, 4000, 300));
    EXPECT_EQ(ToString(content), media.substr(4000, 300));
    ASSERT_TRUE(pack.ReadEntry(path, stored, content, 0, 0));
    EXPECT_EQ(ToString(content), media);
}

TEST_F(PakFileTest, LoaderReadNeedsItsRoomAndNeverAllocates)
{
    const std::string text = Compressible(30000, 9);
    RawPack raw;
    raw.entries.push_back(Compressed("a.txt", text));
    raw.entries.push_back(Stored("empty.bin", ""));
    PakFile pack;
    ASSERT_TRUE(OpenRaw(pack, raw.Build()));
    const u32 storedSize = (u32)raw.entries[0].stored.size();
    FixedString path;
    path.Assign("a.txt");

    struct Case
    {
        u32 storedRoom;
        u32 contentRoom;
        bool reads;
    };
    // The room needed is exactly the stored size in one buffer and the unpacked size in the other.
    // One byte less in either makes the read fail, since the loader's read does not grow its
    // buffers.
    const Case cases[] = {{storedSize, 30000, true},
                          {storedSize - 1, 30000, false},
                          {storedSize, 29999, false},
                          {storedSize + 100, 40000, true}};
    for (const Case &c : cases)
    {
        Buffer stored, content;
        stored.Reserve(c.storedRoom);
        content.Reserve(c.contentRoom);
        // Taken after both Reserve calls, so that the comparison below covers the read alone,
        // including the reads that fail.
        const u32 blocks = Memory::GetAllocationCount();
        EXPECT_EQ(pack.ReadEntry(path, stored, content, 0, 0), c.reads);
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        if (c.reads)
        {
            EXPECT_EQ(ToString(content), text);
        }
    }
    Buffer stored, content;
    stored.Reserve(16);
    content.Reserve(16);
    path.Assign("empty.bin");
    // An empty entry counts as a failure here, although both buffers have room to spare.
    EXPECT_FALSE(pack.ReadEntry(path, stored, content, 0, 0));
}

TEST_F(PakFileTest, DataAreaInMemoryServesAfterTheFileIsClosed)
{
    RawPack raw;
    raw.entries.push_back(Compressed("a.txt", Compressible(7000, 10)));
    raw.entries.push_back(Stored("b.bin", Noise(9000, 11)));
    PakFile pack;
    ASSERT_TRUE(OpenRaw(pack, raw.Build(), 5, false, true));
    // With the name gone, a read that tried to open the path again would fail; the data area
    // loaded at open has to serve the reads.
    std::remove(file.c_str());
    EXPECT_EQ(Read(pack, "a.txt"), Compressible(7000, 10));
    EXPECT_EQ(Read(pack, "b.bin"), Noise(9000, 11));
    // The window asks for 4000 bytes from 8000, but the entry ends at 9000, so 1000 bytes come
    // back.
    EXPECT_EQ(Read(pack, "b.bin", 8000, 4000), Noise(9000, 11).substr(8000));
}

TEST_F(PakFileTest, CloseLogsAndForgetsEntries)
{
    RawPack raw;
    raw.entries.push_back(Compressed("a.txt", "a"));
    PakFile pack;
    ASSERT_TRUE(OpenRaw(pack, raw.Build()));
    LogCapture log;
    pack.Close();
    EXPECT_TRUE(log.Has("Closed PAK '" + file + "'"));
    EXPECT_EQ(Read(pack, "a.txt"), "<failed>");
    EXPECT_EQ(pack.GetEntryCount(), 0u);
    // Backslashes become slashes and the one trailing separator is removed, the same treatment
    // that lookups give a path.
    String path("a\\b\\c/");
    PakFile::NormalizePath(path);
    EXPECT_STREQ(path.GetBuffer(), "a/b/c");
}
