// EditionData files: the exact bytes written, what the reader takes, damaged files, and the
// ".edf" file beside a resource.
#include "EngineCore/HighLevel/Rendering/EditionData.h"

#include <random>

#include "EditionDataFixture.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "KernelFixture.h"

namespace
{
// Saves and loads through real files, so a test checks the bytes on disk and not just the table in
// memory. Load and Save take an engine String, while the base fixture works with std::string
// paths, and Path converts between them.
class EditionDataFileTest : public KernelFixture
{
  protected:
    String Path(const char *relative) const { return String(Data(relative).c_str()); }
    // Loads bytes written as a file.
    bool LoadBytes(EditionData &table, const std::string &bytes)
    {
        // EXPECT is used here and in SaveBytes because the ASSERT macros return without a value,
        // which a function returning bool or std::string cannot do. The result of Load is handed
        // back unchecked, so a caller can test for refusal as well as success.
        EXPECT_TRUE(WriteData("in.edf", bytes));
        return table.Load(Path("in.edf"));
    }
    std::string SaveBytes(EditionData &table)
    {
        // Writes to another name than LoadBytes reads, so a save cannot overwrite the input of the
        // same test.
        EXPECT_TRUE(table.Save(Path("out.edf")));
        return ReadData("out.edf");
    }
};

TEST_F(EditionDataFileTest, OneEntryIsWrittenByteForByte)
{
    EditionData table;
    table.SetHeaderKind(kSignatureNcP);
    ASSERT_TRUE(table.AddEntry(String("w")));
    ASSERT_TRUE(table.SetValue(String("w"), u16(513)));
    // The bytes are the signature length 3 and its letters, version 1, entry count 1, then one
    // entry: length 8, key length 1, 'w', the kind and the payload. The entry length leaves out
    // its own four bytes: 4 + 1 + 1 + 2 = 8. The value 513 is 2 * 256 + 1, so it is stored low
    // byte first as 1, 2.
    const u8 expected[] = {3, 0, 0, 0, 'N', 'c', 'P', 1, 1, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 'w', 3, 1, 2};
    EXPECT_EQ(SaveBytes(table), std::string(reinterpret_cast<const char *>(expected), sizeof(expected)));
    EXPECT_FALSE(table.IsModified());
}

TEST_F(EditionDataFileTest, EveryKindRoundTripsThroughTheFile)
{
    EditionData table;
    FillEveryEditionKind(table);
    const std::string bytes = SaveBytes(table);
    EditionData back;
    // An entry the file does not hold. It has to be gone after the load, which shows that loading
    // replaces the table and does not merge into it; the count of 18 in ExpectEveryEditionKind
    // would catch it.
    ASSERT_TRUE(back.AddEntry(String("stale")));
    ASSERT_TRUE(LoadBytes(back, bytes));
    EXPECT_FALSE(back.IsModified());
    ExpectEveryEditionKind(back);
    EXPECT_EQ(EditionKeys(back), EditionKeys(table));
    EXPECT_EQ(SaveBytes(back), bytes) << "what is read writes the same bytes";
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(EditionDataFileTest, ReaderTakesWhatTheFormatAllows)
{
    // Entries out of order, an empty string, a key and a string whose first byte is 0 (read
    // as empty, their bytes stepped over), a duplicate key (the first wins), an unknown kind
    // with a payload (its key kept with no value), a kind-0 entry, a version of 200.
    const std::string bytes =
        EditionBytes()
            .Header("NcI", 200, 8)
            .Entry("zz", kEditionUInt8, std::string(1, char(5)))
            .Entry("y", kEditionString, EditionBytes().U32(0).bytes)
            .Entry(std::string("\0q", 2), kEditionString, EditionBytes().Text(std::string("\0ab", 3)).bytes)
            .Entry("zz", kEditionUInt8, std::string(1, char(9)))
            .Entry("odd", 12, "1234567")
            .Entry("x", kEditionNone, "")
            .Entry("after", kEditionUInt16, EditionBytes().U16(770).bytes)
            .Entry("last", kEditionFloatArray, EditionBytes().U32(1).U32(0x3F800000u).bytes)
            .bytes;
    EditionData table;
    ASSERT_TRUE(LoadBytes(table, bytes));
    // Shorter keys come first, and keys of equal length follow their characters, as "x" before "y"
    // shows. Eight entries were read but seven are left, because the second "zz" is dropped.
    EXPECT_EQ(EditionKeys(table), (std::vector<std::string>{"", "x", "y", "zz", "odd", "last", "after"}));
    EXPECT_EQ(table.GetHeaderKind(), kSignatureNcI);
    // An unknown kind or a duplicate key does not count as unread: the reader could step over both
    // by their lengths and reach the end of the file.
    EXPECT_FALSE(table.HoldsUnreadFile());
    // Starts with a text of its own, so an empty result proves that GetValue wrote to it.
    String text("unchanged");
    ASSERT_TRUE(table.GetValue(String(), text));
    EXPECT_EQ(text.GetLength(), 0u);
    ASSERT_TRUE(table.GetValue(String("y"), text));
    EXPECT_EQ(text.GetLength(), 0u);
    EXPECT_EQ(table.FindValue(String("y"))->GetKind(), kEditionString);
    EXPECT_EQ(table.FindValue(String("zz"))->GetUInt8(), 5);
    // The entry length lets the reader pass the seven payload bytes of kind 12 without
    // understanding them. Had it lost its place here, "x", "after" and "last" would not read
    // correctly below.
    EXPECT_EQ(table.FindValue(String("odd"))->GetKind(), kEditionNone);
    EXPECT_EQ(table.FindValue(String("x"))->GetKind(), kEditionNone);
    EXPECT_EQ(table.FindValue(String("after"))->GetUInt16(), 770);
    EXPECT_EQ(EditionElements(table.FindValue(String("last"))->GetFloatArray()), std::vector<f32>{1.0f});
    EXPECT_TRUE(log.warnings.empty());

    // Written back sorted, with the signature it was read with and version 1.
    const std::string written = SaveBytes(table);
    // Only the start is compared: the header with a count of 7 and the first two entries in sorted
    // order. The key and the string that began with a 0 byte are written with length 0, so the
    // bytes stepped over on reading are not carried into the new file.
    const std::string start = EditionBytes()
                                  .Header("NcI", 1, 7)
                                  .Entry("", kEditionString, EditionBytes().U32(0).bytes)
                                  .Entry("x", kEditionNone, "")
                                  .bytes;
    EXPECT_EQ(written.substr(0, start.size()), start);
}

TEST_F(EditionDataFileTest, RefusedFilesLeaveAnEmptyTableWithoutAWord)
{
    struct Case
    {
        const char *name;
        std::string bytes;
    };
    // The first three have a complete header and can only be refused for their signature. The
    // other three end before the header does: "no version" stops after 7 bytes and "no entry
    // count" after 8, where a header with a three-letter signature takes 12.
    const Case cases[] = {
        {"four letters", EditionBytes().Header("NcXX", 1, 0).bytes},
        {"lower case", EditionBytes().Header("ncx", 1, 0).bytes},
        {"empty signature", EditionBytes().Header("", 1, 0).bytes},
        {"no version", EditionBytes().Text("NcX").bytes},
        {"no entry count", EditionBytes().Text("NcX").U8(1).bytes},
        {"zero bytes", ""},
    };
    for (const Case &c : cases)
    {
        EditionData table;
        // The table must not be empty before the load, or the count of 0 below would prove nothing
        // about clearing it.
        ASSERT_TRUE(table.AddEntry(String("old")));
        log.Clear();
        EXPECT_FALSE(LoadBytes(table, c.bytes)) << c.name;
        EXPECT_EQ(table.GetEntryCount(), 0u) << c.name;
        EXPECT_TRUE(log.warnings.empty()) << c.name;
        EXPECT_EQ(table.GetHeaderKind(), 3) << c.name;
    }
    EditionData table;
    // A missing file and a refused one both make Load return false; HoldsUnreadFile is what tells
    // them apart.
    EXPECT_FALSE(table.Load(Path("missing.edf")));
    EXPECT_FALSE(table.HoldsUnreadFile()) << "no file, nothing to keep";
}

TEST_F(EditionDataFileTest, EmptyPathsAreRefusedWithTheirMessages)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("a")));
    EXPECT_FALSE(table.Save(String()));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Trying to save an edition file with no file name"));
    // A failed save must leave the flag set, since the entry has not reached any file.
    EXPECT_TRUE(table.IsModified());
    EXPECT_FALSE(table.Load(String()));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Trying to load a edition file with an empty name"));
    // Even a load refused for its empty name clears the table, so the entry "a" is lost.
    EXPECT_EQ(table.GetEntryCount(), 0u);
}

