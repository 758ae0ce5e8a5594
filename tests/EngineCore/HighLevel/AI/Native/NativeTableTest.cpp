// The native callbacks of the table and hashtable packages: their edge cases as a plug-in
// calls them through its table, on tables and maps the test makes and reads itself, and
// each beside its script twin from Lua on the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

typedef AIVariable::Table NativeTable;
typedef AIVariable::Hashtable NativeMap;

class NativeTableTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetTablePackage(), AIScriptAPI::GetHashTablePackage()});
    }

    // A handle (not owned) on a table or map of the test.
    QelX::AIVariable HandleOn(u8 kind, void *object)
    {
        return NativeHandle(engine->CreateHandle(kind, object, false));
    }
    QelX::AIVariable TableHandle(NativeTable &table) { return HandleOn(kAIHandleTable, &table); }
    QelX::AIVariable MapHandle(NativeMap &map) { return HandleOn(kAIHandleHashtable, &map); }

    // Items stored as a plug-in stores values: nil makes an empty object reference.
    static void Fill(NativeTable &table, const std::vector<QelX::AIVariable> &items)
    {
        table.Clear(false);
        for (const QelX::AIVariable &item : items)
        {
            const u32 index = table.AddEmpty(true);
            ASSERT_NE(index, kNoIndex);
            AIVariableFromNativeValue(table.items[index], item);
        }
    }
    // The items as a plug-in reads them, joined by ",".
    static std::string Items(const NativeTable &table)
    {
        std::string items;
        for (u32 i = 0; i < table.count; ++i)
        {
            QelX::AIVariable value;
            NativeResultFromAIVariable(value, table.items[i]);
            items += (i ? "," : "") + NativeDescribe(value);
        }
        return items;
    }
    static std::vector<QelX::AIVariable> Numbers(std::initializer_list<f32> numbers)
    {
        std::vector<QelX::AIVariable> values;
        for (const f32 number : numbers)
            values.push_back(NativeNumber(number));
        return values;
    }
};

