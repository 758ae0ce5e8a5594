// ClientEngine: joins the engine kernel to the client services (options and log, network,
// game manager, cache), keeps the devices in step with the options and tears all down.
#pragma once

#include "ClientCore/Engine/DataFolders.h"
#include "EngineCore/LowLevel/Core/String.h"

class CacheManager;
class ClientOptions;
class Game;
class GameManager;
class GamePlayer;
class GFXDevice;
class Kernel;
class NetworkManager;

class ClientEngine;
typedef void (*ClientQuitCallback)(void *user);
typedef int (*ClientPlayOverlayMovieCallback)(const char *path, void *user, ClientEngine *engine);
typedef void (*ClientStopOverlayMovieCallback)(void *user, ClientEngine *engine);

enum ClientMode : u32
{
    kClientModeEmbedded = 0,
    kClientModePlayer = 1,
    kClientModeOptions = 2,
    kClientModeAbout = 3,
};

enum ClientState : u32
{
    kClientStateNone = 0,
    kClientStateDownloadingStartURL = 1,
    kClientStateStartPackRunning = 2,
    kClientStateLoadPack = 3,
    kClientStateApplyingConfiguration = 4,
    kClientStateRunning = 5,
};

// The one client object of the process, owned by the flat client interface. Every
// operation tests each pointer it uses, so an engine whose Init failed part-way only skips
// what is missing. Main thread only.
class ClientEngine
{
  public:
    ClientEngine();
    ~ClientEngine();
    ClientEngine(const ClientEngine &) = delete;
    ClientEngine &operator=(const ClientEngine &) = delete;

    // Initialises the kernel as a client, chooses the data directory, opens the log and
    // creates the client services. False when the kernel is already initialised (a second
    // engine) or an object cannot be allocated.
    bool Init();
    // 1 while a game runs or its configuration is being applied; 0 ends the host's loop:
    // after a restart, a stop, the end of the game, a failed load, and in every frame
    // without a loaded game.
    int RunOneFrame();
    bool Restart();
    // Opens the pack that the cache holds complete under `url` (and, for the player, its
    // continuation packs), loads its game and binds it to the client.
    bool LoadApplicationPack(const String &url);
    // The continuation pack `index` of a pack URI: its last characters overwritten by 'q'
    // and the index (two digits up to 9), so ".qmk" becomes ".q01"; empty when the URI is
    // shorter than that.
    static String MakeContinuationPackName(const String &packURI, u32 index);
    void Stop();
    void RequestRestart() { restartRequested = 1; }
    bool HasStopped() const { return stopRequested || ended; }
    // True when the last frame ran nothing but the network and file steps, and they moved
    // no byte of the pack (or the configuration has not come): the host may then sleep a
    // little before the next frame.
    bool IsWaiting() const { return waiting != 0; }
    bool UnloadApplication(bool restarting);

    void SetMode(u32 value);
    u32 GetMode() const { return mode; }
    u32 GetState() const { return state; }
    void SetStartURL(const String &url) { startURL = url; }
    const String &GetStartURL() const { return startURL; }
    void SetStartUpXML(const String &xml) { startUpXML = xml; }
    const String &GetStartUpXML() const { return startUpXML; }
    void SetExitURL(const String &url) { exitURL = url; }
    const String &GetPackURI() const { return packURI; }
    const String &GetConfigURI() const { return configURI; }
    // A heap copy; empty or null text keeps none.
    void SetDataDirectory(const char *text);
    const char *GetDataDirectory() const { return dataDirectory ? dataDirectory : ""; }

    void SetPlayOverlayMovieCallback(ClientPlayOverlayMovieCallback function, void *user);
    void SetStopOverlayMovieCallback(ClientStopOverlayMovieCallback function, void *user);
    void SetQuitCallback(ClientQuitCallback function, void *user);

