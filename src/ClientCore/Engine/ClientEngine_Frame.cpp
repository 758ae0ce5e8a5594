// ClientEngine: the per-frame state machine, the loading of the application pack with its
// continuation packs and game, the "QelOption." variables and the game's callbacks.
#include "ClientCore/Engine/ClientEngine.h"

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ClientText.h"
#include "ClientCore/Engine/ClientVersion.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Engine/SystemInfo.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogURL.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// Section name under which the texts for a failed device or application load are looked up before
// they go to the log.
const char kErrorSection[] = "ClientCore_Error";

// Exactly 1.0 counts as complete. The callers take a negative status as failed or never requested,
// and anything else as still arriving.
bool IsComplete(f32 status)
{
    return status == 1.0f;
}

// A variable of the player's environment, found without creating it.
AIVariable *FindVariable(GamePlayer *player, const char *name)
{
    // Compares the names one after another. A variable that was never set gives null, which the
    // readers below take as "leave the option as it is".
    for (u32 i = 0; i < player->GetEnvironmentVariableCount(); ++i)
    {
        if (player->GetEnvironmentVariableNameAt(i).Equals(name))
            return player->GetEnvironmentVariableAt(i);
    }
    return nullptr;
}

// Asks by name for a variable to write to; when none is returned the text is dropped without a
// word.
void PublishString(GamePlayer *player, const char *name, const String &text)
{
    if (AIVariable *variable = player->GetEnvironmentVariable(String(name)))
        variable->SetString(text);
}

void PublishNumber(GamePlayer *player, const char *name, f32 number)
{
    if (AIVariable *variable = player->GetEnvironmentVariable(String(name)))
    {
        // IsTrue and ReadNumber look at the type before they take a value, so the type has to be
        // written along with the number.
        variable->SetType(AIVariable::kTypeNumber);
        variable->number = number;
    }
}

void PublishBoolean(GamePlayer *player, const char *name, bool value)
{
    if (AIVariable *variable = player->GetEnvironmentVariable(String(name)))
    {
        variable->SetType(AIVariable::kTypeBoolean);
        variable->boolean = value ? 1 : 0;
    }
}

// Levels and sizes are unsigned words shown as numbers.
f32 UnsignedNumber(s32 value)
{
    // Goes through u32 so that a word with its top bit set does not come out negative: -1 is shown
    // as about 4294967295, not as -1.
    return static_cast<f32>(static_cast<u32>(value));
}

// Null and variables of another type count as false: a number 1 does not trigger a message flag.
bool IsTrue(const AIVariable *variable)
{
    return variable && variable->type == AIVariable::kTypeBoolean && variable->boolean;
}

// `out` is written only on success. A caller that shares one variable between several reads must
// use it only after a true result.
bool ReadNumber(GamePlayer *player, const char *name, f32 &out)
{
    const AIVariable *variable = FindVariable(player, name);
    if (!variable || variable->type != AIVariable::kTypeNumber)
        return false;
    out = variable->number;
    return true;
}
} // namespace

// Formats the suffix first, because its length decides how many characters are replaced. Index 7
// gives "q07" and 12 gives "q12", three characters each; 100 gives "q100", which takes four, so
// "game.qmk" becomes "gameq100" without the dot.
String ClientEngine::MakeContinuationPackName(const String &uri, u32 index)
{
    String suffix;
    if (index <= 9)
        suffix.Format("q%02u", index);
    else
        suffix.Format("q%u", index);
    const u32 count = uri.GetCharCount();
    const u32 length = suffix.GetCharCount();
    // Must come before the loop: the counts are unsigned, and `count - length` would wrap to a
    // huge index for a shorter URI.
    if (count < length)
        return String();
    // Works on a copy, as the caller goes on deriving further names from the same URI.
    String name(uri);
    for (u32 i = 0; i < length; ++i)
        name.GetData()[count - length + i] = suffix.GetBuffer()[i];
    return name;
}

