// DeviceContext: the devices the engine runs on (graphics, input, sound, movie, video), the
// particle updater, the frame timer the devices read, the main render target, and the GPU
// objects made again after a lost graphics context. The device layer fills it when the
// kernel starts and empties it when the kernel stops; a program without a kernel fills what
// it needs itself.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class GFXDevice;
class GFXIndexBuffer;
class GFXParticleSystemUpdaterThread;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
class InputDevice;
class Kernel;
class MOVDevice;
class SNDDevice;
class Timer;
class VIDDevice;

// Main thread only; worker threads only read fields that are set before they start.
struct DeviceContext
{
    // The one context of the process: no devices until someone fills it.
    static DeviceContext &Get();

    // Installs the device layer into the kernel; installing again changes nothing.
    static void Install(Kernel &kernel);

    // Holds one reference on the target; it becomes the main window of the system layer.
    void SetMainRenderTarget(GFXRenderTarget *target);
    GFXRenderTarget *GetMainRenderTarget() const { return mainRenderTarget; }

    // GPU objects made again after a lost graphics context, in creation order.
    void RegisterVertexBuffer(GFXVertexBuffer *buffer) { vertexBuffers.Add(buffer); }
    void RegisterIndexBuffer(GFXIndexBuffer *buffer) { indexBuffers.Add(buffer); }
    void RegisterTexture(GFXTexture *texture) { textures.Add(texture); }
    void UnregisterVertexBuffer(GFXVertexBuffer *buffer) { vertexBuffers.Remove(buffer); }
    void UnregisterIndexBuffer(GFXIndexBuffer *buffer) { indexBuffers.Remove(buffer); }
    void UnregisterTexture(GFXTexture *texture) { textures.Remove(texture); }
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
    // Makes every listed object again on a device that lost its context; true when there
    // was nothing to do.
    bool HandleGraphicContextLoss();
    // Empties the lists and gives back their memory.
    void ClearRegisteredObjects();

    GFXDevice *graphicsDevice = nullptr;
    InputDevice *inputDevice = nullptr;
    SNDDevice *soundDevice = nullptr;
    MOVDevice *movieDevice = nullptr;
    VIDDevice *videoDevice = nullptr;
    GFXParticleSystemUpdaterThread *particleUpdater = nullptr;
    // The kernel's frame clock; null without a kernel.
    const Timer *frameTimer = nullptr;

  private:
    // Creates every device in a fixed order and gives the resource factory the devices'
    // resource classes; a device that cannot be allocated stays null and every user tests
    // for it.
    static void Start(Kernel &kernel);
    // The input device's frame: the platform's events.
    static bool Update(Kernel &kernel);
    // Lets the main render target go and shuts the sound, video and graphics devices down
    // (their objects stay until Stop).
    static void End(Kernel &kernel);
    // Destroys the devices and the particle updater, and releases the font library.
    static void Stop(Kernel &kernel);

    GFXRenderTarget *mainRenderTarget = nullptr;
    Array<GFXVertexBuffer *> vertexBuffers;
    Array<GFXIndexBuffer *> indexBuffers;
    Array<GFXTexture *> textures;
};
