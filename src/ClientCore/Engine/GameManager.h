// GameManager: the client's side of the running game (players, environments, queued calls).
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

class Game;
class NetworkManager;

class GameManager
{
  public:
    GameManager();
    ~GameManager();
    GameManager(const GameManager &) = delete;
    GameManager &operator=(const GameManager &) = delete;

    void SetNetworkManager(NetworkManager *manager);
    NetworkManager *GetNetworkManager() const { return network; }
    // Binds the game (null unbinds) with its identifier.
    void SetGame(Game *game, const String &identifier);
    Game *GetGame() const { return game; }
    void Disconnect(bool restarting);
    void Update();

  private:
    NetworkManager *network;
    Game *game;
    String gameIdentifier;
};
