// GameManager host calls: the user event record, the two posted-event buffers, native
// message handlers fed from the queue's records, and queued HUD action calls.
#include "ClientCore/Engine/GameManager.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIGameFixture.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace
{
QelX::AIVariable HostNumber(f32 value)
{
    // Zeroing first gives the fields that the setter leaves alone a known value. The two helpers
    // below rely on the same start.
    QelX::AIVariable v = {};
    v.SetNumberValue(value);
    return v;
}

QelX::AIVariable HostText(const char *value)
{
    // A null text is handed to the setter unchanged, which the record test uses to post a string
    // that has no bytes.
    QelX::AIVariable v = {};
    v.SetStringValue(value);
    return v;
}

QelX::AIVariable HostBoolean(bool value)
{
    QelX::AIVariable v = {};
    v.SetBooleanValue(value);
    return v;
}

// Copies by size rather than up to a terminator, because the records are full of zero bytes: the
// size word 27 00 would otherwise cut the text after one character.
std::string Bytes(const Buffer &buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer.GetData()), buffer.GetSize());
}

// Lays the value out low byte first, the order the records use: 6 becomes 06 00 00 00. The braces
// build a string of exactly four characters, zeros included.
std::string WordBytes(u32 value)
{
    return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// Takes the float's bit pattern through memcpy, not its numeric value: 3.0f has the bits
// 0x40400000 and so gives 00 00 40 40.
std::string FloatBytes(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return WordBytes(bits);
}

// What a native handler saw, one entry per call.
struct HandlerCall
{
    void *user;
    std::vector<std::string> args;
    // Every string argument pointed into the watched buffer.
    bool stringsInPlace;
};
// Filled by RecordCall, a free function with no access to the fixture, so the log has to live at
// file scope. It outlasts a test, and SetUp must empty it.
std::vector<HandlerCall> calls;
// While this is null, RecordCall makes no address check and stringsInPlace stays true, so that
// flag means something only in a test that sets the buffer.
const Buffer *watchedRecords = nullptr;

// Turns each argument into text while the call is still running, so the tests can compare after
// the argument array and its strings are gone. Numbers print with six decimals, 3.0f as
// "n3.000000", and a type other than number, string or boolean reads as "nil".
void RecordCall(u8 count, QelX::AIVariable *args, void *user)
{
    HandlerCall call = {user, {}, true};
    for (u32 i = 0; i < count; ++i)
    {
        const QelX::AIVariable &a = args[i];
        if (a.type == QelX::AIVariable::kTypeString && watchedRecords)
        {
            // The start address is fetched on each check, since a buffer that grows can move its
            // bytes.
            const char *start = reinterpret_cast<const char *>(watchedRecords->GetData());
            // The flag begins true and is only ever narrowed: one string outside the buffer makes
            // it false for the whole call.
            call.stringsInPlace &=
                a.stringValue >= start && a.stringValue < start + watchedRecords->GetSize();
        }
        if (a.type == QelX::AIVariable::kTypeNumber)
            call.args.push_back("n" + std::to_string(a.numberValue));
        else if (a.type == QelX::AIVariable::kTypeString)
            call.args.push_back("s" + std::string(a.stringValue));
        else if (a.type == QelX::AIVariable::kTypeBoolean)
            call.args.push_back(a.booleanValue ? "true" : "false");
        else
            call.args.push_back("nil");
    }
    calls.push_back(call);
}

class GameManagerHostCallsTest : public AIGameFixture
{
  protected:
    void SetUp() override
    {
        AIGameFixture::SetUp();
        // Both globals carry over from the test before, so a leftover call would upset the counts
        // and a leftover pointer would name the queue of an earlier game.
        calls.clear();
        watchedRecords = nullptr;
    }
    void TearDown() override
    {
        // Goes before the base teardown, so that a manager still bound lets go of the game while
        // the fixture's game is there.
        delete manager;
        AIGameFixture::TearDown();
    }
    // The default user's HUD tree, with the game bound.
    HUDTree *BindTree()
    {
        manager->SetGame(game, String("file:///p/QelMain.qmk"));
        // The user is looked up only after binding, because binding restarts the game and creates
        // its default user anew; a player fetched earlier must not be used here. The result is
        // null when there is no such user.
        GamePlayer *user = game->GetPlayer(game->GetDefaultUserID());
        return user ? user->GetHUDTree() : nullptr;
    }
    // Each call argument as a text: "s<text>", "n<number>", "b<0 or 1>".
    static std::vector<std::string> Arguments(const HUDAction *action)
    {
        std::vector<std::string> texts;
        for (u32 i = 0; i < action->GetCallArgumentCount(); ++i)
        {
            const HUDActionArgument &a = action->GetCallArgument(i);
            // A call argument holds raw bytes, and its type decides how they are read: as a
            // terminated text, as one f32, or as a single byte for a boolean. An argument of
            // another type adds nothing, so it shows up as a list that is too short.
            const char *bytes = reinterpret_cast<const char *>(a.value.GetData());
            if (a.type == kHUDArgumentString)
                texts.push_back("s" + std::string(bytes));
            else if (a.type == kHUDArgumentNumber)
                texts.push_back("n" + std::to_string(*reinterpret_cast<const f32 *>(bytes)));
            else if (a.type == kHUDArgumentBoolean)
                texts.push_back("b" + std::to_string(int(bytes[0])));
        }
        return texts;
    }
    // The records that reached the game's queue so far.
    std::string Queued() { return Bytes(game->GetMessageQueue()->GetRecords()); }

    // Each test gets its own manager, and it starts unbound. A test that wants events delivered or
    // calls run has to bind the game first.
    GameManager *manager = new GameManager();
};
} // namespace

