// The game layer's frame: every game's pause, resume, stop, update and draw, and the draw of
// the current game into the main render target.
#include <cstring>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"

namespace
{
// Options are stored as u32, so a fractional one holds the bit pattern of its f32. The bits are
// reinterpreted, not converted: 0x3F800000 gives 1.0, where a cast would give 1065353216.0.
f32 OptionFloat(const Game *game, u32 id)
{
    return Math::BitsToFloat(game->GetOption(id));
}

// The user's viewport {left, bottom, width, height} placed on the target for the viewport
// rotation option; an unknown rotation leaves the target's viewport as it is.
void ApplyUserViewport(GFXViewport &target, const f32 v[4], u32 rotation)
{
    // With the left half of the screen as input, {0, 0, 0.5, 1}, rotation 1 gives {0, 0, 1, 0.5},
    // rotation 2 gives {0.5, 0, 0.5, 1} and rotation 3 gives {0, 0.5, 1, 0.5}. The odd rotations
    // swap width and height.
    const f32 l = v[0], b = v[1], w = v[2], h = v[3];
    switch (rotation)
    {
    case 0:
        target = {l, b, w, h};
        break;
    case 1:
        target = {1.0f - b - h, l, h, w};
        break;
    case 2:
        target = {1.0f - l - w, 1.0f - b - h, w, h};
        break;
    case 3:
        target = {b, 1.0f - l - w, h, w};
        break;
    default:
        break;
    }
}

// A viewport thinner than 1e-6 in either direction, zero and negative sizes included, has nothing
// to draw and skips the whole frame of that user, HUD included.
bool DrawsUser(const GamePlayer *user)
{
    return user && (user->flags & kGamePlayerRenderingEnabled) && user->viewport[2] >= 1e-6f &&
           user->viewport[3] >= 1e-6f;
}

// The scene of user `index` looks through that user's camera and draws the cameras of
// every drawn user in it.
void CollectSceneCameras(const Array<GamePlayer *> &users, u32 index)
{
    // The caller has checked that this user exists and has a scene; neither is tested again here.
    const GamePlayer *user = users.items[index];
    Scene *scene = user->scene;
    scene->SetActiveCamera(user->GetViewCamera());
    scene->camerasToRender.Clear(false);
    if (user->GetViewCamera())
        scene->camerasToRender.Add(user->GetViewCamera());
    // The user's own camera stands first and the others follow in list order. With A and B in one
    // scene and C in another, drawing A collects {A, B} and drawing B collects {B, A}. Other users
    // are judged by the rendering flag alone, not by the size of their viewport.
    for (u32 j = 0; j < users.count; ++j)
    {
        const GamePlayer *other = users.items[j];
        if (j != index && other && other->scene == scene && (other->flags & kGamePlayerRenderingEnabled) &&
            other->GetViewCamera())
            scene->camerasToRender.Add(other->GetViewCamera());
    }
}
} // namespace

// Walks the factory's list once per frame. Each game goes through the same steps in a fixed order:
// resume or pause by window state, stop on an exit request, update, draw. One failed update makes
// the result false, but the remaining games still get their turn.
bool GameContext::RunGames(Kernel &kernel)
{
    GameContext &context = Get();
    InputDevice *inputDevice = DeviceContext::Get().inputDevice;
    // Without an input device (its allocation failed) the window counts as active and no
    // exit request can arrive.
    const bool windowActive = !inputDevice || inputDevice->IsWindowActive();
    const bool exitRequested = inputDevice && inputDevice->IsExitRequested();
    bool result = true;
    // The factory and the count are read again on every pass, because the calls on a game can
    // change the list while it is being walked.
    for (u32 i = 0; context.gameFactory && i < context.gameFactory->GetGameCount(); ++i)
    {
        Game *game = context.gameFactory->GetGame(i);
        if (!game)
            continue;
        bool pausedNow = false;
        if (windowActive)
        {
            // An active window resumes whatever game is paused, on every frame, without asking
            // what paused it.
            if (game->IsPaused())
                game->Resume();
        }
        else if (game->IsRunning())
        {
            game->Pause();
            pausedNow = true;
        }
        // The stop comes before the running test below, so a game that no longer runs after it is
        // neither updated nor drawn in this frame.
        if (exitRequested)
            game->Stop();
        if (game->IsRunning() && !game->IsPaused())
        {
            if (!game->Update())
                result = false;
            context.RenderGame(kernel, game);
        }
        else if (pausedNow)
        {
            // One more frame, so the screen shows the paused state.
            context.RenderGame(kernel, game);
        }
    }
    return result;
}

// Kernel::Render takes no game, so the game is handed over through the context: Render reads
// currentGame, and the hooks answer for this game while it is drawn. Afterwards the current game
// is null again, and a Render outside this call draws the standalone scene.
void GameContext::RenderGame(Kernel &kernel, Game *game)
{
    SetCurrentGame(game);
    kernel.Render();
    SetCurrentGame(nullptr);
}

