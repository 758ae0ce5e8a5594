// The AI engine's native plug-in list, the filling of engine API tables with the native
// callbacks, and the registry of statically linked plug-ins.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/Kernel/TestNativePlugin.h"

namespace
{
// A table that the engines forget when it goes, so that a later table at the same address
// counts as a new one.
struct ScopedTable
{
    // The destructor body runs while the member still exists, so the address is valid when the
    // engines drop it. The function is static, so no engine has to be alive.
    ~ScopedTable() { AIEngine::ForgetPluginEngineAPITable(&table); }
    PluginEngineAPITable table;
};

// The whole line must match, but the number is left open, so the tests do not depend on how many
// functions there are.
bool IsRegistrationLine(const std::string &line)
{
    return std::regex_match(line, std::regex("Registered [0-9]+ native API functions"));
}

// The engines log their own start too; only the fills are counted.
size_t RegistrationLines(const LogCapture &log)
{
    size_t count = 0;
    for (const std::string &line : log.messages)
        count += IsRegistrationLine(line);
    return count;
}
} // namespace

// This calls the static fill directly. Unlike SetPluginEngineAPITable it refuses no repeat: the
// same table is filled twice, and both calls return true and log one line.
TEST(AIEngineNativeAPI, RegistrationFillsSlotsByIdentifierAndLogsTheCount)
{
    LogCapture log;
    PluginEngineAPITable table;
    EXPECT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(IsRegistrationLine(log.messages[0])) << log.messages[0];

    // The inert slot 96 reads nothing, writes nothing and returns 0.
    NativeAPICallback inert = table.GetSlot(96);
    ASSERT_NE(inert, nullptr);
    QelX::AIVariable results[2];
    // A known value is put in first, so that a write by the callback would show; the null argument
    // pointer would likewise expose a read.
    results[0].SetNumberValue(7.0f);
    EXPECT_EQ(inert(0, nullptr, results), 0);
    EXPECT_EQ(results[0].type, QelX::AIVariable::kTypeNumber);
    EXPECT_EQ(results[0].numberValue, 7.0f);

    for (u32 slot : {275u, 276u, 624u})
        EXPECT_EQ(table.GetSlot(slot), nullptr) << "slot " << slot << " has no function";

    // A second fill gives the same contents and logs again.
    EXPECT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
    EXPECT_EQ(table.GetSlot(96), inert);
    EXPECT_EQ(log.messages.size(), 2u);
}

// The engines share one memory of the table filled last, which is why b is refused a table that a
// filled. Older tables are not remembered, so first can be bound again once second has been
// filled.
TEST(AIEngineNativeAPI, EachTableIsBoundOnlyByTheFirstEngineThatFillsIt)
{
    LogCapture log;
    ScopedTable first, second;
    AIEngine a, b;
    EXPECT_TRUE(a.SetPluginEngineAPITable(&first.table));
    EXPECT_EQ(a.GetPluginEngineAPITable(), &first.table);
    EXPECT_NE(first.table.GetSlot(96), nullptr);
    EXPECT_EQ(RegistrationLines(log), 1u);

    EXPECT_FALSE(a.SetPluginEngineAPITable(&first.table));
    EXPECT_FALSE(b.SetPluginEngineAPITable(&first.table));
    EXPECT_EQ(b.GetPluginEngineAPITable(), nullptr) << "a refused engine binds nothing";
    EXPECT_EQ(RegistrationLines(log), 1u) << "the table filled last is not filled again";

    EXPECT_TRUE(b.SetPluginEngineAPITable(&second.table));
    EXPECT_TRUE(a.SetPluginEngineAPITable(&first.table)) << "only the table filled last is refused";
    AIEngine::ForgetPluginEngineAPITable(&first.table);
    EXPECT_TRUE(b.SetPluginEngineAPITable(&first.table)) << "a forgotten table is filled again";
    // Four fills in all: first, second, first again, and first once more after it was forgotten.
    // The two refusals add none.
    EXPECT_EQ(RegistrationLines(log), 4u);
}

TEST(AIEngineNativePlugins, PluginsAreListedOnceAndTheirTablesFilled)
{
    LogCapture log;
    AIEngine engine;
    ScopedTable ownTable;
    TestNativePlugin withTable, withoutTable;
    withTable.table = &ownTable.table;

    EXPECT_TRUE(engine.AddNativePlugin(&withTable));
    EXPECT_NE(ownTable.table.GetSlot(96), nullptr) << "the plug-in's own table is filled";
    EXPECT_EQ(RegistrationLines(log), 1u);
    // This plug-in was given no table; it is listed all the same, and the number of fills stays at
    // one.
    EXPECT_TRUE(engine.AddNativePlugin(&withoutTable));
    EXPECT_EQ(RegistrationLines(log), 1u);

    EXPECT_FALSE(engine.AddNativePlugin(&withTable)) << "a plug-in is added once";
    EXPECT_EQ(RegistrationLines(log), 1u) << "and its table is not filled again";
    ASSERT_EQ(engine.GetNativePluginCount(), 2u);
    EXPECT_EQ(engine.GetNativePluginAt(0), &withTable);
    EXPECT_EQ(engine.GetNativePluginAt(1), &withoutTable);
    EXPECT_EQ(engine.GetNativePluginAt(2), nullptr);
    EXPECT_TRUE(withTable.calls.empty()) << "adding calls no setter of the plug-in";
}

