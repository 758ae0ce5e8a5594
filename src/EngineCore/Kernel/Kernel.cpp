// The Kernel singleton: start-up, shutdown, paths, the current game and the GPU object lists.
#include "EngineCore/Kernel/Kernel.h"

#include <unistd.h>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/LocationManager.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdaterThread.h"
#include "EngineCore/HighLevel/Scene/SceneParticleServices.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/LocalizationTable.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Core/SystemMemory.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdaterThread.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace
{
// Constructed during static initialisation, as the rest of the engine expects of it.
Kernel *const constructedBeforeMain = Kernel::GetInstance();

template <typename T> void Destroy(T *&member)
{
    QEL_DELETE(member);
    member = nullptr;
}

template <typename T> void RemoveFirst(Array<T *> &list, T *item)
{
    list.Remove(item);
}
} // namespace

Kernel *Kernel::GetInstance()
{
    static Kernel instance;
    return &instance;
}

Kernel::Kernel()
    : initialised(0), shuttingDown(0), defaultResourceHeaderKind(kSignatureNcX), mainThreadId(pthread_self()),
      frameTimer(nullptr), objectFactory(nullptr), objectModelFactory(nullptr), resourceFactory(nullptr),
      sceneFactory(nullptr), gameFactory(nullptr), scriptPackageRegistry(nullptr),
      pluginEngineAPITable(nullptr), graphicsDevice(nullptr), inputDevice(nullptr), soundDevice(nullptr),
      movieDevice(nullptr), videoDevice(nullptr), particleUpdater(nullptr), oceanUpdater(nullptr),
      currentGame(nullptr), standaloneScene(nullptr), renderer(nullptr), mainRenderTarget(nullptr),
      localizationTable(nullptr), networkServerTable(nullptr), locationManager(nullptr), hostWord(0),
      lastFailedScript(nullptr), heldResource(nullptr)
{
    FileContext &files = FileContext::Get();
    files.corruptedDataCallback = [](void *) { Kernel::GetInstance()->OnCorruptedData(); };
    files.corruptedDataUser = nullptr;
}

Kernel::~Kernel()
{
    Shutdown();
    clientOptions.Clear(true);
    clientFunctions.Clear(true);
    vertexBuffers.Clear(true);
    indexBuffers.Clear(true);
    textures.Clear(true);
    FileContext &files = FileContext::Get();
    files.dataPath.Clear();
    files.extraSearchPath.Clear();
    files.corruptedDataCallback = nullptr;
    defaultResourceFolder.Clear();
    resourceFolders.Clear(true);
}

void Kernel::RegisterLogGroups()
{
    Log::SetChannelName(kLogDebug, "Debug");
    Log::SetChannelName(kLogRendering, "Rendering");
    Log::SetChannelName(kLogLoadSave, "Load/Save");
    Log::SetChannelName(kLogImportExport, "Import/Export");
    Log::SetChannelName(kLogScripting, "Scripting");
    Log::SetChannelName(kLogGame, "Game");
    Log::SetChannelName(kLogSound, "Sound");
    Log::SetChannelName(kLogHUD, "HUD");
    Log::SetChannelName(kLogAnimation, "Animation");
    Log::SetChannelName(kLogNetwork, "Network");
}

void Kernel::RegisterMemoryCategories()
{
    static const char *const kDebugNames[] = {"Debug0", "Debug1", "Debug2", "Debug3", "Debug4",
                                              "Debug5", "Debug6", "Debug7", "Debug8", "Debug9"};
    for (u32 i = 0; i < 10; ++i)
        Memory::SetCategoryName(1 + i, kDebugNames[i]);
    static const char *const kNames[] = {"AI",         "Animations", "Dynamics", "Meshes",    "Messages",
                                         "Navigation", "Network",    "Objects",  "Resources", "Sectoring",
                                         "Shaders",    "Sounds",     "Strings",  "Terrain",   "Textures",
                                         "Particles",  "Trails",     "HUD",      "Ocean",     "Movies",
                                         "Video",      "Cache",      "XML",      "Misc",      "Buffers"};
    for (u32 i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i)
        Memory::SetCategoryName(kMemAI + i, kNames[i]);
}

