// The AI engine: construction and reset, the handle table, the registered models, the
// binding of the plug-in engine API table and the plug-in lists.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

#include "AITestSupport.h"
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/TestNativePlugin.h"
#include "EngineCore/LowLevel/Core/LuaAllocator.h"

namespace
{
// A table that records what it is given.
class RecordingTable : public PluginEngineAPITable
{
  public:
    // Keeps both lists in step, so entry i of one belongs to entry i of the other. Repeated
    // identifiers are kept, which lets a test count how often one was registered.
    void RegisterFunction(u32 identifier, NativeAPICallback callback) override
    {
        identifiers.push_back(identifier);
        callbacks.push_back(callback);
    }
    std::vector<u32> identifiers;
    std::vector<NativeAPICallback> callbacks;
};

// Picks out the lines of one channel in the order they were logged. Tests compare the whole
// result, so an extra line, a missing one or a change of order fails as well.
std::vector<std::string> OnChannel(const LogCapture &log, u32 channel)
{
    std::vector<std::string> lines;
    for (const auto &entry : log.channels)
    {
        if (entry.first == channel)
            lines.push_back(entry.second);
    }
    return lines;
}
} // namespace

class AIEngineTest : public KernelFixture
{
  protected:
    // The cast is unchecked and relies on the factory answering kResourceAIModel with an AIModel.
    // The caller holds one reference to the result and has to release it.
    AIModel *NewModel(const char *name)
    {
        return static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
    }
};

