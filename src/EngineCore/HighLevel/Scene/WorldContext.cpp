// WorldContext: the world's start and stop.
#include "EngineCore/HighLevel/Scene/WorldContext.h"

#include <cstring>

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/LocationManager.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdaterThread.h"
#include "EngineCore/HighLevel/Scene/SceneParticleServices.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// Constant-initialised, so it is made before any code runs and destroyed after every object
// of dynamic initialisation, the kernel among them, whose teardown may still reach it.
WorldContext context;

// Takes the pointer itself by reference, so the context's own member becomes null and the null
// tests in Update and GetCacheFolder hold after Stop.
template <typename T> void Destroy(T *&member)
{
    QEL_DELETE(member);
    member = nullptr;
}
} // namespace

WorldContext &WorldContext::Get()
{
    return context;
}

void WorldContext::Install(Kernel &kernel)
{
    DeviceContext::Install(kernel);
    // Static, so the table stays valid after Install returns. The null entries are callbacks the
    // world does not supply.
    static const KernelLayer kWorldLayer = {Start,   Update, nullptr,        nullptr,
                                            nullptr, Stop,   GetCacheFolder, nullptr};
    kernel.InstallLayer(kWorldLayer);
}

void WorldContext::Start(Kernel &kernel)
{
    // Set before anything is built, so OnBusyTick already reaches the kernel during the rest of
    // the start.
    context.kernel = &kernel;
    SceneDynamicsManager::InitPhysicsLibrary();
    context.objectFactory = QEL_NEW(ObjectFactory, kMemObjects);
    context.objectModelFactory = QEL_NEW(ObjectModelFactory, kMemObjects);
    context.sceneFactory = QEL_NEW(SceneFactory, kMemMisc);
    GFXParticleSystemInstance::SetSceneServices(&SceneParticleServices::Get());
    context.oceanUpdater = QEL_NEW(SceneOceanUpdaterThread, kMemOcean);
    context.locationManager = QEL_NEW(LocationManager, kMemMisc);
    // Without a resource factory the four classes are not registered, yet the world still counts
    // as started.
    if (ResourceFactory *resources = ResourceContext::Get().factory)
    {
        resources->SetCreator(kResourceAnimClip, AnimClip::Create);
        resources->SetCreator(kResourceAnimBank, AnimBank::Create);
        resources->SetCreator(kResourceSoundBank, SoundBank::Create);
        resources->SetCreator(kResourceHeightMap, TerrainHeightMap::Create);
    }
}

bool WorldContext::Update(Kernel &)
{
    // Null before Start and after Stop; the frame then does nothing and still reports true.
    if (context.locationManager)
        context.locationManager->Update();
    return true;
}

void WorldContext::Stop(Kernel &)
{
    // All three dumps come before the first Destroy, while every factory still has its contents to
    // log.
    if (context.objectFactory)
        context.objectFactory->Dump();
    if (context.objectModelFactory)
        context.objectModelFactory->Dump();
    if (context.sceneFactory)
        context.sceneFactory->Dump();
    Destroy(context.objectFactory);
    Destroy(context.objectModelFactory);
    Destroy(context.sceneFactory);
    Destroy(context.locationManager);
    Destroy(context.oceanUpdater);
    GFXParticleSystemInstance::SetSceneServices(nullptr);
    // Physics was started before the factories and managers, so it stops only once they are all
    // destroyed.
    SceneDynamicsManager::ShutdownPhysicsLibrary();
    // Cleared last, so busy ticks raised during the teardown still reach the kernel. The game
    // hooks are left alone, since Start did not set them.
    context.kernel = nullptr;
}

// The match is exact, case included and without a dot: "scn" gives the scene factory's folder,
// while ".scn" or "lub" gives null. The result points at a string obtained from the factory, so do
// not keep it past Stop.
const String *WorldContext::GetCacheFolder(const char *extension)
{
    if (std::strcmp(extension, "scn") == 0)
        return context.sceneFactory ? &context.sceneFactory->GetFolder() : nullptr;
    if (std::strcmp(extension, "mdo") == 0)
        return context.objectModelFactory ? &context.objectModelFactory->GetFolder() : nullptr;
    return nullptr;
}

void WorldContext::OnBusyTick()
{
    if (kernel)
        kernel->OnBusyTick();
}
