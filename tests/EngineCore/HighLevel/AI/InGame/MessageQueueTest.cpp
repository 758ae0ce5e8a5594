// The AI message queue: its records byte for byte, delivery order, the per-flush limit and
// the nesting limit, delays, skipped messages, variable sets, the hook, parking, user ID
// changes, destroyed objects and the check of records from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/AI/MessageRecordBytes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

using namespace MessageRecordBytes;

namespace
{
typedef std::vector<std::string> Lines;

// Lua calls SendCall and FlushCall with nothing but a lua_State, so the queue and the target reach
// them through these two globals. SetUp fills them and TearDown clears them.
MessageQueue *sendQueue = nullptr;
const void *sendTarget = nullptr;

// send(handler, ...): queues an event for the model "Box" of the test's user with the
// numbers, strings and booleans given. flush(): flushes the queue.
int SendCall(lua_State *L)
{
    // The first Lua argument is the handler's name and goes in like any other string. An event is
    // built by pushing its arguments one by one; the SendMessage below then closes the record.
    for (int i = 1; i <= lua_gettop(L); ++i)
    {
        // The exact type is asked for, because lua_isnumber would also accept a string such as "5"
        // and turn it into a number argument. A nil falls to the last branch, where lua_tostring
        // gives a null pointer.
        if (lua_type(L, i) == LUA_TBOOLEAN)
            sendQueue->PushBooleanArgument(lua_toboolean(L, i) != 0);
        else if (lua_type(L, i) == LUA_TNUMBER)
            sendQueue->PushNumberArgument(lua_tonumber(L, i));
        else
            sendQueue->PushStringArgument(lua_tostring(L, i));
    }
    sendQueue->SendMessage(sendTarget, "Box", MessageQueue::kKindUserEvent);
    return 0;
}
int FlushCall(lua_State *)
{
    // When a handler calls this, the flush runs inside the flush that is delivering to that
    // handler. The nesting tests rely on it.
    sendQueue->Flush();
    return 0;
}

// Gives the tests one model, "Box", with an instance on the user and another on the object, so
// that the same handlers can be reached through both kinds of target. The handlers report through
// trace(), and the tests compare those lines.
class MessageQueueTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        queue = game->GetMessageQueue();
        sendQueue = queue;
        sendTarget = user;
        lua_register(L, "send", SendCall);
        lua_register(L, "flush", FlushCall);
        AIModel *model = NewModel("Box");
        // The three parameters are traced even when the message carries fewer arguments; the
        // missing ones are nil. A message with the single number 5 gives "onHit 5 nil nil".
        AddHandler(model, "onHit", "trace ( 'onHit', tostring ( a ), tostring ( b ), tostring ( c ) )", 0,
                   "a, b, c");
        AddHandler(model, "onChain", "trace ( 'chain', n ) send ( 'onChain', n + 1 )", 0, "n");
        // The handler traces its arguments again after its nested flush, so a level that overwrote
        // the arguments of the level above would show in the "out" lines. It stops sending at n =
        // 9, one level more than the queue allows.
        AddHandler(
            model, "onNest",
            "trace ( 'in', n, s ) if n < 9 then send ( 'onNest', n + 1, 's' .. ( n + 1 ) ) flush ( ) end "
            "trace ( 'out', n, s )",
            0, "n, s");
        AddHandler(model, "onSpin", "trace ( 'spin' ) send ( 'onSpin' ) flush ( )");
        // Without a bound on the whole flush this would double its records at every level;
        // it stops by itself after 20,000 calls so that such a flush still ends.
        AddHandler(
            model, "onFork",
            "forks = ( forks or 0 ) + 1 trace ( 'fork' ) if forks < 20000 then send ( 'onFork' ) send ( "
            "'onFork' ) flush ( ) end");
        // Only the tag "A" sends more messages, so A1 and A2 end the chain and the order of the
        // four lines depends on the queue alone.
        AddHandler(model, "onBounce",
                   "trace ( tag ) if tag == 'A' then send ( 'onBounce', 'A1' ) send ( 'onBounce', 'A2' ) end",
                   0, "tag");
        AddHandler(model, "onFail", "error ( 'on purpose' )");
        // In a vararg function arg.n is the number of extra arguments. The handler's name is not
        // among them, so a record with the name and two numbers traces "many 2".
        AddHandler(model, "onMany", "trace ( 'many', arg.n )", 0, "...");
        AddState(model, "S");
        AddVariable(model, "number", Number(1.0f));
        AddVariable(model, "text", Text("old"));
        userBox = user->GetAIController()->AddInstance(model);
        objectBox = AIController::Of(object)->AddInstance(model);
        model->Release();
        ASSERT_NE(userBox, nullptr);
        ASSERT_NE(objectBox, nullptr);
        // Set by hand because Flushed() only runs the queue and no AI update, so a test may
        // deliver messages before any frame has run.
        userBox->flags |= AIModelInstance::kFlagInitialised;
        objectBox->flags |= AIModelInstance::kFlagInitialised;
        // Whatever setting up traced or logged is dropped here, since the tests compare the whole
        // trace and the whole list of warnings.
        Traced().clear();
        log.Clear();
    }
    void TearDown() override
    {
        // Cleared before the fixture takes the game down, so that the globals do not outlive the
        // queue and the user they point to.
        sendQueue = nullptr;
        sendTarget = nullptr;
        ScriptAPIFixture::TearDown();
    }
    // Queues an event for "Box" of the target with number arguments.
    void Send(const void *target, u8 kind, const char *handler, std::vector<f32> numbers = {})
    {
        // The name has to be pushed first: the flush takes the first argument as the handler's
        // name and the rest as its parameters.
        queue->PushStringArgument(handler);
        for (f32 number : numbers)
            queue->PushNumberArgument(number);
        EXPECT_TRUE(queue->SendMessage(target, "Box", kind));
    }
    Lines Flushed()
    {
        // Cleared first, so the result holds the lines of this flush alone. The log is left as it
        // is; a test that counts warnings over several flushes clears it itself.
        Traced().clear();
        queue->Flush();
        return Traced();
    }
    // One frame as the game runs it: delays advanced, the queue flushed, the user's AI.
    Lines Frame(f32 elapsed)
    {
        Traced().clear();
        // Delays advance before the flush, so a message that falls due goes out in the same frame.
        // The AI update comes after the flush, so what it sends waits for the next frame.
        queue->AdvanceDelayed(elapsed);
        queue->Flush();
        user->GetAIController()->Update();
        return Traced();
    }
    std::string UserTarget() const { return Word(user->GetUserID()); }

    MessageQueue *queue = nullptr;
    AIModelInstance *userBox = nullptr;
    AIModelInstance *objectBox = nullptr;
};
} // namespace

