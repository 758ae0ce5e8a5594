// The AI engine's Lua back end: running texts, loading chunks into their model's tables,
// calling model functions with script values, "this", collection, and the guarantee that
// no script or missing table reaches the panic function or unbalances the stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/AI/AITestSupport.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// A value below everything an operation works with: each must leave it where it was.
constexpr lua_Number kSentinel = 4242.0f;

// Records the arguments of each call as text: n<number>, s<text>, b<0|1>, h<handle>, nil.
std::vector<std::string> recordedArguments;
// Holds only the handles of the latest call, without gaps for other arguments: a call with two
// objects, a nil and a number leaves two entries here and four in recordedArguments.
std::vector<u64> recordedHandles;

// Tests register this as the Lua global "record" and put it into model tables, so that a call made
// by the engine shows what really arrived. Both lists are cleared first and therefore describe the
// latest call alone.
int RecordArguments(lua_State *L)
{
    recordedArguments.clear();
    recordedHandles.clear();
    for (int i = 1; i <= lua_gettop(L); ++i)
    {
        char text[64];
        switch (lua_type(L, i))
        {
        case LUA_TNUMBER:
            // The %g format drops trailing zeros, so 7 is written as n7 and 2.5 as n2.5.
            std::snprintf(text, sizeof(text), "n%g", double(lua_tonumber(L, i)));
            break;
        case LUA_TSTRING:
            std::snprintf(text, sizeof(text), "s%s", lua_tostring(L, i));
            break;
        case LUA_TBOOLEAN:
            std::snprintf(text, sizeof(text), "b%d", lua_toboolean(L, i));
            break;
        case LUA_TLIGHTUSERDATA:
            recordedHandles.push_back(u64(reinterpret_cast<uintptr_t>(lua_touserdata(L, i))));
            std::snprintf(text, sizeof(text), "h%llu", (unsigned long long)recordedHandles.back());
            break;
        default:
            // A type without a case of its own is written as its bare type name, which is how a
            // nil argument becomes "nil".
            std::snprintf(text, sizeof(text), "%s", lua_typename(L, lua_type(L, i)));
            break;
        }
        recordedArguments.push_back(text);
    }
    // These results give the engine something to discard: if it left them on the stack,
    // ExpectBalanced would fail.
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    return 2;
}

// The reference is made from a live object. A test may destroy the object afterwards to get an
// argument that names something gone.
AIVariable Reference(Object *object)
{
    AIVariable v;
    v.SetObject(object);
    return v;
}
} // namespace

// Gives each test an engine made without a game, with "record" registered and the sentinel at the
// bottom of its stack. A test that resets the engine gets a new Lua state, so it must fetch L
// again and push the sentinel again before it uses ExpectBalanced.
class AIEngineLuaTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        engine = QEL_NEW(AIEngine, kMemAI);
        L = engine->GetLuaState();
        lua_register(L, "record", RecordArguments);
        lua_pushnumber(L, kSentinel);
        // Whatever the set-up logged is dropped, so a test can expect an empty log from its first
        // line on.
        log.Clear();
    }
    void TearDown() override
    {
        // The engine goes while the kernel is still up, since the base tears that down next.
        QEL_DELETE(engine);
        KernelFixture::TearDown();
    }
    // The sentinel is alone on the stack.
    void ExpectBalanced() const
    {
        // The count catches values left behind or popped too often, and the value below catches a
        // sentinel that was popped and replaced by something else.
        EXPECT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(lua_tonumber(L, 1), kSentinel);
    }
    Script *NewScript(const char *name)
    {
        return static_cast<Script *>(
            kernel->GetResourceFactory()->CreateResource(kResourceScript, String(name)));
    }
    // The caller owns the script and has to release it. Source that does not compile yields no
    // bytes, which fails the test and prints the source.
    Script *CompiledScript(const char *name, const std::string &source)
    {
        Script *script = NewScript(name);
        const std::string bytes = Compile(source);
        EXPECT_FALSE(bytes.empty()) << source;
        SetCompiled(script, bytes);
        return script;
    }
    AIModel *NewModel(const char *name)
    {
        return static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
    }
    // A null folder means a model at the top level, whose path is then empty. The argument count
    // is narrowed to u8, so a test can pass at most 255.
    bool Call(const char *folder, const char *model, const char *function,
              std::vector<AIVariable> arguments = {})
    {
        Array<String, kMemAI> path;
        if (folder)
            path.Add(String(folder));
        return engine->CallFunction(path, model, function, u8(arguments.size()), arguments.data());
    }

    AIEngine *engine = nullptr;
    lua_State *L = nullptr;
};

