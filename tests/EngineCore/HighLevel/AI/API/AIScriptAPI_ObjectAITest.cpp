// The script package "object", its events and AI models run from Lua: events queued, delayed
// and sent at once to a receiver model that traces the Lua type and value of every argument
// it gets, the arguments events cannot carry, models attached and removed by model name and
// resource name, and the models' variables and states.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

namespace
{
// rawHandle ( n ): a light userdata holding n, whether or not a handle has that number.
int ObjectAIRawHandle(lua_State *L)
{
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(lua_tonumber(L, 1))));
    return 1;
}

// The receiver's handlers trace their name, then each argument as its Lua type and value
// (an object by its tag).
const char kObjectAIReceiverBody[] =
    "local t = { } for i = 1, arg.n do local v = arg[i] "
    "if type ( v ) == 'userdata' then t[i] = 'object:' .. tostring ( tagOf ( v ) ) "
    "else t[i] = type ( v ) .. ':' .. tostring ( v ) end end "
    "trace ( name, unpack ( t ) )";

class AIScriptAPI_ObjectAITest : public ScriptCaseFixture
{
  protected:
    void SetUp() override
    {
        ScriptCaseFixture::SetUp();
        InstallTestPackage();
        AIModel *api = NewApiModel({});
        Install(api);
        api->Release();
        RegisterPackages({AIScriptAPI::GetObjectPackage(), AIScriptAPI::GetTablePackage(),
                          AIScriptAPI::GetHashTablePackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        lua_register(L, "rawHandle", ObjectAIRawHandle);

        // The game finds the objects that event arguments name in its loaded scenes.
        scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);
        game->AddSceneReference(String("Level"), 0);
        scene->flags |= Scene::kSceneLoaded;
        target = NewObject();
        other = NewObject();
        ASSERT_TRUE(target->CreateAIController());
        for (Object *o : {object, target, other})
            ASSERT_TRUE(scene->AddObject(o));
        tags->Tag("Self", object);
        tags->Tag("Target", target);
        tags->Tag("Other", other);

        // The receiver "Folder/Enemy" on the target, with a variable of each type and a state.
        enemy = NewModel("Folder/Enemy");
        for (const char *handler : {"onHit", "onRet"})
            AddHandler(enemy, handler,
                       std::string("local name = 'Enemy.") + handler + "' " + kObjectAIReceiverBody +
                           " return 5, 6",
                       0, "...");
        AddVariable(enemy, "n", Number(0.0f));
        AddVariable(enemy, "s", Text(""));
        AddVariable(enemy, "b", Typed(AIVariable::kTypeBoolean));
        AddVariable(enemy, "o", Typed(AIVariable::kTypeObject));
        AddVariable(enemy, "t", Typed(AIVariable::kTypeTable));
        AddVariable(enemy, "ht", Typed(AIVariable::kTypeHashtable));
        AddVariable(enemy, "x", Typed(AIVariable::kTypeXML));
        AddHandler(enemy, "onRemove", "object.removeAIModel ( tagged ( 'Self' ), 'Api' )");
        AddHandler(enemy, "onFail", "error ( 'broken' )");
        AddState(enemy, "Idle");
        enemyInstance = AIController::Of(target)->AddInstance(enemy);
        ASSERT_NE(enemyInstance, nullptr);
    }
    void TearDown() override
    {
        enemy->Release();
        scene->Clear();
        scene->Release();
        ScriptCaseFixture::TearDown();
    }
    // Runs the code with h naming the fixture's object and t the target.
    Lines Lua(const std::string &code)
    {
        return ScriptCaseFixture::Lua(std::string(kTraceAsText) +
                                      "local h = this.getObject ( ) local t = tagged ( 'Target' ) " + code);
    }
    Lines Flush()
    {
        Traced().clear();
        game->GetMessageQueue()->Flush();
        return Traced();
    }

    std::unique_ptr<ScriptTaggedObjects> tags;
    Scene *scene = nullptr;
    Object *target = nullptr;
    Object *other = nullptr;
    AIModel *enemy = nullptr;
    AIModelInstance *enemyInstance = nullptr;
};
} // namespace

