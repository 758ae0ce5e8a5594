// GameManager host calls: the user event record, the two posted-event buffers, native
// message handlers fed from the queue's records, and queued HUD action calls.
#include "ClientCore/Engine/GameManager.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
QelX::AIVariable Number(f32 value)
{
    QelX::AIVariable v = {};
    v.SetNumberValue(value);
    return v;
}

QelX::AIVariable Text(const char *value)
{
    QelX::AIVariable v = {};
    v.SetStringValue(value);
    return v;
}

QelX::AIVariable Boolean(bool value)
{
    QelX::AIVariable v = {};
    v.SetBooleanValue(value);
    return v;
}

std::string Bytes(const Buffer &buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer.GetData()), buffer.GetSize());
}

std::string U32(u32 value)
{
    return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

std::string F32(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

// What a native handler saw, one entry per call.
struct HandlerCall
{
    void *user;
    std::vector<std::string> args;
};
std::vector<HandlerCall> calls;

void RecordCall(u8 count, QelX::AIVariable *args, void *user)
{
    HandlerCall call = {user, {}};
    for (u32 i = 0; i < count; ++i)
    {
        const QelX::AIVariable &a = args[i];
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

class GameManagerHostCallsTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        calls.clear();
    }
    void TearDown() override
    {
        delete manager;
        game->Release();
        KernelFixture::TearDown();
    }
    // The records that reached the game's queue so far.
    std::string Queued() { return Bytes(game->GetMessageQueue()->GetRecords()); }

    GameManager *manager = new GameManager();
    Game *game = nullptr;
};
} // namespace

TEST_F(GameManagerHostCallsTest, UserEventRecordByteForByte)
{
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    const QelX::AIVariable args[] = {Number(3.0f), QelX::AIVariable{}, Text("x")};
    ASSERT_TRUE(manager->PostUserEvent(7, "Model", "onHit", 3, args));
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    // The nil argument is left out and not counted.
    const std::string expected =
        std::string("\x27\x00", 2) + "\x11" + U32(7) + U32(6) + std::string("Model\0", 6) + "\x03" + "\x09" +
        U32(6) + std::string("onHit\0", 6) + "\x08" + F32(3.0f) + "\x09" + U32(2) + std::string("x\0", 2);
    EXPECT_EQ(expected.size(), 41u);
    EXPECT_EQ(Queued(), expected);

    // Booleans are one byte; a null text is a string of length 0 without bytes.
    const QelX::AIVariable more[] = {Boolean(true), Text(nullptr)};
    ASSERT_TRUE(manager->PostUserEvent(1, "M", nullptr, 2, more));
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    const std::string second = std::string("\x18\x00", 2) + "\x11" + U32(1) + U32(2) + std::string("M\0", 2) +
                               "\x03" + "\x09" + U32(0) + "\x01\x01" + "\x09" + U32(0);
    EXPECT_EQ(Queued(), expected + second);
}

TEST_F(GameManagerHostCallsTest, PostedEventsWaitForABoundGameAndOneBufferGoesPerFlush)
{
    const QelX::AIVariable arg = Number(1.0f);
    // Unbound: nothing moves and the selector stays, so the bytes wait for the next game.
    ASSERT_TRUE(manager->PostUserEvent(1, "A", "onA", 1, &arg));
    manager->FlushPostedEvents();
    EXPECT_NE(manager->GetPostedEventBytes(), 0u);

    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    const size_t recordSize = manager->GetPostedEventBytes();
    // New events went to A; the first flush looks at B, the second hands A over.
    manager->FlushPostedEvents();
    EXPECT_EQ(Queued().size(), 0u);
    manager->FlushPostedEvents();
    EXPECT_EQ(Queued().size(), recordSize);
    // After one more flush B takes new events, and the next flush hands it over at once.
    manager->FlushPostedEvents();
    ASSERT_TRUE(manager->PostUserEvent(1, "A", "onA", 1, &arg));
    manager->FlushPostedEvents();
    EXPECT_EQ(Queued().size(), 2 * recordSize);
    EXPECT_EQ(manager->GetPostedEventBytes(), 0u);
}

TEST_F(GameManagerHostCallsTest, AnEventTooLargeForItsSizeWordIsRefused)
{
    std::string big(70000, 'a');
    const QelX::AIVariable arg = Text(big.c_str());
    EXPECT_FALSE(manager->PostUserEvent(1, "M", "onBig", 1, &arg));
    EXPECT_EQ(manager->GetPostedEventBytes(), 0u);
    EXPECT_FALSE(manager->PostUserEvent(1, nullptr, "onX", 0, nullptr));
}

TEST_F(GameManagerHostCallsTest, HandlersSeeTheirEventsAndTheRecordStillGoesOn)
{
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    int first = 0, second = 0;
    EXPECT_TRUE(manager->AddMessageHandler("Model", "onHit", RecordCall, &first));
    EXPECT_FALSE(manager->AddMessageHandler("Model", "onHit", RecordCall, &second)) << "one handler a key";
    // The key is the two names joined without a separator: this is the same key.
    EXPECT_FALSE(manager->AddMessageHandler("Mode", "lonHit", RecordCall, &second));

    const QelX::AIVariable args[] = {Number(3.0f), Text("x"), Boolean(false)};
    ASSERT_TRUE(manager->PostUserEvent(1, "Model", "onHit", 3, args));
    ASSERT_TRUE(manager->PostUserEvent(1, "Other", "onHit", 1, args));
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    game->GetMessageQueue()->Flush();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user, &first);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"n3.000000", "sx", "false"}));
    EXPECT_EQ(Queued().size(), 0u) << "the records were delivered, not held back";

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
             U32(u32(-5)) + "\x07" + U32(5),
         7,
         {"n-2.000000", "n254.000000", "n-32768.000000", "n32768.000000", "n-5.000000", "n5.000000"},
         true},
        {"object reference steps over", "\x0a" + U32(9) + "\x01\x02", 3, {"nil", "true"}, true},
        {"count above the bytes", "\x08" + F32(1.5f), 5, {"n1.500000"}, true},
        {"unterminated text reads empty", "\x09" + U32(2) + "ab", 2, {"s"}, true},
        {"unknown tag ends the arguments", "\x0b\x08" + F32(1.0f), 3, {}, true},
        {"no handler name", "", 0, {}, false},
    };
    for (const Case &c : cases)
    {
        calls.clear();
        const std::string body = "\x11" + U32(0) + U32(2) + std::string("M\0", 2) + char(c.count) + "\x09" +
                                 U32(4) + std::string("onE\0", 4);
        std::string record = c.count ? body + c.arguments : body.substr(0, body.size() - 9);
        const u16 size = static_cast<u16>(record.size());
        record = std::string{char(size), char(size >> 8)} + record;
        Buffer &records = queue->GetRecords();
        records.SetSize(0);
        ASSERT_TRUE(records.Append(static_cast<u32>(record.size()), record.data()));
        queue->SetReadPosition(0);
        EXPECT_EQ(manager->OnQueuedMessage(queue), 0) << c.what;
        EXPECT_EQ(queue->GetReadPosition(), 0u) << c.what;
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
    EXPECT_TRUE(two.args[2].IsEmpty());

    // Unbinding the game drops the calls queued for it.
    manager->SetGame(game, String("file:///p/QelMain.qmk"));
    manager->SetGame(nullptr, String());
    EXPECT_EQ(manager->GetQueuedActionCount(), 0u);
}