TEST_F(NativeTableTest, TableCallbacksOnSmallTables)
{
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> items;
        // The arguments after the table's handle.
        std::vector<QelX::AIVariable> arguments;
        const char *results;
        const char *after;
    };
    const QelX::AIVariable one = NativeNumber(1.0f), nil = NativeNil(), nan = NativeNumber(std::nanf(""));
    const std::vector<QelX::AIVariable> three = Numbers({1, 2, 3}), five = Numbers({1, 2, 3, 4, 5});
    const QelX::AIVariable x = NativeText("x");
    const Case cases[] = {
        {kNativeAPI_table_isEmpty, {}, {}, "b1", ""},
        {kNativeAPI_table_isEmpty, {one}, {}, "b0", "n1"},
        {kNativeAPI_table_getSize, three, {}, "n3", "n1,n2,n3"},
        {kNativeAPI_table_getFirst, {}, {}, "nil", ""},
        {kNativeAPI_table_getLast, {}, {}, "nil", ""},
        {kNativeAPI_table_getFirst, {NativeText("x")}, {}, "sx", "sx"},
        {kNativeAPI_table_getLast, {NativeText("x")}, {}, "sx", "sx"},
        {kNativeAPI_table_getFirst, three, {}, "n1", "n1,n2,n3"},
        {kNativeAPI_table_getLast, three, {}, "n3", "n1,n2,n3"},
        {kNativeAPI_table_removeFirst, three, {}, "", "n2,n3"},
        {kNativeAPI_table_removeLast, three, {}, "", "n1,n2"},
        {kNativeAPI_table_removeFirst, {}, {}, "", ""},
        {kNativeAPI_table_removeLast, {}, {}, "", ""},
        {kNativeAPI_table_empty, three, {}, "", ""},
        {kNativeAPI_table_reverse, three, {}, "", "n3,n2,n1"},
        {kNativeAPI_table_reverse, Numbers({1, 2, 3, 4}), {}, "", "n4,n3,n2,n1"},
        {kNativeAPI_table_reverse, {}, {}, "", ""},
        {kNativeAPI_table_reverse, {one}, {}, "", "n1"},
        {kNativeAPI_table_swap, three, Numbers({0, 0}), "", "n1,n2,n3"},
        {kNativeAPI_table_swap, three, Numbers({0, 3}), "", "n1,n2,n3"},
        {kNativeAPI_table_swap, three, Numbers({3, 0}), "", "n1,n2,n3"},
        {kNativeAPI_table_swap, three, Numbers({-1, 2}), "", "n3,n2,n1"},
        {kNativeAPI_table_swap, three, Numbers({2, 1}), "", "n1,n3,n2"},
        {kNativeAPI_table_shuffle, {one}, {}, "", "n1"},
        // contains compares by the argument's class: a number never finds a string.
        {kNativeAPI_table_contains, {NativeText("1")}, {one}, "b0", "s1"},
        {kNativeAPI_table_contains, {NativeText("1")}, {NativeText("1")}, "b1", "s1"},
        {kNativeAPI_table_contains, {NativeText("12")}, {NativeText("1")}, "b0", "s12"},
        {kNativeAPI_table_contains, three, {NativeNumber(3)}, "b1", "n1,n2,n3"},
        {kNativeAPI_table_contains, {NativeBoolean(false)}, {NativeBoolean(false)}, "b1", "b0"},
        {kNativeAPI_table_contains, {NativeBoolean(false)}, {NativeBoolean(true)}, "b0", "b0"},
        {kNativeAPI_table_contains, {nan}, {nan}, "b0", "nnan"},
        {kNativeAPI_table_contains, {nil}, {nil}, "b1", "nil"},
        {kNativeAPI_table_contains, three, {nil}, "b0", "n1,n2,n3"},
        // A handle of another kind than object, or one naming nothing, matches what nil does.
        {kNativeAPI_table_contains, {nil}, {NativeHandle(0)}, "b1", "nil"},
        {kNativeAPI_table_contains, three, {NativeHandle(0)}, "b0", "n1,n2,n3"},
        // Elements by position; a handle naming nothing stores nothing.
        {kNativeAPI_table_getAt, three, Numbers({1}), "n2", "n1,n2,n3"},
        {kNativeAPI_table_getAt, three, Numbers({-3}), "n1", "n1,n2,n3"},
        {kNativeAPI_table_getAt, three, Numbers({2.9f}), "n3", "n1,n2,n3"},
        {kNativeAPI_table_getAt, three, Numbers({3}), "nil", "n1,n2,n3"},
        {kNativeAPI_table_setAt, three, {NativeNumber(1), x}, "", "n1,sx,n3"},
        {kNativeAPI_table_setAt, three, {NativeNumber(3), x}, "", "n1,n2,n3"},
        {kNativeAPI_table_setAt, three, {NativeNumber(0), nil}, "", "nil,n2,n3"},
        {kNativeAPI_table_setAt, three, {NativeNumber(0), NativeHandle(0)}, "", "n1,n2,n3"},
        {kNativeAPI_table_insertAt, three, {NativeNumber(3), x}, "", "n1,n2,n3,sx"},
        {kNativeAPI_table_insertAt, three, {NativeNumber(0), x}, "", "sx,n1,n2,n3"},
        {kNativeAPI_table_insertAt, three, {NativeNumber(4), x}, "", "n1,n2,n3"},
        {kNativeAPI_table_insertAt, three, {NativeNumber(1), NativeHandle(0)}, "", "n1,nil,n2,n3"},
        {kNativeAPI_table_add, {}, {nil}, "", "nil"},
        {kNativeAPI_table_add, three, {NativeBoolean(true)}, "", "n1,n2,n3,b1"},
        {kNativeAPI_table_add, three, {}, "", "n1,n2,n3,nil"},
        {kNativeAPI_table_removeAt, three, Numbers({1}), "", "n1,n3"},
        {kNativeAPI_table_removeAt, three, Numbers({3}), "", "n1,n2,n3"},
        {kNativeAPI_table_setRangeAt, three, {NativeNumber(1), x, x, x, x}, "", "n1,sx,sx"},
        {kNativeAPI_table_setRangeAt, three, {NativeNumber(3), x}, "", "n1,n2,n3"},
        {kNativeAPI_table_setRangeAt, three, {NativeNumber(0)}, "", "n1,n2,n3"},
        {kNativeAPI_table_getRangeAt, five, Numbers({2, 10}), "n3 n4 n5", "n1,n2,n3,n4,n5"},
        {kNativeAPI_table_getRangeAt, five, Numbers({5, 10}), "", "n1,n2,n3,n4,n5"},
        {kNativeAPI_table_getRangeAt, five, Numbers({1, 0}), "", "n1,n2,n3,n4,n5"},
        {kNativeAPI_table_getRangeAt, five, Numbers({4294967295.0f, 4294967295.0f}), "", "n1,n2,n3,n4,n5"},
        {kNativeAPI_table_getRangeAt, five, Numbers({3, 4294967295.0f}), "n4 n5", "n1,n2,n3,n4,n5"},
        {kNativeAPI_table_reserve, three, Numbers({0}), "b1", "n1,n2,n3"},
        {kNativeAPI_table_reserve, three, Numbers({4294967295.0f}), "b0", "n1,n2,n3"},
    };
    for (const Case &c : cases)
    {
        NativeTable table;
        Fill(table, c.items);
        std::vector<QelX::AIVariable> arguments = {TableHandle(table)};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const u32 slot = PluginEngineAPITable::FindSlot(c.identifier);
        EXPECT_EQ(Call(c.identifier, arguments), c.results) << slot << " on " << Items(table);
        EXPECT_EQ(Items(table), c.after) << slot;
    }
}

