// Game: construction and destruction, the life cycle states and the per-frame update.
#include "EngineCore/HighLevel/Game/Game.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace
{
// Defaults applied at construction, in this order.
struct OptionDefault
{
    u32 id;
    // Always 32 raw bits. The two stereoscopic options hold the bit pattern of a float, so 0.45 is
    // stored as 0x3EE66666 and must be read back as bits, not converted as a number.
    u32 value;
};
} // namespace

// Every pointer starts at null because later code tests pointers before use. The queue or the
// engine may still be null at the end if memory ran out; a constructor cannot report that, so
// Create checks both.
Game::Game()
    : running(0), paused(0), restartRequested(0), quitRequested(0), overlayMovie(nullptr),
      messageQueue(nullptr), aiEngine(nullptr), defaultUserID(0), nextRuntimeObjectID(kFirstRuntimeObjectID),
      frameTime(0.03f), averageFrameTime(0.03f), totalFrameTime(0.0), minFrameTime(0.0001f),
      maxFrameTime(0.1f), frameTimeFactor(1.0f), frameCount(0), framesRun(0), secondsRun(0.0), options{},
      userSceneChangedCallback(nullptr), userSceneChangedCallbackUser(nullptr), screenshotCallback(nullptr),
      screenshotCallbackUser(nullptr), quitCallback(nullptr), quitCallbackUser(nullptr),
      externalMovieCallback(nullptr), externalMovieCallbackUser(nullptr), overlayMovieStopCallback(nullptr),
      overlayMovieStopCallbackUser(nullptr), optionCallback(nullptr), optionCallbackUser(nullptr),
      sceneUsersStale(false), userVisits(0), nativePluginsEnabled(0), userMainObjectModel(nullptr),
      userMainCameraModel(nullptr), resourceReferenceTable(nullptr), identifier(0),
      headerKind((u8)ResourceContext::Get().defaultHeaderKind), storedFlag(0), modifiedFlags(0),
      saveEnvironmentCallback(nullptr), saveEnvironmentCallbackUser(nullptr),
      loadEnvironmentCallback(nullptr), loadEnvironmentCallbackUser(nullptr),
      saveEnvironmentVariableCallback(nullptr), saveEnvironmentVariableCallbackUser(nullptr),
      loadEnvironmentVariableCallback(nullptr), loadEnvironmentVariableCallbackUser(nullptr)
{
    frameTimer.Reset();
    messageQueue = QEL_NEW(MessageQueue, kMemMessages);

    Kernel *kernel = Kernel::GetInstance();
    if (FileContext::Get().clientFlag == 0)
        packDirectory.Assign(FileContext::Get().dataPath);
    pluginsFolder.Assign(FileContext::Get().dataPath);
    pluginsFolder.AppendText("Plugins/");

    const OptionDefault defaults[] = {
        {kOptionTexturesQuality, 1},
        {kOptionSwapInterval, 0},
        {kOptionTerrainsQuality, 0},
        {kOptionNetworkStreams, 1},
        {kOptionShadersQuality, 2},
        {kOptionViewportRotation, 0},
        {kOptionAutomaticVirtualKeyboard, 0},
        {kOptionDynamicShadowsBufferCount, 4},
        {kOptionDynamicShadowsBufferSize, 1024},
        {kOptionDynamicShadowsScreenSpaceBlur, 1},
        {kOptionDynamicShadowsPCFSampleCount, 0},
        {kOptionDynamicShadowsConstantSampling, 0},
        {kOptionDynamicShadowsScreenSpaceBlurPassCount, 1},
        {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU, 1},
        {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV, 1},
        {kOptionHardwareOcclusion, 1},
        {kOptionRenderingEnabled, 1},
        {kOptionMaxEventBouncesPerFrame, 512},
        {kOptionMaxLightmapSize, 4096},
        {kOptionUseSoftParticles, 0},
        {kOptionTexturesAnisotropyLevel, 1},
        {kOptionUseAutomaticRuntimeBatching, 1},
        {kOptionStereoscopic3DSeparation, Math::FloatToBits(0.045f)},
        {kOptionStereoscopic3DConvergence, Math::FloatToBits(0.45f)},
    };
    // The engine does not exist yet and no option callback can be set, so SetOption has to work
    // without either at this point.
    for (const OptionDefault &option : defaults)
        SetOption(option.id, option.value, true);

    aiEngine = QEL_NEW(AIEngine, kMemAI);
    if (aiEngine)
        aiEngine->SetPackageRegistry(AIContext::Get().scriptPackageRegistry);
    // Only the first game's engine fills the kernel's table; the others are refused it.
    if (aiEngine && kernel->GetPluginEngineAPITable())
        aiEngine->SetPluginEngineAPITable(kernel->GetPluginEngineAPITable());
}

