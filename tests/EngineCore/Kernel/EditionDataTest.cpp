// EditionData: key order, entries, typed values and their payload views.
#include "EngineCore/HighLevel/Rendering/EditionData.h"

#include "EditionDataFixture.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "KernelFixture.h"

namespace
{
// The tests drive an EditionData table through its public calls: a key goes in with AddEntry,
// SetValue then gives it a typed value, and GetValue, FindValue or GetValueAt read that value
// back. Sorted keys, the kind of each value and the modified flag are the state they watch. Calls
// that must change nothing are checked against a flag cleared beforehand by SaveToClearFlag, or
// against output variables filled beforehand with known values. Memory::FailNextAllocations makes
// chosen allocations fail to show that keys and values stay paired.
class EditionDataTest : public KernelFixture
{
  protected:
    // A table whose modified flag is clear again: saved once.
    void SaveToClearFlag(EditionData &table)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with the flag still set and its later flag checks fail as well.
        ASSERT_TRUE(table.Save(String(Data("flag.edf").c_str())));
        ASSERT_FALSE(table.IsModified());
    }
};

TEST_F(EditionDataTest, KeysSortByStoredLengthThenBytes)
{
    EditionData table;
    EXPECT_EQ(table.GetHeaderKind(), 3) << "the kernel's default resource header kind";
    // The keys go in unsorted so that the order must come from the table. Length decides first:
    // "c" comes before "Ab" although 'A' is the smaller byte. Bytes decide among equal lengths, so
    // "Ab" (0x41) comes before "aa" (0x61), and the empty key leads.
    for (const char *key : {"b", "aa", "", "ab", "Ab", "c", "bbb"})
        ASSERT_TRUE(table.AddEntry(String(key))) << key;
    EXPECT_EQ(EditionKeys(table), (std::vector<std::string>{"", "b", "c", "Ab", "aa", "ab", "bbb"}));
    EXPECT_EQ(table.GetEntryCount(), 7u);
    EXPECT_TRUE(table.IsModified());

    // The default is back at 3 before the kind is checked, so the 1 found in the second table
    // shows that the kind was taken at construction and not looked up later.
    ResourceContext::Get().defaultHeaderKind = 1;
    EditionData other;
    ResourceContext::Get().defaultHeaderKind = 3;
    EXPECT_EQ(other.GetHeaderKind(), 1);
}

TEST_F(EditionDataTest, ThousandsOfKeysStaySortedWithTheirValues)
{
    // Past 1,024 entries the table grows its arrays itself.
    EditionData table;
    const u32 count = 3000;
    for (u32 i = 0; i < count; ++i)
    {
        // 1237 and 3000 share no factor, so n takes each value from 0 to 2999 once, in scattered
        // order: 0, 1237, 2474, then 3711 - 3000 = 711. A repeated n would make AddEntry return
        // false. The largest product, 2999 * 1237, fits easily in 32 bits.
        const u32 n = (i * 1237u) % count;
        const String key(String::FromUInt(n));
        ASSERT_TRUE(table.AddEntry(key));
        ASSERT_TRUE(table.SetValue(key, n));
    }
    ASSERT_EQ(table.GetEntryCount(), count);
    // Strictly less than zero also rules out two equal neighbours. Shorter keys sort first, so
    // these decimal keys end up in numeric order, "9" before "10".
    for (u32 i = 1; i < count; ++i)
        EXPECT_LT(HashTableKey<String>::Compare(table.GetKeyAt(i - 1), table.GetKeyAt(i)), 0) << i;
    for (u32 i = 0; i < count; ++i)
    {
        // The expected number is parsed from the key itself, so a value that slipped to a
        // neighbouring key during an insert or a growth shows up here.
        u32 n = 0;
        ASSERT_TRUE(table.GetKeyAt(i).ToUInt(&n));
        EXPECT_EQ(table.GetValueAt(i).GetUInt32(), n) << i;
    }
}