TEST_F(EditionDataFileTest, AFileThatCannotBeWrittenKeepsTheModifiedFlag)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("a")));
    // A folder stands where the file would go.
    ASSERT_TRUE(WriteData("taken.edf/inside", "x"));
    EXPECT_FALSE(table.Save(Path("taken.edf")));
    EXPECT_TRUE(table.IsModified());
}

// What loading a file of a few hundred bytes may allocate in all: its buffer, the entries
// and a string pool of each size class its texts need, far below what a damaged count
// would reserve.
const u64 kEditionAllocationCeiling = 1u << 20;

// A file holding every kind, then cut at every length and changed byte by byte: the
// reader takes what fits, reserves nothing beyond the bytes present, and ends.
TEST_F(EditionDataFileTest, DamagedFilesAreReadOnlyAsFarAsTheyFit)
{
    EditionData whole;
    FillEveryEditionKind(whole);
    const std::string bytes = SaveBytes(whole);
    // Stops one byte short of the full length, so each round loses at least a part of the last
    // entry. That is why the count must stay below 18 and a cut file of one byte or more must
    // report unread content.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        EditionData table;
        // Tracking covers LoadBytes alone; the total is read before tracking is switched off, and
        // the checks that follow allocate outside it.
        Memory::TrackRequestedBytes(true);
        const bool loaded = LoadBytes(table, bytes.substr(0, length));
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        // A header with a three-letter signature takes 4 + 3 + 1 + 4 = 12 bytes. From there on the
        // load succeeds, even with no complete entry behind the header.
        EXPECT_EQ(loaded, length >= 12) << length;
        EXPECT_LT(table.GetEntryCount(), 18u) << length;
        EXPECT_EQ(table.HoldsUnreadFile(), length > 0) << length << ": a 0-byte file holds nothing to keep";
        EXPECT_LT(requested, kEditionAllocationCeiling) << length;
    }

    // The seed is fixed and std::mt19937 gives the same sequence everywhere, so the round number
    // printed by a failure is enough to reproduce its bytes.
    std::mt19937 random(124);
    for (int round = 0; round < 3000; ++round)
    {
        std::string changed = bytes;
        // One to four bytes are changed, though two changes may hit the same place or write the
        // value already there. A round can therefore load or be refused, and the test asserts
        // neither; it checks only the limits and what happens after a successful load.
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i)
            changed[random() % changed.size()] = char(random());
        EditionData table;
        Memory::TrackRequestedBytes(true);
        const bool loaded = LoadBytes(table, changed);
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        EXPECT_LE(table.GetEntryCount(), 18u);
        EXPECT_LT(requested, kEditionAllocationCeiling) << round;
        // Only rounds that loaded and whose number divides by ten go on to the save and second
        // load, which cost further file work.
        if (!loaded || round % 10)
            continue;
        // Whatever was taken is written whole and reads back to the same bytes.
        const std::string saved = SaveBytes(table);
        EditionData back;
        ASSERT_TRUE(LoadBytes(back, saved)) << round;
        // The first load may have left damaged bytes unread, but a file the table wrote itself
        // must be read to its end.
        EXPECT_FALSE(back.HoldsUnreadFile()) << round;
        EXPECT_EQ(SaveBytes(back), saved) << round;
    }

    // Counts far beyond the bytes present: the entries before the damage stay.
    struct Case
    {
        const char *name;
        std::string bytes;
    };
    // Each case puts a readable entry "a" before or beside one false number. The array count of
    // 0x40000000 is chosen for its size: at four bytes or more for each string, the product is
    // 2^32, which becomes 0 in 32-bit arithmetic. In "key count" the entry length of 8 matches the
    // bytes present, so only the key length inside it is false.
    const Case cases[] = {
        {"entry count", EditionBytes().Header("NcX", 1, 0xFFFFFFFFu).Entry("a", kEditionUInt8, "x").bytes},
        {"entry length",
         EditionBytes().Header("NcX", 1, 2).Entry("a", kEditionUInt8, "x").U32(0xFFFFFFF0u).bytes},
        {"array count", EditionBytes()
                            .Header("NcX", 1, 2)
                            .Entry("a", kEditionUInt8, "x")
                            .Entry("big", kEditionStringArray, EditionBytes().U32(0x40000000u).U32(0).bytes)
                            .bytes},
        {"string count", EditionBytes()
                             .Header("NcX", 1, 2)
                             .Entry("a", kEditionUInt8, "x")
                             .Entry("big", kEditionString, EditionBytes().U32(0xFFFFFFFFu).bytes)
                             .bytes},
        {"key count", EditionBytes()
                          .Header("NcX", 1, 2)
                          .Entry("a", kEditionUInt8, "x")
                          .U32(8)
                          .U32(0xFFFFFFFFu)
                          .U32(0)
                          .bytes},
    };
    for (const Case &c : cases)
    {
        EditionData table;
        // Damage behind a valid header does not make the load fail. The entry "big" is dropped
        // along with its key, unlike an entry of unknown kind, and HoldsUnreadFile is the only
        // sign that something was lost.
        ASSERT_TRUE(LoadBytes(table, c.bytes)) << c.name;
        EXPECT_EQ(EditionKeys(table), std::vector<std::string>{"a"}) << c.name;
        EXPECT_TRUE(table.HoldsUnreadFile()) << c.name;
    }
}

