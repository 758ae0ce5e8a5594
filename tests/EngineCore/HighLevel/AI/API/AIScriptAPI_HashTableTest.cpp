// The script package "hashtable" run from Lua by a running instance: the records, the key
// order, adding and setting, the absent key, copies, new maps owned by the handle table,
// the values stored and pushed by the rules every package follows, and handles that name
// stored maps, which resolve to nothing once what they name is freed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseFixture.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
class AIScriptAPI_HashTableTest : public ScriptCaseFixture
{
  protected:
    void SetUp() override
    {
        ScriptCaseFixture::SetUp();
        InstallTestPackage();
        RegisterPackages({AIScriptAPI::GetHashTablePackage()});
        AIVariable scores = Typed(AIVariable::kTypeHashtable);
        scores.hashtable->AddKey(String("start"));
        scores.hashtable->values.items[0] = Number(1.0f);
        InstallApiModel({{"scores", scores},
                         {"items", Typed(AIVariable::kTypeTable)},
                         {"doc", Typed(AIVariable::kTypeXML)}});
    }
};
} // namespace

TEST_F(AIScriptAPI_HashTableTest, RecordsFollowTheirTableInOrder)
{
    struct Record
    {
        const char *name, *results, *arguments;
    };
    const Record expected[] = {
        {"isEmpty", "bYes", "hHashTable"},
        {"getSize", "nSize", "hHashTable"},
        {"get", "vElement", "hHashTable, sKey"},
        {"getAt", "vElement", "hHashTable, nIndex"},
        {"getIndex", "nIndex", "hHashTable, sKey"},
        {"getKeyAt", "sKey", "hHashTable, nIndex"},
        {"set", "", "hHashTable, sKey, vValue"},
        {"empty", "", "hHashTable"},
        {"add", "", "hHashTable, sKey, vValue"},
        {"remove", "", "hHashTable, sKey"},
        {"contains", "bYes", "hHashTable, sKey"},
        {"newInstance", "hHashTable", ""},
        {"copy", "", "hHashTable, hHashTableToCopy"},
    };
    const AIScriptPackage *package = AIScriptAPI::GetHashTablePackage();
    EXPECT_STREQ(package->GetName(), "hashtable");
    EXPECT_EQ(package->GetConstantCount(), 0u);
    ASSERT_EQ(package->GetFunctionCount(), sizeof(expected) / sizeof(expected[0]));
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        EXPECT_STREQ(record->name, expected[i].name);
        EXPECT_NE(record->function, nullptr) << record->name;
        EXPECT_STREQ(record->results, expected[i].results) << record->name;
        EXPECT_STREQ(record->arguments, expected[i].arguments) << record->name;
        EXPECT_STREQ(record->note, "") << record->name;
        EXPECT_EQ(record->hidden, 0u) << record->name;
    }
}