TEST_F(MessageQueueTest, RecordsAreByteExact)
{
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    ASSERT_NE(scene, nullptr);
    // The user event of the example: 41 bytes, size 39.
    queue->PushStringArgument("onHit");
    // Arguments gather in the queue until SendMessage takes them, in the order in which they were
    // pushed.
    queue->PushNumberArgument(3.0f);
    queue->PushStringArgument("x");
    ASSERT_TRUE(queue->SendMessage(user, "Model", MessageQueue::kKindUserEvent));
    const std::string example = Bytes(queue->GetRecords());
    // The size word does not count its own two bytes. The parts are size 2, kind 1, user ID 4,
    // "Model" 4 + 6, argument count 1, "onHit" 1 + 4 + 6, the number 1 + 4 and "x" 1 + 4 + 2: 41
    // in all, and 41 - 2 = 39 = 0x27. String lengths include the NUL.
    ASSERT_EQ(example.size(), 41u);
    // The length 3 is given because the second byte is zero, and a plain C string would end there.
    EXPECT_EQ(example, std::string("\x27\x00\x11", 3) + Word(7) + Name("Model") + char(3) +
                           StringArgument("onHit") + NumberArgument(3.0f) + StringArgument("x"));
    queue->Clear();

    struct Case
    {
        const char *what;
        const void *target;
        u8 kind;
        std::string targetBytes;
    };
    // The kind decides how the target pointer is read: an object gives two words, a user or a
    // scene gives its ID, and for kind 99 the pointer's own value becomes the word.
    const Case cases[] = {
        {"object event: scene ID 0 (no scene), object ID", object, MessageQueue::kKindObjectEvent,
         Word(0) + Word(object->GetID())},
        {"object state change", object, MessageQueue::kKindObjectStateChange,
         Word(0) + Word(object->GetID())},
        {"user variable set", user, MessageQueue::kKindUserVariableSet, Word(7)},
        {"event for a scene's users: the scene's ID", scene, MessageQueue::kKindSceneEvent,
         Word(scene->GetID())},
        {"any other kind: the value given", reinterpret_cast<const void *>(uintptr_t(0x1234)), 99,
         Word(0x1234)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        queue->Clear();
        queue->PushStringArgument("onHit");
        queue->PushBooleanArgument(true);
        // The object is pushed again in each case and each record still expects token 1, so
        // repeated use takes no new token. A null object is written as token 0.
        queue->PushObjectArgument(object);
        queue->PushObjectArgument(nullptr);
        // A null string is a tag with the length 0 and no bytes behind it. It differs from an
        // empty string, whose length would be 1 for the NUL.
        queue->PushStringArgument(nullptr);
        ASSERT_TRUE(queue->SendMessage(c.target, "Box", c.kind));
        const std::vector<std::string> arguments = {StringArgument("onHit"), BooleanArgument(true),
                                                    ObjectArgument(1), ObjectArgument(0),
                                                    char(MessageQueue::kTagString) + Word(0)};
        EXPECT_EQ(Bytes(queue->GetRecords()), Record(c.kind, c.targetBytes, "Box", arguments));
    }
    EXPECT_EQ(queue->FindTokenObject(1), object) << "one token per object";

    // A posted record sits behind its f32 delay; parking shows it as it is kept.
    queue->Clear();
    queue->PushStringArgument("onHit");
    // No frame runs between posting and parking, so the delay in the parked bytes is still the
    // full 0.25.
    ASSERT_TRUE(queue->PostMessage(object, "Box", MessageQueue::kKindObjectEvent, 0.25f));
    Buffer parked;
    ASSERT_TRUE(queue->ExtractObjectMessages(parked));
    EXPECT_EQ(Bytes(parked),
              Float(0.25f) + Record(MessageQueue::kKindObjectEvent, Word(0) + Word(object->GetID()), "Box",
                                    {StringArgument("onHit")}));
    // Gives back the reference that GetScene handed to the test.
    scene->Release();
}

TEST_F(MessageQueueTest, RefusedMessagesLeaveNothingBehind)
{
    // A null model name, and a record longer than its size word can say.
    queue->PushStringArgument("onHit");
    // The failed call must also drop the pending "onHit". Otherwise the next message would begin
    // with two names, and its handler would get the second one as a parameter.
    EXPECT_FALSE(queue->SendMessage(user, nullptr, MessageQueue::kKindUserEvent));
    queue->PushStringArgument("onHit");
    EXPECT_FALSE(queue->PostMessage(user, nullptr, MessageQueue::kKindUserEvent, 1.0f));
    const std::string half(40000, 'h');
    // Each half fits a 16-bit size by itself, so both pushes succeed and only the finished record
    // is too long: 25 bytes up to and including "onHit", twice 1 + 4 + 40001 for the halves, and 2
    // for the size word make 80039.
    queue->PushStringArgument("onHit");
    EXPECT_TRUE(queue->PushStringArgument(half.c_str()));
    EXPECT_TRUE(queue->PushStringArgument(half.c_str()));
    EXPECT_FALSE(queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent));
    EXPECT_EQ(log.warnings, (Lines{"Message too large (80039 bytes), dropped"}));
    // This string with its NUL is 70001 bytes, more than any record can hold, so the push itself
    // refuses it and no SendMessage is needed to find out.
    const std::string whole(70000, 'w');
    EXPECT_FALSE(queue->PushStringArgument(whole.c_str()));
    EXPECT_EQ(queue->GetRecords().GetSize(), 0u);
    EXPECT_EQ(queue->GetDelayedMessageCount(), 0u);

    // The next message is built from its own arguments only.
    Send(user, MessageQueue::kKindUserEvent, "onHit", {5.0f});
    EXPECT_EQ(Flushed(), (Lines{"onHit 5 nil nil"}));
}