// One pass: restart or stop requests first, then network, files and caches, then the loading
// states, and last the game. The states are tested in sequence and not as one switch, so a pack
// that completes can be loaded, pass the configuration step and run its first kernel frame within
// a single call.
int ClientEngine::RunOneFrame()
{
    // Cleared at the start, so that it stays set only when one of the waiting returns below sets
    // it in this very frame.
    waiting = 0;
    // Tested before the stop flags, and Restart clears those, so a restart wins when both were
    // asked for.
    if (restartRequested)
    {
        if (state != kClientStateNone && state != kClientStateLoadPack)
            UnloadApplication(true);
        Restart();
        return 0;
    }
    // The unload happens here, ahead of the network, kernel and game steps. The later tests of
    // these flags only return 0, so a stop asked for in the middle of a frame leaves the game in
    // place until the next call.
    if (stopRequested || ended)
    {
        UnloadApplication(false);
        return 0;
    }
    // A frame that moves bytes of the awaited pack, in from the network or out to its entry
    // file, is no waiting frame: more may be ready.
    const u64 awaitedBefore = GetAwaitedProgress();
    // Network first, then the file manager, then the caches: the status read further down already
    // reflects what arrived in this frame.
    if (network)
        network->Update();
    if (kernel && kernel->GetFileManager())
        kernel->GetFileManager()->Update();
    // Downloads that ended are renamed into their caches whether or not anything asks.
    if (cache)
        cache->Update();
    if (packs)
        packs->Update();

    if (state == kClientStateDownloadingStartURL)
    {
        // Without a pack cache the status is -1.0, which takes the failure branch below.
        const f32 status = packs ? packs->GetFileStatus(startURL, false) : -1.0f;
        if (IsComplete(status))
        {
            if (!LoadApplicationPack(startURL))
            {
                Stop();
                OnGameQuit(nullptr, this);
                return 0;
            }
            // Only now is there a player to publish to. The load has also read the saved options,
            // so the variables show the stored settings.
            GamePlayer *player = game ? game->GetCurrentPlayer() : nullptr;
            if ((mode == kClientModeOptions || mode == kClientModeAbout) && player)
                PublishOptionVariables(player);
            // Start-up XML is used once: it is cleared after parsing, so a later restart does not
            // apply it a second time.
            if (!startUpXML.IsEmpty())
            {
                NetworkManager::LogDocument(kLogApplication, startUpXML);
                if (gameManager)
                    gameManager->Parse(startUpXML.GetBuffer());
                startUpXML.Clear();
            }
            // Must follow the load. LoadApplicationPack tells the start pack from an application
            // by the state still being kClientStateDownloadingStartURL, and then hands the cache
            // and the game manager an empty URL.
            state = kClientStateStartPackRunning;
        }
        else if (status < 0.0f)
        {
            // Failed, cancelled or never requested: nothing more will come.
            FailPackLoad(startURL);
            return 0;
        }
        else if (!game)
        {
            // Equal progress before and after the steps above means that no byte moved. With a
            // game present this branch is skipped and the game runs on below.
            waiting = GetAwaitedProgress() == awaitedBefore;
            return 1;
        }
    }
    else if (state == kClientStateLoadPack)
    {
        // A name other than a pack's is served as a plain file, which never completes as a
        // pack: it fails at once instead of ending the frames without a word.
        const bool packName = packURI.IsEmpty() || CacheManager::IsPackName(packURI);
        // A pack on a web server is downloaded into the cache first, and opened here as the
        // application pack (not by the cache); its folder becomes the source page that
        // relative URLs and the referer use.
        const bool webPack = packURI.BeginsWith(String("http://")) || packURI.BeginsWith(String("https://"));
        // The entry lookup makes this a single request: once AddFile has made an entry, later
        // frames only ask for its status. The source page is set before the URL is resolved
        // because resolving depends on it.
        if (packName && webPack && packs && network && !packs->FindEntry(packURI))
        {
            network->SetSourcePage(packURI);
            packs->AddFile(packURI, network->ResolveURL(packURI, String()), String(), String(), nullptr,
                           nullptr, nullptr, false, false);
        }
        const f32 status = packName && packs ? packs->GetFileStatus(packURI, !webPack) : -1.0f;
        if (IsComplete(status))
        {
            // The old game goes only when the new pack is complete, so a failed download leaves it
            // running. It must go before the load, which overwrites `game` and would lose the
            // reference.
            ReleaseGame();
            // Both words stand for "no configuration". With the URI empty, the configuration step
            // below passes straight on to running.
            if (configURI.Equals("LOCAL") || configURI.Equals("none"))
                configURI.Clear();
            if (!LoadApplicationPack(packURI))
            {
                Stop();
                OnGameQuit(nullptr, this);
                return 0;
            }
            // Follows the load, which binds the new game to the game manager that receives the
            // configuration.
            ApplyConfiguration();
            state = kClientStateApplyingConfiguration;
        }
        else if (status < 0.0f)
        {
            // With a game running this restores the earlier state, and the rest of the frame
            // carries on with that game; without one the frame ends here.
            FailPackLoad(packURI);
            if (!game)
                return 0;
        }
        else if (!game)
        {
            // The pack is still arriving: the frames go on without a game.
            waiting = GetAwaitedProgress() == awaitedBefore;
            return 1;
        }
    }

    // A separate test, not part of the chain above, so that a pack loaded in this frame is handled
    // at once.
    if (state == kClientStateApplyingConfiguration)
    {
        if (!configURI.IsEmpty())
        {
            // Until the document has arrived and been applied the game does not run.
            if (!gameManager || gameManager->IsEmpty())
            {
                waiting = 1;
                return 1;
            }
            // The document may take several frames. They return 1 without a kernel step until the
            // manager is empty; then the URI is cleared, and the game runs from the next frame.
            gameManager->Update();
            if (gameManager->IsEmpty())
            {
                configURI.Clear();
                state = kClientStateRunning;
            }
            return 1;
        }
        state = kClientStateRunning;
    }

    if (!game)
        return 0;
    if (gameManager)
        gameManager->Update();
    // Tested again after the manager's update, so that a stop asked for there is not followed by
    // another kernel frame.
    if (stopRequested || ended)
        return 0;
    // A paused game still gets its kernel frame; a stopped one does not.
    if (kernel && (game->IsRunning() || game->IsPaused()))
        kernel->RunOneFrame();
    // The running application ends the client when it stops (the platform asked to exit),
    // also while a pack it asked for is still arriving and it runs on meanwhile.
    if (state == kClientStateRunning || (state == kClientStateLoadPack && resumeState == kClientStateRunning))
        ended = !game->IsRunning() && !game->IsPaused();
    // A start pack that stops does not set `ended`, as the test above asks for
    // kClientStateRunning, either now or as the state to return to.
    if (stopRequested || ended)
        return 0;
    // Read after the kernel frame, so that a message variable set by a script in this frame is
    // handled in the same frame.
    GamePlayer *player = game->GetCurrentPlayer();
    if ((mode == kClientModeOptions || mode == kClientModeAbout) && cache && player)
        ReadOptionVariables(player);
    if (stopRequested || ended)
        return 0;
    return 1;
}