// Draws one frame for whatever game is current. The checks come first, so an early return leaves
// the device's main render target untouched and needs no cleanup.
void GameContext::Render(Kernel &)
{
    GameContext &context = Get();
    DeviceContext &devices = DeviceContext::Get();
    GFXRenderTarget *mainRenderTarget = devices.GetMainRenderTarget();
    GFXDevice *graphicsDevice = devices.graphicsDevice;
    if (!mainRenderTarget)
    {
        Log::Error(kLogRendering, "Kernel::Render ( ) failed : main render target not set");
        return;
    }
    Renderer *renderer = RenderingContext::Get().GetRenderer();
    if (!renderer)
    {
        Log::Error(kLogRendering, "Kernel::Render ( ) failed : main renderer not set");
        return;
    }
    if (!graphicsDevice || !graphicsDevice->IsInitialized())
        return;
    // Background loads that finished since the last frame are completed before drawing.
    if (ResourceFactory *resources = ResourceContext::Get().factory)
        resources->ReleasePendingResources();

    // The device's own target is put back at the end. The extra reference keeps it alive while
    // another one is set, and the Release after the restore balances it. It may be null, in which
    // case null is restored.
    GFXRenderTarget *previousTarget = graphicsDevice->GetMainRenderTarget();
    if (previousTarget)
        previousTarget->AddRef();
    graphicsDevice->SetMainRenderTarget(mainRenderTarget);

    Game *game = context.currentGame;
    if (!game)
    {
        renderer->RenderFrame(context.standaloneScene, true);
        graphicsDevice->Present();
    }
    else
    {
        // The name alone selects the overlay path. While it is set, neither the users nor Present
        // run, even if there is no movie object and no external texture to draw yet.
        const bool overlayMoviePlaying = !game->overlayMovieName.IsEmpty();
        if (overlayMoviePlaying)
        {
            if (game->overlayMovie)
                renderer->DrawFullScreenMovie(game->overlayMovie);
            else if (devices.movieDevice && devices.movieDevice->GetExternalOverlayTexture())
                renderer->DrawFullScreenTexture(devices.movieDevice->GetExternalOverlayTexture());
        }
        else if (game->GetOption(kOptionRenderingEnabled) != 0)
        {
            context.RenderUsers(game);
        }
        if (!overlayMoviePlaying)
            graphicsDevice->Present();
        // Runs for every drawn game frame, with an overlay movie or with rendering disabled too.
        game->UpdateFrameTime();
    }

    graphicsDevice->SetMainRenderTarget(previousTarget);
    if (previousTarget)
        previousTarget->Release();
}

// Draws each user of the game into its own part of the main render target. The caller has already
// checked the renderer and the target, which are used here without a test. The two plugin events
// bracket the whole pass, also when the game has no users.
void GameContext::RenderUsers(Game *game)
{
    const u8 stereoMode = static_cast<u8>(game->GetOption(kOptionStereoscopic3DMode) & 0xFF);
    const f32 separation = OptionFloat(game, kOptionStereoscopic3DSeparation);
    const f32 convergence = OptionFloat(game, kOptionStereoscopic3DConvergence);
    game->SendPluginEvent(kPluginEventFrameRenderBegin);

    Renderer *renderer = RenderingContext::Get().GetRenderer();
    GFXRenderTarget *mainRenderTarget = DeviceContext::Get().GetMainRenderTarget();
    // A copy, not a reference: the loop overwrites the target's viewport for each user, and the
    // original must survive until the end.
    const GFXViewport savedViewport = mainRenderTarget->viewport;
    const Array<GamePlayer *> &users = game->renderUsers;
    // Without users one empty frame is still drawn, so the target does not keep showing the
    // previous image.
    if (users.count == 0)
    {
        if (stereoMode != Renderer::kStereoNone)
            renderer->RenderStereoFrame(nullptr, separation, convergence, stereoMode, true);
        else
            renderer->RenderFrame(nullptr, true);
    }
    for (u32 i = 0; i < users.count; ++i)
    {
        GamePlayer *user = users.items[i];
        if (!DrawsUser(user))
            continue;
        ApplyUserViewport(mainRenderTarget->viewport, user->viewport,
                          game->GetOption(kOptionViewportRotation));
        // Must come before the cameras are collected and the frame is rendered, both of which use
        // the user's view camera.
        user->PrepareSceneCamera();
        if (user->hudTree)
        {
            user->hudTree->SetViewport(user->viewport);
            if (renderer->GetHUDManager())
                renderer->GetHUDManager()->AddTree(user->hudTree);
        }
        // A user without a scene is drawn too: its frame clears and shows its HUD.
        Scene *scene = user->scene;
        // Done for each user just before its own frame, since users can share a scene and each
        // needs its own camera active there.
        if (scene)
            CollectSceneCameras(users, i);
        if (stereoMode != Renderer::kStereoNone)
            renderer->RenderStereoFrame(scene, separation, convergence, stereoMode, true);
        else
            renderer->RenderFrame(scene, user->clearMode == GamePlayer::kClearModeDefault);
    }
    // Applied once, after the last user, so it works on the finished image rather than on each
    // user's part.
    if (game->GetOption(kOptionUseAntialiasingFilter) != 0)
        mainRenderTarget->ApplyAntialiasingFilter();
    mainRenderTarget->viewport = savedViewport;
    game->SendPluginEvent(kPluginEventFrameRenderEnd);
}
