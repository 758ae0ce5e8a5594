// GameContext: the game layer's start and stop, its installation into the kernel and the
// current game.
#include "EngineCore/HighLevel/Game/GameContext.h"

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameHooks.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"

namespace
{
// Constant-initialised, so it is made before any code runs and destroyed after every object
// of dynamic initialisation, the kernel among them, whose teardown may still reach it.
GameContext context;

void SetGameHooks(GameHooks *hooks)
{
    WorldContext::Get().game = hooks;
    AIContext::Get().game = hooks;
    RenderingContext::Get().game = hooks;
}
} // namespace

GameContext &GameContext::Get()
{
    return context;
}

void GameContext::Install(Kernel &kernel)
{
    RenderingContext::Install(kernel);
    static const KernelLayer kGameLayer = {Start, RunGames, Halt, Render, End, Stop, nullptr, HasGame};
    kernel.InstallLayer(kGameLayer);
    SetGameHooks(&GameHooks::Get());
}

void GameContext::AddScriptPackages(AIScriptPackageRegistry &registry)
{
    registry.AddPackage(AIScriptAPI::GetApplicationPackage());
    registry.AddPackage(AIScriptAPI::GetDebugPackage());
    registry.AddPackage(AIScriptAPI::GetHUDPackage());
    registry.AddPackage(AIScriptAPI::GetInputPackage());
    registry.AddPackage(AIScriptAPI::GetMicrophonePackage());
    registry.AddPackage(AIScriptAPI::GetScenePackage());
    registry.AddPackage(AIScriptAPI::GetUserPackage());
}

void GameContext::SetCurrentGame(Game *game)
{
    ReplaceReference(currentGame, game);
}

void GameContext::SetStandaloneScene(Scene *scene)
{
    if (running)
        standaloneScene = scene;
}

void GameContext::Start(Kernel &)
{
    // Nothing is released here: after a stop these are already null.
    context.currentGame = nullptr;
    context.standaloneScene = nullptr;
    context.gameFactory = QEL_NEW(GameFactory, kMemMisc);
    context.running = true;
    if (AIScriptPackageRegistry *registry = AIContext::Get().scriptPackageRegistry)
        AddScriptPackages(*registry);
}

void GameContext::Halt(Kernel &)
{
    context.SetCurrentGame(nullptr);
    if (context.gameFactory)
        context.gameFactory->StopAllGames();
}

void GameContext::End(Kernel &)
{
    context.SetCurrentGame(nullptr);
}

void GameContext::Stop(Kernel &)
{
    // The game factory's destructor dumps and releases the games still alive.
    QEL_DELETE(context.gameFactory);
    context.gameFactory = nullptr;
    context.standaloneScene = nullptr;
    context.running = false;
}

bool GameContext::HasGame()
{
    return context.gameFactory && context.gameFactory->GetGameCount() > 0;
}