TEST_F(AIEngineLuaTest, TextsRunOrLogTheirErrorAsWarnings)
{
    // An empty text and a null one both count as run, and neither logs anything.
    EXPECT_TRUE(engine->RunString(""));
    EXPECT_TRUE(engine->RunString(nullptr));
    EXPECT_TRUE(engine->RunString("ran = 'yes'"));
    EXPECT_EQ(GlobalText(L, "ran"), "yes");
    EXPECT_TRUE(log.channels.empty());

    // This text already fails to compile, while the next one compiles and raises when run. Both
    // return false and log exactly one warning.
    EXPECT_FALSE(engine->RunString("x = = 1"));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_TRUE(log.Logged(kLogScripting, log.warnings[0]));
    EXPECT_NE(log.warnings[0].find("unexpected symbol"), std::string::npos) << log.warnings[0];
    ExpectBalanced();

    log.Clear();
    EXPECT_FALSE(engine->RunString("error('raised here')"));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("raised here"), std::string::npos) << log.warnings[0];
    log.Clear();
    // The error value is a table and has no message of its own, so a fixed text is logged in its
    // place.
    EXPECT_FALSE(engine->RunString("error({})"));
    EXPECT_EQ(log.warnings, std::vector<std::string>{"(error object is not a string)"});
    ExpectBalanced();
}

TEST_F(AIEngineLuaTest, AnEmptyTextTouchesNoLua)
{
    // Failing the allocations makes the reset fail, which leaves the engine without a Lua state.
    // An empty text must still succeed then, whereas a real one has nothing to run in and returns
    // false.
    Memory::FailNextAllocations(100000);
    ASSERT_FALSE(engine->Reset());
    Memory::FailNextAllocations(0);
    ASSERT_EQ(engine->GetLuaState(), nullptr);
    EXPECT_TRUE(engine->RunString(""));
    EXPECT_FALSE(engine->RunString("x = 1"));
    // The L of the set-up belonged to the state that is gone, so both it and the sentinel are
    // renewed.
    ASSERT_TRUE(engine->Reset());
    L = engine->GetLuaState();
    lua_pushnumber(L, kSentinel);
}

TEST_F(AIEngineLuaTest, ChunksLoadFromTheirCompiledBytesOrElseTheirSource)
{
    AIModel *model = NewModel("Player");
    // Both scripts work on one global: the first sets it and the second appends to it, so the
    // final text shows that both ran, and in this order.
    Script *compiled = CompiledScript("Player_Fn_a", "from = 'compiled'");
    Script *source = NewScript("Player_Fn_b");
    source->SetSource(
        String("-- a comment the compaction drops\nfrom = from .. ' and source' -- trailing\n"));
    EXPECT_TRUE(engine->LoadChunk(compiled, model));
    EXPECT_TRUE(engine->LoadChunk(source, model));
    EXPECT_EQ(GlobalText(L, "from"), "compiled and source");
    ExpectBalanced();

    // A script with neither loads nothing and runs nothing of what is on the stack.
    Script *empty = NewScript("Player_Fn_c");
    ASSERT_TRUE(engine->RunString("function sideEffect() touched = true end"));
    // Leaves a function on top of the sentinel, just where a loaded chunk would lie. If LoadChunk
    // made its call without having loaded anything, it would run this function and set "touched".
    lua_getglobal(L, "sideEffect");
    EXPECT_FALSE(engine->LoadChunk(empty, model));
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_TRUE(lua_isfunction(L, 2));
    lua_pop(L, 1);
    EXPECT_EQ(GlobalType(L, "touched"), LUA_TNIL);
    EXPECT_TRUE(log.channels.empty());
    ExpectBalanced();
    compiled->Release();
    source->Release();
    empty->Release();
    model->Release();
}