TEST_F(AIEngineTest, ConstructionResetsAndBindingTheRegistryRegistersAi)
{
    AIEngine engine;
    // No call to Reset() is needed first: the constructor itself goes through the three steps, in
    // this order.
    EXPECT_EQ(OnChannel(log, kLogDebug),
              (std::vector<std::string>{"Unregistered all AIModels", "Reinitialized Lua",
                                        "Registered scripting packages"}));
    lua_State *L = engine.GetLuaState();
    ASSERT_NE(L, nullptr);
    // Its memory comes from the string pools.
    void *user = nullptr;
    EXPECT_EQ(lua_getallochook(&user), &LuaAllocator::Hook);
    // Only the base library is open.
    EXPECT_EQ(GlobalType(L, "print"), LUA_TFUNCTION);
    // Lua's base library brings the coroutine table along, so finding it here does not mean that a
    // further library was opened.
    EXPECT_EQ(GlobalType(L, "coroutine"), LUA_TTABLE);
    for (const char *library : {"string", "table", "math", "io", "os", "debug", "ai"})
        EXPECT_EQ(GlobalType(L, library), LUA_TNIL) << library;

    EXPECT_TRUE(engine.SetPackageRegistry(AIContext::Get().scriptPackageRegistry));
    EXPECT_EQ(GlobalType(L, "ai"), LUA_TTABLE);
    EXPECT_EQ(GlobalType(L, "object"), LUA_TNIL);
    // Binding has to leave the Lua stack as it found it; a leftover value would shift the indexes
    // of whatever runs next.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(AIEngineTest, EveryResetStartsFromAnEmptyState)
{
    AIEngine engine;
    engine.SetPackageRegistry(AIContext::Get().scriptPackageRegistry);
    // Sets three globals of the script's own, so that the checks after the reset can tell a new
    // state from the old one reused.
    ASSERT_TRUE(engine.RunString("this = {} Player = {} leftover = 1"));
    // Drops the three lines the constructor logged; otherwise the comparison below would see six.
    log.Clear();
    ASSERT_TRUE(engine.Reset());
    lua_State *L = engine.GetLuaState();
    ASSERT_NE(L, nullptr);
    for (const char *name : {"this", "Player", "leftover"})
        EXPECT_EQ(GlobalType(L, name), LUA_TNIL) << name;
    // The registry stays bound, so "ai" comes back.
    EXPECT_EQ(GlobalType(L, "ai"), LUA_TTABLE);
    EXPECT_EQ(OnChannel(log, kLogDebug),
              (std::vector<std::string>{"Unregistered all AIModels", "Reinitialized Lua",
                                        "Registered scripting packages"}));
}

TEST_F(AIEngineTest, AResetWithoutMemoryLeavesNoStateAndTheNextOneRecovers)
{
    AIEngine engine;
    // A count far above one, so that a second attempt inside the reset fails too. It is set back
    // to 0 before the checks, which may allocate themselves.
    Memory::FailNextAllocations(100000);
    EXPECT_FALSE(engine.Reset());
    Memory::FailNextAllocations(0);
    EXPECT_EQ(engine.GetLuaState(), nullptr);
    // Every Lua operation answers "not done" without a state.
    EXPECT_FALSE(engine.RunString("x = 1"));
    Array<String, kMemAI> noFolder;
    EXPECT_FALSE(engine.CallFunction(noFolder, "Player", "onInit", 0, nullptr));
    EXPECT_EQ(engine.GetLuaMemoryUsed(), 0);
    // These two calls answer nothing that could be checked; the point is that they return at all
    // while the state is null.
    engine.CollectGarbage(true);
    engine.EndOutermostCall();
    EXPECT_TRUE(engine.Reset());
    EXPECT_TRUE(engine.RunString("x = 1"));
}

TEST_F(AIEngineTest, HandlesNumberEntriesFromOneAndResolveOnlyLiveEntriesOfTheirKind)
{
    AIEngine engine;
    int objectA = 0;
    int objectB = 0;
    // A handle is the entry's position plus one, which leaves 0 free to mean none. The same
    // pointer given twice gets two handles, 1 and 2: entries are not merged.
    EXPECT_EQ(engine.CreateHandle(kAIHandleObject, &objectA, false), 1u);
    EXPECT_EQ(engine.CreateHandle(kAIHandleObject, &objectA, false), 2u);
    EXPECT_EQ(engine.CreateHandle(kAIHandleScene, &objectB, false), 3u);
    const AIHandleTable &handles = engine.GetHandles();
    EXPECT_EQ(handles.Resolve(1, kAIHandleObject), &objectA);
    EXPECT_EQ(handles.Resolve(2, kAIHandleObject), &objectA);
    EXPECT_EQ(handles.Resolve(3, kAIHandleScene), &objectB);
    // Nothing for 0, past the count, a wrong kind, the failure value or a number that only
    // matches in its low 32 bits.
    EXPECT_EQ(handles.Resolve(0, kAIHandleObject), nullptr);
    EXPECT_EQ(handles.Resolve(4, kAIHandleObject), nullptr);
    EXPECT_EQ(handles.Resolve(3, kAIHandleObject), nullptr);
    EXPECT_EQ(handles.Resolve(AIEngine::kInvalidHandle, kAIHandleObject), nullptr);
    // Cut to 32 bits this number would be 1, a live handle of the right kind, so the comparison
    // has to use all 64 bits.
    EXPECT_EQ(handles.Resolve((u64(1) << 32) | 1, kAIHandleObject), nullptr);

    // Script values: only a light userdata names a handle.
    lua_State *L = engine.GetLuaState();
    // The stack from here on: 1 is the real handle, 2 the number 1, 3 the string "1", 4 a light
    // userdata with a high bit set, 5 a table. Index 6 in the loop below lies past the top and
    // stands for a missing argument.
    AIEngine::PushHandle(L, 1);
    lua_pushnumber(L, 1);
    lua_pushstring(L, "1");
    // Relies on 64-bit pointers: with a 32-bit uintptr_t the value would shrink to 1, name the
    // live entry, and the check of index 4 would fail.
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t((u64(1) << 32) | 1)));
    lua_newtable(L);
    EXPECT_EQ(engine.ResolveHandle(L, 1, kAIHandleObject), &objectA);
    EXPECT_EQ(engine.ResolveHandle(L, 1, kAIHandleScene), nullptr);
    for (int index = 2; index <= 6; ++index)
        EXPECT_EQ(engine.ResolveHandle(L, index, kAIHandleObject), nullptr) << index;
    lua_settop(L, 0);

    // Plug-in values name a handle with type 0x80.
    QelX::AIVariable value = {};
    value.type = QelX::AIVariable::kTypeHandle;
    value.handleValue = 3;
    EXPECT_EQ(engine.ResolveHandle(value, kAIHandleScene), &objectB);
    // The same 3 as a plain number must not resolve, since it is the type of the value and not its
    // content that makes it a handle.
    value.SetNumberValue(3.0f);
    EXPECT_EQ(engine.ResolveHandle(value, kAIHandleScene), nullptr);

    // Copied before the call because `handles` is a reference to the live table. The end of the
    // call drops the entries but keeps the storage, and numbering starts at 1 again, so a handle
    // kept from an earlier call may come to name a different object.
    const u32 capacity = handles.capacity;
    engine.EndOutermostCall();
    EXPECT_EQ(handles.count, 0u);
    EXPECT_EQ(handles.capacity, capacity);
    EXPECT_EQ(handles.Resolve(1, kAIHandleObject), nullptr);
    EXPECT_EQ(engine.CreateHandle(kAIHandleUser, &objectB, false), 1u);
}

