// The Kernel: the one static engine object that owns the engine-wide services and paths.
#pragma once

#include <pthread.h>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class AIScriptPackageRegistry;
class Buffer;
class FileManager;
class Game;
class GameFactory;
class GFXDevice;
class GFXIndexBuffer;
class GFXParticleSystemUpdaterThread;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
class InputDevice;
class LocalizationTable;
class LocationManager;
class MOVDevice;
class NetworkServerTable;
class ObjectFactory;
class ObjectModelFactory;
class PluginEngineAPITable;
class Renderer;
class Resource;
class ResourceFactory;
class Scene;
class SceneFactory;
class SceneOceanUpdaterThread;
class SNDDevice;
class Timer;
class VIDDevice;
class Kernel;

// A host function that scripts call by name; the host owns the record.
struct ClientFunction
{
    u32 hostWord;
    int (*function)(int argCount, const void *args, void *results);
};

// Host services: a host function with the host's user pointer, passed as the last argument.
typedef bool (*KernelLaunchPackService)(const String &packURI, const String &configURI, void *user);
typedef void (*KernelOpenURLService)(const String &url, const String &target, void *user);
typedef void (*KernelCacheAddFileService)(const String &name, const String &uri, const String &postData,
                                          bool stream, void *user);
typedef f32 (*KernelCacheStatusService)(const String &name, void *user);
typedef void (*KernelCacheNameService)(const String &name, void *user);
typedef bool (*KernelCacheStoreService)(const String &name, const Buffer &data, void *user);
typedef bool (*KernelCacheRemoveService)(const String &name, void *user);
typedef bool (*KernelCacheSendService)(const String &name, const String &url, void *user);
typedef void (*KernelCacheEmptyService)(void *user);
typedef void (*KernelServerPortService)(u32 port, void *user);
typedef void (*KernelAuthenticateService)(const String &url, const String &login, const String &password,
                                          void *user);
typedef void (*KernelDisconnectService)(void *user);
// The kernel's idle slot: called between the steps of long computations, so that a host
// can run its own loop.
typedef void (*KernelBusyTickService)(Kernel *kernel);

// One host service: the host's function and the user pointer it gets back last.
template <typename Function> struct KernelServiceSlot
{
    Function function = nullptr;
    void *user = nullptr;

    // Installing null clears the slot.
    void Set(Function newFunction, void *newUser)
    {
        function = newFunction;
        user = newUser;
    }
    bool IsSet() const { return function != nullptr; }
    // The slot must be set.
    template <typename... Args> auto Call(const Args &...args) const { return function(args..., user); }
};

// The host's services, one slot each; an empty slot means the host offers no such service.
struct KernelServices
{
    KernelServiceSlot<KernelLaunchPackService> launchPack;
    KernelServiceSlot<KernelOpenURLService> openURL;
    KernelServiceSlot<KernelCacheAddFileService> cacheAddFile;
    KernelServiceSlot<KernelCacheStatusService> cacheStatus;
    KernelServiceSlot<KernelCacheNameService> cachePause;
    KernelServiceSlot<KernelCacheNameService> cacheResume;
    KernelServiceSlot<KernelCacheStatusService> cacheSendStatus;
    KernelServiceSlot<KernelCacheStoreService> cacheStore;
    KernelServiceSlot<KernelCacheRemoveService> cacheRemove;
    KernelServiceSlot<KernelCacheSendService> cacheSend;
    KernelServiceSlot<KernelCacheEmptyService> cacheEmpty;
    KernelServiceSlot<KernelServerPortService> createServer;
    KernelServiceSlot<KernelServerPortService> searchServers;
    KernelServiceSlot<KernelAuthenticateService> authenticate;
    KernelServiceSlot<KernelDisconnectService> disconnect;
    // Takes no user pointer.
    KernelBusyTickService busyTick = nullptr;
};

// What Kernel::GetCacheFileProperty answers (the cache script package's property values).
enum CacheFileProperty : u32
{
    kCachePropertyWidth = 1,
    kCachePropertyHeight = 2,
    kCachePropertySize = 6,
};

