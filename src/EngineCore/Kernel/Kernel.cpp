// The Kernel singleton: its services' start-up and shutdown, the layers above it, paths.
#include "EngineCore/Kernel/Kernel.h"

#include <unistd.h>

#include "EngineCore/HighLevel/XML/XMLTemplate.h"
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
#include "EngineCore/LowLevel/Core/SystemMemory.h"
#include "EngineCore/LowLevel/Core/Timer.h"

namespace
{
// Constructed during static initialisation, as the rest of the engine expects of it.
Kernel *const constructedBeforeMain = Kernel::GetInstance();

// Takes the field by reference so that it can be nulled: getters then answer null after Shutdown,
// and Init can fill it again. The null is written after the delete, so the destructor runs while
// the field still leads to the object.
template <typename T> void Destroy(T *&member)
{
    QEL_DELETE(member);
    member = nullptr;
}

// The resource classes of the kernel's own layer.
void RegisterResourceClasses(ResourceFactory &factory)
{
    // The creator reports failure twice, with a null in out and a false result. The typed local is
    // needed because Create fills an XMLTemplate pointer, while the factory expects a Resource
    // pointer.
    factory.SetCreator(kResourceXMLTemplate,
                       [](Resource **out)
                       {
                           XMLTemplate *xml = nullptr;
                           XMLTemplate::Create(xml);
                           *out = xml;
                           return xml != nullptr;
                       });
}
} // namespace

// The instance is built on the first call, so an initialiser in another source file that runs
// before constructedBeforeMain still gets a finished kernel. Later calls return the same object.
Kernel *Kernel::GetInstance()
{
    static Kernel instance;
    return &instance;
}

// Only hooks the kernel into the file and resource contexts; services wait for Init. The callbacks
// call GetInstance when they run and not here, because the static instance is still under
// construction. The thread that builds the kernel is recorded as the main thread.
Kernel::Kernel()
    : initialised(0), mainThreadId(pthread_self()), frameTimer(nullptr), pluginEngineAPITable(nullptr),
      localizationTable(nullptr), networkServerTable(nullptr), layers{}, layerCount(0), hostWord(0),
      lastFailedScript(nullptr), heldResource(nullptr)
{
    FileContext &files = FileContext::Get();
    files.corruptedDataCallback = [](void *) { Kernel::GetInstance()->OnCorruptedData(); };
    files.corruptedDataUser = nullptr;
    ResourceContext &resources = ResourceContext::Get();
    resources.cacheStore = [](const String &name, const Buffer &data, void *)
    { return Kernel::GetInstance()->StoreCacheFile(name, data); };
    resources.cacheStoreUser = nullptr;
}