TEST_F(GameManagerHostCallsTest, UserEventRecordByteForByte)
{
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    // The count byte covers the handler's name as well as the arguments: the name, 3.0 and "x"
    // make 3, with the nil left out.
    const QelX::AIVariable args[] = {HostNumber(3.0f), QelX::AIVariable{}, HostText("x")};
    ASSERT_TRUE(manager->PostUserEvent(7, "Model", "onHit", 3, args));
    // One flush serves one of the two buffers, so a pair of them delivers the event whichever
    // buffer took it.
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    // The nil argument is left out and not counted.
    const std::string expected = std::string("\x27\x00", 2) + "\x11" + WordBytes(7) + WordBytes(6) +
                                 std::string("Model\0", 6) + "\x03" + "\x09" + WordBytes(6) +
                                 std::string("onHit\0", 6) + "\x08" + FloatBytes(3.0f) + "\x09" +
                                 WordBytes(2) + std::string("x\0", 2);
    // The size word does not count itself: 0x27 is 39, and with its own 2 bytes the record takes
    // 41.
    EXPECT_EQ(expected.size(), 41u);
    EXPECT_EQ(Queued(), expected);

    // Booleans are one byte; a null text is a string of length 0 without bytes.
    const QelX::AIVariable more[] = {HostBoolean(true), HostText(nullptr)};
    // A missing handler name is accepted and written as a string of length 0, whereas a missing
    // model name is refused. The size word is 0x18, or 24: 12 bytes up to the count, 5 for the
    // name, 2 for the boolean and 5 for the null text.
    ASSERT_TRUE(manager->PostUserEvent(1, "M", nullptr, 2, more));
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    const std::string second = std::string("\x18\x00", 2) + "\x11" + WordBytes(1) + WordBytes(2) +
                               std::string("M\0", 2) + "\x03" + "\x09" + WordBytes(0) + "\x01\x01" + "\x09" +
                               WordBytes(0);
    EXPECT_EQ(Queued(), expected + second);
}