TEST_F(AIEngineTest, AHandleTableThatCannotGrowAnswersTheFailureValue)
{
    AIEngine engine;
    int object = 0;
    // One failure is enough, as a new engine's table has no storage yet and the first entry has to
    // allocate it. The failed attempt uses up no number: the next handle is 1.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(engine.CreateHandle(kAIHandleObject, &object, true), AIEngine::kInvalidHandle);
    Memory::FailNextAllocations(0);
    EXPECT_EQ(engine.GetHandles().count, 0u);
    EXPECT_EQ(engine.CreateHandle(kAIHandleObject, &object, false), 1u);
}

TEST_F(AIEngineTest, TheEndOfTheOutermostCallDestroysOwnedObjectsOnly)
{
    AIEngine engine;
    int borrowed = 0;
    // The table's storage exists before counting.
    engine.CreateHandle(kAIHandleObject, &borrowed, false);
    engine.ClearHandles();
    lua_State *L = engine.GetLuaState();
    // Left on the stack on purpose: the check for a top of 0 at the end shows that the end of the
    // outermost call empties the Lua stack too.
    lua_pushnumber(L, 1);
    const u32 blocks = Memory::GetAllocationCount();

    AIVariable::Table *table = QEL_NEW(AIVariable::Table, kMemAI);
    AIVariable item;
    item.SetString(String(std::string(300, 'x').c_str()));
    table->Add(item);
    table->Add(item);
    AIVariable::Hashtable *hashtable = QEL_NEW(AIVariable::Hashtable, kMemAI);
    hashtable->Add(String("key"), item);
    XMLObject *document = QEL_NEW(XMLObject, kMemXML);
    ASSERT_TRUE(document->Parse("<a><b/></a>"));
    // Lets go of the long string held by `item`, which lives until the end of the test. Without
    // this its memory would still be counted when the blocks are compared below.
    item.SetType(AIVariable::kTypeNil);

    engine.CreateHandle(kAIHandleTable, table, true);
    engine.CreateHandle(kAIHandleHashtable, hashtable, true);
    engine.CreateHandle(kAIHandleXML, document, true);
    // An owned entry may hold null. The cleanup has to pass over it without harm.
    engine.CreateHandle(kAIHandleTable, nullptr, true);
    engine.CreateHandle(kAIHandleObject, &borrowed, false);
    // The owned flag shares the field with the kind, so code comparing kinds has to mask it out
    // first. The borrowed entry below carries the bare kind.
    EXPECT_EQ(engine.GetHandles().items[0].kind, kAIHandleTable | AIHandleEntry::kOwned);
    EXPECT_EQ(engine.GetHandles().items[4].kind, u32(kAIHandleObject));

    engine.EndOutermostCall();
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(engine.GetHandles().count, 0u);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(borrowed, 0);
}

