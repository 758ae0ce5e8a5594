// The native callback frame: how arguments are read, how handle arguments resolve, how
// results are written, and the two conversions between plug-in and script values.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "NativeValues.h"

using NativeCallback::Arguments;

// The tests build plug-in values by hand, run them through NativeCallback, and check the outcome
// against the handle table of the fixture's engine. NewHandle puts an entry into that table and
// Resolve looks one up by value and kind, so a test can tell whether a handle names the very
// pointer it expects.
class NativeCallbackFrameTest : public ScriptAPIFixture
{
  protected:
    // The last argument is the owned flag. With false the entry only refers to its target, which
    // is why tests may pass fixture objects and tables that belong to local variables.
    u32 NewHandle(u8 kind, void *target) { return engine->CreateHandle(kind, target, false); }
    void *Resolve(const QelX::AIVariable &value, u8 kind) { return engine->ResolveHandle(value, kind); }
};

TEST_F(NativeCallbackFrameTest, NumbersIntegersAndBooleansReadByTheRules)
{
    // NaN is kept out of the table of cases because it compares unequal to itself, so the
    // EXPECT_EQ on Number would fail even for a correct reading.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case
    {
        QelX::AIVariable value;
        f32 number;
        u32 unsignedValue;
        s32 signedValue;
        bool boolean;
    };
    // Text counts as a number only when all of it is one, apart from white space around it: "12 "
    // gives 12 but "12a" gives 0, not 12. Booleans and handles are 0 as numbers. Integers drop the
    // fraction toward zero (-2.9 gives -2) and stop at the ends of their range, so 1e10 gives
    // 4294967295 unsigned and 2147483647 signed, and any negative gives 0 unsigned. Only nil and
    // false read as false; the number 0 and empty text are true. The lowest s32 is written as
    // -2147483647 - 1 because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {NativeText("12"), 12.0f, 12u, 12, true},
        {NativeText("12 "), 12.0f, 12u, 12, true},
        {NativeText(" 12\n"), 12.0f, 12u, 12, true},
        {NativeText("12a"), 0.0f, 0u, 0, true},
        {NativeText(""), 0.0f, 0u, 0, true},
        {NativeText(nullptr), 0.0f, 0u, 0, true},
        {NativeBoolean(true), 0.0f, 0u, 0, true},
        {NativeBoolean(false), 0.0f, 0u, 0, false},
        {NativeHandle(1), 0.0f, 0u, 0, true},
        {NativeNil(), 0.0f, 0u, 0, false},
        {NativeNumber(0.0f), 0.0f, 0u, 0, true},
        {NativeNumber(-1.0f), -1.0f, 0u, -1, true},
        {NativeNumber(-3.0f), -3.0f, 0u, -3, true},
        {NativeNumber(2.9f), 2.9f, 2u, 2, true},
        {NativeNumber(-2.9f), -2.9f, 0u, -2, true},
        {NativeNumber(1e10f), 1e10f, 4294967295u, 2147483647, true},
        {NativeNumber(-1e10f), -1e10f, 0u, -2147483647 - 1, true},
        {NativeNumber(4294967296.0f), 4294967296.0f, 4294967295u, 2147483647, true},
        {NativeNumber(-2147483648.0f), -2147483648.0f, 0u, -2147483647 - 1, true},
        {NativeNumber(std::numeric_limits<f32>::infinity()), std::numeric_limits<f32>::infinity(),
         4294967295u, 2147483647, true},
    };
    for (const Case &c : cases)
    {
        const Arguments arguments(1, &c.value);
        EXPECT_EQ(arguments.Number(0), c.number) << NativeDescribe(c.value);
        EXPECT_EQ(arguments.Unsigned(0), c.unsignedValue) << NativeDescribe(c.value);
        EXPECT_EQ(arguments.Signed(0), c.signedValue) << NativeDescribe(c.value);
        EXPECT_EQ(arguments.Boolean(0), c.boolean) << NativeDescribe(c.value);
    }
    // Converting NaN to an integer type is undefined in C++, so the readers have to catch it
    // before the cast. Both integer forms give 0, yet as a boolean it is true like every other
    // number here.
    const QelX::AIVariable notANumber = NativeNumber(nan);
    EXPECT_EQ(Arguments(1, &notANumber).Unsigned(0), 0u);
    EXPECT_EQ(Arguments(1, &notANumber).Signed(0), 0);
    EXPECT_TRUE(Arguments(1, &notANumber).Boolean(0));
}

