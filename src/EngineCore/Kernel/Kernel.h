// The Kernel: the one static engine object that owns the engine-wide services and paths.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class FileManager;
class Game;
class GameFactory;
class GFXDevice;
class InputDevice;
class MOVDevice;
class ObjectFactory;
class ObjectModelFactory;
class Renderer;
class ResourceFactory;
class SceneFactory;
class SNDDevice;
class VIDDevice;

// Exactly one exists, constructed by static initialisation before main; everything reaches
// it through GetInstance. Worker threads only read fields that are set before they start.
class Kernel
{
  public:
    static Kernel *GetInstance();

    Kernel();
    ~Kernel();
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;

    // Creates the owned services once; a second call returns true and changes nothing.
    // An owned object whose allocation fails stays null and every user tests it.
    bool Init(u32 clientFlag);
    // Tears the services down in a fixed order; nothing unless initialised.
    void Shutdown();
    bool IsInitialized() const { return initialized != 0; }
    // From here on loads are refused and the next frame stops the games.
    void RequestShutdown() { shuttingDown = 1; }
    bool IsShuttingDown() const { return shuttingDown != 0; }

    // 1 for a player client, 0 for an authoring host.
    u32 GetClientFlag() const { return clientFlag; }
    // 1 when the player runs embedded in another host application.
    u32 GetEmbedded() const { return embedded; }
    void SetEmbedded(u32 value) { embedded = value; }
    // The signature kind (1 "NcP", 2 "NcI", 3 "NcX") new resources and games are written with.
    u32 GetDefaultResourceHeaderKind() const { return defaultResourceHeaderKind; }

    // The player's data directory; a non-empty path that ends in neither '/' nor '\\'
    // gets '/' appended.
    void SetDataPath(const String &path);
    const String &GetDataPath() const { return dataPath; }
    // A second root tried before the data path; nothing in the player sets it.
    const String &GetExtraSearchPath() const { return extraSearchPath; }

    // Folders of the resource, model or scene files being read, innermost last; the names
    // such a file references are taken relative to the innermost one.
    // False, with the stack unchanged, when it cannot grow.
    bool PushResourceFolder(const String &folder);
    void PopResourceFolder();
    const String &GetResourceFolder() const;

    // The game the script API, message delivery and native callbacks act on. The kernel
    // holds a reference to it; a null game only drops the current one.
    void SetCurrentGame(Game *game);
    Game *GetCurrentGame() const { return currentGame; }

    // Null until the kernel creates its file manager; every user tests it first.
    FileManager *GetFileManager() const { return fileManager; }
    ObjectFactory *GetObjectFactory() const { return objectFactory; }
    ObjectModelFactory *GetObjectModelFactory() const { return objectModelFactory; }
    ResourceFactory *GetResourceFactory() const { return resourceFactory; }
    SceneFactory *GetSceneFactory() const { return sceneFactory; }
    GameFactory *GetGameFactory() const { return gameFactory; }
    GFXDevice *GetGFXDevice() const { return gfxDevice; }
    InputDevice *GetInputDevice() const { return inputDevice; }
    SNDDevice *GetSNDDevice() const { return sndDevice; }
    MOVDevice *GetMOVDevice() const { return movDevice; }
    VIDDevice *GetVIDDevice() const { return vidDevice; }
    // Creates the renderer on first use once the graphics device is initialised; null
    // before that.
    Renderer *GetRenderer();

    // Called when pack data fails its check or its decompression; nothing more to do here.
    void OnCorruptedData();

  private:
    u8 initialized;
    u8 shuttingDown;
    u32 clientFlag;
    u32 embedded;
    u32 defaultResourceHeaderKind;
    ObjectFactory *objectFactory;
    ObjectModelFactory *objectModelFactory;
    ResourceFactory *resourceFactory;
    SceneFactory *sceneFactory;
    GameFactory *gameFactory;
    String dataPath;
    String extraSearchPath;
    Array<String> resourceFolderStack;
    String defaultResourceFolder;
    GFXDevice *gfxDevice;
    InputDevice *inputDevice;
    SNDDevice *sndDevice;
    MOVDevice *movDevice;
    VIDDevice *vidDevice;
    Game *currentGame;
    Renderer *renderer;
    FileManager *fileManager;
};
