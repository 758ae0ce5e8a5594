// The native callbacks that read users' and objects' AI models, variables and states, and
// those on user environment variables, as a plug-in calls them through its table, and each
// beside its script twin on the same users and objects. User 7 runs "Api", then
// "Folder/Model" and "Other/Model" (both named Model without folder); user 9 is remote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// A host's service for one environment variable: it records the user and name, and answers
// as told.
struct NativeUserAIHost
{
    // Entries read "user ID:name" in the order served, such as "7:score". Saves and loads share
    // the list, so an entry does not say which service was asked.
    std::vector<std::string> calls;
    // Returned by Serve as it stands at the time of the call, so a test can change it between
    // calls.
    bool answer = true;
    // Static, so that it can be registered as a plain function pointer. The last parameter is the
    // pointer given at registration and must be a NativeUserAIHost that outlives the calls. The
    // same function is registered for saving and for loading, and the first string is ignored.
    static bool Serve(GamePlayer *player, const String *, const String *name, void *host)
    {
        auto *self = static_cast<NativeUserAIHost *>(host);
        self->calls.push_back(std::to_string(player->GetUserID()) + ":" + name->GetBuffer());
        return self->answer;
    }
};
} // namespace

// Adds to the plug-in fixture the remote user 9 and one model instance per name and number. The
// numbers 1, 2 and 3 differ so that a variable read back tells which instance answered.
class NativeUserAITest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        // The base fixture goes first: game, user and engine, used below, come from it.
        QelTestPluginFixture::SetUp();
        // The packages are needed by the Lua twins as well as by the callbacks: the scripts below
        // call application.getUser, table.getSize and the like.
        RegisterPackages({AIScriptAPI::GetUserPackage(), AIScriptAPI::GetApplicationPackage(),
                          AIScriptAPI::GetObjectPackage(), AIScriptAPI::GetTablePackage()});
        // User 9 becomes remote through SetLocal(false) below. A test that needs a local user must
        // take the fixture's user 7.
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);
        // The order decides the indices: "Api" is already at 0, so "Folder/Model" lands at 1 and
        // "Other/Model" at 2. The remote user gets a "Folder/Model" too, so an empty answer for
        // that user comes from the user being remote and not from a missing model.
        first = AddModel("Folder/Model", 1.0f, user);
        AddModel("Other/Model", 2.0f, user);
        AddModel("Folder/Model", 3.0f, remote);
    }
    // A model with a number variable n, a table t, an object o and a state Idle, on the user.
    AIModelInstance *AddModel(const char *name, f32 number, GamePlayer *to)
    {
        AIModel *model = NewModel(name);
        AIVariable n, t, o;
        n.SetType(AIVariable::kTypeNumber);
        n.number = number;
        t.SetType(AIVariable::kTypeTable);
        o.SetType(AIVariable::kTypeObject);
        AddVariable(model, "n", n);
        AddVariable(model, "t", t);
        AddVariable(model, "o", o);
        AddState(model, "Idle");
        AIModelInstance *instance = to->GetAIController()->AddInstance(model);
        // Drops the reference that NewModel handed over. This comes after AddInstance, and the
        // tests go on using the instance.
        model->Release();
        // EXPECT and not ASSERT: the fatal form returns without a value and would not compile in a
        // function that returns a pointer.
        EXPECT_NE(instance, nullptr);
        return instance;
    }
    // Wraps an engine handle as the value a plug-in would pass. The target goes through a void
    // pointer, so nothing checks that the kind matches it: kAIHandleUser needs a GamePlayer,
    // kAIHandleObject an Object.
    QelX::AIVariable HandleOn(u8 kind, void *target)
    {
        return NativeHandle(engine->CreateHandle(kind, target, false));
    }
    QelX::AIVariable UserHandle(GamePlayer *target) { return HandleOn(kAIHandleUser, target); }

    GamePlayer *remote = nullptr;
    // The "Folder/Model" instance of user 7, the one a lookup of "Model" finds first. Tests change
    // its variables and state directly, then read them through the callbacks.
    AIModelInstance *first = nullptr;
};

