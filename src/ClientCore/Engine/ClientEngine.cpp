// ClientEngine: start-up, the devices kept in step with the options, and teardown.
#include "ClientCore/Engine/ClientEngine.h"

#include <signal.h>

#include <cstring>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/ClientVersion.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Engine/SystemInfo.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{

// Rotation kinds 0 to 3 in degrees; false for any other kind.
bool RotationDegrees(u32 kind, s16 &degrees)
{
    // Indexed by the kind, so the order is the meaning: kind 1 gives -90, kind 3 gives 90.
    static const s16 kDegrees[] = {0, -90, 180, 90};
    // Tested before the table is read. On false `degrees` keeps the caller's value, so a caller
    // must look at the result before using it.
    if (kind > 3)
        return false;
    degrees = kDegrees[kind];
    return true;
}

// Empty text has no last character and answers false before the index is formed. Init tests for
// emptiness itself, so that an empty directory stays the working directory instead of becoming
// "/".
bool EndsWithSlash(const String &text)
{
    return !text.IsEmpty() && text.GetBuffer()[text.GetCharCount() - 1] == '/';
}
} // namespace

// Files are replaced through temporary files beside them; a run killed during a write
// leaves its temporary behind. Those that no writer holds locked any more go when the folder
// is next used: the data folder and the cache of its packs at start-up, a game's saves and
// cache when it loads. Another player on the same folder, in whatever PID namespace, keeps
// those it is still writing.
void ClientEngine::RemoveStaleTemporaryFiles(const String &directory, bool game)
{
    // Both lists must keep the same number of names: the loop picks one with a conditional, which
    // stays an array only while the two types match. The empty name stands for the directory
    // itself.
    static const char *const kPlayerFolders[] = {"", "Cache"};
    static const char *const kGameFolders[] = {"Saves", "Cache"};
    for (const char *folder : game ? kGameFolders : kPlayerFolders)
    {
        // Joined without a separator, so `directory` must be empty or end in '/': "/data/" and
        // "Cache" give "/data/Cache".
        const String path = String::ConcatCString(directory, folder);
        if (const u32 removed = FileUtils::RemoveStaleTemporaryFiles(path))
            Log::MessageF(kLogLoading, "Temporary files left by ended runs removed from '%s': %u",
                          path.IsEmpty() ? "." : path.GetBuffer(), removed);
    }
}

namespace
{
// Null until the graphics device runs. The setters below use this to tell whether a change can be
// applied now or is only kept in the options, for CreateGraphicsDevice to read later.
GFXDevice *InitializedDevice(Kernel *kernel)
{
    GFXDevice *device = kernel ? DeviceContext::Get().graphicsDevice : nullptr;
    return device && device->IsInitialized() ? device : nullptr;
}
} // namespace

// Makes nothing yet: Init creates the managers. Until then their pointers are null, which the
// other methods test for, so an engine whose Init never ran or stopped halfway can still be used
// and destroyed.
ClientEngine::ClientEngine()
    : state(kClientStateNone), kernel(nullptr), game(nullptr), network(nullptr), gameManager(nullptr),
      cache(nullptr), packs(nullptr), options(nullptr), inputWindow(nullptr), displayWindow(nullptr),
      inputTop(0), inputLeft(0), inputBottom(0), inputRight(0), dataDirectory(nullptr), dataDirectorySize(0),
      stopRequested(0), ended(0), restartRequested(1), waiting(0), configFromHost(0),
      resumeState(kClientStateRunning), mode(kClientModePlayer), quitCallback(nullptr), quitUser(nullptr),
      playMovieCallback(nullptr), playMovieUser(nullptr), stopMovieCallback(nullptr), stopMovieUser(nullptr)
{
}