TEST_F(AIEngineLuaTest, AChunkThatDoesNotLoadOrFailsBecomesTheLastFailedScript)
{
    AIModel *model = NewModel("Player");
    Script *broken = NewScript("Player_Fn_broken");
    // These bytes are no valid chunk, so the load itself fails and no script code runs.
    SetCompiled(broken, std::string("\x1bLua\x50 not a chunk"));
    EXPECT_FALSE(engine->LoadChunk(broken, model));
    EXPECT_EQ(log.warnings, std::vector<std::string>{"LUA Error ! Unable to load buffer"});
    EXPECT_TRUE(log.Logged(kLogScripting, "LUA Error ! Unable to load buffer"));
    EXPECT_EQ(kernel->GetLastFailedScript(), broken);
    ExpectBalanced();

    log.Clear();
    // Here the chunk loads and fails halfway. What it did before the error stays, so "before" is
    // set, "after" is not, and nothing is rolled back. It also replaces the broken script as the
    // last failed one.
    Script *failing = CompiledScript("Player_Fn_failing", "before = 1 error('stopped') after = 1");
    EXPECT_FALSE(engine->LoadChunk(failing, model));
    EXPECT_EQ(kernel->GetLastFailedScript(), failing);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("stopped"), std::string::npos);
    EXPECT_EQ(GlobalType(L, "before"), LUA_TNUMBER);
    EXPECT_EQ(GlobalType(L, "after"), LUA_TNIL);
    ExpectBalanced();
    broken->Release();
    failing->Release();
    model->Release();
}

TEST_F(AIEngineLuaTest, AFolderChunkDefinesIntoTheFolderButItsFunctionsSeeTheGlobals)
{
    AIModel *model = NewModel("Monsters/Orc");
    // The test makes the folder's table itself, because loading a chunk needs one and does not
    // create it, as the end of this test shows.
    ASSERT_TRUE(engine->RunString("Monsters = {Orc = {}}"));
    // The chunk says Orc without its folder. The name is found because the chunk runs with the
    // folder's table as its environment, so the function lands in Monsters.Orc and no global Orc
    // appears.
    Script *chunk = CompiledScript("Monsters/Orc_Fn_onInit", "function Orc.onInit(n) hit = n end");
    // A chunk that fails after defining still has its functions given the globals.
    Script *failing =
        CompiledScript("Monsters/Orc_Fn_onLoop", "function Orc.onLoop() looped = true end error('late')");
    EXPECT_TRUE(engine->LoadChunk(chunk, model));
    EXPECT_FALSE(engine->LoadChunk(failing, model));
    ExpectBalanced();
    EXPECT_EQ(GlobalType(L, "Orc"), LUA_TNIL);
    EXPECT_EQ(GlobalType(L, "Monsters.Orc.onInit"), LUA_TFUNCTION);

    // Both functions assign to plain names. With the folder still as their environment, the 3
    // would end up in Monsters.hit instead of the global "hit".
    EXPECT_TRUE(Call("Monsters", "Orc", "onInit", {Number(3)}));
    EXPECT_TRUE(Call("Monsters", "Orc", "onLoop"));
    EXPECT_EQ(GlobalText(L, "hit"), "3");
    EXPECT_EQ(GlobalType(L, "looped"), LUA_TBOOLEAN);
    EXPECT_EQ(GlobalType(L, "Monsters.hit"), LUA_TNIL);
    ExpectBalanced();

    // Without the folder's table the chunk does not run, and nothing panics.
    log.Clear();
    ASSERT_TRUE(engine->RunString("Monsters = nil"));
    Script *orphan = CompiledScript("Monsters/Orc_Fn_x", "ranAnyway = true");
    EXPECT_FALSE(engine->LoadChunk(orphan, model));
    EXPECT_EQ(GlobalType(L, "ranAnyway"), LUA_TNIL);
    EXPECT_EQ(log.warnings.size(), 1u);
    ExpectBalanced();
    chunk->Release();
    failing->Release();
    orphan->Release();
    model->Release();
}