TEST_F(AIScriptAPI_HashTableTest, KeysAddingSettingAndTheAbsentKey)
{
    RunCases(
        "local h = hashtable.newInstance ( )",
        {
            // Shorter keys first, then bytes; indices follow.
            {"hashtable.add ( h, 'b', 1 ) hashtable.add ( h, 'aa', 2 ) hashtable.add ( h, 'c', 3 )\n"
             "trace ( hashtable.getKeyAt ( h, 0 ), hashtable.getKeyAt ( h, 1 ), hashtable.getKeyAt ( h, 2 ) "
             ")\n"
             "trace ( hashtable.getIndex ( h, 'aa' ), hashtable.getAt ( h, 1 ), hashtable.getSize ( h ) )",
             {"b c aa", "2 3 3"}},
            // A present key keeps its value; set adds nothing.
            {"hashtable.add ( h, 'k', 1 ) hashtable.add ( h, 'k', 2 ) hashtable.set ( h, 'absent', 3 )\n"
             "trace ( hashtable.get ( h, 'k' ), hashtable.getSize ( h ), tostring ( hashtable.contains ( h, "
             "'absent' ) ) )\n"
             "hashtable.set ( h, 'k', 'set' ) trace ( hashtable.get ( h, 'k' ) )",
             {"1 1 false", "set"}},
            // Numbers name their "%g" text.
            {"hashtable.add ( h, 10, 'ten' ) hashtable.add ( h, 1.5, 'x' ) hashtable.add ( h, 3, true )\n"
             "trace ( hashtable.get ( h, '10' ), hashtable.get ( h, '1.5' ), tostring ( hashtable.get ( h, "
             "'3' ) ) )",
             {"ten x true"}},
            // Past the end, absent keys.
            {"hashtable.add ( h, 'a', 1 )\n"
             "trace ( hashtable.getIndex ( h, 'z' ), tostring ( hashtable.getAt ( h, 1 ) ), '[' .. "
             "hashtable.getKeyAt ( h, 1 ) .. ']' )\n"
             // -1 and NaN convert to the index 0.
             "trace ( tostring ( hashtable.getAt ( h, -1 ) ), tostring ( hashtable.getAt ( h, 0/0 ) ) )",
             {"-1 nil []", "1 1"}},
            // nil is the absent key: it sorts first and has no text.
            {"hashtable.add ( h, 'a', 2 ) hashtable.add ( h, nil, 1 )\n"
             "trace ( hashtable.get ( h, nil ), '[' .. hashtable.getKeyAt ( h, 0 ) .. ']', "
             "hashtable.getIndex "
             "( h, 'a' ) )",
             {"1 [] 1"}},
            // Emptying, a new map, copies.
            {"hashtable.add ( h, 'a', 1 ) hashtable.empty ( h )\n"
             "trace ( tostring ( hashtable.isEmpty ( h ) ), hashtable.getSize ( hashtable.newInstance ( ) ) "
             ")",
             {"true 0"}},
            {"local b = hashtable.newInstance ( )\n"
             "hashtable.add ( h, 'only', 1 ) hashtable.add ( h, 'both', 2 ) hashtable.add ( b, 'both', 3 )\n"
             "hashtable.copy ( h, b ) hashtable.add ( b, 'later', 4 )\n"
             "trace ( hashtable.getSize ( h ), hashtable.get ( h, 'both' ), tostring ( hashtable.contains ( "
             "h, "
             "'only' ) ) )\n"
             "hashtable.copy ( h, h ) trace ( hashtable.getSize ( h ), hashtable.get ( h, 'both' ) )",
             {"1 3 false", "1 3"}},
        });
}

TEST_F(AIScriptAPI_HashTableTest, BadHandlesGiveNeutralResultsAndChangeNothing)
{
    const char *bad[] = {"7",
                         "nil",
                         "{ }",
                         "this.getUser ( )",
                         "testPackage.handle ( 8 )",
                         "'text'",
                         "testPackage.handle ( 12 )"};
    for (const char *handle : bad)
    {
        const std::string code =
            std::string("local m = hashtable.newInstance ( ) hashtable.add ( m, 'k', 1 )\n") +
            "local h = " + handle +
            "\n"
            "trace ( tostring ( hashtable.isEmpty ( h ) ), hashtable.getSize ( h ), tostring ( hashtable.get "
            "( h, "
            "'k' ) ), tostring ( hashtable.getAt ( h, 0 ) ) )\n"
            "trace ( hashtable.getIndex ( h, 'k' ), '[' .. hashtable.getKeyAt ( h, 0 ) .. ']', tostring ( "
            "hashtable.contains ( h, 'k' ) ) )\n"
            "hashtable.set ( h, 'k', 2 ) hashtable.add ( h, 'j', 1 ) hashtable.remove ( h, 'k' ) "
            "hashtable.empty ( h "
            ")\n"
            "hashtable.copy ( h, m ) hashtable.copy ( m, h )\n"
            "trace ( hashtable.getSize ( m ), hashtable.get ( m, 'k' ) )";
        EXPECT_EQ(Lua(code), (Lines{"true 0 nil nil", "-1 [] false", "1 1"})) << handle;
    }
}

