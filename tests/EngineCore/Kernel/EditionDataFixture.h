// Edition data tests: a table holding one value of every kind, and ".edf" bytes built by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Rendering/EditionData.h"

// Little-endian fields appended one after the other, as the file holds them.
struct EditionBytes
{
    std::string bytes;

    // Each function returns the object itself, so calls can be chained in the order the fields lie
    // in the file.
    EditionBytes &U8(u8 value)
    {
        bytes.push_back(char(value));
        return *this;
    }
    // The low byte goes first: 513 becomes 1, 2. U32 builds on this with the low half first, so
    // the result does not depend on the byte order of the machine.
    EditionBytes &U16(u16 value) { return U8(u8(value)).U8(u8(value >> 8)); }
    EditionBytes &U32(u32 value) { return U16(u16(value)).U16(u16(value >> 16)); }
    EditionBytes &Text(const std::string &text)
    {
        // The length counts bytes and no terminator is written. Since it comes from std::string, a
        // text with a 0 byte inside keeps its full length, which the reader tests need.
        U32(u32(text.size()));
        bytes += text;
        return *this;
    }
    EditionBytes &Raw(const std::string &raw)
    {
        // Adds no length, so the caller can supply a payload that is cut short or disagrees with
        // its own counts.
        bytes += raw;
        return *this;
    }
    // The header: signature, version and entry count.
    EditionBytes &Header(const std::string &signature, u8 version, u32 count)
    {
        // The count is written as given and not compared with the entries that follow, so a test
        // can claim more than it appends.
        return Text(signature).U8(version).U32(count);
    }
    // One entry: its length, the key, the kind and the payload bytes.
    EditionBytes &Entry(const std::string &key, u8 kind, const std::string &payload)
    {
        // The length covers the key's own length field, the key, the kind byte and the payload,
        // but not itself. Key "w" with a two-byte payload gives 4 + 1 + 1 + 2 = 8.
        return U32(u32(4 + key.size() + 1 + payload.size())).Text(key).U8(kind).Raw(payload);
    }
};

template <typename T> EditionArray<T> *EditionArrayOf(std::initializer_list<T> items)
{
    // One array for each T, shared by all calls. The pointer stays valid, but the next call with
    // the same T replaces the contents, so a result has to be used before then and two of the same
    // type cannot be held side by side.
    static EditionArray<T> array;
    array.Clear(false);
    for (const T &item : items)
        array.Add(item);
    return &array;
}

// One key a kind, kind 0 included; keys sort by length, so this is not their order.
inline void FillEveryEditionKind(EditionData &table)
{
    // There are 18 keys, a number that ExpectEveryEditionKind and the damaged-file test repeat.
    // "none" gets no value below and so keeps kind 0.
    const char *keys[] = {"none",     "string", "u8",    "u16",   "u32",  "s8",    "s16",   "s32",   "f32",
                          "string[]", "u8[]",   "u16[]", "u32[]", "s8[]", "s16[]", "s32[]", "f32[]", "empty"};
    // The entries are added before any value is set. A failed ASSERT leaves only this function,
    // and the calling test carries on with a table filled in part.
    for (const char *key : keys)
        ASSERT_TRUE(table.AddEntry(String(key))) << key;
    ASSERT_TRUE(table.SetValue(String("string"), String("stone")));
    // An empty string is still a value: its kind is string, unlike the entry "none".
    ASSERT_TRUE(table.SetValue(String("empty"), String()));
    // The casts pick the SetValue overload and with it the kind stored. The unsigned values lie
    // above the signed range of their width, such as 250 against 127, so a mix-up of signed and
    // unsigned would show.
    ASSERT_TRUE(table.SetValue(String("u8"), u8(250)));
    ASSERT_TRUE(table.SetValue(String("u16"), u16(65000)));
    ASSERT_TRUE(table.SetValue(String("u32"), u32(4000000000u)));
    ASSERT_TRUE(table.SetValue(String("s8"), s8(-100)));
    ASSERT_TRUE(table.SetValue(String("s16"), s16(-30000)));
    ASSERT_TRUE(table.SetValue(String("s32"), s32(-2000000000)));
    ASSERT_TRUE(table.SetValue(String("f32"), f32(-1.5f)));
    ASSERT_TRUE(
        table.SetValue(String("string[]"), *EditionArrayOf<String>({String("a"), String(), String("ccc")})));
    ASSERT_TRUE(table.SetValue(String("u8[]"), *EditionArrayOf<u8>({0, 1, 255})));
    ASSERT_TRUE(table.SetValue(String("u16[]"), *EditionArrayOf<u16>({513, 65535})));
    ASSERT_TRUE(table.SetValue(String("u32[]"), *EditionArrayOf<u32>({7, 0xFFFFFFFFu, 65536})));
    ASSERT_TRUE(table.SetValue(String("s8[]"), *EditionArrayOf<s8>({-128, 127})));
    ASSERT_TRUE(table.SetValue(String("s16[]"), *EditionArrayOf<s16>({-32768, 1, 32767})));
    ASSERT_TRUE(table.SetValue(String("s32[]"), *EditionArrayOf<s32>({-5, 2147483647})));
    ASSERT_TRUE(table.SetValue(String("f32[]"), *EditionArrayOf<f32>({0.25f, -3.0f, 1e30f})));
}

