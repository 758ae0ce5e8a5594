// ResourceReferenceTable: keys, the rebuild from the game's model files and the name block.
#include "EngineCore/Kernel/ResourceReferenceTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

namespace
{
// Binds a table to a new game for each test. The helpers pass model files and name blocks through
// real files below the data path, so the tests can compare and forge exact bytes.
class ResourceReferenceTableTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        table.SetGame(game);
    }
    void TearDown() override
    {
        // The game goes before the base fixture is torn down, the reverse of SetUp. The table is a
        // member, so it is destroyed later still, when its game has already been released.
        game->Release();
        KernelFixture::TearDown();
    }
    // Writes "Models/<name>.mdo" listing the references, of version 6.
    bool WriteModel(const std::string &name, const std::vector<std::pair<u8, std::string>> &references,
                    const std::string &signature = "NcX", u8 version = 6)
    {
        // After the header comes one chunk with a 32-bit count and, for each reference, a type
        // byte and a name; a zero and an empty chunk follow. Signature and version are parameters
        // so that a test can write a file the rebuild must turn down.
        FileBytes file;
        file.Text(signature).U32(0).Byte(version).Byte(0).Raw(std::string(2, '\0'));
        file.BeginChunk().U32((u32)references.size());
        for (const auto &reference : references)
            file.Byte(reference.first).Text(reference.second);
        file.EndChunk().U32(0).BeginChunk().EndChunk();
        return WriteData("Models/" + name + ".mdo", file.bytes);
    }
    size_t RebuildLines(int count) const
    {
        // Counting the line, rather than looking for it, also catches a rebuild that reports
        // twice. The number is that of distinct keys, not of models.
        return LogCapture::Count(log.messages,
                                 "Rebuilt implicit resources references (" + std::to_string(count) + ")");
    }
    // A file below the data path written by the table, then read back in.
    std::string SaveNames(const ResourceReferenceTable &from)
    {
        File file;
        EXPECT_TRUE(file.OpenForWrite(Data("names.bin").c_str(), true, 64));
        const bool saved = from.SaveNames(file);
        if (!saved)
        {
            EXPECT_EQ(file.GetSize(), 0u) << "a refused save writes nothing";
        }
        EXPECT_TRUE(file.Close());
        // The saved blocks begin with the version byte 1, so the word "refused" cannot be mistaken
        // for one.
        return saved ? ReadData("names.bin") : "refused";
    }
    bool LoadNames(ResourceReferenceTable &into, const std::string &bytes)
    {
        // Uses the same file name as SaveNames, so the given bytes take the place of an earlier
        // save. The result is the table's own verdict; trouble with the file fails the test
        // separately.
        EXPECT_TRUE(WriteData("names.bin", bytes));
        File file;
        EXPECT_TRUE(file.OpenForRead(Data("names.bin").c_str(), true, " ", true, 0, false));
        const bool loaded = into.LoadNames(file);
        file.Close();
        return loaded;
    }
    static std::vector<std::string> Names(const ResourceReferenceTable &from)
    {
        std::vector<std::string> names;
        for (u32 i = 0; i < from.GetNameCount(); ++i)
            names.push_back(from.GetNameAt(i).GetBuffer());
        return names;
    }

    Game *game = nullptr;
    ResourceReferenceTable table;
};
} // namespace

TEST_F(ResourceReferenceTableTest, KeysPrintTheTypeAsTheFormatDoes)
{
    // The type is printed as printf's "%#.8x" would: eight hex digits, with the 0x prefix left out
    // for zero. That is why type 0 gives a key two characters shorter.
    EXPECT_STREQ(ResourceReferenceTable::MakeKey(12, String("Hit")).GetBuffer(), "0x0000000c##Hit");
    EXPECT_STREQ(ResourceReferenceTable::MakeKey(0, String("Hit")).GetBuffer(), "00000000##Hit");
    EXPECT_STREQ(ResourceReferenceTable::MakeKey(255, String()).GetBuffer(), "0x000000ff##");
    const std::string longName(3000, 'n');
    // The 12 is ten characters for "0x00000001" and two for "##".
    EXPECT_EQ(ResourceReferenceTable::MakeKey(1, String(longName.c_str())).GetCharCount(), 12u + 3000u)
        << "a long name is kept whole";
}

TEST_F(ResourceReferenceTableTest, RebuildReadsEveryReferencedModelOnce)
{
    EXPECT_FALSE(table.IsReferenced(12, String("Hit")));
    ASSERT_TRUE(WriteModel("Crate", {{12, "Hit"}, {1, "Wood"}}));
    ASSERT_TRUE(WriteModel("Barrel", {{1, "Wood"}, {1, "Metal"}}));
    ASSERT_TRUE(WriteModel("Old", {{1, "Ancient"}}, "NcX", 5));
    ASSERT_TRUE(WriteModel("Bad", {{1, "Broken"}}, "xxx"));
    // The missing, outdated and malformed models stand between the two good ones, so a rebuild
    // that gave up at the first failure would never reach Barrel and its Metal.
    for (const char *model : {"Crate", "Missing", "Old", "Bad", "Barrel"})
        game->AddModelReference(String(model));

    table.Rebuild();
    EXPECT_TRUE(table.IsReferenced(12, String("Hit")));
    // The type is part of the key, so the same name under another type does not match.
    EXPECT_FALSE(table.IsReferenced(13, String("Hit")));
    EXPECT_TRUE(table.IsReferenced(1, String("Metal")));
    EXPECT_FALSE(table.IsReferenced(1, String("Ancient"))) << "version 5 lists nothing";
    EXPECT_FALSE(table.IsReferenced(1, String("Broken")));
    EXPECT_EQ(table.GetReferenceCount(), 3u) << "Wood, named by two models, is one key";
    EXPECT_EQ(RebuildLines(3), 1u);
    EXPECT_TRUE(log.Logged(kLogGame, "Rebuilt implicit resources references (3)"));

    // A rebuild starts from an empty table.
    log.Clear();
    // Without Crate only Barrel's two keys remain. Wood stays because Barrel names it too; Hit
    // came from Crate alone.
    game->RemoveModelReference(String("Crate"));
    table.Rebuild();
    EXPECT_FALSE(table.IsReferenced(12, String("Hit")));
    EXPECT_EQ(RebuildLines(2), 1u);
}