TEST_F(AIScriptAPI_ObjectAITest, QueuedEventsCarryTheirArgumentsInOrder)
{
    MessageQueue *queue = game->GetMessageQueue();
    queue->Clear();
    EXPECT_EQ(Lua("object.sendEvent ( t, 'Enemy', 'onHit', 1, 'a', true, nil, tagged ( 'Other' ) )"),
              Lines{});
    EXPECT_EQ(queue->GetDelayedMessageCount(), 0u);
    EXPECT_NE(queue->GetRecords().GetSize(), 0u) << "queued, not yet delivered";
    EXPECT_EQ(Flush(), Lines{"Enemy.onHit number:1 string:a boolean:true nil:nil object:Other"});

    // What events cannot carry is left out with an error; the rest keeps its order.
    EXPECT_EQ(
        Lua("object.sendEvent ( t, 'Enemy', 'onHit', 1, { }, testPackage.handle ( 3 ), rawHandle ( 0 ), "
            "rawHandle ( 100000 ), print, 'z' )"),
        (Lines{
            "log: object.sendEvent: Unsupported argument : please contact support (because it should be)",
            "log: object.sendEvent: Unsupported handle argument type : only use object handles",
            "log: object.sendEvent: Unsupported handle argument type : only use object handles",
            "log: object.sendEvent: Unsupported handle argument type : only use object handles",
            "log: object.sendEvent: Unsupported argument : please contact support (because it should be)"}));
    EXPECT_EQ(Flush(), Lines{"Enemy.onHit number:1 string:z"});
    EXPECT_EQ(log.errors.size(), 5u);

    // Posted: due after the delay; its errors have no prefix.
    EXPECT_EQ(Lua("object.postEvent ( t, 0.5, 'Enemy', 'onHit', 2, { }, testPackage.handle ( 5 ) )"),
              (Lines{"log: Unsupported argument : please contact support (because it should be)",
                     "log: Unsupported handle argument type : only use object handles"}));
    EXPECT_EQ(queue->GetDelayedMessageCount(), 1u);
    EXPECT_EQ(Flush(), Lines{});
    queue->AdvanceDelayed(0.4f);
    EXPECT_EQ(Flush(), Lines{}) << "not due yet";
    queue->AdvanceDelayed(0.2f);
    EXPECT_EQ(Flush(), Lines{"Enemy.onHit number:2"});

    // A model the object does not have, and a bad handle: nothing arrives.
    EXPECT_EQ(Lua("object.sendEvent ( t, 'Api', 'onHit', 1 ) object.sendEvent ( nil, 'Enemy', 'onHit', 1 ) "
                  "object.postEvent ( testPackage.handle ( 3 ), 0, 'Enemy', 'onHit' )"),
              Lines{});
    queue->AdvanceDelayed(1.0f);
    EXPECT_EQ(Flush(), Lines{});
}

TEST_F(AIScriptAPI_ObjectAITest, ImmediateEventsRunTheHandlerBeforeReturningNothing)
{
    EXPECT_EQ(
        Lua("local function count ( ... ) return arg.n end "
            "trace ( 'results', count ( object.sendEventImmediate ( t, 'Enemy', 'onRet', 3, { }, nil, "
            "tagged ( 'Self' ), testPackage.handle ( 3 ), 'w' ) ) )"),
        (Lines{
            "Enemy.onRet number:3 nil:nil object:Self string:w", "results 0",
            "log: object.sendEventImmediate: Unsupported argument : please contact support (because it "
            "should be)",
            "log: object.sendEventImmediate: Unsupported handle argument type : only use object handles"}));
    // No such model, no such handler name, a bad handle: no call.
    EXPECT_EQ(Lua("object.sendEventImmediate ( h, 'Enemy', 'onHit', 1 ) "
                  "object.sendEventImmediate ( t, 'Folder/Enemy', 'onHit', 1 ) "
                  "object.sendEventImmediate ( t, 'Enemy', nil, 1 ) "
                  "object.sendEventImmediate ( testPackage.handle ( 3 ), 'Enemy', 'onHit', 1 )"),
              Lines{});
    // At most 64 arguments reach the handler.
    const Lines many =
        Lua("object.sendEventImmediate ( t, 'Enemy', 'onHit', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, "
            "15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, "
            "39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, "
            "63, 64, 65, 66, 67, 68, 69, 70 )");
    ASSERT_EQ(many.size(), 1u);
    EXPECT_NE(many[0].find("number:64"), std::string::npos);
    EXPECT_EQ(many[0].find("number:65"), std::string::npos);
}

