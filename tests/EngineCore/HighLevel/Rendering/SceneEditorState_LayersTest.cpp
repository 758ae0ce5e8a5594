// SceneEditorState: object layers, and the editor settings record checked byte for byte,
// read back in every version and copied between states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// Little-endian record bytes, built field by field.
struct EditorRecordBytes
{
    // May contain zero bytes, so it is compared and copied by size and never as a C string.
    std::string bytes;

    // Each appender returns the object itself, so a record can be written as one chain in field
    // order.
    EditorRecordBytes &U8(u8 v)
    {
        bytes.push_back((char)v);
        return *this;
    }
    // The value is copied as it lies in memory, so the bytes are little-endian only on a
    // little-endian machine.
    EditorRecordBytes &U16(u16 v) { return Raw(&v, 2); }
    EditorRecordBytes &U32(u32 v) { return Raw(&v, 4); }
    EditorRecordBytes &F32(f32 v) { return Raw(&v, 4); }
    // A string is its length as 32 bits followed by the characters without a terminator: "ground"
    // takes 4 + 6 = 10 bytes.
    EditorRecordBytes &Text(const std::string &text)
    {
        U32((u32)text.size());
        bytes += text;
        return *this;
    }
    EditorRecordBytes &Raw(const void *p, size_t n)
    {
        bytes.append((const char *)p, n);
        return *this;
    }
    // Fields 4 to 20 with the values the tests store: grid 33 and 2.5, then the preferences.
    EditorRecordBytes &UpToFloatC(u8 version)
    {
        // The steps add up: version 0 appends nothing, version 1 appends 8 bytes, and version 4 or
        // higher appends all 42.
        if (version >= 1)
            U32(33).F32(2.5f);
        // These 26 bytes follow the order of the record, not that of the setters: float B (0.25)
        // is followed directly by float D (12), while float C comes only with version 4. Flags A
        // and D are not among them.
        if (version >= 2)
            F32(11.0f)
                .U32(0x11223344u)
                .U8(1)
                .U16(77)
                .F32(0.25f)
                .F32(12.0f)
                .U8(1)
                .U8(6)
                .U8(7)
                .U8(8)
                .U8(0)
                .U8(9)
                .U8(1);
        if (version >= 3)
            F32(0.75f);
        if (version >= 4)
            F32(0.125f);
        return *this;
    }
};

class SceneEditorStateLayersTest : public SceneEditorStateFixture
{
  protected:
    // A file in memory (opened for writing below the data path, never closed) whose cursor
    // is at the start of `bytes`.
    void Fill(File &file, const std::string &bytes)
    {
        // The running number gives each file its own name, so one test can hold several at once. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.OpenForWrite(Data("record" + std::to_string(++serial)).c_str(), true, 64));
        file.Append((u32)bytes.size(), bytes.data());
        file.SetCursor(0);
    }
    // Serialises a state into an empty file and returns all its bytes, so two states can be
    // compared by comparing strings.
    std::string Written(const SceneEditorState &from)
    {
        File file;
        Fill(file, "");
        EXPECT_TRUE(from.WriteSettings(file));
        return std::string((const char *)file.GetData(), file.GetSize());
    }

    int serial = 0;
};
} // namespace

TEST_F(SceneEditorStateLayersTest, NewLayerColours)
{
    // A state starts with layer 0, so the first added layer gets index 1 and seven adds give eight
    // layers.
    for (u32 i = 1; i < 8; ++i)
    {
        u16 index;
        ASSERT_TRUE(state->AddLayer(index));
        EXPECT_EQ(index, i);
    }
    // The colour depends on the layer's index, and layer 0 has one without ever being added.
    const u32 expected[8] = {0x575757FFu, 0x57CC57FFu, 0x5757CCFFu, 0x575700FFu,
                             0x577A8AFFu, 0x57EF8AFFu, 0x577AFFFFu, 0x577A33FFu};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(state->GetLayerColor(i), expected[i]) << "layer " << i;
    EXPECT_TRUE(state->GetLayerName(5).IsEmpty());
    EXPECT_EQ(state->GetLayerObjectCount(5), 0u);
}

