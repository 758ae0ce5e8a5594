// GFXRenderTarget: the surface frames are drawn into (the window with its EGL context and
// surface), its render-state cache, its viewport, reading pixels back, copying the frame into
// a texture, and the post-effect state it carries.
#pragma once

#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"

class GFXDevice;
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
    // Reads a rectangle of the surface behind the target into plain memory, RGBA, rows
    // bottom-up, tightly packed, without the cut at the target's pixel size: a host's
    // viewport changes that size, not the surface's, which the caller knows. False when the
    // rectangle does not fit `capacity` or GL refuses.
    bool ReadSurfaceInto(u8 *out, u64 capacity, u32 x, u32 y, u16 width, u16 height);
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
    // Releases every post-effect texture and framebuffer and starts the frame bits again
    // (GFXRenderTarget_PostEffects.cpp). Only colour levels and saturation stay supported,
    // unless reinit works out what this device and size can run. False, releasing nothing,
    // without multitexturing, non-power-of-two or rectangle textures, or framebuffers; false
    // for a target of 15 pixels or less either way; else true.
    bool ResetPostEffects(bool reinit);
    // The screen copy (GFXRenderTarget_Effects.cpp): ensures effectColorTextures[0] and, when
    // `force` is set or the copy is stale, copies the target's colour into it; null when the
    // texture cannot be made. CreateEffectColorTexture (index 0 or 1) makes a target-sized
    // colour render texture once; true when it exists afterwards.
    GFXTexture *GetColorCopy(bool force);
    bool CreateEffectColorTexture(u32 index);

    // ---- Post-effect chain (GFXRenderTarget_PostEffects.cpp) ----------------------------
    // Effect ids, the index of effectSupported, effectEnabled.
    enum PostEffect : u32
    {
        kPostEffectBloom = 0,
        kPostEffectColorLevels = 1,
        kPostEffectColorSaturation = 2,
        kPostEffectMotionBlur = 3,
        kPostEffectMonochrome = 4,
        kPostEffectDepthBlur = 5,
        kPostEffectAmbientOcclusion = 6,
        kPostEffectDistortion = 7,
        kPostEffectDepthOutline = 8,
        kPostEffectContrast = 9,
        kPostEffectVelocityBlur = 10,
        kPostEffectDistortionMap = 11,
        kPostEffectDistortionBuffer = 12,
        kPostEffectDistortionMesh = 13,
    };
    // Before the scene: with exactly one copy-reading effect enabled (and none that needs the
    // scene's history or depth), the scene is drawn into effectFramebuffers[0] so the effect
    // reads it without a copy. Always true.
    bool PrepareSceneCapture();
    // After the opaque objects: ambient occlusion and depth outline. Always true.
    bool ApplyDepthEffects();
    // At the end of the view: the enabled effects in chain order; the device's view,
    // projection and draw matrices are restored afterwards. Always true.
    bool ApplyPostEffects();
    // The depth copy: never refreshed (a colour copy cannot take depth); it holds the scene's
    // depth only after a scene capture. Null without depth textures.
    GFXTexture *GetDepthCopy(bool force);
    // Draws the colour copy over the whole target without blending; false without post
    // effects.
    bool DrawColorCopy();
    GFXTexture *GetHalfDepth(bool force);
    bool RestoreDepth();
    bool RestoreColorAndDepth();
    // Each makes its object once; true when it exists afterwards.
    bool CreateDepthCopyTexture();
    bool CreateHalfDepthTexture();
    bool CreateMotionBlurTexture();
    bool CreateBlurTextures();
    bool CreateEffectFramebuffer(u32 index);
    // One runner per effect: true when it ran or had nothing to do, false when something it
    // needs is missing.
    bool RunBloom();
    bool RunColorLevels();
    bool RunColorSaturation();
    bool RunMotionBlur();
    bool RunMonochrome();
    bool RunDepthBlur();
    bool RunAmbientOcclusion();
    bool RunDistortion();
    bool RunDepthOutline();
    bool RunContrast();
    bool RunVelocityBlur();
    bool RunDistortionMap();
    bool RunDistortionBuffer();
    bool RunDistortionMesh();
    bool RunSquareRoot();
    // ---- End of the post-effect chain ---------------------------------------------------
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
    // The cache every draw into this target goes through; owned, set by the window creation
    // with the device it belongs to.
    GFXDeviceState *state;
    GFXDevice *device;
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
