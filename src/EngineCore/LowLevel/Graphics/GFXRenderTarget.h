// GFXRenderTarget: the surface frames are drawn into (the window with its EGL context and
// surface), its render-state cache, its viewport, reading pixels back, copying the frame into
// a texture, and the post-effect state it carries.
// Not yet: the post-effect chain (ResetPostEffects releases and clears, it recomputes nothing).
#pragma once

#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"

class GFXDeviceState;
class GFXMesh;
class GFXPixelBuffer;
class GFXTexture;
class GFXVertexBuffer;
class PlatformWindow;

struct GFXViewport
{
    f32 x, y, width, height;
};

// Frame bits of the post-effect chain (effectFlags).
enum GFXEffectFlags : u32
{
    kEffectMotionBlurHistoryInvalid = 0x1,
    kEffectBloomHistoryInvalid = 0x2,
    kEffectColorCopyCurrent = 0x4,
    kEffectDepthCopyCurrent = 0x8,
    kEffectHalfDepthDone = 0x10,
    kEffectSceneCaptured = 0x20,
};

class GFXRenderTarget : public RefCounted
{
  public:
    static constexpr u32 kEffectCount = 14;
    static constexpr u32 kEffectParameterCount = 62;

    GFXRenderTarget();
    ~GFXRenderTarget() override;
    void Release() override { ReleaseReference(this); }

    // The process-wide back end of every target (a GFXDriverType): 2 and 3 are the GL one,
    // the others read and copy nothing and tear nothing down. The window creation sets 3.
    static void SetBackEndType(u32 type);
    static u32 GetBackEndType();

    // Reads a rectangle of the frame into the buffer in its pixel format (1 RGB, 2 RGBA, 4
    // BGRA), rows bottom-up, tightly packed: width and height are cut at the target's right
    // and upper edges. False for a null buffer, a rectangle that starts beyond the target, a
    // buffer too small or of another format, or when GL refuses.
    bool ReadPixels(GFXPixelBuffer *buffer, u32 x, u32 y, u16 width, u16 height);
    // The same into plain memory of `capacity` bytes.
    bool ReadPixelsInto(u8 *out, u64 capacity, u8 pixelFormat, u32 x, u32 y, u16 width, u16 height);
    // Copies the lower-left corner of the frame into a colour texture: its whole image when
    // it has the target's size, else the overlapping rectangle. False for null, depth and
    // render-buffer textures, when nothing was copied or GL refuses.
    bool CopyToTexture(GFXTexture *texture);
    // A new pixel size; the post-effect objects are released to come back at that size.
    // False without a cache or for the current size.
    bool Resize(u16 width, u16 height);
    // Records a new window origin (the window is not moved).
    bool SetWindowOrigin(u16 x, u16 y);
    // Enables an effect only where it is supported; answers whether it is.
    u8 SetEffectEnabled(u32 effect, u8 enable);
    void SetEffectParameter(u32 index, f32 value);
    f32 GetEffectParameter(u32 index) const
    {
        return index < kEffectParameterCount ? effectParams[index] : 0.0f;
    }
    // Releases every post-effect texture and framebuffer and starts the frame bits again;
    // `effectSupported` goes back to the constructor's. True when released without reinit.
    bool ResetPostEffects(bool reinit);
    // The screen copy (GFXRenderTarget_Effects.cpp): ensures effectColorTextures[0] and, when
    // `force` is set or the copy is stale, copies the target's colour into it; null when the
    // texture cannot be made. CreateEffectColorTexture (index 0 or 1) makes a target-sized
    // colour render texture once; true when it exists afterwards.
    GFXTexture *GetColorCopy(bool force);
    bool CreateEffectColorTexture(u32 index);
    // The copies other passes borrow (GFXRenderTarget_Copies.cpp): the scene depth copy,
    // which exists only when the scene was drawn into the effect framebuffer (never on this
    // back end, so null), and the screen copy drawn back over the whole target without
    // blending (false when there is no copy or 2D drawing cannot start).
    GFXTexture *GetDepthCopy(bool force);
    bool DrawColorCopy();
    // Hooks with nothing to do on this platform: the device's post-effect set-up, and the
    // filter the kernel asks for by game option.
    bool SetUpPostEffects(u8) { return false; }
    void ApplyAntialiasingFilter() {}

    // The pixel size, kept by the render-state cache; 0 x 0 without one.
    u16 GetWidth() const;
    u16 GetHeight() const;
    bool IsFullScreen() const { return fullScreen != 0; }
    // The screen context behind the window (null for none).
    PlatformWindow *GetWindow() const { return static_cast<PlatformWindow *>(screenContext); }
    void *GetPlatformWindow() const { return screenContext; }

    // In 0..1 units of the target.
    GFXViewport viewport;
    // Opaque handles of the platform: the window's display, the window, the screen context.
    void *screenDisplay;
    void *screenWindow;
    u16 windowX;
    u16 windowY;
    // The cache every draw into this target goes through; owned, set by the window creation.
    GFXDeviceState *state;
    u8 fullScreen;
    void *screenContext;

    u32 effectFlags;
    GFXTexture *effectColorTextures[2];
    GFXTexture *depthCopyTexture;
    GFXTexture *halfDepthTexture;
    u32 halfDepthFramebuffer;
    u32 effectFramebuffers[2];
    GFXTexture *blurTextures[6];
    GFXTexture *blurDepthTextures[3];
    GFXTexture *distortionMapTexture;
    GFXVertexBuffer *distortionBuffer;
    GFXMesh *distortionMesh;
    GFXTexture *motionBlurTexture;
    u32 blurFramebuffers[6];
    Matrix44 previousViewProjection;
    Matrix44 currentViewProjection;
    u8 effectSupported[kEffectCount];
    u8 effectEnabled[kEffectCount];
    f32 effectParams[kEffectParameterCount];

  private:
    void TearDownBackEnd();
};
