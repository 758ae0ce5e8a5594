// Registration into Lua: the package "ai" whole, other packages function by function as
// models use them, models with their tables, accessors and chunks in order, and the
// packages of native plug-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AITestSupport.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/TestNativePlugin.h"

namespace
{
int ReturnOne(lua_State *L)
{
    lua_pushnumber(L, 1);
    return 1;
}

// The value handed to Lua is 2, while the C return of 1 says how many results were pushed. The
// different numbers let a script expression show which of the two functions it reached.
int ReturnTwo(lua_State *L)
{
    lua_pushnumber(L, 2);
    return 1;
}
} // namespace

// Each test gets an engine bound to a registry of three small packages, ai, object and hud. Models
// are built by hand from compiled chunks, registered, and then examined by evaluating Lua
// expressions in the engine's state through L. Models belong to the test that makes them, chunk
// scripts to the fixture.
class AIEngineRegistrationTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        registry.Clear(false);
        registry.Add(&ai);
        registry.Add(&object);
        registry.Add(&hud);
        engine = QEL_NEW(AIEngine, kMemAI);
        // Binding the registry already puts the package ai into Lua, so the packages have to be
        // added before this call.
        engine->SetPackageRegistry(&registry);
        L = engine->GetLuaState();
        log.Clear();
    }
    void TearDown() override
    {
        QEL_DELETE(engine);
        for (Script *script : scripts)
            script->Release();
        KernelFixture::TearDown();
    }
    AIModel *NewModel(const char *name)
    {
        return static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
    }
    // A chunk script with compiled bytes, under a name of its own; the test keeps one
    // reference until its end.
    Script *Chunk(const std::string &name, const std::string &source)
    {
        // The number in front keeps resource names apart, so two models may both have a chunk
        // onInit: they become 0_onInit and 1_onInit. The chunk name given to the compiler has no
        // number, and its leading = makes Lua take it literally.
        const std::string unique = std::to_string(scripts.size()) + "_" + name;
        Script *script = static_cast<Script *>(
            kernel->GetResourceFactory()->CreateResource(kResourceScript, String(unique.c_str())));
        SetCompiled(script, Compile(source, ("=" + name).c_str()));
        EXPECT_NE(script->GetCompiled().GetSize(), 0u) << source;
        scripts.push_back(script);
        return script;
    }
    void AddVariable(AIModel *model, const char *name)
    {
        model->variables.Add(String(name), AIModelVariable());
    }
    void AddFunction(AIModel *model, const char *name, const std::string &source)
    {
        Script *chunk = Chunk(std::string(name), source);
        chunk->AddRef();
        model->functions.Add(String(name), chunk);
    }
    void AddState(AIModel *model, const char *name, const std::string &enter, const std::string &loop,
                  const std::string &leave)
    {
        AIModelState state;
        state.SetOnEnter(Chunk(std::string(name) + "_onEnter", enter));
        state.SetOnLoop(Chunk(std::string(name) + "_onLoop", loop));
        state.SetOnLeave(Chunk(std::string(name) + "_onLeave", leave));
        model->states.Add(String(name), state);
        // The pointers are cleared once the state is in the model's map, so the local no longer
        // refers to the scripts when it goes out of scope. AddHandler does the same with its
        // single chunk.
        state.onEnter = state.onLoop = state.onLeave = nullptr;
    }
    void AddHandler(AIModel *model, const char *name, const std::string &source)
    {
        AIModelHandler handler;
        handler.SetChunk(Chunk(name, source));
        model->handlers.Add(String(name), handler);
        handler.chunk = nullptr;
    }

    // Besides two usable functions and one constant, the lists hold records that must be passed
    // over: a null name in each, and noFunction, which has a name but no function.
    TestPackage ai{"ai",
                   {Function("setget", ReturnOne), Function("sendStateChange", ReturnTwo), Function(nullptr),
                    Function("noFunction")},
                   {Constant("kVersion", 3.0f), Constant(nullptr)}};
    // The function unused is not named by any model chunk. kNone has a null text and kOther a type
    // number that the engine does not store, so neither becomes a field even when a model asks for
    // it.
    TestPackage object{
        "object",
        {Function("translate", ReturnOne), Function("getName", ReturnTwo), Function("unused", ReturnOne)},
        {Constant("kGlobalSpace", 2.0f), TextConstant("kLabel", "label"), TextConstant("kNone", nullptr),
         AIConstantRecord{"kOther", 9, 1.0f, 0}}};
    TestPackage hud{"hud", {Function("setVisible", ReturnOne)}, {Constant("kAlignCenter", 5.0f)}};
    AIScriptPackageRegistry registry;
    AIEngine *engine = nullptr;
    lua_State *L = nullptr;
    std::vector<Script *> scripts;
};