TEST_F(GameManagerHostCallsTest, PostedEventsWaitForABoundGameAndOneBufferGoesPerFlush)
{
    const QelX::AIVariable arg = HostNumber(1.0f);
    // Unbound: nothing moves and the selector stays, so the bytes wait for the next game.
    ASSERT_TRUE(manager->PostUserEvent(1, "A", "onA", 1, &arg));
    manager->FlushPostedEvents();
    EXPECT_NE(manager->GetPostedEventBytes(), 0u);

    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    // Measured after binding, which shows that SetGame keeps events posted while no game was
    // bound.
    const size_t recordSize = manager->GetPostedEventBytes();
    // New events went to A; the first flush looks at B, the second hands A over.
    manager->FlushPostedEvents();
    // Had the unbound flush moved the selector, this flush would already have handed A over and
    // the queue would not be empty.
    EXPECT_EQ(Queued().size(), 0u);
    manager->FlushPostedEvents();
    EXPECT_EQ(Queued().size(), recordSize);
    // After one more flush B takes new events, and the next flush hands it over at once.
    manager->FlushPostedEvents();
    ASSERT_TRUE(manager->PostUserEvent(1, "A", "onA", 1, &arg));
    manager->FlushPostedEvents();
    // The game's queue is not flushed in this test, so its records add up: one from each of the
    // two posts.
    EXPECT_EQ(Queued().size(), 2 * recordSize);
    EXPECT_EQ(manager->GetPostedEventBytes(), 0u);
}

TEST_F(GameManagerHostCallsTest, AnEventTooLargeForItsSizeWordIsRefused)
{
    // The size word has 16 bits and ends at 65535, so a text of 70000 bytes cannot be described.
    // The event is refused whole, and nothing of it stays in the buffer.
    std::string big(70000, 'a');
    const QelX::AIVariable arg = HostText(big.c_str());
    EXPECT_FALSE(manager->PostUserEvent(1, "M", "onBig", 1, &arg));
    EXPECT_EQ(manager->GetPostedEventBytes(), 0u);
    // The model name is required even when there are no arguments to write.
    EXPECT_FALSE(manager->PostUserEvent(1, nullptr, "onX", 0, nullptr));
}

TEST_F(GameManagerHostCallsTest, HandlersSeeTheirEventsAndTheRecordStillGoesOn)
{
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    int first = 0, second = 0;
    // The address of a local serves as the user pointer, so the recorded call tells which of the
    // two registrations was used.
    EXPECT_TRUE(manager->AddMessageHandler("Model", "onHit", RecordCall, &first));
    EXPECT_FALSE(manager->AddMessageHandler("Model", "onHit", RecordCall, &second)) << "one handler a key";
    // The key is the two names joined without a separator: this is the same key.
    EXPECT_FALSE(manager->AddMessageHandler("Mode", "lonHit", RecordCall, &second));

    const QelX::AIVariable args[] = {HostNumber(3.0f), HostText("x"), HostBoolean(false)};
    ASSERT_TRUE(manager->PostUserEvent(1, "Model", "onHit", 3, args));
    ASSERT_TRUE(manager->PostUserEvent(1, "Other", "onHit", 1, args));
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    game->GetMessageQueue()->Flush();
    // Two events were delivered but only one call was made: "Other" with "onHit" forms a different
    // key, which has no handler.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user, &first);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"n3.000000", "sx", "false"}));
    EXPECT_EQ(Queued().size(), 0u) << "the records were delivered, not held back";

    // Removing the handler frees the key, so the registration that was refused above now succeeds
    // with the second user pointer.
    manager->RemoveMessageHandler("Model", "onHit");
    EXPECT_TRUE(manager->AddMessageHandler("Model", "onHit", RecordCall, &second));
    ASSERT_TRUE(manager->PostUserEvent(1, "Model", "onHit", 0, nullptr));
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    game->GetMessageQueue()->Flush();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].user, &second);
    EXPECT_TRUE(calls[1].args.empty());
}