TEST_F(AIScriptAPI_HashTableTest, ValuesAreStoredByTheirClass)
{
    RunCases(
        "local h = hashtable.newInstance ( )",
        {
            {"hashtable.add ( h, 'b', false ) hashtable.add ( h, 'n', 2.5 ) hashtable.add ( h, 's', 'text' "
             ")\n"
             "hashtable.add ( h, 'e', '' )\n"
             "trace ( tostring ( hashtable.get ( h, 'b' ) ), hashtable.get ( h, 'n' ), hashtable.get ( h, "
             "'s' ), '[' "
             ".. hashtable.get ( h, 'e' ) .. ']' )",
             {"false 2.5 text []"}},
            // nil, a Lua table and a function store an empty object reference.
            {"hashtable.add ( h, 'nil', nil ) hashtable.add ( h, 't', { } ) hashtable.add ( h, 'f', print )\n"
             "trace ( tostring ( hashtable.contains ( h, 'nil' ) ), tostring ( hashtable.get ( h, 'nil' ) ), "
             "tostring "
             "( hashtable.get ( h, 't' ) ), tostring ( hashtable.get ( h, 'f' ) ) )",
             {"true nil nil nil"}},
            // A user handle is of no storable kind: the value stays as it was.
            {"hashtable.add ( h, 'u', 5 ) hashtable.set ( h, 'u', testPackage.handle ( 3 ) ) trace ( "
             "hashtable.get ( "
             "h, 'u' ) )",
             {"5"}},
            // Maps are stored as deep copies: later changes of the source do not reach them.
            {"local src = hashtable.newInstance ( ) hashtable.add ( src, 'x', 1 )\n"
             "hashtable.add ( h, 'm', src ) hashtable.add ( src, 'y', 2 ) hashtable.set ( src, 'x', 9 )\n"
             "local m = hashtable.get ( h, 'm' ) trace ( hashtable.getSize ( m ), hashtable.get ( m, 'x' ) )",
             {"1 1"}},
            // Stored maps are reached in place: a change through the handle changes the stored map.
            {"hashtable.add ( h, 'm', hashtable.newInstance ( ) )\n"
             "local inner = hashtable.get ( h, 'm' ) hashtable.add ( inner, 'x', 1 )\n"
             "trace ( hashtable.getSize ( hashtable.get ( h, 'm' ) ) )",
             {"1"}},
            // Two handles on one stored map differ and both work.
            {"hashtable.add ( h, 'm', hashtable.newInstance ( ) )\n"
             "local h1, h2 = hashtable.get ( h, 'm' ), hashtable.get ( h, 'm' )\n"
             "hashtable.add ( h1, 'a', 1 ) hashtable.add ( h2, 'b', 2 )\n"
             "trace ( tostring ( h1 ~= h2 ), hashtable.getSize ( h1 ), hashtable.getSize ( h2 ) )",
             {"true 2 2"}},
            // A value that contains its source: the copy is built first.
            {"hashtable.add ( h, 'm', hashtable.newInstance ( ) ) local inner = hashtable.get ( h, 'm' )\n"
             "hashtable.add ( inner, 'deep', 'd' ) hashtable.set ( h, 'm', h )\n"
             "local m = hashtable.get ( h, 'm' ) trace ( hashtable.getSize ( m ), hashtable.get ( "
             "hashtable.get ( "
             "m, 'm' ), 'deep' ) )",
             {"1 d"}},
            // Copying from a map inside the target.
            {"hashtable.add ( h, 'm', hashtable.newInstance ( ) ) hashtable.add ( h, 'other', 1 )\n"
             "local inner = hashtable.get ( h, 'm' ) hashtable.add ( inner, 'x', 'kept' )\n"
             "hashtable.copy ( h, inner ) trace ( hashtable.getSize ( h ), hashtable.get ( h, 'x' ) )",
             {"1 kept"}},
        });
}