// An event for a handler that the model does not have reaches nothing and logs nothing, queued,
// posted or sent at once: the call found no function under the name and logged "attempt to
// call a nil value", naming neither the model nor the handler. A handler that fails is still
// reported.
TEST_F(AIScriptAPI_ObjectAITest, AnEventForAHandlerTheModelDoesNotHaveIsNotLogged)
{
    MessageQueue *queue = game->GetMessageQueue();
    queue->Clear();
    EXPECT_EQ(Lua("object.sendEvent ( t, 'Enemy', 'onNothing', 1 ) object.postEvent ( t, 0.5, 'Enemy', "
                  "'onNothing' )"),
              Lines{});
    queue->AdvanceDelayed(1.0f);
    log.Clear();
    EXPECT_EQ(Flush(), Lines{});
    EXPECT_EQ(log.warnings, Lines{});
    EXPECT_EQ(log.errors, Lines{});
    EXPECT_EQ(Lua("object.sendEventImmediate ( t, 'Enemy', 'onNothing', 1 ) trace ( 'after' )"),
              Lines{"after"});
    EXPECT_EQ(log.warnings, Lines{});
    EXPECT_EQ(log.errors, Lines{});

    EXPECT_EQ(Lua("object.sendEvent ( t, 'Enemy', 'onFail' )"), Lines{});
    log.Clear();
    EXPECT_EQ(Flush(), Lines{});
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("broken"), std::string::npos) << log.warnings[0];
    EXPECT_EQ(Lua("object.sendEventImmediate ( t, 'Enemy', 'onFail' )"), (Lines{"log: " + log.warnings[0]}));
}

