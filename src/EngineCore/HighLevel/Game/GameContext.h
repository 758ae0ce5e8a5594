// GameContext: the game layer's games (the game factory, the current game, a scene drawn
// without a game) and its place in the kernel: it installs the layers below it and itself,
// runs the games each frame and draws the current one. What the layers below ask of the
// current game they ask through the hooks it gives them (GameHooks).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIScriptPackageRegistry;
class Game;
class GameFactory;
class GamePlayer;
class Kernel;
class Scene;

// Main thread only.
struct GameContext
{
    // The one context of the process: empty until the kernel starts the game layer.
    static GameContext &Get();

    // Installs into the kernel the devices, the world, AI, rendering and the game, in that
    // order, so that its Init starts the whole engine, and gives the layers below the game
    // the hooks through which they reach the current game; installing again changes
    // nothing.
    static void Install(Kernel &kernel);
    // The script packages that drive the game and the HUD or reach the renderer join a
    // registry at their places.
    static void AddScriptPackages(AIScriptPackageRegistry &registry);

    // Holds one reference on the current game; the same game again changes nothing.
    void SetCurrentGame(Game *game);
    Game *GetCurrentGame() const { return currentGame; }
    // The scene drawn when no game is current; only while the kernel runs.
    void SetStandaloneScene(Scene *scene);

    // The kernel's hooks of the game layer.
    static void Start(Kernel &kernel);
    // Every game's pause, resume, stop, update and draw: false when an update failed.
    static bool RunGames(Kernel &kernel);
    // The kernel shuts down: no game is current and every game stops.
    static void Halt(Kernel &kernel);
    // Draws the current game (or the standalone scene) into the main render target and
    // presents.
    static void Render(Kernel &kernel);
    static void End(Kernel &kernel);
    static void Stop(Kernel &kernel);
    static bool HasGame();

    // Null before the game layer starts or when it could not be allocated.
    GameFactory *gameFactory = nullptr;

  private:
    void RenderGame(Kernel &kernel, Game *game);
    void RenderUsers(Game *game);

    Game *currentGame = nullptr;
    Scene *standaloneScene = nullptr;
    bool running = false;
};