TEST_F(AIScriptAPI_HashTableTest, TablesAndXmlValuesAreStoredAsDeepCopies)
{
    // The sources are AI variables, reached through their accessors' handles.
    AIVariable &table = Variable(objectInstance, "items");
    table.table->Add(Number(4.0f));
    ASSERT_TRUE(Variable(objectInstance, "doc").xml->Parse("<a/>"));
    EXPECT_EQ(
        Lua("hashtable.add ( this.scores ( ), 't', this.items ( ) ) hashtable.add ( this.scores ( ), 'x', "
            "this.doc ( ) )\n"
            "trace ( hashtable.getSize ( this.scores ( ) ) )"),
        Lines{"3"});
    // Later changes of the sources do not reach the stored copies.
    table.table->Add(Number(5.0f));
    ASSERT_TRUE(Variable(objectInstance, "doc").xml->Parse("<b/>"));
    const AIVariable::Hashtable &scores = *Variable(objectInstance, "scores").hashtable;
    u32 index = 0;
    ASSERT_TRUE(scores.FindText("t", index));
    ASSERT_EQ(scores.values.items[index].type, AIVariable::kTypeTable);
    EXPECT_EQ(scores.values.items[index].table->count, 1u);
    ASSERT_TRUE(scores.FindText("x", index));
    ASSERT_EQ(scores.values.items[index].type, AIVariable::kTypeXML);
    String text;
    scores.values.items[index].GetXMLText(text);
    EXPECT_NE(std::string(text.GetBuffer()).find("<a"), std::string::npos) << text.GetBuffer();
    // Pushed back, they are handles of their own kinds.
    EXPECT_EQ(
        Lua("local t, x = hashtable.get ( this.scores ( ), 't' ), hashtable.get ( this.scores ( ), 'x' )\n"
            "hashtable.add ( t, 'not', 'a map' ) trace ( type ( t ), type ( x ), hashtable.getSize ( t ) )"),
        Lines{"userdata userdata 0"});
}

TEST_F(AIScriptAPI_HashTableTest, ObjectsAreStoredByReference)
{
    char id[16];
    std::snprintf(id, sizeof(id), "%#.8x", object->GetID());
    // log.message writes an object handle as its object's ID.
    EXPECT_EQ(Lua("local h = hashtable.newInstance ( ) hashtable.add ( h, 'o', this.getObject ( ) )\n"
                  "log.message ( hashtable.get ( h, 'o' ) )"),
              Lines{"log: " + std::string(id)});
    // Gone between two calls, a stored object reads back as nil.
    Object *other = NewObject();
    ASSERT_NE(other, nullptr);
    AIVariable::Hashtable &scores = *Variable(objectInstance, "scores").hashtable;
    scores.AddKey(String("other"));
    u32 index = 0;
    ASSERT_TRUE(scores.FindText("other", index));
    scores.values.items[index].SetObject(other);
    EXPECT_EQ(Lua("trace ( tostring ( hashtable.get ( this.scores ( ), 'other' ) ~= nil ) )"), Lines{"true"});
    ASSERT_TRUE(game->DestroyRuntimeObject(other->GetID(), false, false));
    EXPECT_EQ(Lua("trace ( tostring ( hashtable.get ( this.scores ( ), 'other' ) ) )"), Lines{"nil"});
}

TEST_F(AIScriptAPI_HashTableTest, HandlesOnFreedMapsResolveToNothing)
{
    // Every way a stored map is freed: a removed key, a value of another type, an emptied or
    // overwritten holder, a copy onto the holder, an AI variable given another map.
    RunCases(
        "local h = hashtable.newInstance ( ) hashtable.add ( h, 'm', hashtable.newInstance ( ) )\n"
        "local inner = hashtable.get ( h, 'm' ) hashtable.add ( inner, 'x', 1 )",
        {
            {"hashtable.remove ( h, 'm' ) log.message ( hashtable.getSize ( inner ) )", {"log: 0"}},
            {"hashtable.set ( h, 'm', 5 ) trace ( hashtable.getSize ( inner ) )", {"0"}},
            {"hashtable.empty ( h ) trace ( hashtable.getSize ( inner ), tostring ( hashtable.get ( inner, "
             "'x' ) "
             ") )",
             {"0 nil"}},
            // A map value given another map keeps its container: the handle reaches the new
            // content, and what the old content held is freed.
            {"hashtable.add ( inner, 'deep', hashtable.newInstance ( ) ) local deep = hashtable.get ( inner, "
             "'deep' )\n"
             "hashtable.set ( h, 'm', hashtable.newInstance ( ) ) hashtable.add ( inner, 'y', 1 )\n"
             "trace ( hashtable.getSize ( inner ), hashtable.getSize ( hashtable.get ( h, 'm' ) ), "
             "hashtable.getSize ( "
             "deep ) )",
             {"1 1 0"}},
            {"hashtable.copy ( h, hashtable.newInstance ( ) ) trace ( hashtable.getSize ( inner ) )", {"0"}},
            {"local v = this.scores ( ) hashtable.add ( v, 'm', h ) local deep = hashtable.get ( "
             "hashtable.get ( "
             "v, 'm' ), 'm' )\n"
             "this.scores ( hashtable.newInstance ( ) ) trace ( hashtable.getSize ( deep ), "
             "hashtable.getSize ( "
             "v ) )",
             {"0 0"}},
        });
}

