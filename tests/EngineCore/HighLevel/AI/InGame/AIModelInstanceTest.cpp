// AI model instances: the order of their calls into Lua over their life, state changes,
// skipped handlers and chunks, the running-instance stack and their variables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIGameFixture.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AITestSupport.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"

namespace
{
typedef std::vector<std::string> Lines;

class AIModelInstanceTest : public AIGameFixture
{
  protected:
    void SetUp() override
    {
        AIGameFixture::SetUp();
        user = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
    }
    // A model whose engine handlers and states I, S and T trace their names.
    AIModel *NewTracedModel(const char *name, const char *initialState)
    {
        AIModel *model = NewModel(name);
        for (const char *handler : {"onInit", "onActivate", "onDeactivate", "onEnterFrame"})
            AddHandler(model, handler, std::string("trace('") + handler + "')");
        for (const char *state : {"I", "S", "T"})
            AddState(model, state);
        model->initialState = initialState;
        return model;
    }
    // A controller of an object or of the user holding one instance of the model.
    AIController *NewController(bool ofObject)
    {
        if (ofObject)
        {
            Object *object = NewObject();
            EXPECT_TRUE(object->CreateAIController());
            EXPECT_NE(object->flags & Object::kFlagHasAIController, 0u);
            return AIController::Of(object);
        }
        return user->GetAIController();
    }
    // The trace of one frame of the controller.
    Lines Frame(AIController *controller)
    {
        Traced().clear();
        EXPECT_TRUE(controller->Update());
        return Traced();
    }
    Lines Run(const std::function<void()> &work)
    {
        Traced().clear();
        work();
        return Traced();
    }

    GamePlayer *user = nullptr;
};
} // namespace

TEST_F(AIModelInstanceTest, TheFirstFramesOfObjectAndUserInstances)
{
    struct Case
    {
        bool ofObject;
        Lines first;
    };
    const Case cases[] = {
        {true, {"onInit", "onActivate", "S.onEnter"}},
        {false, {"onInit", "S.onEnter"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.ofObject ? "object" : "user");
        AIModel *model = NewTracedModel(c.ofObject ? "ObjectModel" : "UserModel", "S");
        AIController *controller = NewController(c.ofObject);
        AIModelInstance *instance = controller->AddInstance(model);
        model->Release();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->state, -1) << "a new instance is in no state";
        EXPECT_EQ(instance->flags, u32(AIModelInstance::kFlagActive));
        EXPECT_EQ(instance->object != nullptr, c.ofObject);
        EXPECT_EQ(instance->user != nullptr, !c.ofObject);
        EXPECT_EQ(Frame(controller), c.first) << "no onEnterFrame in the frame of initialisation";
        EXPECT_EQ(instance->state, 1);
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(Frame(controller), (Lines{"onEnterFrame", "S.onLoop"}));
        EXPECT_EQ(Run([&] { controller->Deactivate(); }), Lines{"onDeactivate"});
        EXPECT_EQ(Run([&] { controller->Activate(); }), Lines{"onActivate"});
        EXPECT_TRUE(log.warnings.empty()) << log.warnings[0];
    }
}

TEST_F(AIModelInstanceTest, StateChanges)
{
    AIModel *model = NewTracedModel("Walker", "S");
    AddState(model, "Stuck", 0, "cannotLeave()");
    AIController *controller = NewController(true);
    AIModelInstance *instance = controller->AddInstance(model);
    model->Release();
    Frame(controller);

    struct Case
    {
        const char *target;
        bool result;
        Lines trace;
        const char *stateAfter;
    };
    const Case cases[] = {
        {"S", true, {}, "S"},
        {"Nowhere", false, {}, "S"},
        {"T", true, {"S.onLeave", "T.onEnter"}, "T"},
        {"Stuck", true, {"T.onLeave", "Stuck.onEnter"}, "Stuck"},
        // An onLeave that fails keeps the instance where it is.
        {"S", false, {}, "Stuck"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.target);
        bool result = false;
        EXPECT_EQ(Run([&] { result = instance->ChangeState(c.target); }), c.trace);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(instance->GetStateName(), c.stateAfter);
    }
    EXPECT_FALSE(instance->ChangeState(nullptr));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0].rfind("[State] Walker.Stuck_onLeave (line 2): ", 0), 0u) << log.warnings[0];
}

