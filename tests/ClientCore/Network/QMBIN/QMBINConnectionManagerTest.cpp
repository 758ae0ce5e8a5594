// The multiplayer connection manager: message and stream frames byte for byte, the record
// peeks, the user tables and the connections' send queues.
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"

#include <string>

#include <gtest/gtest.h>

#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "EngineCore/HighLevel/AI/MessageRecordBytes.h"

using namespace MessageRecordBytes;

namespace
{
// A buffer holding the bytes.
struct Of : Buffer
{
    // The size goes in explicitly, so the zero bytes that length words and terminators put into a
    // record reach the buffer too.
    explicit Of(const std::string &bytes) { Append(static_cast<u32>(bytes.size()), bytes.data()); }
};

// The expected head of a frame is 17 bytes: 4 of magic, 1 letter and three 4-byte words. The
// length counts only the payload behind the head.
std::string Header(char letter, u32 length, u32 id1, u32 id2)
{
    return "SMN3" + std::string(1, letter) + Word(length) + Word(id1) + Word(id2);
}

// The target user, 9, comes ahead of the model name. Of the three arguments the first is the
// handler's name, and PeekUserEventHandler depends on that order.
const std::string kUserEvent = Record(MessageQueue::kKindUserEvent, Word(9), "Ship",
                                      {StringArgument("onHit"), NumberArgument(2.0f), StringArgument("x")});
const std::string kSceneEvent =
    Record(MessageQueue::kKindSceneEvent, Word(4), "Ship", {StringArgument("onHit")});
// Two words precede the model name here, where the other two kinds have one, so the name and the
// arguments start 4 bytes later.
const std::string kObjectEvent =
    Record(MessageQueue::kKindObjectEvent, Word(4) + Word(5), "Ship", {StringArgument("onHit")});
} // namespace

// BuildMessageFrame reads the one record at the offset and reports through its result whether it
// moved the offset past it. A scene event gives a frame but returns false, so the caller still
// finds the record in place.
TEST(QMBINConnectionManagerTest, MessageFramesCarryTheWholeRecord)
{
    QMBINConnectionManager manager;
    const Of records(kSceneEvent + kUserEvent);
    Buffer frame;
    u32 at = 0;
    // A scene event: 'B' to the scene, and it stays for local delivery.
    EXPECT_FALSE(manager.BuildMessageFrame(records, at, 7, 4, &frame));
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(Bytes(frame), Header('B', u32(kSceneEvent.size()), 7, 4) + kSceneEvent);

    // A user event: 'M' to the user, consumed.
    at = u32(kSceneEvent.size());
    // The buffer still holds the scene event's frame from the call before. The comparison below
    // expects the user event's frame alone, so a build replaces the old contents.
    EXPECT_TRUE(manager.BuildMessageFrame(records, at, 7, 9, &frame));
    EXPECT_EQ(at, records.GetSize());
    EXPECT_EQ(Bytes(frame), Header('M', u32(kUserEvent.size()), 7, 9) + kUserEvent);

    // Without an output every record is consumed and nothing written.
    at = 0;
    // The same scene event that stayed when a frame was asked for is passed over here, so the
    // result depends on the output pointer as well as on the record's kind.
    EXPECT_TRUE(manager.BuildMessageFrame(records, at, 7, 4, nullptr));
    EXPECT_EQ(at, u32(kSceneEvent.size()));

    // Another magic goes at the head of every frame.
    manager.SetFrameMagic(QMBINFrame::kServerMagic);
    at = u32(kSceneEvent.size());
    EXPECT_TRUE(manager.BuildMessageFrame(records, at, 1, 2, &frame));
    EXPECT_EQ(Bytes(frame).substr(0, 5), "SMS3M");
}