// Below the wanted room the block becomes exactly count + nCount items, the items kept.
TEST_F(NativeTableTest, ReserveGivesExactlyTheRoomAsked)
{
    NativeTable table;
    Fill(table, Numbers({1, 2, 3}));
    const u32 capacity = table.capacity;
    ASSERT_LT(capacity, 3u + 10u);
    // Nothing to do, or a total past a 32-bit count: the block stays as it was.
    EXPECT_EQ(Call(kNativeAPI_table_reserve, {TableHandle(table), NativeNumber(0)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_table_reserve, {TableHandle(table), NativeNumber(4294967295.0f)}), "b0");
    EXPECT_EQ(table.capacity, capacity);
    EXPECT_EQ(Call(kNativeAPI_table_reserve, {TableHandle(table), NativeNumber(10)}), "b1");
    EXPECT_EQ(table.capacity, 13u);
    EXPECT_EQ(Items(table), "n1,n2,n3");
}

// Storing copies a table, map or document, while reading one gives a live handle on the
// element's own payload; a handle of another kind, or naming nothing, stores nothing.
TEST_F(NativeTableTest, StoringCopiesAndReadingGivesTheElementItself)
{
    NativeTable table, source;
    Fill(source, Numbers({7}));
    Call(kNativeAPI_table_add, {TableHandle(table), TableHandle(source)});
    ASSERT_EQ(table.count, 1u);
    ASSERT_EQ(table.items[0].type, AIVariable::kTypeTable);
    source.Clear(false);
    EXPECT_EQ(Items(*table.items[0].table), "n7") << "a copy, not the source";

    // An owned table of newInstance is stored as any table is: as a deep copy.
    QelX::AIVariable owned;
    PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_table_newInstance))(0, nullptr, &owned);
    Call(kNativeAPI_table_add, {owned, NativeNumber(8)});
    Call(kNativeAPI_table_add, {TableHandle(table), owned});
    ASSERT_EQ(table.count, 2u);
    ASSERT_EQ(table.items[1].type, AIVariable::kTypeTable);
    engine->EndOutermostCall();
    EXPECT_EQ(Items(*table.items[1].table), "n8") << "the copy outlives the owned source";

    // A handle of kind 13, or one naming nothing, leaves the element, and a new one nil.
    int other = 0;
    for (const QelX::AIVariable &refused : {HandleOn(13, &other), NativeHandle(0)})
    {
        Call(kNativeAPI_table_setAt, {TableHandle(table), NativeNumber(0), refused});
        Call(kNativeAPI_table_add, {TableHandle(table), refused});
    }
    EXPECT_EQ(table.items[0].type, AIVariable::kTypeTable);
    EXPECT_EQ(Items(*table.items[0].table), "n7");
    ASSERT_EQ(table.count, 4u);
    EXPECT_EQ(table.items[2].type, AIVariable::kTypeNil);
    EXPECT_EQ(table.items[3].type, AIVariable::kTypeNil);

    // A hashtable element reads as a kind 11 handle on the element's own map.
    NativeMap map;
    Call(kNativeAPI_hashtable_add, {MapHandle(map), NativeText("k"), NativeNumber(1)});
    Call(kNativeAPI_table_setAt, {TableHandle(table), NativeNumber(2), MapHandle(map)});
    ASSERT_EQ(table.items[2].type, AIVariable::kTypeHashtable);
    QelX::AIVariable handle;
    const QelX::AIVariable arguments[] = {TableHandle(table), NativeNumber(2)};
    ASSERT_EQ(
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_table_getAt))(2, arguments, &handle),
        1);
    ASSERT_EQ(handle.type, QelX::AIVariable::kTypeHandle);
    const AIHandleEntry *entry = engine->GetHandles().GetEntry(handle.handleValue);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, u32(kAIHandleHashtable));
    EXPECT_EQ(entry->object, table.items[2].hashtable);
}

// Entries by position in the map's order; at or beyond the count nil and "".
TEST_F(NativeTableTest, HashTableEntriesByPosition)
{
    NativeMap map;
    const QelX::AIVariable h = MapHandle(map);
    Call(kNativeAPI_hashtable_add, {h, NativeText("bb"), NativeNumber(1)});
    Call(kNativeAPI_hashtable_add, {h, NativeText("a"), NativeText("x")});
    std::string entries;
    for (const f32 index : {0.0f, 1.0f, 2.0f, 4294967295.0f})
        entries += Call(kNativeAPI_hashtable_getKeyAt, {h, NativeNumber(index)}) + "=" +
                   Call(kNativeAPI_hashtable_getAt, {h, NativeNumber(index)}) + ";";
    EXPECT_EQ(entries, "sa=sx;sbb=n1;s=nil;s=nil;");
}

// contains with an object handle finds the references to that object only; a table handle
// matches what nil matches.
TEST_F(NativeTableTest, TableContainsObjectsByTheirHandles)
{
    NativeTable table, other;
    table.AddEmpty(true);
    table.items[0].SetObject(object);
    EXPECT_EQ(Call(kNativeAPI_table_contains, {TableHandle(table), HandleOn(kAIHandleObject, object)}), "b1");
    EXPECT_EQ(Call(kNativeAPI_table_contains, {TableHandle(table), NativeNil()}), "b0");
    EXPECT_EQ(Call(kNativeAPI_table_contains, {TableHandle(table), TableHandle(other)}), "b0");
    table.items[0].SetObject(nullptr);
    EXPECT_EQ(Call(kNativeAPI_table_contains, {TableHandle(table), HandleOn(kAIHandleObject, object)}), "b0");
    EXPECT_EQ(Call(kNativeAPI_table_contains, {TableHandle(table), TableHandle(other)}), "b1");
}