// Results are compared as text, a type letter before the value: "n1" is the number 1, "s" an empty
// string, "nil" no value. That keeps an empty name apart from a missing variable.
TEST_F(NativeUserAITest, VariablesStatesAndModelNames)
{
    Object *target = NewObject();
    Variable(first, "o").SetObject(target);
    Object *plain = NewObject();
    const QelX::AIVariable me = UserHandle(user), far = UserHandle(remote);
    struct Case
    {
        // Each row needs at least two arguments, since the failure message below reads the second.
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::string result;
    };
    // An index is cut to a whole number and a negative one counts as 0: 2.9 gives index 2,
    // "Other/Model", and -3 gives index 0, "Api". Index 3 is past the three models and gives an
    // empty name. The remote user's variable n holds 3, yet the answer is nil, so the callback
    // does not reach into that user's models.
    const Case cases[] = {
        // Found by the name without folder; the first of the two answers.
        {kNativeAPI_user_getAIVariable, {me, NativeText("Model"), NativeText("n")}, "n1"},
        {kNativeAPI_user_getAIVariable, {me, NativeText("Folder/Model"), NativeText("n")}, "nil"},
        {kNativeAPI_user_getAIVariable, {me, NativeText("Model"), NativeText("missing")}, "nil"},
        {kNativeAPI_user_getAIVariable, {me, NativeText("Model"), NativeNil()}, "nil"},
        {kNativeAPI_user_getAIVariable, {me, NativeNil(), NativeText("n")}, "nil"},
        {kNativeAPI_user_getAIVariable, {far, NativeText("Model"), NativeText("n")}, "nil"},
        {kNativeAPI_user_getAIState, {me, NativeText("Model")}, "s"},
        {kNativeAPI_user_getAIState, {far, NativeText("Model")}, "s"},
        {kNativeAPI_user_getAIModelNameAt, {me, NativeNumber(1)}, "sFolder/Model"},
        {kNativeAPI_user_getAIModelNameAt, {me, NativeNumber(2.9f)}, "sOther/Model"},
        {kNativeAPI_user_getAIModelNameAt, {me, NativeNumber(3)}, "s"},
        {kNativeAPI_user_getAIModelNameAt, {me, NativeNumber(-3)}, "sApi"},
        {kNativeAPI_user_getAIModelNameAt, {far, NativeNumber(0)}, "s"},
        {kNativeAPI_object_getAIModelNameAt, {HandleOn(kAIHandleObject, object), NativeNumber(0)}, "sApi"},
        {kNativeAPI_object_getAIModelNameAt, {HandleOn(kAIHandleObject, object), NativeNumber(1)}, "s"},
        // An object without the AI flag has no models to name.
        {kNativeAPI_object_getAIModelNameAt, {HandleOn(kAIHandleObject, plain), NativeNumber(0)}, "s"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Call(c.identifier, c.arguments), c.result)
            << PluginEngineAPITable::FindSlot(c.identifier) << " " << NativeDescribe(c.arguments[1]);
    }

    // The state entered; none again for the remote user's instance.
    ASSERT_TRUE(first->ChangeState("Idle"));
    // The same call gave an empty name in the table above: a model that has a state is not in it
    // until ChangeState enters it.
    EXPECT_EQ(Call(kNativeAPI_user_getAIState, {UserHandle(user), NativeText("Model")}), "sIdle");
    EXPECT_EQ(Call(kNativeAPI_user_getAIState, {UserHandle(remote), NativeText("Model")}), "s");

    // An object variable names its object, and nil once the object is gone.
    QelX::AIVariable result;
    // The callback is fetched from the table and called directly, because Call gives text and the
    // handle itself is needed to find out which object it names.
    const QelX::AIVariable arguments[] = {UserHandle(user), NativeText("Model"), NativeText("o")};
    const NativeAPICallback getVariable =
        PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_user_getAIVariable));
    ASSERT_EQ(getVariable(3, arguments, &result), 1);
    EXPECT_EQ(engine->ResolveHandle(result, kAIHandleObject), target);
    // The variable itself is left alone; just the object it refers to goes away. The same read
    // must then turn from a handle into nil instead of handing out a handle on a destroyed object.
    ASSERT_TRUE(game->DestroyRuntimeObject(target->GetID(), false, true));
    EXPECT_EQ(Call(kNativeAPI_user_getAIVariable, {UserHandle(user), NativeText("Model"), NativeText("o")}),
              "nil");
}