TEST_F(EditionDataTest, AddingAPresentKeyChangesNothing)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("k")));
    EXPECT_EQ(table.FindValue(String("k"))->GetKind(), kEditionNone) << "a fresh key holds no value";
    ASSERT_TRUE(table.SetValue(String("k"), u32(7)));
    // The add before this left the flag set. It has to be cleared first, or the check after the
    // refused add would prove nothing.
    SaveToClearFlag(table);

    EXPECT_FALSE(table.AddEntry(String("k")));
    EXPECT_FALSE(table.IsModified());
    EXPECT_EQ(table.FindValue(String("k"))->GetUInt32(), 7u);
    EXPECT_EQ(table.GetEntryCount(), 1u);
}

TEST_F(EditionDataTest, AbsentKeysAreNeitherSetNorRead)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("there")));
    SaveToClearFlag(table);
    // Both outputs start with values the table does not hold, so a getter that wrote to them
    // before finding the key missing would be caught.
    u32 number = 99;
    String text("unchanged");
    EXPECT_FALSE(table.SetValue(String("missing"), u32(1)));
    EXPECT_FALSE(table.SetValue(String("missing"), String("x")));
    EXPECT_FALSE(table.GetValue(String("missing"), number));
    EXPECT_FALSE(table.GetValue(String("missing"), text));
    EXPECT_EQ(number, 99u);
    EXPECT_STREQ(text.GetBuffer(), "unchanged");
    EXPECT_EQ(table.GetEntryCount(), 1u);
    EXPECT_FALSE(table.IsModified());

    // Removing sets the flag whether or not the key was there.
    table.RemoveEntry(String("missing"));
    // The missing key took no entry with it; only the flag changed.
    EXPECT_EQ(EditionKeys(table), std::vector<std::string>{"there"});
    EXPECT_TRUE(table.IsModified());
    SaveToClearFlag(table);
    table.RemoveEntry(String("there"));
    EXPECT_EQ(table.GetEntryCount(), 0u);
    EXPECT_TRUE(table.IsModified());
}

TEST_F(EditionDataTest, ClearSetsTheFlagOnlyWhenThereWereEntries)
{
    EditionData table;
    table.Clear();
    EXPECT_FALSE(table.IsModified());
    ASSERT_TRUE(table.AddEntry(String("a")));
    ASSERT_TRUE(table.SetValue(String("a"), String("text")));
    SaveToClearFlag(table);
    table.Clear();
    EXPECT_TRUE(table.IsModified());
    EXPECT_EQ(table.GetEntryCount(), 0u);
    // An empty table can be saved too, and that clears the flag for the second Clear, which finds
    // no entries and must leave it clear.
    SaveToClearFlag(table);
    table.Clear();
    EXPECT_FALSE(table.IsModified());
}

TEST_F(EditionDataTest, EveryKindRoundTripsThroughTheSettersAndGetters)
{
    EditionData table;
    // The two fixture helpers work as a pair: the second looks for exactly what the first stored,
    // so a change to the keys or values of one must be made in the other.
    FillEveryEditionKind(table);
    ExpectEveryEditionKind(table);
}

TEST_F(EditionDataTest, ChangingKindReleasesTheOldPayload)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("k")));
    // A string long enough to take a buffer of its own; the sanitizer build shows a leak.
    ASSERT_TRUE(table.SetValue(String("k"), String(std::string(200, 'x').c_str())));
    // The value goes from string to number, then to a string array, then to a float array. The
    // String objects in the array must be destroyed before their storage is given up, not just
    // have their block freed. The checks here see only the resulting kind.
    ASSERT_TRUE(table.SetValue(String("k"), u32(5)));
    EXPECT_EQ(table.FindValue(String("k"))->GetKind(), kEditionUInt32);
    ASSERT_TRUE(table.SetValue(String("k"), *EditionArrayOf<String>({String("one"), String("two")})));
    ASSERT_TRUE(table.SetValue(String("k"), *EditionArrayOf<f32>({1.0f})));
    EXPECT_EQ(table.FindValue(String("k"))->GetKind(), kEditionFloatArray);
}