// Three messages are posted as 0.5, 0.2 and 0.5 seconds, numbered 1, 2 and 3. They come out by due
// time, and the two with equal delays keep the order in which they were posted.
TEST_F(MessageQueueTest, DelayedMessagesComeInDueOrder)
{
    struct Post
    {
        f32 delay;
        f32 tag;
    };
    for (const Post &post : {Post{0.5f, 1.0f}, Post{0.2f, 2.0f}, Post{0.5f, 3.0f}})
    {
        queue->PushStringArgument("onHit");
        queue->PushNumberArgument(post.tag);
        ASSERT_TRUE(queue->PostMessage(user, "Box", MessageQueue::kKindUserEvent, post.delay));
    }
    // After 0.25 s only the 0.2 s message is due. After 0.375 s nothing more is, and at 0.625 s
    // both 0.5 s messages go in the same frame.
    EXPECT_EQ(Frame(0.25f), (Lines{"onHit 2 nil nil"}));
    EXPECT_EQ(Frame(0.125f), Lines{});
    EXPECT_EQ(Frame(0.25f), (Lines{"onHit 1 nil nil", "onHit 3 nil nil"}));
    EXPECT_EQ(queue->GetDelayedMessageCount(), 0u);

    // Delay 0: not in the flush running now, nor after a frame of no time; in the next one.
    AddHandler(userBox->model, "onLater", "trace ( 'later' )");
    // The message is posted from inside a handler, while a flush is running, to show that a delay
    // of 0 still takes the way through the delayed messages and does not join the running flush.
    AddHandler(userBox->model, "onPost", "this.postEvent ( 0, 'onLater' ) trace ( 'posted' )");
    engine->UnregisterAIModel(userBox->model);
    Send(user, MessageQueue::kKindUserEvent, "onPost");
    EXPECT_EQ(Flushed(), (Lines{"posted"}));
    // A message falls due only once more time than its delay has passed. With a delay of 0, an
    // elapsed time of 0 is not enough and 0.01 is.
    EXPECT_EQ(Frame(0.0f), Lines{});
    EXPECT_EQ(Frame(0.01f), (Lines{"later"}));
}

TEST_F(MessageQueueTest, MessagesSentDuringAFlushComeLastOrRightAfterTheirSender)
{
    struct Case
    {
        bool prioritize;
        Lines order;
    };
    // Normally new records go to the end of the queue, behind B. With priority they go right
    // behind the record being handled, and A1 still comes before A2.
    const Case cases[] = {
        {false, {"A", "B", "A1", "A2"}},
        {true, {"A", "A1", "A2", "B"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.prioritize ? "prioritized" : "in order");
        queue->SetPrioritizeNewMessages(c.prioritize);
        // Both messages are queued before the flush, so B is already waiting when A's handler
        // sends its two.
        queue->PushStringArgument("onBounce");
        queue->PushStringArgument("A");
        queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent);
        queue->PushStringArgument("onBounce");
        queue->PushStringArgument("B");
        queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent);
        EXPECT_EQ(Flushed(), c.order);
        EXPECT_EQ(queue->GetRecords().GetSize(), 0u);
    }
}

TEST_F(MessageQueueTest, TheLimitOfNewMessagesPerFlush)
{
    const std::string limitWarning =
        "New messages limit per frame reached, delaying some messages to next frame";
    // Each handler sends the next: the first record and 512 new ones go, the 513th waits.
    Send(user, MessageQueue::kKindUserEvent, "onChain", {1.0f});
    Lines traced = Flushed();
    // The record present at the start does not count against the limit: 1 + 512 = 513. The handler
    // of number 513 has sent number 514, which stays in the queue.
    ASSERT_EQ(traced.size(), 513u);
    EXPECT_EQ(traced.back(), "chain 513");
    EXPECT_EQ(log.warnings, Lines{limitWarning});
    traced = Flushed();
    // Number 514 now counts as an old record, so this flush again delivers one old record and 512
    // new ones, 514 to 1026.
    ASSERT_EQ(traced.size(), 513u);
    EXPECT_EQ(traced.front(), "chain 514") << "the rest comes in the next flush";

    // With the limit 0 every flush logs it, an empty one too, and only old records go.
    queue->Clear();
    queue->SetMaxNewMessagesPerFlush(0);
    log.Clear();
    Send(user, MessageQueue::kKindUserEvent, "onChain", {1.0f});
    // "chain 1" was there before the flush and goes; the "chain 2" it sends is new and has to
    // wait. In the second flush "chain 2" is the old record and "chain 3" waits, until Clear
    // removes it.
    EXPECT_EQ(Flushed(), (Lines{"chain 1"}));
    EXPECT_EQ(Flushed(), (Lines{"chain 2"}));
    queue->Clear();
    EXPECT_EQ(Flushed(), Lines{});
    // One warning for each of the three flushes, the last of which had nothing to deliver.
    EXPECT_EQ(log.warnings, (Lines{limitWarning, limitWarning, limitWarning}));
}