ClientEngine::~ClientEngine()
{
    // No kernel slot leads to the engine once it goes; its launch service leaves first, so
    // that a script the teardown still runs asks for no pack.
    if (kernel)
        kernel->GetServices().RemoveUser(this);
    // Comes before the game is unloaded, so that the stop is already requested when the game's own
    // teardown runs.
    Stop();
    if (game)
        UnloadApplication(false);
    // The network manager takes itself out of the game manager when it goes, and the
    // options close the log file: later lines reach only the log callbacks.
    QEL_DELETE(network);
    // Each pointer is cleared once its object is gone, since the methods of this class take null
    // as "not there".
    network = nullptr;
    QEL_DELETE(gameManager);
    gameManager = nullptr;
    // The caches go after the network manager, because its HTTP transfers call back with a cache
    // entry and its manager.
    QEL_DELETE(cache);
    cache = nullptr;
    QEL_DELETE(packs);
    packs = nullptr;
    QEL_DELETE(options);
    options = nullptr;
    if (kernel)
    {
        startURL.Clear();
        packURI.Clear();
        configURI.Clear();
        exitURL.Clear();
        startUpXML.Clear();
        // The host's functions were registered through this client, the only way to take
        // them back: its records may go with it.
        kernel->UnregisterAllClientFunctions();
        if (kernel->IsInitialized())
            kernel->Shutdown();
    }
    SetDataDirectory(nullptr);
}

// Builds the client in the order its parts need each other: folder and log, kernel, options,
// network and game managers, then the two caches. A false return leaves whatever was already made
// in place, and the destructor takes it down.
bool ClientEngine::Init()
{
    kernel = Kernel::GetInstance();
    // A kernel that is already initialised belongs to somebody else, so this engine refuses to
    // start on it.
    if (!kernel || kernel->IsInitialized())
    {
        // With the pointer null again, the destructor neither removes services from that kernel
        // nor shuts it down.
        kernel = nullptr;
        return false;
    }
    // The data directory and the log file come first, so that the kernel's start-up line
    // reaches the file. The kernel's data path is still empty here, so the configuration
    // directory is the working directory when "QelClient.cfg" lies there, else HOME.
    String directory;
    // A directory given by SetDataDirectory counts only outside embedded mode; embedded clients
    // take the configuration directory, and no slash is added to it below.
    if (dataDirectory && mode != kClientModeEmbedded)
        directory = dataDirectory;
    else
        directory = SystemInfo::GetConfigDirectory();
    // File names are appended directly to the directory: "/data/game" becomes "/data/game/", which
    // then gives "/data/game/QelClient.log".
    if (mode != kClientModeEmbedded && !directory.IsEmpty() && !EndsWithSlash(directory))
        directory.AppendChar('/');
    if (!directory.IsEmpty())
        FileUtils::CreateDirectory(directory);
    // Before any content names a path: content reaches only the running game's folder.
    folders.Install();
    // A failed allocation does not end Init here: the kernel still starts, without a log file, and
    // the test further down returns false.
    options = QEL_NEW(ClientOptions, kMemMisc);
    if (options)
    {
        options->SetLogFileName(String::ConcatCString(directory, "QelClient.log"));
        options->EnableLogFile(true);
        options->OpenLogFile();
    }

    // The whole engine: the game layer installs the layers below it.
    GameContext::Install(*kernel);
    kernel->Init(1);
    // Writing to a socket whose peer has closed raises SIGPIPE, which by default ends the process.
    // Ignored, the write fails with EPIPE and the caller can handle it.
    signal(SIGPIPE, SIG_IGN);
    kernel->SetDataPath(directory);
    // Each game's folder lies below it, and the data path comes back to it between games.
    FileContext::Get().playerDataPath = kernel->GetDataPath();
    RemoveStaleTemporaryFiles(directory, false);

    // Files open straight from disk until the game's cache puts its own hooks in at its Init
    // below, so the options are read without a cache in between.
    File::SetOpenHook(nullptr, nullptr);
    File::SetCloseHook(nullptr, nullptr);
    // Registered with `this` as the user, the key by which the destructor's RemoveUser takes it
    // out again.
    kernel->SetLaunchPackService(OnLaunchPack, this);

    if (!options)
        return false;
    // The options file follows the configuration directory even when a data directory was given,
    // so it may lie in another folder than the log.
    options->SetOptionsFileName(String::ConcatCString(SystemInfo::GetConfigDirectory(), "QelClient.cfg"));
    options->Init(kernel);

    network = QEL_NEW(NetworkManager, kMemNetwork);
    if (!network)
        return false;
    gameManager = QEL_NEW(GameManager, kMemMisc);
    if (!gameManager)
        return false;
    // The two managers refer to each other, so both must exist before either is told of the other.
    network->Init(kernel, gameManager);
    gameManager->SetNetworkManager(network);
    // SetMode may have been called before there was a network manager; the mode it kept is handed
    // over here.
    network->SetClientMode(mode);

    cache = QEL_NEW(CacheManager, kMemCache);
    if (!cache)
        return false;
    // Init makes this the running game's cache, confined to the game's folder. The directory is
    // only a starting point: Reset later places it below whatever data path the kernel then has.
    cache->Init(network, kernel);
    cache->SetDirectory(String::ConcatCString(kernel->GetDataPath(), "Cache"));
    // Gives the cache its entry table, without which no entry can be found or created.
    cache->SetContext(String());
    // Only the game's cache is told, here and in ApplyCacheSettings: the option to empty on quit
    // does not reach the cache of packs.
    cache->SetEmptyOnQuit(options->GetEmptyCacheOnQuit());
    // A second cache for the packs the player itself starts. It has no kernel service or file
    // hook, and its directory stays below the player's folder while the game's cache moves from
    // game to game.
    packs = QEL_NEW(CacheManager, kMemCache);
    if (!packs)
        return false;
    packs->InitForOwner(network);
    packs->SetDirectory(String::ConcatCString(directory, "Cache"));
    packs->SetContext(String());

    for (u32 i = 0; i < SystemInfo::GetProcessorCount(); ++i)
    {
        Log::MessageF(kLogSystemInfo, "Processor %i :", i);
        Log::MessageF(kLogSystemInfo, "Processor Type : %s", SystemInfo::GetProcessorType(i).GetBuffer());
        Log::MessageF(kLogSystemInfo, "Processor Speed : %s", SystemInfo::GetProcessorSpeed(i).GetBuffer());
    }
    Log::MessageF(kLogSystemInfo, "Display Settings : %s", SystemInfo::GetDisplaySettings().GetBuffer());
    Log::MessageF(kLogSystemInfo, "OSVersion : %s", SystemInfo::GetOSVersion().GetBuffer());
    Log::MessageF(kLogSystemInfo, "Plugin Version release : %s", QEL_CLIENT_VERSION);
    return true;
}