TEST_F(AIEngineLuaTest, TheLoadAndCallPathsRunOnlyTheChunkTheFunctionAndTheFolderLookUps)
{
    AIModel *model = NewModel("Monsters/Orc");
    ASSERT_TRUE(engine->RunString("Monsters = {Orc = {}}"));
    Script *chunk = NewScript("Monsters/Orc_Fn_onInit");
    SetCompiled(chunk, Compile("function Orc.onInit(n) hit = n end", "=Orc_onInit"));
    {
        LuaCallTrace trace(L);
        EXPECT_TRUE(engine->LoadChunk(chunk, model));
        EXPECT_EQ(trace.Get(), std::vector<std::string>{"main =Orc_onInit:0"});
    }
    {
        LuaCallTrace trace(L);
        EXPECT_TRUE(Call("Monsters", "Orc", "onInit", {Number(1)}));
        EXPECT_EQ(trace.Get(), std::vector<std::string>{"Lua =Orc_onInit:1"});
    }
    // The folder and model tables are read with ordinary gets, the function raw.
    ASSERT_TRUE(engine->RunString("setmetatable(Monsters, {__index = function(t, k) return {} end})\n"
                                  "setmetatable(Monsters.Orc, {__index = function(t, k) return print end})"));
    {
        LuaCallTrace trace(L);
        log.Clear();
        // Monsters does not hold Goblin, so the ordinary get runs its __index once, and that is
        // the single entry traced.
        EXPECT_FALSE(Call("Monsters", "Goblin", "onInit"));
        EXPECT_EQ(trace.Get(), std::vector<std::string>{"Lua ?:1"});
        // The trace still has just the entry of the call before. Monsters holds Orc itself, so its
        // __index is not asked, and the raw read of "missing" passes by the __index of Orc, which
        // would have answered with print.
        EXPECT_FALSE(Call("Monsters", "Orc", "missing"));
        EXPECT_EQ(trace.Get(), std::vector<std::string>{"Lua ?:1"});
        // Goblin is the empty table the metamethod makes: neither function is there, so
        // nothing is called and nothing logged.
        EXPECT_TRUE(log.channels.empty());
    }
    ExpectBalanced();
    chunk->Release();
    model->Release();
}

TEST_F(AIEngineLuaTest, CallsPassScriptValuesAndDiscardResults)
{
    ASSERT_TRUE(engine->RunString("Player = {onEvent = record} Monsters = {Orc = {onEvent = record}}"));
    // The empty text has to arrive as a string and not as nil, and the booleans as booleans and
    // not as numbers.
    EXPECT_TRUE(Call(nullptr, "Player", "onEvent",
                     {Number(2.5f), Text("hello"), Text(""), Boolean(true), Boolean(false)}));
    EXPECT_EQ(recordedArguments, (std::vector<std::string>{"n2.5", "shello", "s", "b1", "b0"}));
    EXPECT_TRUE(Call("Monsters", "Orc", "onEvent", {Number(1)}));
    EXPECT_EQ(recordedArguments, std::vector<std::string>{"n1"});
    // The two results of `record` are dropped.
    ExpectBalanced();
    EXPECT_TRUE(log.channels.empty());
}

TEST_F(AIEngineLuaTest, CallsFailSilentlyForMissingFunctionsAndWithAWarningForErrors)
{
    ASSERT_TRUE(engine->RunString("Player = {fails = function() error('inside') end, number = 5}\n"
                                  "setmetatable(Player, {__index = {hidden = record}})"));
    struct Case
    {
        const char *model;
        const char *function;
        const char *warning; // a part of the warning logged, or null for none
    };
    const Case cases[] = {
        // A function the model table does not hold: nothing is called and nothing logged (an
        // event sent to a handler the model does not have logged "attempt to call a nil
        // value", naming neither).
        {"Player", "missing", nullptr},
        // the function is read raw: the metatable is not consulted
        {"Player", "hidden", nullptr},
        {"Player", "fails", "inside"},
        {"Player", "number", "attempt to call a number value"},
        {"Nobody", "onInit", "Nobody"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.function);
        log.Clear();
        // All cases return false, so only the log tells them apart. A function that is not there
        // stays silent, while an error inside one, a value that cannot be called and a model
        // without a table each warn once.
        EXPECT_FALSE(Call(nullptr, c.model, c.function));
        if (c.warning)
        {
            ASSERT_EQ(log.warnings.size(), 1u);
            EXPECT_TRUE(log.Logged(kLogScripting, log.warnings[0]));
            EXPECT_NE(log.warnings[0].find(c.warning), std::string::npos) << log.warnings[0];
        }
        else
            EXPECT_TRUE(log.channels.empty());
        ExpectBalanced();
    }
}