TEST_F(MessageQueueTest, EightNestedFlushesWorkAndANinthIsRefused)
{
    // The handler for n runs in flush level n, because each one sends n + 1 and flushes before it
    // returns. Eight levels are therefore open when n = 8 asks for a ninth.
    queue->PushStringArgument("onNest");
    queue->PushNumberArgument(1.0f);
    queue->PushStringArgument("s1");
    queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent);
    Lines expected;
    for (int n = 1; n <= 8; ++n)
        expected.push_back("in " + std::to_string(n) + " s" + std::to_string(n));
    // The eighth level's flush is refused; its loop then delivers the ninth message itself.
    expected.insert(expected.end(), {"out 8 s8", "in 9 s9", "out 9 s9"});
    // The outer handlers finish from the inside out, after level 8 has emptied the queue.
    for (int n = 7; n >= 1; --n)
        expected.push_back("out " + std::to_string(n) + " s" + std::to_string(n));
    EXPECT_EQ(Flushed(), expected) << "each level keeps its own name and arguments";
    // Logged once: only the handler for n = 8 asks for a flush too many, since n = 9 neither sends
    // nor flushes.
    EXPECT_EQ(log.warnings, Lines{"Too many recursive events flushing calls (max 8), ignored."});
    EXPECT_FALSE(queue->IsFlushing());
    EXPECT_EQ(queue->GetRecords().GetSize(), 0u);
}

TEST_F(MessageQueueTest, NestedFlushesShareOneLimitOfNewMessages)
{
    // Counts this one message instead of comparing the whole log, because these handlers also run
    // into the nesting limit, which logs a warning of its own.
    const auto limitWarnings = [this]()
    {
        return std::count(log.warnings.begin(), log.warnings.end(),
                          "New messages limit per frame reached, delaying some messages to next frame");
    };
    // Each handler sends itself and flushes. The whole flush, its eight levels together,
    // delivers the record present at its start and the 512 new ones it allows; the levels
    // stop at the limit instead of each allowing more.
    Send(user, MessageQueue::kKindUserEvent, "onSpin");
    // Every handler leaves one more record, so only the limit can end this flush. With a limit per
    // level, the number of calls would depend on how deep the levels go.
    EXPECT_EQ(Flushed().size(), 1u + 512u);
    EXPECT_FALSE(queue->IsFlushing());
    EXPECT_NE(queue->GetRecords().GetSize(), 0u) << "the next record waits for the next flush";
    EXPECT_EQ(limitWarnings(), 1) << "once for the whole flush";
    // The record left over is the old one of this flush, and 512 new ones follow it.
    EXPECT_EQ(Flushed().size(), 1u + 512u) << "and the next flush has the whole limit again";

    // Each handler sends itself twice and flushes: every level finds more records at its
    // start than the one above it. The whole flush still ends after the same count.
    queue->Clear();
    // The warnings of the two flushes above are dropped, so that the count of 1 below belongs to
    // this flush.
    log.Clear();
    Send(user, MessageQueue::kKindUserEvent, "onFork");
    // Each call leaves two records, so a nested flush that took the records at its own start as
    // old would let ever more through. 513 calls also stay far below the handler's own stop at
    // 20,000.
    EXPECT_EQ(Flushed().size(), 1u + 512u);
    EXPECT_FALSE(queue->IsFlushing());
    EXPECT_EQ(limitWarnings(), 1);
}

TEST_F(MessageQueueTest, AnArgumentBeyond255IsDropped)
{
    queue->PushStringArgument("onMany");
    // With the name this makes 256 arguments. The last number, 254, is the one dropped; 0 to 253
    // stay.
    for (int i = 0; i < 255; ++i)
        queue->PushNumberArgument(f32(i));
    EXPECT_EQ(log.warnings, Lines{"Too many message arguments (max 255)"});
    // The argument too many costs only itself: the record is still complete and can be sent.
    EXPECT_TRUE(queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent));
    EXPECT_EQ(Flushed(), (Lines{"many 254"})) << "the name and 254 arguments";
}

TEST_F(MessageQueueTest, EveryArgumentCountReachesTheHandlerWhole)
{
    // Around the stack room a call starts with, where the call stops asking for more, and
    // with object arguments that take a handle each.
    for (int count : {0, 1, 11, 12, 13, 17, 18, 19, 20, 21, 22, 40})
    {
        // Both kinds trace the same count, so an argument lost or added through the handles of the
        // objects would show as a difference.
        for (bool objects : {false, true})
        {
            queue->PushStringArgument("onMany");
            for (int i = 0; i < count; ++i)
            {
                if (objects)
                    queue->PushObjectArgument(object);
                else
                    queue->PushNumberArgument(f32(i));
            }
            ASSERT_TRUE(queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent));
            EXPECT_EQ(Flushed(), (Lines{"many " + std::to_string(count)}))
                << count << (objects ? " objects" : " numbers");
        }
    }
    // Checked once at the end, for all the counts with numbers and with objects together.
    EXPECT_EQ(log.warnings, Lines{});
}