TEST_F(ResourceReferenceTableTest, RebuildWithoutModelsOrOwner)
{
    // A game without models is still a rebuild and reports zero, unlike a table without a game,
    // which is emptied silently further down.
    table.Rebuild();
    EXPECT_EQ(RebuildLines(0), 1u);

    ASSERT_TRUE(WriteModel("Crate", {{12, "Hit"}}));
    game->AddModelReference(String("Crate"));
    table.Rebuild();
    ASSERT_TRUE(table.IsReferenced(12, String("Hit")));
    // Cleared here so that the final check sees only what the rebuild without a game logs.
    log.Clear();
    table.SetGame(nullptr);
    table.Rebuild();
    EXPECT_FALSE(table.IsReferenced(12, String("Hit"))) << "emptied";
    EXPECT_TRUE(log.messages.empty()) << "and nothing said";
}

TEST_F(ResourceReferenceTableTest, NameListEdits)
{
    EXPECT_TRUE(table.AddName(String("b")));
    EXPECT_TRUE(table.InsertNameAt(0, String("a")));
    // Index 2 equals the count at this point, so this insert appends "d"; the next one at 2 pushes
    // "d" back and gives a, b, c, d.
    EXPECT_TRUE(table.InsertNameAt(2, String("d")));
    EXPECT_TRUE(table.InsertNameAt(2, String("c")));
    EXPECT_FALSE(table.InsertNameAt(9, String("z"))) << "no place past the end";
    EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "b", "c", "d"}));
    // With four names, index 4 is one past the last and the removal does nothing; index 1 then
    // takes out "b".
    table.RemoveNameAt(4);
    table.RemoveNameAt(1);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "c", "d"}));
    table.ClearNames();
    EXPECT_EQ(table.GetNameCount(), 0u);
}

TEST_F(ResourceReferenceTableTest, NameBlocksSaveAndLoad)
{
    // An empty list still saves its version and count bytes. The explicit length 2 is needed
    // because a plain literal would end at the zero byte.
    EXPECT_EQ(SaveNames(table), std::string("\x01\x00", 2));

    table.AddName(String("Hit"));
    table.AddName(String(""));
    const std::string block = SaveNames(table);
    EXPECT_EQ(block, FileBytes().Byte(1).Byte(2).Text("Hit").Text("").bytes);

    ResourceReferenceTable other;
    other.AddName(String("x"));
    other.AddName(String("y"));
    EXPECT_TRUE(LoadNames(other, FileBytes().Byte(7).Byte(2).Text("Hit").Text("").bytes));
    EXPECT_EQ(Names(other), (std::vector<std::string>{"x", "y", "Hit", ""}))
        << "appended; the version is ignored";

    // A count that the bytes cannot hold is refused before anything is read.
    ResourceReferenceTable refused;
    // The 5 bytes in the message are what follows the version and count bytes, far too few for 200
    // names.
    EXPECT_FALSE(LoadNames(refused, FileBytes().Byte(1).Byte(200).Text("a").bytes));
    EXPECT_EQ(refused.GetNameCount(), 0u);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Name list of 200 names in 5 bytes: not read"));
    // Here the count of one is plausible, but the name claims 50 characters and none follow.
    EXPECT_FALSE(LoadNames(refused, FileBytes().Byte(1).Byte(1).U32(50).bytes)) << "name past the end";

    // 255 names fit the count byte; 256 are refused and nothing is written.
    ResourceReferenceTable many;
    for (int i = 0; i < 255; ++i)
        many.AddName(String("n"));
    // Two header bytes, then five for each one-letter name: 2 + 255 * 5 = 1277. The 256th name can
    // still be added; the limit applies only when saving.
    EXPECT_EQ(SaveNames(many).size(), 2u + 255u * 5u);
    many.AddName(String("n"));
    EXPECT_EQ(SaveNames(many), "refused");
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Cannot save 256 names: a name list holds at most 255"));
}

TEST_F(ResourceReferenceTableTest, TheGameOwnsAGivenTable)
{
    ResourceReferenceTable *owned = QEL_NEW(ResourceReferenceTable, kMemResources);
    ASSERT_NE(owned, nullptr);
    // SetGame linked the fixture's table to the game in one direction only, so the game has no
    // table until it is given one.
    EXPECT_EQ(game->GetResourceReferenceTable(), nullptr);
    game->SetResourceReferenceTable(owned);
    EXPECT_EQ(game->GetResourceReferenceTable(), owned);
    // The game's release destroys it (the leak check would see it otherwise).
}