// Packs two counters into one value that is only compared for equality. With 4096 bytes received
// and 512 buffered it is (4096 << 32) | 512; writing those 512 to the file changes the low word
// alone, and that too counts as progress. An entry that first appears also changes the value, from
// all bits set.
u64 ClientEngine::GetAwaitedProgress()
{
    // In the other states nothing is awaited, and the null URL leads to the "no entry" value.
    const String *url = state == kClientStateDownloadingStartURL ? &startURL
                        : state == kClientStateLoadPack          ? &packURI
                                                                 : nullptr;
    CacheEntry *entry = url && packs ? packs->FindEntry(*url) : nullptr;
    if (!entry)
        return ~0ull;
    u32 buffered = 0;
    u32 capacity = 0;
    entry->GetBufferTotals(buffered, capacity);
    return (static_cast<u64>(entry->received.load()) << 32) | buffered;
}

// Clears the pending requests and chooses the first state; the loading itself is left to the
// following calls of RunOneFrame.
bool ClientEngine::Restart()
{
    stopRequested = 0;
    ended = 0;
    restartRequested = 0;
    if (!kernel)
        return false;
    // Only these two modes change the kernel's embedded flag; the options and about modes leave it
    // as it was.
    if (mode == kClientModePlayer)
        kernel->SetEmbedded(0);
    else if (mode == kClientModeEmbedded)
        kernel->SetEmbedded(1);
    // Without a start pack the client goes directly to the state that loads the pack named by
    // `packURI`.
    if (startURL.IsEmpty())
    {
        Log::Message(kLogLoading, "No Loading Pack");
        state = kClientStateLoadPack;
        return true;
    }
    // While the start pack is being fetched, the game's cache must not open finished downloads by
    // itself; LoadApplicationPack switches this on again for an application pack.
    if (cache)
        cache->SetOpenWhenComplete(false);
    if (packs && network)
    {
        // The source page comes first, since ResolveURL is then asked about a URL relative to it.
        network->SetSourcePage(startURL);
        packs->AddFile(startURL, network->ResolveURL(startURL, String()), String(), String(), nullptr,
                       nullptr, nullptr, false, false);
    }
    // Set even when nothing could be requested: without a pack cache the next frame reads the
    // status -1.0 and fails the start there.
    state = kClientStateDownloadingStartURL;
    return true;
}