TEST_F(EditionDataTest, ArrayOfTheSameKindKeepsItsBlock)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("bytes")));
    EditionArray<u8> hundred;
    for (u32 i = 0; i < 100; ++i)
        hundred.Add(u8(i));
    ASSERT_TRUE(table.SetValue(String("bytes"), hundred));
    // This is a reference to the stored array, not a copy, so after the second SetValue it shows
    // the new contents. No key is added or removed while it is in use.
    const EditionArray<u8> &stored = table.FindValue(String("bytes"))->GetUInt8Array();
    const u8 *block = stored.items;
    ASSERT_EQ(stored.count, 100u);
    // Three bytes fit in the block that held a hundred, so the pointer must stay the same while
    // the count drops from 100 to 3.
    ASSERT_TRUE(table.SetValue(String("bytes"), *EditionArrayOf<u8>({9, 8, 7})));
    EXPECT_EQ(stored.items, block);
    EXPECT_EQ(EditionElements(stored), (std::vector<u8>{9, 8, 7}));

    // The getter empties the caller's array, keeping its block, and appends.
    EditionArray<u8> out;
    // Two elements go in and three come out, so the block can stay only because the array already
    // has room for a third. The result must be 9, 8, 7 and not 1, 2, 9, 8, 7.
    out.Add(1);
    out.Add(2);
    const u8 *outBlock = out.items;
    ASSERT_TRUE(table.GetValue(String("bytes"), out));
    EXPECT_EQ(out.items, outBlock);
    EXPECT_EQ(EditionElements(out), (std::vector<u8>{9, 8, 7}));
}

TEST_F(EditionDataTest, ScalarViewsReadTheLowBytesLittleEndian)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("wide")));
    ASSERT_TRUE(table.AddEntry(String("minus")));
    ASSERT_TRUE(table.SetValue(String("wide"), u32(0x89ABCDEFu)));
    ASSERT_TRUE(table.SetValue(String("minus"), s8(-1)));
    const EditionValue &wide = *table.FindValue(String("wide"));
    // Of 0x89ABCDEF the lowest byte is 0xEF and the lowest two are 0xCDEF. Signed views of the
    // same bits give 0xEF as 239 - 256 = -17 and 0xCDEF as 52719 - 65536 = -12817.
    EXPECT_EQ(wide.GetUInt8(), 0xEF);
    EXPECT_EQ(wide.GetInt16(), s16(0xCDEF));
    EXPECT_EQ(wide.GetInt8(), s8(0xEF));
    // -1 is stored as the byte 0xFF, which reads as 255 without a sign.
    EXPECT_EQ(table.FindValue(String("minus"))->GetUInt8(), 255);
    u16 low = 0;
    ASSERT_TRUE(table.GetValue(String("wide"), low)) << "scalar getters do not compare kinds";
    EXPECT_EQ(low, 0xCDEF);
}

TEST_F(EditionDataTest, StringsAndArraysAreNeverReadFromAnotherKind)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("number")));
    ASSERT_TRUE(table.AddEntry(String("text")));
    ASSERT_TRUE(table.SetValue(String("number"), u32(0x12345678u)));
    ASSERT_TRUE(table.SetValue(String("text"), String("stone")));
    String text("unchanged");
    EditionArray<u32> numbers;
    // A successful getter empties the caller's array before filling it. The 42 that is still there
    // afterwards shows that the kind is compared before the array is touched.
    numbers.Add(42);
    EXPECT_FALSE(table.GetValue(String("number"), text));
    EXPECT_FALSE(table.GetValue(String("text"), numbers));
    EXPECT_STREQ(text.GetBuffer(), "unchanged");
    EXPECT_EQ(EditionElements(numbers), std::vector<u32>{42});

    const EditionValue &number = *table.FindValue(String("number"));
    const EditionValue &stone = *table.FindValue(String("text"));
    // These views have no way to report a failure, so a wrong kind gives an empty string or array.
    // Without the kind check, the bytes of 0x12345678 would be taken for string or array data.
    EXPECT_TRUE(number.GetString().IsEmpty());
    EXPECT_EQ(number.GetUInt32Array().count, 0u);
    EXPECT_EQ(stone.GetStringArray().count, 0u);
    EXPECT_EQ(stone.GetFloatArray().count, 0u);
}