// A table variable comes as a table handle on the variable itself: what a plug-in adds
// through it, the script reads.
TEST_F(NativeUserAITest, ATableVariableIsChangedInPlace)
{
    QelX::AIVariable handle;
    const QelX::AIVariable arguments[] = {UserHandle(user), NativeText("Model"), NativeText("t")};
    // Called directly for the same reason as above: the handle that comes back is passed on to
    // table.add.
    ASSERT_EQ(PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_user_getAIVariable))(
                  3, arguments, &handle),
              1);
    ASSERT_EQ(handle.type, QelX::AIVariable::kTypeHandle);
    // The entry's kind is checked because the value's own type just says "handle", and the table
    // callbacks need one on a table.
    const AIHandleEntry *entry = engine->GetHandles().GetEntry(handle.handleValue);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, u32(kAIHandleTable));
    // The handle is used before any script runs. The empty text means that table.add gives back no
    // result.
    EXPECT_EQ(Call(kNativeAPI_table_add, {handle, NativeNumber(42)}), "");
    // Read from C++ on the instance's own variable: a count of 1 shows that the callback handed
    // out the variable's table and not a copy.
    ASSERT_EQ(Variable(first, "t").table->count, 1u);
    // The script fetches the table again by name and finds the added value at index 0, so table
    // indices start at 0 here. One trace of two values joins them with a space, hence "1 42".
    EXPECT_EQ(Run(userInstance, "local t = user.getAIVariable ( application.getUser ( 7 ), 'Model', 't' )\n"
                                "trace ( table.getSize ( t ), table.getAt ( t, 0 ) )"),
              (std::vector<std::string>{"1 42"}));
}

// Covers reading by name and by index, then storing through the application package on the current
// user and reading back through the user package.
TEST_F(NativeUserAITest, EnvironmentVariables)
{
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    // GetEnvironmentVariable makes the variable when the name is new, and the order of creation
    // gives the index: number 0, text 1, empty 2, flag 3, table 4. Adding or moving a line here
    // changes what the rows by index below must expect.
    user->GetEnvironmentVariable(String("number"))->Copy(Number(2.5f));
    user->GetEnvironmentVariable(String("text"))->Copy(Text("hi"));
    user->GetEnvironmentVariable(String("empty"))->Copy(Text(""));
    user->GetEnvironmentVariable(String("flag"))->Copy(Boolean(true));
    user->GetEnvironmentVariable(String("table"))->Copy(table);
    // Gives the remote user a variable of the same name, so that the nil expected below cannot
    // come from its absence.
    remote->GetEnvironmentVariable(String("number"))->Copy(Number(1.0f));
    const QelX::AIVariable me = UserHandle(user), far = UserHandle(remote);
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::string result;
    };
    // An empty string is a value and reads as "s", while an absent name reads as nil. The table
    // variable exists but reads as nil as well: unlike an AI variable's table, it is not handed
    // out as a handle. Index 5 is one past the last of the five variables and gives an empty name.
    const Case cases[] = {
        {kNativeAPI_user_getEnvironmentVariable, {me, NativeText("number")}, "n2.5"},
        {kNativeAPI_user_getEnvironmentVariable, {me, NativeText("text")}, "shi"},
        {kNativeAPI_user_getEnvironmentVariable, {me, NativeText("empty")}, "s"},
        {kNativeAPI_user_getEnvironmentVariable, {me, NativeText("flag")}, "b1"},
        {kNativeAPI_user_getEnvironmentVariable, {me, NativeText("table")}, "nil"},
        {kNativeAPI_user_getEnvironmentVariable, {me, NativeText("absent")}, "nil"},
        {kNativeAPI_user_getEnvironmentVariable, {far, NativeText("number")}, "nil"},
        {kNativeAPI_user_getEnvironmentVariableNameAt, {me, NativeNumber(1)}, "stext"},
        {kNativeAPI_user_getEnvironmentVariableNameAt, {me, NativeNumber(5)}, "s"},
        {kNativeAPI_user_getEnvironmentVariableNameAt, {far, NativeNumber(0)}, "s"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Call(c.identifier, c.arguments), c.result)
            << PluginEngineAPITable::FindSlot(c.identifier) << " " << NativeDescribe(c.arguments[1]);
    }

    // A new name with nil: the warning, and a nil variable of that name, listed.
    GamePlayer *current = game->GetCurrentPlayer();
    ASSERT_NE(current, nullptr);
    // Taken before the call, as it is also the index the new variable will get: with 5 variables
    // before, "fresh" is at index 5 and the count becomes 6.
    const u32 count = current->GetEnvironmentVariableCount();
    log.Clear();
    EXPECT_EQ(
        Call(kNativeAPI_application_setCurrentUserEnvironmentVariable, {NativeText("fresh"), NativeNil()}),
        "");
    EXPECT_TRUE(
        log.Logged(kLogScripting, "application.setCurrentUserEnvironmentVariable : invalid variable type."));
    ASSERT_EQ(current->GetEnvironmentVariableCount(), count + 1);
    // The name alone is enough to make a variable, so a lookup finds it although it holds nil.
    EXPECT_EQ(current->FindEnvironmentVariable(String("fresh"))->type, AIVariable::kTypeNil);
    EXPECT_EQ(
        Call(kNativeAPI_application_getCurrentUserEnvironmentVariableNameAt, {NativeNumber(f32(count))}),
        "sfresh");
    // Numbers, strings and booleans are stored as themselves; a handle is refused.
    const struct
    {
        QelX::AIVariable value;
        std::string read;
    } stores[] = {{NativeNumber(4), "n4"}, {NativeText("four"), "sfour"}, {NativeBoolean(false), "b0"}};
    // The rows overwrite one variable, so each store must change its type as well as its value.
    // The last one leaves false in it, which the check after the loop relies on.
    for (const auto &store : stores)
    {
        Call(kNativeAPI_application_setCurrentUserEnvironmentVariable, {NativeText("fresh"), store.value});
        EXPECT_EQ(Call(kNativeAPI_user_getEnvironmentVariable, {UserHandle(current), NativeText("fresh")}),
                  store.read);
    }
    log.Clear();
    // A refused handle gives one warning and keeps the old value, the false stored last, so the
    // read still gives "b0".
    Call(kNativeAPI_application_setCurrentUserEnvironmentVariable, {NativeText("fresh"), UserHandle(user)});
    EXPECT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(Call(kNativeAPI_user_getEnvironmentVariable, {UserHandle(current), NativeText("fresh")}), "b0");
}