// Adding does three things for this plug-in: its package becomes a Lua table, its engine API table
// is filled and it joins the list. The repeat is refused, and the count stays at 1.
TEST(AIEngineNativePlugins, PluginPackagesAreRegisteredAndTheTableFilled)
{
    LogCapture log;
    AIEngine engine;
    ScopedTable ownTable;
    TestNativePluginPackage package;
    TestNativePlugin plugin;
    plugin.packages.push_back(&package);
    plugin.table = &ownTable.table;

    EXPECT_TRUE(engine.AddNativePlugin(&plugin));
    EXPECT_TRUE(log.warnings.empty());
    EXPECT_EQ(engine.GetNativePluginCount(), 1u);
    lua_State *L = engine.GetLuaState();
    // lua_getglobal pushes the value, so the check is on index -1 and the pop leaves the stack as
    // it was.
    lua_getglobal(L, "testPackage");
    EXPECT_TRUE(lua_istable(L, -1)) << "the package has its table";
    lua_pop(L, 1);
    EXPECT_NE(ownTable.table.GetSlot(96), nullptr);
    EXPECT_FALSE(engine.AddNativePlugin(&plugin));
    EXPECT_EQ(engine.GetNativePluginCount(), 1u);
}

TEST(AIEngineNativePlugins, ClearingKeepsTheStorageAndTouchesNoPlugin)
{
    AIEngine engine;
    TestNativePlugin plugins[3];
    for (TestNativePlugin &plugin : plugins)
        EXPECT_TRUE(engine.AddNativePlugin(&plugin));
    engine.ClearNativePlugins();
    EXPECT_EQ(engine.GetNativePluginCount(), 0u);
    EXPECT_EQ(engine.GetNativePluginAt(0), nullptr);
    for (TestNativePlugin &plugin : plugins)
    {
        EXPECT_TRUE(plugin.calls.empty());
        // Adding succeeds again because the duplicate check looks at the current list; without the
        // clear, each of these calls would return false.
        EXPECT_TRUE(engine.AddNativePlugin(&plugin)) << "a cleared plug-in can be added again";
    }
    EXPECT_EQ(engine.GetNativePluginCount(), 3u);
}

TEST(StaticNativePluginRegistry, HoldsAtMost64EntriesInOrder)
{
    // The registry is static and shared by the whole test program, so the test empties it first
    // and leaves it empty for whatever runs next.
    StaticNativePluginRegistry::Clear();
    EXPECT_EQ(StaticNativePluginRegistry::GetCount(), 0u);
    EXPECT_EQ(StaticNativePluginRegistry::GetPluginAt(0), nullptr);
    EXPECT_EQ(StaticNativePluginRegistry::GetIdentifierAt(0), nullptr);

    TestNativePlugin plugins[StaticNativePluginRegistry::kCapacity + 1];
    static const char *const identifiers[] = {"first", "second"};
    // Identifiers alternate, even indexes getting "first" and odd ones "second", so entry 63 must
    // read "second".
    for (u32 i = 0; i < StaticNativePluginRegistry::kCapacity; ++i)
        EXPECT_TRUE(StaticNativePluginRegistry::Register(&plugins[i], identifiers[i % 2]));
    // The array has one plug-in more than the capacity; the 65th is refused and the 64 held
    // entries stay as they were.
    EXPECT_FALSE(StaticNativePluginRegistry::Register(&plugins[64], "extra"));
    EXPECT_EQ(StaticNativePluginRegistry::GetCount(), 64u);

    EXPECT_EQ(StaticNativePluginRegistry::GetPluginAt(0), &plugins[0]);
    EXPECT_STREQ(StaticNativePluginRegistry::GetIdentifierAt(0), "first");
    EXPECT_EQ(StaticNativePluginRegistry::GetPluginAt(63), &plugins[63]);
    EXPECT_STREQ(StaticNativePluginRegistry::GetIdentifierAt(63), "second");
    EXPECT_EQ(StaticNativePluginRegistry::GetPluginAt(64), nullptr);
    EXPECT_EQ(StaticNativePluginRegistry::GetIdentifierAt(64), nullptr);

    // Null entries are held as given; the game reports them when it registers.
    StaticNativePluginRegistry::Clear();
    EXPECT_TRUE(StaticNativePluginRegistry::Register(nullptr, nullptr));
    // A null entry counts like any other. GetPluginAt gives null here for an entry that exists, so
    // only the count tells it from an index past the end.
    EXPECT_EQ(StaticNativePluginRegistry::GetCount(), 1u);
    EXPECT_EQ(StaticNativePluginRegistry::GetPluginAt(0), nullptr);
    StaticNativePluginRegistry::Clear();
    EXPECT_EQ(StaticNativePluginRegistry::GetCount(), 0u);
}