TEST_F(AIEngineLuaTest, MissingTablesAndRaisingMetamethodsNeverReachThePanicFunction)
{
    // Each set-up breaks the look-up of Monsters.Orc.onInit or of the model a different
    // way; every operation then fails with a warning and leaves the stack as it was.
    const char *const setups[] = {
        "Monsters = nil",
        "Monsters = 5",
        "Monsters = {Orc = 'text'}",
        "Monsters = setmetatable({}, {__index = function() error('from a metamethod') end})",
        "setmetatable(_G, {__index = function(t, k) error('global ' .. k) end}) Monsters = nil",
        // a model named with a period: registration made A.B, the look-up wants "A.B"
        "A = {B = {onInit = function() end}}",
    };
    AIModel *orc = NewModel("Monsters/Orc");
    AIModel *dotted = NewModel("A.B");
    AIModelInstance instance;
    for (const char *setup : setups)
    {
        SCOPED_TRACE(setup);
        // Every set-up needs a fresh state, or the metatable that one of them puts on _G would
        // still be there for the next.
        ASSERT_TRUE(engine->Reset());
        L = engine->GetLuaState();
        lua_pushnumber(L, kSentinel);
        ASSERT_TRUE(engine->RunString(setup));
        // Each operation warns at least once, on the scripting channel only.
        auto expectWarned = [&](const char *operation)
        {
            // Since the log is cleared at the end of each check, a warning found here belongs to
            // the operation just made. The stack is checked each time too, so an imbalance is
            // reported next to the operation that caused it.
            EXPECT_FALSE(log.warnings.empty()) << operation;
            for (const auto &entry : log.channels)
                EXPECT_EQ(entry.first, u32(kLogScripting)) << operation << ": " << entry.second;
            log.Clear();
            ExpectBalanced();
        };
        log.Clear();
        EXPECT_FALSE(Call("Monsters", "Orc", "onInit"));
        expectWarned("call in a folder");
        EXPECT_FALSE(Call(nullptr, "A.B", "onInit"));
        expectWarned("call of a dotted model");
        instance.SetModel(orc);
        engine->SetThis(&instance);
        expectWarned("this of a folder model");
        instance.SetModel(dotted);
        engine->SetThis(&instance);
        expectWarned("this of a dotted model");
        // A failed SetThis must not leave a "this" behind. The read is raw because one set-up
        // gives _G an __index that raises for every missing global.
        EXPECT_EQ(GlobalType(L, "rawget(_G, 'this')"), LUA_TNIL);
        Script *chunk = CompiledScript("Monsters/Orc_Fn_onInit", "function Orc.onInit() end");
        // The script compiles without trouble, so the failure comes from the broken look-up of its
        // folder or model.
        EXPECT_FALSE(engine->LoadChunk(chunk, orc));
        expectWarned("chunk of a folder model");
        chunk->Release();
    }
    // Takes the model off the instance before the test gives up its references to both models.
    instance.SetModel(nullptr);
    orc->Release();
    dotted->Release();
}

TEST_F(AIEngineLuaTest, ObjectArgumentsBecomeNewHandlesOrNil)
{
    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->Start());
    GameContext::Get().SetCurrentGame(game);
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
    Object *kept = game->CreateRuntimeObject(model, 0x80000000u);
    Object *gone = game->CreateRuntimeObject(model, 0x80000000u);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);
    // Taken while the object still exists. It is destroyed on the next line, so the call passes a
    // reference to an object that is no longer there.
    const AIVariable goneReference = Reference(gone);
    ASSERT_TRUE(game->DestroyRuntimeObject(gone->GetID(), false, false));

    AIEngine *gameEngine = game->GetAIEngine();
    // The game has an engine and a Lua state of its own, apart from the fixture's, so "record"
    // must be registered there as well.
    lua_State *G = gameEngine->GetLuaState();
    lua_register(G, "record", RecordArguments);
    ASSERT_TRUE(gameEngine->RunString("Player = {onHit = record}"));
    Array<String, kMemAI> noFolder;
    const AIVariable arguments[] = {Reference(kept), Reference(kept), goneReference, Number(7)};
    ASSERT_TRUE(gameEngine->CallFunction(noFolder, "Player", "onHit", 4, arguments));
    ASSERT_EQ(recordedArguments.size(), 4u);
    EXPECT_EQ(recordedArguments[2], "nil");
    EXPECT_EQ(recordedArguments[3], "n7");
    // Three object references were passed but only two handles arrive, as the destroyed object
    // became nil. The two differ although they name the same object, since each argument gets a
    // handle of its own.
    ASSERT_EQ(recordedHandles.size(), 2u);
    EXPECT_NE(recordedHandles[0], recordedHandles[1]);
    EXPECT_EQ(gameEngine->GetHandles().Resolve(recordedHandles[0], kAIHandleObject), kept);
    EXPECT_EQ(gameEngine->GetHandles().Resolve(recordedHandles[1], kAIHandleObject), kept);
    // Handles made for a call last until the outermost call ends. After that the first one
    // resolves to null even though the object still exists.
    gameEngine->EndOutermostCall();
    EXPECT_EQ(gameEngine->GetHandles().Resolve(recordedHandles[0], kAIHandleObject), nullptr);

    // Unset before the game is released, so the context does not go on pointing to it.
    GameContext::Get().SetCurrentGame(nullptr);
    game->Stop();
    game->Release();
    model->Release();
}