TEST_F(MessageQueueTest, MessagesThatFindNoInstanceAreSkipped)
{
    Object *aiLess = NewObject();
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    struct Case
    {
        const char *what;
        // The closures refer to the locals above by reference, so scene, aiLess and longName have
        // to outlive the loop. Undo restores what send changed on the shared object or instance.
        std::function<void()> send;
        std::function<void()> undo;
    };
    const std::string longName(300, 'n');
    const Case cases[] = {
        {"a model the object lacks",
         [&]
         {
             // Written out because Send() addresses the model "Box", and this case needs a name
             // the object has no instance for.
             queue->PushStringArgument("onHit");
             queue->SendMessage(object, "Nobody", MessageQueue::kKindObjectEvent);
         },
         [] {}},
        {"an object without AI", [&] { Send(aiLess, MessageQueue::kKindObjectEvent, "onHit"); }, [] {}},
        {"an inactive object",
         [&]
         {
             object->state &= ~Object::kStateActive;
             Send(object, MessageQueue::kKindObjectEvent, "onHit");
         },
         [&] { object->state |= Object::kStateActive; }},
        {"an inactive instance",
         [&]
         {
             objectBox->flags &= ~AIModelInstance::kFlagActive;
             Send(object, MessageQueue::kKindObjectEvent, "onHit");
         },
         [&] { objectBox->flags |= AIModelInstance::kFlagActive; }},
        {"an event for the users of a scene", [&] { Send(scene, MessageQueue::kKindSceneEvent, "onHit"); },
         [] {}},
        {"a handler that fails", [&] { Send(user, MessageQueue::kKindUserEvent, "onFail"); }, [] {}},
        {"a name longer than the name buffer",
         [&] { Send(user, MessageQueue::kKindUserEvent, longName.c_str()); }, [] {}},
        {"a record without arguments", [&] { queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent); },
         [] {}},
        {"an unknown user", [&] { Send(nullptr, MessageQueue::kKindUserEvent, "onHit"); }, [] {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        c.send();
        // A valid message follows each case in the same flush. It proves that a skipped record is
        // stepped over by its whole length and does not end the flush.
        Send(user, MessageQueue::kKindUserEvent, "onHit", {1.0f});
        EXPECT_EQ(Flushed(), (Lines{"onHit 1 nil nil"})) << "the following message goes";
        // Undone only after the flush, so the object or instance is inactive both when the message
        // is sent and when it would be delivered.
        c.undo();
    }
    // The log is not cleared between the cases, so this also shows that the other skips are
    // silent.
    EXPECT_EQ(log.warnings.size(), 2u) << "the failed handler and the long name";

    // An inactive object with flag 0x8000 still receives its messages.
    object->state &= ~Object::kStateActive;
    object->flags |= Object::kFlagEventsWhileInactive;
    Send(object, MessageQueue::kKindObjectEvent, "onHit", {2.0f});
    EXPECT_EQ(Flushed(), (Lines{"onHit 2 nil nil"}));
    scene->Release();
}

TEST_F(MessageQueueTest, ADestroyedObjectIsNeitherTargetNorArgument)
{
    Object *doomed = NewObject();
    ASSERT_TRUE(doomed->CreateAIController());
    // The doomed object gets a working "Box" instance of its own, so its event would be handled if
    // it stayed alive. Its absence from the trace then comes from the destruction alone.
    AIController::Of(doomed)->AddInstance(userBox->model)->flags |= AIModelInstance::kFlagInitialised;
    Send(doomed, MessageQueue::kKindObjectEvent, "onHit", {1.0f});
    queue->PushStringArgument("onHit");
    // The first object pushed in this test, so it gets token 1, which is looked up below.
    queue->PushObjectArgument(doomed);
    queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent);
    // One parked by a paused scene and one delayed carry it too.
    queue->PushStringArgument("onHit");
    queue->PushObjectArgument(doomed);
    queue->SendMessage(object, "Box", MessageQueue::kKindObjectEvent);
    queue->PushStringArgument("onHit");
    queue->PushObjectArgument(doomed);
    queue->PostMessage(user, "Box", MessageQueue::kKindUserEvent, 0.1f);
    Buffer parked;
    // Takes out both object messages, the doomed object's own event and the one for the other
    // object. The user's event stays queued and the posted one stays delayed, so the destruction
    // meets records in three places.
    ASSERT_TRUE(queue->ExtractObjectMessages(parked));

    // Read before the destruction, since the pointer may not be used afterwards.
    const u32 id = doomed->GetID();
    ASSERT_TRUE(game->DestroyRuntimeObject(id, false, false));
    EXPECT_EQ(queue->FindTokenObject(1), nullptr);
    queue->PostRecords(parked);
    // 0.2 s is more than the 0.1 s delay, and the parked records come back as well, so all the
    // remaining messages go in this one frame. The doomed object's own event would have traced
    // "onHit 1 nil nil".
    EXPECT_EQ(Frame(0.2f), (Lines{"onHit nil nil nil", "onHit nil nil nil", "onHit nil nil nil"}))
        << "its own event is skipped; it arrives as nil";

    // A new object gets a new token; unknown tokens read as nil.
    Object *other = NewObject();
    queue->PushStringArgument("onHit");
    queue->PushObjectArgument(other);
    queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent);
    EXPECT_EQ(queue->FindTokenObject(2), other);
    EXPECT_EQ(queue->FindTokenObject(3), nullptr);
    EXPECT_EQ(queue->FindTokenObject(0), nullptr);
}