// A refusal must leave the offset and the peeks' outputs untouched. The object event is a whole
// record but gets no frame, while the other inputs are cut short or empty.
TEST(QMBINConnectionManagerTest, RecordsThatCannotBeFramedStay)
{
    QMBINConnectionManager manager;
    const struct
    {
        const char *what;
        // The short cases give their length explicitly, since a string built from a plain literal
        // would end at its first zero byte.
        std::string records;
    } cases[] = {
        {"object event", kObjectEvent},
        {"size word past the end", kUserEvent.substr(0, kUserEvent.size() - 1)},
        {"size word alone", std::string("\x00\x00", 2)},
        {"one byte", std::string("\x05", 1)},
        {"nothing", ""},
    };
    for (const auto &c : cases)
    {
        const Of records(c.records);
        Of frame("old");
        u32 at = 0;
        EXPECT_FALSE(manager.BuildMessageFrame(records, at, 1, 2, &frame)) << c.what;
        EXPECT_EQ(at, 0u) << c.what;
        // Both outputs start at 77, a value no record here holds, so their sum remains 154 when
        // the refused peek writes neither.
        u32 user = 77;
        u32 scene = 77;
        EXPECT_FALSE(PeekMessageTarget(records, 0, &user, &scene)) << c.what;
        EXPECT_EQ(user + scene, 154u) << c.what;
        String name;
        // Zero can serve as the refusal because a second argument lies behind at least a size
        // word, a kind and a target. The argument count may be left out by passing null.
        EXPECT_EQ(PeekUserEventHandler(records, 0, name, nullptr), 0u) << c.what;
    }
}

TEST(QMBINConnectionManagerTest, StreamFramesWrapTheDataInPlace)
{
    QMBINConnectionManager manager;
    Of data("voice");
    // Input and output are the same buffer, so the five bytes must survive the head being put
    // before them. The payload length is 13: a 4-byte data size, the 4-byte word passed in and 5
    // bytes of data.
    ASSERT_TRUE(manager.BuildStreamFrame(&data, 3, 0, 11025 | 1 << 16, data));
    EXPECT_EQ(Bytes(data), Header('N', 13, 3, 0) + Word(5) + Word(11025 | 1 << 16) + "voice");

    Of other("stale");
    const Buffer empty;
    ASSERT_TRUE(manager.BuildStreamFrame(&empty, 1, 2, 3, other));
    EXPECT_EQ(Bytes(other), Header('N', 8, 1, 2) + Word(0) + Word(3));
    // The call succeeds, yet the output keeps the 25 bytes of the empty frame built before: 17 of
    // head and 8 of payload.
    EXPECT_TRUE(manager.BuildStreamFrame(nullptr, 1, 2, 3, other));
    EXPECT_EQ(other.GetSize(), 25u) << "null data writes nothing";
}

TEST(QMBINConnectionManagerTest, PeeksLeaveTheRecordWhereItIs)
{
    // With the object event in front, both peeks start at offsets other than zero and must count
    // from the record, not from the start of the buffer.
    const Of records(kObjectEvent + kUserEvent + kSceneEvent);
    const u32 user = u32(kObjectEvent.size());
    const u32 scene = user + u32(kUserEvent.size());
    u32 userID = 0;
    u32 sceneID = 0;
    EXPECT_TRUE(PeekMessageTarget(records, user, &userID, &sceneID));
    EXPECT_EQ(userID, 9u);
    EXPECT_EQ(sceneID, 0u);
    EXPECT_TRUE(PeekMessageTarget(records, scene, &userID, &sceneID));
    EXPECT_EQ(sceneID, 4u);

    String name;
    u8 count = 0;
    // The handler is the model name and the first argument joined. The result is an offset into
    // the whole buffer.
    const u32 second = PeekUserEventHandler(records, user, name, &count);
    EXPECT_STREQ(name.GetBuffer(), "ShiponHit");
    EXPECT_EQ(count, 3);
    // The second argument (the number) starts right behind the handler name.
    EXPECT_EQ(second, user + 2 + 1 + 4 + 9 + 1 + 11);
    EXPECT_EQ(records.GetData()[second], MessageQueue::kTagNumber);
    EXPECT_EQ(PeekUserEventHandler(records, scene, name, &count), 0u) << "not a user event";

    // Names that do not end inside the record, or a first argument that is no string.
    const struct
    {
        const char *what;
        std::string record;
    } refused[] = {
        {"handler without its NUL", Record(MessageQueue::kKindUserEvent, Word(1), "M",
                                           {char(MessageQueue::kTagString) + Word(2) + "ab"})},
        {"model without its NUL", std::string("\x0b\x00\x11", 3) + Word(1) + Word(1) + "M" + "\x00"},
        {"handler length past the end",
         Record(MessageQueue::kKindUserEvent, Word(1), "M", {char(MessageQueue::kTagString) + Word(900)})},
        {"number first", Record(MessageQueue::kKindUserEvent, Word(1), "M", {NumberArgument(1.0f)})},
        {"no argument", Record(MessageQueue::kKindUserEvent, Word(1), "M", {})},
    };
    for (const auto &c : refused)
    {
        EXPECT_EQ(PeekUserEventHandler(Of(c.record), 0, name, &count), 0u) << c.what;
    }
}