TEST_F(AIEngineRegistrationTest, BindingTheRegistryRegistersAiWholeAndNothingElse)
{
    EXPECT_EQ(GlobalType(L, "ai.setget"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalType(L, "ai.sendStateChange"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalType(L, "ai.noFunction"), LUA_TNIL);
    EXPECT_EQ(GlobalText(L, "ai.kVersion"), "3");
    EXPECT_EQ(GlobalType(L, "object"), LUA_TNIL);
    EXPECT_EQ(GlobalType(L, "hud"), LUA_TNIL);
    EXPECT_EQ(lua_gettop(L), 0);

    // A second registration stores everything again in the same table.
    ASSERT_TRUE(engine->RunString("keep = ai ai.setget = nil ai.kVersion = nil"));
    // The script has kept a second name for the table and erased two fields. Both come back, and
    // rawequal shows that the table was filled in place and not replaced.
    EXPECT_TRUE(engine->RegisterPackage(&ai));
    EXPECT_EQ(GlobalText(L, "keep.setget()"), "1");
    EXPECT_EQ(GlobalText(L, "rawequal(keep, ai) and ai.kVersion"), "3");
    EXPECT_FALSE(engine->RegisterPackage(nullptr));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(AIEngineRegistrationTest, APackageLargerThanOneListIsOpenedInBatches)
{
    // The records keep pointers into these strings, so all 1500 names are in place before the
    // first record is made; growing the vector later could move them.
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i)
        names.push_back("f" + std::to_string(i));
    std::vector<AIFunctionRecord> records;
    for (const std::string &name : names)
        records.push_back(Function(name.c_str(), ReturnOne));
    TestPackage large("large", records, {});
    EXPECT_TRUE(engine->RegisterPackage(&large));
    // Four calls that return 1 each add up to 4; a function lost between batches would be nil and
    // calling it would fail. The indexes take the first, the last and the neighbours 1022 and
    // 1023.
    EXPECT_EQ(GlobalText(L, "large.f0() + large.f1022() + large.f1023() + large.f1499()"), "4");
    TestPackage empty("empty", {}, {});
    EXPECT_TRUE(engine->RegisterPackage(&empty));
    EXPECT_EQ(GlobalType(L, "empty"), LUA_TTABLE);
}

// Usage is taken from the chunk's code, not from running the handler: onInit is never called here,
// yet the usable fields it names are in Lua after registration.
TEST_F(AIEngineRegistrationTest, ModelsBringOnlyTheFunctionsAndConstantsTheyUse)
{
    AIModel *first = NewModel("First");
    AddHandler(first, "onInit",
               "function First.onInit() object.translate() a = object.kGlobalSpace b = object.kLabel "
               "c = object.kNone d = object.kOther e = hud.kAlignCenter end");
    ASSERT_TRUE(engine->RegisterAIModel(first));
    EXPECT_EQ(GlobalType(L, "object.translate"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalType(L, "object.getName"), LUA_TNIL);
    EXPECT_EQ(GlobalText(L, "object.kGlobalSpace"), "2");
    EXPECT_EQ(GlobalText(L, "object.kLabel"), "label");
    EXPECT_EQ(GlobalType(L, "object.kNone"), LUA_TNIL);
    EXPECT_EQ(GlobalType(L, "object.kOther"), LUA_TNIL);
    EXPECT_EQ(GlobalText(L, "hud.kAlignCenter"), "5");
    EXPECT_EQ(GlobalType(L, "hud.setVisible"), LUA_TNIL);

    // What Lua holds already is not stored again by a second model.
    ASSERT_TRUE(engine->RunString("object.translate = nil"));
    AIModel *second = NewModel("Second");
    AddHandler(second, "onInit", "function Second.onInit() object.translate() object.getName() end");
    ASSERT_TRUE(engine->RegisterAIModel(second));
    // It stays nil because the engine goes by its own note of what it has stored, not by the
    // table's contents. getName was not used before, so it is added now.
    EXPECT_EQ(GlobalType(L, "object.translate"), LUA_TNIL);
    EXPECT_EQ(GlobalText(L, "object.getName()"), "2");
    EXPECT_EQ(GlobalType(L, "object.unused"), LUA_TNIL);
    EXPECT_EQ(lua_gettop(L), 0);
    first->Release();
    second->Release();
}

TEST_F(AIEngineRegistrationTest, AModelRegistersItsTextsAndChunksInOrder)
{
    // Each chunk notes which of the model's generated functions exist when it runs.
    ASSERT_TRUE(engine->RunString(
        "function snap(tag) trace = (trace or '') .. tag .. '[' .. (Player.life and 'v' or '') .. "
        "(Player.score and 'v' or '') .. (Player.setBaseVariable and 'x' or '') .. "
        "(Player.Idle and 's' or '') .. ']' end"));
    AIModel *model = NewModel("Player");
    AddVariable(model, "life");
    AddVariable(model, "score");
    AddFunction(model, "greet", "function Player.greet() end snap('F')");
    AddState(model, "Idle", "function Player.Idle_onEnter() end snap('E')", "snap('L')", "snap('V')");
    AddHandler(model, "onInit", "function Player.onInit() end snap('H')");
    log.Clear();
    {
        // Texts have no chunk name ("?"); chunks carry their own. Each chunk calls snap,
        // a text's function.
        LuaCallTrace trace(L);
        ASSERT_TRUE(engine->RegisterAIModel(model));
        std::vector<std::string> expected(2 + 7, "main ?:0");
        for (const char *chunk : {"greet", "Idle_onEnter", "Idle_onLoop", "Idle_onLeave"})
            expected.insert(expected.end(), {"main =" + std::string(chunk) + ":0", "Lua ?:1"});
        expected.push_back("main ?:0");
        expected.insert(expected.end(), {"main =onInit:0", "Lua ?:1"});
        EXPECT_EQ(trace.Get(), expected);
    }
    // snap writes v for each variable function, x for setBaseVariable and s for the state
    // function. F[vvx] thus means that both variables and the fixed function exist but Idle does
    // not yet. The s appears only for H, so state functions are made after the state chunks and
    // before the handlers.
    EXPECT_EQ(GlobalText(L, "trace"), "F[vvx]E[vvx]L[vvx]V[vvx]H[vvxs]");
    EXPECT_EQ(log.messages, std::vector<std::string>{"Registered AIModel 'Player'"});
    EXPECT_TRUE(log.Logged(kLogDebug, "Registered AIModel 'Player'"));
    EXPECT_TRUE(log.warnings.empty());
    EXPECT_EQ(model->GetRefCount(), 2u);
    EXPECT_TRUE(engine->IsAIModelRegistered(model));
    // Lua holds the compiled functions now.
    for (Script *script : scripts)
        EXPECT_EQ(script->GetCompiled().GetSize(), 0u);

    // The generated functions forward to the package "ai" with their names.
    ASSERT_TRUE(engine->RunString(
        "ai.setget = function(...) return 'setget ' .. arg[1] .. ' ' .. tostring(arg[2]) end\n"
        "ai.sendStateChange = function(...) return 'state ' .. arg[1] .. ' ' .. tostring(arg[2]) end\n"
        "ai.setBaseVariable = ai.setget\n"
        "ai.getLinkedObject = function() return 'object' end"));
    // The generated function puts its own name in front of the caller's arguments, so life(5)
    // arrives as setget('life', 5). Without an argument the second one is nil, as score() shows.
    EXPECT_EQ(GlobalText(L, "Player.life(5)"), "setget life 5");
    EXPECT_EQ(GlobalText(L, "Player.score()"), "setget score nil");
    EXPECT_EQ(GlobalText(L, "Player.Idle(1)"), "state Idle 1");
    EXPECT_EQ(GlobalText(L, "Player.setBaseVariable('life', 3)"), "setget life 3");
    EXPECT_EQ(GlobalText(L, "Player.getObject()"), "object");
    for (const char *name : {"getUser", "sendEvent", "postEvent", "postStateChange", "sendStateChange",
                             "greet", "Idle_onEnter", "onInit"})
        EXPECT_EQ(GlobalType(L, ("Player." + std::string(name)).c_str()), LUA_TFUNCTION) << name;
    EXPECT_EQ(lua_gettop(L), 0);
    model->Release();
}

TEST_F(AIEngineRegistrationTest, FolderModelsShareTheFolderTableAndGetFreshModelTables)
{
    AIModel *orc = NewModel("Monsters/Orc");
    AddVariable(orc, "rage");
    // The chunk writes to Orc without naming the folder, and the function still ends up in
    // Monsters.Orc with no global Orc left behind.
    AddState(orc, "Idle", "function Orc.Idle_onEnter() entered = true end", "", "");
    AIModel *goblin = NewModel("Monsters/Goblin");
    AddHandler(goblin, "onInit", "function Goblin.onInit() end");
    ASSERT_TRUE(engine->RegisterAIModel(orc));
    ASSERT_TRUE(engine->RegisterAIModel(goblin));
    EXPECT_TRUE(log.Logged(kLogDebug, "Registered AIModel 'Monsters.Orc'"));
    EXPECT_EQ(GlobalType(L, "Monsters.Orc.Idle"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalType(L, "Monsters.Orc.rage"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalType(L, "Monsters.Orc.Idle_onEnter"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalType(L, "Monsters.Goblin.onInit"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalType(L, "Orc"), LUA_TNIL);
    ASSERT_TRUE(engine->RunString("ai.sendStateChange = function(...) return arg[1] .. arg.n end"));
    EXPECT_EQ(GlobalText(L, "Monsters.Orc.Idle('x', 'y')"), "Idle3");
    // The chunk's function sees the globals.
    ASSERT_TRUE(engine->RunString("Monsters.Orc.Idle_onEnter()"));
    EXPECT_EQ(GlobalType(L, "entered"), LUA_TBOOLEAN);
    EXPECT_EQ(GlobalType(L, "Monsters.entered"), LUA_TNIL);

    // Registering again, after being unregistered, starts the model table afresh.
    ASSERT_TRUE(engine->RunString("Monsters.Orc.extra = 1 Monsters.Goblin.extra = 1"));
    // Only Orc is registered anew, so its planted field is gone while Goblin keeps its own: the
    // shared folder table is reused and not rebuilt.
    engine->UnregisterAIModel(orc);
    ASSERT_TRUE(engine->RegisterAIModel(orc));
    EXPECT_EQ(GlobalType(L, "Monsters.Orc.extra"), LUA_TNIL);
    EXPECT_EQ(GlobalType(L, "Monsters.Goblin.extra"), LUA_TNUMBER);
    EXPECT_EQ(lua_gettop(L), 0);
    orc->Release();
    goblin->Release();
}

// The order of registration decides who wins a shared name. The fixed sendEvent is stored after
// the variable of that name, and the state's walk after the function chunk's walk, so the later
// ones answer.
TEST_F(AIEngineRegistrationTest, LaterStepsReplaceFieldsOfEarlierOnes)
{
    AIModel *model = NewModel("Player");
    AddVariable(model, "sendEvent");
    AddFunction(model, "walk", "function Player.walk() return 'function' end");
    AddState(model, "walk", "", "", "");
    ASSERT_TRUE(engine->RegisterAIModel(model));
    ASSERT_TRUE(engine->RunString("ai.sendEvent = function() return 'fixed' end\n"
                                  "ai.setget = function() return 'variable' end\n"
                                  "ai.sendStateChange = function() return 'state' end"));
    EXPECT_EQ(GlobalText(L, "Player.sendEvent()"), "fixed");
    EXPECT_EQ(GlobalText(L, "Player.walk()"), "state");
    model->Release();
}

TEST_F(AIEngineRegistrationTest, RegisteringARegisteredModelRedoesTheWorkAndFails)
{
    ASSERT_TRUE(engine->RunString("runs = 0"));
    AIModel *model = NewModel("Player");
    const char *source = "runs = runs + 1 function Player.onInit() end";
    AddHandler(model, "onInit", source);
    // The first registration drops the compiled bytes, so the second can run the chunk only if it
    // has its source.
    model->handlers.values.items[0].chunk->SetSource(String(source));
    ASSERT_TRUE(engine->RegisterAIModel(model));
    const u32 references = model->GetRefCount();
    ASSERT_TRUE(engine->RunString("Player.getObject = nil"));
    log.Clear();
    EXPECT_FALSE(engine->RegisterAIModel(model));
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Failed Registering AIModel 'Player'"});
    EXPECT_TRUE(log.Logged(kLogScripting, "Failed Registering AIModel 'Player'"));
    EXPECT_EQ(model->GetRefCount(), references);
    // The texts ran again, and the chunk ran again from its source once its code was
    // released.
    EXPECT_EQ(GlobalType(L, "Player.getObject"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalText(L, "runs"), "2");
    model->Release();
}

TEST_F(AIEngineRegistrationTest, AModelRegisteredAgainAfterAResetKeepsItsAPIUsage)
{
    AIModel *model = NewModel("Player");
    AddHandler(model, "onInit", "function Player.onInit() return object.translate() end");
    model->handlers.values.items[0].chunk->SetSource(
        String("function Player.onInit() return object.translate() end"));
    ASSERT_TRUE(engine->RegisterAIModel(model));
    EXPECT_EQ(GlobalText(L, "Player.onInit()"), "1");

    ASSERT_TRUE(engine->Reset());
    // Reset brings a new Lua state, so the pointer taken in SetUp must be fetched again before any
    // further check.
    L = engine->GetLuaState();
    EXPECT_FALSE(engine->IsAIModelRegistered(model));
    EXPECT_EQ(GlobalType(L, "object"), LUA_TNIL);
    ASSERT_TRUE(engine->RegisterAIModel(model));
    // The chunk loads from its source, and the package function it uses is there again.
    EXPECT_EQ(GlobalText(L, "Player.onInit()"), "1");
    // The usage stays with the model across the reset and is not entered twice: object.translate
    // is still the one function listed.
    EXPECT_EQ(model->apiFunctions.keys.count, 1u);
    model->Release();
}

TEST_F(AIEngineRegistrationTest, WithoutARegistryNothingIsCreated)
{
    engine->SetPackageRegistry(nullptr);
    AIModel *model = NewModel("Player");
    AddVariable(model, "life");
    log.Clear();
    // Without a registry both calls give up before they touch Lua, the log or the model's
    // reference count; a null model is refused as well.
    EXPECT_FALSE(engine->RegisterModelAPIUsage(model));
    EXPECT_FALSE(engine->RegisterAIModel(model));
    EXPECT_FALSE(engine->RegisterModelAPIUsage(nullptr));
    EXPECT_EQ(GlobalType(L, "Player"), LUA_TNIL);
    EXPECT_TRUE(log.channels.empty());
    EXPECT_EQ(model->GetRefCount(), 1u);
    model->Release();
}

TEST_F(AIEngineRegistrationTest, NamesThatAreNotIdentifiersCannotInjectCode)
{
    // The split is at the last slash: the folder table is called Foo/Bar and the model table Baz.
    AIModel *model = NewModel("Foo/Bar/Baz");
    // Each of the three names would break the generated text if pasted in as it is: the first
    // closes a string and a call and then assigns os, the second is a reserved word, the third
    // holds a line break.
    AddVariable(model, "x\")end os=1 --");
    AddVariable(model, "end");
    AddState(model, "a\nb", "", "", "");
    ASSERT_TRUE(engine->RegisterAIModel(model));
    EXPECT_TRUE(log.warnings.empty());
    EXPECT_TRUE(log.Logged(kLogDebug, "Registered AIModel 'Foo/Bar.Baz'"));
    EXPECT_EQ(GlobalType(L, "os"), LUA_TNIL);
    ASSERT_TRUE(
        engine->RunString("ai.setget = function(...) return arg[1] end ai.sendStateChange = ai.setget"));
    const char *const names[] = {"x\")end os=1 --", "end", "a\nb"};
    for (const char *name : names)
    {
        // The name goes into a global through the C API, so the expression below can index by it
        // without having to quote it.
        lua_pushstring(L, "name");
        lua_pushstring(L, name);
        lua_settable(L, LUA_GLOBALSINDEX);
        EXPECT_EQ(GlobalText(L, "_G['Foo/Bar'].Baz[name]()"), name);
    }
    model->Release();
}

TEST_F(AIEngineRegistrationTest, PluginPackagesGetForwardersNumberedAcrossTheState)
{
    NativePluginFunction spin = {"spin", nullptr};
    NativePluginFunction stop = {"stop", nullptr};
    NativePluginFunction go = {"go", nullptr};
    NativePluginConstant speed = {"kSpeed", 1, {2.5f}};
    NativePluginConstant label = {"kLabel", 2, {0.0f}};
    label.stringValue = "motor";
    NativePluginConstant none = {"kNone", 2, {0.0f}};
    none.stringValue = nullptr;
    NativePluginConstant odd = {"kOdd", 7, {1.0f}};
    // Named like a script package: its table replaces the package's.
    TestNativePluginPackage motors("object");
    motors.functions = {&spin, nullptr, &stop};
    motors.constants = {&speed, nullptr, &label, &none, &odd};
    TestNativePluginPackage unnamed("");
    unnamed.functions = {&go};
    TestNativePluginPackage wheels("wheels");
    wheels.functions = {&go};
    TestNativePlugin plugin;
    plugin.packages = {&motors, nullptr, &unnamed, &wheels};

    ASSERT_TRUE(engine->RunString("object = {old = 1}"));
    EXPECT_TRUE(engine->RegisterNativePluginPackages(&plugin));
    EXPECT_EQ(engine->GetNativePluginFunctionCount(), 3u);
    // kOdd is counted although its unknown type keeps it out of the table; the null entry in the
    // list is not counted.
    EXPECT_EQ(engine->GetNativePluginConstantCount(), 4u);
    ASSERT_TRUE(
        engine->RunString("ai.callNativePluginFunction = function(...) return arg[1] .. ':' .. arg.n end"));
    // A plug-in package starts with a new table, so old is gone, whereas registering a script
    // package again fills the table that is there.
    EXPECT_EQ(GlobalType(L, "object.old"), LUA_TNIL);
    // Each forwarder passes its number first, so arg.n is one more than the caller's arguments:
    // stop(1, 2) gives number 1 and count 3. wheels.go has 2, as numbering runs on from one
    // package to the next and the unnamed package takes no number.
    EXPECT_EQ(GlobalText(L, "object.spin() .. ' ' .. object.stop(1, 2) .. ' ' .. wheels.go()"),
              "0:1 1:3 2:1");
    EXPECT_EQ(GlobalText(L, "object.kSpeed"), "2.5");
    EXPECT_EQ(GlobalText(L, "object.kLabel"), "motor");
    EXPECT_EQ(GlobalText(L, "object.kNone"), "");
    EXPECT_EQ(GlobalType(L, "object.kOdd"), LUA_TNIL);
    EXPECT_EQ(lua_gettop(L), 0);
}

namespace
{
// A package that lists another's very records under a name of its own, as the server and
// session packages list their status constants.
class TwinPackage final : public AIScriptPackage
{
  public:
    // Only a reference to the other package is kept, so that package must outlive the twin. The
    // record pointers it returns are the very same addresses, which is what the test needs.
    TwinPackage(const char *name, const AIScriptPackage &of) : name(name), of(of) {}
    const char *GetName() const override { return name; }
    u32 GetFunctionCount() const override { return of.GetFunctionCount(); }
    u32 GetConstantCount() const override { return of.GetConstantCount(); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return of.GetFunction(index); }
    const AIConstantRecord *GetConstant(u32 index) const override { return of.GetConstant(index); }

  private:
    const char *name;
    const AIScriptPackage &of;
};
} // namespace

// A record is registered per package: the second package that lists it still gets its field,
// whether a model brings it or the package is registered whole.
TEST_F(AIEngineRegistrationTest, PackagesThatShareRecordsEachGetTheirFields)
{
    TwinPackage twin("twin", object);
    registry.Add(&twin);
    AIModel *model = NewModel("Both");
    AddHandler(model, "onInit",
               "function Both.onInit() object.translate() twin.translate() a = object.kGlobalSpace "
               "b = twin.kGlobalSpace end");
    ASSERT_TRUE(engine->RegisterAIModel(model));
    EXPECT_EQ(GlobalText(L, "object.kGlobalSpace"), "2");
    // Had the engine noted stored records by address alone, one of the two fields would stay nil,
    // because both packages list the same record.
    EXPECT_EQ(GlobalText(L, "twin.kGlobalSpace"), "2");
    EXPECT_EQ(GlobalType(L, "object.translate"), LUA_TFUNCTION);
    EXPECT_EQ(GlobalType(L, "twin.translate"), LUA_TFUNCTION);
    model->Release();

    // This package is not added to the registry; RegisterPackage takes it directly and stores it
    // whole, so getName is there although no chunk in this test uses it.
    TwinPackage third("third", object);
    ASSERT_TRUE(engine->RegisterPackage(&third));
    EXPECT_EQ(GlobalText(L, "third.kGlobalSpace"), "2");
    EXPECT_EQ(GlobalText(L, "third.getName()"), "2");
}