// Only asks for the end: it sets the flag and tells the kernel, and nothing is torn down here. It
// may be called again, or before Init.
void ClientEngine::Stop()
{
    stopRequested = 1;
    if (kernel)
        kernel->RequestShutdown();
}

// Works without a game too, still leaving the folder and clearing the addresses. `restarting`
// matters only to the game manager's Disconnect.
bool ClientEngine::UnloadApplication(bool restarting)
{
    // The member and the state are cleared first, so that code reached during the teardown finds
    // no game in this engine; the local pointer keeps the object until its Release.
    Game *unloaded = game;
    state = kClientStateNone;
    game = nullptr;
    if (gameManager)
        gameManager->Disconnect(restarting);
    // The network side is disconnected by now, and the game's folder closes before the game is
    // stopped and released below.
    LeaveGameFolder();
    if (gameManager)
        gameManager->SetGame(nullptr, String());
    if (unloaded)
    {
        // A paused game has to be stopped as well; one that never started is only released.
        if (unloaded->IsRunning() || unloaded->IsPaused())
            unloaded->Stop();
        // Nothing in the game may call back into this engine any more.
        unloaded->SetExternalMovieCallback(nullptr, nullptr);
        unloaded->SetOverlayMovieStopCallback(nullptr, nullptr);
        unloaded->SetQuitCallback(nullptr, nullptr);
        unloaded->SetOptionCallback(nullptr, nullptr);
        unloaded->Release();
    }
    // The start URL, exit URL and start-up XML are left as they are, so they outlast the game and
    // are cleared in the destructor.
    packURI.Clear();
    configURI.Clear();
    return true;
}