// Returns either a game with both queue and engine or null, so callers need only test the pointer.
Game *Game::Create()
{
    Game *game = QEL_NEW(Game, kMemGeneral);
    if (!game)
    {
        Log::Error(kLogNone, "Not enough memory to allocate game");
        return nullptr;
    }
    // Most operations use the queue and the engine: a game without them cannot run.
    if (!game->messageQueue || !game->aiEngine)
    {
        Log::Error(kLogNone, "Not enough memory to allocate game");
        game->Release();
        return nullptr;
    }
    return game;
}

Game::~Game()
{
    // The rate over the frames that ran, as measured: the smoothed frame time is held to
    // the minimum frame time and starts from a guess, so it says nothing of a short run.
    if (framesRun >= kMinFramesForRate && secondsRun > 0.0)
        Log::MessageF(kLogNone, "Average FPS : %f", (f64)framesRun / secondsRun);
    ReleaseContent();
    SetResourceReferenceTable(nullptr);
    // The pointers are set to null after deletion, since the other methods decide by a null test
    // whether the queue and the engine can be used.
    QEL_DELETE(messageQueue);
    messageQueue = nullptr;
    nativePluginsEnabled = 0;
    UnregisterNativePlugins();
    if (GameFactory *factory = GameContext::Get().gameFactory)
        factory->RemoveGame(this);
    QEL_DELETE(aiEngine);
    aiEngine = nullptr;
}

// Brings the game back to the state before its first frame. Start runs it to begin clean and Stop
// to tear down, so it must work both on a game that never ran and on one full of players and
// scenes.
bool Game::Reset()
{
    frameTimer.Reset();
    ResetAverageFrameTime(16);
    // This game is current during the teardown and nothing is current afterwards, so a caller that
    // needs a current game after Reset must set it again.
    GameContext::Get().SetCurrentGame(this);
    // Emptied before the players and objects go, so no waiting message is left for something
    // already destroyed.
    if (messageQueue)
        messageQueue->Clear();
    StopOverlayMovie();
    if (MOVDevice *movies = DeviceContext::Get().movieDevice)
        movies->ResetGame();
    if (SNDDevice *sound = DeviceContext::Get().soundDevice)
        sound->StopAllAudio();
    if (VIDDevice *video = DeviceContext::Get().videoDevice)
        video->StopCaptureAndReset();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    ReleaseKeptModels();
    ReleaseKeptResources();
    ClearScenes();
    UnregisterNativePlugins();
    if (aiEngine)
        aiEngine->Reset();
    // The user's AI models are kept across runs and reloaded in place, as are the two main models
    // below.
    for (u32 i = 0; i < userAIModels.count; ++i)
        userAIModels.items[i]->Reload();
    if (userMainObjectModel)
        userMainObjectModel->LoadFile();
    if (userMainCameraModel)
        userMainCameraModel->LoadFile();
    // A restart reads its files afresh: nothing preloaded for the last run is served.
    if (FileManager *files = FileContext::Get().fileManager)
        files->Reset();
    GameContext::Get().SetCurrentGame(nullptr);
    defaultUserID = 0;
    // Frame time limits and the time factor set during a run do not carry over into the next one.
    minFrameTime = 0.0001f;
    maxFrameTime = 0.1f;
    running = 0;
    paused = 0;
    // Zero means that no frame has run yet. Update, Pause and Resume test this before they send
    // events.
    frameCount = 0;
    totalFrameTime = 0.0;
    frameTimeFactor = 1.0f;
    return true;
}