TEST_F(AIScriptAPI_HashTableTest, NewMapsLiveForTheCallUnlessCopiedIntoAVariable)
{
    // The handle is owned and of kind 11; the map goes with the handle table.
    Lua("kept = hashtable.newInstance ( ) hashtable.add ( kept, 'a', 1 )\n"
        "trace ( testPackage.handle ( 2 ) )");
    EXPECT_EQ(engine->GetHandles().count, 0u);
    EXPECT_EQ(Lua("trace ( hashtable.getSize ( kept ), tostring ( hashtable.get ( kept, 'a' ) ) )"),
              (Lines{"0 nil"}))
        << "a handle kept from an earlier call names nothing";

    // Copied into the hashtable variable through its accessor, the content outlives the call.
    EXPECT_EQ(Lua("local m = hashtable.newInstance ( ) hashtable.add ( m, 'best', 42 ) this.scores ( m )"),
              Lines{});
    const AIVariable &scores = Variable(objectInstance, "scores");
    ASSERT_EQ(scores.type, AIVariable::kTypeHashtable);
    u32 index = 0;
    ASSERT_TRUE(scores.hashtable->FindText("best", index));
    EXPECT_EQ(scores.hashtable->values.items[index].number, 42.0f);
    EXPECT_FALSE(scores.hashtable->FindText("start", index));

    // The variable's map reached through its accessor changes the variable itself.
    EXPECT_EQ(Lua("hashtable.add ( this.scores ( ), 'added', 'yes' ) trace ( hashtable.getSize ( this.scores "
                  "( ) ) )"),
              Lines{"2"});
    ASSERT_TRUE(Variable(objectInstance, "scores").hashtable->FindText("added", index));

    // Out of memory: nil. The failure is armed by the script, right before the call.
    lua_register(L, "failNextAllocation",
                 [](lua_State *) -> int
                 {
                     Memory::FailNextAllocations(1);
                     return 0;
                 });
    const Lines traced =
        Lua("failNextAllocation ( ) local m = hashtable.newInstance ( ) trace ( tostring ( m ) )");
    Memory::FailNextAllocations(0);
    EXPECT_EQ(traced, Lines{"nil"});
}

TEST_F(AIScriptAPI_HashTableTest, AKeyThatCannotBeStoredIsRefusedWithAnError)
{
    // A key too long for the map's own storage gets a block of its own; when that block
    // cannot be had, nothing is added (not the empty key) and the failure is logged.
    lua_register(L, "failNextAllocation",
                 [](lua_State *) -> int
                 {
                     Memory::FailNextAllocations(1);
                     return 0;
                 });
    const Lines traced =
        Lua("local h = hashtable.newInstance ( ) local key = 'k' for i = 1, 9 do key = key .. key end\n"
            "failNextAllocation ( ) hashtable.add ( h, key, 1 )\n"
            "trace ( hashtable.getSize ( h ), tostring ( hashtable.contains ( h, nil ) ) )\n"
            "hashtable.add ( h, key, 2 ) trace ( hashtable.getSize ( h ), hashtable.get ( h, key ) )");
    Memory::FailNextAllocations(0);
    EXPECT_EQ(traced,
              (Lines{"0 false", "1 2", "log: hashtable.add : the key of 512 bytes cannot be stored"}));
    EXPECT_EQ(log.errors.size(), 1u);
}