class EditionDataResourceTest : public EditionDataFileTest
{
  protected:
    // Gives each texture an EditionData of its own, which the tests then reach through
    // GetEditionData. The result may be null, so callers assert it first, and they release the
    // texture when done.
    Resource *NewTexture(const char *name)
    {
        Resource *texture =
            kernel->GetResourceFactory()->CreateNamedResource(kResourceTexture, String(name), false);
        if (texture)
            texture->SetEditionData(QEL_NEW(EditionData, kMemResources));
        return texture;
    }
};

TEST_F(EditionDataResourceTest, TheFileLiesBesideTheResource)
{
    // The folder holds the textures' own files.
    ASSERT_TRUE(WriteData("Resources/Textures/Rock.tga", "texture"));
    Resource *rock = NewTexture("Rock");
    ASSERT_NE(rock, nullptr);
    // The reference is used again after LoadEditionData, so the test relies on the load refilling
    // this same table and not putting another in its place. It must not be used after the Release
    // below.
    EditionData &table = *rock->GetEditionData();
    ASSERT_TRUE(table.AddEntry(String("w")));
    ASSERT_TRUE(table.SetValue(String("w"), u16(513)));
    ASSERT_TRUE(rock->SaveEditionData());
    const std::string saved = ReadData("Resources/Textures/Rock.edf");
    // The same entry as in OneEntryIsWrittenByteForByte: 12 bytes of header and 12 of entry.
    EXPECT_EQ(saved.size(), 24u);
    // Added after the save, so it exists only in memory and the load has to discard it.
    ASSERT_TRUE(table.AddEntry(String("later")));
    ASSERT_TRUE(rock->LoadEditionData());
    EXPECT_EQ(EditionKeys(table), std::vector<std::string>{"w"});

    // Every entry removed: the save deletes the file and succeeds.
    table.RemoveEntry(String("w"));
    EXPECT_TRUE(rock->SaveEditionData());
    EXPECT_FALSE(FileUtils::FileExists(Path("Resources/Textures/Rock.edf")));
    rock->Release();

    // The marker in front of the name is not part of the file name: the data goes to Moss.edf,
    // just as for a plain "Moss".
    Resource *imported = NewTexture("@@ImPOrT@@Moss");
    ASSERT_NE(imported, nullptr);
    ASSERT_TRUE(imported->GetEditionData()->AddEntry(String("k")));
    ASSERT_TRUE(imported->SaveEditionData());
    EXPECT_TRUE(FileUtils::FileExists(Path("Resources/Textures/Moss.edf")));
    imported->Release();
}

