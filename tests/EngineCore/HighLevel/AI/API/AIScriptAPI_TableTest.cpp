// The script package "table" run from Lua by a running instance: the records, reading and
// writing items of every class, ranges, searching and reordering, copies, tables made for one
// call, bad handles, handles on nested values freed earlier in the same call, and the bounds
// of nesting and of what a table value holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseFixture.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
class AIScriptAPI_TableTest : public ScriptCaseFixture
{
  protected:
    void SetUp() override
    {
        ScriptCaseFixture::SetUp();
        InstallTestPackage();
        RegisterPackages({AIScriptAPI::GetTablePackage(), AIScriptAPI::GetMathPackage(),
                          AIScriptAPI::GetHashTablePackage(), AIScriptAPI::GetStringPackage()});
        InstallApiModel({{"items", Typed(AIVariable::kTypeTable)},
                         {"others", Typed(AIVariable::kTypeTable)},
                         {"map", Typed(AIVariable::kTypeHashtable)},
                         {"doc", Typed(AIVariable::kTypeXML)},
                         {"who", Typed(AIVariable::kTypeObject)}});
        lua_register(L, "failNextAllocation",
                     [](lua_State *) -> int
                     {
                         Memory::FailNextAllocations(1);
                         return 0;
                     });
    }
    void TearDown() override
    {
        Memory::FailNextAllocations(0);
        ScriptCaseFixture::TearDown();
    }
    // Every case starts from a new table t holding 'a', 'b', 'c', 'd' and the helpers
    // count ( ... ), the number of values, and show ( t ), the items as text.
    static constexpr const char *kPreamble =
        "local t = table.newInstance ( ) table.add ( t, 'a' ) table.add ( t, 'b' ) table.add ( t, 'c' ) "
        "table.add ( t, 'd' )\n"
        "local count = function ( ... ) return arg.n end\n"
        "local show = function ( h ) local s = '' for i = 0, table.getSize ( h ) - 1 do s = s .. tostring ( "
        "table.getAt ( h, i ) ) .. ' ' end return s end";
};
} // namespace

TEST_F(AIScriptAPI_TableTest, RecordsFollowTheirTableInOrder)
{
    struct Record
    {
        const char *name, *results, *arguments;
    };
    const Record expected[] = {
        {"isEmpty", "bYes", "hTable"},
        {"getSize", "nSize", "hTable"},
        {"getAt", "vElement", "hTable, nIndex"},
        {"getLast", "vElement", "hTable"},
        {"getFirst", "vElement", "hTable"},
        {"setAt", "", "hTable, nIndex, vValue"},
        {"empty", "", "hTable"},
        {"add", "", "hTable, vValue"},
        {"removeAt", "", "hTable, nIndex"},
        {"removeLast", "", "hTable"},
        {"removeFirst", "", "hTable"},
        {"insertAt", "", "hTable, nIndex, vValue"},
        {"contains", "bYes", "hTable, vValue"},
        {"shuffle", "", "hTable"},
        {"reverse", "", "hTable"},
        {"swap", "", "hTable, nIndex0, nIndex1"},
        {"reserve", "bOK", "hTable, nCount"},
        {"getRangeAt", "...", "hTable, nIndex, nCount"},
        {"setRangeAt", "", "hTable, nIndex, ..."},
        {"newInstance", "hTable", ""},
        {"copy", "", "hTable, hTableToCopy"},
    };
    const AIScriptPackage *package = AIScriptAPI::GetTablePackage();
    EXPECT_STREQ(package->GetName(), "table");
    EXPECT_EQ(package->GetConstantCount(), 0u);
    ASSERT_EQ(package->GetFunctionCount(), sizeof(expected) / sizeof(expected[0]));
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        EXPECT_STREQ(record->name, expected[i].name);
        EXPECT_STREQ(record->results, expected[i].results) << record->name;
        EXPECT_STREQ(record->arguments, expected[i].arguments) << record->name;
        EXPECT_EQ(record->hidden, 0u) << record->name;
    }
}