TEST_F(SceneEditorStateLayersTest, SetColoursPassTheLightnessRule)
{
    // Colours near black are raised by 0x10 per channel and colours near white lowered by 0x10,
    // while those between stay: 0x0E becomes 0x1E, 0xE0 is kept, 0xEE becomes 0xDE. The lowest
    // byte always comes out as 0xFF here, whatever was passed in.
    const u32 cases[][2] = {
        {0x000000FFu, 0x101010FFu}, {0xFFFFFF80u, 0xEFEFEFFFu}, {0x336699FFu, 0x336699FFu},
        {0x0E0E0E00u, 0x1E1E1EFFu}, {0xE0E0E0FFu, 0xE0E0E0FFu}, {0xEEEEEEFFu, 0xDEDEDEFFu},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(state->SetLayerColor(0, c[0]));
        EXPECT_EQ(state->GetLayerColor(0), c[1]) << std::hex << c[0];
    }
    // Only layer 0 exists, so layer 1 is refused.
    EXPECT_FALSE(state->SetLayerColor(1, 0x336699FFu));
}

TEST_F(SceneEditorStateLayersTest, RemovingLayers)
{
    u16 index;
    for (u32 i = 0; i < 3; ++i)
        ASSERT_TRUE(state->AddLayer(index));
    // Each layer is named after its first index, so the names show later which layers moved.
    for (u32 i = 0; i < 4; ++i)
        state->SetLayerName(i, String(std::to_string(i).c_str()));
    state->SetCurrentLayer(2);
    // The current layer cannot be removed, and layer 9 does not exist, so the count stays at 4
    // after both calls.
    state->RemoveLayer(2);
    state->RemoveLayer(9);
    EXPECT_EQ(state->GetLayerCount(), 4);
    state->RemoveLayer(0);
    EXPECT_EQ(state->GetLayerCount(), 3);
    // The layers behind the removed one move down, and the current index follows its layer from 2
    // to 1: the name there is still "2".
    EXPECT_EQ(state->GetCurrentLayer(), 1);
    EXPECT_STREQ(state->GetLayerName(1).GetBuffer(), "2");
    // This takes out the layer named "3", which lies behind the current one, so the current index
    // needs no change.
    state->RemoveLayer(2);
    EXPECT_EQ(state->GetCurrentLayer(), 1);

    // Four layers, the current one 2: it alone stays, as layer 0.
    ASSERT_TRUE(state->AddLayer(index));
    ASSERT_TRUE(state->AddLayer(index));
    state->SetLayerName(2, String("current"));
    state->SetCurrentLayer(2);
    state->SetLayerLocked(2, true);
    state->RemoveAllLayersButCurrent();
    EXPECT_EQ(state->GetLayerCount(), 1);
    EXPECT_EQ(state->GetCurrentLayer(), 0);
    EXPECT_STREQ(state->GetLayerName(0).GetBuffer(), "current");
    // The lock moves to index 0 together with the name.
    EXPECT_TRUE(state->IsLayerLocked(0));
}

TEST_F(SceneEditorStateLayersTest, AccessorsOfALayerThatDoesNotExist)
{
    Object *member = Visible(0);
    ASSERT_TRUE(state->AddLayerObject(0, member));
    EXPECT_TRUE(state->GetLayerName(7).IsEmpty());
    // A missing layer answers with this fixed grey, so the colour alone does not tell whether a
    // layer exists.
    EXPECT_EQ(state->GetLayerColor(7), 0x808080FFu);
    EXPECT_EQ(state->GetLayerObjectCount(7), 0u);
    EXPECT_EQ(state->GetLayerObject(7, 0), nullptr);
    // Here the layer exists but has one member, so member index 1 is past its end and also gives
    // null.
    EXPECT_EQ(state->GetLayerObject(0, 1), nullptr);
    EXPECT_EQ(state->GetLayerObject(0, 0), member);
    EXPECT_FALSE(state->IsLayerTagged(7));
    EXPECT_FALSE(state->IsLayerLocked(7));
    EXPECT_FALSE(state->SetLayerTagged(7, true));
    EXPECT_FALSE(state->SetLayerLocked(7, true));
    EXPECT_FALSE(state->SetLayerName(7, String("x")));
    EXPECT_FALSE(state->AddLayerObject(7, member));
    // A swap with a layer that does not exist changes nothing; a real one exchanges them.
    state->SetLayerName(0, String("first"));
    state->SwapLayers(0, 7);
    EXPECT_STREQ(state->GetLayerName(0).GetBuffer(), "first");
    u16 index;
    ASSERT_TRUE(state->AddLayer(index));
    state->SetLayerTagged(1, true);
    // Name, members, tag and colour must all change places. The colour 0x57CC57FF now at layer 0
    // is the one layer 1 was created with.
    state->SwapLayers(0, 1);
    EXPECT_STREQ(state->GetLayerName(1).GetBuffer(), "first");
    EXPECT_EQ(state->GetLayerObject(1, 0), member);
    EXPECT_TRUE(state->IsLayerTagged(0));
    EXPECT_EQ(state->GetLayerColor(0), 0x57CC57FFu);
}