bool Game::Start()
{
    // A game already started is only marked as running: no reset takes place, so players and
    // scenes survive the call.
    if (running || paused)
    {
        running = 1;
        paused = 0;
        return true;
    }
    if (!Reset())
        return false;
    // A plugin that cannot be registered is only logged, and the game starts without it.
    if (!RegisterNativePlugins())
        Log::Warning(kLogGame, "Could not register all referenced native plugins !");
    // The default user is made after Reset, which destroys all players. If it cannot be created
    // the game still starts, with no scenes reinitialized.
    if (GamePlayer *user = CreatePlayer(defaultUserID, 0x80000000u, 0x80000000u))
    {
        ReinitializeScenes();
        if (user->GetHUDTree())
            user->GetHUDTree()->Clear();
        if (user->GetAIController())
            user->GetAIController()->Reset();
    }
    // Reset has left no current game, so it is set again for the plugins' start event. The running
    // flag rises only after that event.
    GameContext::Get().SetCurrentGame(this);
    SendPluginEvent(kPluginEventGameStart);
    GameContext::Get().SetCurrentGame(nullptr);
    running = 1;
    paused = 0;
    return true;
}

// Does nothing unless the game was started, so a second call is harmless. The farewell events must
// come before Reset, which destroys the players they are meant for.
void Game::Stop()
{
    if (!running && !paused)
        return;
    // The kernel's reference keeps the game alive through the handlers it runs.
    GameContext::Get().SetCurrentGame(this);
    StopOverlayMovie();
    // Older messages are dropped first, so the flush below delivers the quit event without a
    // backlog.
    if (messageQueue)
        messageQueue->Clear();
    SendApplicationEvent("onApplicationWillQuit");
    // Flushed at once, because Reset clears the queue and the event would otherwise be lost.
    if (messageQueue)
        messageQueue->Flush();
    SendPluginEvent(kPluginEventGameStop);
    GameContext::Get().SetCurrentGame(nullptr);
    // Pause left the sound device suspended and muted. That is undone here because Reset clears
    // the paused flag, after which nothing would show that it is needed.
    if (paused && FileContext::Get().clientFlag == 0)
    {
        if (SNDDevice *sound = DeviceContext::Get().soundDevice)
        {
            sound->Suspend(false);
            sound->Mute(false);
        }
    }
    Reset();
}

void Game::Pause()
{
    // Only a running game can be paused; a second call would send the events again.
    if (!running || paused)
        return;
    GameContext::Get().SetCurrentGame(this);
    if (!overlayMovieName.IsEmpty())
        SetOverlayMoviePaused(true);
    // A game that has not run a frame yet is paused silently: neither the handlers nor the plugins
    // are told.
    if (frameCount != 0)
    {
        // Handlers hear of the pause while the game still counts as running and the sound is on,
        // and the flush makes them finish before either changes.
        SendApplicationEvent("onApplicationWillPause");
        if (messageQueue)
            messageQueue->Flush();
    }
    running = 0;
    paused = 1;
    if (SNDDevice *sound = DeviceContext::Get().soundDevice)
    {
        // Muted first and suspended second; Resume undoes the two in reverse order.
        sound->Mute(true);
        sound->Suspend(true);
    }
    if (frameCount != 0)
        SendPluginEvent(kPluginEventGamePause);
    GameContext::Get().SetCurrentGame(nullptr);
}