// An item that is a table comes back as a new handle, not owned, on the stored table itself.
TEST_F(NativeTableTest, TableGetFirstOfATableItemIsAHandleOnTheStoredItem)
{
    NativeTable table;
    table.AddEmpty(true);
    NativeTable inner;
    Fill(inner, Numbers({1, 2}));
    table.items[0].SetTable(inner);
    for (const NativeAPIIdentifier end : {kNativeAPI_table_getFirst, kNativeAPI_table_getLast})
    {
        const u32 before = engine->GetHandles().count;
        QelX::AIVariable handle;
        const NativeAPICallback callback = PluginTable().GetSlot(PluginEngineAPITable::FindSlot(end));
        const QelX::AIVariable argument = TableHandle(table);
        ASSERT_EQ(callback(1, &argument, &handle), 1);
        ASSERT_EQ(handle.type, QelX::AIVariable::kTypeHandle);
        EXPECT_EQ(handle.handleValue, before + 2) << "a new handle after the table's own";
        const AIHandleEntry *entry = engine->GetHandles().GetEntry(handle.handleValue);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, u32(kAIHandleTable)) << "kind 8, not owned";
        EXPECT_EQ(entry->object, table.items[0].table);
        Call(kNativeAPI_table_removeLast, {handle});
    }
    EXPECT_EQ(Items(*table.items[0].table), "") << "both removals reached the stored item";
}

// The copy is deep, copying onto itself keeps the items, and a handle naming nothing on
// either side changes nothing.
TEST_F(NativeTableTest, TableCopy)
{
    NativeTable source, target;
    Fill(source, {NativeNumber(1), NativeText("a")});
    source.AddEmpty(true);
    NativeTable inner;
    Fill(inner, Numbers({5}));
    source.items[2].SetTable(inner);
    Fill(target, Numbers({9, 9, 9, 9}));

    Call(kNativeAPI_table_copy, {TableHandle(target), NativeHandle(0)});
    EXPECT_EQ(Items(target), "n9,n9,n9,n9");
    Call(kNativeAPI_table_copy, {NativeHandle(0), TableHandle(source)});
    Call(kNativeAPI_table_copy, {TableHandle(target), TableHandle(source)});
    ASSERT_EQ(target.count, 3u);
    ASSERT_EQ(target.items[2].type, AIVariable::kTypeTable);
    ASSERT_NE(target.items[2].table, source.items[2].table);
    source.items[2].table->Clear(false);
    EXPECT_EQ(Items(*target.items[2].table), "n5") << "the copied item does not follow the source";

    const NativeTable *kept = target.items[2].table;
    Call(kNativeAPI_table_copy, {TableHandle(target), TableHandle(target)});
    ASSERT_EQ(target.count, 3u) << "copied onto itself";
    EXPECT_EQ(target.items[2].table, kept);
    EXPECT_EQ(Items(*kept), "n5");
}

