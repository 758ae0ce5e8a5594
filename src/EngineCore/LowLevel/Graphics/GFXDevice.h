// GFXDevice: the engine's one graphics device, a front end over the GLES2 back end.
// Not yet: draws nothing but the clear: no shaders, meshes, textures on screen or 2D.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class GFXRenderTarget;
class GFXTextureBackEnd;
class PlatformWindow;

struct GFXDisplayMode
{
    u16 width;
    u16 height;
};

// The back ends the device dispatches to. Only GLES2 (over the GL resource layer) runs on
// this platform; the reserved types keep their numbers because settings and rules are
// written for them: the client forces fail-safe rendering on type 4, and the shadow rules
// of types 1, 4 and 7 follow the limits of their back ends.
enum GFXDriverType : u32
{
    kGFXDriverNone = 0,
    kGFXDriverReserved1 = 1,
    kGFXDriverGL = 2,
    kGFXDriverGLES2 = 3,
    kGFXDriverReserved4 = 4,
    kGFXDriverReserved7 = 7,
};

// What the device offers textures, filled from the back end at Init. Tests set fields to
// stand for devices this one is not.
struct GFXDeviceCaps
{
    u32 maxTextureSize = 0;
    // Sides that are not powers of two: allowed up to maxTextureSize, or (the limited
    // variant) up to maxLimitedNonPowerOfTwoSize.
    u8 hasNonPowerOfTwoTextures = 0;
    u8 hasLimitedNonPowerOfTwoTextures = 0;
    u32 maxLimitedNonPowerOfTwoSize = 0;
    // The texture formats the device samples without converting: RGB, RGBA, 16-bit colour.
    u8 preferredRGBFormat = 0;
    u8 preferredRGBAFormat = 0;
    u8 preferred16BitFormat = 0;
    u8 hasS3TC = 0;
    u8 hasPVRTC = 0;
    u8 hasETC1 = 0;
    u8 hasBGRA8888 = 0;
    u8 hasMipmaps = 0;
    // The device compresses RGB and RGBA data to DXT itself on upload.
    u8 compressesOnUpload = 0;
    u8 hasDepthTextures = 0;
    // Framebuffer objects, and with them depth render buffers.
    u8 hasFramebuffers = 0;
};

// Owned by the kernel: constructed at kernel start-up, initialised once the client has a
// window to show, shut down and destroyed with the kernel. Main thread only.
class GFXDevice
{
  public:
    GFXDevice();
    ~GFXDevice();
    GFXDevice(const GFXDevice &) = delete;
    GFXDevice &operator=(const GFXDevice &) = delete;

    // Opens the window of that size with its OpenGL ES 2.0 context; the native window of
    // the host is not used on this platform. False on failure.
    bool Init(u16 x, u16 y, u16 width, u16 height, bool fullScreen, u8 windowFlag, u8 multisampleTaps,
              bool postEffects, void *nativeWindow, bool renderTypeOne, bool failSafe);
    bool Shutdown();
    bool IsInitialized() const { return initialized; }
    bool ReleaseInternalObjects() { return true; }

    bool IsFullScreen() const;
    // The window keeps its mode on this platform.
    bool SwitchToFullScreen(u16, u16) { return false; }
    bool SwitchToWindowed() { return false; }
    // The window's size; before the window exists, the size it will have.
    bool GetCurrentDisplaySize(u16 out[2]) const;
    // One mode, the window's size; false without a window.
    bool GetDisplayModes(Array<GFXDisplayMode> &modes) const;
    String GetDescription() const { return String("Unknown"); }

    bool SetMainRenderTarget(GFXRenderTarget *target);
    GFXRenderTarget *GetMainRenderTarget() const { return mainRenderTarget; }
    GFXRenderTarget *GetWindowRenderTarget() const { return windowRenderTarget; }
    // The platform window behind the window target, null before Init.
    PlatformWindow *GetWindow() const;

    // Clears the main render target; the colour is the packed RGBA clear colour.
    void Clear(bool colour, bool depth, bool stencil);
    bool Present();
    bool HandleContextLoss() { return true; }
    void SetSwapInterval(u8 interval);
    u8 GetSwapInterval() const { return swapInterval; }
    void SetRenderingDisabled(bool disabled);
    bool IsRenderingDisabled() const { return renderingDisabled; }
    // While set, generated shader programs are written to dump files.
    void SetDumpShaders(bool dump) { dumpShaders = dump; }
    // What native plug-ins are handed for this device: nothing with this back end.
    void *GetPluginValue() const { return nullptr; }