TEST_F(AIModelInstanceTest, StateNamesOfAnyLengthFindTheirChunks)
{
    // Names around the 256 bytes that hold a chunk's function name on the stack: with
    // "_onEnter" the first fits with its terminator, the others do not.
    AIModel *model = NewTracedModel("Long", "");
    const std::string names[] = {std::string(247, 'a'), std::string(248, 'b'), std::string(300, 'c')};
    for (const std::string &name : names)
        AddState(model, name.c_str());
    AIController *controller = NewController(false);
    AIModelInstance *instance = controller->AddInstance(model);
    model->Release();
    Frame(controller);
    std::string previous;
    for (const std::string &name : names)
    {
        SCOPED_TRACE(name.size());
        Lines expected;
        if (!previous.empty())
            expected.push_back(previous + ".onLeave");
        expected.push_back(name + ".onEnter");
        EXPECT_EQ(Run([&] { EXPECT_TRUE(instance->ChangeState(name.c_str())); }), expected);
        EXPECT_EQ(Frame(controller), (Lines{"onEnterFrame", name + ".onLoop"}));
        previous = name;
    }
}

TEST_F(AIModelInstanceTest, CustomAndEmptyFlaggedEntriesAreNeverCalledByTheLifeCycle)
{
    AIModel *model = NewModel("Quiet");
    AddHandler(model, "onInit", "trace('onInit')", AIModelHandler::kFlagCustom);
    AddHandler(model, "onActivate", "trace('onActivate')", AIModelHandler::kFlagEmpty);
    AddHandler(model, "onEnterFrame", "trace('onEnterFrame')", AIModelHandler::kFlagCustom);
    AddHandler(model, "onHit", "trace('onHit')", AIModelHandler::kFlagCustom);
    AddState(model, "S", AIModelState::kEmptyOnEnter | AIModelState::kEmptyOnLoop);
    AddState(model, "T", AIModelState::kEmptyOnLeave);
    model->initialState = "S";
    AIController *controller = NewController(true);
    AIModelInstance *instance = controller->AddInstance(model);
    model->Release();

    EXPECT_EQ(Frame(controller), Lines{}) << "the initial state is entered without its onEnter";
    EXPECT_STREQ(instance->GetStateName(), "S");
    EXPECT_EQ(Frame(controller), Lines{});
    EXPECT_EQ(Run([&] { EXPECT_TRUE(instance->ChangeState("T")); }), (Lines{"S.onLeave", "T.onEnter"}));
    EXPECT_EQ(Frame(controller), Lines{"T.onLoop"});
    EXPECT_EQ(Run([&] { EXPECT_TRUE(instance->ChangeState("S")); }), Lines{});
    // A custom handler still runs when called by name (a queued event does that).
    EXPECT_EQ(Run([&] { EXPECT_TRUE(instance->CallHandler("onHit", 0, nullptr)); }), Lines{"onHit"});
}