TEST_F(AIScriptAPI_TableTest, ItemsAreReadWrittenInsertedAndRemoved)
{
    RunCases(
        kPreamble,
        {
            {"trace ( show ( t ), table.getSize ( t ), tostring ( table.isEmpty ( t ) ), table.getFirst ( t "
             "), "
             "table.getLast ( t ) )",
             {"a b c d  4 false a d"}},
            // Past the end: nil; a negative index reads item 0.
            {"trace ( tostring ( table.getAt ( t, 4 ) ), table.getAt ( t, -1 ), table.getAt ( t, 1.9 ) )",
             {"nil a b"}},
            // nil is stored: the count grows, it reads back as nil, and contains finds it.
            {"table.add ( t, nil ) trace ( table.getSize ( t ), tostring ( table.getAt ( t, 4 ) ), tostring "
             "( "
             "table.contains ( t, nil ) ), count ( table.getLast ( t ) ), count ( table.getAt ( t, 4 ) ) )",
             {"5 nil true 1 1"}},
            {"trace ( tostring ( table.contains ( t, nil ) ), count ( table.getFirst ( table.newInstance ( ) "
             ") ) )",
             {"false 1"}},
            {"table.setAt ( t, 1, 2.5 ) table.setAt ( t, 4, 'x' ) table.setAt ( t, 2, true ) trace ( show ( "
             "t ) )",
             {"a 2.5 true d "}},
            // insertAt appends at the count and does nothing beyond it.
            {"table.insertAt ( t, table.getSize ( t ), 'e' ) table.insertAt ( t, table.getSize ( t ) + 1, "
             "'f' ) "
             "table.insertAt ( t, 0, 'z' ) table.insertAt ( t, 2, 'y' ) trace ( show ( t ) )",
             {"z a y b c d e "}},
            {"table.removeAt ( t, 1 ) table.removeAt ( t, 9 ) trace ( show ( t ) ) table.removeFirst ( t ) "
             "table.removeLast ( t ) trace ( show ( t ) )\n"
             "table.empty ( t ) table.removeLast ( t ) table.removeFirst ( t ) trace ( table.getSize ( t ), "
             "tostring ( table.isEmpty ( t ) ), tostring ( table.getLast ( t ) ) )",
             {"a c d ", "c ", "0 true nil"}},
            // Ranges are cut at the end; a count of 0 or a start past the end gives none.
            {"trace ( count ( table.getRangeAt ( t, 2, 10 ) ), count ( table.getRangeAt ( t, 0, 0 ) ), count "
             "( "
             "table.getRangeAt ( t, 4, 1 ) ), table.getRangeAt ( t, 1, 2 ) )",
             {"2 0 0 b c"}},
            {"table.setRangeAt ( t, 1, 'x', 'y', 'z' ) trace ( show ( t ) ) table.setRangeAt ( t, 2 ) "
             "table.setRangeAt ( t, 9, 'w' ) trace ( show ( t ), table.getSize ( t ) )",
             {"a x y z ", "a x y z  4"}},
            {"table.swap ( t, 0, 3 ) trace ( show ( t ) ) table.swap ( t, 0, 4 ) table.swap ( t, 1, 1 ) "
             "trace ( "
             "show ( t ) )",
             {"d b c a ", "d b c a "}},
            // Odd and even counts reverse about the middle.
            {"table.reverse ( t ) trace ( show ( t ) ) table.removeLast ( t ) table.reverse ( t ) trace ( "
             "show ( t "
             ") )",
             {"d c b a ", "b c d "}},
            {"table.add ( t, '' ) table.add ( t, 0 ) table.add ( t, false )\n"
             "trace ( tostring ( table.contains ( t, '' ) ), tostring ( table.contains ( t, 'c' ) ), "
             "tostring ( "
             "table.contains ( t, 'e' ) ), tostring ( table.contains ( t, 0 ) ), tostring ( table.contains ( "
             "t, 1 ) "
             "), tostring ( table.contains ( t, false ) ), tostring ( table.contains ( t, true ) ), tostring "
             "( "
             "table.contains ( t, { } ) ) )",
             {"true true false true false true false false"}},
            // Copies: onto itself nothing changes; from a table inside the target.
            {"table.copy ( t, t ) trace ( show ( t ) ) local u = table.newInstance ( ) table.add ( u, 1 ) "
             "table.copy ( u, t ) table.add ( t, 'e' ) trace ( show ( u ) )",
             {"a b c d ", "a b c d "}},
            {"local inner = table.newInstance ( ) table.add ( inner, 'x' ) table.add ( t, inner ) table.copy "
             "( t, "
             "table.getLast ( t ) ) trace ( show ( t ) )",
             {"x "}},
        });
}

