// GameManager: construction, the network link and the bound game.
#include "ClientCore/Engine/GameManager.h"

#include "ClientCore/Network/NetworkManager.h"

GameManager::GameManager() : network(nullptr), game(nullptr), handlerArguments(), postedEventSelector(0) {}

GameManager::~GameManager()
{
    if (network)
        network->SetGameManager(nullptr);
}

void GameManager::SetNetworkManager(NetworkManager *manager)
{
    network = manager;
}

void GameManager::SetGame(Game *newGame, const String &identifier)
{
    game = newGame;
    gameIdentifier = identifier;
}

void GameManager::Disconnect(bool) {}

void GameManager::Update() {}