// A scalar is read only from a scalar: a string, an array or an entry without a value answers
// false and leaves the output as it was, for the table's getters and the value's scalar views.
TEST_F(EditionDataTest, ScalarsAreNeverReadFromAStringAnArrayOrNothing)
{
    EditionData table;
    ASSERT_TRUE(table.AddEntry(String("text")));
    ASSERT_TRUE(table.AddEntry(String("bytes")));
    ASSERT_TRUE(table.AddEntry(String("none")));
    ASSERT_TRUE(table.SetValue(String("text"), String("stone")));
    ASSERT_TRUE(table.SetValue(String("bytes"), *EditionArrayOf<u8>({1, 2, 3})));
    // "none" was added but never given a value, so it covers the entry whose kind is still
    // kEditionNone.
    for (const char *key : {"text", "bytes", "none"})
    {
        SCOPED_TRACE(key);
        // The starting values are not zero, so a getter that returned false but still wrote 0
        // would be noticed.
        u32 wide = 77;
        u8 narrow = 77;
        s16 half = 77;
        f32 real = 7.5f;
        EXPECT_FALSE(table.GetValue(String(key), wide));
        EXPECT_FALSE(table.GetValue(String(key), narrow));
        EXPECT_FALSE(table.GetValue(String(key), half));
        EXPECT_FALSE(table.GetValue(String(key), real));
        EXPECT_EQ(wide, 77u);
        EXPECT_EQ(narrow, 77);
        EXPECT_EQ(half, 77);
        EXPECT_EQ(real, 7.5f);
        const EditionValue &value = *table.FindValue(String(key));
        // The value's own views return the number directly and cannot say false, so zero is the
        // answer for a kind that is not scalar.
        EXPECT_EQ(value.GetUInt32(), 0u);
        EXPECT_EQ(value.GetInt8(), 0);
        EXPECT_EQ(value.GetFloat(), 0.0f);
    }
}

TEST_F(EditionDataTest, RunningOutOfMemoryKeepsKeysAndValuesInStep)
{
    // Each allocation of the add in turn fails: the key and its value go in together or
    // not at all. The fifth key grows both blocks.
    const String keys[] = {String("a"), String("c"), String("e"), String("g")};
    // The new key is built before any failure is armed, so its own allocation is not among those
    // counted. It belongs between "a" and "c", which forces the entries behind it to move.
    const String added("b");
    for (u32 skip = 0; skip < 4; ++skip)
    {
        EditionData table;
        for (const String &key : keys)
            ASSERT_TRUE(table.AddEntry(key));
        // One allocation fails after skip others have succeeded, so the loop moves the failure one
        // allocation further on each pass.
        Memory::FailNextAllocations(1, skip);
        const bool ok = table.AddEntry(added);
        // With a larger skip the add may finish before the failure is reached. It is disarmed here
        // so that it cannot hit the vectors and strings of the checks below.
        Memory::FailNextAllocations(0);
        // Which later allocation is essential is left open: the test takes the answer of AddEntry
        // and demands the matching key list. Only for skip 0 is the answer itself fixed.
        const std::vector<std::string> expected = ok ? std::vector<std::string>{"a", "b", "c", "e", "g"}
                                                     : std::vector<std::string>{"a", "c", "e", "g"};
        EXPECT_EQ(EditionKeys(table), expected) << skip;
        for (u32 i = 0; i < table.GetEntryCount(); ++i)
            EXPECT_EQ(table.GetValueAt(i).GetKind(), kEditionNone) << skip;
        if (skip == 0)
        {
            EXPECT_FALSE(ok) << "the key block could not grow";
        }
    }

    EditionData table;
    ASSERT_TRUE(table.AddEntry(keys[0]));
    EditionArray<u16> source;
    for (u16 i = 0; i < 3; ++i)
        source.Add(i);
    // The source array is complete by now, so the failure falls on the table's copy of it.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(table.SetValue(keys[0], source));
    Memory::FailNextAllocations(0);
    // The view also answers with a count of zero for another kind, so this holds whether the entry
    // still has no value or has an empty array.
    EXPECT_EQ(table.FindValue(keys[0])->GetUInt16Array().count, 0u);
    // The same call succeeds once memory is available, so the failed one left the entry usable.
    EXPECT_TRUE(table.SetValue(keys[0], source));
    EXPECT_EQ(EditionElements(table.FindValue(keys[0])->GetUInt16Array()), (std::vector<u16>{0, 1, 2}));
}
} // namespace