    void SetViewport(void *window, s32 left, s32 top, s32 right, s32 bottom);
    void SetInputArea(void *window, s32 left, s32 top, s32 right, s32 bottom);
    void SetFullScreen(bool value);
    void ToggleFullScreen();
    void SetViewportRotation(u32 kind);

    // Opens the graphics device with the options' settings; null on failure.
    GFXDevice *CreateGraphicsDevice(void *window);
    void ApplyDisplaySettings();
    void ApplySoundLevels();
    void ApplyCacheSettings();
    void ApplyClientGameOptions();
    static void OnGameOptionChanged(Game *game, u32 option, u32 value, void *engine);
    // The kernel's launch-pack service: scripts of the start pack ask for the next pack.
    static bool OnLaunchPack(const String &packURI, const String &configURI, void *engine);
    // The same for the host's own start: its configuration may be any local file.
    void LaunchPackFromHost(const String &packURI, const String &configURI);
    // The game's quit and overlay movie callbacks.
    static void OnGameQuit(Game *game, void *engine);
    static bool OnPlayOverlayExternalMovie(Game *game, const String &path, void *engine);
    static void OnStopOverlayMovie(Game *game, void *engine);

    Kernel *GetKernel() const { return kernel; }
    Game *GetGame() const { return game; }
    ClientOptions *GetOptions() const { return options; }
    NetworkManager *GetNetworkManager() const { return network; }
    GameManager *GetGameManager() const { return gameManager; }
    // The cache of the running game, which its scripts reach.
    CacheManager *GetCacheManager() const { return cache; }
    // The player's own cache of the packs it starts, in its data folder: no script reaches
    // it, so no game can put its bytes in place of another's pack.
    CacheManager *GetPackCache() const { return packs; }

  private:
    void SwitchDisplayMode(bool toFullScreen);
    // Opens one pack file and hands it to the file manager; false after its log line.
    bool OpenPack(const String &url, const String &logName, String &gameName, String &dataPath);
    void FailPackLoad(const String &url);
    // Where the download of the awaited pack stands: the bytes the cache has received (high
    // word) and those still buffered on their way to the entry file (low word); all bits set
    // when the cache has no entry for it.
    u64 GetAwaitedProgress();
    void ReleaseGame();
    // The player's data folder becomes the data path again, and the game's cache is left:
    // nothing of the game that goes is reached by the next one.
    void LeaveGameFolder();
    // The temporary files ended runs left in the data folder (and its packs' cache) or, with
    // `game`, in a game's saves and cache below `directory`.
    static void RemoveStaleTemporaryFiles(const String &directory, bool game);
    void ApplyConfiguration();
    void PublishOptionVariables(GamePlayer *player);
    void ReadOptionVariables(GamePlayer *player);
    void ApplyRotation(u32 kind);
    void ApplyShadowSetting();
    void SetMaxNetworkStreams(u32 value);

    u32 state;
    String packURI;
    String configURI;
    Kernel *kernel;
    Game *game;
    NetworkManager *network;
    GameManager *gameManager;
    CacheManager *cache;
    CacheManager *packs;
    ClientOptions *options;
    void *inputWindow;
    void *displayWindow;
    s32 inputTop;
    s32 inputLeft;
    s32 inputBottom;
    s32 inputRight;
    String startURL;
    String exitURL;
    String startUpXML;
    char *dataDirectory;
    u32 dataDirectorySize;
    DataFolders folders;
    u8 stopRequested;
    u8 ended;
    u8 restartRequested;
    // Set by a frame that only waited for the pack or the configuration.
    u8 waiting;
    // The configuration URI came from the host, not from a script's launch request.
    u8 configFromHost;
    // Where a running game goes back to when the pack it asked for cannot be had.
    u32 resumeState;
    u32 mode;
    ClientQuitCallback quitCallback;
    void *quitUser;
    ClientPlayOverlayMovieCallback playMovieCallback;
    void *playMovieUser;
    ClientStopOverlayMovieCallback stopMovieCallback;
    void *stopMovieUser;
};