TEST_F(AIScriptAPI_ObjectAITest, ModelsAreFoundByModelNameAndRemovedByResourceName)
{
    const std::vector<Case> cases = {
        {"trace ( object.getAIModelCount ( t ), object.getAIModelNameAt ( t, 0 ), object.getAIModelNameAt ( "
         "t, 1 ) )",
         {"1 Folder/Enemy "}},
        {"trace ( object.hasAIModel ( t, 'Enemy' ), object.hasAIModel ( t, 'Folder/Enemy' ), "
         "object.hasAIModel ( t, nil ) )",
         {"true false false"}},
        {"trace ( object.hasAIEventHandler ( t, 'Enemy', 'onHit' ), object.hasAIEventHandler ( t, 'Enemy', "
         "'onMiss' ), "
         "object.hasAIEventHandler ( t, 'Folder/Enemy', 'onHit' ) )",
         {"true false false"}},
        // Attached again: still one instance.
        {"trace ( object.addAIModel ( t, 'Folder/Enemy' ), object.getAIModelCount ( t ) )", {"true 1"}},
        {"trace ( object.addAIModel ( t, 'Missing' ), object.addAIModel ( t, nil ), object.getAIModelCount ( "
         "t ) )",
         {"false false 1"}},
        {"object.removeAIModel ( t, 'Enemy' ) trace ( object.getAIModelCount ( t ) )", {"1"}},
        // The running instance stays on its own object.
        {"object.removeAIModel ( h, 'Api' ) trace ( object.getAIModelCount ( h ) )", {"1"}},
        {"object.removeAIModel ( t, 'Folder/Enemy' ) trace ( object.getAIModelCount ( t ), object.hasAIModel "
         "( t, 'Enemy' ) )",
         {"0 false"}},
        // An object without AI gets a controller.
        {"local o = tagged ( 'Other' ) trace ( object.getAIModelCount ( o ), object.addAIModel ( o, "
         "'Folder/Enemy' ), "
         "object.getAIModelCount ( o ), object.hasAIModel ( o, 'Enemy' ) )",
         {"0 true 1 true"}},
        {"trace ( object.addAIModel ( nil, 'Folder/Enemy' ), object.getAIModelCount ( nil ), "
         "object.getAIModelNameAt ( nil, 0 ), object.hasAIModel ( testPackage.handle ( 3 ), 'Api' ) )",
         {"false 0  false"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lua(c.code), c.expected) << c.code;
    EXPECT_EQ(AIController::Of(target)->GetInstanceCount(), 0u);

    // Nor does an instance whose code waits for the event it sent at once: its handler resumes
    // in it afterwards.
    ASSERT_TRUE(Lua("object.addAIModel ( t, 'Folder/Enemy' )").empty());
    EXPECT_EQ(
        Lua("object.sendEventImmediate ( t, 'Enemy', 'onRemove' ) trace ( object.getAIModelCount ( h ) )"),
        Lines{"1"});
    EXPECT_EQ(AIController::Of(object)->GetInstance(0), objectInstance);

    // A model in the folder Folder names its neighbours without the folder.
    Object *runner = NewObject();
    ASSERT_TRUE(runner->CreateAIController());
    AIModel *runnerModel = NewModel("Folder/Runner");
    AddHandler(runnerModel, "onRun", "assert ( loadstring ( code ) ) ( )", 0, "code");
    AIModelInstance *runnerInstance = AIController::Of(runner)->AddInstance(runnerModel);
    runnerModel->Release();
    EXPECT_EQ(Run(runnerInstance, "trace ( tostring ( object.addAIModel ( this.getObject ( ), 'Enemy' ) ), "
                                  "object.getAIModelNameAt ( this.getObject ( ), 1 ) )"),
              Lines{"true Folder/Enemy"});
}

TEST_F(AIScriptAPI_ObjectAITest, VariablesTakeOnlyValuesOfTheirType)
{
    const std::vector<Case> cases = {
        {"trace ( object.setAIVariable ( t, 'Enemy', 'n', '12' ), object.getAIVariable ( t, 'Enemy', 'n' ) )",
         {"true 12"}},
        {"trace ( object.setAIVariable ( t, 'Enemy', 'n', true ), object.getAIVariable ( t, 'Enemy', 'n' ) )",
         {"false 12"}},
        {"trace ( object.setAIVariable ( t, 'Enemy', 's', 3 ), object.getAIVariable ( t, 'Enemy', 's' ) )",
         {"true 3"}},
        {"trace ( object.setAIVariable ( t, 'Enemy', 'b', nil ), object.setAIVariable ( t, 'Enemy', 'b', "
         "true ), "
         "object.getAIVariable ( t, 'Enemy', 'b' ) )",
         {"false true true"}},
        {"trace ( object.setAIVariable ( t, 'Enemy', 'o', tagged ( 'Other' ) ), tagOf ( object.getAIVariable "
         "( t, 'Enemy', 'o' ) ) )",
         {"true Other"}},
        {"trace ( object.setAIVariable ( t, 'Enemy', 'o', testPackage.handle ( 3 ) ), "
         "object.setAIVariable ( t, 'Enemy', 'o', rawHandle ( 0 ) ), "
         "object.setAIVariable ( t, 'Enemy', 'o', rawHandle ( 100000 ) ), tagOf ( object.getAIVariable ( t, "
         "'Enemy', 'o' ) ) )",
         {"false false false Other"}},
        {"trace ( object.setAIVariable ( t, 'Enemy', 'o', nil ), object.getAIVariable ( t, 'Enemy', 'o' ) )",
         {"true nil"}},
        {"trace ( object.setAIVariable ( t, 'Enemy', 't', 5 ), object.setAIVariable ( t, 'Enemy', 'ht', "
         "testPackage.handle ( 8 ) ) )",
         {"false false"}},
        // Missing pieces.
        {"trace ( object.getAIVariable ( t, 'Enemy', 'none' ), object.setAIVariable ( t, 'Enemy', 'none', 1 "
         "), "
         "object.getAIVariable ( t, 'Other', 'n' ), object.getAIVariable ( nil, 'Enemy', 'n' ), "
         "object.setAIVariable ( testPackage.handle ( 3 ), 'Enemy', 'n', 1 ) )",
         {"nil false nil nil false"}},
        {"trace ( '[' .. object.getAIState ( t, 'Enemy' ) .. ']', '[' .. object.getAIState ( t, 'Api' ) .. "
         "']' )",
         {"[] []"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Lua(c.code), c.expected) << c.code;
    EXPECT_EQ(Variable(enemyInstance, "n").number, 12.0f);
    enemyInstance->state = 0;
    EXPECT_EQ(Lua("trace ( object.getAIState ( t, 'Enemy' ) )"), Lines{"Idle"});

    // Table, hash table and xml variables are handed out as their own storage.
    EXPECT_EQ(Lua("local v = object.getAIVariable ( t, 'Enemy', 't' ) table.add ( v, 7 ) "
                  "local k = object.getAIVariable ( t, 'Enemy', 'ht' ) hashtable.add ( k, 'key', 'value' ) "
                  "trace ( handleKind ( v ), handleKind ( k ), handleKind ( object.getAIVariable ( t, "
                  "'Enemy', 'x' ) ) )"),
              Lines{"8 11 12"});
    ASSERT_NE(Variable(enemyInstance, "t").table, nullptr);
    EXPECT_EQ(Variable(enemyInstance, "t").table->count, 1u);
    ASSERT_NE(Variable(enemyInstance, "ht").hashtable, nullptr);
    EXPECT_EQ(Variable(enemyInstance, "ht").hashtable->keys.count, 1u);

    // A handle on a variable whose instance went in the same call names nothing any more.
    EXPECT_EQ(Lua("local v = object.getAIVariable ( t, 'Enemy', 't' ) local k = object.getAIVariable ( t, "
                  "'Enemy', 'ht' ) "
                  "object.removeAIModel ( t, 'Folder/Enemy' ) table.add ( v, 1 ) hashtable.add ( k, 'a', 1 ) "
                  "trace ( table.getSize ( v ), hashtable.getSize ( k ), handleKind ( v ) )"),
              Lines{"0 0 nil"});
    EXPECT_EQ(AIController::Of(target)->GetInstanceCount(), 0u);
}