TEST_F(AIModelInstanceTest, AResetLeavesTheStateAndStartsAgain)
{
    struct Case
    {
        bool ofObject;
        Lines next;
    };
    const Case cases[] = {
        {true, {"S.onLeave", "onInit", "onActivate", "I.onEnter"}},
        {false, {"S.onLeave", "onInit", "I.onEnter"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.ofObject ? "object" : "user");
        AIModel *model = NewTracedModel(c.ofObject ? "ResetObject" : "ResetUser", "I");
        AIController *controller = NewController(c.ofObject);
        AIModelInstance *instance = controller->AddInstance(model);
        model->Release();
        Frame(controller);
        ASSERT_TRUE(instance->ChangeState("S"));
        EXPECT_TRUE(controller->Reset());
        EXPECT_FALSE(instance->IsInitialised());
        EXPECT_STREQ(instance->GetStateName(), "S") << "a reset keeps the state";
        EXPECT_EQ(Frame(controller), c.next);
        EXPECT_STREQ(instance->GetStateName(), "I");
    }
}

namespace
{
// What the probe saw, in order: the running instance and the handle count at each call.
struct Probe
{
    AIEngine *engine = nullptr;
    AIModelInstance *inner = nullptr;
    std::vector<AIModelInstance *> seen;
    std::vector<u32> handleCounts;
};
Probe probe;

// probe(): notes the running instance and the number of handles.
int ProbeCall(lua_State *)
{
    probe.seen.push_back(AIModelInstance::GetCurrent());
    probe.handleCounts.push_back(probe.engine->GetHandles().count);
    return 0;
}

// nest(): runs the inner instance's onPing from inside the running handler.
int NestCall(lua_State *)
{
    probe.inner->CallHandler("onPing", 0, nullptr);
    return 0;
}
} // namespace

TEST_F(AIModelInstanceTest, TheRunningInstanceIsTheInnermostCall)
{
    probe = Probe();
    probe.engine = engine;
    lua_register(L, "probe", ProbeCall);
    lua_register(L, "nest", NestCall);
    AIModel *outerModel = NewModel("Outer");
    AddHandler(outerModel, "onPing", "this.getObject() probe() nest() probe()", AIModelHandler::kFlagCustom);
    AIModel *innerModel = NewModel("Inner");
    AddHandler(innerModel, "onPing", "this.getUser() this.getUser() probe()", AIModelHandler::kFlagCustom);
    AIModelInstance *outer = NewController(true)->AddInstance(outerModel);
    probe.inner = user->GetAIController()->AddInstance(innerModel);
    outerModel->Release();
    innerModel->Release();

    EXPECT_EQ(AIModelInstance::GetCurrent(), nullptr) << "outside any AI call";
    ASSERT_TRUE(outer->CallHandler("onPing", 0, nullptr));
    EXPECT_EQ(probe.seen, (std::vector<AIModelInstance *>{outer, probe.inner, outer}));
    EXPECT_EQ(probe.handleCounts, (std::vector<u32>{1, 3, 3}))
        << "handles live until the outermost call ends";
    EXPECT_EQ(AIModelInstance::GetCurrent(), nullptr);
    EXPECT_EQ(engine->GetHandles().count, 0u);
    EXPECT_EQ(GlobalType(L, "this"), LUA_TTABLE);
    EXPECT_TRUE(log.warnings.empty()) << log.warnings[0];

    // Without a current game nothing runs.
    GameContext::Get().SetCurrentGame(nullptr);
    EXPECT_FALSE(outer->CallHandler("onPing", 0, nullptr));
    EXPECT_EQ(probe.seen.size(), 3u);
    GameContext::Get().SetCurrentGame(game);
    EXPECT_FALSE(outer->CallHandler(nullptr, 0, nullptr));
}

namespace
{
// call(name): runs onPing of the instance listed under that name.
std::vector<std::pair<std::string, AIModelInstance *>> callable;
int CallByName(lua_State *state)
{
    const char *name = lua_tostring(state, 1);
    for (const auto &entry : callable)
    {
        if (name && entry.first == name)
            entry.second->CallHandler("onPing", 0, nullptr);
    }
    return 0;
}
} // namespace

TEST_F(AIModelInstanceTest, EveryHandlerSeesItsOwnThisAcrossNestedCallsAndErrors)
{
    lua_register(L, "call", CallByName);
    // Each handler notes whether "this" is its own model table before and after calls into
    // other models, one of which fails half-way and one of which runs nested calls itself.
    AIModel *outerModel = NewModel("Outer");
    AddHandler(
        outerModel, "onPing",
        "trace('Outer', tostring(this == Outer)) call('Middle') trace('Outer', tostring(this == Outer)) "
        "call('Failing') "
        "trace('Outer', tostring(this == Outer)) call('Outer2') trace('Outer', tostring(this == Outer))");
    AIModel *middleModel = NewModel("Middle");
    AddHandler(middleModel, "onPing",
               "trace('Middle', tostring(this == Middle)) call('Failing') trace('Middle', tostring(this == "
               "Middle))");
    AIModel *failingModel = NewModel("Failing");
    AddHandler(failingModel, "onPing", "trace('Failing', tostring(this == Failing)) error('on purpose')");
    AIModel *secondModel = NewModel("Outer2");
    AddHandler(secondModel, "onPing", "trace('Outer2', tostring(this == Outer2))");
    AIController *controller = NewController(true);
    callable = {{"Outer", controller->AddInstance(outerModel)},
                {"Middle", user->GetAIController()->AddInstance(middleModel)},
                {"Failing", controller->AddInstance(failingModel)},
                {"Outer2", controller->AddInstance(secondModel)}};
    for (AIModel *model : {outerModel, middleModel, failingModel, secondModel})
        model->Release();

    Traced().clear();
    EXPECT_TRUE(callable[0].second->CallHandler("onPing", 0, nullptr));
    EXPECT_EQ(Traced(), (Lines{"Outer true", "Middle true", "Failing true", "Middle true", "Outer true",
                               "Failing true", "Outer true", "Outer2 true", "Outer true"}));
    EXPECT_EQ(log.warnings.size(), 2u) << "each failure is logged";
    // A failing outermost call, then the next call sees its own model.
    Traced().clear();
    EXPECT_FALSE(callable[2].second->CallHandler("onPing", 0, nullptr));
    EXPECT_TRUE(callable[3].second->CallHandler("onPing", 0, nullptr));
    EXPECT_EQ(Traced(), (Lines{"Failing true", "Outer2 true"}));
    callable.clear();
}

TEST_F(AIModelInstanceTest, VariablesStartFromTheInstanceOrTheModel)
{
    AIModel *model = NewModel("Keeper");
    AIVariable number;
    number.SetType(AIVariable::kTypeNumber);
    number.number = 1.0f;
    AddVariable(model, "count", number);
    AIVariable text;
    text.SetString(String("model"));
    AddVariable(model, "name", text);
    AIVariable document;
    document.SetType(AIVariable::kTypeXML);
    AddVariable(model, "doc", document);
    AIVariable parsed;
    parsed.SetType(AIVariable::kTypeXML);
    ASSERT_TRUE(parsed.xml->Parse("<kept/>"));
    AddVariable(model, "page", parsed);
    AIController *controller = NewController(true);
    AIModelInstance *instance = controller->AddInstance(model);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(controller->AddInstance(model), nullptr) << "one instance per model";
    EXPECT_EQ(controller->AddInstance(nullptr), nullptr);
    EXPECT_EQ(controller->GetInstanceCount(), 1u);

    // Model order: doc, name, page, count (stored length first).
    ASSERT_EQ(instance->variables.count, 4u);
    const u32 doc = 0, name = 1, page = 2, count = 3;
    EXPECT_STREQ(model->variables.keys.items[doc].GetBuffer(), "doc");
    EXPECT_EQ(instance->variables.items[count].number, 1.0f);
    const XMLNode *root = instance->variables.items[doc].xml->GetDocumentNode()->GetFirstChildNode();
    ASSERT_NE(root, nullptr) << "an empty document gets a root";
    EXPECT_STREQ(root->GetName().GetBuffer(), "xml");
    EXPECT_STREQ(
        instance->variables.items[page].xml->GetDocumentNode()->GetFirstChildNode()->GetName().GetBuffer(),
        "kept");

    // Initial values of the instance win over the model's at the next reset.
    instance->variables.items[count].number = 5.0f;
    AIVariable own;
    own.SetString(String("own"));
    instance->initialValues.Add(String("name"), own);
    EXPECT_TRUE(instance->Reset());
    EXPECT_EQ(instance->variables.items[count].number, 1.0f);
    EXPECT_STREQ(instance->variables.items[name].stringBuffer, "own");
    EXPECT_STREQ(model->variables.values.items[name].value.stringBuffer, "model")
        << "the model keeps its value";

    // A copied controller copies the initial values; its variables take them at its reset.
    Object *other = NewObject();
    ASSERT_TRUE(other->CreateAIController());
    ASSERT_TRUE(AIController::Of(other)->CopyFrom(controller));
    AIModelInstance *copy = AIController::Of(other)->GetInstance(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->object, other);
    EXPECT_STREQ(copy->variables.items[name].stringBuffer, "model");
    copy->Reset();
    EXPECT_STREQ(copy->variables.items[name].stringBuffer, "own");
    EXPECT_FALSE(AIController::Of(other)->CopyFrom(nullptr));
    EXPECT_EQ(AIController::Of(other)->GetInstanceCount(), 0u);
    model->Release();
}

TEST_F(AIModelInstanceTest, ObjectReferencesAreClearedAndControllersGoWithTheirObject)
{
    AIModel *model = NewModel("Watcher");
    AIVariable target;
    target.SetType(AIVariable::kTypeObject);
    AddVariable(model, "target", target);
    Object *watched = NewObject();
    Object *watcher = NewObject();
    ASSERT_TRUE(watcher->CreateAIController());
    AIModelInstance *instance = AIController::Of(watcher)->AddInstance(model);
    instance->variables.items[0].SetObject(watched);
    AIModelInstance *userInstance = user->GetAIController()->AddInstance(model);
    userInstance->variables.items[0].SetObject(watched);
    model->Release();

    EXPECT_EQ(instance->variables.items[0].GetObject(), watched);
    AIController::Of(watcher)->ClearObjectReferences(watched);
    EXPECT_EQ(instance->variables.items[0].GetObject(), nullptr);
    // The game clears the users' references when an object is destroyed.
    ASSERT_TRUE(game->DestroyRuntimeObject(watched->GetID(), false, false));
    EXPECT_EQ(userInstance->variables.items[0].objectId, 0u);

    const u32 references = model->GetRefCount();
    ASSERT_TRUE(game->DestroyRuntimeObject(watcher->GetID(), false, false));
    EXPECT_EQ(model->GetRefCount(), references - 1) << "the object's controller and instance went with it";
}

TEST_F(AIModelInstanceTest, AnInstanceThatCannotBeListedIsNotKept)
{
    AIController *controller = NewController(false);
    AIModel *models[5];
    for (int i = 0; i < 5; ++i)
        models[i] = NewModel(("Many" + std::to_string(i)).c_str());
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(controller->AddInstance(models[i]), nullptr);
    const u32 blocks = Memory::GetAllocationCount();
    const u32 references = models[4]->GetRefCount();
    Memory::FailNextAllocations(1);
    EXPECT_EQ(controller->AddInstance(models[4]), nullptr);
    Memory::FailNextAllocations(0);
    EXPECT_EQ(controller->GetInstanceCount(), 4u);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks) << "nothing left behind";
    EXPECT_EQ(models[4]->GetRefCount(), references);
    EXPECT_NE(controller->AddInstance(models[4]), nullptr);
    controller->RemoveInstanceAt(1);
    controller->RemoveInstance(models[3]);
    controller->RemoveInstanceAt(9);
    ASSERT_EQ(controller->GetInstanceCount(), 3u);
    EXPECT_EQ(controller->GetInstance(1)->model, models[2]);
    EXPECT_EQ(controller->GetInstance(2)->model, models[4]);
    for (AIModel *model : models)
        model->Release();
}