TEST_F(MessageQueueTest, StateChangesAndVariableSetsReachTheirInstances)
{
    // For a state change the first argument is the state's name instead of a handler's. The event
    // behind it shows that both kinds keep their order in the queue.
    Send(user, MessageQueue::kKindUserStateChange, "S");
    Send(user, MessageQueue::kKindUserEvent, "onHit", {1.0f});
    EXPECT_EQ(Flushed(), (Lines{"S.onEnter", "onHit 1 nil nil"})) << "in order";
    EXPECT_STREQ(userBox->GetStateName(), "S");

    // Variable sets come from peers: every tag, integers becoming numbers.
    struct Case
    {
        const char *variable;
        std::string value;
        AIVariable expected;
    };
    // Integers are little-endian and their tag decides the sign: the bytes FE FF are 0xFFFE, which
    // is -2 as S16 and 65534 as U16. The single byte FF is -1 or 255 in the same way.
    const Case cases[] = {
        {"number", std::string{char(MessageQueue::kTagS8), '\xFF'}, Number(-1.0f)},
        {"number", std::string{char(MessageQueue::kTagU8), '\xFF'}, Number(255.0f)},
        {"number", std::string{char(MessageQueue::kTagS16), '\xFE', '\xFF'}, Number(-2.0f)},
        {"number", std::string{char(MessageQueue::kTagU16), '\xFE', '\xFF'}, Number(65534.0f)},
        {"number", char(MessageQueue::kTagS32) + Word(0xFFFFFFFDu), Number(-3.0f)},
        {"number", char(MessageQueue::kTagU32) + Word(70000), Number(70000.0f)},
        {"number", NumberArgument(2.5f), Number(2.5f)},
        {"number", BooleanArgument(true), Boolean(true)},
        {"text", StringArgument("new"), Text("new")},
        {"text", ObjectArgument(1), AIVariable()},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.value);
        for (AIModelInstance *instance : {userBox, objectBox})
        {
            const bool toUser = instance == userBox;
            // A user record carries one target word, an object record two, with the scene word
            // first. Each value is sent to both instances because the two kinds are separate.
            const std::string record =
                Record(toUser ? MessageQueue::kKindUserVariableSet : MessageQueue::kKindObjectVariableSet,
                       toUser ? UserTarget() : Word(0) + Word(object->GetID()), "Box",
                       {StringArgument(c.variable), c.value});
            ASSERT_EQ(
                queue->AppendOutsideRecords(reinterpret_cast<const u8 *>(record.data()), u32(record.size())),
                1u);
            queue->Flush();
            AIVariable expected;
            expected.Copy(c.expected);
            // A token from outside names no object here, and the variable then holds an object
            // that is null instead of nil. The table writes this as an empty AIVariable and it is
            // turned into that form here.
            if (expected.type == AIVariable::kTypeNil)
                expected.SetObject(nullptr);
            EXPECT_TRUE(Variable(instance, c.variable).Equals(expected)) << (toUser ? "user" : "object");
        }
    }
    // An unknown variable changes nothing.
    const std::string record = Record(MessageQueue::kKindUserVariableSet, UserTarget(), "Box",
                                      {StringArgument("none"), NumberArgument(1)});
    queue->AppendOutsideRecords(reinterpret_cast<const u8 *>(record.data()), u32(record.size()));
    queue->Flush();
    // Still just "number" and "text": a set for an unknown name must not create the variable.
    EXPECT_EQ(userBox->variables.count, 2u);
}

TEST_F(MessageQueueTest, TheHookSeesEveryRecordFirst)
{
    struct Seen
    {
        std::vector<u32> offsets;
        // Counts from 1: the call with this number returns 1 and keeps the record from its
        // handler. With 0 no call matches, because the size is compared after the push.
        u32 take = 0;
    } seen;
    queue->SetHook(
        [](MessageQueue *, u32 record, void *user)
        {
            Seen *s = static_cast<Seen *>(user);
            s->offsets.push_back(record);
            return s->offsets.size() == s->take ? 1 : 0;
        },
        &seen);
    for (f32 n : {1.0f, 2.0f, 3.0f})
        Send(user, MessageQueue::kKindUserEvent, "onHit", {n});
    // The three records differ only in the value of a number, so they are equally long and a third
    // of the buffer is one record.
    const u32 recordSize = queue->GetRecords().GetSize() / 3;
    seen.take = 2;
    EXPECT_EQ(Flushed(), (Lines{"onHit 1 nil nil", "onHit 3 nil nil"}));
    // The offsets keep growing by one record, so delivered records stay in the buffer while the
    // flush runs. The record taken by the hook is still stepped over.
    EXPECT_EQ(seen.offsets, (std::vector<u32>{0, recordSize, 2 * recordSize}));

    queue->SetHook([](MessageQueue *, u32, void *) { return 1; }, nullptr);
    Send(user, MessageQueue::kKindUserEvent, "onHit", {1.0f});
    EXPECT_EQ(Flushed(), Lines{});
    queue->SetHook(nullptr, nullptr);
    Send(user, MessageQueue::kKindUserEvent, "onHit", {4.0f});
    EXPECT_EQ(Flushed(), (Lines{"onHit 4 nil nil"}));
}