// From a known seed the order is the one the draw gives: position i exchanged with the
// integer part of (n - 0.000001) times the next draw; the items stay the same.
TEST_F(NativeTableTest, TableShuffleFollowsTheDrawFromASeed)
{
    const s32 seed = 1234567;
    const u32 n = 9;
    std::vector<int> expected(n);
    for (u32 i = 0; i < n; ++i)
        expected[i] = int(i);
    s32 state = seed;
    for (u32 i = 0; i < n; ++i)
        std::swap(expected[i],
                  expected[std::min<u32>(u32((f32(n) - 0.000001f) * Random::NextFloat(state)), n - 1)]);
    std::string order;
    for (u32 i = 0; i < n; ++i)
        order += (i ? ",n" : "n") + std::to_string(expected[i]);

    NativeTable table;
    Fill(table, Numbers({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    Random::SetSeed(seed);
    Call(kNativeAPI_table_shuffle, {TableHandle(table)});
    EXPECT_EQ(Items(table), order);
}

// Constructors give empty owned values whose handles resolve to nothing once the outermost
// call has ended; the sanitizer build reports a leak if they were not destroyed.
TEST_F(NativeTableTest, NewInstancesAreOwnedAndGoWithTheOutermostCall)
{
    struct Case
    {
        NativeAPIIdentifier constructor, size;
        u8 kind;
    };
    for (const Case &c :
         {Case{kNativeAPI_table_newInstance, kNativeAPI_table_getSize, kAIHandleTable},
          Case{kNativeAPI_hashtable_newInstance, kNativeAPI_hashtable_getSize, kAIHandleHashtable}})
    {
        QelX::AIVariable handle;
        const NativeAPICallback callback =
            PluginTable().GetSlot(PluginEngineAPITable::FindSlot(c.constructor));
        ASSERT_EQ(callback(0, nullptr, &handle), 1);
        ASSERT_EQ(handle.type, QelX::AIVariable::kTypeHandle);
        const AIHandleEntry *entry = engine->GetHandles().GetEntry(handle.handleValue);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, c.kind | AIHandleEntry::kOwned);
        EXPECT_EQ(Call(c.size, {handle}), "n0");
        if (c.kind == kAIHandleHashtable)
            Call(kNativeAPI_hashtable_add, {handle, NativeText("k"), NativeNumber(1)});
        engine->EndOutermostCall();
        EXPECT_EQ(engine->ResolveHandle(handle, c.kind), nullptr);
    }
}

TEST_F(NativeTableTest, HashTableKeysAndValues)
{
    NativeMap map;
    const QelX::AIVariable h = MapHandle(map);
    Call(kNativeAPI_hashtable_add, {h, NativeText("a"), NativeNumber(1)});
    Call(kNativeAPI_hashtable_add, {h, NativeText("a"), NativeNumber(2)});
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeText("a")}), "n1") << "a present key keeps its value";

    Call(kNativeAPI_hashtable_set, {h, NativeText("z"), NativeNumber(3)});
    EXPECT_EQ(Call(kNativeAPI_hashtable_contains, {h, NativeText("z")}), "b0") << "set adds no key";
    Call(kNativeAPI_hashtable_set, {h, NativeText("a"), NativeText("x")});
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeText("a")}), "sx");

    Call(kNativeAPI_hashtable_empty, {h});
    EXPECT_EQ(Call(kNativeAPI_hashtable_getSize, {h}), "n0");
    EXPECT_EQ(Call(kNativeAPI_hashtable_isEmpty, {h}), "b1");
    const u32 capacity = map.keys.capacity;
    EXPECT_GT(capacity, 0u) << "the storage stays";
    for (const char *key : {"b", "aa", "c"})
        Call(kNativeAPI_hashtable_add, {h, NativeText(key), NativeBoolean(true)});
    EXPECT_EQ(map.keys.capacity >= capacity, true);
    struct Case
    {
        QelX::AIVariable key;
        const char *index;
    };
    const Case cases[] = {
        {NativeText("b"), "n0"},
        {NativeText("aa"), "n2"},
        {NativeText("c"), "n1"},
        {NativeText("d"), "n-1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Call(kNativeAPI_hashtable_getIndex, {h, c.key}), c.index) << NativeDescribe(c.key);
    EXPECT_EQ(Call(kNativeAPI_hashtable_getSize, {h}), "n3");

    // A number key is its "%g" text; nil gives the empty key, a key like any other.
    Call(kNativeAPI_hashtable_add, {h, NativeNumber(1.5f), NativeNumber(15)});
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeText("1.5")}), "n15");
    Call(kNativeAPI_hashtable_add, {h, NativeNil(), NativeNumber(7)});
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeBoolean(true)}), "n7");
    EXPECT_EQ(Call(kNativeAPI_hashtable_getIndex, {h, NativeNil()}), "n0") << "the empty key sorts first";
    Call(kNativeAPI_hashtable_remove, {h, NativeNil()});
    EXPECT_EQ(Call(kNativeAPI_hashtable_contains, {h, NativeNil()}), "b0");
    Call(kNativeAPI_hashtable_remove, {h, NativeText("b")});
    EXPECT_EQ(Call(kNativeAPI_hashtable_getIndex, {h, NativeText("c")}), "n0");
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeText("b")}), "nil");
}

TEST_F(NativeTableTest, HashTableCopy)
{
    NativeMap map, source;
    const QelX::AIVariable h = MapHandle(map), s = MapHandle(source);
    Call(kNativeAPI_hashtable_add, {h, NativeText("kept"), NativeNumber(1)});
    Call(kNativeAPI_hashtable_copy, {h, NativeHandle(0)});
    Call(kNativeAPI_hashtable_copy, {h, h});
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeText("kept")}), "n1");
    EXPECT_EQ(Call(kNativeAPI_hashtable_getSize, {h}), "n1");

    Call(kNativeAPI_hashtable_add, {s, NativeText("x"), NativeNumber(2)});
    Call(kNativeAPI_hashtable_add, {s, NativeText("yy"), NativeText("t")});
    Call(kNativeAPI_hashtable_copy, {h, s});
    EXPECT_EQ(Call(kNativeAPI_hashtable_getSize, {h}), "n2");
    EXPECT_EQ(Call(kNativeAPI_hashtable_contains, {h, NativeText("kept")}), "b0");
    Call(kNativeAPI_hashtable_set, {s, NativeText("x"), NativeNumber(3)});
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeText("x")}), "n2") << "a copy, not a view";
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeText("yy")}), "st");
}

// The callback built for a hashtable slot but registered in none reads its arguments and
// does nothing else.
TEST_F(NativeTableTest, UnregisteredHashTableCallbackChangesNothing)
{
    NativeMap map;
    const QelX::AIVariable h = MapHandle(map);
    Call(kNativeAPI_hashtable_add, {h, NativeText("a"), NativeNumber(1)});
    for (const QelX::AIVariable &key : {NativeText("a"), NativeNumber(1), NativeNil()})
    {
        QelX::AIVariable result = NativeNumber(99);
        const QelX::AIVariable arguments[] = {h, key};
        EXPECT_EQ(NativeCallback::HashTableUnregistered(2, arguments, &result), 0);
        EXPECT_EQ(NativeDescribe(result), "n99");
    }
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {h, NativeText("a")}), "n1");
    for (u32 slot = 1; slot <= PluginEngineAPITable::kSlotCount; ++slot)
        EXPECT_NE(PluginTable().GetSlot(slot), &NativeCallback::HashTableUnregistered) << slot;
}

