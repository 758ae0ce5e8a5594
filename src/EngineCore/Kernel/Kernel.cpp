// The Kernel singleton: paths, client flags and the engine-wide services it owns.
#include "EngineCore/Kernel/Kernel.h"

#include <pthread.h>
#include <unistd.h>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace
{
// Constructed during static initialisation, as the rest of the engine expects of it.
Kernel *const constructedBeforeMain = Kernel::GetInstance();

template <typename T> void DestroyOwned(T *&object)
{
    QEL_DELETE(object);
    object = nullptr;
}
} // namespace

Kernel *Kernel::GetInstance()
{
    static Kernel instance;
    return &instance;
}

Kernel::Kernel()
    : initialized(0), shuttingDown(0), clientFlag(1), embedded(0), defaultResourceHeaderKind(3),
      objectFactory(nullptr), objectModelFactory(nullptr), resourceFactory(nullptr), sceneFactory(nullptr),
      gameFactory(nullptr), gfxDevice(nullptr), inputDevice(nullptr), sndDevice(nullptr), movDevice(nullptr),
      vidDevice(nullptr), currentGame(nullptr), renderer(nullptr), fileManager(nullptr)
{
}

Kernel::~Kernel()
{
    Shutdown();
    resourceFolderStack.Clear(true);
}

bool Kernel::Init(u32 flag)
{
    if (initialized)
        return true;
    clientFlag = flag;
    objectFactory = QEL_NEW(ObjectFactory, kMemObjects);
    objectModelFactory = QEL_NEW(ObjectModelFactory, kMemObjects);
    resourceFactory = QEL_NEW(ResourceFactory, kMemResources);
    sceneFactory = QEL_NEW(SceneFactory, kMemMisc);
    gameFactory = QEL_NEW(GameFactory, kMemMisc);
    gfxDevice = QEL_NEW(GFXDevice, kMemGeneral);
    inputDevice = QEL_NEW(InputDevice, kMemGeneral);
    sndDevice = QEL_NEW(SNDDevice, kMemSounds);
    movDevice = QEL_NEW(MOVDevice, kMemMovies);
    vidDevice = QEL_NEW(VIDDevice, kMemVideo);
    currentGame = nullptr;
    renderer = nullptr;
    dataPath.Clear();
    Log::MessageF(kLogDebug, "QelKernel initialized (memory used: %d, main thread ID: %p)",
                  (int)Memory::GetAllocatedBytes(), (void *)pthread_self());
    initialized = 1;
    return true;
}

void Kernel::Shutdown()
{
    if (!initialized)
        return;
    // Background loads finish before anything they use is torn down.
    while (resourceFactory && resourceFactory->ReleasePendingResources() != 0)
        usleep(100000);
    DestroyOwned(renderer);
    SetCurrentGame(nullptr);
    // The game factory's destructor dumps and releases the games still alive; their
    // scenes, objects and models go with them, before the resources they hold.
    DestroyOwned(gameFactory);
    if (objectFactory)
        objectFactory->Dump();
    if (objectModelFactory)
        objectModelFactory->Dump();
    if (sceneFactory)
        sceneFactory->Dump();
    DestroyOwned(objectModelFactory);
    DestroyOwned(sceneFactory);
    DestroyOwned(objectFactory);
    if (resourceFactory)
        resourceFactory->Dump();
    DestroyOwned(resourceFactory);
    DestroyOwned(vidDevice);
    DestroyOwned(movDevice);
    DestroyOwned(inputDevice);
    DestroyOwned(sndDevice);
    DestroyOwned(gfxDevice);
    dataPath.Clear();
    defaultResourceFolder.Clear();
    resourceFolderStack.Clear(true);
    shuttingDown = 0;
    initialized = 0;
}

void Kernel::SetDataPath(const String &path)
{
    dataPath.Assign(path);
    if (dataPath.IsEmpty())
        return;
    char last = dataPath.GetBuffer()[dataPath.GetCharCount() - 1];
    if (last != '/' && last != '\\')
        dataPath.AppendChar('/');
}

bool Kernel::PushResourceFolder(const String &folder)
{
    return resourceFolderStack.Add(folder) != 0xFFFFFFFFu;
}

void Kernel::PopResourceFolder()
{
    if (resourceFolderStack.count)
        resourceFolderStack.RemoveAt(resourceFolderStack.count - 1);
}

const String &Kernel::GetResourceFolder() const
{
    if (resourceFolderStack.count == 0)
        return defaultResourceFolder;
    return resourceFolderStack.items[resourceFolderStack.count - 1];
}

void Kernel::SetCurrentGame(Game *game)
{
    if (game == currentGame)
        return;
    Game *previous = currentGame;
    currentGame = game;
    if (game)
        game->AddRef();
    if (previous)
        previous->Release();
}

Renderer *Kernel::GetRenderer()
{
    if (!renderer && gfxDevice && gfxDevice->IsInitialized())
        renderer = QEL_NEW(Renderer, kMemGeneral, gfxDevice);
    return renderer;
}

void Kernel::OnCorruptedData() {}
