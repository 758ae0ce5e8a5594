// System message frames byte for byte: letters by protocol level and relaying, the payload of
// each kind, the default user, and the kinds a peer's level or the game leaves unwritten.
#include "ClientCore/Network/QMBIN/QMBINConnection.h"

#include <string>

#include <gtest/gtest.h>

#include "ClientCore/Network/QMBIN/QMBINTestGame.h"

using namespace qmbintest;

namespace
{
class QMBINSystemMessageTest : public GameFixture
{
  protected:
    // The bytes written, or "none" when the call wrote nothing and answered false.
    std::string Write(u32 kind, u32 id, bool relay, u32 id2 = 0)
    {
        Buffer out;
        out.Append(3, "old");
        const bool written = connection->WriteSystemMessage(kind, id, id2, out, relay);
        const std::string bytes = Bytes(out);
        EXPECT_EQ(bytes.substr(0, 3), "old") << kind;
        if (!written)
            return bytes.size() == 3 ? "none" : "false with bytes";
        return bytes.substr(3);
    }
};
} // namespace

TEST_F(QMBINSystemMessageTest, EachKindIsWrittenByteForByteAtTheFirstLevel)
{
    ASSERT_NE(manager->GetGameIdentifier(), 0u);
    struct Case
    {
        u32 kind;
        u32 id;
        std::string want;
    };
    const Case cases[] = {
        {256, 42, SystemFrame('S', 42, 256, "")},
        {512, local, SystemFrame('S', local, 512, "")},
        {2, local, SystemFrame('S', local, 2, "")},
        {32, local, SystemFrame('S', local, 32, "")},
        {1024, kRemote, SystemFrame('S', kRemote, 1024, "")},
        {4, local, SystemFrame('S', local, 4, Identifier())},
        {16, local, SystemFrame('S', local, 16, Word(6))},
        {16, kRemote, SystemFrame('S', kRemote, 16, Word(4))},
        // An empty diffusion list: 0 and a count of 0.
        {64, local, SystemFrame('S', local, 64, Word(0) + Word(0))},
        {4096, local, SystemFrame('T', local, 4096, std::string(1, '\2') + Identifier())},
        // The default user stands for -1.
        {256, QMBINFrame::kDefaultUser, SystemFrame('S', local, 256, "")},
        // Nothing about users the game does not have, nor of kinds that do not exist.
        {16, 77, "none"},
        {64, 77, "none"},
        {8, local, "none"},
        // No current session name: no user announce.
        {1, local, "none"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Write(c.kind, c.id, false), c.want) << c.kind << " about " << c.id;

    ASSERT_TRUE(game->GetPlayer(local)->AddUserToDiffusionList(kRemote));
    ASSERT_TRUE(game->GetPlayer(local)->AddUserToDiffusionList(12));
    EXPECT_EQ(Write(64, local, false),
              SystemFrame('S', local, 64, Word(0) + Word(2) + Word(kRemote) + Word(12)));
    SetSession("Arena");
    EXPECT_EQ(Write(1, local, false),
              SystemFrame('S', local, 1, Identifier() + Word(6) + std::string("Arena\0", 6)));
}

TEST_F(QMBINSystemMessageTest, LevelsAndRelayingChooseTheLetterAndWhatFollows)
{
    // A relay needs an accepted connection or a serving manager.
    connection->SetRelayLevel(2);
    EXPECT_EQ(Write(256, local, true), SystemFrame('S', local, 256, ""));
    connection->SetOutgoing(false);
    EXPECT_EQ(Write(256, local, true), SystemFrame('Y', local, 256, ""));
    connection->SetRequestLevel(2);
    EXPECT_EQ(Write(256, local, false), SystemFrame('T', local, 256, ""));

    // The relayed game join lists the one session with the game's users; the user ID
    // follows 'U' only for a first-level client.
    const std::string sessions = Word(1) + Word(8) + std::string("Default\0", 8) + Word(game->GetUserCount());
    EXPECT_EQ(Write(4, 31, true), SystemFrame('Y', 31, 4, sessions));
    connection->SetRelayLevel(1);
    EXPECT_EQ(Write(4, 31, true), SystemFrame('S', 31, 4, sessions + "U" + Word(31)));
    // A relayed leave or announce carries the relayed join after it.
    EXPECT_EQ(Write(2, kRemote, true), SystemFrame('S', kRemote, 2, "") +
                                           SystemFrame('S', kRemote, 4, sessions + "U" + Word(kRemote)));
    SetSession("Arena");
    EXPECT_EQ(Write(1, kRemote, true),
              SystemFrame('S', kRemote, 1, Identifier() + Word(6) + std::string("Arena\0", 6)) +
                  SystemFrame('S', kRemote, 4, sessions + "U" + Word(kRemote)));
}

TEST_F(QMBINSystemMessageTest, CreateConnectionFollowsTheLevelConcerned)
{
    for (u32 kind : {4096u, 16384u})
    {
        connection->SetOutgoing(true);
        connection->SetRequestLevel(0);
        connection->SetRelayLevel(0);
        EXPECT_EQ(Write(kind, local, false),
                  SystemFrame('T', local, kind, std::string(1, '\2') + Identifier()));
        connection->SetRequestLevel(1);
        EXPECT_EQ(Write(kind, local, false), "none") << "a first-level server knows no such kind";
        // Relayed: the old and the new user ID, the frame about the new one.
        connection->SetOutgoing(false);
        EXPECT_EQ(Write(kind, 31, true, 7),
                  SystemFrame('Y', 31, kind, std::string("\2U") + Word(7) + Word(31)));
        connection->SetRelayLevel(1);
        EXPECT_EQ(Write(kind, 31, true, 7), "none");
        connection->SetRelayLevel(2);
        EXPECT_EQ(Write(kind, 31, true, 7),
                  SystemFrame('Y', 31, kind, std::string("\2U") + Word(7) + Word(31)));
    }
}

TEST_F(QMBINSystemMessageTest, AHelloAboutALocalUserRestartsThePingTimer)
{
    const f64 before = connections->GetPingStart();
    QMBINConnectionManager::AdvanceClock(3.0);
    Write(256, kRemote, false);
    EXPECT_EQ(connections->GetPingStart(), before) << "a remote user's hello measures nothing";
    Write(256, local, false);
    EXPECT_GE(connections->GetPingStart(), before + 3.0);
}

TEST_F(QMBINSystemMessageTest, NothingIsWrittenWithoutTheOwnerChain)
{
    QMBINConnection alone;
    Buffer out;
    EXPECT_FALSE(alone.WriteSystemMessage(256, 1, 0, out, false));
    GameManager *bound = manager;
    network.SetGameManager(nullptr);
    EXPECT_EQ(Write(256, 1, false), "none");
    network.SetGameManager(bound);
    EXPECT_NE(Write(256, 1, false), "none");
}

TEST_F(QMBINSystemMessageTest, QueuedMessagesFollowTheFramesAlreadyQueued)
{
    const std::string message = "SMN3M" + Word(1) + Word(local) + Word(kRemote) + "r";
    ASSERT_TRUE(connection->QueueMessageFrame(u32(message.size()), message.data()));
    EXPECT_TRUE(connection->QueueSystemMessage(16, local, 0, false));
    EXPECT_TRUE(connection->QueueSystemMessage(16, 77, 0, false)) << "nothing to write is no failure";
    EXPECT_TRUE(connection->QueueSystemMessage(32, local, 0, false));
    Buffer queue;
    connection->CopySendQueue(queue);
    EXPECT_EQ(Bytes(queue), message + SystemFrame('S', local, 16, Word(6)) + SystemFrame('S', local, 32, ""));
}