    // Textures and render buffers (GFXDevice_Textures.cpp). A texture gets `levels` levels
    // from consecutive `data` (null: no data) given in `sourceLayout`, which must be its
    // format; false for a zero size or level count, mip levels the device lacks, sides
    // that are not powers of two where it refuses them, sizes above its limits, and
    // formats it cannot make. Usage, flags, the two words and the argument are for back
    // ends of other platforms. An uninitialised device creates nothing and destroys
    // nothing (its context, and every object in it, is gone); a destroy zeroes the name.
    bool CreateTexture(u32 *name, u8 format, u16 width, u16 height, u8 levels, u8 usage, u32 flags,
                       const void *data, u8 sourceLayout, u32 *word1, u32 *word2, u8 argument);
    // Level -1 is level 0; pixels of layout 1, 3 or 5, tightly packed (rowLength unused).
    bool UpdateTexture(u32 name, s32 level, u32 x, u32 y, u32 width, u32 height, u32 rowLength,
                       const void *pixels, u8 sourceLayout, u32 word1, u32 word2);
    void DestroyTexture(u32 *name, u32 *word1, u32 *word2);
    // A 16-bit depth render buffer; false without framebuffer objects.
    bool CreateRenderBuffer(u32 *name, u8 format, u16 width, u16 height, u32 *word2);
    void DestroyRenderBuffer(u32 *name, u32 *word2);
    // Bytes of one level of a texture format as the device reads it (block-rounded for
    // compressed formats, 0 for formats that take no data).
    static u64 GetTextureLevelBytes(u8 format, u32 width, u32 height);
    // Live texture and render-buffer names, in creation order.
    u32 GetLiveTextureCount() const { return liveTextures.count; }
    u32 GetLiveRenderBufferCount() const { return liveRenderBuffers.count; }
    // Test seam: the texture operations hand their work to `backEnd` instead of GL (null
    // restores GL), so a test can stand for a device this one is not.
    void SetTextureBackEnd(GFXTextureBackEnd *backEnd) { textureBackEnd = backEnd; }

    // Releases one hardware occlusion query: GLES2 has none, so there is nothing to free.
    void DestroyOcclusionQuery(u32) {}

    u32 GetDriverType() const { return driverType; }
    bool HasShaderCapability() const { return shaderCapability; }
    bool CanLoseContext() const { return contextCanBeLost; }
    // The back end's capability: this GLES2 context is never lost, so only tests set it,
    // to drive the recovery path.
    void SetContextCanBeLost(bool value) { contextCanBeLost = value; }

    // Vertex and index buffer objects. Create makes a buffer of `bytes` undefined bytes,
    // streamed for usage 1 and static otherwise; *handle is 0 when the device is not
    // initialised or has no buffer objects of that usage (the vertex stride, the index size
    // and the flags are not used). Update writes a range; flags 1 first orphans the whole
    // buffer (same size and usage, no data), so the GPU never waits for draws still reading
    // it. Destroy zeroes the handle; nothing happens without a device or a handle.
    bool CreateVertexBuffer(u32 *handle, u8 stride, u32 bytes, u8 usage, u32 flags);
    bool UpdateVertexBuffer(u32 handle, u32 offset, u32 bytes, const void *data, u8 flags);
    void DestroyVertexBuffer(u32 *handle);
    bool CreateIndexBuffer(u32 *handle, u8 indexSize, u32 bytes, u8 usage, u32 flags);
    bool UpdateIndexBuffer(u32 handle, u32 offset, u32 bytes, const void *data, u8 flags);
    void DestroyIndexBuffer(u32 *handle);
    // The GPU buffers alive in this device, each counted once.
    u32 GetLiveVertexBufferCount() const { return liveVertexBuffers.count; }
    u32 GetLiveIndexBufferCount() const { return liveIndexBuffers.count; }
    // Whether vertex buffers must take the reversed layouts (texture coordinates or colour
    // ahead of the position) and store their floats as 16.16 fixed point: neither on GLES2.
    bool UsesAlternativeVertexFormats() const;
    bool UsesFixedPointVertices() const;

    // Packed RGBA, red in the highest byte; a scene's own colour replaces it when drawing.
    u32 clearColour;
    // 0, -90, 180 or 90 degrees.
    s16 screenRotation;
    bool dumpShaders;
    bool slopeScaleDepthBias;
    // Texture anisotropy in use and the most the device offers.
    u32 textureAnisotropy;
    u32 maxTextureAnisotropy;
    // Mipmap bias in use, kept within [-maxMipmapBias, maxMipmapBias].
    f32 mipmapBias;
    f32 maxMipmapBias;
    // Shader-program switches read by the draw paths and the post effects.
    u8 shaderSwitch1;
    u8 shaderSwitch2;
    // Capability flags the back end sets (A 0, B and C 1 on GLES2).
    u8 capabilityA;
    u8 capabilityB;
    u8 capabilityC;
    GFXDeviceCaps caps;

  private:
    // The texture capabilities of the current context (GFXDevice_Textures.cpp).
    void InitTextureCaps();

    bool initialized;
    bool renderingDisabled;
    bool shaderCapability;
    bool contextCanBeLost;
    u8 swapInterval;
    u32 driverType;
    GFXRenderTarget *windowRenderTarget;
    GFXRenderTarget *mainRenderTarget;

    // GL names of the live buffer objects, in creation order.
    Array<u32> liveVertexBuffers;
    Array<u32> liveIndexBuffers;
    Array<u32> liveTextures;
    Array<u32> liveRenderBuffers;
    GFXTextureBackEnd *textureBackEnd = nullptr;
};