// Shared end of both download states. Whether a game exists decides between going back to it and
// stopping the client.
void ClientEngine::FailPackLoad(const String &url)
{
    Log::MessageF(kLogLoading, "Loading %s", LogURL(url).GetText());
    Log::MessageF(kLogLoading, "%s failed to load", LogURL(url).GetText());
    // A game that asked for another pack goes on running; without one the client ends.
    if (game)
    {
        // `resumeState` was noted by OnLaunchPack when the running game asked for the pack. Both
        // URIs are dropped with the failed request, so the game goes on as if it had asked for
        // nothing.
        state = resumeState;
        packURI = String();
        configURI.Clear();
        return;
    }
    // OnGameQuit does not use its game argument, so null may be passed when there is no game.
    Stop();
    OnGameQuit(nullptr, this);
}

// Takes the game out of use step by step: stop it, detach it from the game manager, remove its
// callbacks, then give up the engine's reference. Without a game it does nothing, so it may be
// called before any load.
void ClientEngine::ReleaseGame()
{
    if (!game)
        return;
    if (game->IsRunning() || game->IsPaused())
        game->Stop();
    if (gameManager)
        gameManager->ClearGame();
    // The callbacks carry this engine as their user pointer. They are removed before Release, so
    // that a game kept alive by another reference cannot call back into the engine.
    game->SetExternalMovieCallback(nullptr, nullptr);
    game->SetOverlayMovieStopCallback(nullptr, nullptr);
    game->SetQuitCallback(nullptr, nullptr);
    game->SetOptionCallback(nullptr, nullptr);
    game->Release();
    game = nullptr;
    LeaveGameFolder();
}

// Accepts two forms of configuration: the document itself, or a URL to load it from. On failure it
// clears `configURI`, which lets the game start without one; on success the URI stays set and
// holds RunOneFrame in the configuration state until the manager has worked the document off.
void ClientEngine::ApplyConfiguration()
{
    if (configURI.IsEmpty() || !gameManager)
        return;
    // The text has to begin with this tag exactly; with a blank in front it would be taken as a
    // URL.
    if (configURI.BeginsWith(String("<Env>")))
    {
        if (!gameManager->Parse(configURI.GetBuffer()))
        {
            Log::Warning(kLogLoading, "Configuration could not be parsed, ignored");
            configURI.Clear();
        }
        return;
    }
    // A configuration that cannot arrive is reported, and the game runs without it.
    if (!gameManager->LoadEnvironmentFromURL(configURI, configFromHost != 0))
    {
        Log::WarningF(kLogLoading, "Configuration '%s' not loaded, ignored", LogURL(configURI).GetText());
        configURI.Clear();
    }
}