// The order matters: the data path goes back to the player's first, since the cache's Reset places
// its directory below it, and the game's folder is given up last.
void ClientEngine::LeaveGameFolder()
{
    if (kernel)
        kernel->SetDataPath(FileContext::Get().playerDataPath);
    // The game's cache is emptied on quit (when the options say so) while the game's folder is
    // still the one its files are reached in: between games they reach nothing.
    if (cache)
        cache->Reset(String());
    folders.SetGameFolder(String());
}

// Init chooses its directory by the mode, so a change after Init reaches only the network manager.
void ClientEngine::SetMode(u32 value)
{
    mode = value;
    if (network)
        network->SetClientMode(value);
}

// Keeps its own copy, so the caller's text may go after the call, but `text` must not be the
// stored copy itself, which is freed first. Null or empty text leaves no directory, and Init then
// uses the configuration directory.
void ClientEngine::SetDataDirectory(const char *text)
{
    if (dataDirectory)
        Memory::Free(dataDirectory, dataDirectorySize);
    dataDirectory = nullptr;
    dataDirectorySize = 0;
    if (!text || !*text)
        return;
    const size_t length = std::strlen(text);
    // The size with its terminator must fit 32 bits: a length of 0xFFFFFFFF would wrap to a size
    // of 0.
    if (length >= 0xFFFFFFFFu)
        return;
    dataDirectorySize = static_cast<u32>(length + 1);
    dataDirectory = static_cast<char *>(Memory::Alloc(dataDirectorySize, kMemStrings, __FILE__, __LINE__));
    if (!dataDirectory)
    {
        // The size is given back with every free, so it must match the pointer: none allocated,
        // none counted.
        dataDirectorySize = 0;
        return;
    }
    std::memcpy(dataDirectory, text, dataDirectorySize);
}

void ClientEngine::SetPlayOverlayMovieCallback(ClientPlayOverlayMovieCallback function, void *user)
{
    playMovieCallback = function;
    playMovieUser = user;
}

void ClientEngine::SetStopOverlayMovieCallback(ClientStopOverlayMovieCallback function, void *user)
{
    stopMovieCallback = function;
    stopMovieUser = user;
}

void ClientEngine::SetQuitCallback(ClientQuitCallback function, void *user)
{
    quitCallback = function;
    quitUser = user;
}

// Turns the edges into an origin and a size, the form the options keep: left 100 and right 740
// give x 100 and width 640.
void ClientEngine::SetViewport(void *window, s32 left, s32 top, s32 right, s32 bottom)
{
    if (!options)
        return;
    const s16 x = static_cast<s16>(left);
    const s16 y = static_cast<s16>(top);
    const u16 width = static_cast<u16>(right - left);
    const u16 height = static_cast<u16>(bottom - top);
    // For a new window the rectangle is only recorded; CreateGraphicsDevice reads it from the
    // options when a device is started.
    if (window != displayWindow)
    {
        displayWindow = window;
        options->SetViewportX(x);
        options->SetViewportY(y);
        options->SetViewportWidth(width);
        options->SetViewportHeight(height);
        return;
    }
    // Compared before the options are overwritten, so that repeating the same rectangle does not
    // resize the render target.
    const bool changed = options->GetViewportX() != x || options->GetViewportY() != y ||
                         options->GetViewportWidth() != width || options->GetViewportHeight() != height;
    options->SetViewportX(x);
    options->SetViewportY(y);
    options->SetViewportWidth(width);
    options->SetViewportHeight(height);
    GFXDevice *device = InitializedDevice(kernel);
    // In full screen the new rectangle waits in the options, and SwitchDisplayMode applies it on
    // the way back to a window.
    if (device && !options->IsFullScreen() && changed && device->GetDefaultRenderTarget())
    {
        device->GetDefaultRenderTarget()->SetWindowOrigin(static_cast<u16>(x), static_cast<u16>(y));
        device->GetDefaultRenderTarget()->Resize(width, height);
    }
}

