// The Kernel: the one static engine object that owns the engine-wide services and paths.
#pragma once

#include <pthread.h>

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class Buffer;
class FileManager;
class LocalizationTable;
class NetworkServerTable;
class PluginEngineAPITable;
class Resource;
class ResourceFactory;
class Timer;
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
// A host object that installs services empties its slots before it goes (RemoveUser), so
// that no slot ever leads to a freed host.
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

    // Empties every slot installed with this user pointer.
    void RemoveUser(const void *user);
    // The slots that hold a function, the busy tick included: 0 once every host has gone.
    u32 CountInstalled() const;
};

// A layer of the engine above the kernel's services (the devices, the world, AI, rendering,
// the game): what it does when the kernel starts, on each frame and when the kernel stops.
// The kernel reaches the layers above it only through these hooks; a null hook does nothing.
struct KernelLayer
{
    // Creates the layer's objects and fills its context; layers start in installation order.
    void (*start)(Kernel &kernel);
    // Once per frame after the clock and the files, in installation order; false when the
    // layer's work of the frame failed.
    bool (*frame)(Kernel &kernel);
    // The frame of a kernel that is shutting down, instead of `frame`: stops what runs.
    void (*halt)(Kernel &kernel);
    // Draws the frame into the main render target.
    void (*render)(Kernel &kernel);
    // When the kernel stops, first, in the reverse order: lets go of what the layers below
    // hold for it and shuts down what runs.
    void (*end)(Kernel &kernel);
    // Then, again in the reverse order: destroys what `start` made.
    void (*stop)(Kernel &kernel);
    // The cache folder of files with this extension ("scn"); null for the extensions the layer
    // does not own.
    const String *(*getCacheFolder)(const char *extension);
    // Whether a game is loaded: the kernel takes host options only then.
    bool (*hasGame)();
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
    // The most layers that can be installed.
    static constexpr u32 kMaxLayers = 8;
    // Names of cache entries that live in memory only begin with this.
    static constexpr const char *kCacheTemporaryPrefix = "Corvina@@Cache@@Temp";

    Kernel();
    ~Kernel();
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;

    // Adds a layer above the kernel's services; the layers below it must be installed first.
    // A record installed already, or one past kMaxLayers, changes nothing. A layer installed
    // while the kernel runs starts with the next Init.
    void InstallLayer(const KernelLayer &layer);

    // Start-up, once: the core services, the kernel's own objects in a fixed order, then
    // every installed layer in installation order. A second call answers true and changes
    // nothing. Allocation failures leave members null.
    bool Init(u32 clientFlag);
    // Tear-down: the layers end and stop in the reverse order, then the kernel's own objects
    // go; nothing unless initialised. The kernel can be initialised again afterwards.
    void Shutdown();
    // The next frame stops every game; rendering does nothing from now on.
    void RequestShutdown() { ResourceContext::Get().stopping = true; }
    bool IsInitialized() const { return initialised != 0; }
    bool IsShuttingDown() const { return ResourceContext::Get().stopping; }

    // One frame: clock and files, then each layer's frame in installation order (the
    // devices' input, the world's location, the games' update and draw). False when not
    // initialised, shutting down or a layer's frame failed (a game's update).
    bool RunOneFrame();
    // Each layer's draw: the game layer draws the current game (or an empty frame) into the
    // main render target and presents. Nothing when not initialised or shutting down.
    void Render();

    // The paths, flags and file manager live in the file layer's context, which the kernel
    // fills: the file layer reads them there without knowing the kernel.
    // 1 for a player client, 0 for an authoring host.
    u32 GetClientFlag() const { return FileContext::Get().clientFlag; }
    void SetClientFlag(u32 value) { FileContext::Get().clientFlag = value; }
    // 1 when the player runs embedded in another host application.
    u32 GetEmbedded() const { return FileContext::Get().embedded; }
    void SetEmbedded(u32 value) { FileContext::Get().embedded = value; }
    u32 GetDefaultResourceHeaderKind() const { return ResourceContext::Get().defaultHeaderKind; }
    pthread_t GetMainThreadId() const { return mainThreadId; }

    // The player's data directory; a non-empty path that does not end in '/' gets '/'
    // appended (a '\\' is a character of a name).
    void SetDataPath(const String &path) { FileContext::Get().SetDataPath(path); }
    const String &GetDataPath() const { return FileContext::Get().dataPath; }
    // A second root tried before the data path; nothing in the player sets it.
    const String &GetExtraSearchPath() const { return FileContext::Get().extraSearchPath; }
    void SetExtraSearchPath(const String &path) { FileContext::Get().extraSearchPath.Assign(path); }

    // Folders of the resource files being read, innermost last, kept in the resource context.
    // False, with the stack unchanged, when it cannot grow.
    bool PushResourceFolder(const String &folder) { return ResourceContext::Get().PushFolder(folder); }
    void PopResourceFolder() { ResourceContext::Get().PopFolder(); }
    const String &GetResourceFolder() const { return ResourceContext::Get().GetFolder(); }

    void SetLastFailedScript(Resource *resource);
    void SetHeldResource(Resource *resource);
    Resource *GetLastFailedScript() const { return lastFailedScript; }
    void SetHostWord(u32 word) { hostWord = word; }
    u32 GetHostWord() const { return hostWord; }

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
    // Network services: CreateServer sets the server table's status to pending before
    // calling the host, even without one; NetworkAuthenticate (pending) and NetworkDisconnect
    // (none) set it only when a host serves them.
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
    // Forgets every host function: what a host does before its records go.
    void UnregisterAllClientFunctions() { clientFunctions.Clear(true); }
    ClientFunction *FindClientFunction(const String &name);

    // Owned objects; null before Init, after Shutdown or when their allocation failed. The
    // layers above keep theirs in their own contexts.
    Timer *GetFrameTimer() const { return frameTimer; }
    ResourceFactory *GetResourceFactory() const { return ResourceContext::Get().factory; }
    PluginEngineAPITable *GetPluginEngineAPITable() const { return pluginEngineAPITable; }
    FileManager *GetFileManager() const { return FileContext::Get().fileManager; }
    LocalizationTable *GetLocalizationTable() const { return localizationTable; }
    NetworkServerTable *GetNetworkServerTable() const { return networkServerTable; }

    // The file manager is created without starting its thread; destroying it stops the
    // thread and closes every pack. False when it cannot be allocated.
    bool CreateFileManager();
    void DestroyFileManager();

  private:
    static void RegisterLogGroups();
    static void RegisterMemoryCategories();

    u8 initialised;
    pthread_t mainThreadId;
    Timer *frameTimer;
    PluginEngineAPITable *pluginEngineAPITable;
    LocalizationTable *localizationTable;
    NetworkServerTable *networkServerTable;
    const KernelLayer *layers[kMaxLayers];
    u32 layerCount;
    u32 hostWord;
    Resource *lastFailedScript;
    Resource *heldResource;
    KernelServices services;
    SortedHashTable<String, String> clientOptions;
    SortedHashTable<String, ClientFunction *> clientFunctions;
};