void Game::Resume()
{
    // A game that was never started, or has been stopped, is started instead, so a host can call
    // this without knowing the state.
    if (!running && !paused)
    {
        Start();
        return;
    }
    running = 1;
    paused = 0;
    if (SNDDevice *sound = DeviceContext::Get().soundDevice)
    {
        sound->Suspend(false);
        sound->Mute(false);
    }
    if (!overlayMovieName.IsEmpty())
        SetOverlayMoviePaused(false);
    if (frameCount != 0)
    {
        SendPluginEvent(kPluginEventGameResume);
        // Unlike in Pause, no flush follows: the message waits in the queue until Update flushes
        // it.
        SendApplicationEvent("onApplicationHasResumed");
    }
}

// Runs one frame: pending requests, messages, users, then cleanup. The result is that of the last
// AI controller updated, or true if none ran; a frame that quits or finds the engine stopping
// returns true as well.
bool Game::Update()
{
    // Requests are only flagged and then served here, before this frame has delivered any message
    // or visited any user.
    if (restartRequested)
    {
        Stop();
        Start();
        // Cleared after the restart, so a request raised by the quit handlers inside Stop does not
        // cause another one.
        restartRequested = 0;
    }
    if (quitRequested)
    {
        Stop();
        // The callback sees a game that is already stopped. It must not destroy the game, as a
        // member is still written after it returns.
        if (quitCallback)
            quitCallback(this, quitCallbackUser);
        quitRequested = 0;
        return true;
    }
    if (ResourceContext::Get().stopping)
        return true;

    if (VIDDevice *video = DeviceContext::Get().videoDevice)
        video->Update();
    if (!overlayMovieName.IsEmpty() && IsOverlayMovieFinished())
        StopOverlayMovie();

    GameContext::Get().SetCurrentGame(this);
    SendPluginEvent(kPluginEventFrameUpdateBegin);
    // The first frame sends none of these. Users noted by then stay in their lists and are
    // announced on the next frame.
    if (frameCount != 0)
    {
        SendUserEnterSessionEvents();
        SendUserLeaveSessionEvents();
        SendUserSceneEvents();
    }
    // Delays are advanced before the flush below, so a message that falls due this frame need not
    // wait for the next.
    if (messageQueue)
        messageQueue->AdvanceDelayed(frameTime);
    for (u32 i = 0; i < updateUsers.count; ++i)
    {
        GamePlayer *user = updateUsers.items[i];
        if (HUDTree *hud = user->GetHUDTree())
        {
            // The viewport is set before the input is read, so that input is judged against this
            // frame's layout.
            hud->SetViewport(user->viewport);
            hud->UpdateFromInput(!overlayMovieName.IsEmpty());
        }
    }
    // Placed after the HUD input and before the users' own updates, so messages caused by input
    // are handled before the AI and scenes move on.
    if (messageQueue)
        messageQueue->Flush();

    bool result = true;
    // Handlers may stop the game or change the user list, so the count is read each time.
    for (u32 i = 0; i < updateUsers.count; ++i)
    {
        GamePlayer *user = updateUsers.items[i];
        // Preloading and environment polling go on while the game is paused; only the AI, scene
        // and HUD updates below need it running.
        if (Scene *preloading = user->GetPreloadingScene())
            preloading->UpdatePreload();
        if (user->environmentStatus == GamePlayer::kStatusLoading ||
            user->environmentStatus == GamePlayer::kStatusSaving)
            user->PollEnvironmentStatus();
        if (!running)
            continue;
        if (AIController *controller = user->GetAIController())
        {
            result = controller->Update();
            // Stop resets the game and destroys its players, so user may be gone once a handler
            // has stopped it. Leaving the iteration here keeps the pointer from being used again;
            // the same holds after the scene update.
            if (!running)
                continue;
        }
        if (Scene *scene = user->GetScene())
        {
            scene->Update(frameTime, frameCount);
            if (!running)
                continue;
        }
        if (HUDTree *hud = user->GetHUDTree())
            hud->Update(frameTime);
    }

    // Tested a second time, because the stop may have been asked for while the users were updated.
    if (!ResourceContext::Get().stopping)
    {
        // Follows the scene updates, so the listener takes the camera's place of this frame rather
        // than the last.
        UpdateSoundListener();
        if (MOVDevice *movies = DeviceContext::Get().movieDevice)
            movies->Update();
        // Removal waits until the loop over users is done, so an object scheduled for destruction
        // stays valid for the rest of their updates.
        DestroyPendingObjects();
        ReleaseScheduledScenes();
        if (aiEngine)
            aiEngine->CollectGarbage(false);
    }
    SendPluginEvent(kPluginEventFrameUpdateEnd);
    // Paused frames count too, as nothing above returns early for them.
    ++frameCount;
    GameContext::Get().SetCurrentGame(nullptr);
    return result;
}