void ClientEngine::SetInputArea(void *window, s32 left, s32 top, s32 right, s32 bottom)
{
    if (!options)
        return;
    inputWindow = window;
    GFXDevice *device = InitializedDevice(kernel);
    // With a device in full screen the input viewport stays at the zeros set by SwitchDisplayMode,
    // and the new area is only remembered.
    if (!(device && options->IsFullScreen()))
    {
        InputDevice *input = kernel ? DeviceContext::Get().inputDevice : nullptr;
        if (!input || !input->IsInitialized())
            return;
        // Host windows are not used on this platform: touches come from the device's window.
        input->SetWindow(device ? device->GetWindow() : nullptr);
        input->SetViewport(static_cast<u16>(left), static_cast<u16>(top), static_cast<u16>(right - left),
                           static_cast<u16>(bottom - top));
        input->Init();
        input->InitAccelerometer();
    }
    // Kept for the return from full screen and for CreateGraphicsDevice, which both set the input
    // viewport from these edges.
    inputTop = top;
    inputLeft = left;
    inputBottom = bottom;
    inputRight = right;
}

// Changes the devices only; callers set the option first. Without an initialised graphics device
// it does nothing.
void ClientEngine::SwitchDisplayMode(bool toFullScreen)
{
    GFXDevice *device = InitializedDevice(kernel);
    InputDevice *input = kernel ? DeviceContext::Get().inputDevice : nullptr;
    if (!device || !options)
        return;
    if (toFullScreen)
    {
        device->SwitchToFullScreen(options->GetFullScreenWidth(), options->GetFullScreenHeight());
        if (input)
            input->SetViewport(0, 0, 0, 0);
        return;
    }
    device->SwitchToWindowed();
    if (input)
        input->SetViewport(static_cast<u16>(inputLeft), static_cast<u16>(inputTop),
                           static_cast<u16>(inputRight - inputLeft),
                           static_cast<u16>(inputBottom - inputTop));
    // Position and size come from the options, not from before the switch, so a viewport changed
    // during full screen is honoured.
    if (device->GetDefaultRenderTarget())
    {
        device->GetDefaultRenderTarget()->SetWindowOrigin(static_cast<u16>(options->GetViewportX()),
                                                          static_cast<u16>(options->GetViewportY()));
        device->GetDefaultRenderTarget()->Resize(options->GetViewportWidth(), options->GetViewportHeight());
    }
}

void ClientEngine::SetFullScreen(bool value)
{
    if (!options)
        return;
    if (!InitializedDevice(kernel))
    {
        options->SetFullScreen(value);
        return;
    }
    // The option is read back after it is set and compared with its old value, so a switch happens
    // only when the stored setting really changed.
    const bool was = options->IsFullScreen();
    options->SetFullScreen(value);
    if (options->IsFullScreen() != was)
        SwitchDisplayMode(options->IsFullScreen());
}

void ClientEngine::ToggleFullScreen()
{
    GFXDevice *device = InitializedDevice(kernel);
    if (!device || !options)
        return;
    // Toggles from what the device shows, not from the option, since the two can differ until the
    // settings are applied.
    options->SetFullScreen(!device->IsFullScreen());
    if (options->IsFullScreen() != device->IsFullScreen())
        SwitchDisplayMode(options->IsFullScreen());
}

// An unknown kind leaves both devices as they are. The input device is turned even when no
// graphics device runs.
void ClientEngine::ApplyRotation(u32 kind)
{
    s16 degrees = 0;
    if (!RotationDegrees(kind, degrees))
        return;
    if (GFXDevice *device = InitializedDevice(kernel))
        device->screenRotation = degrees;
    if (InputDevice *input = kernel ? DeviceContext::Get().inputDevice : nullptr)
        input->SetScreenRotation(degrees);
}

