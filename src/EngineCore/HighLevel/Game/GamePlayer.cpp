// GamePlayer: construction and the camera step before drawing.
#include "EngineCore/HighLevel/Game/GamePlayer.h"

GamePlayer::GamePlayer()
    : flags(kGamePlayerRenderingEnabled), viewport{0.0f, 0.0f, 1.0f, 1.0f}, clearMode(0), hudTree(nullptr),
      scene(nullptr), activeCamera(nullptr), mainCamera(nullptr)
{
}

GamePlayer::~GamePlayer() {}

void GamePlayer::PrepareSceneCamera() {}