TEST_F(AIScriptAPI_TableTest, ValuesAreStoredByClassAndHandlesAsCopies)
{
    RunCases(
        kPreamble,
        {
            // A table handle stores a copy; the item's own handle reaches the stored copy.
            {"local src = table.newInstance ( ) table.add ( src, 1 ) table.add ( t, src ) table.add ( src, 2 "
             ")\n"
             "local item = table.getLast ( t ) trace ( table.getSize ( item ) ) table.add ( item, 3 )\n"
             "trace ( table.getSize ( table.getLast ( t ) ), table.getSize ( src ), tostring ( item ~= "
             "table.getLast ( t ) ) )",
             {"1", "2 2 true"}},
            // A table stored into itself takes a copy of what it held.
            {"table.setAt ( t, 0, t ) local first = table.getFirst ( t ) trace ( table.getSize ( first ), "
             "table.getAt ( first, 1 ) ) table.add ( t, t ) trace ( table.getSize ( table.getLast ( t ) ) )",
             {"4 b", "5"}},
            {"table.add ( t, this.getObject ( ) ) trace ( tostring ( table.contains ( t, this.getObject ( ) "
             ") ), "
             "tostring ( table.contains ( t, testPackage.handle ( 3 ) ) ), tostring ( table.getLast ( t ) == "
             "nil ) "
             ")",
             {"true false false"}},
            // Hash tables and xml values are copies too, pushed back as handles of their kinds.
            {"local h = hashtable.newInstance ( ) hashtable.add ( h, 'k', 1 ) table.add ( t, h ) "
             "hashtable.add ( h, "
             "'j', 2 )\n"
             "trace ( hashtable.getSize ( table.getLast ( t ) ), hashtable.get ( table.getLast ( t ), 'k' ) "
             ")",
             {"1 1"}},
            // A handle of no storable kind: add's item stays nil, setAt's item stays as it was.
            {"table.add ( t, testPackage.handle ( 3 ) ) table.setAt ( t, 0, testPackage.handle ( 5 ) ) "
             "table.setRangeAt ( t, 1, testPackage.handle ( 6 ), 'B' )\n"
             "trace ( table.getSize ( t ), tostring ( table.getLast ( t ) ), show ( t ), tostring ( "
             "table.contains ( t, nil ) ) )",
             {"5 nil a b B d nil  false"}},
            // Lua tables and functions store empty references, read as nil.
            {"table.setAt ( t, 0, { } ) table.setAt ( t, 1, print ) trace ( show ( t ), tostring ( "
             "table.contains ( "
             "t, nil ) ) )",
             {"nil nil c d  true"}},
        });
    // A handle that names no entry (left from an earlier call) stores nothing.
    Lua("stale = nil for i = 1, 50 do stale = testPackage.handle ( 2 ) end");
    EXPECT_EQ(Lua(std::string(kPreamble) +
                  "\n table.add ( t, stale ) table.insertAt ( t, 0, stale ) table.setAt ( t, 1, stale )\n"
                  "trace ( table.getSize ( t ), show ( t ), tostring ( table.contains ( t, nil ) ) )"),
              Lines{"6 nil a b c d nil  false"});

    // Stored xml and hashtable values in a table variable, checked from outside.
    Lua("local doc = this.doc ( ) table.add ( this.items ( ), this.doc ( ) ) table.add ( this.items ( ), "
        "this.map ( ) )");
    const AIVariable &items = Variable(objectInstance, "items");
    ASSERT_EQ(items.table->count, 2u);
    EXPECT_EQ(items.table->items[0].type, AIVariable::kTypeXML);
    EXPECT_EQ(items.table->items[1].type, AIVariable::kTypeHashtable);
}