// `gameName` and `dataPath` go in with default values and may be replaced by what the pack holds.
// `logName` serves the log alone. The pack object is owned here until AddPack hands it to the file
// manager, so the paths that do not get that far delete it. Needs a kernel, which the caller has
// tested.
bool ClientEngine::OpenPack(const String &url, const String &logName, String &gameName, String &dataPath)
{
    PakFile *pack = QEL_NEW(PakFile, kMemGeneral);
    // Without memory for the pack object the load goes on without it.
    if (!pack)
        return true;
    // A cached pack opens from the one whole file its entry's name gives, read through the
    // descriptor it was checked by.
    const bool opened = packs ? packs->OpenEntryPack(url, *pack, &gameName, &dataPath)
                              : pack->Open(url, false, &gameName, String("gam"), 0, &dataPath, false);
    if (!opened)
    {
        Log::MessageF(kLogLoading, "%s failed to load", LogURL(logName).GetText());
        QEL_DELETE(pack);
        return false;
    }
    Log::MessageF(kLogLoading, "%s loaded", LogURL(logName).GetText());
    FileManager *files = kernel->GetFileManager();
    if (!files)
    {
        // Without a file manager nobody can take over the pack, yet the open itself succeeded, so
        // the result stays true.
        QEL_DELETE(pack);
        return true;
    }
    files->AddPack(pack);
    pack->SetEnabled(true);
    return true;
}

