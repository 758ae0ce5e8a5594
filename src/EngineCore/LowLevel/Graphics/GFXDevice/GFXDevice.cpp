// GFXDevice: construction, start-up report, Init and Shutdown, the window and its targets,
// context loss, the content dump and the platform queries.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include <cstring>

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformWindow.h"

namespace
{
// Brings the GLES2 device up and down, and holds counted references to its render targets, default
// resources and current draw inputs. Init reports the system, picks a driver, has CreateWindow
// build a target with a current context, then lets InitBackEnd read the capabilities and make the
// defaults. The window's target is held twice, as default and as main target, and only the main
// one changes when drawing goes elsewhere. Shutdown runs the other way: bound objects and programs
// go first, while the context still exists, and the targets last. The initialized flag gates much
// of this, so where it changes matters.
const char *const kSeparator = "--------------------------------------------";
} // namespace

GFXDevice::GFXDevice()
{
    // Every field starts cleared; the draw inputs are plain values and pointers.
    defaultMaterial = nullptr;
    // The resource pointers must start null because the destructor drops them even if Init never
    // ran.
    defaultTexture = nullptr;
    quadVertexBuffer = nullptr;
    rotationNoiseTexture = nullptr;
    auxTextureA = nullptr;
    auxTextureB = nullptr;
    auxMaterial = nullptr;
    stripVertexBuffer = nullptr;
    quadVertexBufferA = nullptr;
    trailVertexBuffer = nullptr;
    quadVertexBufferB = nullptr;
    cpuVertexBuffer = nullptr;
    overlayVertexBuffer = nullptr;
    primitiveType = kGFXPrimitiveTriangles;
    overlayMode = 0;
    billboardPass = 0;
    trailPass = 0;
    spriteRangeActive = 0;
    stripRangeActive = 0;
    projectedPass = 0;
    overlayRange = billboardRange = trailRange = spriteRange = stripRange = GFXDrawRange{0, 0};
    // Identity matrices, together with the unit scale and identity rotation below, make the
    // starting view leave coordinates unchanged.
    projectionMatrix.SetIdentity();
    viewMatrix.SetIdentity();
    viewMatrix2.SetIdentity();
    modelMatrix.SetIdentity();
    modelMatrix2.SetIdentity();
    cameraAxisX = {1.0f, 0.0f, 0.0f};
    cameraAxisY = {0.0f, 1.0f, 0.0f};
    cameraAxisZ = {0.0f, 0.0f, 1.0f};
    cameraPosition = {0.0f, 0.0f, 0.0f};
    viewTranslation = {0.0f, 0.0f, 0.0f};
    // The identity quaternion, with its real part last. Four zeros would not be a rotation.
    viewRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    viewScale = {1.0f, 1.0f, 1.0f};
    viewShear = {0.0f, 0.0f, 0.0f};
    vertexBuffer = nullptr;
    colorStream = nullptr;
    tangentStream = nullptr;
    lightmapCoordStream = nullptr;
    indexBuffer = nullptr;
    lightmapTexture = nullptr;
    material = nullptr;
    // Zeroing the slots makes their object pointers null, which ReleaseEffectMaps depends on when
    // it drops them.
    std::memset(effectMaps, 0, sizeof(effectMaps));
    std::memset(stageObjects, 0, sizeof(stageObjects));
    texCoordOffset = {0.0f, 0.0f};
    texCoordScale = {1.0f, 1.0f};
    texCoordTransformFlags = 0;
    clearColour = 0x000000FFu;
    fogEnabled = 0;
    fogColor = 0;
    fogDensity = 0.0f;
    fogStart = 0.0f;
    fogEnd = 0.0f;
    wireframe = 0;
    invertCulling = 0;
    additivePass = 0;
    std::memset(colorWrite, 1, sizeof(colorWrite));
    depthTest = 0;
    depthWrite = 0;
    slopeScaleDepthBias = 1;
    textureAnisotropy = 1;
    mipmapBias = 0.0f;
    lineWidth = 1.0f;
    opacity = 1.0f;
    stereoEye = 0;
    viewRectPosition = {0.0f, 0.0f};
    viewRectSize = {1.0f, 1.0f};
    insideFrame = 0;
    screenRotation = 0;
    viewportX = viewportY = viewportWidth = viewportHeight = 0;
    viewportWidthF = viewportHeightF = 0.0f;
    inverseViewportWidth = inverseViewportHeight = 0.0f;
    // The viewport is still 0 x 0, so the ratio gets a neutral value instead of being derived from
    // the sizes.
    aspectRatio = 1.0f;
    elapsedTime = 0.0f;
    std::memset(&frameStatistics, 0, sizeof(frameStatistics));
    std::memset(&lastFrameStatistics, 0, sizeof(lastFrameStatistics));
    dumpShaders = false;
    useVertexPrograms = 0;
    useFragmentPrograms = 0;
    shaderSwitch1 = 0;
    shaderSwitch2 = 0;
    capabilityA = 0;
    capabilityB = 0;
    capabilityC = 0;
    driverType = kGFXDriverNone;
    initialized = 0;
    renderingDisabled = 0;
    swapInterval = 1;
    shaderCapability = false;
    contextCanBeLost = false;
    defaultRenderTarget = nullptr;
    mainRenderTarget = nullptr;
}