TEST_F(SceneEditorStateLayersTest, TheSettingsRecordIsWrittenByteForByteAndReadBack)
{
    Object *a = Visible(0), *b = Visible(Object::kAttributeLight), *c = Visible(0);
    // Mode 14 is not stored as such: the record below holds 0 in its place, and the reading state
    // ends up in mode 0.
    state->editMode = 14;
    state->SetDisplayFlags(0x1234u);
    state->SetGridSize(33);
    state->SetGridSpacing(2.5f);
    state->SetPreferenceFloatA(11.0f);
    state->SetPreferenceColor(0x11223344u);
    // Flags A and D are 1 in a fresh state, so storing 0 makes sure that the values read back come
    // from the record.
    state->SetPreferenceFlagA(0);
    state->SetPreferenceFlagB(1);
    state->SetPreferenceCount(77);
    state->SetPreferenceFloatB(0.25f);
    state->SetPreferenceFloatC(0.125f);
    state->SetPreferenceFloatD(12.0f);
    state->SetPreferenceFlagC(1);
    state->SetPreferenceFlagD(0);
    state->SetPreferenceByteA(6);
    state->SetPreferenceByteB(7);
    state->SetPreferenceByteC(8);
    state->SetPreferenceFlagE(0);
    state->SetPreferenceByteD(9);
    state->SetPreferenceFlagF(1);
    state->SetPreferenceFloatE(0.75f);
    state->SetPreferenceFloatF(3.0f);
    state->SetPreferenceFloatG(4.0f);
    u16 added;
    ASSERT_TRUE(state->AddLayer(added));
    state->SetCurrentLayer(1);
    state->SetLayerName(0, String("ground"));
    state->SetLayerName(1, String("props"));
    state->SetLayerTagged(1, true);
    state->AddLayerObject(0, a);
    state->AddLayerObject(0, b);
    state->AddLayerObject(1, c);

    EditorRecordBytes expected;
    // The head is the version, the edit mode and the display flags, then the preferences, floats F
    // and G, the current layer and the number of layers, the last two as 16 bits. That is 1 + 4 +
    // 4 + 42 + 8 + 2 + 2 = 63 bytes.
    expected.U8(9).U32(0).U32(0x1234u).UpToFloatC(4).F32(3.0f).F32(4.0f).U16(1).U16(2);
    // A layer block is the name, the colour, a word of flags (1 for tagged, 2 for locked), the
    // number of members and their object IDs.
    expected.Text("ground").U32(0x575757FFu).U32(0).U32(2).U32(a->GetID()).U32(b->GetID());
    expected.Text("props").U32(0x57CC57FFu).U32(1).U32(1).U32(c->GetID());
    // Flags A and D come after the layers, at the very end, so they can be read only if each layer
    // block was consumed to its last byte.
    expected.U8(0).U8(0);
    const std::string written = Written(*state);
    EXPECT_EQ(written, expected.bytes);

    // A second state of the same scene reads the same settings, layers and members.
    SceneEditorState second;
    // The scene has to be set before reading, because members are stored as IDs and must be found
    // among its objects.
    second.SetScene(scene);
    File file;
    Fill(file, written);
    EXPECT_TRUE(second.ReadSettings(file));
    EXPECT_EQ(file.GetRemaining(), 0u);
    EXPECT_EQ(second.GetEditMode(), 0u);
    // Reading switches on bit 0x200000 in addition to the stored flags: 0x1234 becomes 0x201234.
    // The next line takes it off again, or the second record would differ from the first.
    EXPECT_EQ(second.GetDisplayFlags(), 0x201234u);
    second.SetDisplayFlags(0x1234u);
    EXPECT_EQ(second.GetLayerCount(), 2);
    EXPECT_EQ(second.GetLayerObject(0, 1), b);
    EXPECT_EQ(second.GetLayerObject(1, 0), c);
    EXPECT_TRUE(second.IsLayerTagged(1));
    // Gives the second state the same mode as the first, which must again be written as 0.
    second.editMode = 14;
    EXPECT_EQ(Written(second), written);
}