// Each callback through qeltest.call against its script function, on two tables or maps
// filled alike by the same Lua code: the same results and the same contents afterwards.
TEST_F(NativeTableTest, TwinsGiveTheSameResultsAndContents)
{
    struct Case
    {
        const char *package;
        const char *function;
        NativeAPIIdentifier identifier;
        // Lua code filling `t`, and the arguments after it.
        const char *fill;
        const char *arguments;
    };
    const char *const tableFill =
        "table.add ( t, 1 ) table.add ( t, 'b' ) table.add ( t, true ) table.add ( t, nil )";
    const char *const mapFill =
        "hashtable.add ( t, 'b', 1 ) hashtable.add ( t, 'aa', 'x' ) hashtable.add ( t, 2.5, false )";
    const Case cases[] = {
        {"table", "isEmpty", kNativeAPI_table_isEmpty, tableFill, ""},
        {"table", "isEmpty", kNativeAPI_table_isEmpty, "", ""},
        {"table", "getSize", kNativeAPI_table_getSize, tableFill, ""},
        {"table", "getFirst", kNativeAPI_table_getFirst, tableFill, ""},
        {"table", "getLast", kNativeAPI_table_getLast, "table.add ( t, 'z' )", ""},
        {"table", "getLast", kNativeAPI_table_getLast, "", ""},
        {"table", "empty", kNativeAPI_table_empty, tableFill, ""},
        {"table", "removeFirst", kNativeAPI_table_removeFirst, tableFill, ""},
        {"table", "removeLast", kNativeAPI_table_removeLast, tableFill, ""},
        {"table", "reverse", kNativeAPI_table_reverse, tableFill, ""},
        {"table", "swap", kNativeAPI_table_swap, tableFill, "-1, 2"},
        {"table", "swap", kNativeAPI_table_swap, tableFill, "1, 4"},
        {"table", "contains", kNativeAPI_table_contains, tableFill, "'b'"},
        {"table", "contains", kNativeAPI_table_contains, tableFill, "nil"},
        {"table", "contains", kNativeAPI_table_contains, tableFill, "'1'"},
        {"table", "contains", kNativeAPI_table_contains, tableFill, "false"},
        {"table", "contains", kNativeAPI_table_contains, "table.add ( t, 2 )", "nil"},
        {"table", "copy", kNativeAPI_table_copy, "", "u"},
        {"table", "copy", kNativeAPI_table_copy, tableFill, "t"},
        {"hashtable", "isEmpty", kNativeAPI_hashtable_isEmpty, mapFill, ""},
        {"hashtable", "getSize", kNativeAPI_hashtable_getSize, mapFill, ""},
        {"hashtable", "get", kNativeAPI_hashtable_get, mapFill, "'aa'"},
        {"hashtable", "get", kNativeAPI_hashtable_get, mapFill, "2.5"},
        {"hashtable", "get", kNativeAPI_hashtable_get, mapFill, "'c'"},
        {"hashtable", "getIndex", kNativeAPI_hashtable_getIndex, mapFill, "'aa'"},
        {"hashtable", "getIndex", kNativeAPI_hashtable_getIndex, mapFill, "nil"},
        {"hashtable", "contains", kNativeAPI_hashtable_contains, mapFill, "'2.5'"},
        {"hashtable", "set", kNativeAPI_hashtable_set, mapFill, "'b', 'new'"},
        {"hashtable", "set", kNativeAPI_hashtable_set, mapFill, "'q', 'new'"},
        {"hashtable", "add", kNativeAPI_hashtable_add, mapFill, "'b', 'new'"},
        {"hashtable", "add", kNativeAPI_hashtable_add, mapFill, "'q', 'new'"},
        {"hashtable", "add", kNativeAPI_hashtable_add, mapFill, "nil, 4"},
        {"hashtable", "remove", kNativeAPI_hashtable_remove, mapFill, "'aa'"},
        {"hashtable", "empty", kNativeAPI_hashtable_empty, mapFill, ""},
        {"hashtable", "copy", kNativeAPI_hashtable_copy, "", "u"},
        {"table", "getAt", kNativeAPI_table_getAt, tableFill, "1"},
        {"table", "getAt", kNativeAPI_table_getAt, tableFill, "4"},
        {"table", "getRangeAt", kNativeAPI_table_getRangeAt, tableFill, "2, 10"},
        {"table", "setAt", kNativeAPI_table_setAt, tableFill, "0, false"},
        {"table", "setAt", kNativeAPI_table_setAt, tableFill, "4, 'z'"},
        {"table", "setRangeAt", kNativeAPI_table_setRangeAt, tableFill, "2, 'p', 'q', 'r'"},
        {"table", "add", kNativeAPI_table_add, tableFill, "'z'"},
        {"table", "add", kNativeAPI_table_add, tableFill, "nil"},
        {"table", "insertAt", kNativeAPI_table_insertAt, tableFill, "4, 'z'"},
        {"table", "insertAt", kNativeAPI_table_insertAt, tableFill, "1, 2"},
        {"table", "removeAt", kNativeAPI_table_removeAt, tableFill, "1"},
        {"table", "reserve", kNativeAPI_table_reserve, tableFill, "100"},
        {"hashtable", "getAt", kNativeAPI_hashtable_getAt, mapFill, "1"},
        {"hashtable", "getAt", kNativeAPI_hashtable_getAt, mapFill, "3"},
        {"hashtable", "getKeyAt", kNativeAPI_hashtable_getKeyAt, mapFill, "2"},
        {"hashtable", "getKeyAt", kNativeAPI_hashtable_getKeyAt, mapFill, "3"},
    };
    // `u` holds the source of the copies: a table of two numbers, or a map of one key. A
    // table's items, or a map's keys and values, follow the result.
    const std::string dump =
        "local function dump ( r, t )\n"
        "  local s = tostring ( r ) .. ' |'\n"
        "  for i = 0, table.getSize ( t ) - 1 do s = s .. ' ' .. tostring ( table.getAt ( t, i ) ) end\n"
        "  for i = 0, hashtable.getSize ( t ) - 1 do\n"
        "    s = s .. ' ' .. hashtable.getKeyAt ( t, i ) .. '=' .. tostring ( hashtable.getAt ( t, i ) )\n"
        "  end\n"
        "  return s\n"
        "end\n";
    for (const Case &c : cases)
    {
        const bool isTable = std::string(c.package) == "table";
        const std::string make = std::string("local function make ( ) local t = ") + c.package +
                                 ".newInstance ( ) " + c.fill + " return t end\n";
        const std::string fillU =
            isTable ? "table.add ( u, 4 ) table.add ( u, 5 )" : "hashtable.add ( u, 'k', 6 )";
        const std::string arguments = *c.arguments ? std::string(", ") + c.arguments : "";
        const std::string code = make + dump + "local u = " + c.package + ".newInstance ( ) " + fillU + "\n" +
                                 "local t = make ( )\n"
                                 "trace ( dump ( qeltest.call ( " +
                                 std::to_string(PluginEngineAPITable::FindSlot(c.identifier)) + ", t" +
                                 arguments + " ), t ) )\n" +
                                 "t = make ( )\n"
                                 "trace ( dump ( " +
                                 c.package + "." + c.function + " ( t" + arguments + " ), t ) )";
        const std::vector<std::string> traced = Run(objectInstance, code);
        ASSERT_EQ(traced.size(), 2u) << c.package << "." << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.package << "." << c.function << " ( t" << arguments << " )";
    }
}