// One variable saved or loaded through the host's service: its answer, and the host is not
// asked for a remote user or without a service.
TEST_F(NativeUserAITest, SavingAndLoadingOneVariableAsksTheHost)
{
    // Asked before a service is set: the answer is false and nothing is recorded.
    EXPECT_EQ(Call(kNativeAPI_user_saveEnvironmentVariable, {UserHandle(user), NativeText("v")}), "b0");
    NativeUserAIHost host;
    game->SetSaveEnvironmentVariableCallback(NativeUserAIHost::Serve, &host);
    game->SetLoadEnvironmentVariableCallback(NativeUserAIHost::Serve, &host);
    // Both answers are tried, since a callback that ignored the host and gave a fixed result would
    // pass with one of them. The remote user must get false even in the round where the host would
    // say true.
    for (const bool answer : {true, false})
    {
        host.answer = answer;
        const std::string expected = answer ? "b1" : "b0";
        EXPECT_EQ(Call(kNativeAPI_user_saveEnvironmentVariable, {UserHandle(user), NativeText("score")}),
                  expected);
        // A number serves as a name by its text: 12 reaches the host as "12".
        EXPECT_EQ(Call(kNativeAPI_user_loadEnvironmentVariable, {UserHandle(user), NativeNumber(12)}),
                  expected);
        EXPECT_EQ(Call(kNativeAPI_user_saveEnvironmentVariable, {UserHandle(remote), NativeText("score")}),
                  "b0");
        EXPECT_EQ(Call(kNativeAPI_user_loadEnvironmentVariable, {UserHandle(remote), NativeText("score")}),
                  "b0");
    }
    // Two rounds with one save and one load for user 7 make four entries. The remote user's calls
    // add none, so the test for a local user comes before the host is asked.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"7:score", "7:12", "7:score", "7:12"}));
}

