// The script package "ai" as the generated accessors call it: variables read and written by
// type, the owner's handles, events and state changes sent to the instance itself, and
// calls of plug-in functions with their arguments and results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecordBytes.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/TestNativePlugin.h"

namespace
{
// Runs short Lua snippets in two instances of one model, one owned by an object and one by a user,
// and compares what they trace with the variables, the message queue or the plug-in call seen from
// C++. Variable tests write through the accessors and then inspect the stored values. Message
// tests compare the queued bytes with records built by the helpers here. Plug-in tests pass data
// through one static PluginCall, which has to be reset before every call that is inspected. Cases
// in a table often build on the ones before them, so their order is part of the test.
typedef std::vector<std::string> Lines;

class AIScriptAPI_AITest : public ScriptAPIFixture
{
};

// What the plug-in function of the tests was given, and what it answers.
struct PluginCall
{
    // -1 means that the function was not called, which a call without arguments, 0, must not be
    // mistaken for.
    int argumentCount = -1;
    QelX::AIVariable arguments[32];
    // The answers are kept apart from the count reported for them, so a test can claim more
    // results than it writes, such as 40 with 32 written.
    std::vector<QelX::AIVariable> results;
    int reported = 0;
};
// The plug-in function is a plain function pointer without a context, so a single static object
// carries data between it and the test. It outlives each test, and assigning a new PluginCall
// resets it.
PluginCall &Call()
{
    static PluginCall call;
    return call;
}
int PluginFunction(int argumentCount, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Stored before the copy is limited, so that a count above 32 would show up in the test
    // instead of being hidden.
    Call().argumentCount = argumentCount;
    for (int i = 0; i < argumentCount && i < 32; ++i)
        Call().arguments[i] = arguments[i];
    // At most 32 results are written, whatever the test has prepared, so the caller's array needs
    // no more room than that.
    for (size_t i = 0; i < Call().results.size() && i < 32; ++i)
        results[i] = Call().results[i];
    // The reported count is returned as it is, even where it differs from the number written
    // above.
    return Call().reported;
}

QelX::AIVariable PluginNumber(f32 value)
{
    QelX::AIVariable v;
    v.SetNumberValue(value);
    return v;
}

using namespace MessageRecordBytes;

// A queued record to the model "Api": an object's scene ID (here 0) and ID, or a user's ID.
std::string Record(u8 kind, u32 target, const std::vector<std::string> &arguments)
{
    // Kinds below 16 address an object and carry two words, the scene and the object; the others
    // carry one. User 7 is thus Word(7) alone.
    return MessageRecordBytes::Record(kind, (kind < 16 ? Word(0) : "") + Word(target), "Api", arguments);
}
// Covers only the records ready for the next flush. Delayed messages do not appear here until they
// fall due.
std::string Queued(MessageQueue *queue)
{
    return Bytes(queue->GetRecords());
}
} // namespace