bool Kernel::Init(u32 flag)
{
    if (initialised)
        return true;
    SetClientFlag(flag);

    CRC32::InitTable();
    Math::Init();
    Math::InitNoise();
    Log::Init();
    GFXFont::InitModule();
    RegisterLogGroups();
    RegisterMemoryCategories();
    SceneDynamicsManager::InitPhysicsLibrary();
    SystemMemory::Init(0);

    // Each owned object in this order; one that cannot be allocated stays null and every
    // user tests for it.
    frameTimer = QEL_NEW(Timer, kMemMisc);
    objectFactory = QEL_NEW(ObjectFactory, kMemObjects);
    objectModelFactory = QEL_NEW(ObjectModelFactory, kMemObjects);
    resourceFactory = QEL_NEW(ResourceFactory, kMemResources);
    sceneFactory = QEL_NEW(SceneFactory, kMemMisc);
    gameFactory = QEL_NEW(GameFactory, kMemMisc);
    graphicsDevice = QEL_NEW(GFXDevice, kMemMisc);
    inputDevice = QEL_NEW(InputDevice, kMemMisc);
    soundDevice = QEL_NEW(SNDDevice, kMemSounds);
    movieDevice = QEL_NEW(MOVDevice, kMemMovies);
    videoDevice = QEL_NEW(VIDDevice, kMemVideo);
    particleUpdater = QEL_NEW(GFXParticleSystemUpdaterThread, kMemParticles);
    GFXParticleSystemInstance::SetSceneServices(&SceneParticleServices::Get());
    oceanUpdater = QEL_NEW(SceneOceanUpdaterThread, kMemOcean);
    scriptPackageRegistry = QEL_NEW(AIScriptPackageRegistry, kMemAI);
    pluginEngineAPITable = QEL_NEW(PluginEngineAPITable, kMemAI);
    CreateFileManager();
    locationManager = QEL_NEW(LocationManager, kMemMisc);
    localizationTable = QEL_NEW(LocalizationTable, kMemMisc);
    networkServerTable = QEL_NEW(NetworkServerTable, kMemNetwork);

    // Nothing is released here: after a Shutdown these are already null.
    hostWord = 0;
    lastFailedScript = nullptr;
    heldResource = nullptr;
    currentGame = nullptr;
    standaloneScene = nullptr;
    mainRenderTarget = nullptr;
    renderer = nullptr;
    SetDataPath(String());

    Log::MessageF(kLogDebug, "QelKernel initialized (memory used: %d, main thread ID: %p)",
                  Memory::GetAllocatedBytes(), reinterpret_cast<void *>(mainThreadId));
    initialised = 1;
    return true;
}

void Kernel::Shutdown()
{
    if (!initialised)
        return;

    // Background loads finish before anything they use is torn down.
    while (resourceFactory && resourceFactory->ReleasePendingResources() != 0)
        usleep(100000);
    Destroy(renderer);
    hostWord = 0;
    SetLastFailedScript(nullptr);
    SetHeldResource(nullptr);
    SetCurrentGame(nullptr);
    SetMainRenderTarget(nullptr);
    AIModelInstance::ClearRunningStack();

    if (soundDevice)
        soundDevice->Shutdown();
    if (videoDevice)
        videoDevice->Shutdown();
    if (graphicsDevice)
        graphicsDevice->Shutdown();

    // The game factory's destructor dumps and releases the games still alive.
    Destroy(gameFactory);
    Destroy(frameTimer);

    if (objectFactory)
        objectFactory->Dump();
    if (objectModelFactory)
        objectModelFactory->Dump();
    if (resourceFactory)
        resourceFactory->Dump();
    if (sceneFactory)
        sceneFactory->Dump();

    Destroy(objectFactory);
    Destroy(objectModelFactory);
    // Resources still alive find no factory to leave from now on.
    Destroy(resourceFactory);
    Destroy(sceneFactory);
    Destroy(scriptPackageRegistry);
    // A table of a later Init may take the same address; it must be filled again.
    AIEngine::ForgetPluginEngineAPITable(pluginEngineAPITable);
    Destroy(pluginEngineAPITable);
    Destroy(networkServerTable);
    Destroy(localizationTable);
    DestroyFileManager();
    Destroy(locationManager);
    Destroy(oceanUpdater);
    Destroy(particleUpdater);
    GFXParticleSystemInstance::SetSceneServices(nullptr);
    Destroy(videoDevice);
    Destroy(movieDevice);
    Destroy(inputDevice);
    Destroy(soundDevice);
    Destroy(graphicsDevice);

    SystemMemory::Shutdown();
    SceneDynamicsManager::ShutdownPhysicsLibrary();
    GFXFont::ShutdownModule();

    clientOptions.Clear(true);
    FileContext::Get().dataPath.Clear();
    defaultResourceFolder.Clear();
    resourceFolders.Clear(true);
    Log::ClearChannelNames();
    shuttingDown = 0;
    initialised = 0;
}