TEST_F(AIEngineTest, TheEngineDestroysObjectsStillOwnedWhenItGoes)
{
    // A first engine leaves the string pools that any Lua state uses behind it.
    QEL_DELETE(QEL_NEW(AIEngine, kMemAI));
    const u32 blocks = Memory::GetAllocationCount();
    {
        AIEngine engine;
        // No call ends here, so the table is still owned when the engine leaves the scope; its
        // destructor has to free it before the blocks are compared.
        engine.CreateHandle(kAIHandleHashtable, QEL_NEW(AIVariable::Hashtable, kMemAI), true);
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST_F(AIEngineTest, AResetKeepsHandlesAndPluginsAndNumbersPluginFunctionsFromZeroAgain)
{
    AIEngine engine;
    int object = 0;
    engine.CreateHandle(kAIHandleObject, &object, false);
    NativePluginFunction first = {"first", nullptr};
    NativePluginFunction second = {"second", nullptr};
    TestNativePluginPackage package("physx");
    package.functions = {&first, &second};
    TestNativePlugin plugin;
    plugin.packages = {&package};
    ASSERT_TRUE(engine.AddNativePlugin(&plugin));
    // Adding the same plug-in twice is refused and adds none of its functions again, so the count
    // stays at 2 and not 4.
    EXPECT_FALSE(engine.AddNativePlugin(&plugin));
    EXPECT_EQ(engine.GetNativePluginFunctionCount(), 2u);

    ASSERT_TRUE(engine.Reset());
    EXPECT_EQ(engine.GetHandles().count, 1u);
    EXPECT_EQ(engine.GetNativePluginCount(), 1u);
    EXPECT_EQ(engine.GetNativePluginFunctionCount(), 2u);
    EXPECT_EQ(engine.GetNativePluginFunction(0), &first);
    EXPECT_EQ(engine.GetNativePluginFunction(1), &second);
    EXPECT_EQ(engine.GetNativePluginFunction(2), nullptr);
    // Replaces `ai` with a stub that hands back the number it is given, so each plug-in function
    // answers the number it was bound with. Had the reset gone on counting after the first
    // binding, the text would be "2,3" instead of "0,1".
    ASSERT_TRUE(engine.RunString("ai = {callNativePluginFunction = function(n) return n end}\n"
                                 "numbers = physx.first() .. ',' .. physx.second()"));
    EXPECT_EQ(GlobalText(engine.GetLuaState(), "numbers"), "0,1");
}

TEST_F(AIEngineTest, ResetsBindTheTableAgainOnlyWhenItWasFilledByAnother)
{
    RecordingTable table;
    AIEngine first;
    AIEngine second;
    log.Clear();
    EXPECT_TRUE(first.SetPluginEngineAPITable(&table));
    // One registration per callback, the inert slot's and those of math, table and xml among
    // them; the count logged is the registrations made.
    const size_t registered = table.identifiers.size();
    for (const u32 identifier : {u32(kNativeAPI_application_Slot96), u32(kNativeAPI_math_clamp),
                                 u32(kNativeAPI_table_getSize), u32(kNativeAPI_xml_toString)})
        EXPECT_EQ(std::count(table.identifiers.begin(), table.identifiers.end(), identifier), 1)
            << identifier;
    EXPECT_TRUE(log.Logged(kLogDebug, "Registered " + std::to_string(registered) + " native API functions"));
    // A table filled by one engine is refused to another, which is left with no table at all.
    EXPECT_FALSE(second.SetPluginEngineAPITable(&table));
    EXPECT_EQ(second.GetPluginEngineAPITable(), nullptr);
    EXPECT_FALSE(first.SetPluginEngineAPITable(nullptr));

    // The refused engine's resets do not try again; the bound one's are refused.
    ASSERT_TRUE(second.Reset());
    ASSERT_TRUE(first.Reset());
    // An unchanged size shows that neither reset wrote to the table a second time.
    EXPECT_EQ(table.identifiers.size(), registered);
    EXPECT_EQ(first.GetPluginEngineAPITable(), &table);
    // What is remembered of a filled table does not belong to one engine, as the call is static.
    // It is dropped here because `table` is a local, and a later one could lie at the same
    // address.
    AIEngine::ForgetPluginEngineAPITable(&table);
}

TEST_F(AIEngineTest, UnregisteringModelsReleasesTheEnginesReferenceAndKeepsTheirTables)
{
    // Declared before the engine so that it is destroyed after it: the engine is bound to this
    // registry by pointer.
    AIScriptPackageRegistry registry;
    AIEngine engine;
    engine.SetPackageRegistry(&registry);
    AIModel *player = NewModel("Player");
    AIModel *orc = NewModel("Monsters/Orc");
    ASSERT_TRUE(engine.RegisterAIModel(player));
    ASSERT_TRUE(engine.RegisterAIModel(orc));
    EXPECT_TRUE(engine.IsAIModelRegistered(player));
    // One reference is the test's own, the other the engine's.
    EXPECT_EQ(player->GetRefCount(), 2u);
    EXPECT_EQ(engine.GetRegisteredAIModelCount(), 2u);

    log.Clear();
    engine.UnregisterAIModel(player);
    EXPECT_EQ(log.messages, std::vector<std::string>{"Unregistered AIModel 'Player'"});
    EXPECT_EQ(player->GetRefCount(), 1u);
    EXPECT_FALSE(engine.IsAIModelRegistered(player));
    log.Clear();
    // Unregistering a model that is not registered must do nothing: a second release would take
    // away the test's own reference, and no line may be logged.
    engine.UnregisterAIModel(player);
    EXPECT_TRUE(log.channels.empty());

    // Registered again so that the call below has two models to drop. Their two lines may come in
    // either order and are therefore counted; the summary has to come last.
    ASSERT_TRUE(engine.RegisterAIModel(player));
    log.Clear();
    engine.UnregisterAllAIModels();
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(LogCapture::Count(log.messages, "Unregistered AIModel 'Player'"), 1u);
    EXPECT_EQ(LogCapture::Count(log.messages, "Unregistered AIModel 'Monsters/Orc'"), 1u);
    EXPECT_EQ(log.messages[2], "Unregistered all AIModels");
    EXPECT_EQ(engine.GetRegisteredAIModelCount(), 0u);
    EXPECT_EQ(orc->GetRefCount(), 1u);
    EXPECT_EQ(GlobalType(engine.GetLuaState(), "Player"), LUA_TTABLE);
    // The folder in the model's name becomes a table in Lua: "Monsters/Orc" is found as Orc inside
    // Monsters.
    EXPECT_EQ(GlobalType(engine.GetLuaState(), "Monsters.Orc"), LUA_TTABLE);
    // Gives back the references from NewModel, the last ones counted now that the engine has
    // released its own.
    player->Release();
    orc->Release();
}