GFXDevice::~GFXDevice()
{
    // After Shutdown, the releases below go over many of the same fields again. That works only
    // because Drop leaves a pointer null, so a new counted field should be released through Drop
    // too.
    if (initialized)
        Shutdown();
    // A device never initialised may still hold what tests or a failed Init left.
    ReleaseAuxiliaryResources();
    ReleaseStreamsAndMaterial();
    ReleaseEffectMaps();
    Drop(mainRenderTarget);
    Drop(defaultRenderTarget);
    DestroyAllShaders();
    projectors.Clear(true);
    directionalLights.Clear(true);
    pointLights.Clear(true);
    secondPointLights.Clear(true);
    passDirectionalLights.Clear(true);
    passPointLights.Clear(true);
    passSecondPointLights.Clear(true);
}

// Init calls this before it chooses a driver or opens a window, so nothing here may depend on a GL
// context.
void GFXDevice::ReportStartUp(u16 width, u16 height, u8 multisampleTaps)
{
    Log::Message(kLogRendering, kSeparator);
    Log::MessageF(kLogRendering, "Engine build    : %s", System::GetBuildDate());
    Log::Message(kLogRendering, kSeparator);
    Log::MessageF(kLogRendering, "Size of bool    : %d", int(sizeof(bool)));
    Log::MessageF(kLogRendering, "Size of float   : %d", int(sizeof(f32)));
    Log::MessageF(kLogRendering, "Size of uint8   : %d", int(sizeof(u8)));
    Log::MessageF(kLogRendering, "Size of uint16  : %d", int(sizeof(u16)));
    Log::MessageF(kLogRendering, "Size of uint32  : %d", int(sizeof(u32)));
    Log::MessageF(kLogRendering, "Size of uint64  : %d", int(sizeof(u64)));
    Log::MessageF(kLogRendering, "Size of uintptr : %d", int(sizeof(uintptr_t)));
    Log::Message(kLogRendering, kSeparator);
    Log::MessageF(kLogRendering, "Support SSE     : %d", int(Math::HasSSE()));
    Log::MessageF(kLogRendering, "Support VFP     : %d", int(Math::HasVFP()));
    Log::MessageF(kLogRendering, "Support VFPU    : %d", int(Math::HasVFPU()));
    Log::MessageF(kLogRendering, "Support NEON    : %d", int(Math::HasNEON()));
    Log::Message(kLogRendering, kSeparator);

    // The local keeps the string alive while its raw buffer is being logged.
    const String adapter = GetAdapterName();
    Log::MessageF(kLogRendering, "Primary display adapter : %s", adapter.GetBuffer());
    const char *driverInfo = System::GetDisplayAdapterDriverInfo();
    // A null pointer and an empty string both mean there is nothing to report, and the line is
    // left out.
    if (driverInfo && *driverInfo)
        Log::MessageF(kLogRendering, "Primary display adapter driver infos : %s", driverInfo);
    if (const u32 megabytes = System::GetDisplayAdapterMemorySize())
        Log::MessageF(kLogRendering, "Primary display adapter memory size : %dMb", int(megabytes));

    // The display size is known once the window exists.
    u16 size[2] = {0, 0};
    if (defaultRenderTarget && GetCurrentDisplaySize(size))
        Log::MessageF(kLogRendering, "Current display mode : %d x %d", size[0], size[1]);
    Log::MessageF(kLogRendering, "Desired display mode : %d x %d", width, height);
    Log::MessageF(kLogRendering, "Desired multisampling taps : %d", multisampleTaps);
    // The call refills the displayModes member as well as testing it. Without a default target it
    // leaves the list empty and returns false, so a first start-up prints no mode list here.
    if (GetDisplayModes(displayModes))
    {
        Log::Message(kLogRendering, kSeparator);
        Log::Message(kLogRendering, "Valid display modes :");
        // The index is padded to two digits, so a first mode of 1280 by 720 reads "00) 1280 x
        // 720".
        for (u32 i = 0; i < displayModes.count; ++i)
            Log::MessageF(kLogRendering, "%.2d) %d x %d", int(i), displayModes.items[i].width,
                          displayModes.items[i].height);
    }
}