// Tables and maps nest at most 256 deep for a plug-in as for a script: a table made by
// newInstance is the first level, and each handle a plug-in reads on an element one level
// below its table's. The stores that would go deeper are refused with a warning.
TEST_F(NativeTableTest, ContainersNestAtMost256Deep)
{
    const auto slot = [this](NativeAPIIdentifier identifier)
    { return PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier)); };
    QelX::AIVariable root;
    slot(kNativeAPI_table_newInstance)(0, nullptr, &root);
    QelX::AIVariable last = root;
    u32 levels = 1;
    log.Clear();
    for (u32 i = 0; i < 300000; ++i)
    {
        QelX::AIVariable fresh, inner;
        slot(kNativeAPI_table_newInstance)(0, nullptr, &fresh);
        Call(kNativeAPI_table_add, {last, fresh});
        const QelX::AIVariable arguments[] = {last};
        slot(kNativeAPI_table_getLast)(1, arguments, &inner);
        if (inner.type != QelX::AIVariable::kTypeHandle)
            break;
        last = inner;
        ++levels;
    }
    EXPECT_EQ(levels, 256u);
    const std::string refused = " : tables nested deeper than 256 levels, value not stored";
    EXPECT_TRUE(log.Logged(kLogScripting, "table.add" + refused));

    // The 256 levels from the root go nowhere below the first level.
    NativeTable table;
    QelX::AIVariable first, map;
    const QelX::AIVariable top[] = {root};
    slot(kNativeAPI_table_getFirst)(1, top, &first);
    slot(kNativeAPI_hashtable_newInstance)(0, nullptr, &map);
    log.Clear();
    Call(kNativeAPI_table_add, {root, root});
    Call(kNativeAPI_table_setAt, {root, NativeNumber(0), root});
    Call(kNativeAPI_table_insertAt, {root, NativeNumber(0), root});
    Call(kNativeAPI_table_setRangeAt, {root, NativeNumber(0), root});
    Call(kNativeAPI_table_copy, {first, root});
    Call(kNativeAPI_hashtable_add, {map, NativeText("k"), root});
    EXPECT_EQ(Call(kNativeAPI_hashtable_getSize, {map}), "n0");
    Call(kNativeAPI_hashtable_add, {map, NativeText("k"), NativeNumber(3)});
    Call(kNativeAPI_hashtable_set, {map, NativeText("k"), root});
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {map, NativeText("k")}), "n3");
    for (const char *function : {"table.add", "table.setAt", "table.insertAt", "table.setRangeAt",
                                 "table.copy", "hashtable.add", "hashtable.set"})
        EXPECT_TRUE(log.Logged(kLogScripting, function + refused)) << function;
    const NativeTable *stored =
        static_cast<const NativeTable *>(engine->GetHandles().GetEntry(root.handleValue)->object);
    EXPECT_EQ(stored->count, 1u);
    EXPECT_EQ(AIVariable::GetNesting(*stored), 256u);

    // A table the test holds, reached by a handle of no level, takes them whole.
    Call(kNativeAPI_table_copy, {TableHandle(table), root});
    EXPECT_EQ(AIVariable::GetNesting(table), 256u);
}