// With a sound device present, its Update runs exactly once per call, whether or not there is a
// user or a camera.
void Game::UpdateSoundListener()
{
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    if (!sound)
        return;
    // The listener hears through the default user's camera, which looks along its -Z;
    // without a camera it stands at the origin looking along -Z.
    const GamePlayer *user = GetCurrentPlayer();
    if (const Object *camera = user ? user->GetViewCamera() : nullptr)
    {
        const Transform &transform = camera->transform;
        sound->Update(transform.GetGlobalTranslation(), -transform.GetGlobalZAxis(),
                      transform.GetGlobalYAxis());
        return;
    }
    const Vector3 position = {0.0f, 0.0f, 0.0f};
    const Vector3 forward = {0.0f, 0.0f, -1.0f};
    const Vector3 up = {0.0f, 1.0f, 0.0f};
    sound->Update(position, forward, up);
}

// Queues the event for each active model of each user that has the handler enabled. Nothing is
// flushed here: a caller that needs the handlers to run at once must flush, as Stop and Pause do.
void Game::SendApplicationEvent(const char *handler)
{
    for (u32 i = 0; i < updateUsers.count; ++i)
    {
        GamePlayer *user = updateUsers.items[i];
        AIController *controller = user->GetAIController();
        for (u32 j = 0; controller && messageQueue && j < controller->GetInstanceCount(); ++j)
        {
            AIModelInstance *instance = controller->GetInstance(j);
            // Checked before the argument is pushed, because a pushed argument belongs to the next
            // message sent and would otherwise end up in a different one.
            if (!instance->IsActive() || !instance->model || !instance->model->HasEnabledHandler(handler))
                continue;
            messageQueue->PushStringArgument(handler);
            messageQueue->SendMessage(user, instance->model->GetModelName().GetBuffer(),
                                      MessageQueue::kKindUserEvent);
        }
        // Logged per user even if none of the user's models took the event.
        Log::MessageF(kLogGame, "Sent application message: %s to user: %d", handler, (int)user->GetUserID());
    }
}

// Tells each user about the others in the list. With ids 5 and 7 and both users present, user 5
// hears of 7 and user 7 of 5.
void Game::SendUserSessionEvents(UserIDList &ids, const char *handler)
{
    ids.Compact();
    if (ids.ids.count == 0)
        return;
    for (u32 i = 0; i < updateUsers.count; ++i)
    {
        GamePlayer *user = updateUsers.items[i];
        AIController *controller = user->GetAIController();
        for (u32 j = 0; controller && messageQueue && j < controller->GetInstanceCount(); ++j)
        {
            AIModelInstance *instance = controller->GetInstance(j);
            if (!instance->IsActive() || !instance->model || !instance->model->HasEnabledHandler(handler))
                continue;
            const String modelName = instance->model->GetModelName();
            for (u32 k = 0; k < ids.ids.count; ++k)
            {
                // A user is not told about its own arrival or departure.
                if (ids.ids.items[k] == user->GetUserID())
                    continue;
                messageQueue->PushStringArgument(handler);
                // The id travels as an f32, which holds whole numbers exactly up to 16777216.
                messageQueue->PushNumberArgument((f32)ids.ids.items[k]);
                messageQueue->SendMessage(user, modelName.GetBuffer(), MessageQueue::kKindUserEvent);
            }
        }
    }
    // Cleared once all users are served, so each change is announced a single time.
    ids.Clear();
}