bool GFXDevice::Init(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowFlag, u8 multisampleTaps,
                     u8 effectOption, void *nativeWindow, u8 driverHint, u8 windowHint)
{
    // Repeated calls succeed at once and leave the existing window and its settings alone.
    if (initialized)
        return true;
    // Each way the device can fail leaves why with the platform: the player then has shown
    // nothing, which the launcher says.
    PlatformWindow::ClearDeviceFailure();
    ReportStartUp(width, height, multisampleTaps);
    driverType = ChooseDriver(driverHint);
    if (driverType == kGFXDriverNone)
    {
        Log::Warning(kLogRendering, "Could not find a suitable 3D driver");
        PlatformWindow::SetDeviceFailure("Could not find a suitable 3D driver");
        return false;
    }
    // A nonzero driverHint passes zero multisampling taps, whatever the caller asked for.
    GFXRenderTarget *target = CreateWindow(x, y, width, height, fullScreen, windowFlag,
                                           driverHint ? 0 : multisampleTaps, nativeWindow, windowHint);
    if (!target)
    {
        Log::Warning(kLogRendering, "Could not create 3D window");
        // The window's own step said why, unless none did (no screen context).
        if (!PlatformWindow::GetDeviceFailure())
            PlatformWindow::SetDeviceFailure("Could not create 3D window");
        return false;
    }
    // The window's one reference becomes the main target's; its cache is already current.
    Drop(mainRenderTarget);
    // The pointer is assigned directly because SetMainRenderTarget would add a reference that
    // nobody gives back, and would make the context current a second time.
    mainRenderTarget = target;
    // The return value tells only whether the default resources were made. The initialized flag
    // decides success, so Init can succeed without a default texture.
    InitBackEnd();
    if (initialized)
    {
        // The report above ran before the window existed; its size is the one display mode.
        GetDisplayModes(displayModes);
        if (defaultRenderTarget)
        {
            defaultRenderTarget->ResetPostEffects(true);
            defaultRenderTarget->SetUpPostEffects(effectOption);
        }
        Log::Message(kLogRendering, "Graphic device initialized !");
        // Programs are made on demand: no store of them is read on this platform.
        LoadProgramStore(String(FileContext::Get().dataPath));
    }
    return initialized != 0;
}