TEST_F(NativeCallbackFrameTest, TextsReadByTheStringRule)
{
    const QelX::AIVariable values[] = {NativeNumber(1.5f), NativeNumber(123456789.0f), NativeText(nullptr),
                                       NativeText("abc"),  NativeBoolean(true),        NativeHandle(1),
                                       NativeNil()};
    // Numbers are written with six significant digits, so 123456789 becomes 1.23457e+08 and loses
    // its tail. A string value holding a null pointer reads as "", while a boolean, a handle or
    // nil reads as a null pointer. A callback must therefore expect null from Text when the
    // argument has the wrong type.
    const Arguments arguments(7, values);
    EXPECT_STREQ(arguments.Text(0), "1.5");
    EXPECT_STREQ(arguments.Text(1), "1.23457e+08");
    EXPECT_STREQ(arguments.Text(2), "");
    // This compares pointers, not characters: the text is not copied, so it is valid only as long
    // as the caller's argument is.
    EXPECT_EQ(arguments.Text(3), values[3].stringValue) << "read in place";
    EXPECT_EQ(arguments.Text(4), nullptr);
    EXPECT_EQ(arguments.Text(5), nullptr);
    EXPECT_EQ(arguments.Text(6), nullptr);
}

// Only argCount values are read: beyond it a mandatory argument reads as nil and an optional
// one takes its default, whatever the array holds there.
TEST_F(NativeCallbackFrameTest, ValuesBeyondTheCountAreNeverRead)
{
    const u32 objectHandle = NewHandle(kAIHandleObject, object);
    const QelX::AIVariable values[] = {NativeNumber(1.0f), NativeNumber(5.0f), NativeBoolean(true),
                                       NativeHandle(objectHandle), NativeText("text")};
    // The array holds five usable values but the count says one, so a read that trusted the array
    // would show up as 5, true, the object or "text" instead of nil or the default.
    const Arguments one(1, values);
    EXPECT_EQ(one.Number(0), 1.0f);
    EXPECT_EQ(one.Number(1), 0.0f);
    EXPECT_EQ(one.Number(1, 7.0f), 7.0f);
    EXPECT_FALSE(one.Boolean(2));
    EXPECT_TRUE(one.Boolean(2, true));
    EXPECT_EQ(one.Handle(3, kAIHandleObject), nullptr);
    EXPECT_EQ(one.Text(4), nullptr);
    EXPECT_EQ(one.At(4).type, QelX::AIVariable::kTypeNil);
    // The same array with its full count is the counter-check: the stored 5 and true now win over
    // the defaults 7 and false.
    const Arguments all(5, values);
    EXPECT_EQ(all.Number(1, 7.0f), 5.0f);
    EXPECT_TRUE(all.Boolean(2, false));
    EXPECT_EQ(all.Handle(3, kAIHandleObject), object);
    // A count of -3 must behave like 0. Compared as an unsigned number it would be huge, and
    // position 0 would wrongly pass the range check.
    for (const int count : {0, -3})
        EXPECT_EQ(Arguments(count, values).Number(0), 0.0f) << count;
    // A null array is tolerated even when the count claims three values; the argument then reads
    // as nil.
    EXPECT_EQ(Arguments(3, nullptr).Number(0), 0.0f);
}

TEST_F(NativeCallbackFrameTest, ScriptTypesOfArguments)
{
    QelX::AIVariable other = NativeNil();
    // The plug-in and script type numbers are different sets. A handle maps to script type 4, but
    // a plug-in value whose own type is 4 maps to -1, so one number must never be passed on as the
    // other.
    other.type = 4;
    const QelX::AIVariable values[] = {NativeNil(),     NativeBoolean(false), NativeNumber(3.0f),
                                       NativeText("x"), NativeHandle(1),      other};
    const s32 expected[] = {0, 1, 2, 3, 4, -1};
    // Positions count from 1 here, unlike the indices of Arguments, which start at 0. Position 5
    // is thus values[4], the handle.
    for (u32 position = 1; position <= 6; ++position)
        EXPECT_EQ(NativeArgumentScriptType(values, position), expected[position - 1]) << position;
}