// Brings up the devices, opens the packs, creates the game, gives it its own data folder and
// caches, and binds it last. The order matters because binding starts the game, which must by then
// find its folder, options and callbacks in place. A false result leaves `game` null, and the
// callers then stop the client.
bool ClientEngine::LoadApplicationPack(const String &url)
{
    if (!kernel)
        return false;
    Log::MessageF(kLogLoading, "Loading %s", LogURL(url).GetText());
    if (network)
        network->SetSourcePage(startURL);

    // A device that is already initialised is kept from one pack to the next; it is created only
    // for the first load or after it was lost or closed.
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!device || !device->IsInitialized())
    {
        if (!CreateGraphicsDevice(displayWindow))
        {
            const String text =
                ClientText::Get(String(kErrorSection), String("Cannot create Graphics Device"));
            Log::ErrorF(kLogDevice, "%s[HTTP]VENDOR=%s", text.GetBuffer(),
                        device ? device->GetAdapterName().GetBuffer() : "");
            return false;
        }
    }
    // Applied on every load, so that a device kept from the previous pack follows the current
    // options as well.
    ApplyDisplaySettings();

    // Input and sound are optional: a missing device is skipped, while a missing graphics device
    // fails the load.
    if (InputDevice *input = DeviceContext::Get().inputDevice)
    {
        if (!input->IsInitialized())
            input->Init();
        // Host windows are not used on this platform: touches come from the main window.
        GFXRenderTarget *target = DeviceContext::Get().GetMainRenderTarget();
        input->SetWindow(target ? target->GetWindow() : nullptr);
        input->InitAccelerometer();
    }

    if (SNDDevice *sound = DeviceContext::Get().soundDevice)
    {
        if (!sound->IsInitialized())
            sound->Init();
        ApplySoundLevels();
    }

    GameFactory *factory = GameContext::Get().gameFactory;
    const String gamesFolder = factory ? factory->GetFolder() : String("Games/");
    // Starts as the bare games folder. If it still equals that folder after the pack is opened, no
    // game file was found and the name is emptied.
    String gameName(gamesFolder);
    String dataPath(kernel->GetDataPath());
    // The packs of the application before stay shut: none of its files may stand in for the
    // new one's.
    if (FileManager *files = kernel->GetFileManager())
        files->CloseAllPacks(true);
    const bool opened = OpenPack(url, url, gameName, dataPath);
    // The folder comes back unchanged when the pack holds no game file.
    if (gameName.Equals(gamesFolder.GetBuffer()))
        gameName.Clear();
    if (!opened)
    {
        // The game manager is unbound as well, so that neither it nor the engine refers to a game
        // after a pack that did not open.
        game = nullptr;
        if (gameManager)
            gameManager->SetGame(nullptr, String());
        kernel->OnCorruptedData();
        return false;
    }

    if (mode == kClientModePlayer)
    {
        // Counts upwards from 1 and stops at the first name that is not completely there. With q01
        // and q03 present but no q02, only q01 is opened. A continuation that is still arriving is
        // not waited for.
        for (u32 index = 1;; ++index)
        {
            const String name = MakeContinuationPackName(packURI, index);
            if (name.IsEmpty() || !packs || !IsComplete(packs->GetFileStatus(name, true)))
                break;
            // Separate copies, so that a continuation pack cannot replace the game name and data
            // path found in the main pack.
            String extraGameName(gamesFolder);
            String extraDataPath(kernel->GetDataPath());
            if (!OpenPack(name, packs->GetEntryPath(name), extraGameName, extraDataPath))
            {
                // A damaged continuation is reported and ends the search, but the load goes on
                // with the packs opened so far.
                kernel->OnCorruptedData();
                break;
            }
        }
    }

    // The reference obtained here belongs to the engine until ReleaseGame gives it back.
    game = factory ? factory->LoadGame(gameName) : nullptr;
    if (!game)
    {
        const String text = ClientText::Get(String(kErrorSection), String("Cannot load Application"));
        Log::ErrorF(kLogApplication, "%s : %s", text.GetBuffer(), gameName.GetBuffer());
        return false;
    }
    if (!dataPath.IsEmpty())
        game->SetPluginsFolder(dataPath);
    ApplyClientGameOptions();

    // The game's own folder below the player's data folder holds its saves and its cache.
    String base = (dataDirectory && mode != kClientModeEmbedded) ? String(dataDirectory)
                                                                 : FileContext::Get().playerDataPath;
    // "/data/app" becomes "/data/app/" before the folder name is added. An empty base stays empty:
    // a slash there would turn a relative path into one at the root.
    if (!base.IsEmpty() && !base.EndsWith(String("/")))
        base.AppendChar('/');
    base.Append(SystemInfo::GetApplicationDataFolder(url, game->name));
    // The folder is read back from the kernel for the calls below, so that they use the path in
    // the form the kernel keeps. LeaveGameFolder undoes this when the game is released.
    kernel->SetDataPath(base);
    folders.SetGameFolder(kernel->GetDataPath());
    // Done before the cache is reset and the game started, while this run has not yet begun
    // temporary files of its own for the game.
    RemoveStaleTemporaryFiles(kernel->GetDataPath(), true);

    // An application passes its URL, the start pack an empty string.
    if (cache)
        cache->Reset(state == kClientStateDownloadingStartURL ? String() : url);
    // The next pack the player starts, this one again too, is asked of its server anew.
    if (packs)
        packs->SetContext(String());
    // These options are set before the option callback is installed, so setting them does not come
    // back through OnGameOptionChanged.
    game->SetOption(kOptionFullscreen, options && options->IsFullScreen() ? 1 : 0, false);
    game->SetOption(kOptionNetworkStreamsUseBrowser, mode == kClientModeEmbedded ? 1 : 0, false);
    if (network && network->GetHTTPConnectionManager())
        network->GetHTTPConnectionManager()->SetPreferHostTransport(mode == kClientModeEmbedded);
    game->SetOptionCallback(OnGameOptionChanged, this);

    game->SetPackPath(packs ? packs->GetEntryPath(url) : url);
    Log::MessageF(kLogApplication, "Application Pack Path : %s (from %s)",
                  LogURL(game->GetPackDirectory()).GetText(), LogURL(url).GetText());
    Log::MessageF(kLogApplication, "Application Data Folder : %s", LogQuote(kernel->GetDataPath()).GetText());
    // The game gets a callback only if the host supplied one; otherwise both function and user
    // pointer are null.
    game->SetExternalMovieCallback(playMovieCallback ? OnPlayOverlayExternalMovie : nullptr,
                                   playMovieCallback ? this : nullptr);
    game->SetOverlayMovieStopCallback(stopMovieCallback ? OnStopOverlayMovie : nullptr,
                                      stopMovieCallback ? this : nullptr);
    ApplyCacheSettings();
    // On for an application pack, off for the start pack, matching what Restart set.
    if (cache)
        cache->SetOpenWhenComplete(state != kClientStateDownloadingStartURL);
    // Installed before the binding below, since the game starts there and may use its callbacks
    // from then on.
    game->SetQuitCallback(OnGameQuit, this);
    // Binding stops and starts the game: it runs when the load returns.
    if (gameManager)
        gameManager->SetGame(game, state == kClientStateDownloadingStartURL ? String() : url);
    if (options)
        options->Load();
    return true;
}

