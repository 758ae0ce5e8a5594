// WorldContext: the world's factories and managers (objects, object models, scenes, the ocean
// updater, the location manager) and what the world asks of the game that runs it above.
// The world layer fills it when the kernel starts and empties it when the kernel stops; the
// game layer sets its hooks when it is installed.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Buffer;
class String;
class Kernel;
class LocationManager;
class Object;
class ObjectFactory;
class ObjectModelFactory;
class SceneFactory;
class SceneOceanUpdaterThread;

// What scenes and objects ask of the current game, which lives above them: its scripts'
// messages and events, and its options. The game layer implements it.
class WorldGameHooks
{
  public:
    virtual ~WorldGameHooks() = default;

    // Moves the object messages waiting in the current game's queue into `parked`; false
    // when the queue is in the middle of its flush and cannot give them up now (true, and
    // nothing moved, without a current game or queue).
    virtual bool ParkObjectMessages(Buffer &parked) = 0;
    // Gives parked messages back to the current game's queue; they stay parked without one.
    virtual void PostParkedMessages(Buffer &parked) = 0;
    // Whether sensor events can go anywhere: the current game has a message queue.
    virtual bool CanSendSensorEvents() = 0;
    // One sensor event ("onSensorCollisionBegin" and the like) to every running AI model of
    // the object that handles it, with the sensors and the other object as arguments.
    virtual void SendSensorEvent(Object *object, const char *handler, u8 ownSensor, Object *other,
                                 u8 otherSensor) = 0;
    // The current game's largest lightmap side; false without a current game.
    virtual bool GetMaxLightmapSize(u32 &size) = 0;
    // The terrains quality option of the first game the game factory holds; false without
    // a game.
    virtual bool GetTerrainsQuality(u8 &quality) = 0;
};

// Main thread only; the ocean updater only reads what is set before it starts.
struct WorldContext
{
    // The one context of the process: empty until someone fills it.
    static WorldContext &Get();

    // Installs into the kernel the devices and the world, in that order; installing again
    // changes nothing.
    static void Install(Kernel &kernel);

    // The kernel's "busy" tick between the steps of long computations, for a host that runs
    // its own loop; nothing without a kernel.
    void OnBusyTick();

    ObjectFactory *objectFactory = nullptr;
    ObjectModelFactory *objectModelFactory = nullptr;
    SceneFactory *sceneFactory = nullptr;
    SceneOceanUpdaterThread *oceanUpdater = nullptr;
    LocationManager *locationManager = nullptr;
    // Null without a game above.
    WorldGameHooks *game = nullptr;
    // The kernel that started the world; null without one.
    Kernel *kernel = nullptr;

  private:
    // Starts the physics library, creates the factories and managers, installs the scene
    // services particle emitters read and gives the resource factory the world's resource
    // classes.
    static void Start(Kernel &kernel);
    // The location manager's frame.
    static bool Update(Kernel &kernel);
    // Logs the factories' contents, destroys what Start made and stops the physics library.
    static void Stop(Kernel &kernel);
    // "Scenes/" for "scn" and the object models' folder for "mdo".
    static const String *GetCacheFolder(const char *extension);
};