// Writes records straight into the queue and calls OnQueuedMessage itself, because PostUserEvent
// would not produce these tags or broken lengths. The count in each case includes the handler's
// name, so 7 stands for six integers. Tags 2 to 7 are signed and unsigned integers of 1, 2 and 4
// bytes: FE reads as -2 under tag 2 and as 254 under tag 3.
TEST_F(GameManagerHostCallsTest, HandlerArgumentsOfEveryTagAndDamagedRecords)
{
    int user = 0;
    ASSERT_TRUE(manager->AddMessageHandler("M", "onE", RecordCall, &user));
    MessageQueue *queue = game->GetMessageQueue();
    struct Case
    {
        const char *what;
        std::string arguments;
        u8 count;
        std::vector<std::string> seen;
        bool called;
    } cases[] = {
        {"integers",
         std::string("\x02\xfe", 2) + "\x03\xfe" + std::string("\x04\x00\x80\x05\x00\x80", 6) + "\x06" +
             WordBytes(u32(-5)) + "\x07" + WordBytes(5),
         7,
         {"n-2.000000", "n254.000000", "n-32768.000000", "n32768.000000", "n-5.000000", "n5.000000"},
         true},
        {"object reference steps over", "\x0a" + WordBytes(9) + "\x01\x02", 3, {"nil", "true"}, true},
        {"count above the bytes", "\x08" + FloatBytes(1.5f), 5, {"n1.500000"}, true},
        {"unterminated text reads empty", "\x09" + WordBytes(2) + "ab", 2, {"s"}, true},
        {"unknown tag ends the arguments", "\x0b\x08" + FloatBytes(1.0f), 3, {}, true},
        {"no handler name", "", 0, {}, false},
    };
    for (const Case &c : cases)
    {
        calls.clear();
        // Size word aside, this is the layout PostUserEvent writes: tag, user, model name, count,
        // then the handler's name as the first counted value.
        const std::string body = "\x11" + WordBytes(0) + WordBytes(2) + std::string("M\0", 2) +
                                 char(c.count) + "\x09" + WordBytes(4) + std::string("onE\0", 4);
        // The name takes 9 bytes: its tag, a 4-byte length and "onE" with its terminator. With a
        // count of 0 they are cut off, so the record ends at the count byte, 12 bytes in all.
        std::string record = c.count ? body + c.arguments : body.substr(0, body.size() - 9);
        const u16 size = static_cast<u16>(record.size());
        record = std::string{char(size), char(size >> 8)} + record;
        Buffer &records = queue->GetRecords();
        records.SetSize(0);
        ASSERT_TRUE(records.Append(static_cast<u32>(record.size()), record.data()));
        // The result is 0 for each case, damaged or not, so it cannot be used to tell whether a
        // handler ran; the recorded calls show that.
        EXPECT_EQ(manager->OnQueuedMessage(queue, 0), 0) << c.what;
        ASSERT_EQ(calls.size(), c.called ? 1u : 0u) << c.what;
        if (c.called)
        {
            EXPECT_EQ(calls[0].args, c.seen) << c.what;
        }
    }
}

