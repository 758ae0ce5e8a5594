// GamePlayer: construction, viewport and the per-frame hooks the game calls.
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/PlatformStorage.h"

GamePlayer::GamePlayer()
    : flags(kGamePlayerRenderingEnabled), userID(0xFFFFFFFFu), sceneID(0),
      environmentStatus(kStatusReady), viewport{0.0f, 0.0f, 1.0f, 1.0f}, renderPriority(127), clearMode(0),
      hudTree(nullptr), scene(nullptr), activeCamera(nullptr), mainCamera(nullptr), game(nullptr),
      aiController(nullptr)
{
    aiController = QEL_NEW(AIController, kMemAI);
    if (aiController)
        aiController->ownerUser = this;
    Create();
}

GamePlayer::~GamePlayer()
{
    SetScene(nullptr);
    QEL_DELETE(aiController);
    if (hudTree)
        hudTree->Release();
}

bool GamePlayer::Create()
{
    if (!hudTree)
    {
        hudTree = QEL_NEW(HUDTree, kMemHUD);
        if (hudTree)
            hudTree->ownerUser = this;
    }
    return hudTree != nullptr;
}

void GamePlayer::SetViewport(const f32 *rect)
{
    static const f32 kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (!rect)
        rect = kWhole;
    for (u32 i = 0; i < 4; ++i)
        viewport[i] = rect[i];
}

void GamePlayer::SetScene(Scene *newScene)
{
    // Scenes are not loaded yet, so a user is never in one.
    scene = newScene;
}

void GamePlayer::SyncSceneUsers(bool)
{
    // Without a scene there is nobody to announce and no user set to update.
}

void GamePlayer::PollEnvironmentStatus()
{
    if (environmentStatus != kStatusLoading && environmentStatus != kStatusSaving)
        return;
    if (!PlatformStorage::IsEnvironmentStorageBusy())
        environmentStatus = kStatusReady;
}

void GamePlayer::PrepareSceneCamera()
{
    // Cameras come with scenes; until the user has one there is nothing to prepare.
}