// Only notes the request. The script that calls it belongs to the game now running, so the old
// game is released and the new pack opened later, from RunOneFrame. A second request before that
// replaces the first.
bool ClientEngine::OnLaunchPack(const String &newPackURI, const String &newConfigURI, void *user)
{
    ClientEngine *engine = static_cast<ClientEngine *>(user);
    if (!engine)
        return true;
    engine->packURI = newPackURI;
    if (newConfigURI.Equals("none"))
        engine->configURI.Clear();
    else
        engine->configURI = newConfigURI;
    // A script's request is the default; LaunchPackFromHost raises the flag again after this call.
    engine->configFromHost = 0;
    // Only a running state is remembered. If a running game asks for pack A and then for B while A
    // is arriving, the state is already kClientStateLoadPack, and `resumeState` keeps
    // kClientStateRunning; a failure of B then returns to the game and not to the loading state.
    if (engine->state == kClientStateStartPackRunning || engine->state == kClientStateRunning)
        engine->resumeState = engine->state;
    engine->state = kClientStateLoadPack;
    return true;
}

void ClientEngine::LaunchPackFromHost(const String &newPackURI, const String &newConfigURI)
{
    OnLaunchPack(newPackURI, newConfigURI, this);
    // Must follow OnLaunchPack, which clears the flag.
    configFromHost = 1;
}

// Acts only for a running application: a quit from the start pack or during a load returns without
// touching the screen, the exit page or the host.
void ClientEngine::OnGameQuit(Game *, void *user)
{
    ClientEngine *engine = static_cast<ClientEngine *>(user);
    if (!engine || engine->state != kClientStateRunning)
        return;
    // Full screen is left before the exit page opens and the host is told.
    engine->SetFullScreen(false);
    HTTPConnectionManager *http = engine->network ? engine->network->GetHTTPConnectionManager() : nullptr;
    if (http && !engine->exitURL.IsEmpty())
        http->OpenURL(engine->exitURL, String("_self"));
    // Comes last, and the engine is not touched after it returns.
    if (engine->quitCallback)
        engine->quitCallback(engine->quitUser);
}

// False tells the game that no movie was started, either because there is no host callback or
// because it returned 0. The path points into the game's string, so a host that needs it after the
// call has to copy it.
bool ClientEngine::OnPlayOverlayExternalMovie(Game *, const String &path, void *user)
{
    ClientEngine *engine = static_cast<ClientEngine *>(user);
    if (!engine || !engine->playMovieCallback)
        return false;
    return engine->playMovieCallback(path.GetBuffer(), engine->playMovieUser, engine) != 0;
}

void ClientEngine::OnStopOverlayMovie(Game *, void *user)
{
    ClientEngine *engine = static_cast<ClientEngine *>(user);
    if (engine && engine->stopMovieCallback)
        engine->stopMovieCallback(engine->stopMovieUser, engine);
}

// Gives the options or about page its starting values. The setting names must match those in
// ReadOptionVariables, which takes the edited values back under the same names.
void ClientEngine::PublishOptionVariables(GamePlayer *player)
{
    PublishString(player, "QelOption.OS", SystemInfo::GetOSVersion());
    PublishString(player, "QelOption.Language", String("US"));
    PublishString(player, "QelOption.Mode", String(mode == kClientModeAbout ? "about" : "options"));
    GFXDevice *device = kernel ? DeviceContext::Get().graphicsDevice : nullptr;
    if (device)
        PublishString(player, "QelOption.Video", device->GetAdapterName());
    PublishString(player, "QelOption.Engine", String(QEL_CLIENT_VERSION));
    PublishString(player, "QelOption.Memory", SystemInfo::GetMemoryInfo());
    String processor = SystemInfo::GetProcessorType(0);
    processor.TrimLeft(" \t");
    processor.TrimRight(" \t");
    PublishString(player, "QelOption.Processor", processor);
    // Without options the system details above are still published, but none of the settings.
    if (options)
    {
        PublishBoolean(player, "QelOption.FailSafeForced",
                       (device && device->GetDriverType() == kGFXDriverReserved4) || options->IsFailSafe());
        PublishNumber(player, "QelOption.AALevel", UnsignedNumber(options->GetAntialiasLevel()));
        PublishNumber(player, "QelOption.PostRELevel", UnsignedNumber(options->GetPostRenderEffectLevel()));
        PublishNumber(player, "QelOption.ShadowLevel", UnsignedNumber(options->GetShadowLevel()));
        PublishNumber(player, "QelOption.ReflectLevel", UnsignedNumber(options->GetReflectionLevel()));
        PublishNumber(player, "QelOption.RenderType", UnsignedNumber(options->GetRenderType()));
        PublishNumber(player, "QelOption.FullWidth", options->GetFullScreenWidth());
        PublishNumber(player, "QelOption.FullHeight", options->GetFullScreenHeight());
        const Array<GFXDisplayMode> &modes = options->GetDisplayModes();
        // One variable for each display mode, numbered from 0: a third mode of 1280 by 720 becomes
        // "QelOption.Res2" with the text "1280x720".
        for (u32 i = 0; i < modes.count; ++i)
        {
            String name;
            name.Format("QelOption.Res%i", i);
            String size;
            size.Format("%ix%i", modes.items[i].width, modes.items[i].height);
            PublishString(player, name.GetBuffer(), size);
        }
        PublishNumber(player, "QelOption.SoundLevel", static_cast<f32>(options->GetSoundLevel()));
        PublishNumber(player, "QelOption.MusicLevel", static_cast<f32>(options->GetMusicLevel()));
        PublishBoolean(player, "QelOption.EmptyCacheOnQuit", options->GetEmptyCacheOnQuit());
    }
    // Both message flags start as false booleans, so that a value left from earlier is not taken
    // for a request in the first frame.
    PublishBoolean(player, "QelOption.Message_QuitOnOK", false);
    PublishBoolean(player, "QelOption.Message_ClearCacheNow", false);
}