TEST_F(SceneEditorStateLayersTest, OlderRecordsReadTheFieldsTheirVersionHas)
{
    Object *member = Visible(0);
    struct Case
    {
        // The version is the first byte of the record and decides which fields are expected after
        // it. Fields a version lacks must keep the values of a fresh state: grid size 20, count
        // 50, float E 0.01 and float C 0.5.
        u8 version;
        bool preferencesTo2, floatE, floatC, layers, floatsFG;
    } cases[] = {
        {0, false, false, false, false, false},
        {4, true, true, true, false, false},
        {5, true, true, true, true, false},
        {6, true, true, true, true, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE("version " + std::to_string(c.version));
        EditorRecordBytes record;
        // None of these records holds floats F and G or the two closing flags, so those are
        // checked against their defaults in each case.
        record.U8(c.version).U32(3).U32(0x10u).UpToFloatC(c.version);
        // One locked layer with one member. Its black goes through the same lightness rule as
        // SetLayerColor and arrives as 0x101010FF.
        if (c.layers)
            record.U16(0).U16(1).Text("only").U32(0x000000FFu).U32(2).U32(1).U32(member->GetID());
        SceneEditorState read;
        read.SetScene(scene);
        File file;
        Fill(file, record.bytes);
        EXPECT_TRUE(read.ReadSettings(file));
        EXPECT_EQ(file.GetRemaining(), 0u);
        // Mode 3 is taken over as stored, unlike mode 14 in the test above.
        EXPECT_EQ(read.GetEditMode(), 3u);
        EXPECT_EQ(read.GetDisplayFlags(), 0x200010u);
        EXPECT_EQ(read.GetGridSize(), c.version >= 1 ? 33u : 20u);
        EXPECT_EQ(read.GetPreferenceCount(), c.preferencesTo2 ? 77 : 50);
        EXPECT_EQ(read.GetPreferenceFloatE(), c.floatE ? 0.75f : 0.01f);
        EXPECT_EQ(read.GetPreferenceFloatC(), c.floatC ? 0.125f : 0.5f);
        EXPECT_EQ(read.GetPreferenceFloatF(), 0.0f);
        EXPECT_EQ(read.GetPreferenceFloatG(), 10.0f);
        EXPECT_EQ(read.GetPreferenceFlagA(), 1);
        EXPECT_EQ(read.GetPreferenceFlagD(), 1);
        EXPECT_STREQ(read.GetLayerName(0).GetBuffer(), c.layers ? "only" : "");
        EXPECT_EQ(read.GetLayerColor(0), c.layers ? 0x101010FFu : 0x575757FFu);
        EXPECT_EQ(read.GetLayerObjectCount(0), c.layers ? 1u : 0u);
        EXPECT_TRUE(read.IsLayerLocked(0) == c.layers);
    }
}

TEST_F(SceneEditorStateLayersTest, ReadingAddsToTheStateAndSkipsUnknownMembers)
{
    Object *kept = Visible(0), *filed = Visible(0), *extra = Visible(0);
    state->AddLayerObject(0, kept);
    u16 index;
    ASSERT_TRUE(state->AddLayer(index));
    state->SetLayerName(1, String("mine"));

    EditorRecordBytes record;
    record.U8(5).U32(0).U32(0).UpToFloatC(4).U16(0).U16(2);
    // The first block goes into the existing layer 0 and adds to its members. 0xDEAD stands for an
    // ID the scene does not have, so of the two listed members only one arrives.
    record.Text("zero").U32(0x336699FFu).U32(0).U32(2).U32(filed->GetID()).U32(0xDEADu);
    record.Text("two").U32(0x336699FFu).U32(0).U32(1).U32(extra->GetID());
    File file;
    Fill(file, record.bytes);
    EXPECT_TRUE(state->ReadSettings(file));
    // The second block becomes a new layer behind "mine" and does not overwrite index 1: two
    // layers before, three after.
    ASSERT_EQ(state->GetLayerCount(), 3);
    EXPECT_EQ(state->GetLayerObjectCount(0), 2u);
    EXPECT_EQ(state->GetLayerObject(0, 0), kept);
    EXPECT_EQ(state->GetLayerObject(0, 1), filed);
    EXPECT_STREQ(state->GetLayerName(1).GetBuffer(), "mine");
    EXPECT_STREQ(state->GetLayerName(2).GetBuffer(), "two");
    EXPECT_EQ(state->GetLayerObject(2, 0), extra);

    // The copy skips a member its scene no longer holds and takes colours as they are.
    extra->AddRef();
    // The reference taken above keeps the object alive after the scene lets go of it, since
    // `state` still lists it in layer 2. It is given back at the end of the test.
    ASSERT_TRUE(scene->RemoveObject(extra, true));
    // Written straight into the layer because SetLayerColor would turn black into 0x101010FF. The
    // copy has to keep the zero, whereas reading a record adjusts the colour.
    state->layers.items[2].color = 0x00000000u;
    state->SetGridSize(44);
    SceneEditorState copy;
    copy.SetScene(scene);
    copy.CopySettingsFrom(*state);
    EXPECT_EQ(copy.GetGridSize(), 44u);
    ASSERT_EQ(copy.GetLayerCount(), 3);
    EXPECT_EQ(copy.GetLayerObjectCount(0), 2u);
    EXPECT_EQ(copy.GetLayerObject(0, 1), filed);
    EXPECT_STREQ(copy.GetLayerName(1).GetBuffer(), "mine");
    EXPECT_EQ(copy.GetLayerObjectCount(2), 0u);
    EXPECT_EQ(copy.GetLayerColor(2), 0x00000000u);
    extra->Release();
}

TEST_F(SceneEditorStateLayersTest, CopyingAStateOntoItselfChangesNothing)
{
    Object *member = Visible(0);
    ASSERT_TRUE(state->AddLayerObject(0, member));
    u16 index;
    ASSERT_TRUE(state->AddLayer(index));
    state->SetLayerName(index, String("second"));
    // The same object may be a member of two layers.
    ASSERT_TRUE(state->AddLayerObject(index, member));
    state->SetGridSize(7);
    // Source and target are the same here, so a copy that cleared the target first would lose the
    // layers, and one that appended would double them. Comparing whole records catches both.
    const std::string before = Written(*state);
    state->CopySettingsFrom(*state);
    EXPECT_EQ(Written(*state), before);
    EXPECT_EQ(state->GetLayerCount(), 2);
    EXPECT_EQ(state->GetLayerObjectCount(0), 1u);
}

TEST_F(SceneEditorStateLayersTest, DamagedRecordsStopWhereTheirBytesEnd)
{
    Object *member = Visible(0);
    EditorRecordBytes whole;
    whole.U8(9).U32(2).U32(0).UpToFloatC(4).F32(3.0f).F32(4.0f).U16(0).U16(1);
    whole.Text("l").U32(0x336699FFu).U32(0).U32(1).U32(member->GetID()).U8(0).U8(0);
    // Cut inside the preferences: what came before is kept, the rest stays.
    {
        SceneEditorState read;
        read.SetScene(scene);
        File file;
        // 21 bytes are the version, mode and flags (9), the grid (8) and float A (4), so the cut
        // falls exactly before the preference colour.
        Fill(file, whole.bytes.substr(0, 21));
        EXPECT_FALSE(read.ReadSettings(file));
        EXPECT_EQ(read.GetGridSize(), 33u);
        EXPECT_EQ(read.GetPreferenceFloatA(), 11.0f);
        EXPECT_EQ(read.GetPreferenceCount(), 50);
    }
    // A member count beyond the bytes left reads no member.
    {
        EditorRecordBytes lying;
        // 0x40000000 members of 4 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic, so a
        // size check done in u32 would let this count pass. Only one ID really follows, and even
        // that one must not be taken.
        lying.U8(5).U32(0).U32(0).UpToFloatC(4).U16(0).U16(1).Text("l").U32(0).U32(0).U32(0x40000000u);
        lying.U32(member->GetID());
        SceneEditorState read;
        read.SetScene(scene);
        File file;
        Fill(file, lying.bytes);
        EXPECT_FALSE(read.ReadSettings(file));
        EXPECT_EQ(read.GetLayerObjectCount(0), 0u);
    }
    // A block whose layer cannot be added is read to its end and dropped.
    {
        EditorRecordBytes two;
        two.U8(9).U32(0).U32(0).UpToFloatC(4).F32(3.0f).F32(4.0f).U16(0).U16(2);
        // Block "a" needs no new layer because it goes into layer 0; block "b" is the one that
        // needs an add.
        two.Text("a").U32(0).U32(0).U32(0);
        two.Text("b").U32(0).U32(0).U32(1).U32(member->GetID());
        two.U8(0).U8(0);
        SceneEditorState read;
        read.SetScene(scene);
        // Layer indices are 16-bit: a full list takes no further layer.
        u16 index;
        // Adds until it is refused, which leaves 65535 layers with indices 0 to 65534.
        while (read.AddLayer(index))
            ;
        const u16 before = read.GetLayerCount();
        EXPECT_EQ(before, 0xFFFF);
        File file;
        Fill(file, two.bytes);
        // A layer that finds no room is not an error, so the read still succeeds.
        EXPECT_TRUE(read.ReadSettings(file));
        EXPECT_EQ(read.GetLayerCount(), before);
        EXPECT_EQ(file.GetRemaining(), 0u);
        // Both flags default to 1, so the zeros prove that block "b" was consumed, including its
        // member ID, and that the last two bytes were read from the right place.
        EXPECT_EQ(read.GetPreferenceFlagA(), 0);
        EXPECT_EQ(read.GetPreferenceFlagD(), 0);
    }
}