// Exactly one exists, constructed by static initialisation before main; everything reaches
// it through GetInstance. The client drives it: Init once, one RunOneFrame per frame,
// RequestShutdown when it stops, Shutdown last. Main thread only; worker threads only read
// fields that are set before they start.
class Kernel
{
  public:
    static Kernel *GetInstance();
    // Names of cache entries that live in memory only begin with this.
    static constexpr const char *kCacheTemporaryPrefix = "Corvina@@Cache@@Temp";

    Kernel();
    ~Kernel();
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;

    // Start-up, once: core services, then every owned object in a fixed order. A second
    // call answers true and changes nothing. Allocation failures leave members null.
    bool Init(u32 clientFlag);
    // Tear-down in the reverse order of dependence; nothing unless initialised. The kernel
    // can be initialised again afterwards.
    void Shutdown();
    // The next frame stops every game; rendering does nothing from now on.
    void RequestShutdown() { shuttingDown = 1; }
    bool IsInitialized() const { return initialised != 0; }
    bool IsShuttingDown() const { return shuttingDown != 0; }

    // One frame: clock, files, input, then every loaded game (pause, resume, stop, update,
    // render). False when not initialised, shutting down or a game's update failed.
    bool RunOneFrame();
    // Draws the current game (or an empty frame) into the main render target and presents.
    void Render();

    // The paths, flags and file manager live in the file layer's context, which the kernel
    // fills: the file layer reads them there without knowing the kernel.
    // 1 for a player client, 0 for an authoring host.
    u32 GetClientFlag() const { return FileContext::Get().clientFlag; }
    void SetClientFlag(u32 value) { FileContext::Get().clientFlag = value; }
    // 1 when the player runs embedded in another host application.
    u32 GetEmbedded() const { return FileContext::Get().embedded; }
    void SetEmbedded(u32 value) { FileContext::Get().embedded = value; }
    u32 GetDefaultResourceHeaderKind() const { return defaultResourceHeaderKind; }
    pthread_t GetMainThreadId() const { return mainThreadId; }

    // The player's data directory; a non-empty path that ends in neither '/' nor '\\'
    // gets '/' appended.
    void SetDataPath(const String &path) { FileContext::Get().SetDataPath(path); }
    const String &GetDataPath() const { return FileContext::Get().dataPath; }
    // A second root tried before the data path; nothing in the player sets it.
    const String &GetExtraSearchPath() const { return FileContext::Get().extraSearchPath; }
    void SetExtraSearchPath(const String &path) { FileContext::Get().extraSearchPath.Assign(path); }

    // Folders of the resource files being read, innermost last.
    // False, with the stack unchanged, when it cannot grow.
    bool PushResourceFolder(const String &folder);
    void PopResourceFolder();
    const String &GetResourceFolder() const;

    // Holds one reference on the current game; the same game again changes nothing.
    void SetCurrentGame(Game *game);
    Game *GetCurrentGame() const { return currentGame; }
    void SetStandaloneScene(Scene *scene);
    void SetLastFailedScript(Resource *resource);
    void SetHeldResource(Resource *resource);
    Resource *GetLastFailedScript() const { return lastFailedScript; }
    void SetHostWord(u32 word) { hostWord = word; }
    u32 GetHostWord() const { return hostWord; }
    // Holds one reference on the target.
    void SetMainRenderTarget(GFXRenderTarget *target);
    GFXRenderTarget *GetMainRenderTarget() const { return mainRenderTarget; }

    // GPU objects rebuilt after a lost graphics context, in creation order.
    void RegisterVertexBuffer(GFXVertexBuffer *buffer);
    void RegisterIndexBuffer(GFXIndexBuffer *buffer);
    void RegisterTexture(GFXTexture *texture);
    void UnregisterVertexBuffer(GFXVertexBuffer *buffer);
    void UnregisterIndexBuffer(GFXIndexBuffer *buffer);
    void UnregisterTexture(GFXTexture *texture);
    u32 GetRegisteredVertexBufferCount() const { return vertexBuffers.count; }
    GFXVertexBuffer *GetRegisteredVertexBuffer(u32 index) const
    {
        return index < vertexBuffers.count ? vertexBuffers.items[index] : nullptr;
    }
    u32 GetRegisteredIndexBufferCount() const { return indexBuffers.count; }
    GFXIndexBuffer *GetRegisteredIndexBuffer(u32 index) const
    {
        return index < indexBuffers.count ? indexBuffers.items[index] : nullptr;
    }
    u32 GetRegisteredTextureCount() const { return textures.count; }
    GFXTexture *GetRegisteredTexture(u32 index) const
    {
        return index < textures.count ? textures.items[index] : nullptr;
    }
    bool HandleGraphicContextLoss();