template <typename T> std::vector<T> EditionElements(const EditionArray<T> &array)
{
    // Copies the elements so that gtest can compare and print them; a count of 0 gives an empty
    // vector.
    return std::vector<T>(array.items, array.items + array.count);
}

inline std::vector<std::string> EditionTexts(const EditionArray<String> &array)
{
    std::vector<std::string> texts;
    for (u32 i = 0; i < array.count; ++i)
        texts.push_back(array.items[i].GetBuffer());
    return texts;
}

// What FillEveryEditionKind stored, read back through the getters, element by element.
inline void ExpectEveryEditionKind(const EditionData &table)
{
    // The exact count also catches entries left over from before a load, which the lookups by key
    // below would miss.
    ASSERT_EQ(table.GetEntryCount(), 18u);
    const EditionValue *none = table.FindValue(String("none"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetKind(), kEditionNone);

    struct Scalar
    {
        // The value as an unsigned bit pattern of its own width, so signed and unsigned kinds
        // share one table: -100 as s8 is 156, and -30000 as s16 is 35536.
        const char *key;
        u8 kind;
        u32 bits;
    };
    const Scalar scalars[] = {{"u8", kEditionUInt8, 250},           {"u16", kEditionUInt16, 65000},
                              {"u32", kEditionUInt32, 4000000000u}, {"s8", kEditionInt8, u8(-100)},
                              {"s16", kEditionInt16, u16(-30000)},  {"s32", kEditionInt32, u32(-2000000000)}};
    for (const Scalar &c : scalars)
    {
        const EditionValue *value = table.FindValue(String(c.key));
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_EQ(value->GetKind(), c.kind) << c.key;
        // Only the bytes belonging to the kind are compared. If -100 came back widened with its
        // sign it would be 0xFFFFFF9C, and the mask 0xFF leaves 0x9C, which is 156.
        EXPECT_EQ(value->GetUInt32() & (c.kind == kEditionUInt8 || c.kind == kEditionInt8     ? 0xFFu
                                        : c.kind == kEditionUInt16 || c.kind == kEditionInt16 ? 0xFFFFu
                                                                                              : 0xFFFFFFFFu),
                  c.bits)
            << c.key;
    }
    // None of the stored scalars is 0, so a getter that returned true without writing would fail
    // the comparisons below.
    u8 u8Value = 0;
    u16 u16Value = 0;
    u32 u32Value = 0;
    s8 s8Value = 0;
    s16 s16Value = 0;
    s32 s32Value = 0;
    f32 f32Value = 0;
    String text("unchanged");
    EXPECT_TRUE(table.GetValue(String("u8"), u8Value));
    EXPECT_TRUE(table.GetValue(String("u16"), u16Value));
    EXPECT_TRUE(table.GetValue(String("u32"), u32Value));
    EXPECT_TRUE(table.GetValue(String("s8"), s8Value));
    EXPECT_TRUE(table.GetValue(String("s16"), s16Value));
    EXPECT_TRUE(table.GetValue(String("s32"), s32Value));
    EXPECT_TRUE(table.GetValue(String("f32"), f32Value));
    EXPECT_EQ(u8Value, 250);
    EXPECT_EQ(u16Value, 65000);
    EXPECT_EQ(u32Value, 4000000000u);
    EXPECT_EQ(s8Value, -100);
    EXPECT_EQ(s16Value, -30000);
    EXPECT_EQ(s32Value, -2000000000);
    EXPECT_EQ(f32Value, -1.5f);
    // The float is missing from the scalar table above, so its kind is checked here.
    EXPECT_EQ(table.FindValue(String("f32"))->GetKind(), kEditionFloat);
    EXPECT_TRUE(table.GetValue(String("string"), text));
    EXPECT_STREQ(text.GetBuffer(), "stone");
    EXPECT_TRUE(table.GetValue(String("empty"), text));
    EXPECT_EQ(text.GetLength(), 0u);
    EXPECT_EQ(table.FindValue(String("empty"))->GetKind(), kEditionString);

    EditionArray<String> strings;
    EditionArray<u8> u8s;
    EditionArray<u16> u16s;
    EditionArray<u32> u32s;
    EditionArray<s8> s8s;
    EditionArray<s16> s16s;
    EditionArray<s32> s32s;
    EditionArray<f32> f32s;
    EXPECT_TRUE(table.GetValue(String("string[]"), strings));
    EXPECT_TRUE(table.GetValue(String("u8[]"), u8s));
    EXPECT_TRUE(table.GetValue(String("u16[]"), u16s));
    EXPECT_TRUE(table.GetValue(String("u32[]"), u32s));
    EXPECT_TRUE(table.GetValue(String("s8[]"), s8s));
    EXPECT_TRUE(table.GetValue(String("s16[]"), s16s));
    EXPECT_TRUE(table.GetValue(String("s32[]"), s32s));
    EXPECT_TRUE(table.GetValue(String("f32[]"), f32s));
    // The empty string in the middle must keep its place; dropping it would move "ccc" forward.
    EXPECT_EQ(EditionTexts(strings), (std::vector<std::string>{"a", "", "ccc"}));
    EXPECT_EQ(EditionElements(u8s), (std::vector<u8>{0, 1, 255}));
    EXPECT_EQ(EditionElements(u16s), (std::vector<u16>{513, 65535}));
    EXPECT_EQ(EditionElements(u32s), (std::vector<u32>{7, 0xFFFFFFFFu, 65536}));
    EXPECT_EQ(EditionElements(s8s), (std::vector<s8>{-128, 127}));
    EXPECT_EQ(EditionElements(s16s), (std::vector<s16>{-32768, 1, 32767}));
    EXPECT_EQ(EditionElements(s32s), (std::vector<s32>{-5, 2147483647}));
    EXPECT_EQ(EditionElements(f32s), (std::vector<f32>{0.25f, -3.0f, 1e30f}));
    // The order matters: the loop expects the array kinds to be numbered one after the other from
    // kEditionStringArray in just this sequence, so "u32[]" at index 3 must be kEditionStringArray
    // + 3.
    const char *arrays[] = {"string[]", "u8[]", "u16[]", "u32[]", "s8[]", "s16[]", "s32[]", "f32[]"};
    for (u8 i = 0; i < 8; ++i)
        EXPECT_EQ(table.FindValue(String(arrays[i]))->GetKind(), kEditionStringArray + i) << arrays[i];
}

// The keys in table order.
inline std::vector<std::string> EditionKeys(const EditionData &table)
{
    // Read by index and not sorted here, so comparing two results also compares the order of the
    // tables.
    std::vector<std::string> keys;
    for (u32 i = 0; i < table.GetEntryCount(); ++i)
        keys.push_back(table.GetKeyAt(i).GetBuffer());
    return keys;
}
