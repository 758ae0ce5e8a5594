// DeviceContext: the devices' start and stop, the main render target and the GPU objects
// made again after a lost graphics context.
#include "EngineCore/Kernel/DeviceContext.h"

#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdaterThread.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace
{
// Constant-initialised, so it is made before any code runs and destroyed after every object
// of dynamic initialisation, the kernel among them, whose teardown may still reach it.
DeviceContext context;

// Takes the pointer by reference so the context's own field becomes null, which is what the device
// users test before a call.
template <typename T> void Destroy(T *&member)
{
    QEL_DELETE(member);
    member = nullptr;
}
} // namespace

DeviceContext &DeviceContext::Get()
{
    return context;
}

void DeviceContext::Install(Kernel &kernel)
{
    // The functions are matched to the kernel's slots by position, so moving an entry changes when
    // it runs. The table is static and therefore outlives this call.
    static const KernelLayer kDeviceLayer = {Start, Update, nullptr, nullptr, End, Stop, nullptr, nullptr};
    kernel.InstallLayer(kDeviceLayer);
}

// Fills the context in dependency order: the timer and the font module come before the devices,
// and the resource creators last. Allocations are not checked here, so a device may be null
// afterwards.
void DeviceContext::Start(Kernel &kernel)
{
    context.frameTimer = kernel.GetFrameTimer();
    GFXFont::InitModule();
    context.graphicsDevice = QEL_NEW(GFXDevice, kMemMisc);
    context.inputDevice = QEL_NEW(InputDevice, kMemMisc);
    context.soundDevice = QEL_NEW(SNDDevice, kMemSounds);
    context.movieDevice = QEL_NEW(MOVDevice, kMemMovies);
    context.videoDevice = QEL_NEW(VIDDevice, kMemVideo);
    context.particleUpdater = QEL_NEW(GFXParticleSystemUpdaterThread, kMemParticles);
    // The factory has to be in the resource context before this layer starts. Without one the
    // devices still exist, but none of the types below gets a creator.
    ResourceFactory *resources = ResourceContext::Get().factory;
    if (!resources)
        return;
    resources->SetCreator(kResourceTexture, GFXTexture::Create);
    resources->SetCreator(kResourceMesh, GFXMesh::Create);
    resources->SetCreator(kResourceMaterial, GFXMaterial::Create);
    // GFXFont::Create takes an extra leading argument, so the lambda fixes it at 1 to fit the
    // shape of the other creators.
    resources->SetCreator(kResourceFont, [](Resource **out) { return GFXFont::Create(1, out); });
    resources->SetCreator(kResourceSkeleton, GFXSkeleton::Create);
    resources->SetCreator(kResourceSound, SNDSound::Create);
    resources->SetCreator(kResourceMusic, SNDMusic::Create);
    resources->SetCreator(kResourceParticleSystem, GFXParticleSystem::Create);
    resources->SetCreator(kResourceMovie, MOVMovie::Create);
    resources->SetCreator(kResourceTextureClip, GFXTextureClip::Create);
    resources->SetCreator(kResourcePolygonTrail, GFXPolygonTrail::Create);
    resources->SetCreator(kResourceTextureCube, GFXTextureCube::Create);
    resources->SetCreator(kResourceRenderMap, GFXRenderMap::Create);
    resources->SetCreator(kResourcePixelMap, GFXPixelMap::Create);
}

// A missing input device is no failure: the result is true either way.
bool DeviceContext::Update(Kernel &)
{
    if (context.inputDevice)
        context.inputDevice->Update();
    return true;
}

// First half of the teardown. The target is let go while the graphics device is still running, and
// the graphics device is the last to shut down. The device pointers stay valid until Stop, so code
// running between the two can still reach them.
void DeviceContext::End(Kernel &)
{
    context.SetMainRenderTarget(nullptr);
    if (context.soundDevice)
        context.soundDevice->Shutdown();
    if (context.videoDevice)
        context.videoDevice->Shutdown();
    if (context.graphicsDevice)
        context.graphicsDevice->Shutdown();
}

// Second half of the teardown, after End. The particle updater goes before any device and the
// graphics device after all the others. The font module, started before the devices, is closed
// after them, and the timer is cleared once no device is left to read it.
void DeviceContext::Stop(Kernel &)
{
    Destroy(context.particleUpdater);
    Destroy(context.videoDevice);
    Destroy(context.movieDevice);
    Destroy(context.inputDevice);
    Destroy(context.soundDevice);
    Destroy(context.graphicsDevice);
    GFXFont::ShutdownModule();
    context.frameTimer = nullptr;
}

// Null gives up the reference held and leaves the system layer without a main window, which is how
// End uses it.
void DeviceContext::SetMainRenderTarget(GFXRenderTarget *target)
{
    ReplaceReference(mainRenderTarget, target);
    System::SetMainWindow(target ? target->GetPlatformWindow() : nullptr);
}

// Works in two passes over the three lists, then informs the device. With vertex buffers A and B
// and texture T, the order is destroy A, B, T, then create A, B, T. The lists hold plain pointers,
// so an object must unregister before it is destroyed or these loops would call into freed memory.
bool DeviceContext::HandleGraphicContextLoss()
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
    // Recreation follows registration order within each list, with both kinds of buffer before the
    // textures.
    for (u32 i = 0; i < vertexBuffers.count; ++i)
        vertexBuffers.items[i]->CreateDeviceBuffer(true);
    for (u32 i = 0; i < indexBuffers.count; ++i)
        indexBuffers.items[i]->CreateDeviceBuffer(true);
    for (u32 i = 0; i < textures.count; ++i)
        textures.items[i]->RecreateDeviceTexture();
    // The device handles its own loss last, when the listed objects have already been through
    // their recreation calls.
    graphicsDevice->HandleContextLoss();
    return true;
}

// Forgets the objects without destroying them or their device buffers. A context loss after this
// rebuilds only what has been registered since.
void DeviceContext::ClearRegisteredObjects()
{
    vertexBuffers.Clear(true);
    indexBuffers.Clear(true);
    textures.Clear(true);
}