// Shutdown returns at once if the kernel is not running, so options and paths are cleared again
// here. Host functions and the extra search path outlast a Shutdown and go only now. The callbacks
// are nulled because they lead back to this object.
Kernel::~Kernel()
{
    Shutdown();
    clientOptions.Clear(true);
    clientFunctions.Clear(true);
    FileContext &files = FileContext::Get();
    files.dataPath.Clear();
    files.playerDataPath.Clear();
    files.extraSearchPath.Clear();
    files.corruptedDataCallback = nullptr;
    ResourceContext &resources = ResourceContext::Get();
    resources.cacheStore = nullptr;
    resources.ClearFolders();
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

// Names are matched to categories by position alone: Debug0 is category 1, and Dynamics, third in
// its list, is kMemAI + 2. The second list must therefore keep the order of the category constants
// from kMemAI on.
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

// Layers are told apart by address, and only the pointer is kept, so the record must stay alive as
// long as the kernel uses it.
void Kernel::InstallLayer(const KernelLayer &layer)
{
    for (u32 i = 0; i < layerCount; ++i)
    {
        if (layers[i] == &layer)
            return;
    }
    if (layerCount < kMaxLayers)
        layers[layerCount++] = &layer;
}

// A second call returns before the flag is stored, so its argument is ignored. The initialised
// mark is set last: while a layer's start hook runs, the kernel's objects exist but IsInitialized
// still answers false.
bool Kernel::Init(u32 flag)
{
    if (initialised)
        return true;
    SetClientFlag(flag);

    CRC32::InitTable();
    Math::Init();
    Math::InitNoise();
    Log::Init();
    RegisterLogGroups();
    RegisterMemoryCategories();
    SystemMemory::Init(0);

    // Each owned object in this order; one that cannot be allocated stays null and every
    // user tests for it.
    frameTimer = QEL_NEW(Timer, kMemMisc);
    ResourceContext &resources = ResourceContext::Get();
    resources.factory = QEL_NEW(ResourceFactory, kMemResources);
    if (resources.factory)
        RegisterResourceClasses(*resources.factory);
    pluginEngineAPITable = QEL_NEW(PluginEngineAPITable, kMemAI);
    CreateFileManager();
    localizationTable = QEL_NEW(LocalizationTable, kMemMisc);
    networkServerTable = QEL_NEW(NetworkServerTable, kMemNetwork);
    // Nothing is released here: after a Shutdown these are already null.
    hostWord = 0;
    lastFailedScript = nullptr;
    heldResource = nullptr;
    // Empties the data path, so a path set before Init is lost; the host has to set it afterwards.
    SetDataPath(String());

    // Then the layers above, from the bottom up.
    for (u32 i = 0; i < layerCount; ++i)
    {
        if (layers[i]->start)
            layers[i]->start(*this);
    }

    Log::MessageF(kLogDebug, "QelKernel initialized (memory used: %d, main thread ID: %p)",
                  Memory::GetAllocatedBytes(), reinterpret_cast<void *>(mainThreadId));
    initialised = 1;
    return true;
}

// Undoes Init roughly backwards. The initialised mark stays up until the end, so the layers' end
// and stop hooks still see a running kernel with its factory, tables and file manager in place.
void Kernel::Shutdown()
{
    if (!initialised)
        return;

    // Background loads finish before anything they use is torn down.
    ResourceContext &resources = ResourceContext::Get();
    // Blocks the calling thread, asking again every 100 ms until nothing is pending; without a
    // factory there is no wait.
    while (resources.factory && resources.factory->ReleasePendingResources() != 0)
        usleep(100000);
    hostWord = 0;
    // Both references are given up while the factory still exists, since a resource released by
    // this may have to leave it.
    SetLastFailedScript(nullptr);
    SetHeldResource(nullptr);

    // The layers let go of what the layers below hold for them, from the top down, before
    // any of them destroys anything; then they stop in the same order.
    for (u32 i = layerCount; i-- > 0;)
    {
        if (layers[i]->end)
            layers[i]->end(*this);
    }
    for (u32 i = layerCount; i-- > 0;)
    {
        if (layers[i]->stop)
            layers[i]->stop(*this);
    }

    if (resources.factory)
        resources.factory->Dump();
    // Resources still alive find no factory to leave from now on.
    Destroy(resources.factory);
    Destroy(pluginEngineAPITable);
    Destroy(networkServerTable);
    Destroy(localizationTable);
    DestroyFileManager();
    Destroy(frameTimer);
    SystemMemory::Shutdown();

    clientOptions.Clear(true);
    FileContext::Get().dataPath.Clear();
    FileContext::Get().playerDataPath.Clear();
    resources.ClearFolders();
    Log::ClearChannelNames();
    // RequestShutdown raised this flag; left up, it would make a kernel started again refuse its
    // frames.
    resources.stopping = false;
    initialised = 0;
}

// Goes through ReplaceReference instead of a plain assignment, so the kernel's hold passes from
// the old resource to the new one; null just lets go.
void Kernel::SetLastFailedScript(Resource *resource)
{
    ReplaceReference(lastFailedScript, resource);
}

void Kernel::SetHeldResource(Resource *resource)
{
    ReplaceReference(heldResource, resource);
}

void Kernel::OnCorruptedData() {}

// Keeps a manager that already exists, so calling it before Init does no harm: Init then uses that
// one. Init ignores the result, which leaves a failed allocation as a null field.
bool Kernel::CreateFileManager()
{
    FileContext &files = FileContext::Get();
    if (!files.fileManager)
        files.fileManager = QEL_NEW(FileManager, kMemGeneral);
    return files.fileManager != nullptr;
}

// Does nothing without a manager, so it can be called again after Shutdown.
void Kernel::DestroyFileManager()
{
    FileContext &files = FileContext::Get();
    if (!files.fileManager)
        return;
    // Packs closing during the destruction still reach the manager through the field.
    QEL_DELETE(files.fileManager);
    files.fileManager = nullptr;
}