TEST_F(AIEngineLuaTest, CallsWithTheMostArgumentsHaveStackRoom)
{
    ASSERT_TRUE(
        engine->RunString("Player = {sum = function(...) local s = 0 for i = 1, arg.n do s = s + arg[i] end "
                          "total = s count = arg.n end}"));
    std::vector<AIVariable> arguments;
    // 255 is the largest count a u8 can hold. The numbers 1 to 255 add up to 255 * 256 / 2 =
    // 32640, so an argument that is lost or passed twice changes the total.
    for (int i = 1; i <= 255; ++i)
        arguments.push_back(Number(f32(i)));
    EXPECT_TRUE(Call(nullptr, "Player", "sum", arguments));
    EXPECT_EQ(GlobalText(L, "count"), "255");
    EXPECT_EQ(GlobalText(L, "total"), "32640");
    ExpectBalanced();
}

TEST_F(AIEngineLuaTest, ThisHoldsTheModelTableOfTheLastInstanceSet)
{
    ASSERT_TRUE(engine->RunString("Player = {name = 'player'} Monsters = {Orc = {name = 'orc'}}"));
    AIModel *player = NewModel("Player");
    AIModel *orc = NewModel("Monsters/Orc");
    AIModelInstance instance;
    instance.SetModel(player);
    engine->SetThis(&instance);
    EXPECT_EQ(GlobalText(L, "this.name"), "player");
    instance.SetModel(orc);
    engine->SetThis(&instance);
    EXPECT_EQ(GlobalText(L, "this.name"), "orc");
    // Without an instance the call changes nothing: "this" keeps the table of the last one set and
    // is not cleared.
    engine->SetThis(nullptr);
    EXPECT_EQ(GlobalText(L, "this.name"), "orc");
    ExpectBalanced();
    EXPECT_TRUE(log.channels.empty());
    instance.SetModel(nullptr);
    player->Release();
    orc->Release();
}

TEST_F(AIEngineLuaTest, OnlyForcedCollectionsCollectAndFinalizerErrorsAreCaught)
{
    // Each pass drops a table and usually a string, so there is plenty to collect by the time the
    // memory is measured.
    ASSERT_TRUE(engine->RunString("for i = 1, 20000 do local t = {i, tostring(i)} end"));
    const int before = engine->GetLuaMemoryUsed();
    EXPECT_GT(engine->GetLuaMemoryThreshold(), 0);
    // Without the force flag nothing may be collected even now, so the memory in use has to stay
    // exactly the same.
    engine->CollectGarbage(false);
    EXPECT_EQ(engine->GetLuaMemoryUsed(), before);
    engine->CollectGarbage(true);
    EXPECT_LT(engine->GetLuaMemoryUsed(), before);

    // newproxy(true) makes a userdata with a metatable of its own, which lets a script set a
    // finalizer. The proxy is a local of this text and becomes garbage as soon as the text ends,
    // so the forced collection below runs the finalizer. Its error must end as one warning and
    // must not reach the panic function.
    ASSERT_TRUE(
        engine->RunString("local p = newproxy(true) getmetatable(p).__gc = function() error('in __gc') end"));
    log.Clear();
    engine->CollectGarbage(true);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("in __gc"), std::string::npos);
    ExpectBalanced();
}

TEST_F(AIEngineLuaTest, TheEndOfTheOutermostCallEmptiesTheStack)
{
    // Lies on top of the sentinel, so there are two values to remove. The sentinel is not spared,
    // which is why no balance check follows.
    lua_pushstring(L, "left over");
    engine->EndOutermostCall();
    EXPECT_EQ(lua_gettop(L), 0);
    lua_pushnumber(L, kSentinel);
}

using AIEngineLuaDeathTest = AIEngineLuaTest;

TEST_F(AIEngineLuaDeathTest, AnUnprotectedErrorLogsThePanicAndEndsTheProcess)
{
    // No protected call surrounds lua_error, so Lua turns to the panic function. The block runs in
    // a child process whose error output is matched against the text, which is why the printing
    // callback is set inside it. Exit code 1 shows that the process ended by an ordinary exit and
    // not by an abort.
    EXPECT_EXIT(
        {
            Log::SetErrorCallback(PrintError);
            lua_pushstring(L, "outside any protected call");
            lua_error(L);
        },
        ::testing::ExitedWithCode(1), "Panic in LUA !");
}