// Handles two messages from the page. Edited settings stay in the variables until the second one
// confirms them; before that the options are not changed.
void ClientEngine::ReadOptionVariables(GamePlayer *player)
{
    AIVariable *clearCache = FindVariable(player, "QelOption.Message_ClearCacheNow");
    if (IsTrue(clearCache))
    {
        // Reset before the work, so that one request empties the cache once and not again in every
        // frame.
        clearCache->boolean = 0;
        if (cache)
            cache->CleanFiles(true);
    }
    AIVariable *quit = FindVariable(player, "QelOption.Message_QuitOnOK");
    if (!IsTrue(quit) || !options)
        return;
    // Reset for the same reason: the settings are taken over and saved once for each confirmation.
    quit->boolean = 0;
    // Shared by the reads below and not initialised, so it may be used only where ReadNumber
    // returned true. A missing variable, or one that is not a number, leaves its option unchanged.
    f32 number;
    if (ReadNumber(player, "QelOption.FullWidth", number))
        options->SetFullScreenWidth(static_cast<u16>(Math::SaturateToUInt(number)));
    if (ReadNumber(player, "QelOption.FullHeight", number))
        options->SetFullScreenHeight(static_cast<u16>(Math::SaturateToUInt(number)));
    if (ReadNumber(player, "QelOption.RenderType", number))
        options->SetRenderType(Math::SaturateToInt(number));
    if (ReadNumber(player, "QelOption.AALevel", number))
        options->SetAntialiasLevel(Math::SaturateToInt(number));
    if (ReadNumber(player, "QelOption.ShadowLevel", number))
        options->SetShadowLevel(Math::SaturateToInt(number));
    if (ReadNumber(player, "QelOption.PostRELevel", number))
        options->SetPostRenderEffectLevel(Math::SaturateToInt(number));
    if (ReadNumber(player, "QelOption.ReflectLevel", number))
        options->SetReflectionLevel(Math::SaturateToInt(number));
    if (ReadNumber(player, "QelOption.MusicLevel", number))
        options->SetMusicLevel(Math::SaturateToInt(number));
    if (ReadNumber(player, "QelOption.SoundLevel", number))
        options->SetSoundLevel(Math::SaturateToInt(number));
    const AIVariable *emptyOnQuit = FindVariable(player, "QelOption.EmptyCacheOnQuit");
    // The type is tested here instead of using IsTrue, which cannot tell false from missing: a
    // stored false has to switch the option off.
    if (emptyOnQuit && emptyOnQuit->type == AIVariable::kTypeBoolean)
        options->SetEmptyCacheOnQuit(emptyOnQuit->boolean != 0);
    // Saved once, after the whole set has been taken over.
    options->Save();
}