TEST_F(AIScriptAPI_TableTest, ShuffleDrawsFromTheSharedGenerator)
{
    // One item: unchanged. n items: the same seed gives the same order, and n draws are made.
    const Lines traced =
        Lua(std::string(kPreamble) +
            "\n local one = table.newInstance ( ) table.add ( one, 'x' ) table.shuffle ( one ) trace ( show "
            "( one ) )\n"
            "table.add ( t, 'e' ) table.add ( t, 'f' )\n"
            "local u = table.newInstance ( ) table.copy ( u, t )\n"
            "math.resetRandomSeed ( 7 ) table.shuffle ( t ) local after = math.random ( 0, 1 )\n"
            "math.resetRandomSeed ( 7 ) table.shuffle ( u )\n"
            "math.resetRandomSeed ( 7 ) local seventh for i = 1, 7 do seventh = math.random ( 0, 1 ) end\n"
            "trace ( tostring ( show ( t ) == show ( u ) ), tostring ( after == seventh ), tostring ( show ( "
            "t ) ~= "
            "'a b c d e f ' ) )\n"
            "local seen = { } for i = 0, 5 do seen[table.getAt ( t, i )] = true end\n"
            "trace ( tostring ( seen.a and seen.b and seen.c and seen.d and seen.e and seen.f ) )");
    EXPECT_EQ(traced, (Lines{"x ", "true true true", "true"}));
}

TEST_F(AIScriptAPI_TableTest, ReserveAndGrowthFailuresLeaveTheTableIntact)
{
    AIVariable &items = Variable(objectInstance, "items");
    EXPECT_EQ(
        Lua("local t = this.items ( ) trace ( tostring ( table.reserve ( t, 10 ) ) ) table.add ( t, 1 )\n"
            "trace ( tostring ( table.reserve ( t, 0 ) ), tostring ( table.reserve ( t, 9 ) ) )"),
        (Lines{"true", "true true"}));
    EXPECT_EQ(items.table->capacity, 10u);
    EXPECT_EQ(Lua("local t = this.items ( ) trace ( tostring ( table.reserve ( t, 10 ) ) )"), Lines{"true"});
    EXPECT_EQ(items.table->capacity, 11u);
    // Counts that cannot be allocated, or pass 32 bits with the count.
    EXPECT_EQ(Lua("local t = this.items ( ) trace ( tostring ( table.reserve ( t, 4e9 ) ), tostring ( "
                  "table.reserve ( t, 4294967295 ) ), table.getSize ( t ), table.getAt ( t, 0 ) )"),
              Lines{"false false 1 1"});
    EXPECT_EQ(items.table->capacity, 11u);
    // A full table that cannot grow keeps its items: the value is dropped.
    EXPECT_EQ(
        Lua("local t = table.newInstance ( ) for i = 1, 4 do table.add ( t, i ) end\n"
            "failNextAllocation ( ) table.add ( t, 5 ) failNextAllocation ( ) table.insertAt ( t, 0, 0 )\n"
            "failNextAllocation ( ) trace ( tostring ( table.reserve ( t, 1 ) ) )\n"
            "trace ( table.getSize ( t ), table.getAt ( t, 0 ), table.getLast ( t ) )"),
        (Lines{"false", "4 1 4"}));
}