namespace
{
// Another X client destroyed the window: its surface is let go, the context staying current.
// The connection to the X server broke: the EGL objects made on it are left alone.
void OnWindowLost(void *user)
{
    // CreateWindow registers the device state as the user pointer, so the cast must match what is
    // passed there.
    const GFXDeviceState *cache = static_cast<const GFXDeviceState *>(user);
    // Only a window that reports its display lost takes the abandon path. In every other case, a
    // null window included, just the surface is dropped.
    if (cache->window && cache->window->IsDisplayLost())
        GFXDeviceGLES2::AbandonDisplay(cache->eglDisplay);
    else
        GFXDeviceGLES2::DropSurface(cache->eglDisplay, cache->eglContext);
}

// The launcher's saved frame is read back through the window target, whole rows of its
// surface: the display's size, whatever size the target was given since (the client
// resizes it to the host's viewport when it leaves full screen, as a game that quits does,
// and the player sets none).
bool ReadFrameRows(void *user, u32 firstRow, u32 rows, u8 *rgba)
{
    GFXRenderTarget *target = static_cast<GFXRenderTarget *>(user);
    const PlatformWindow *window = target->GetWindow();
    // Checking firstRow first keeps the subtraction from wrapping, and subtracting avoids the
    // overflow that firstRow + rows could have. With a height of 720 and firstRow 700, 20 rows
    // pass and 21 are refused.
    if (!window || firstRow >= window->GetHeight() || rows > window->GetHeight() - firstRow)
        return false;
    const u16 width = window->GetWidth();
    // Each pixel takes four bytes, so 10 rows of a 1280-wide window need 51200. Widening to u64
    // first keeps the product from being computed in 32 bits.
    return target->ReadSurfaceInto(rgba, u64(width) * rows * 4, 0, firstRow, width, u16(rows));
}
} // namespace

// Returns a target carrying one reference that the caller takes over, or null after releasing what
// was made. The unnamed parameters, among them the multisampling taps and the native window, have
// no effect here.
GFXRenderTarget *GFXDevice::CreateWindow(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8, u8, void *,
                                         u8)
{
    if (driverType != kGFXDriverGLES2)
        return nullptr;
    GFXRenderTarget *target = QEL_NEW(GFXRenderTarget, kMemTextures);
    if (!target)
        return nullptr;
    GFXDeviceState *cache = QEL_NEW(GFXDeviceState, kMemMisc);
    if (!cache)
    {
        target->Release();
        return nullptr;
    }
    // Once the state is attached, the failure paths below release just the target and do not free
    // the state separately.
    target->state = cache;
    target->device = this;
    // The state keeps the address of the device's capabilities, not a copy. InitBackEnd can
    // therefore fill them in later, but the device must outlive the state.
    cache->caps = &caps;
    GFXDeviceState::SetDriverType(kGFXDriverGLES2);
    GFXRenderTarget::SetBackEndType(kGFXDriverGLES2);
    cache->width = width;
    cache->height = height;
    target->windowX = x;
    target->windowY = y;
    target->fullScreen = fullScreen;

    // The window creation replaces the size with the display's.
    const GFXDeviceGLES2::WindowSlots slots = {
        &target->screenContext, &target->screenWindow, &target->screenDisplay,
        &cache->eglDisplay,     &cache->eglContext,    &cache->eglSurface,
        &cache->eglFrameFence,  &cache->width,         &cache->height};
    // OpenWindow writes its results through the slot pointers into the target and the state, so
    // GetWindow is called only after it succeeds.
    if (!GFXDeviceGLES2::OpenWindow(slots))
    {
        target->Release();
        return nullptr;
    }
    PlatformWindow *window = target->GetWindow();
    cache->window = window;
    // Both callbacks get plain pointers, with no reference added here. The state and the target
    // must stay alive for as long as the window can call them.
    window->SetWindowLostHandler(OnWindowLost, cache);
    window->SetFrameReader(ReadFrameRows, target);
    // The context has to be current before InitBackEnd, which reads the capabilities from it.
    if (!GFXDeviceState::MakeCurrent(cache))
    {
        Log::Warning(kLogRendering, "eglMakeCurrent failed");
        PlatformWindow::SetDeviceFailure("eglMakeCurrent failed");
        target->Release();
        return nullptr;
    }
    // The size is read from the state because it may differ from the width and height passed in.
    Log::MessageF(kLogRendering, "Window created : %dx%d", cache->width, cache->height);
    return target;
}