void ClientEngine::SetViewportRotation(u32 kind)
{
    if (!options)
        return;
    // Read before the new kind is stored, so that setting the same rotation again does not touch
    // the devices.
    const u32 previous = options->GetViewportRotation();
    options->SetViewportRotation(kind);
    if (InitializedDevice(kernel) && kind != previous)
        ApplyRotation(kind);
}

// Has no effect until a renderer with a shadow manager exists, which is why both
// CreateGraphicsDevice and ApplyDisplaySettings call it.
void ClientEngine::ApplyShadowSetting()
{
    Renderer *renderer = kernel ? RenderingContext::Get().GetRenderer() : nullptr;
    RendererShadowManager *shadows = renderer ? renderer->GetShadowManager() : nullptr;
    if (shadows && options)
        shadows->SetBufferCount(options->GetEffectiveShadowLevel() == 0 ? 1 : 0);
}

GFXDevice *ClientEngine::CreateGraphicsDevice(void *window)
{
    GFXDevice *device = kernel ? DeviceContext::Get().graphicsDevice : nullptr;
    if (!device || !options)
        return nullptr;
    InputDevice *input = DeviceContext::Get().inputDevice;
    // The origin stays 0, 0 in full screen; only a windowed device takes a position from the
    // options.
    u16 x = 0, y = 0, width = 0, height = 0;
    if (options->IsFullScreen())
    {
        if (input)
            input->SetViewport(0, 0, 0, 0);
        width = options->GetFullScreenWidth();
        height = options->GetFullScreenHeight();
    }
    else
    {
        if (input)
            input->SetViewport(static_cast<u16>(inputLeft), static_cast<u16>(inputTop),
                               static_cast<u16>(inputRight - inputLeft),
                               static_cast<u16>(inputBottom - inputTop));
        x = static_cast<u16>(options->GetViewportX());
        y = static_cast<u16>(options->GetViewportY());
        width = options->GetViewportWidth();
        height = options->GetViewportHeight();
    }
    const s32 antialias = options->GetEffectiveAntialiasLevel();
    const s32 postEffects = options->GetEffectivePostRenderEffectLevel();

    if (device->IsInitialized())
    {
        device->Release();
        return device;
    }
    device->clearColour = options->GetClearColour();
    // Antialias level 2 asks for 2 taps and level 3 for 4; other levels turn it off.
    const u8 taps = antialias == 2 ? 2 : (antialias == 3 ? 4 : 0);
    const s32 renderType = options->GetRenderType();
    if (!device->Init(x, y, width, height, false, 1, taps, postEffects == 0, window, renderType == 1,
                      renderType == 0))
        return nullptr;
    // Fail-safe is set when the device has no shaders, except for render type 0, which never sets
    // it.
    options->SetFailSafe(!device->HasShaderCapability() && renderType != 0);
    // At least two display modes are needed because the second one is taken. The new size is read
    // at the next switch to full screen; the device started above keeps its own.
    if (options->IsFailSafe() && options->GetFullScreenWidth() > 640 && options->GetDisplayModes().count >= 2)
    {
        options->SetFullScreenWidth(options->GetDisplayModes().items[1].width);
        options->SetFullScreenHeight(options->GetDisplayModes().items[1].height);
    }
    DeviceContext::Get().SetMainRenderTarget(device->GetDefaultRenderTarget());
    ApplyShadowSetting();
    // Only the graphics device is turned here; the input device gets its rotation from
    // ApplyRotation.
    s16 degrees = 0;
    if (RotationDegrees(options->GetViewportRotation(), degrees))
        device->screenRotation = degrees;
    return device;
}

void ClientEngine::ApplyDisplaySettings()
{
    GFXDevice *device = InitializedDevice(kernel);
    // While the start URL is downloading, the switch is made even when device and option already
    // agree. In other states it needs a difference.
    if (device && options &&
        (state == kClientStateDownloadingStartURL || options->IsFullScreen() != device->IsFullScreen()))
    {
        SwitchDisplayMode(options->IsFullScreen());
        ApplyRotation(options->GetViewportRotation());
    }
    ApplyShadowSetting();
}