TEST_F(GameManagerHostCallsTest, QueuedActionCallsKeepUpToFourTexts)
{
    const char *const texts[4] = {"\"12\"", "12", "true", "abc"};
    EXPECT_FALSE(manager->QueueAction("", 1, texts));
    EXPECT_FALSE(manager->QueueAction(nullptr, 1, texts));
    // The array has four entries although the count says 6. QueueAction must stop at four, yet it
    // keeps the 6, and ProcessActionCalls applies the limit later.
    EXPECT_TRUE(manager->QueueAction("Fire", 6, texts));
    EXPECT_TRUE(manager->QueueAction("Two", 2, texts));
    ASSERT_EQ(manager->GetQueuedActionCount(), 2u);
    const ActionCallRequest &fire = manager->GetQueuedAction(0);
    EXPECT_STREQ(fire.name.GetBuffer(), "Fire");
    EXPECT_EQ(fire.argCount, 6u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_STREQ(fire.args[i].GetBuffer(), texts[i]);
    const ActionCallRequest &two = manager->GetQueuedAction(1);
    EXPECT_STREQ(two.args[1].GetBuffer(), "12");
    // Only as many texts as the count names are taken: the array has a third one, "true", but the
    // count was 2.
    EXPECT_TRUE(two.args[2].IsEmpty());

    // Unbinding the game drops the calls queued for it.
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    manager->SetGame(nullptr, String());
    EXPECT_EQ(manager->GetQueuedActionCount(), 0u);
}

TEST_F(GameManagerHostCallsTest, AtMost254EventArgumentsFitTheCountByte)
{
    std::vector<QelX::AIVariable> args(255, HostNumber(1.0f));
    // With the handler's name, 255 values make 256, one more than a byte can hold. The event is
    // refused with a warning.
    EXPECT_FALSE(manager->PostUserEvent(1, "M", "onMany", 255, args.data()));
    EXPECT_EQ(manager->GetPostedEventBytes(), 0u);
    EXPECT_EQ(log.warnings.size(), 1u);
    // A nil is left out: 254 values are written and the count byte says 255.
    args[100] = QelX::AIVariable{};
    ASSERT_TRUE(manager->PostUserEvent(1, "M", "onMany", 255, args.data()));
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    const std::string queued = Queued();
    // Size word 2, tag 1, user 4, name length 4, "M" with its terminator 2, count 1, then 12 for
    // "onMany" (tag, length and 7 bytes) and 5 for each number: 1296 bytes.
    ASSERT_EQ(queued.size(), 2 + 1 + 4 + 4 + 2 + 1 + 12 + 254 * 5u);
    // The count follows the 13 bytes of size word, tag, user, name length and name.
    EXPECT_EQ(u8(queued[13]), 255);
}

TEST_F(GameManagerHostCallsTest, TheNativeHandlerRunsAndThenTheModelsOwn)
{
    AIModel *model = NewModel("Model");
    AddHandler(model, "onHit", "trace ( 'onHit', n, s )", 0, "n, s");
    HUDTree *tree = BindTree();
    ASSERT_NE(tree, nullptr);
    // Starting the game made a new script state and left no game current; the host's
    // delivery makes it current as this does.
    lua_register(game->GetAIEngine()->GetLuaState(), "trace", Trace);
    GameContext::Get().SetCurrentGame(game);
    AIModelInstance *instance = game->GetCurrentPlayer()->GetAIController()->AddInstance(model);
    model->Release();
    ASSERT_NE(instance, nullptr);
    instance->flags |= AIModelInstance::kFlagInitialised;
    int user = 0;
    ASSERT_TRUE(manager->AddMessageHandler(
        "Model", "onHit",
        [](u8 count, QelX::AIVariable *args, void *user)
        {
            RecordCall(count, args, user);
            Traced().push_back("native");
        },
        &user));
    // Switches on the address check in RecordCall, so the call shows whether its text lies inside
    // the queue's buffer.
    watchedRecords = &game->GetMessageQueue()->GetRecords();

    const QelX::AIVariable args[] = {HostNumber(3.0f), HostText("x")};
    ASSERT_TRUE(manager->PostUserEvent(game->GetDefaultUserID(), "Model", "onHit", 2, args));
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    game->GetMessageQueue()->Flush();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user, &user);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"n3.000000", "sx"}));
    EXPECT_FALSE(calls[0].stringsInPlace)
        << "the texts are the handler's own: a delivery it makes may move the queue's bytes";
    // Both handlers write to the same trace, so this checks the order as well: the native one
    // first, and it does not keep the event from the model's script.
    EXPECT_EQ(Traced(), (std::vector<std::string>{"native", "onHit 3 x"}));
}