// Sets up the device around the current context. The result is true only if the default texture,
// the material and the quad buffer all exist, while initialized is set before any of them is
// tried.
bool GFXDevice::InitBackEnd()
{
    if (driverType != kGFXDriverGLES2)
        return false;
    // The reference is added before the old default is dropped. If both pointers named the same
    // target, dropping first could destroy it.
    if (mainRenderTarget)
        mainRenderTarget->AddRef();
    Drop(defaultRenderTarget);
    defaultRenderTarget = mainRenderTarget;
    GFXDeviceGLES2::InitCaps(caps);
    InitTextureCaps();
    InitBufferCaps();
    // This must come before the default resources, because a device that is not initialised
    // creates no GPU objects. ApplySwapInterval can also run from here on.
    initialized = 1;
    useVertexPrograms = caps.vertexPrograms;
    useFragmentPrograms = caps.fragmentPrograms;
    // Both program kinds are required; vertex programs alone do not count as shader capability.
    shaderCapability = useVertexPrograms && useFragmentPrograms;
    // Presents follow the swap interval from the first frame on.
    ApplySwapInterval();

    // Starting from false means that a missing factory also gives a false result, though the quad
    // buffer is still tried.
    bool created = false;
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (factory)
    {
        // If just one of the two resources is made, it stays in its field and
        // ReleaseAuxiliaryResources lets it go later.
        defaultTexture = static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture));
        defaultMaterial = static_cast<GFXMaterial *>(factory->CreateTemporaryResource(kResourceMaterial));
        // An 8 x 8 static RGBA texture (pixel format 3) of one level.
        created =
            defaultTexture && defaultMaterial && defaultTexture->CreateColor(8, 8, 0, 0, 0, nullptr, 3, 1);
    }
    // The quad is filled only if Create succeeded. When either step fails, the buffer is dropped,
    // so quadVertexBuffer is never left set but unfilled.
    if (!GFXVertexBuffer::Create(20, 0, 0, 5, &quadVertexBuffer) ||
        !GFXImmediate::FillUnitQuad(quadVertexBuffer))
    {
        Drop(quadVertexBuffer);
        created = false;
    }
    return created;
}

// Takes the device down in dependency order and is harmless when repeated, since a device that is
// not initialised returns true at once.
bool GFXDevice::Shutdown()
{
    if (!initialized)
        return true;
    Log::Message(kLogRendering, "Graphic device shutting down...");
    if (IsFullScreen())
        SwitchToWindowed();
    ReleaseEffectMaps();
    ClearLights();
    ReleaseAuxiliaryResources();
    DestroyVertexPrograms();
    DestroyFragmentPrograms();
    DestroyLinkedPrograms();
    // Release does nothing once initialized is cleared, so it has to run before ShutdownBackEnd.
    Release();
    // If drawing was directed at another target, this lets it go and makes the window's context
    // current again. Both pointers then name the window's target.
    SetMainRenderTarget(defaultRenderTarget);
    return ShutdownBackEnd();
}

bool GFXDevice::ShutdownBackEnd()
{
    if (driverType != kGFXDriverGLES2)
        return false;
    // The last frame's state is flushed before the context goes with the window.
    GFXDeviceState::MakeCurrent(nullptr);
    // After Shutdown has pointed both fields at the same target, this drop removes the first of
    // the device's two references and the next block removes the second.
    if (mainRenderTarget)
    {
        Log::Message(kLogNone, "Releasing current render target...");
        Drop(mainRenderTarget);
    }
    if (defaultRenderTarget)
    {
        Log::Message(kLogNone, "Releasing default render target...");
        Drop(defaultRenderTarget);
    }
    // The flag is cleared after the targets are gone. driverType keeps its value, so initialized
    // is what tells a live device from one that was shut down.
    initialized = 0;
    Log::Message(kLogNone, "Graphic device shut down...");
    return true;
}