namespace
{
// What the kernel's teardown finds on the running stack when the game's engine goes.
AIModelInstance *runningAtExit = nullptr;
void ReportTheRunningInstance(u32, const char *text)
{
    if (std::strcmp(text, "Unregistered all AIModels") == 0)
        std::fprintf(stderr, "%s\n",
                     AIModelInstance::GetCurrent() == runningAtExit ? "still running at the teardown"
                                                                    : "the running stack is gone");
}

int ExitNow(lua_State *)
{
    std::exit(0);
}
} // namespace

using AIModelInstanceDeathTest = AIModelInstanceTest;

// A process may end with the kernel still initialised after or during AI calls: the
// kernel's own destructor then tears everything down at exit, the running stack included,
// which must still be there.
TEST_F(AIModelInstanceDeathTest, TheRunningStackOutlivesTheKernelAtExit)
{
    // The child runs this test alone in a fresh process: forked from this one, it could
    // inherit a lock that another thread of an earlier test (the AI engine's grace watcher)
    // held at that moment, and wait for it for ever at its exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    lua_register(L, "exitNow", ExitNow);
    AIModel *model = NewModel("Pinged");
    AddHandler(model, "onPing", "trace('onPing')", AIModelHandler::kFlagCustom);
    AddHandler(model, "onExit", "exitNow()", AIModelHandler::kFlagCustom);
    AIModelInstance *instance = NewController(false)->AddInstance(model);
    model->Release();
    // After a call, an unprotected Lua error ends the process through the panic function
    // with status 1.
    EXPECT_EXIT(
        {
            Log::SetErrorCallback(PrintError);
            instance->CallHandler("onPing", 0, nullptr);
            lua_pushstring(L, "outside any protected call");
            lua_error(L);
        },
        ::testing::ExitedWithCode(1), "Panic in LUA !");
    // An end during a call: the teardown, which destroys the game held by the kernel alone,
    // still finds the instance running.
    EXPECT_EXIT(
        {
            runningAtExit = instance;
            Log::SetMessageCallback(ReportTheRunningInstance);
            game->Release();
            instance->CallHandler("onExit", 0, nullptr);
        },
        ::testing::ExitedWithCode(0), "still running at the teardown");
}