    // Called when pack data fails its check or its decompression; nothing more to do here.
    void OnCorruptedData();

    // The host's service slots: the client fills them, installing null clears one.
    KernelServices &GetServices() { return services; }
    // The host installs its services one by one; installing null clears the slot.
    void SetCacheAddFileService(KernelCacheAddFileService f, void *user)
    {
        services.cacheAddFile.Set(f, user);
    }
    void SetCacheStatusService(KernelCacheStatusService f, void *user) { services.cacheStatus.Set(f, user); }
    void SetCachePauseService(KernelCacheNameService f, void *user) { services.cachePause.Set(f, user); }
    void SetCacheResumeService(KernelCacheNameService f, void *user) { services.cacheResume.Set(f, user); }
    void SetCacheSendStatusService(KernelCacheStatusService f, void *user)
    {
        services.cacheSendStatus.Set(f, user);
    }
    void SetCacheStoreService(KernelCacheStoreService f, void *user) { services.cacheStore.Set(f, user); }
    void SetCacheRemoveService(KernelCacheRemoveService f, void *user) { services.cacheRemove.Set(f, user); }
    void SetCacheSendService(KernelCacheSendService f, void *user) { services.cacheSend.Set(f, user); }
    void SetCacheEmptyService(KernelCacheEmptyService f, void *user) { services.cacheEmpty.Set(f, user); }
    void SetLaunchPackService(KernelLaunchPackService f, void *user) { services.launchPack.Set(f, user); }
    void SetOpenURLService(KernelOpenURLService f, void *user) { services.openURL.Set(f, user); }
    void SetCreateServerService(KernelServerPortService f, void *user) { services.createServer.Set(f, user); }
    void SetSearchServersService(KernelServerPortService f, void *user)
    {
        services.searchServers.Set(f, user);
    }
    void SetAuthenticateService(KernelAuthenticateService f, void *user)
    {
        services.authenticate.Set(f, user);
    }
    void SetDisconnectService(KernelDisconnectService f, void *user) { services.disconnect.Set(f, user); }
    void SetBusyTickService(KernelBusyTickService f) { services.busyTick = f; }
    bool LaunchPack(const String &packURI, const String &configURI);
    void OpenURL(const String &url, const String &target);
    // Network services: CreateServer and NetworkAuthenticate set the server table's status
    // to pending and NetworkDisconnect to none before calling the host, even without one.
    void CreateServer(u32 port);
    void SearchForServers(u32 port);
    void NetworkAuthenticate(const String &url, const String &login, const String &password);
    void NetworkDisconnect();
    // Calls the idle slot (the busy-tick service) with the kernel; nothing without one.
    // Long computations call it between their steps: navigation builds, terrain saves.
    void CallIdleCallback();

    // A script's "filename.ext" as the name of its cache entry: the resource folder of its
    // type in front, or unchanged. Empty (with a warning) for any other form, and for names
    // that carry a scheme, a leading '/', a backslash or a ".." component, which could reach
    // outside the cache.
    String MakeCacheFileName(const String &name);
    void AddCacheFile(const String &name, const String &uri, const String &postData, bool stream);
    f32 GetCacheFileStatus(const String &name);
    f32 GetCacheFileSendStatus(const String &name);
    void PauseCacheFileReceiving(const String &name);
    void ResumeCacheFileReceiving(const String &name);
    void CancelCacheFileReceiving(const String &name);
    bool StoreCacheFile(const String &name, const Buffer &data);
    bool RemoveCacheFile(const String &name);
    bool SendCacheFile(const String &name, const String &url);
    void EmptyCache();
    // Width or height of a cached texture (TGA, JPEG, DDS or DDZ) from its header, or the
    // size in bytes of a cache file; false for any other property or when it cannot be read.
    bool GetCacheFileProperty(const String &name, u32 property, f32 &out);
    void InstallPack(const String &packURI);
    f32 GetPackInstallationStatus(const String &packURI);
    bool IsPackInstalled(const String &packURI);