// Queued texts get their type only here: quotes force a string, so "12" in quotes stays text while
// a bare 12 becomes a number, true and false become booleans, and the rest are strings. The logged
// line shows the texts as they were queued, quotes included.
TEST_F(GameManagerHostCallsTest, ActionCallsTurnTheirTextsIntoCallArguments)
{
    HUDTree *tree = BindTree();
    ASSERT_NE(tree, nullptr);
    HUDAction *fire = tree->CreateAction("Fire");
    const struct
    {
        const char *what;
        u32 count;
        const char *texts[4];
        std::vector<std::string> arguments;
        const char *line;
    } cases[] = {
        {"four kinds",
         4,
         {"\"12\"", "12", "true", "abc"},
         {"s12", "n12.000000", "b1", "sabc"},
         "Lua call : Fire : \"12\", 12, true, abc "},
        {"a count of 6 uses four",
         6,
         {"1", "2", "3", "4"},
         {"n1.000000", "n2.000000", "n3.000000", "n4.000000"},
         "Lua call : Fire : 1, 2, 3, 4 "},
        {"a lone quote is the empty string", 2, {"\"", "false"}, {"s", "b0"}, "Lua call : Fire : \", false "},
        {"an empty text is the empty string", 1, {""}, {"s"}, "Lua call : Fire :  "},
        {"none", 0, {"1"}, {}, "Lua call : Fire "},
        {"a count that reads as negative passes none", u32(-1), {"1", "2", "3", "4"}, {}, "Lua call : Fire "},
    };
    for (const auto &c : cases)
    {
        log.Clear();
        ASSERT_TRUE(manager->QueueAction("Fire", c.count, c.texts)) << c.what;
        EXPECT_TRUE(manager->ProcessActionCalls()) << c.what;
        EXPECT_EQ(manager->GetQueuedActionCount(), 0u) << c.what;
        EXPECT_TRUE(fire->IsRunning()) << c.what;
        EXPECT_EQ(Arguments(fire), c.arguments) << c.what;
        EXPECT_TRUE(log.Logged(kLogNone, c.line))
            << c.what << ": " << (log.messages.empty() ? "" : log.messages[0]);
        // The next case calls the same action, and a call to a running action would wait in the
        // queue instead of starting it.
        tree->StopAction(fire, false);
    }
}

TEST_F(GameManagerHostCallsTest, ActionCallsWaitForARunningActionAndDropTheUnknown)
{
    const char *const none[4] = {};
    EXPECT_FALSE(manager->ProcessActionCalls()) << "no game";
    HUDTree *tree = BindTree();
    ASSERT_NE(tree, nullptr);
    HUDAction *busy = tree->CreateAction("Busy");
    ASSERT_TRUE(tree->CallAction(busy));
    ASSERT_TRUE(manager->QueueAction("Nowhere", 0, none));
    ASSERT_TRUE(manager->QueueAction("Busy", 0, none));
    ASSERT_TRUE(manager->QueueAction("Nowhere", 0, none));
    // The first pass drops the unknown name and stops at Busy; the second meets Busy at once. That
    // gives one "No Action found" and two "already running" warnings, with Busy and the last call
    // still queued.
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_TRUE(manager->ProcessActionCalls());
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{"No Action found named Nowhere", "Action Busy already running",
                                        "Action Busy already running"}));
    EXPECT_EQ(manager->GetQueuedActionCount(), 2u) << "the call waits and holds the one behind it";

    tree->StopAction(busy, false);
    log.Clear();
    // One pass can handle several calls: it starts Busy, goes on to the unknown name behind it and
    // leaves the queue empty.
    EXPECT_TRUE(manager->ProcessActionCalls());
    EXPECT_TRUE(busy->IsRunning());
    EXPECT_EQ(log.messages, (std::vector<std::string>{"Lua call : Busy "}));
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"No Action found named Nowhere"}));
    EXPECT_EQ(manager->GetQueuedActionCount(), 0u);

    // Without the default user's HUD the call is dropped with an empty call text.
    game->DestroyPlayer(game->GetDefaultUserID());
    log.Clear();
    ASSERT_TRUE(manager->QueueAction("Busy", 0, none));
    EXPECT_TRUE(manager->ProcessActionCalls());
    EXPECT_EQ(log.messages, (std::vector<std::string>{"Lua call :  "}));
    EXPECT_EQ(manager->GetQueuedActionCount(), 0u);
}