// A handle resolves only to an entry of the kind the argument names, with an object, in the
// current game's table; anything else gives nothing.
TEST_F(NativeCallbackFrameTest, HandleArgumentsResolveOnlyToTheirKind)
{
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    const u32 objectHandle = NewHandle(kAIHandleObject, object);
    const u32 tableHandle = NewHandle(kAIHandleTable, table.table);
    Object *other = NewObject();
    const u32 forgottenHandle = NewHandle(kAIHandleObject, other);
    // Forgetting the object leaves a handle number that was once handed out but no longer leads to
    // an object. That is a different case from a number beyond the table, which is tested with
    // count + 1.
    engine->ForgetHandle(other);
    // Read after the handles above are made, so that count + 1 lies past all of them. Creating
    // another handle between here and the cases would make that number valid.
    const u32 count = engine->GetHandles().count;
    struct Case
    {
        QelX::AIVariable value;
        void *object;
    };
    // The number case carries the value of a working handle and still gives nothing: the type of
    // the argument is checked, not just its value. The table handle fails because its entry is of
    // another kind.
    const Case cases[] = {
        {NativeHandle(objectHandle), object}, {NativeHandle(0), nullptr},
        {NativeHandle(count + 1), nullptr},   {NativeHandle(forgottenHandle), nullptr},
        {NativeHandle(tableHandle), nullptr}, {NativeNumber(f32(objectHandle)), nullptr},
        {NativeText("1"), nullptr},           {NativeNil(), nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Arguments(1, &c.value).Handle(0, kAIHandleObject), c.object) << NativeDescribe(c.value);
    const QelX::AIVariable asTable = NativeHandle(tableHandle);
    EXPECT_EQ(Arguments(1, &asTable).Handle(0, kAIHandleTable), table.table);

    // An owned entry is of its kind too: the owned bit is not part of the kind.
    AIVariable::Table *owned = QEL_NEW(AIVariable::Table, kMemAI);
    ASSERT_NE(owned, nullptr);
    // Passing true hands the table to the entry, so this test does not delete it.
    const QelX::AIVariable ownedHandle = NativeHandle(engine->CreateHandle(kAIHandleTable, owned, true));
    EXPECT_EQ(Arguments(1, &ownedHandle).Handle(0, kAIHandleTable), owned);
    EXPECT_EQ(Arguments(1, &ownedHandle).Handle(0, kAIHandleObject), nullptr);

    // Without a current game nothing resolves.
    GameContext::Get().SetCurrentGame(nullptr);
    const QelX::AIVariable valid = NativeHandle(objectHandle);
    EXPECT_EQ(Arguments(1, &valid).Handle(0, kAIHandleObject), nullptr);
    QelX::AIVariable result = NativeNumber(1.0f);
    // The callback still reports one result when no handle can be made, and it overwrites the
    // number stored before with nil. The plug-in never sees a stale value.
    EXPECT_EQ(NativeCallback::Handle(result, kAIHandleObject, object), 1);
    EXPECT_EQ(result.type, QelX::AIVariable::kTypeNil);
    // The current game is shared state outside this test, so it is put back before the test ends.
    GameContext::Get().SetCurrentGame(game);
}

TEST_F(NativeCallbackFrameTest, EachReturnedObjectGetsANewHandleUntilTheOutermostCallEnds)
{
    QelX::AIVariable first, second;
    // The return value is the number of results written. Both calls name the same object on
    // purpose: handles are not reused per object, so comparing two handle numbers does not tell
    // whether the objects are the same.
    ASSERT_EQ(NativeCallback::Handle(first, kAIHandleObject, object), 1);
    ASSERT_EQ(NativeCallback::Handle(second, kAIHandleObject, object), 1);
    ASSERT_EQ(first.type, QelX::AIVariable::kTypeHandle);
    ASSERT_EQ(second.type, QelX::AIVariable::kTypeHandle);
    EXPECT_NE(first.handleValue, second.handleValue);
    EXPECT_EQ(Resolve(first, kAIHandleObject), object);
    EXPECT_EQ(Resolve(second, kAIHandleObject), object);
    // Ending the outermost call drops the handles given out during it. A plug-in that keeps a
    // handle value beyond that point holds a number that resolves to nothing.
    engine->EndOutermostCall();
    EXPECT_EQ(Resolve(first, kAIHandleObject), nullptr);
    EXPECT_EQ(Resolve(second, kAIHandleObject), nullptr);

    QelX::AIVariable none = NativeNumber(1.0f);
    NativeCallback::Handle(none, kAIHandleObject, nullptr);
    EXPECT_EQ(NativeDescribe(none), "nil") << "no object, no handle";
}

// A handle table that cannot grow gives nil, never the invalid handle number.
TEST_F(NativeCallbackFrameTest, AHandleThatCannotBeMadeIsWrittenAsNil)
{
    engine->EndOutermostCall();
    QelX::AIVariable result;
    bool refused = false;
    // Only the growth of the table needs memory, so the armed failure may wait through many
    // successful calls. The loop runs until a result is not a handle, and its limit keeps the test
    // finite if no call is ever refused.
    Memory::FailNextAllocations(1);
    for (u32 i = 0; i < 100000 && !refused; ++i)
    {
        NativeCallback::Handle(result, kAIHandleObject, object);
        refused = result.type != QelX::AIVariable::kTypeHandle;
    }
    // Disarmed before the assertion below, because ASSERT_TRUE leaves the test at once and an
    // armed failure would then hit a later allocation.
    Memory::FailNextAllocations(0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(NativeDescribe(result), "nil");
    // The description "nil" depends on the type alone, so the value is checked as well. Reading it
    // as a pointer covers all of its bytes at once.
    EXPECT_EQ(result.stringValue, nullptr) << "the whole value word is 0";
}

TEST_F(NativeCallbackFrameTest, BooleanAndTextResults)
{
    QelX::AIVariable result;
    // Filling everything with 0xFF makes each byte that the callback fails to write visible in the
    // comparison below.
    std::memset(&result, 0xFF, sizeof(result));
    EXPECT_EQ(NativeCallback::Boolean(result, true), 1);
    const u8 *bytes = reinterpret_cast<const u8 *>(&result);
    EXPECT_EQ(bytes[0], QelX::AIVariable::kTypeBoolean);
    const u8 word[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // The value starts at byte 8. Storing true must give a 1 followed by seven zero bytes; writing
    // the boolean's single byte alone would leave the 0xFF filling behind it.
    EXPECT_EQ(std::memcmp(bytes + 8, word, 8), 0) << "the whole value word is 0 but the byte";

    struct Case
    {
        const char *text;
        const char *expected;
    };
    for (const Case &c : {Case{"abc", "abc"}, Case{"", ""}, Case{nullptr, ""}})
    {
        // Asking the ring for 0 bytes tells where the next copy will go without moving it. It has
        // to be asked before each Text call, since every copy moves that place on.
        char *next = QelX::AIVariable::StringPool(0);
        ASSERT_EQ(NativeCallback::Text(result, c.text), 1);
        EXPECT_EQ(result.type, QelX::AIVariable::kTypeString);
        EXPECT_EQ(result.stringValue, next) << "a copy in the ring";
        EXPECT_STREQ(result.stringValue, c.expected);
    }
    String held("held");
    char *next = QelX::AIVariable::StringPool(0);
    NativeCallback::Text(result, held);
    EXPECT_EQ(result.stringValue, next);
    EXPECT_STREQ(result.stringValue, "held");
    NativeCallback::Text(result, String());
    EXPECT_STREQ(result.stringValue, "") << "an empty String gives a copy of \"\", never null";
}

TEST_F(NativeCallbackFrameTest, ScriptValuesAsResults)
{
    AIVariable table, hashtable, xml, reference, gone, nil;
    table.SetType(AIVariable::kTypeTable);
    hashtable.SetType(AIVariable::kTypeHashtable);
    xml.SetType(AIVariable::kTypeXML);
    reference.SetObject(object);
    Object *destroyed = NewObject();
    gone.SetObject(destroyed);
    // The variable still refers to the object when it is destroyed. Such a reference has to come
    // out as nil rather than as a handle to an object that is gone.
    ASSERT_TRUE(game->DestroyRuntimeObject(destroyed->GetID(), false, false));
    AIVariable emptyText = Text("");

    struct Case
    {
        const AIVariable *value;
        const char *described; // null: a handle
        u8 kind;
        const void *target;
    };
    const AIVariable number = Number(2.5f), text = Text("words"), boolean = Boolean(true);
    const Case cases[] = {
        {&number, "n2.5", 0, nullptr},
        {&text, "swords", 0, nullptr},
        {&emptyText, "s", 0, nullptr},
        {&boolean, "b1", 0, nullptr},
        {&table, nullptr, kAIHandleTable, table.table},
        {&hashtable, nullptr, kAIHandleHashtable, hashtable.hashtable},
        {&xml, nullptr, kAIHandleXML, xml.xml},
        {&reference, nullptr, kAIHandleObject, object},
        {&gone, "nil", 0, nullptr},
        {&nil, "nil", 0, nullptr},
    };
    for (const Case &c : cases)
    {
        // Starts as a number so that a conversion that writes nothing is noticed, above all in the
        // two cases that expect nil.
        QelX::AIVariable result = NativeNumber(9.0f);
        NativeResultFromAIVariable(result, *c.value);
        if (c.described)
        {
            EXPECT_EQ(NativeDescribe(result), c.described) << int(c.value->type);
            continue;
        }
        ASSERT_EQ(result.type, QelX::AIVariable::kTypeHandle) << int(c.value->type);
        EXPECT_EQ(Resolve(result, c.kind), c.target) << int(c.value->type) << ": the stored value itself";
    }
    // A change through the table handle changes the variable.
    QelX::AIVariable handle;
    NativeResultFromAIVariable(handle, table);
    // Adding through the resolved pointer and counting in the variable proves that the handle
    // names the variable's own table. A handle to a copy would leave the count at 0.
    static_cast<AIVariable::Table *>(Resolve(handle, kAIHandleTable))->Add(Number(1.0f));
    EXPECT_EQ(table.table->count, 1u);
}

TEST_F(NativeCallbackFrameTest, PluginValuesStoredAsScriptValues)
{
    AIVariable source;
    source.SetType(AIVariable::kTypeTable);
    source.table->Add(Number(4.0f));
    const u32 tableHandle = NewHandle(kAIHandleTable, source.table);
    const u32 objectHandle = NewHandle(kAIHandleObject, object);
    const u32 userHandle = NewHandle(kAIHandleUser, user);
    const u32 count = engine->GetHandles().count;

    // Values that replace the target.
    AIVariable target = Number(1.0f);
    AIVariableFromNativeValue(target, NativeNil());
    EXPECT_EQ(target.type, AIVariable::kTypeObject) << "nil stores an empty object reference";
    EXPECT_EQ(target.GetObject(), nullptr);
    // The text is stored as it is, with its trailing space. It is not trimmed or turned into the
    // number 12, although Number would read it as 12.
    AIVariableFromNativeValue(target, NativeText("12 "));
    EXPECT_EQ(target.type, AIVariable::kTypeString);
    EXPECT_STREQ(target.stringBuffer, "12 ");
    AIVariableFromNativeValue(target, NativeNumber(3.5f));
    EXPECT_TRUE(target.Equals(Number(3.5f)));
    AIVariableFromNativeValue(target, NativeBoolean(true));
    EXPECT_TRUE(target.Equals(Boolean(true)));
    AIVariableFromNativeValue(target, NativeHandle(objectHandle));
    EXPECT_EQ(target.type, AIVariable::kTypeObject);
    EXPECT_EQ(target.GetObject(), object);
    // Tables go by copy in this direction, while NativeResultFromAIVariable hands out the stored
    // table itself. Later changes to the source therefore do not reach the target.
    AIVariableFromNativeValue(target, NativeHandle(tableHandle));
    ASSERT_EQ(target.type, AIVariable::kTypeTable);
    EXPECT_NE(target.table, source.table) << "a copy";
    EXPECT_TRUE(target.Equals(source));

    // Handles that leave the target as it was.
    for (const u32 handle : {userHandle, 0u, count + 1})
    {
        AIVariable kept = Number(8.0f);
        AIVariableFromNativeValue(kept, NativeHandle(handle));
        EXPECT_TRUE(kept.Equals(Number(8.0f))) << handle;
    }
}

TEST_F(NativeCallbackFrameTest, ResourceNamesWithoutARunningModelStayAsTheyAre)
{
    String name;
    // With no model running there is nothing to qualify the name with, so it is copied over
    // unchanged.
    AIScriptAPI::MakeAIModelResourceName(name, String("Textures/Wood"));
    EXPECT_STREQ(name.GetBuffer(), "Textures/Wood");
}