TEST_F(AIScriptAPI_TableTest, NewTablesLiveForTheCallUnlessCopiedIntoAVariable)
{
    Lua("kept = table.newInstance ( ) table.add ( kept, 'a' ) table.add ( kept, table.newInstance ( ) )");
    EXPECT_EQ(engine->GetHandles().count, 0u);
    EXPECT_EQ(Lua("trace ( table.getSize ( kept ), tostring ( table.getAt ( kept, 0 ) ) )"),
              (Lines{"0 nil"}));
    // Copied into the table variable through its accessor, the content outlives the call.
    Lua("local t = table.newInstance ( ) table.add ( t, 42 ) this.items ( t )");
    const AIVariable &items = Variable(objectInstance, "items");
    ASSERT_EQ(items.table->count, 1u);
    EXPECT_EQ(items.table->items[0].number, 42.0f);
    EXPECT_EQ(Lua("local t = table.newInstance ( ) table.copy ( this.items ( ), t ) trace ( table.getSize ( "
                  "this.items ( ) ) )"),
              Lines{"0"});
    EXPECT_EQ(Lua("failNextAllocation ( ) trace ( tostring ( table.newInstance ( ) ) )"), Lines{"nil"});
}

TEST_F(AIScriptAPI_TableTest, BadHandlesGiveNeutralResultsAndChangeNothing)
{
    // Numbers, texts, handles of other kinds and the handle of a nested table freed earlier
    // in the same call.
    const char *bad[] = {
        "nil",
        "7",
        "'text'",
        "{ }",
        "this.getObject ( )",
        "this.doc ( )",
        "this.map ( )",
        "testPackage.handle ( 3 )",
        ("( function ( ) table.add ( t, table.newInstance ( ) ) local n = table.getLast ( t ) "
         "table.removeLast ( t ) return n end ) ( )")};
    for (const char *handle : bad)
    {
        const std::string code =
            std::string(kPreamble) + "\nlocal h = " + handle +
            "\n"
            "trace ( tostring ( table.isEmpty ( h ) ), table.getSize ( h ), tostring ( table.getAt ( h, 0 ) "
            "), "
            "tostring ( table.getFirst ( h ) ), tostring ( table.getLast ( h ) ), tostring ( table.contains "
            "( h, "
            "nil ) ), count ( table.getRangeAt ( h, 0, 5 ) ), tostring ( table.reserve ( h, 1 ) ) )\n"
            "table.setAt ( h, 0, 1 ) table.empty ( h ) table.add ( h, 1 ) table.removeAt ( h, 0 ) "
            "table.removeLast "
            "( h ) table.removeFirst ( h ) table.insertAt ( h, 0, 1 ) table.shuffle ( h ) table.reverse ( h "
            ") "
            "table.swap ( h, 0, 1 ) table.setRangeAt ( h, 0, 1, 2 ) table.copy ( h, t ) table.copy ( t, h )\n"
            "trace ( show ( t ) )";
        EXPECT_EQ(Lua(code), (Lines{"true 0 nil nil nil false 0 false", "a b c d "})) << handle;
    }
    EXPECT_EQ(Variable(objectInstance, "doc").type, AIVariable::kTypeXML);
    EXPECT_EQ(Variable(objectInstance, "map").hashtable->keys.count, 0u);
}

TEST_F(AIScriptAPI_TableTest, HandlesOnFreedNestedValuesResolveToNothing)
{
    // Every way a nested table is freed; the handle taken before then names nothing.
    RunCases(
        "local t = table.newInstance ( ) table.add ( t, 'first' ) table.add ( t, table.newInstance ( ) )\n"
        "local inner = table.getLast ( t ) table.add ( inner, 'x' )",
        {
            {"table.setAt ( t, 1, 5 ) trace ( table.getSize ( inner ), tostring ( table.getAt ( inner, 0 ) ) "
             ")",
             {"0 nil"}},
            {"table.removeAt ( t, 1 ) trace ( table.getSize ( inner ) )", {"0"}},
            {"table.removeLast ( t ) table.add ( inner, 'y' ) trace ( table.getSize ( inner ) )", {"0"}},
            {"table.removeFirst ( t ) trace ( table.getSize ( inner ) ) table.removeFirst ( t ) trace ( "
             "table.getSize ( inner ) )",
             {"1", "0"}},
            {"table.empty ( t ) trace ( table.getSize ( inner ), table.getSize ( t ) )", {"0 0"}},
            {"table.copy ( t, table.newInstance ( ) ) trace ( table.getSize ( inner ) )", {"0"}},
            // A nested hash table and xml value go the same way.
            {"table.add ( t, hashtable.newInstance ( ) ) local h = table.getLast ( t ) hashtable.add ( h, "
             "'k', 1 "
             ")\n"
             "table.removeLast ( t ) trace ( hashtable.getSize ( h ) )",
             {"0"}},
            // A nested table stored back into its own item keeps its content and its handles.
            {"table.setAt ( t, 1, inner ) trace ( table.getSize ( inner ), table.getAt ( table.getLast ( t "
             "), 0 ) "
             ")",
             {"1 x"}},
        });
}