// Each callback beside its script function, on the local user, the remote one and one that
// does not exist.
TEST_F(NativeUserAITest, TwinsGiveTheSameResults)
{
    // Together with "text" below this fills indices 0 and 1, so the row with index 1 compares a
    // real name and the one with index 9 an index past the end.
    user->GetEnvironmentVariable(String("number"))->Copy(Number(2.5f));
    user->GetEnvironmentVariable(String("text"))->Copy(Text("hi"));
    ASSERT_TRUE(first->ChangeState("Idle"));
    NativeUserAIHost host;
    // Just the save service is set, so the save rows compare the twins with a host and the load
    // rows without one.
    game->SetSaveEnvironmentVariableCallback(NativeUserAIHost::Serve, &host);
    InstallTestPackage();
    // The argument texts start with a comma because the loop below puts the user expression before
    // them: ", 1" becomes "application.getUser ( 7 ), 1".
    const NativeTwinCase userCases[] = {
        {"user.getAIVariable", kNativeAPI_user_getAIVariable, ", 'Model', 'n'"},
        {"user.getAIVariable", kNativeAPI_user_getAIVariable, ", 'Model', 'none'"},
        {"user.getAIVariable", kNativeAPI_user_getAIVariable, ", 'Api', 'n'"},
        {"user.getAIState", kNativeAPI_user_getAIState, ", 'Model'"},
        {"user.getAIState", kNativeAPI_user_getAIState, ", 'Api'"},
        {"user.getAIModelNameAt", kNativeAPI_user_getAIModelNameAt, ", 1"},
        {"user.getAIModelNameAt", kNativeAPI_user_getAIModelNameAt, ", 7"},
        {"user.getEnvironmentVariable", kNativeAPI_user_getEnvironmentVariable, ", 'number'"},
        {"user.getEnvironmentVariable", kNativeAPI_user_getEnvironmentVariable, ", 'text'"},
        {"user.getEnvironmentVariable", kNativeAPI_user_getEnvironmentVariable, ", 'none'"},
        {"user.getEnvironmentVariableNameAt", kNativeAPI_user_getEnvironmentVariableNameAt, ", 1"},
        {"user.getEnvironmentVariableNameAt", kNativeAPI_user_getEnvironmentVariableNameAt, ", 9"},
        {"user.saveEnvironmentVariable", kNativeAPI_user_saveEnvironmentVariable, ", 'number'"},
        {"user.loadEnvironmentVariable", kNativeAPI_user_loadEnvironmentVariable, ", 'number'"},
    };
    for (const char *who : {"7", "9", "123"})
    {
        for (const NativeTwinCase &c : userCases)
        {
            // Must stay alive as long as the twin case, which keeps a bare pointer to its text.
            const std::string arguments = std::string("application.getUser ( ") + who + " )" + c.arguments;
            const NativeTwinCase twin = {c.function, c.identifier, arguments.c_str()};
            const std::vector<std::string> traced = Run(userInstance, NativeTwinCode(twin));
            // Stops the test before the indexing below if a script error left fewer than the two
            // traces, the callback's first and the script function's second.
            ASSERT_EQ(traced.size(), 2u) << c.function;
            EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << arguments << " )";
        }
    }
    // These rows give their arguments in full, as no user is put before them, and they run in the
    // object's instance instead of the user's.
    const NativeTwinCase objectCases[] = {
        {"object.getAIModelNameAt", kNativeAPI_object_getAIModelNameAt, "testPackage.handle ( 2 ), 0"},
        {"object.getAIModelNameAt", kNativeAPI_object_getAIModelNameAt, "testPackage.handle ( 2 ), 1"},
        {"application.getCurrentUserEnvironmentVariableNameAt",
         kNativeAPI_application_getCurrentUserEnvironmentVariableNameAt, "0"},
        {"application.getCurrentUserEnvironmentVariableNameAt",
         kNativeAPI_application_getCurrentUserEnvironmentVariableNameAt, "40"},
    };
    // Makes sure that the current user has at least one variable, so that index 0 has a name to
    // give; 40 stands for an index past the end.
    game->GetCurrentPlayer()->GetEnvironmentVariable(String("current"))->Copy(Number(1));
    for (const NativeTwinCase &c : objectCases)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
}