// The hook runs with the read position past its record: a flush it starts (as a host handler
// that delivers does) begins behind the record, and what it sends comes after the record.
TEST_F(MessageQueueTest, AHookThatFlushesOrSendsLeavesItsRecordToItsHandler)
{
    struct Context
    {
        MessageQueue *queue;
        const void *target;
        std::vector<u32> seen;
        bool flush;
        bool send;
    };
    // The lambda captures nothing, so it can serve as a plain function pointer; everything it
    // needs comes through the context.
    const auto hook = [](MessageQueue *q, u32 record, void *user)
    {
        Context *c = static_cast<Context *>(user);
        c->seen.push_back(record);
        // Only the first call sends. The message sent passes through the hook as well, so sending
        // on every call would never come to an end.
        if (c->send && c->seen.size() == 1)
        {
            q->PushStringArgument("onHit");
            q->PushNumberArgument(9.0f);
            q->SendMessage(c->target, "Box", MessageQueue::kKindUserEvent);
        }
        if (c->flush)
            q->Flush();
        return 0;
    };
    struct Case
    {
        const char *what;
        bool flush;
        bool send;
        bool prioritize;
        Lines handled;
        u32 hookCalls;
    };
    // When flushing, the hook of record 1 starts a flush that meets record 2, whose hook starts
    // one that meets record 3. The handlers run as these return: 3, 2, 1. When sending, the new
    // record has a hook call of its own, which makes 4.
    const Case cases[] = {
        // Each nested level delivers the records behind its own, then its own record.
        {"flushing", true, false, false, {"onHit 3 nil nil", "onHit 2 nil nil", "onHit 1 nil nil"}, 3},
        {"sending, prioritized",
         false,
         true,
         true,
         {"onHit 1 nil nil", "onHit 9 nil nil", "onHit 2 nil nil", "onHit 3 nil nil"},
         4},
        {"sending",
         false,
         true,
         false,
         {"onHit 1 nil nil", "onHit 2 nil nil", "onHit 3 nil nil", "onHit 9 nil nil"},
         4},
    };
    for (const Case &c : cases)
    {
        Context context = {queue, user, {}, c.flush, c.send};
        queue->SetPrioritizeNewMessages(c.prioritize);
        queue->SetHook(hook, &context);
        for (f32 n : {1.0f, 2.0f, 3.0f})
            Send(user, MessageQueue::kKindUserEvent, "onHit", {n});
        log.Clear();
        EXPECT_EQ(Flushed(), c.handled) << c.what;
        EXPECT_EQ(context.seen.size(), c.hookCalls) << c.what;
        EXPECT_EQ(log.warnings, Lines{}) << c.what;
        EXPECT_EQ(queue->GetRecords().GetSize(), 0u) << c.what;
        // The hook holds a pointer to the context, which ends with this pass of the loop, so it
        // has to be removed before then.
        queue->SetHook(nullptr, nullptr);
    }
    queue->SetPrioritizeNewMessages(false);
}

TEST_F(MessageQueueTest, ParkedMessagesComeBackAFrameAfterTheyArePosted)
{
    // (Refused while a flush runs: the scene's tests of parking show it.)
    Send(object, MessageQueue::kKindObjectEvent, "onHit", {1.0f});
    Send(user, MessageQueue::kKindUserEvent, "onHit", {2.0f});
    Buffer parked;
    // Takes only the records addressed to objects out of the queue; the user's message is
    // delivered by the next flush as usual.
    ASSERT_TRUE(queue->ExtractObjectMessages(parked));
    EXPECT_EQ(Flushed(), (Lines{"onHit 2 nil nil"})) << "user messages stay";
    // Empties the buffer it is given, so the same messages cannot be posted twice. The records
    // return as delayed ones: a flush alone does not deliver them, some time has to pass first.
    queue->PostRecords(parked);
    EXPECT_EQ(parked.GetSize(), 0u);
    EXPECT_EQ(Flushed(), Lines{});
    EXPECT_EQ(Frame(0.1f), (Lines{"onHit 1 nil nil"}));
}

TEST_F(MessageQueueTest, AUserIDChangeRetargetsUserAndSceneRecords)
{
    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    const void *targets[] = {user, object, scene};
    const u8 kinds[] = {MessageQueue::kKindUserEvent, MessageQueue::kKindObjectEvent,
                        MessageQueue::kKindSceneEvent};
    for (u32 i = 0; i < 3; ++i)
    {
        // Each target gets one record in the queue and one delayed, because an ID change has to
        // reach both places.
        Send(targets[i], kinds[i], "onHit");
        queue->PushStringArgument("onHit");
        queue->PostMessage(targets[i], "Box", kinds[i], 1.0f);
    }
    const u32 sceneID = scene->GetID();
    queue->ReplaceUserID(7, 9);
    // Scene records carry an ID in the same place as user records and are replaced through the
    // same call. The object records must come out unchanged.
    queue->ReplaceUserID(sceneID, 11);
    // Makes the delayed records due, so they join the queue behind the others and lose their
    // delay. One comparison then covers both rounds.
    queue->AdvanceDelayed(2.0f);
    std::string expected;
    for (u32 round = 0; round < 2; ++round)
        expected += Record(kinds[0], Word(9), "Box", {StringArgument("onHit")}) +
                    Record(kinds[1], Word(0) + Word(object->GetID()), "Box", {StringArgument("onHit")}) +
                    Record(kinds[2], Word(11), "Box", {StringArgument("onHit")});
    EXPECT_EQ(Bytes(queue->GetRecords()), expected);
    scene->Release();
}