// The text is cut at commas, and the number of pieces used is bounded by both the count and the
// pieces present. Unlike action calls, quotes stay part of the string, and a count above four
// drops the call instead of using the first four.
TEST_F(GameManagerHostCallsTest, ScriptCallsSplitTheirArgumentText)
{
    EXPECT_FALSE(manager->ProcessScriptCalls()) << "no game";
    HUDTree *tree = BindTree();
    ASSERT_NE(tree, nullptr);
    HUDAction *go = tree->CreateAction("Go");
    EXPECT_FALSE(manager->QueueScriptCall(String(), 0, String()));
    const struct
    {
        const char *what;
        u16 count;
        const char *args;
        std::vector<std::string> arguments;
        const char *line;
    } cases[] = {
        {"two pieces", 2, "12,true", {"n12.000000", "b1"}, "Lua call : Go(12, true) "},
        {"an empty piece", 3, "a,,\"b\"", {"sa", "s", "s\"b\""}, "Lua call : Go(a, , \"b\") "},
        {"fewer pieces than the count", 3, "7", {"n7.000000"}, "Lua call : Go(7) "},
        {"no count", 0, "1,2", {}, "Lua call : Go "},
    };
    for (const auto &c : cases)
    {
        log.Clear();
        ASSERT_TRUE(manager->QueueScriptCall(String("Go"), c.count, String(c.args))) << c.what;
        EXPECT_TRUE(manager->ProcessScriptCalls()) << c.what;
        EXPECT_EQ(Arguments(go), c.arguments) << c.what;
        EXPECT_EQ(log.messages, std::vector<std::string>{c.line}) << c.what;
        tree->StopAction(go, false);
    }

    log.Clear();
    // The call leaves the queue even though it is refused, so it neither starts the action nor
    // blocks later calls.
    ASSERT_TRUE(manager->QueueScriptCall(String("Go"), 5, String("1,2,3,4,5")));
    EXPECT_TRUE(manager->ProcessScriptCalls());
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"too much LUA arguments (max = 4)"}));
    EXPECT_FALSE(go->IsRunning());
    EXPECT_EQ(manager->GetQueuedScriptCallCount(), 0u);
}

TEST_F(GameManagerHostCallsTest, TheFrameRunsScriptCallsBeforeActionCalls)
{
    HUDTree *tree = BindTree();
    ASSERT_NE(tree, nullptr);
    HUDAction *go = tree->CreateAction("Go");
    // The other three entries are null, so the count passed with this array must stay at 1.
    const char *const texts[4] = {"1"};
    // The action call was queued first, but the script call starts the action, so the
    // action call finds it running.
    ASSERT_TRUE(manager->QueueAction("Go", 1, texts));
    ASSERT_TRUE(manager->QueueScriptCall(String("Go"), 1, String("2")));
    const QelX::AIVariable arg = HostNumber(1.0f);
    ASSERT_TRUE(manager->PostUserEvent(game->GetDefaultUserID(), "Model", "onHit", 1, &arg));
    manager->Update();
    EXPECT_TRUE(go->IsRunning());
    // The 2 comes from the script call; the action call's 1 would be here if the order were
    // reversed.
    EXPECT_EQ(Arguments(go), (std::vector<std::string>{"n2.000000"}));
    EXPECT_EQ(log.warnings, (std::vector<std::string>{"Action Go already running"}));
    EXPECT_EQ(manager->GetQueuedActionCount(), 1u);
    // New events went to A, which the second frame hands to the game's queue for the
    // game's own flush.
    EXPECT_TRUE(Queued().empty());
    // Update moves events into the game's queue but does not flush that queue, so the record is
    // still there to be seen.
    manager->Update();
    EXPECT_EQ(manager->GetPostedEventBytes(), 0u);
    EXPECT_FALSE(Queued().empty());
}