void Game::SendUserEnterSessionEvents()
{
    SendUserSessionEvents(enteredUsers, "onUserEnterSession");
}

void Game::SendUserLeaveSessionEvents()
{
    SendUserSessionEvents(leftUsers, "onUserLeaveSession");
}

void Game::SendUserSceneEvents()
{
    // Every user's events go before any scene's user set changes. A user whose scene set
    // is as the last sync left it is checked only against the users noted since; the
    // others (and all, when the noted list could not follow) against the whole table.
    const Array<u32> *changed = sceneUsersStale ? nullptr : &sceneChangedUsers.ids;
    // The quick way out for a quiet frame: nobody was noted and no user's scene set was touched. A
    // stale list makes changed null and skips it, since an empty list would then prove nothing.
    if (changed && changed->count == 0)
    {
        bool untouched = true;
        for (u32 i = 0; untouched && i < updateUsers.count; ++i)
            untouched = !updateUsers.items[i]->IsSceneUserSetTouched();
        if (untouched)
            return;
    }
    for (u32 i = 0; i < updateUsers.count; ++i)
    {
        GamePlayer *user = updateUsers.items[i];
        // Chosen once and stored, so both passes below work from the same choice for a user even
        // if the first pass touches its set.
        user->sceneSyncWhole = !changed || user->IsSceneUserSetTouched();
    }
    for (u32 i = 0; i < updateUsers.count; ++i)
    {
        GamePlayer *user = updateUsers.items[i];
        // A null list stands for the whole table. With user 4 noted, an untouched user is checked
        // against 4 alone, while a touched one gets null.
        user->SyncSceneUsers(true, user->sceneSyncWhole ? nullptr : changed);
    }
    for (u32 i = 0; i < updateUsers.count; ++i)
    {
        GamePlayer *user = updateUsers.items[i];
        // A separate loop, started only when the first pass is through with all users, since it is
        // the one that alters the sets.
        user->SyncSceneUsers(false, user->sceneSyncWhole ? nullptr : changed);
    }
    for (u32 i = 0; i < updateUsers.count; ++i)
        updateUsers.items[i]->NoteSceneUserSetSynced();
    // The pointer changed refers to this list, so it may be emptied only after the last pass has
    // used it.
    sceneChangedUsers.Clear();
    sceneUsersStale = false;
}

// Keeps one function and its user pointer; a later call replaces both. The pointer is stored as
// given, and the destructor does not free it, so it remains the caller's.
void Game::SetUserSceneChangedCallback(UserSceneChangedCallback function, void *user)
{
    userSceneChangedCallback = function;
    userSceneChangedCallbackUser = user;
}

void Game::SetScreenshotCallback(ScreenshotCallback function, void *user)
{
    screenshotCallback = function;
    screenshotCallbackUser = user;
}

// Update calls this function after Stop and passes the pointer as second argument. Setting null
// removes it: a quit then only stops the game.
void Game::SetQuitCallback(QuitCallback function, void *user)
{
    quitCallback = function;
    quitCallbackUser = user;
}

void Game::SetExternalMovieCallback(ExternalMovieCallback function, void *user)
{
    externalMovieCallback = function;
    externalMovieCallbackUser = user;
}

void Game::SetOverlayMovieStopCallback(OverlayMovieStopCallback function, void *user)
{
    overlayMovieStopCallback = function;
    overlayMovieStopCallbackUser = user;
}

// The constructor has applied its defaults before a callback can be set here, so the callback
// hears nothing of them.
void Game::SetOptionCallback(OptionCallback function, void *user)
{
    optionCallback = function;
    optionCallbackUser = user;
}