TEST_F(MessageQueueTest, RecordsFromOutsideAreCheckedAtTheBorder)
{
    const std::string good = Record(MessageQueue::kKindUserEvent, UserTarget(), "Box",
                                    {StringArgument("onHit"), NumberArgument(1.0f), ObjectArgument(1)});
    // Kind and target only. The size word is put in front by the helpers below, once the rest of
    // the record is known.
    const std::string head = std::string(1, char(MessageQueue::kKindUserEvent)) + UserTarget();
    // A record written out with the size word it claims.
    auto claimed = [](u16 size, const std::string &rest) {
        // The size is written low byte first and need not match the rest. sized() gives the true
        // length, claimed() any other.
        return std::string{char(size), char(size >> 8)} + rest;
    };
    auto sized = [&](const std::string &rest) { return claimed(u16(rest.size()), rest); };
    struct Case
    {
        const char *what;
        std::string record;
        const char *warning;
    };
    // In each case the size word is right and one rule inside the record is broken, so the walk
    // can still find the record that follows.
    const Case cases[] = {
        {"no argument", sized(head + Name("Box") + char(0)), "no argument"},
        {"a model name past the end", sized(head + Word(200) + "Box"), "model name beyond the record"},
        {"a model name without its NUL", sized(head + Word(3) + "Box" + char(1) + StringArgument("onHit")),
         "model name without its end"},
        {"a first argument that is no name", sized(head + Name("Box") + char(1) + NumberArgument(1)),
         "first argument is no name"},
        {"a string past the end",
         sized(head + Name("Box") + char(2) + StringArgument("onHit") + char(MessageQueue::kTagString) +
               Word(90)),
         "string beyond the record"},
        {"a string without its NUL",
         sized(head + Name("Box") + char(1) + char(MessageQueue::kTagString) + Word(2) + "ab"),
         "string without its end"},
        {"an unknown tag", sized(head + Name("Box") + char(2) + StringArgument("onHit") + char(11) + Word(1)),
         "unknown argument tag"},
        {"a number cut short",
         sized(head + Name("Box") + char(2) + StringArgument("onHit") + char(MessageQueue::kTagNumber) +
               "ab"),
         "argument beyond the record"},
        {"more arguments counted than present", sized(head + Name("Box") + char(3) + StringArgument("onHit")),
         "argument beyond the record"},
        {"an object record without its object word", sized(std::string(1, char(1)) + Word(0) + "x"),
         "no room for the kind and target"},
        {"no kind", sized(""), "no room for the kind and target"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        // The bad record sits between two good ones. Both being accepted shows that a refusal
        // drops one record and leaves its neighbours alone.
        const std::string bytes = good + c.record + good;
        EXPECT_EQ(queue->AppendOutsideRecords(reinterpret_cast<const u8 *>(bytes.data()), u32(bytes.size())),
                  2u);
        EXPECT_EQ(log.warnings, Lines{std::string("Refused message record from outside: ") + c.warning});
        EXPECT_TRUE(log.Logged(kLogScripting, log.warnings[0]));
        // The object token of a peer names nothing here: it arrives as nil.
        EXPECT_EQ(Flushed(), (Lines{"onHit 1 nil nil", "onHit 1 nil nil"}));
    }
    // A size word beyond the bytes given ends the walk: nothing behind it can be found.
    log.Clear();
    // The size word claims 500 bytes, more than are left. The good record behind it is lost too,
    // because its start can only be found through that size.
    const std::string cut = good + claimed(500, head) + good;
    EXPECT_EQ(queue->AppendOutsideRecords(reinterpret_cast<const u8 *>(cut.data()), u32(cut.size())), 1u);
    EXPECT_EQ(log.warnings, Lines{"Refused message record from outside: size beyond the bytes given"});
    // A single byte at the end is too short even for a size word, so only the record before it
    // counts.
    const std::string odd = good + "x";
    EXPECT_EQ(queue->AppendOutsideRecords(reinterpret_cast<const u8 *>(odd.data()), u32(odd.size())), 1u);
    EXPECT_EQ(queue->AppendOutsideRecords(nullptr, 10), 0u);
    // One record each from the two cut inputs; the null input added none.
    EXPECT_EQ(Flushed().size(), 2u);

    // Whatever sits in the buffer, the flush reads only the record it decodes.
    const std::string hostile[] = {
        claimed(500, head),
        sized(head + Name("Box") + char(200) + StringArgument("onHit") + char(MessageQueue::kTagString) +
              Word(9)),
        sized(head + Word(0xFFFFFFFFu)),
        sized(head + Name("Box") + char(2) + char(MessageQueue::kTagString) + Word(0xFFFFFFF0u)),
    };
    for (const std::string &record : hostile)
    {
        queue->GetRecords().Append(u32(record.size()), record.data());
        // The flush reports success and leaves the buffer empty, so a record that cannot be
        // decoded is dropped and does not block the ones that come later.
        EXPECT_TRUE(queue->Flush());
        EXPECT_EQ(queue->GetRecords().GetSize(), 0u);
    }
}

TEST_F(MessageQueueTest, AUserAIRunsItsMessagesInTheGameFrame)
{
    // onInit sends an event and posts a state change; the first frame's flush has run by
    // then, so the event goes in the second frame and the state half a second later.
    AIModel *model = NewModel("Pinger");
    AddHandler(model, "onInit", "this.sendEvent ( 'onPing', 1 ) this.postStateChange ( 0.5, 'S' )");
    AddHandler(model, "onPing", "trace ( 'ping', n )", 0, "n");
    // The last frame also runs the AI update after the state is entered, so loop and leave are
    // left empty and only "S.onEnter" is expected in the trace.
    AddState(model, "S", AIModelState::kEmptyOnLoop | AIModelState::kEmptyOnLeave);
    // Removes the "Box" instance as well, so userBox may not be used from here on.
    user->GetAIController()->RemoveAllInstances();
    // Added without the initialised flag, so that the first frame's AI update runs onInit.
    user->GetAIController()->AddInstance(model);
    model->Release();
    // onInit runs in the update at the end of this frame, so the 0.5 s start counting with the
    // next one. Four frames of 0.125 bring exactly 0.5, which is not yet past the delay; the fifth
    // brings 0.625 and the state change goes.
    EXPECT_EQ(Frame(0.125f), Lines{});
    EXPECT_EQ(Frame(0.125f), (Lines{"ping 1"}));
    EXPECT_EQ(Frame(0.125f), Lines{});
    EXPECT_EQ(Frame(0.125f), Lines{});
    EXPECT_EQ(Frame(0.125f), Lines{}) << "0.5 s have passed, not more";
    EXPECT_EQ(Frame(0.125f), (Lines{"S.onEnter"}));
}