void ClientEngine::ApplySoundLevels()
{
    SNDDevice *sound = kernel ? DeviceContext::Get().soundDevice : nullptr;
    if (!sound || !options)
        return;
    const s32 soundLevel = options->GetSoundLevel();
    const s32 musicLevel = options->GetMusicLevel();
    // With both levels at 0 or below, the master volume alone silences everything and the two
    // separate volumes stay as they were.
    if (soundLevel <= 0 && musicLevel <= 0)
    {
        sound->SetMasterVolume(0.0f);
        return;
    }
    sound->SetMasterVolume(1.0f);
    // Levels are percentages and negative ones count as silence: sound 50 with music -5 gives 0.5
    // and 0.
    sound->SetSoundVolume(soundLevel < 0 ? 0.0f : soundLevel / 100.0f);
    sound->SetMusicVolume(musicLevel < 0 ? 0.0f : musicLevel / 100.0f);
}

void ClientEngine::SetMaxNetworkStreams(u32 value)
{
    // Null before Init has made the network manager; the limit is then dropped, and
    // ApplyCacheSettings can set it later from the options.
    HTTPConnectionManager *http = network ? network->GetHTTPConnectionManager() : nullptr;
    if (!http)
        return;
    // The option's 16 bits, signed: the magnitude, 1 to 8.
    http->SetMaxConnections(static_cast<s16>(static_cast<u16>(value)));
}

void ClientEngine::ApplyCacheSettings()
{
    if (!options)
        return;
    if (cache)
    {
        cache->SetEmptyOnQuit(options->GetEmptyCacheOnQuit());
        cache->SetCheckHeaders(options->GetNetworkStreamCount() != 0);
    }
    if (packs)
        packs->SetCheckHeaders(options->GetNetworkStreamCount() != 0);
    SetMaxNetworkStreams(options->GetNetworkStreamCount());
}

// The values are set on the Game object, so a game loaded later needs this call again.
void ClientEngine::ApplyClientGameOptions()
{
    if (!game || !options)
        return;
    for (u32 i = 0; i < options->GetGameOptionCount(); ++i)
        game->SetOption(options->GetGameOptionId(i), options->GetGameOptionValue(i), true);
}

// Called by the game with the engine as `user`; UnloadApplication takes the callback back before
// it releases the game. Full screen and the network options act at once, while rotation and
// full-screen size are only stored.
void ClientEngine::OnGameOptionChanged(Game *, u32 option, u32 value, void *user)
{
    ClientEngine *engine = static_cast<ClientEngine *>(user);
    if (!engine)
        return;
    switch (option)
    {
    case kOptionFullscreen:
        engine->SetFullScreen(value != 0);
        break;
    case kOptionNetworkStreams:
        engine->SetMaxNetworkStreams(value);
        // The low 16 bits are read as signed: 4 turns the header check on, while 0 and 65535,
        // which reads as -1, turn it off.
        if (engine->cache)
            engine->cache->SetCheckHeaders(static_cast<s16>(static_cast<u16>(value)) > 0);
        break;
    case kOptionViewportRotation:
        // Goes to the options directly, not through SetViewportRotation, so the devices do not
        // turn until the rotation is next applied.
        if (engine->options)
            engine->options->SetViewportRotation(value);
        break;
    case kOptionFullscreenWidth:
        if (engine->options)
            engine->options->SetFullScreenWidth(static_cast<u16>(value));
        break;
    case kOptionFullscreenHeight:
        if (engine->options)
            engine->options->SetFullScreenHeight(static_cast<u16>(value));
        break;
    case kOptionNetworkStreamsUseBrowser:
        if (engine->network && engine->network->GetHTTPConnectionManager())
            engine->network->GetHTTPConnectionManager()->SetPreferHostTransport(value != 0);
        break;
    default:
        break;
    }
}