// Lets go of what is bound for drawing while the device stays initialised. The default resources,
// programs and render targets are kept, so drawing can go on once inputs are bound again.
bool GFXDevice::Release()
{
    if (!initialized)
        return true;
    ReleaseStreamsAndMaterial();
    // The loop variable is a reference to the pointer, so Drop changes the array slot itself and
    // not a copy.
    for (RefCounted *&object : stageObjects)
        Drop(object);
    ClearLights();
    projectors.Clear(false);
    skinMatrices.Clear(false);
    return true;
}

// Covers the default resources as well as the helper textures and buffers. Many may still be null,
// for instance when Init failed early, and Drop has to accept that.
void GFXDevice::ReleaseAuxiliaryResources()
{
    Drop(defaultMaterial);
    Drop(defaultTexture);
    Drop(quadVertexBuffer);
    Drop(rotationNoiseTexture);
    Drop(auxTextureA);
    Drop(auxTextureB);
    Drop(auxMaterial);
    Drop(stripVertexBuffer);
    Drop(quadVertexBufferA);
    Drop(trailVertexBuffer);
    Drop(quadVertexBufferB);
    Drop(cpuVertexBuffer);
    Drop(overlayVertexBuffer);
}

// Runs on a change of main target as well as on release, so callers must bind their buffers and
// material again after switching targets.
void GFXDevice::ReleaseStreamsAndMaterial()
{
    Drop(vertexBuffer);
    Drop(colorStream);
    Drop(tangentStream);
    Drop(lightmapCoordStream);
    Drop(indexBuffer);
    Drop(lightmapTexture);
    Drop(material);
    ReleaseShadowMaps();
}

void GFXDevice::ReleaseEffectMaps()
{
    for (GFXMapSlot &slot : effectMaps)
    {
        // Object and kind are reset together, so that a slot without an object does not keep the
        // kind of its last one.
        Drop(slot.object);
        slot.kind = kMapTypeUnknown;
    }
}

bool GFXDevice::GetDefaultTexture(GFXTexture **out) const
{
    // The caller gets a borrowed pointer, as no reference is added. Passing null for out just asks
    // whether the texture exists.
    if (out)
        *out = defaultTexture;
    return defaultTexture != nullptr;
}

// The argument is the disabled state: true suspends rendering and false resumes it. Without
// canSuspendRendering the call changes nothing.
void GFXDevice::SetRenderingEnabled(bool disabled)
{
    if (caps.canSuspendRendering)
        renderingDisabled = disabled;
}

void GFXDevice::SetSwapInterval(u32 interval)
{
    // The clamp comes before the narrowing to u8. An interval of 257 becomes 4, whereas narrowing
    // first would turn it into 1.
    swapInterval = static_cast<u8>(interval > 4 ? 4 : interval);
    // Before initialisation the value is only stored, and InitBackEnd applies it later.
    if (driverType == kGFXDriverGLES2 && initialized)
        ApplySwapInterval();
}

bool GFXDevice::ApplySwapInterval()
{
    // The interval goes to the window of the current state, which need not be the default
    // target's. With no current state the result is false.
    const GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    return cache && GFXDeviceGLES2::SetSwapInterval(cache->window, cache->eglDisplay, swapInterval);
}

GFXDriverType GFXDevice::ChooseDriver(u8) const
{
    return kGFXDriverGLES2;
}

bool GFXDevice::SetMainRenderTarget(GFXRenderTarget *target)
{
    // Setting the same target again keeps the bound streams, material and lights, and does not
    // make its context current again.
    if (target == mainRenderTarget)
        return true;
    ReleaseStreamsAndMaterial();
    ClearLights();
    skinMatrices.Clear(false);
    // The new target gains its reference before the old one loses its own, so a target kept alive
    // only through the old one survives the switch.
    if (target)
        target->AddRef();
    Drop(mainRenderTarget);
    mainRenderTarget = target;
    // A null target, or one without a state, is accepted and leaves the current context as it was.
    if (!target || !target->state)
        return true;
    // A false result means the context switch failed, but the new target is already stored as the
    // main one by then.
    return GFXDeviceState::MakeCurrent(target->state);
}

