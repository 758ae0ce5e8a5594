// SoundBank: the bank file's two layouts, the mapping's references and limit, and the
// bounds a hostile file meets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
std::string U32(u32 v)
{
    return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}
std::string Text(const std::string &s)
{
    return U32((u32)s.size()) + s;
}

class SoundBankTest : public KernelSoundFixture
{
  protected:
    void SetUp() override
    {
        KernelSoundFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const std::string wav = TestTempDir::ReadFile(SoundTest::Fixture("tone-22050.wav"));
        for (const char *name : {"a", "c", "x", "y"})
            ASSERT_TRUE(WriteResource("Sounds", name, "snd", wav));
    }
    // A bank file: version 0 and 1 records hold a name, later ones an index and a name.
    bool WriteBank(const std::string &name, u8 version,
                   const std::vector<std::pair<u32, std::string>> &records, u32 count = 0xFFFFFFFFu)
    {
        return WriteResource("SoundBanks", name, "snb", BankBytes(version, records, count));
    }
    static std::string BankBytes(u8 version, const std::vector<std::pair<u32, std::string>> &records,
                                 u32 count = 0xFFFFFFFFu)
    {
        std::string bytes = Header("NcX", version) + U32(count == 0xFFFFFFFFu ? (u32)records.size() : count);
        for (const auto &r : records)
            bytes += (version >= 2 ? U32(r.first) : std::string()) + Text(r.second);
        return bytes;
    }
    SNDSound *Sound(const char *name)
    {
        return static_cast<SNDSound *>(factory->FindResource(kResourceSound, String(name)));
    }
};
} // namespace

TEST_F(SoundBankTest, BothLayoutsMapTheirIndices)
{
    ASSERT_TRUE(WriteBank("v1", 1, {{0, "a"}, {0, ""}, {0, "c"}}));
    SoundBank *v1 = Get<SoundBank>(kResourceSoundBank, "v1");
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->GetSoundCount(), 2u);
    EXPECT_EQ(v1->GetSound(0), Sound("a"));
    EXPECT_EQ(v1->GetSound(1), nullptr);
    EXPECT_EQ(v1->GetSound(2), Sound("c"));
    EXPECT_NE(Sound("a"), nullptr);
    EXPECT_EQ(v1->GetSoundIndexLimit(), 3u);

    ASSERT_TRUE(WriteBank("v2", 2, {{7, "x"}, {2, "y"}}));
    SoundBank *v2 = Get<SoundBank>(kResourceSoundBank, "v2");
    ASSERT_NE(v2, nullptr);
    ASSERT_EQ(v2->GetSoundCount(), 2u);
    EXPECT_EQ(v2->GetIndexAt(0), 2u);
    EXPECT_EQ(v2->GetIndexAt(1), 7u);
    EXPECT_EQ(v2->GetSound(7), Sound("x"));
    EXPECT_EQ(v2->GetSoundIndexLimit(), 8u);
    // Saved back in index order.
    EXPECT_TRUE(v2->Save());
    EXPECT_FALSE(v2->IsModified());
    EXPECT_EQ(ReadData("Resources/SoundBanks/v2.snb"), BankBytes(2, {{2, "y"}, {7, "x"}}));

    // A version above 2 reads as version 2.
    ASSERT_TRUE(WriteBank("v3", 3, {{5, "a"}}));
    SoundBank *v3 = Get<SoundBank>(kResourceSoundBank, "v3");
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(v3->GetSound(5), Sound("a"));

    ASSERT_TRUE(WriteBank("empty", 2, {}));
    SoundBank *empty = Get<SoundBank>(kResourceSoundBank, "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSoundIndexLimit(), 0u);
    for (SoundBank *bank : {v1, v2, v3, empty})
        bank->Release();
}