    // Host options by name, as the host sets them while a game is loaded; the first value
    // of a name stays. Shutdown empties them.
    void SetClientOption(const String &name, const String &value);
    // Null when the option was never set.
    const String *FindClientOption(const String &name);
    u32 GetClientOptionCount() const { return clientOptions.keys.count; }

    // Host functions by name; the kernel keeps the pointers, never the records.
    bool RegisterClientFunction(const String &name, ClientFunction *function);
    void UnregisterClientFunction(const String &name);
    ClientFunction *FindClientFunction(const String &name);

    // Owned objects; null before Init, after Shutdown or when their allocation failed.
    Timer *GetFrameTimer() const { return frameTimer; }
    ObjectFactory *GetObjectFactory() const { return objectFactory; }
    ObjectModelFactory *GetObjectModelFactory() const { return objectModelFactory; }
    ResourceFactory *GetResourceFactory() const { return resourceFactory; }
    SceneFactory *GetSceneFactory() const { return sceneFactory; }
    GameFactory *GetGameFactory() const { return gameFactory; }
    AIScriptPackageRegistry *GetScriptPackageRegistry() const { return scriptPackageRegistry; }
    PluginEngineAPITable *GetPluginEngineAPITable() const { return pluginEngineAPITable; }
    GFXDevice *GetGFXDevice() const { return graphicsDevice; }
    InputDevice *GetInputDevice() const { return inputDevice; }
    SNDDevice *GetSNDDevice() const { return soundDevice; }
    MOVDevice *GetMOVDevice() const { return movieDevice; }
    VIDDevice *GetVIDDevice() const { return videoDevice; }
    GFXParticleSystemUpdaterThread *GetParticleUpdater() const { return particleUpdater; }
    SceneOceanUpdaterThread *GetOceanUpdater() const { return oceanUpdater; }
    FileManager *GetFileManager() const { return FileContext::Get().fileManager; }
    LocalizationTable *GetLocalizationTable() const { return localizationTable; }
    NetworkServerTable *GetNetworkServerTable() const { return networkServerTable; }
    LocationManager *GetLocationManager() const { return locationManager; }
    // Creates the renderer once the graphics device is initialised; null before.
    Renderer *GetRenderer();

    // The file manager is created without starting its thread; destroying it stops the
    // thread and closes every pack. False when it cannot be allocated.
    bool CreateFileManager();
    void DestroyFileManager();

  private:
    static void RegisterLogGroups();
    static void RegisterMemoryCategories();
    void RenderGame(Game *game);
    void RenderUsers(Game *game);

    u8 initialised;
    u8 shuttingDown;
    u32 defaultResourceHeaderKind;
    pthread_t mainThreadId;
    Timer *frameTimer;
    ObjectFactory *objectFactory;
    ObjectModelFactory *objectModelFactory;
    ResourceFactory *resourceFactory;
    SceneFactory *sceneFactory;
    GameFactory *gameFactory;
    AIScriptPackageRegistry *scriptPackageRegistry;
    PluginEngineAPITable *pluginEngineAPITable;
    Array<String> resourceFolders;
    String defaultResourceFolder;
    GFXDevice *graphicsDevice;
    InputDevice *inputDevice;
    SNDDevice *soundDevice;
    MOVDevice *movieDevice;
    VIDDevice *videoDevice;
    GFXParticleSystemUpdaterThread *particleUpdater;
    SceneOceanUpdaterThread *oceanUpdater;
    Game *currentGame;
    Scene *standaloneScene;
    Renderer *renderer;
    GFXRenderTarget *mainRenderTarget;
    LocalizationTable *localizationTable;
    NetworkServerTable *networkServerTable;
    LocationManager *locationManager;
    u32 hostWord;
    Resource *lastFailedScript;
    Resource *heldResource;
    KernelServices services;
    Array<GFXVertexBuffer *> vertexBuffers;
    Array<GFXIndexBuffer *> indexBuffers;
    Array<GFXTexture *> textures;
    SortedHashTable<String, String> clientOptions;
    SortedHashTable<String, ClientFunction *> clientFunctions;
};
