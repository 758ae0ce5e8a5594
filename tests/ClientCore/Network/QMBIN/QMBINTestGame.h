// A bound game behind a network manager and one connection of its multiplayer manager, for
// the tests of frames written and received.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageRecordBytes.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/NetworkServerTable.h"

namespace qmbintest
{
using MessageRecordBytes::Bytes;
using MessageRecordBytes::Word;

// A port nothing listens on right now.
inline u16 FreePort()
{
    u16 port = 0;
    ::close(loopback::Listen(port));
    return port;
}

inline std::string SystemFrame(char letter, u32 id1, u32 kind, const std::string &payload)
{
    return "SMN3" + std::string(1, letter) + Word(u32(payload.size())) + Word(id1) + Word(kind) + payload;
}

// A bound game whose default user is in scene 6, a remote player 9, and one connection.
class GameFixture : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(network.Init(kernel, manager));
        manager->SetNetworkManager(&network);
        manager->SetGame(game, String("file:///p/QelMain.qmk"));
        local = game->GetDefaultUserID();
        game->GetPlayer(local)->SetSceneID(6);
        manager->AddNewGamePlayer(kRemote, 4);
        connections = network.GetQMBINConnectionManager();
        connection = connections->CreateConnection();
        ASSERT_NE(connection, nullptr);
    }
    void TearDown() override
    {
        // As the client engine ends: the network's worker, which reads the game manager as
        // it sorts received frames, stops before the game manager goes.
        if (connections)
            connections->StopThread();
        delete manager;
        game->Release();
        KernelFixture::TearDown();
    }
    std::string Identifier() const { return Word(manager->GetGameIdentifier()); }
    void SetSession(const char *name)
    {
        NetworkServerTable *table = kernel->GetNetworkServerTable();
        NetworkServer *server = table->AddServer(String("127.0.0.1:5354"));
        ASSERT_NE(server, nullptr);
        ASSERT_NE(server->AddSession(String(name)), nullptr);
        table->currentServer = NetworkServerTable::GetKey(String("127.0.0.1:5354"));
        table->currentSession = NetworkServerTable::GetKey(String(name));
    }
    static std::string Sent(QMBINConnection *link)
    {
        Buffer queue;
        link->CopySendQueue(queue);
        return Bytes(queue);
    }

    static constexpr u32 kRemote = 9;
    GameManager *manager = new GameManager();
    NetworkManager network;
    Game *game = nullptr;
    u32 local = 0;
    QMBINConnectionManager *connections = nullptr;
    QMBINConnection *connection = nullptr;
};
} // namespace qmbintest