bool Kernel::PushResourceFolder(const String &folder)
{
    return resourceFolders.Add(folder) != 0xFFFFFFFFu;
}

void Kernel::PopResourceFolder()
{
    if (resourceFolders.count)
        resourceFolders.RemoveAt(resourceFolders.count - 1);
}

const String &Kernel::GetResourceFolder() const
{
    return resourceFolders.count ? resourceFolders.items[resourceFolders.count - 1] : defaultResourceFolder;
}

void Kernel::SetCurrentGame(Game *game)
{
    ReplaceReference(currentGame, game);
}

void Kernel::SetStandaloneScene(Scene *scene)
{
    if (initialised)
        standaloneScene = scene;
}

void Kernel::SetLastFailedScript(Resource *resource)
{
    ReplaceReference(lastFailedScript, resource);
}

void Kernel::SetHeldResource(Resource *resource)
{
    ReplaceReference(heldResource, resource);
}

void Kernel::SetMainRenderTarget(GFXRenderTarget *target)
{
    ReplaceReference(mainRenderTarget, target);
    System::SetMainWindow(target ? target->GetPlatformWindow() : nullptr);
}

void Kernel::RegisterVertexBuffer(GFXVertexBuffer *buffer)
{
    vertexBuffers.Add(buffer);
}

void Kernel::RegisterIndexBuffer(GFXIndexBuffer *buffer)
{
    indexBuffers.Add(buffer);
}

void Kernel::RegisterTexture(GFXTexture *texture)
{
    textures.Add(texture);
}

void Kernel::UnregisterVertexBuffer(GFXVertexBuffer *buffer)
{
    RemoveFirst(vertexBuffers, buffer);
}

void Kernel::UnregisterIndexBuffer(GFXIndexBuffer *buffer)
{
    RemoveFirst(indexBuffers, buffer);
}

void Kernel::UnregisterTexture(GFXTexture *texture)
{
    RemoveFirst(textures, texture);
}

bool Kernel::HandleGraphicContextLoss()
{
    // The GLES2 back end on this platform keeps its context: nothing is ever lost, and
    // only a device that says otherwise takes the rebuild below.
    if (!graphicsDevice || !graphicsDevice->CanLoseContext())
        return true;
    Log::Message(kLogDebug, "Handling graphic context loss...");
    // Every device object goes before any is made again, so the new ones never meet a
    // stale name of the lost context.
    for (u32 i = 0; i < vertexBuffers.count; ++i)
        vertexBuffers.items[i]->DestroyDeviceBuffer();
    for (u32 i = 0; i < indexBuffers.count; ++i)
        indexBuffers.items[i]->DestroyDeviceBuffer();
    for (u32 i = 0; i < textures.count; ++i)
        textures.items[i]->DestroyDeviceTexture();
    for (u32 i = 0; i < vertexBuffers.count; ++i)
        vertexBuffers.items[i]->CreateDeviceBuffer(true);
    for (u32 i = 0; i < indexBuffers.count; ++i)
        indexBuffers.items[i]->CreateDeviceBuffer(true);
    for (u32 i = 0; i < textures.count; ++i)
        textures.items[i]->RecreateDeviceTexture();
    graphicsDevice->HandleContextLoss();
    return true;
}

void Kernel::OnCorruptedData() {}

Renderer *Kernel::GetRenderer()
{
    if (!renderer && graphicsDevice && graphicsDevice->IsInitialized())
        renderer = QEL_NEW(Renderer, kMemMisc);
    return renderer;
}

bool Kernel::CreateFileManager()
{
    FileContext &files = FileContext::Get();
    if (!files.fileManager)
        files.fileManager = QEL_NEW(FileManager, kMemGeneral);
    return files.fileManager != nullptr;
}

void Kernel::DestroyFileManager()
{
    FileContext &files = FileContext::Get();
    if (!files.fileManager)
        return;
    // Packs closing during the destruction still reach the manager through the field.
    QEL_DELETE(files.fileManager);
    files.fileManager = nullptr;
}