// A table or hash table value holds at most 262,144 items, counting what every table and hash
// table nested in it holds, whether a plug-in or a script stores into it: tables added to each
// other, or to themselves, stop doubling at the bound with one warning a refused store, and
// the refused store changes nothing.
TEST_F(NativeTableTest, TableValuesHoldAtMost262144Items)
{
    const auto slot = [this](NativeAPIIdentifier identifier)
    { return PluginTable().GetSlot(PluginEngineAPITable::FindSlot(identifier)); };
    const auto newInstance = [&slot](NativeAPIIdentifier identifier)
    {
        QelX::AIVariable made;
        slot(identifier)(0, nullptr, &made);
        return made;
    };
    const std::string refused = " : a table value of more than 262144 items, value not stored";
    const auto refusals = [this](const std::string &line) { return LogCapture::Count(log.Warnings(), line); };

    // The loop of two tables added to each other, 60 times each way.
    const QelX::AIVariable hA = newInstance(kNativeAPI_table_newInstance);
    const QelX::AIVariable hB = newInstance(kNativeAPI_table_newInstance);
    log.Clear();
    Call(kNativeAPI_table_add, {hA, NativeNumber(1)});
    for (int i = 0; i < 60; ++i)
    {
        Call(kNativeAPI_table_add, {hB, hA});
        Call(kNativeAPI_table_add, {hA, hB});
    }
    EXPECT_EQ(Call(kNativeAPI_table_getSize, {hA}), "n13");
    EXPECT_EQ(Call(kNativeAPI_table_getSize, {hB}), "n12");
    EXPECT_EQ(refusals("table.add" + refused), 96u);

    // A table added to itself 30 times: the copy takes the new item along, so 2^18 - 2
    // items after 17 adds.
    const QelX::AIVariable hT = newInstance(kNativeAPI_table_newInstance);
    log.Clear();
    for (int i = 0; i < 30; ++i)
        Call(kNativeAPI_table_add, {hT, hT});
    EXPECT_EQ(Call(kNativeAPI_table_getSize, {hT}), "n17");
    EXPECT_EQ(refusals("table.add" + refused), 13u);
    const AIVariable::Table *stored =
        static_cast<const AIVariable::Table *>(engine->GetHandles().GetEntry(hT.handleValue)->object);
    EXPECT_EQ(stored->GetContent().items, 262142u);

    // Through a handle on a nested table the outermost value still counts; every store
    // refused past it leaves the values as they were.
    const QelX::AIVariable holder = newInstance(kNativeAPI_table_newInstance);
    Call(kNativeAPI_table_add, {holder, NativeNumber(1)});
    Call(kNativeAPI_table_add, {holder, newInstance(kNativeAPI_table_newInstance)});
    QelX::AIVariable inner;
    const QelX::AIVariable holderArgument[] = {holder};
    slot(kNativeAPI_table_getLast)(1, holderArgument, &inner);
    Call(kNativeAPI_table_add, {holder, NativeNumber(3)});
    const QelX::AIVariable map = newInstance(kNativeAPI_hashtable_newInstance);
    for (const char *key : {"k", "l", "m"})
        Call(kNativeAPI_hashtable_add, {map, NativeText(key), NativeNumber(2)});
    log.Clear();
    Call(kNativeAPI_table_add, {inner, hT});
    Call(kNativeAPI_table_insertAt, {inner, NativeNumber(0), hT});
    Call(kNativeAPI_table_setAt, {holder, NativeNumber(0), hT});
    Call(kNativeAPI_table_setRangeAt, {holder, NativeNumber(0), hT});
    Call(kNativeAPI_table_copy, {inner, hT});
    Call(kNativeAPI_hashtable_add, {map, NativeText("j"), hT});
    Call(kNativeAPI_hashtable_set, {map, NativeText("k"), hT});
    for (const char *function : {"table.add", "table.insertAt", "table.setAt", "table.setRangeAt",
                                 "table.copy", "hashtable.add", "hashtable.set"})
        EXPECT_EQ(refusals(function + refused), 1u) << function;
    EXPECT_EQ(Call(kNativeAPI_table_getSize, {inner}), "n0");
    EXPECT_EQ(Call(kNativeAPI_table_getAt, {holder, NativeNumber(0)}), "n1");
    EXPECT_EQ(Call(kNativeAPI_hashtable_getSize, {map}), "n3");
    EXPECT_EQ(Call(kNativeAPI_hashtable_get, {map, NativeText("k")}), "n2");
    // A copy in place of a whole value of its own fits.
    Call(kNativeAPI_table_copy, {holder, hT});
    EXPECT_EQ(Call(kNativeAPI_table_getSize, {holder}), "n17");
}