TEST_F(EditionDataResourceTest, AFileThatCouldNotBeReadIsNeverDeleted)
{
    // Two ways to end with an empty table and an unread file. The first has a signature the reader
    // refuses. The second has a valid header, but its one entry claims 99 bytes where only 5
    // follow.
    const std::string foreign = EditionBytes().Header("NcZ", 1, 0).bytes;
    const std::string damaged = EditionBytes().Header("NcX", 1, 1).U32(99).Text("a").bytes;
    for (const std::string &bytes : {foreign, damaged})
    {
        ASSERT_TRUE(WriteData("Resources/Textures/Rock.edf", bytes));
        Resource *rock = NewTexture("Rock");
        ASSERT_NE(rock, nullptr);
        // The result is ignored because it differs between the two: the foreign file is refused,
        // while the damaged one loads with no entries.
        rock->LoadEditionData();
        EXPECT_EQ(rock->GetEditionData()->GetEntryCount(), 0u);
        // An empty table normally makes the save delete the file. Here that would destroy data the
        // reader did not understand, so the save fails and the bytes stay as they were.
        EXPECT_FALSE(rock->SaveEditionData());
        EXPECT_EQ(ReadData("Resources/Textures/Rock.edf"), bytes);

        // Once the table has entries of its own, the save writes them over the file.
        ASSERT_TRUE(rock->GetEditionData()->AddEntry(String("new")));
        ASSERT_TRUE(rock->SaveEditionData());
        EXPECT_FALSE(rock->GetEditionData()->HoldsUnreadFile());
        rock->GetEditionData()->RemoveEntry(String("new"));
        // The file now holds only what this table wrote, so emptying the table deletes it again.
        EXPECT_TRUE(rock->SaveEditionData());
        EXPECT_FALSE(FileUtils::FileExists(Path("Resources/Textures/Rock.edf")));

        // A load that finds no file leaves nothing to keep.
        ASSERT_TRUE(WriteData("Resources/Textures/Rock.edf", bytes));
        rock->LoadEditionData();
        ASSERT_TRUE(rock->GetEditionData()->HoldsUnreadFile());
        ASSERT_TRUE(FileUtils::DeleteFile(Path("Resources/Textures/Rock.edf")));
        // The flag was set by the load before. If a failed load left it standing, later saves of
        // an empty table would be refused for a file that no longer exists.
        EXPECT_FALSE(rock->LoadEditionData());
        EXPECT_FALSE(rock->GetEditionData()->HoldsUnreadFile());
        rock->Release();
    }
}
} // namespace