TEST_F(AIScriptAPI_AITest, AccessorsReadAndWriteByTheVariableType)
{
    // The starting values for both instances. The cases run on the object's instance, so the
    // user's must still hold 7 at the end.
    InstallApiModel({{"n", Number(7.0f)}, {"s", Text("x")}, {"b", Boolean(false)}});
    // A call gives back the value after any write, so one trace shows whether the write took
    // place. A number takes 3 and '12' but ignores 'abc', nil and a call with two values; a string
    // takes 12 as text but ignores nil and true; a boolean follows Lua, where 0 is true. An
    // undeclared name gives nil and is not created by the write.
    struct Case
    {
        const char *code;
        const char *traced;
    };
    // In order: each case sees what the ones before it wrote.
    const Case cases[] = {
        {"trace ( this.n ( ) )", "7"},
        {"trace ( this.n ( 3 ) )", "3"},
        {"trace ( this.n ( 'abc' ) )", "3"},
        {"trace ( this.n ( 1, 2 ) )", "3"},
        {"trace ( this.n ( nil ) )", "3"},
        {"trace ( this.n ( '12' ) )", "12"},
        {"trace ( this.setBaseVariable ( 'n', 5 ) )", "5"},
        {"trace ( this.s ( ) )", "x"},
        {"trace ( this.s ( nil ) )", "x"},
        {"trace ( this.s ( true ) )", "x"},
        {"trace ( this.s ( 12 ), type ( this.s ( ) ) )", "12 string"},
        {"trace ( this.s ( 'y' ) )", "y"},
        {"trace ( tostring ( this.b ( true ) ) )", "true"},
        {"trace ( tostring ( this.b ( 0 ) ) )", "true"},
        {"trace ( tostring ( this.b ( false ) ) )", "false"},
        {"trace ( ai.setget ( 'undeclared', 1 ) )", "nil"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Run(objectInstance, c.code), Lines{c.traced}) << c.code;
    // The last write to "n" was the 5 given through setBaseVariable, after '12' had set it to 12.
    EXPECT_EQ(Variable(objectInstance, "n").number, 5.0f);
    EXPECT_STREQ(Variable(objectInstance, "s").stringBuffer, "y");
    EXPECT_EQ(Variable(userInstance, "n").number, 7.0f) << "each instance has its own variables";
    // The streamed element is read only when the check fails, so an empty list is never indexed.
    EXPECT_TRUE(log.errors.empty()) << log.errors[0];
}

TEST_F(AIScriptAPI_AITest, ObjectAndTableVariables)
{
    // Two items of different types, so that the copy can be checked for its contents and not just
    // its count.
    AIVariable source = Typed(AIVariable::kTypeTable);
    source.table->Add(Number(1.0f));
    source.table->Add(Text("two"));
    InstallApiModel({{"o", Typed(AIVariable::kTypeObject)},
                     {"t", Typed(AIVariable::kTypeTable)},
                     {"source", source},
                     {"label", Text("kept")}});

    EXPECT_EQ(Run(objectInstance, "trace ( type ( this.o ( this.getObject ( ) ) ) )"), Lines{"userdata"});
    EXPECT_EQ(Variable(objectInstance, "o").GetObject(), object);
    EXPECT_EQ(Run(objectInstance, "trace ( tostring ( this.o ( this.t ( ) ) ~= nil ) )"), Lines{"true"})
        << "a table handle leaves an object variable as it is";
    // Nil clears an object variable, unlike a string or number variable, which keeps its value.
    EXPECT_EQ(Run(objectInstance, "trace ( this.o ( nil ) )"), Lines{"nil"});
    EXPECT_EQ(Variable(objectInstance, "o").GetObject(), nullptr);
    EXPECT_EQ(Run(objectInstance, "trace ( this.label ( nil ) )"), Lines{"kept"}) << "nil changes no string";

    EXPECT_EQ(Run(objectInstance, "trace ( type ( this.t ( this.source ( ) ) ) )"), Lines{"userdata"});
    // A reference to the variable itself, so the checks below see every later write to it without
    // fetching it again.
    AIVariable &copy = Variable(objectInstance, "t");
    ASSERT_EQ(copy.table->count, 2u);
    EXPECT_STREQ(copy.table->items[1].stringBuffer, "two");
    // The source grows from two items to three behind the script's back; a shared table would make
    // the copy grow as well.
    Variable(objectInstance, "source").table->Add(Number(3.0f));
    EXPECT_EQ(copy.table->count, 2u) << "the variable holds a copy, not the source";
    // The accessor still returns a handle to its own table, although the handle it was given is
    // refused.
    EXPECT_EQ(Run(objectInstance, "trace ( tostring ( this.t ( this.getObject ( ) ) ~= nil ) )"),
              Lines{"true"});
    EXPECT_EQ(copy.table->count, 2u) << "an object handle writes no table";
    EXPECT_EQ(engine->GetHandles().count, 0u) << "the handles end with the outermost call";
}

// The container a table, hash table or xml value holds.
static const void *Container(const AIVariable &value)
{
    // The address is used for identity: the same pointer before and after a write means that the
    // container was refilled and not replaced.
    switch (value.type)
    {
    case AIVariable::kTypeTable:
        return value.table;
    case AIVariable::kTypeHashtable:
        return value.hashtable;
    case AIVariable::kTypeXML:
        return value.xml;
    default:
        // Null also stands for a value of another type, which the caller's ASSERT_NE turns into a
        // failure.
        return nullptr;
    }
}

// What a container holds: its count, or the document as text.
static std::string Content(const AIVariable &value)
{
    switch (value.type)
    {
    case AIVariable::kTypeTable:
        return std::to_string(value.table->count) + " items";
    case AIVariable::kTypeHashtable:
        return std::to_string(value.hashtable->keys.count) + " entries";
    case AIVariable::kTypeXML:
    {
        String text;
        // A document that cannot be written gives a text of its own, so it does not compare equal
        // to real content.
        return value.xml->ToString(text) ? text.GetBuffer() : "unwritable";
    }
    default:
        return "no container";
    }
}

// A failed parse is recorded with EXPECT because googletest's ASSERT macros can only be used in
// functions that return void.
static AIVariable Document(const char *text)
{
    AIVariable value = Typed(AIVariable::kTypeXML);
    EXPECT_TRUE(value.xml->Parse(text));
    return value;
}

TEST_F(AIScriptAPI_AITest, HandlesToAVariablesOwnContainerStayValidThroughWrites)
{
    AIVariable tab = Typed(AIVariable::kTypeTable);
    tab.table->Add(Number(1.0f));
    tab.table->Add(Text("two"));
    tab.table->Add(Boolean(true));
    AIVariable entries = Typed(AIVariable::kTypeHashtable);
    entries.hashtable->Add(String("k"), Text("v"));
    const AIVariable docA = Document("<a/>"), docB = Document("<b/>");
    InstallApiModel({{"tab", tab}, {"ht", entries}, {"docA", docA}, {"docB", docB}});
    // The expected texts come from the same writer as the results, so the test does not depend on
    // how that writer lays out a document.
    const std::string a = Content(docA), b = Content(docB);
    struct Case
    {
        const char *code;
        const char *variable;
        std::string content;
    };
    // In order. Every write refills the variable's own container, so a handle taken before
    // it still designates the variable; a container written into itself keeps its content.
    const Case cases[] = {
        {"local h = this.tab ( ) this.tab ( h )", "tab", "3 items"},
        {"local h = this.tab ( ) this.tab ( h ) this.tab ( h )", "tab", "3 items"},
        {"this.ht ( this.ht ( ) )", "ht", "1 entries"},
        {"this.docA ( this.docA ( ) )", "docA", a},
        {"local h = this.docA ( ) this.docA ( this.docB ( ) ) this.docA ( h )", "docA", b},
    };
    for (const Case &c : cases)
    {
        // Taken anew for every case and before the script runs, since the address is compared
        // across that one run.
        const void *container = Container(Variable(userInstance, c.variable));
        ASSERT_NE(container, nullptr) << c.variable;
        Run(userInstance, c.code);
        // Stops at once: a later case would read through a handle to a freed container.
        ASSERT_EQ(Container(Variable(userInstance, c.variable)), container)
            << c.code << ": the container moved";
        EXPECT_EQ(Content(Variable(userInstance, c.variable)), c.content) << c.code;
    }
    // A document handed over and then handed back leaves both variables with the content
    // written last.
    ASSERT_TRUE(Variable(userInstance, "docA").xml->Parse("<a/>"));
    // This is no swap: h designates the variable docA, not its old content. After docA takes
    // docB's content, reading through h gives that content, and docB gets its own text back.
    Run(userInstance, "local h = this.docA ( ) this.docA ( this.docB ( ) ) this.docB ( h )");
    EXPECT_EQ(Content(Variable(userInstance, "docA")), b);
    EXPECT_EQ(Content(Variable(userInstance, "docB")), b);
    EXPECT_EQ(Content(Variable(objectInstance, "tab")), "3 items") << "the other instance keeps its own";
    EXPECT_TRUE(log.errors.empty()) << log.errors[0];
}

TEST_F(AIScriptAPI_AITest, OwnersAsHandlesOfTheirKinds)
{
    InstallApiModel();
    // The trace gives the types, and the two log calls print the handles themselves, so that the
    // log can show what each one names.
    const char *owners = "trace ( type ( this.getObject ( ) ), type ( this.getUser ( ) ) )\n"
                         "log.message ( this.getObject ( ) )\n"
                         "log.message ( this.getUser ( ) )";
    // An instance has one kind of owner, and asking for the other kind gives nil.
    EXPECT_EQ(Run(objectInstance, owners), Lines{"userdata nil"});
    EXPECT_EQ(Run(userInstance, owners), Lines{"nil userdata"});
    // The log names an object handle by its object's ID and any other kind by its address.
    char userText[32];
    // The address is formatted with %p here as well, since its textual form depends on the
    // platform.
    std::snprintf(userText, sizeof(userText), "%p", static_cast<void *>(user));
    EXPECT_TRUE(log.Logged(kLogScripting, "0x80000008"));
    EXPECT_EQ(object->GetID(), 0x80000008u);
    EXPECT_TRUE(log.Logged(kLogScripting, userText)) << userText;
    EXPECT_EQ(Run(objectInstance, "trace ( tostring ( ai.getLinkedObject ( ) ~= ai.getLinkedObject ( ) ) )"),
              Lines{"true"})
        << "every call gives a new handle";
    EXPECT_EQ(engine->GetHandles().count, 0u);
    // Outside any AI call there is no owner.
    ASSERT_TRUE(
        engine->RunString("trace ( ai.getLinkedObject ( ), ai.getLinkedUser ( ), ai.setget ( 'n' ) )"));
    // Reads the last line only, because this chunk runs straight on the engine and earlier traces
    // may still be in the list.
    EXPECT_EQ(Traced().back(), "nil nil nil");
}

TEST_F(AIScriptAPI_AITest, EventsAndStateChangesGoToTheInstanceItselfNowOrLater)
{
    InstallApiModel();
    MessageQueue *queue = game->GetMessageQueue();
    // What differs between the two owners: the message kinds and the target ID. Everything else in
    // the loop must behave alike for both.
    struct Owner
    {
        AIModelInstance *instance;
        u8 eventKind, stateKind;
        u32 target;
    };
    const Owner owners[] = {
        {objectInstance, MessageQueue::kKindObjectEvent, MessageQueue::kKindObjectStateChange,
         object->GetID()},
        {userInstance, MessageQueue::kKindUserEvent, MessageQueue::kKindUserStateChange, 7},
    };
    for (const Owner &owner : owners)
    {
        SCOPED_TRACE(owner.instance == objectInstance ? "object" : "user");
        // The round before ends with a delayed state change still waiting. Clearing must drop
        // delayed messages too, or the count of 1 checked below would be 2.
        queue->Clear();
        // One expected record serves both the posted and the sent event, so the delay must leave
        // no trace in the bytes.
        const std::string hit = Record(
            owner.eventKind, owner.target,
            {StringArgument("onHit"), NumberArgument(1.0f), BooleanArgument(true), StringArgument("a")});
        Run(owner.instance, "this.postEvent ( 0.5, 'onHit', 1, true, 'a' )");
        EXPECT_EQ(queue->GetDelayedMessageCount(), 1u);
        // While it waits, the event is counted as delayed and is not among the queued records.
        EXPECT_EQ(Queued(queue), "");
        // 0.4 of the 0.5 has passed here; the next step brings the total to 0.6, which moves the
        // event over to the queue.
        queue->AdvanceDelayed(0.4f);
        EXPECT_EQ(queue->GetDelayedMessageCount(), 1u) << "not due yet";
        queue->AdvanceDelayed(0.2f);
        EXPECT_EQ(queue->GetDelayedMessageCount(), 0u);
        EXPECT_EQ(Queued(queue), hit);

        queue->Clear();
        Run(owner.instance, "this.sendEvent ( 'onHit', 1, true, 'a' )");
        EXPECT_EQ(Queued(queue), hit) << "sent for the next flush";

        queue->Clear();
        // Two immediate changes and a delayed one. The 5 after 'S' is missing from the expected
        // record: a state change carries the state's name and nothing more.
        Run(owner.instance,
            "this.sendStateChange ( 'S', 5 ) ai.changeState ( 'T' ) this.postStateChange ( 1, 'U' )");
        // The two immediate changes stand in call order, and 'U' is absent because it is still
        // delayed.
        EXPECT_EQ(Queued(queue), Record(owner.stateKind, owner.target, {StringArgument("S")}) +
                                     Record(owner.stateKind, owner.target, {StringArgument("T")}));
        EXPECT_EQ(queue->GetDelayedMessageCount(), 1u);
    }
    EXPECT_TRUE(log.errors.empty()) << log.errors[0];
}

TEST_F(AIScriptAPI_AITest, EventArgumentsWithoutAMessageValue)
{
    InstallApiModel();
    // A table is left out; a handle of another kind than object travels as no object, an
    // object handle as its object, nil as no object.
    Run(userInstance, "this.sendEvent ( 'onHit', { }, 4, this.getUser ( ), 'c' )");
    // In argument order: the first line is for the table, the second for the user handle.
    EXPECT_EQ(log.errors, (Lines{"Unsupported argument : please contact support (because it should be)",
                                 "Unsupported handle argument type : only use object handles"}));
    for (const std::string &line : log.errors)
        EXPECT_TRUE(log.Logged(kLogScripting, line));
    // The table takes no place, so 4 moves up to follow the event's name, while the refused handle
    // keeps its place as object 0.
    EXPECT_EQ(Queued(game->GetMessageQueue()), Record(MessageQueue::kKindUserEvent, 7,
                                                      {StringArgument("onHit"), NumberArgument(4.0f),
                                                       ObjectArgument(0), StringArgument("c")}));
    game->GetMessageQueue()->Clear();
    Run(objectInstance, "this.sendEvent ( 'onHit', this.getObject ( ), nil )");
    // Objects travel as token numbers: 1 for the first one registered with the queue and 0 for
    // none, which is also what nil becomes.
    EXPECT_EQ(Queued(game->GetMessageQueue()),
              Record(MessageQueue::kKindObjectEvent, object->GetID(),
                     {StringArgument("onHit"), ObjectArgument(1), ObjectArgument(0)}));
    EXPECT_EQ(game->GetMessageQueue()->FindTokenObject(1), object)
        << "the queue's first token names the object";
}

TEST_F(AIScriptAPI_AITest, PluginFunctionsTakeAtMost32ArgumentsAndGiveTheirResults)
{
    NativePluginFunction record = {"call", PluginFunction};
    InstallTestPackage({&record});
    InstallApiModel();

    // Results in order, by their types.
    Call() = PluginCall();
    QelX::AIVariable nil, text;
    nil.SetNil();
    text.SetStringValue("five");
    // Nil comes first to show that a nil among the results holds its place and does not end them.
    Call().results = {nil, PluginNumber(5.0f), text};
    Call().reported = 3;
    EXPECT_EQ(Run(objectInstance,
                  "local a, b, c = testPackage.call ( 'x', true, nil, { }, this.getObject ( ) )\n"
                  "trace ( tostring ( a ), b, c )"),
              Lines{"nil 5 five"});
    // An ASSERT, because the checks below read five slots that a shorter call would not have
    // filled.
    ASSERT_EQ(Call().argumentCount, 5);
    EXPECT_EQ(Call().arguments[0].type, QelX::AIVariable::kTypeString);
    EXPECT_STREQ(Call().arguments[0].ToString(), "x");
    EXPECT_EQ(Call().arguments[1].type, QelX::AIVariable::kTypeBoolean);
    EXPECT_EQ(Call().arguments[1].booleanValue, 1);
    EXPECT_EQ(Call().arguments[2].type, QelX::AIVariable::kTypeNil);
    EXPECT_EQ(Call().arguments[3].type, QelX::AIVariable::kTypeNil) << "a table keeps its position as nil";
    EXPECT_EQ(Call().arguments[4].type, QelX::AIVariable::kTypeHandle);
    EXPECT_EQ(Call().arguments[4].handleValue, 1u) << "the handle number itself";

    // 40 arguments: the function receives the first 32.
    std::string forty = "testPackage.call ( 1";
    for (int i = 2; i <= 40; ++i)
        forty += ", " + std::to_string(i);
    forty += " )";
    // Also empties the prepared results, so this call answers with none.
    Call() = PluginCall();
    Run(objectInstance, forty);
    ASSERT_EQ(Call().argumentCount, 32);
    // Slot 31 is the 32nd argument, and the numbers start at 1, so 32 here shows that the first 32
    // arrived in order.
    EXPECT_EQ(Call().arguments[31].numberValue, 32.0f);

    // More than 32 results reported: the script gets 32. A type with no script value ends
    // the results.
    struct Case
    {
        std::vector<QelX::AIVariable> results;
        int reported;
        const char *traced;
    };
    QelX::AIVariable odd;
    odd.SetNil();
    // The type is overwritten by hand with a number that the script side does not translate.
    odd.type = 9;
    std::vector<QelX::AIVariable> many;
    for (int i = 0; i < 32; ++i)
        many.push_back(PluginNumber(f32(i)));
    // 40 reported results are cut to 32. In the second row the 5 arrives, the odd value ends the
    // list, and the 6 behind it is lost although 3 were reported.
    const Case cases[] = {
        {many, 40, "32"},
        {{PluginNumber(5.0f), odd, PluginNumber(6.0f)}, 3, "1"},
        {{}, 0, "0"},
    };
    for (const Case &c : cases)
    {
        Call() = PluginCall();
        Call().results = c.results;
        Call().reported = c.reported;
        // A call at the end of a table constructor keeps all its results, and pairs then counts
        // them. It skips nil, so these cases count only numbers.
        EXPECT_EQ(Run(objectInstance,
                      "local n = 0 for _ in pairs ( { testPackage.call ( ) } ) do n = n + 1 end\n"
                      "trace ( n )"),
                  Lines{c.traced})
            << c.reported;
    }
    // An index past the list ("call", then the fixture's "handle") calls nothing and gives
    // nothing.
    Call() = PluginCall();
    // An empty line means that no value came back at all; a nil result would be traced as "nil".
    EXPECT_EQ(Run(objectInstance, "trace ( ai.callNativePluginFunction ( 2, 2 ) )"), Lines{""});
    // Still the value from the reset, so the function was not entered.
    EXPECT_EQ(Call().argumentCount, -1);
}