TEST_F(SoundBankTest, ReferencesToTheSounds)
{
    // The later record of index 1 replaces the earlier one, whose sound goes; "missing"
    // cannot be loaded and leaves index 4 unmapped.
    ASSERT_TRUE(WriteBank("b", 2, {{1, "a"}, {3, "y"}, {1, "c"}, {4, "missing"}}));
    SoundBank *bank = Get<SoundBank>(kResourceSoundBank, "b");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetSound(1), Sound("c"));
    EXPECT_EQ(Sound("a"), nullptr) << "released by the replacement";
    EXPECT_EQ(bank->GetSound(4), nullptr);
    EXPECT_EQ(bank->GetSoundIndexLimit(), 4u);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not load resource 'missing'"));

    // Loaded again: still one reference per sound, held by the bank.
    ASSERT_TRUE(bank->Reload());
    ASSERT_TRUE(bank->Reload());
    EXPECT_EQ(Sound("c")->GetRefCount(), 1u);
    EXPECT_EQ(Sound("y")->GetRefCount(), 1u);

    ResourceReferenceList list;
    EXPECT_FALSE(bank->GetReferencedResources(kResourceSoundBank, list, false));
    EXPECT_EQ(list.count, 0u);
    EXPECT_TRUE(bank->GetReferencedResources(Resource::kAllTypes, list, false));
    ASSERT_EQ(list.count, 2u);
    EXPECT_STREQ(list.items[0].name.GetBuffer(), "c");
    EXPECT_STREQ(list.items[1].name.GetBuffer(), "y");
    EXPECT_FALSE(bank->GetReferencedResources(kResourceSound, list, false)) << "listed already";

    // Setting in code: null unmaps, the limit follows.
    SNDSound *y = Sound("y");
    EXPECT_TRUE(bank->SetSound(3, nullptr));
    EXPECT_EQ(bank->GetSoundIndexLimit(), 2u);
    EXPECT_EQ(Sound("y"), nullptr);
    (void)y;
    bank->Release();
    EXPECT_EQ(Sound("c"), nullptr) << "the bank's reference was the last";
}

// The bank's sounds load as every sound does: one of more channels than the device plays
// is refused, and its index stays unmapped instead of playing garbled.
TEST_F(SoundBankTest, ASoundOfMoreChannelsThanTheDevicePlaysLeavesItsIndexUnmapped)
{
    for (u32 channels : {1u, 2u, 6u})
    {
        const std::string ogg = SoundTest::EncodeVorbis(channels, 22050, 0.25f);
        ASSERT_FALSE(ogg.empty());
        ASSERT_TRUE(WriteResource("Sounds", "ogg" + std::to_string(channels), "snd", ogg));
    }
    ASSERT_TRUE(WriteBank("b", 2, {{0, "ogg1"}, {1, "ogg6"}, {2, "ogg2"}}));
    SoundBank *bank = Get<SoundBank>(kResourceSoundBank, "b");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetSound(0), Sound("ogg1"));
    EXPECT_EQ(bank->GetSound(1), nullptr);
    EXPECT_EQ(bank->GetSound(2), Sound("ogg2"));
    EXPECT_NE(Sound("ogg2"), nullptr);
    EXPECT_TRUE(log.Logged(
        kLogLoadSave, "Sound 'ogg6': it has 6 channels, more than sound devices play: it is not loaded"));
    bank->Release();
}

TEST_F(SoundBankTest, AHostileFileCannotForceLargeTables)
{
    // A count beyond the bytes present reads no record; an index above the bound is skipped.
    std::string shortFile = BankBytes(2, {{0, "a"}}, 1000000);
    ASSERT_TRUE(WriteResource("SoundBanks", "short", "snb", shortFile));
    ASSERT_TRUE(WriteBank("far", 2, {{SoundBank::kMaxSoundIndex + 1, "a"}, {0xFFFFFFFFu, "c"}, {3, "x"}}));
    SoundBank *shortBank = Get<SoundBank>(kResourceSoundBank, "short");
    ASSERT_NE(shortBank, nullptr);
    EXPECT_EQ(shortBank->GetSoundCount(), 0u);
    EXPECT_EQ(shortBank->GetSoundIndexLimit(), 0u);
    SoundBank *far = Get<SoundBank>(kResourceSoundBank, "far");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->GetSoundCount(), 1u);
    EXPECT_EQ(far->GetSoundIndexLimit(), 4u);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Sound bank 'far': sound index 65536 is out of range"));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Sound bank 'short' holds fewer records than it counts"));
    shortBank->Release();
    far->Release();
}