// Tables and hash tables nest at most 256 deep, as a stream holds them: a store that would go
// deeper is refused with a warning and changes nothing else. chain ( n ) makes a table n
// deep, depth ( h ) follows the last items down.
TEST_F(AIScriptAPI_TableTest, ContainersNestAtMost256Deep)
{
    const std::string refused = " : tables nested deeper than 256 levels, value not stored";
    const std::string preamble =
        std::string(kPreamble) +
        "\nlocal chain = function ( n ) local root = table.newInstance ( ) local last = root for i = 2, n do "
        "table.add ( last, table.newInstance ( ) ) last = table.getLast ( last ) end return root end\n"
        "local depth = function ( h ) local d = 1 while table.getSize ( h ) > 0 do h = table.getLast ( h ) "
        "d = d + 1 end return d end";
    RunCases(
        preamble.c_str(),
        {
            // Through table.getAt, as deep as a script likes: the 256th level takes no table.
            {"local last, levels = t, 1\n"
             "for i = 1, 300000 do table.add ( last, table.newInstance ( ) ) local inner = table.getAt ( "
             "last, table.getSize ( last ) - 1 ) if type ( inner ) ~= 'userdata' then break end last, levels "
             "= "
             "inner, levels + 1 end\n"
             "trace ( levels, table.getSize ( last ) )",
             {"256 0", "log: table.add" + refused}},
            {"local deep = chain ( 256 ) trace ( depth ( deep ) ) table.add ( t, chain ( 255 ) ) trace ( "
             "depth ( table.getLast ( t ) ), table.getSize ( t ) )",
             {"256", "255 5"}},
            // Each store into an item refuses a 256-deep table: t is the first level.
            {"table.add ( t, chain ( 256 ) ) table.setAt ( t, 0, chain ( 256 ) ) table.insertAt ( t, 0, "
             "chain "
             "( 256 ) ) table.setRangeAt ( t, 1, chain ( 256 ), 'B' ) trace ( show ( t ) )",
             {"a b B d ", "log: table.add" + refused, "log: table.setAt" + refused,
              "log: table.insertAt" + refused, "log: table.setRangeAt" + refused}},
            // A copy takes the place of its target: a first-level table may copy 256 levels, one
            // below it not.
            {"table.copy ( t, chain ( 256 ) ) trace ( depth ( t ) ) local inner = table.getLast ( t ) "
             "table.copy ( inner, chain ( 256 ) ) trace ( depth ( inner ) )",
             {"256", "255", "log: table.copy" + refused}},
            // A table stored into itself brings its own levels along.
            {"local d = chain ( 255 ) table.add ( d, d ) trace ( depth ( table.getFirst ( table.getLast ( d "
             ") ) "
             ") ) table.add ( d, d ) trace ( table.getSize ( d ) )",
             {"254", "2", "log: table.add" + refused}},
            // Hash tables count as levels too, either way round.
            {"local h = hashtable.newInstance ( ) hashtable.add ( h, 'k', chain ( 256 ) ) hashtable.add ( h, "
             "'j', chain ( 255 ) ) hashtable.set ( h, 'j', chain ( 256 ) ) trace ( hashtable.getSize ( h ), "
             "depth ( hashtable.get ( h, 'j' ) ) )\n"
             "local holder = table.newInstance ( ) table.add ( holder, h ) trace ( table.getSize ( holder ) "
             ")\n"
             "hashtable.add ( h, 'i', hashtable.newInstance ( ) ) hashtable.copy ( hashtable.get ( h, 'i' ), "
             "h "
             ") trace ( hashtable.getSize ( hashtable.get ( h, 'i' ) ) )",
             {"1 255", "0", "0", "log: hashtable.add" + refused, "log: hashtable.set" + refused,
              "log: table.add" + refused, "log: hashtable.copy" + refused}},
            // A variable of its own holds 256 levels.
            {"this.items ( chain ( 256 ) ) trace ( depth ( this.items ( ) ) ) table.add ( this.items ( ), 1 "
             ") trace ( table.getSize ( this.items ( ) ) )",
             {"256", "2"}},
        });
}