// HasUserConnection asks whether the table has an entry, GetUserConnection whether that entry
// leads to a usable connection. The two may differ for the same user.
TEST(QMBINConnectionManagerTest, UserTablesAndSessionConnections)
{
    QMBINConnectionManager manager;
    QMBINConnection *first = manager.CreateConnection();
    QMBINConnection *second = manager.CreateConnection();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(manager.GetConnectionCount(), 2u);

    EXPECT_FALSE(manager.HasUserConnection(6));
    EXPECT_TRUE(manager.RegisterUser(nullptr, 6));
    EXPECT_TRUE(manager.HasUserConnection(6)) << "an entry without a connection";
    EXPECT_EQ(manager.GetUserConnection(6), nullptr);
    EXPECT_TRUE(manager.RegisterUser(first, 6));
    EXPECT_TRUE(manager.RegisterUser(second, 6)) << "a second connection replaces the first";
    EXPECT_EQ(manager.GetUserConnection(6), second);
    // Streams have a table of their own: user 6 now gets messages through one connection and
    // streams through the other.
    EXPECT_TRUE(manager.RegisterStreamUser(first, 6));
    EXPECT_EQ(manager.GetStreamConnection(6), first);
    EXPECT_EQ(manager.GetStreamConnection(7), nullptr);

    second->SetUnreachable(true);
    EXPECT_EQ(manager.GetUserConnection(6), nullptr) << "a dead connection reaches no one";
    // Clearing this mark first leaves the removed mark as the only reason for the next lookup to
    // fail.
    second->SetUnreachable(false);
    second->SetRemoved(true);
    EXPECT_EQ(manager.GetUserConnection(6), nullptr);
    EXPECT_TRUE(manager.HasUserConnection(6));

    // One call takes the user out of both the message and the stream table.
    manager.UnregisterUser(6);
    EXPECT_FALSE(manager.HasUserConnection(6));
    EXPECT_EQ(manager.GetStreamConnection(6), nullptr);
    EXPECT_EQ(manager.GetConnectionCount(), 2u) << "the connections stay";

    manager.SetMainConnection(first);
    manager.RegisterUser(first, 8);
    // This ends the connections themselves along with the main connection and the user entries, so
    // neither pointer is used after it.
    manager.CloseSessionConnections();
    EXPECT_EQ(manager.GetConnectionCount(), 0u);
    EXPECT_EQ(manager.GetMainConnection(), nullptr);
    EXPECT_FALSE(manager.HasUserConnection(8));
}

TEST(QMBINConnectionManagerTest, ConnectionsQueueWhatTheyAreGiven)
{
    QMBINConnection connection;
    const std::string message = Header('M', 3, 1, 2) + "abc";
    const std::string relayed = Header('B', 2, 1, 5) + "de";
    EXPECT_TRUE(connection.QueueMessageFrame(u32(message.size()), message.data()));
    // Without a manager behind the connection the relayed frame goes as it is.
    EXPECT_TRUE(connection.QueueRelayedFrame(u32(relayed.size()), relayed.data()));
    EXPECT_FALSE(connection.QueueMessageFrame(0, "x"));
    // The head alone takes 17 bytes, so 16 is the largest size that is still too short.
    EXPECT_FALSE(connection.QueueMessageFrame(16, message.data())) << "shorter than a frame header";
    // Four bytes without any head are accepted here: the minimum size for message frames does not
    // hold for streams.
    EXPECT_TRUE(connection.QueueStreamFrame(4, "wxyz"));
    // Without a game behind it a system message writes nothing.
    EXPECT_TRUE(connection.QueueSystemMessage(64, 6, 0, false));

    Buffer queue;
    connection.CopySendQueue(queue);
    // Messages and relayed frames share one queue in the order given. The refused calls and the
    // system message left no bytes in it.
    EXPECT_EQ(Bytes(queue), message + relayed);
    // The same buffer is used again, and only the stream bytes are expected in it, so a copy
    // replaces what was there.
    connection.CopyStreamSendQueue(queue);
    EXPECT_EQ(Bytes(queue), "wxyz");

    EXPECT_FALSE(connection.IsJoined());
    connection.SetJoined(true);
    EXPECT_TRUE(connection.IsJoined());
    connection.SetJoined(false);
    EXPECT_FALSE(connection.IsJoined());
}