PlatformWindow *GFXDevice::GetWindow() const
{
    // The default target is used, not the main one, so the answer stays the same while drawing
    // goes to another target.
    return defaultRenderTarget ? defaultRenderTarget->GetWindow() : nullptr;
}

bool GFXDevice::HandleContextLoss()
{
    // The framebuffer tables are rebuilt by the GL resource layer, which fills them; the
    // programs are made again by the draws that need them.
    DestroyAllShaders();
    return true;
}

void GFXDevice::DumpContent()
{
    const char *const rule = "========================================================";
    Log::Message(kLogDebug, rule);
    Log::Message(kLogDebug, "Dumping Graphic Device Content :");
    Log::Message(kLogDebug, rule);
    Log::MessageF(kLogDebug, "Active vertex buffers: %d", int(liveVertexBuffers.count));
    Log::MessageF(kLogDebug, "Active index  buffers: %d", int(liveIndexBuffers.count));
    Log::MessageF(kLogDebug, "Active render buffers: %d", int(liveRenderBuffers.count));
    Log::MessageF(kLogDebug, "Active textures:       %d", int(liveTextures.count));
    Log::Message(kLogDebug, rule);
}

bool GFXDevice::DrawDebugLines(const Vector3 *, u32, u32)
{
    // Nothing is drawn for any input, and callers learn that from the false result.
    return false;
}

bool GFXDevice::DrawPointBatch(const Vector3 *points, u32 count, u32 stride, u32 rgba, u32 style)
{
    // Value initialisation zeroes the fields that are not set below, so the trace holds no
    // leftover stack data.
    GFXTracedCall call = {};
    call.kind = kGFXCallDrawPointBatch;
    // Stride and style are recorded as floats, which hold whole numbers exactly up to 16777216.
    call.values[0] = f32(stride);
    call.values[1] = f32(style);
    call.count = count;
    call.colors[0] = rgba;
    // Only the address of the points is recorded, so their contents are valid no longer than the
    // caller keeps them.
    call.object = points;
    TraceCall(call);
    return false;
}

bool GFXDevice::IsFullScreen() const
{
    return defaultRenderTarget && defaultRenderTarget->IsFullScreen();
}

bool GFXDevice::GetCurrentDisplaySize(u16 out[2]) const
{
    // The target's current size wins once it exists; before that the configured size is returned.
    // Either way the result is true.
    if (defaultRenderTarget)
    {
        out[0] = defaultRenderTarget->GetWidth();
        out[1] = defaultRenderTarget->GetHeight();
        return true;
    }
    // Our window takes the size the client asks for, which it reads from here first.
    const PlatformSettings &settings = PlatformSettings::Get();
    out[0] = settings.width;
    out[1] = settings.height;
    return true;
}

bool GFXDevice::GetDisplayModes(Array<GFXDisplayMode> &modes) const
{
    // Emptying the list first means repeated calls, such as the two during Init, leave one entry
    // instead of adding duplicates.
    modes.Clear(false);
    if (defaultRenderTarget)
        modes.Add({defaultRenderTarget->GetWidth(), defaultRenderTarget->GetHeight()});
    return modes.count != 0;
}

bool GFXDevice::SetMaterial(GFXMaterial *newMaterial)
{
    // The device holds the material until another replaces it or ReleaseStreamsAndMaterial runs.
    // SetMainRenderTarget does the latter, so the material must be set after the target, not
    // before.
    ReplaceReference(material, newMaterial);
    TraceValues(kGFXCallSetMaterial, {});
    return true;
}

bool GFXDevice::SetVertexBuffer(GFXVertexBuffer *buffer)
{
    // The vertex buffer follows the same rule: a change of main target or a call to Release
    // unbinds it.
    ReplaceReference(vertexBuffer, buffer);
    TraceValues(kGFXCallSetVertexBuffer, {});
    return true;
}

bool GFXDevice::SetIndexBuffer(GFXIndexBuffer *buffer)
{
    // The index buffer is replaced independently of the vertex buffer, and nothing here checks
    // that the two belong together.
    ReplaceReference(indexBuffer, buffer);
    TraceValues(kGFXCallSetIndexBuffer, {});
    return true;
}