namespace
{
// What a value holds, found by walking it: keys count by their bytes as strings do.
AIVariable::Content Walked(const AIVariable &value)
{
    if (value.type != AIVariable::kTypeTable && value.type != AIVariable::kTypeHashtable)
        return value.GetContent();
    const bool isTable = value.type == AIVariable::kTypeTable;
    const AIVariable *items = isTable ? value.table->items : value.hashtable->values.items;
    const u32 count = isTable ? value.table->count : value.hashtable->values.count;
    AIVariable::Content content;
    for (u32 i = 0; i < count; ++i)
    {
        const AIVariable::Content item = Walked(items[i]);
        content.items += 1 + item.items;
        content.text += item.text + (isTable ? 0 : value.hashtable->keys.items[i].GetCharCount());
    }
    return content;
}

std::vector<std::string> Repeated(u32 times, const std::string &line)
{
    return std::vector<std::string>(times, line);
}

std::vector<std::string> Joined(std::vector<std::string> lines, const std::vector<std::string> &more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}
} // namespace

// A table or hash table value holds at most 262,144 items and 64 MB of text, counting what
// every table and hash table nested in it holds: a store or an add that would take it past
// either is refused with one warning and changes nothing, however the store reaches the
// value (a handle on the value itself or on a table nested in it, at any depth). Tables stored
// into each other double at each store: without the bound the loops below would take the
// machine's memory.
TEST_F(AIScriptAPI_TableTest, TableValuesHoldAtMost262144Items)
{
    const std::string items = "log: table.add : a table value of more than 262144 items, value not stored";
    const std::string text = "log: table.add : a table value of more than 64 MB of text, value not stored";
    const std::string clear =
        "table.empty ( this.items ( ) ) table.empty ( this.others ( ) ) hashtable.empty ( "
        "this.map ( ) )\n";
    RunCases(
        clear.c_str(),
        {
            // Two table variables added to each other: each add copies the other whole.
            {"local hA, hB = this.items ( ), this.others ( ) table.add ( hA, 1 )\n"
             "for i = 1, 60 do table.add ( hB, hA ) table.add ( hA, hB ) end\n"
             "trace ( table.getSize ( hA ), table.getSize ( hB ) )",
             Joined({"13 12"}, Repeated(96, items))},
            // A table added to itself 30 times: the copy takes along the new item, still nil,
            // so 2^18 - 2 items after 17 adds, then no more.
            {"local hT = table.newInstance ( ) for i = 1, 30 do table.add ( hT, hT ) end\n"
             "local inner, depth = hT, 0 while table.getSize ( inner ) > 0 do inner = table.getFirst ( inner "
             ") "
             "depth = depth + 1 end trace ( table.getSize ( hT ), depth )",
             Joined({"17 2"}, Repeated(13, items))},
            // A hash table added to itself doubles alike: 3 x 2^16 - 2 items after 16 adds.
            {"local h = this.map ( ) hashtable.add ( h, 'a', 1 ) for i = 1, 30 do hashtable.add ( h, 'k' .. "
             "i, h ) "
             "end trace ( hashtable.getSize ( h ) )",
             Joined({"17"},
                    Repeated(14, "log: hashtable.add : a table value of more than 262144 items, value not "
                                 "stored"))},
            // The bound counts from the outermost value, whichever nested table a store
            // reaches; what a removal or an emptying frees can be filled again.
            {"local r = this.items ( ) table.add ( r, table.newInstance ( ) ) local inner = table.getFirst ( "
             "r )\n"
             "table.add ( inner, table.newInstance ( ) ) local deepest = table.getFirst ( inner ) "
             "table.reserve ( "
             "deepest, 262142 )\n"
             "local n repeat n = table.getSize ( deepest ) table.add ( deepest, n ) until table.getSize ( "
             "deepest ) == n trace ( n )\n"
             "table.removeFirst ( deepest ) table.add ( inner, 'x' ) table.add ( inner, 'y' ) trace ( "
             "table.getSize ( inner ), table.getSize ( deepest ) )\n"
             "trace ( tostring ( string.explode ( 'a,b', deepest, ',' ) ), table.getSize ( deepest ) )\n"
             "table.empty ( deepest ) table.add ( r, 'z' ) trace ( tostring ( string.explode ( 'a,b', "
             "deepest, "
             "',' ) ), table.getSize ( r ), table.getSize ( deepest ) )",
             {"262142", "2 262141", "false 262141", "true 2 2", items, items,
              "log: string.explode : a table value of more than 262144 items, value not stored"}},
            // Every store into an item and every copy is refused past the bound, and the
            // variable that holds the value at the bound takes it whole.
            {"local t = table.newInstance ( ) table.reserve ( t, 262144 ) for i = 1, 262144 do table.add ( "
             "t, i ) "
             "end table.add ( t, 0 )\n"
             "local holder = table.newInstance ( ) table.add ( holder, 1 ) table.add ( holder, t ) "
             "table.insertAt ( holder, 0, t ) table.setAt ( holder, 0, t ) table.setRangeAt ( holder, 0, t "
             ")\n"
             "local h = hashtable.newInstance ( ) hashtable.add ( h, 'k', t ) hashtable.add ( h, 'j', 1 ) "
             "hashtable.set ( h, 'j', t ) table.add ( holder, h ) table.add ( holder, table.newInstance ( ) "
             ") "
             "local inner = table.getLast ( holder ) table.copy ( inner, t ) trace ( table.getSize ( holder "
             "), "
             "hashtable.getSize ( h ), table.getSize ( inner ) )\n"
             "table.copy ( holder, t ) this.others ( t ) trace ( table.getSize ( holder ), table.getSize ( "
             "this.others ( ) ), table.getAt ( this.others ( ), 262143 ) )",
             {"3 1 0", "262144 262144 262144", items,
              "log: table.add : a table value of more than 262144 items, value not stored",
              "log: table.insertAt : a table value of more than 262144 items, value not stored",
              "log: table.setAt : a table value of more than 262144 items, value not stored",
              "log: table.setRangeAt : a table value of more than 262144 items, value not stored",
              "log: hashtable.add : a table value of more than 262144 items, value not stored",
              "log: hashtable.set : a table value of more than 262144 items, value not stored",
              "log: table.copy : a table value of more than 262144 items, value not stored"}},
            // Strings count by their bytes: 64 strings of 1 MB fit, and a table holding
            // them doubles no more.
            {"local s, t = string.rep ( 'x', 1048576 ), this.items ( ) for i = 1, 65 do table.add ( t, s ) "
             "end "
             "trace ( table.getSize ( t ) ) table.empty ( t ) table.add ( t, s ) for i = 1, 10 do table.add "
             "( t, "
             "t ) end trace ( table.getSize ( t ) )",
             Joined({"64", "7"}, Repeated(5, text))},
        });
    // What the variables count of what they hold is what they hold.
    for (const char *name : {"items", "others", "map"})
    {
        const AIVariable &variable = Variable(objectInstance, name);
        EXPECT_EQ(variable.GetContent().items, Walked(variable).items) << name;
        EXPECT_EQ(variable.GetContent().text, Walked(variable).text) << name;
    }
}
