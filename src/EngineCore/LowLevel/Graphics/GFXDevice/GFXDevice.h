// GFXDevice: the engine's one graphics device, a front end that hands its work to the back end
// of its driver type (GLES2 on this platform) and keeps what every draw path reads.
#pragma once

#include <initializer_list>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramKeys.h"
#include "EngineCore/LowLevel/Graphics/GFXSprite.h"

class Curve;
class GFXDevice;
class GFXDeviceState;
class GFXFont;
class GFXIndexBuffer;
class GFXPolygonTrail;
class GFXPolygonTrailInstance;
struct GFXParticle;
struct GFXTrailPoint;
class GFXMaterial;
class GFXMesh;
struct GFXTexGen;
class GFXRenderTarget;
class GFXTexture;
class GFXOcclusionQueryBackEnd;
class GFXTextureBackEnd;
class GFXVertexBuffer;
class PlatformWindow;
class RefCounted;

struct GFXDisplayMode
{
    u16 width;
    u16 height;
};

// One framebuffer of a table: the attachments it was made with and the owner's handle
// variable that received its name. Plain pointers: owners destroy their framebuffers before
// the textures and the handle go.
struct GFXFramebufferEntry
{
    GFXTexture *color;
    GFXTexture *depth;
    u32 *handle;
};

// Framebuffer names in ascending order with their entries at the same index, and the one
// binding of the table.
struct GFXFramebufferTable
{
    Array<u32> names;
    Array<GFXFramebufferEntry, kMemMisc> entries;
    u32 previousFramebuffer = 0;
    u32 boundFramebuffer = 0;
    GFXTexture *boundColorTexture = nullptr;
    GFXTexture *boundDepthTexture = nullptr;
};

// Primitive types of DrawPrimitives.
// The capabilities that decide which special fragment sources exist: rectangle textures and
// three program limits (the GLES2 back end reports none of them).
struct GFXSpecialProgramCaps
{
    u8 hasRectangleTextures = 0;
    u32 programLimitA = 0;
    u32 programLimitB = 0;
    u32 programLimitC = 0;
};

enum GFXPrimitiveType : u8
{
    kGFXPrimitiveTriangles = 0,
    kGFXPrimitiveTriangleStrip = 1,
    kGFXPrimitiveTriangleFan = 2,
    kGFXPrimitiveLines = 3,
    kGFXPrimitiveLineStrip = 4,
};

// The calls of the draw paths that a call tracer is told of (test seam).
enum GFXTracedCallKind : u32
{
    kGFXCallDrawGeometry,
    kGFXCallBeginSprites,
    kGFXCallDrawSprites,
    kGFXCallEndSprites,
    kGFXCallSetTextureCoordinateTransform,
    // The binds and state changes, traced after they took effect (the device holds the new
    // value when the tracer is told).
    kGFXCallSetMaterial,
    kGFXCallSetVertexBuffer,
    kGFXCallSetIndexBuffer,
    kGFXCallSetModelMatrix,
    kGFXCallAddLight,
    kGFXCallClearLights,
    kGFXCallSetColorWriteMask,
    kGFXCallSetDepthState,
    // Clear: colour, depth, stencil, then the clear colour in the colour field.
    kGFXCallClear,
    // The 2D calls and the editor grid, with their arguments.
    kGFXCallBegin2D,
    kGFXCallEnd2D,
    kGFXCallDraw2DQuad,
    kGFXCallDraw2DRoundedQuad,
    kGFXCallDraw2DLine,
    kGFXCallDraw2DText,
    kGFXCallDrawGrid,
    kGFXCallDrawPointBatch,
};

// One traced call with its arguments; fields a call does not take stay zero. The device's
// state at the call is read from the device itself.
struct GFXTracedCall
{
    u32 kind;
    // DrawGeometry: wireframe, invert culling, the unused word, opacity, depth bias, line
    // width. DrawSprites: sway amplitude, sway frequency. SetTextureCoordinateTransform:
    // offset x, offset y, scale x, scale y. SetColorWriteMask: r, g, b, a. SetDepthState:
    // test, write. Begin2D: ignore rotation, aspect factor. Draw2DQuad and Draw2DRoundedQuad:
    // min x, min y, max x, max y, rotation, filled, blend mode, corner radius. Draw2DLine:
    // from x, from y, to x, to y, blend mode. Draw2DText: min x, min y, max x, max y,
    // rotation, text height, horizontal alignment, blend mode. DrawGrid: spacing, count,
    // coloured axes. DrawPointBatch: stride, style.
    f32 values[8];
    const GFXSprite *sprites;
    // How many sprites (DrawSprites) or points (DrawPointBatch).
    u32 count;
    GFXTexture *texture;
    u32 alphaRef;
    u8 filterMode;
    // The colour of a 2D call and of DrawPointBatch; DrawGrid: the minor colour, then the major
    // one (0 for null).
    u32 colors[2];
    // Draw2DText: its text, valid during the call only.
    const char *text;
    // AddLight: the light; Draw2DText: the font; DrawPointBatch: the first point, valid during
    // the call only.
    const void *object;
};
typedef void (*GFXCallTracer)(void *context, const GFXDevice &device, const GFXTracedCall &call);

// A range of vertices written by a draw path into a dynamic buffer: [first, end).
struct GFXDrawRange
{
    u32 first;
    u32 end;
};

enum GFXLightType : u16
{
    kGFXLightDirectional = 2,
};

enum GFXLightFlags : u16
{
    // A point light of the second kind.
    kGFXLightSecondPointList = 0x100,
    // Filed in front of the lights already listed.
    kGFXLightFirst = 0x200,
};

// Filled by the renderer, which keeps it alive until the draws are done.
struct GFXLight
{
    // kGFXLightDirectional; every other value is a point light.
    u16 type;
    u16 flags;
    // The direction of a directional light, the position of a point light.
    Vector3 vector;
    f32 range;
    // 0xRRGGBBAA.
    u32 color;
};

// Map kinds of the map slots and projectors.
enum GFXMapType : u8
{
    kMapTypeUnknown = 0,
    kMapTypeTexture = 1,
    kMapTypeTextureClip = 2,
    kMapTypeRenderMap = 3,
    kMapTypeMovie = 4,
    kMapTypePixelMap = 5,
};

// One projector touching the object being drawn; the renderer keeps the map alive.
struct GFXProjector
{
    // The projector's world-space volume.
    BoundingBox box;
    // World space to the projector's space, and its projection.
    Matrix44 view;
    Matrix44 projection;
    f32 nearDistance;
    f32 farDistance;
    // 0xRRGGBBAA; alpha is the projector's opacity.
    u32 color;
    u8 blendKind;
    u8 mapKind;
    RefCounted *map;
};

// A map the device holds one reference on, with its GFXMapType.
struct GFXMapSlot
{
    u8 kind;
    RefCounted *object;
};

// The rotation of an effect map's texture coordinates about a pivot, in radians.
struct GFXUVRotation
{
    f32 pivotU;
    f32 pivotV;
    f32 angle;
};

// The per-draw material overrides the renderer fills for each subset it draws (the four map
// overrides are the device's effectMaps). A colour override is 0xRRGGBBFF whose low byte is
// its factor (0 = no override); a value's factor 0 leaves the material's own.
struct GFXMaterialOverrides
{
    u32 emissive = 0;
    u32 ambient = 0;
    u32 diffuse = 0;
    u32 specular = 0;
    f32 shininess = 0.0f;
    f32 shininessFactor = 0.0f;
    f32 opacity = 0.0f;
    f32 opacityFactor = 0.0f;
    f32 alphaRef = 0.0f;
    f32 alphaRefFactor = 0.0f;
    f32 effectWeight = 0.0f;
    f32 effectWeightFactor = 0.0f;
    f32 normalMapStrength = 0.0f;
    f32 normalMapFactor = 0.0f;
    // Effect maps 0 and 1.
    Vector2 uvOffset[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    Vector2 uvScale[2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
    GFXUVRotation uvRotation[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

// Counts of one frame: draws, triangles and vertices drawn, shaders compiled and programs
// linked with the seconds they took.
struct GFXFrameStatistics
{
    u32 drawCalls;
    u32 triangles;
    u32 vertices;
    u32 compiledShaders;
    u32 linkedShaders;
    f32 shaderCompileTime;
    f32 shaderLinkTime;
};

// Programs are named by 64-bit keys; a linked program by its two keys, ordered by the
// fragment key first.
typedef u64 ProgramKey;

struct LinkedProgramKey
{
    ProgramKey vertexKey;
    ProgramKey fragmentKey;
};

template <> struct HashTableKey<LinkedProgramKey>
{
    static int Compare(const LinkedProgramKey &a, const LinkedProgramKey &b)
    {
        if (a.fragmentKey != b.fragmentKey)
            return a.fragmentKey < b.fragmentKey ? -1 : 1;
        if (a.vertexKey != b.vertexKey)
            return a.vertexKey < b.vertexKey ? -1 : 1;
        return 0;
    }
};

// A compiled vertex or fragment program: its GL shader, -1 when it failed to compile.
struct GFXShaderEntry
{
    s32 shader;
    u32 reserved;
};

// A linked program and where its uniforms are; -1 marks a uniform it does not use.
struct GFXLinkedProgram
{
    u32 program;
    u32 reserved[5];
    s32 attributeLocations[16];
    s32 vertexUniformLocations[96];
    s32 fragmentUniformLocations[192];
    s32 samplerLocations[8];
};

// The linked programs of one kind by their key pair, in key order. Each record lives in
// storage of its own, so a render state that points into it stays valid when later links
// insert before it; the records go with Clear.
class GFXLinkedProgramTable
{
    typedef SortedHashTable<LinkedProgramKey, GFXLinkedProgram *, kMemShaders> Table;
    Table table;

  public:
    // The keys in order, for reading.
    const decltype(Table::keys) &keys = table.keys;

    GFXLinkedProgramTable() = default;
    ~GFXLinkedProgramTable() { Clear(); }
    GFXLinkedProgramTable(const GFXLinkedProgramTable &) = delete;
    GFXLinkedProgramTable &operator=(const GFXLinkedProgramTable &) = delete;

    // Stores a copy of the record; false when the key is present or memory runs out.
    bool Add(const LinkedProgramKey &key, const GFXLinkedProgram &record);
    // The record of the key; null when absent.
    GFXLinkedProgram *Find(const LinkedProgramKey &key) const;
    u32 GetCount() const { return table.keys.count; }
    GFXLinkedProgram *GetRecord(u32 index) const { return table.values.items[index]; }
    void Clear();
};

// The settings of one ocean surface draw, filled by the renderer's ocean pass in this order.
struct GFXOceanDrawParams
{
    f32 farClip;
    // The refraction map is a fresh copy of the frame buffer.
    u8 framebufferRefraction;
    u32 underwaterFogColor;
    f32 underwaterFogDensity;
    // 0xRRGGBBAA; alpha is the surface colour factor.
    u32 surfaceColor;
    // Any map may be null.
    GFXTexture *reflectionMap;
    GFXTexture *refractionMap;
    GFXTexture *normalMap;
    // Two floats (x, z) each: elapsed time x scrolling speed.
    const f32 *normalMapOffset;
    f32 normalMapTiling;
    GFXTexture *foamMap;
    const f32 *foamMapOffset;
    f32 foamMapTiling;
    f32 wavesAmplitude;
    f32 reflectionNoiseScale;
    f32 refractionNoiseScale;
    f32 fresnelPower;
    f32 fresnelBias;
    f32 surfaceColorMaxDistance;
    u8 wireframe;
};

// Owned by the kernel: constructed at kernel start-up, initialised once the client has a
// window to show, shut down and destroyed with the kernel. Main thread only; the draw paths
// read and write its fields directly.
class GFXDevice
{
  public:
    GFXDevice();
    ~GFXDevice();
    GFXDevice(const GFXDevice &) = delete;
    GFXDevice &operator=(const GFXDevice &) = delete;

    // Reports the build and the display on the rendering channel, chooses the driver, opens
    // the window with its context and initialises the back end. multisampleTaps reaches the
    // window only without a driver hint. False, with the device left uninitialised, when the
    // window cannot be made.
    bool Init(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowFlag, u8 multisampleTaps,
              u8 effectOption, void *nativeWindow, u8 driverHint, u8 windowHint);
    // Releases everything the device holds, then the back end lets the window go. True when
    // not initialised.
    bool Shutdown();
    // Lets go of the bound streams, material and stage objects and empties the light,
    // projector and skin lists; what a second start does instead of Init.
    bool Release();
    bool IsInitialized() const { return initialized != 0; }
    bool IsRenderingDisabled() const { return renderingDisabled != 0; }
    // What native plug-ins are handed for this device: nothing with this back end.
    void *GetNativeDevice() const { return nullptr; }
    // Adds no reference; false while there is none.
    bool GetDefaultTexture(GFXTexture **out) const;
    // Only a back end that can suspend rendering takes it; Present then returns at once.
    void SetRenderingEnabled(bool disabled);
    // Presents wait for at most 4 vertical blanks.
    void SetSwapInterval(u32 interval);
    u8 GetSwapInterval() const { return swapInterval; }
    GFXDriverType ChooseDriver(u8 hint) const;
    u32 GetDriverType() const { return driverType; }

    // The target drawn into: holds one reference, and makes its render-state cache current.
    bool SetMainRenderTarget(GFXRenderTarget *target);
    GFXRenderTarget *GetMainRenderTarget() const { return mainRenderTarget; }
    // The window's target, made by Init.
    GFXRenderTarget *GetDefaultRenderTarget() const { return defaultRenderTarget; }
    // The platform window behind the default target, null before Init.
    PlatformWindow *GetWindow() const;
    // The window and its target for this driver type; null on failure (logged).
    GFXRenderTarget *CreateWindow(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowFlag,
                                  u8 multisampleTaps, void *nativeWindow, u8 windowHint);

    // After the platform lost the GL context, before the resources make their GPU objects
    // again: the programs are made again on first use.
    bool HandleContextLoss();
    // The counts of live GPU objects, on the debug channel.
    void DumpContent();

    // Stereoscopic line mask (GFXDevice_StereoMask.cpp): inverts the stencil under every
    // other pixel row (horizontal) or column of the main target's viewport, writing no colour
    // or depth. False without the main target's cache, without an overlay buffer of 4096
    // vertices, or when special programs 9 and 64 cannot be made and linked.
    bool BuildStereoStencilMask(bool horizontal);
    // The hook that would load stored programs from the data directory at Init: there is no
    // program store on this platform, so it loads nothing and answers false.
    bool LoadProgramStore(const String &dataPath);

    // Frame: begin (clearing what is asked with the clear colour), end, present.
    bool BeginFrame(bool clearColor, bool clearDepth, bool clearStencil);
    bool EndFrame();
    // Clears the current target with `rgba` (0xRRGGBBAA), writing the channels asked for;
    // updateViewport first recomputes the viewport and scissor.
    bool Clear(bool color, bool depth, bool stencil, bool updateViewport, u32 rgba, bool writeR, bool writeG,
               bool writeB, bool writeA);
    // Swaps, rolls the frame statistics, advances elapsedTime and sends the cache back to
    // its defaults.
    bool Present();
    // A full-screen quad of the colour ComputeFadeColor gives; true also when it cannot draw.
    bool DrawFade(u32 rgba, f32 opacity);
    // Red, green and blue halved, alpha = opacity x 255 clamped to 0..255 (0 for NaN).
    static u32 ComputeFadeColor(u32 rgba, f32 opacity);
    // The pixel viewport and scissor of the current cache from the main target's viewport,
    // and the aspect ratio = factor x viewport height / width.
    void UpdateViewport(f32 aspectFactor);

    // Matrices and camera: view2 and model2 default to the inverses.
    bool SetViewProjection(const Matrix44 &view, const Matrix44 *view2);
    bool SetModelMatrix(const Matrix44 &model, const Matrix44 *model2);
    // Files a light in its list; false when it is black or the list cannot grow.
    bool AddLight(const GFXLight *light);
    // Empties all six light lists, keeping their storage.
    void ClearLights();
    // Appends a projector; one that the list cannot take is dropped.
    void AddProjector(const BoundingBox &box, const Matrix44 &view, const Matrix44 &projection,
                      f32 nearDistance, f32 farDistance, u8 mapKind, RefCounted *map, u32 color,
                      u8 blendKind);
    bool SetTextureCoordinateTransform(const Vector2 &offset, const Vector2 &scale);
    // The lit-geometry path: draws the bound geometry once per light pass, then once per
    // projector touching the object (GFXDevice_LitGeometry.cpp). False when a light pass cannot
    // set up its programs; true otherwise, also when nothing was drawn.
    bool DrawGeometry(bool wireframe, bool invertCulling, u32 unused, f32 opacity, f32 depthBias,
                      f32 lineWidth);
    // Draws the bound geometry with another linked program; false for program 0.
    bool DrawWithProgramOverride(u32 program, const void *uniformTable, const s32 *locations);
    // The current view as fractions of the target, for screen-space geometry.
    bool SetViewRect(const Vector2 &position, const Vector2 &size);

    // Bind the material and buffers the draw paths use, one reference each, by
    // ReplaceReference's rule (binding null empties the slot). Always true.
    bool SetMaterial(GFXMaterial *newMaterial);
    bool SetVertexBuffer(GFXVertexBuffer *buffer);
    bool SetIndexBuffer(GFXIndexBuffer *buffer);

    // Render-state shortcuts into the current cache; the device keeps a copy.
    bool SetColorWriteMask(bool r, bool g, bool b, bool a);
    bool SetColorWriteEnable(bool on) { return SetColorWriteMask(on, on, on, on); }
    bool SetDepthState(bool test, bool write);
    // 0 none, 1 first eye, 2 second eye.
    void SetStereoEye(u8 eye) { stereoEye = eye; }

    // Textures and render buffers (GFXDevice_Textures.cpp). A texture gets `levels` levels
    // from consecutive `data` (null: no data) of `dataBytes` bytes given in `sourceLayout`,
    // which must be its format; false for data shorter than the levels it must fill (logged),
    // a zero size or level count, mip levels the device lacks, sides
    // that are not powers of two where it refuses them, sizes above its limits, and
    // formats it cannot make. Usage, flags, the two words and the argument are for back
    // ends of other platforms. An uninitialised device creates nothing and destroys
    // nothing (its context, and every object in it, is gone); a destroy zeroes the name.
    bool CreateTexture(u32 *name, u8 format, u16 width, u16 height, u8 levels, u8 usage, u32 flags,
                       const void *data, u64 dataBytes, u8 sourceLayout, u32 *word1, u32 *word2, u8 argument);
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
    // Test seam: told each geometry and sprite draw call, and each texture-coordinate
    // transform, as it is made (null: nobody).
    void SetCallTracer(GFXCallTracer tracer, void *context)
    {
        callTracer = tracer;
        callTracerContext = context;
    }
    void TraceCall(const GFXTracedCall &call) const
    {
        if (callTracer)
            callTracer(callTracerContext, *this, call);
    }
    // Traces a call of `kind` with up to eight values and the fields of the 2D calls.
    void TraceValues(u32 kind, std::initializer_list<f32> values, u32 color = 0, u32 color2 = 0,
                     const char *text = nullptr, const void *object = nullptr) const
    {
        if (!callTracer)
            return;
        GFXTracedCall call = {};
        call.kind = kind;
        u32 i = 0;
        for (f32 value : values)
            if (i < 8)
                call.values[i++] = value;
        call.colors[0] = color;
        call.colors[1] = color2;
        call.text = text;
        call.object = object;
        callTracer(callTracerContext, *this, call);
    }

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

    // Framebuffer tables (GFXDevice_Framebuffers.cpp). Create makes a complete framebuffer
    // of a colour render texture with a depth render buffer or texture, or of a depth render
    // texture alone, and lists it with the handle; *name is 0 on failure (an incomplete one
    // logs its status). Bind remembers the binding it replaces and Unbind restores it; a
    // destroy of the bound one clears the binding. The target framebuffers are the render
    // targets' effect framebuffers: both attachments required, never bound inside an
    // ordinary one.
    bool CreateFramebuffer(GFXTexture *color, GFXTexture *depth, u32 *name);
    bool BindFramebuffer(u32 name);
    bool UnbindFramebuffer();
    void DestroyFramebuffer(u32 *name);
    bool CreateTargetFramebuffer(GFXTexture *color, GFXTexture *depth, u32 *name);
    bool BeginTargetFramebuffer(u32 name);
    bool EndTargetFramebuffer();
    void DestroyTargetFramebuffer(u32 *name);
    // Whether a framebuffer of either table still holds the texture (owners must destroy
    // their framebuffers first).
    bool IsFramebufferAttachment(const GFXTexture *texture) const;
    // The size of the first attachment bound in either table; false when none is bound.
    bool GetBoundTargetSize(u16 &width, u16 &height) const;
    const GFXFramebufferTable &GetFramebuffers() const { return framebuffers; }
    const GFXFramebufferTable &GetTargetFramebuffers() const { return effectFramebuffers; }

    // Applies the pending render states and draws the bound streams (GFXDevice_Draw.cpp):
    // the index buffer's indices (2-byte only), else the range the draw inputs name; adds
    // to the frame statistics. Nothing is drawn for an unknown primitive type, another
    // index size, or indices in memory that reach past the vertices in memory.
    bool DrawPrimitives();

    // ---- Ocean surface (GFXDevice_Ocean.cpp) ------------------------------------------
    // Draws the bound ocean subset as a water surface with the special programs (vertex 3
    // and fragment 58, or 4 with 59 or 86 given a scene depth copy), else the reflection map
    // projected and flipped; always true.
    bool DrawOcean(GFXTexture *sceneDepth, f32 depthAttenuation, f32 nearClip, GFXOceanDrawParams params);
    // The texture-generation matrices of the ocean's reflection map (clip y flipped) and of
    // its refraction map: view rectangle x bias x projection x view x model.
    void ComputeOceanTexGenMatrices(Matrix44 &reflection, Matrix44 &refraction) const;
    // The ocean programs' inputs: stages 0 and 1 projected by those matrices, the vertex
    // constants (matrix rows, position and wave scale, tilings, scroll offsets, fog) and the
    // fragment constants (camera, colours, Fresnel, noise, depth range, viewport, fog).
    void SetupOceanConstants(GFXTexture *sceneDepth, f32 depthAttenuation, f32 nearClip,
                             const GFXOceanDrawParams &params);
    // The scene depth can be copied into a texture the passes sample (never on GLES2).
    u8 sceneDepthTextures = 0;
    // The back buffer keeps its content across the render-map views, so the reflection pass
    // saves and restores the screen around them (never on GLES2).
    u8 backBufferPreserved = 0;
    // ---- End of the ocean surface.

    // ---- Occlusion queries (GFXDevice_OcclusionQueries.cpp) ------------------------------
    // GLES2 has no hardware occlusion queries: without a query back end every operation
    // fails, draws nothing and answers false. A query back end (test seam) stands for a
    // device that has them; caps.hasOcclusionQueries tells the renderer whether to ask.
    bool CreateOcclusionQuery(u32 *id);
    bool IsOcclusionQueryResultAvailable(u32 id);
    void DestroyOcclusionQuery(u32 id);
    // Draws the bound box subset once per query, with that query's matrix as the model
    // matrix, inside that query.
    bool IssueOcclusionQueries(u32 count, const Matrix44 *boxMatrices, const u32 *queries);
    // False while the result is not available; else *samples holds the samples that passed.
    bool GetOcclusionQueryResult(u32 query, u32 *samples);
    void SetOcclusionQueryBackEnd(GFXOcclusionQueryBackEnd *backEnd) { occlusionBackEnd = backEnd; }
    // When set, the renderer shuffles its query candidates before each issue.
    u8 occlusionQueryShuffle = 0;
    // ---- End of occlusion queries -------------------------------------------------------

    // The default target's size; before the window exists, the size it will have.
    bool GetCurrentDisplaySize(u16 out[2]) const;
    // Empties `modes`, then adds the one current size; false without a window.
    bool GetDisplayModes(Array<GFXDisplayMode> &modes) const;
    String GetAdapterName() const { return String("Unknown"); }
    // The window keeps its mode on this platform.
    bool SwitchToFullScreen(u16, u16) { return false; }
    bool SwitchToWindowed() { return false; }
    bool IsFullScreen() const;
    // Immediate lines for the editor overlays: nothing on this platform.
    bool DrawDebugLines(const Vector3 *points, u32 count, u32 stride);
    // Point markers for the editor overlays, `stride` bytes apart, in one colour (0xRRGGBBAA)
    // and marker style: nothing on this platform either (false), but traced.
    bool DrawPointBatch(const Vector3 *points, u32 count, u32 stride, u32 rgba, u32 style);

    // ---- Immediate draw paths: geometry the CPU writes into the dynamic buffers every frame.
    // 2D overlay (GFXDevice_2D.cpp): normalised device coordinates, y up; colours
    // 0xRRGGBBAA; blend modes as OverlayBlendMode. The UV window is crop left,
    // right, top, bottom (fractions cut away) and the offset and scale of the uncropped
    // texture coordinates. Each returns false when its program cannot be had.
    enum OverlayBlendMode : u8
    {
        kOverlayBlendDefault = 0,
        kOverlayBlendModulate = 1,
        kOverlayBlendAdd = 2,
    };
    bool Begin2D(bool ignoreRotation, f32 aspectFactor);
    bool End2D();
    bool Draw2DQuad(const Vector2 *min, const Vector2 *max, f32 rotation, bool filled, u32 color,
                    u8 blendMode, GFXTexture *texture, f32 cropLeft, f32 cropRight, f32 cropTop,
                    f32 cropBottom, f32 uOffset, f32 vOffset, f32 uScale, f32 vScale, bool clampU,
                    bool clampV, bool filtered);
    bool Draw2DRoundedQuad(const Vector2 *min, const Vector2 *max, f32 rotation, bool filled, u32 color,
                           u8 blendMode, GFXTexture *texture, f32 cropLeft, f32 cropRight, f32 cropTop,
                           f32 cropBottom, f32 uOffset, f32 vOffset, f32 uScale, f32 vScale, bool clampU,
                           bool clampV, bool filtered, f32 cornerRadius);
    // The four crop values are ignored; angles in radians.
    bool Draw2DEllipse(const Vector2 *min, const Vector2 *max, f32 rotation, bool filled, u32 color,
                       u8 blendMode, GFXTexture *texture, f32, f32, f32, f32, f32 uOffset, f32 vOffset,
                       f32 uScale, f32 vScale, bool clampU, bool clampV, bool filtered, f32 startAngle,
                       f32 endAngle);
    // Uses the program already selected.
    bool Draw2DLine(const Vector2 *from, const Vector2 *to, u32 color, u8 blendMode);
    // Text in a box (GFXDevice_Text.cpp): null font takes defaultFont; horizontalAlign 0
    // centred, 1 left, 2 right, 3 justified; caretIndex 0xFFFF for none; glyphs outside
    // [firstGlyph, endGlyph) stay invisible; the four u32 values are ignored.
    bool Draw2DText(const Vector2 *min, const Vector2 *max, f32 rotation, const char *text, bool utf8,
                    bool rightToLeft, GFXFont *font, u32 color, u8 blendMode, f32 textHeight,
                    u8 horizontalAlign, bool topAligned, bool fixedWidth, f32 letterSpacing, f32 lineSpacing,
                    u16 caretIndex, u32 caretColor, u16 firstGlyph, u16 endGlyph, u32, u32, u32, u32,
                    f32 clipTop, f32 clipBottom, bool mipmapped);
    // Coloured line strips along curves, sprites and the editor grid (GFXDevice_Strips.cpp).
    bool BeginStrips();
    bool DrawStrip(Curve *curve, u32 startColor, u32 endColor, u32 segments, bool additive, f32 alphaScale);
    bool EndStrips();
    bool BeginSprites();
    bool DrawSprites(const GFXSprite *sprites, u32 count, GFXTexture *texture, u32 alphaRef,
                     f32 swayAmplitude, f32 swayFrequency, u8 filterMode);
    bool EndSprites();
    bool DrawGrid(f32 spacing, s32 count, const u32 *minorColor, const u32 *majorColor, bool coloredAxes);
    // Particle billboards (GFXDevice_Billboards.cpp); sceneDepth null draws them hard.
    bool BeginBillboards(GFXTexture *sceneDepth, f32 nearClip, f32 farClip);
    bool DrawBillboards(const GFXParticle *particles, u32 count, GFXTexture *texture, bool additive,
                        bool localSpace, f32 opacity, bool horizontal, bool rotate, bool velocityAligned,
                        f32 softDistance);
    bool EndBillboards();
    // Polygon trails (GFXDevice_Trails.cpp). DrawTrailPoints draws a ring given whole.
    bool BeginTrails();
    bool DrawTrail(GFXPolygonTrailInstance *trail, f32 opacity);
    bool DrawTrailPoints(const GFXPolygonTrail *trail, const GFXTrailPoint *points, u16 capacity, u16 count,
                         u16 head, f32 opacity);
    bool EndTrails();
    // Byte colour arithmetic of these paths; every float is clamped before it is converted.
    static void ScaleColorAlpha(u8 &alpha, f32 factor);
    static u32 ScaleColor(const u8 color[4], f32 factor);
    static u32 DivideColor(u32 color, f32 divisor);
    // v turned about the unit axis by angle radians (Rodrigues' formula).
    static void RotateAroundAxis(Vector3 &out, const Vector3 &v, const Vector3 &axis, f32 angle);

    // The font of texts drawn without one; only Shutdown clears it.
    GFXFont *defaultFont = nullptr;
    // The glyph codes of the text being drawn; keeps its capacity between strings.
    Array<u16, kMemMisc> textGlyphs;
    // The device forbids mipmapped glyph pages.
    u8 noMipmappedText = 0;
    // Vegetation sways in the sprite vertex program rather than on the CPU.
    u8 gpuSpriteSway = 0;
    // Between a soft BeginBillboards and EndBillboards.
    u8 softParticles = 0;
    // Test seam: the scene depth the latest BeginBillboards was handed (null for hard
    // particles), kept past EndBillboards; only compared, never dereferenced.
    const GFXTexture *lastBillboardDepth = nullptr;
    // ---- End of the immediate draw paths.

    // The dynamic vertex buffers hold at least `count` vertices afterwards, made on first
    // demand and never shrunk; false when they cannot be made, grown or filled.
    bool EnsureStripVertexBuffer(u32 count);
    bool EnsureQuadVertexBufferA(u32 count);
    bool EnsureTrailVertexBuffer(u32 count);
    bool EnsureQuadVertexBufferB(u32 count);
    bool EnsureCpuVertexBuffer(u32 count);
    bool EnsureOverlayVertexBuffer(u32 count);

    // Compiles a GLSL ES text into out = {shader, 0}; false after the compiler's log. Counts
    // the compile and its time in the frame statistics.
    bool CompileVertexShader(GFXShaderEntry &out, const char *text);
    bool CompileFragmentShader(GFXShaderEntry &out, const char *text);
    // Links the cached generic (special) vertex and fragment programs of the key into the
    // generic (special) linked cache with their uniform locations. False, quietly, when
    // either program is missing or failed; when GL refuses, its log is reported once for
    // the pair and nothing is cached, so a later draw tries again. A special pair already
    // linked answers true at once.
    bool LinkGenericProgram(const LinkedProgramKey &key);
    bool LinkSpecialProgram(const LinkedProgramKey &key);
    // The index of a uniform name in its table, -1 when absent (samplers: 0 to 7).
    static s32 FindVertexUniform(const char *name);
    static s32 FindFragmentUniform(const char *name);
    static u32 FindSamplerUniform(const char *name);

    // Empties the program caches: linked programs, then vertex, then fragment programs.
    bool DestroyAllShaders();
    void DestroyLinkedPrograms();
    void DestroyVertexPrograms();
    void DestroyFragmentPrograms();
    // Delete one GL shader or program; false for 0 or without the GLES2 back end.
    bool DestroyVertexShader(u32 shader);
    bool DestroyFragmentShader(u32 shader);
    bool DestroyProgram(u32 program);

    // The ARB_vertex_program text of a special vertex program (ids 0 to 9, 53 and 54), or
    // the empty string for any other id; constant text, never null, the same pointer each
    // time (GFXDevice_BuiltinPrograms.cpp).
    static const char *GetBuiltinVertexProgramText(u64 id);

    // The special programs of the fixed passes (GFXDevice_SpecialVertexPrograms.cpp,
    // GFXDevice_SpecialFragmentPrograms.cpp). The hand-written GLSL ES text of a key, or ""
    // (vertex keys 0 to 52, fragment keys 0 to 103; "" for every other key).
    static const char *GetSpecialVertexProgramGLSL(u64 key);
    static const char *GetSpecialFragmentProgramGLSL(u64 key);
    // The assembly-style source of a special fragment key: "" when the slot has none, null
    // when the slot exists only on a device with capabilities `programCaps` lacks.
    static const char *GetSpecialFragmentProgramSource(u64 key, const GFXSpecialProgramCaps &programCaps);
    // The GLSL ES text a special key compiles: the hand-written text, else the translated
    // source (in the translator's buffer, which the next translation overwrites), else null
    // when the key has no program.
    static const char *ResolveSpecialVertexProgramGLSL(u64 key);
    static const char *ResolveSpecialFragmentProgramGLSL(u64 key, const GFXSpecialProgramCaps &programCaps);

    // The keys of the descriptors (GFXProgramKeys.h); 0 while the capability is off.
    u64 ComputeVertexProgramKey(const GFXVertexProgramDesc &desc) const;
    u64 ComputeFragmentProgramKey(const GFXFragmentProgramDesc &desc) const;

    // Generated program text in the assembly syntax (with NRM and DSC) for a generic key,
    // a pure function of the key and, for the vertex text, of the texture-unit count and
    // the vertex-uniform limit. The text lives in a static buffer that the next call
    // overwrites; main thread only.
    static constexpr u32 kVertexProgramTextCapacity = 16384;
    static constexpr u32 kFragmentProgramTextCapacity = 65536;
    const char *BuildGenericVertexProgramText(u64 vertexKey) const;
    static const char *BuildGenericFragmentProgramText(u64 fragmentKey);
    // The GLSL ES source of a program text (generated or special; `key` is the generic key
    // or the special id), in a static buffer the next call overwrites. Unknown statements
    // are dropped; an over-long text, statement or operand is cut, never overrun.
    static constexpr u32 kGLSLTextCapacity = 65536;
    static const char *TranslateProgramTextToGLSL(u64 key, const char *text);

    // The hand-written GLSL ES text of a generic vertex or fragment key, asked before the
    // generic text is generated: constant text for an exact 64-bit match of one of the
    // table's keys, "" for every other key; never null (GFXDevice_HandWrittenPrograms.cpp).
    static const char *GetHandWrittenVertexProgram(u64 key);
    static const char *GetHandWrittenFragmentProgram(u64 key);

    // Create the program of a key in its cache (GFXDevice_ProgramCreation.cpp): true when a
    // usable program is cached afterwards. Generic texts come from the hand-written table,
    // else the generator translated to GLSL ES; special ones from the special GLSL, else the
    // translated source. A key without text answers false and stores nothing. A failed
    // fragment or special vertex program stores -1 and is not compiled again until the
    // shaders are destroyed; a failed generic vertex program stores nothing and is tried
    // again at the next draw (its compiler log reported once).
    bool CreateGenericVertexProgram(u64 key);
    bool CreateSpecialVertexProgram(u64 key);
    bool CreateGenericFragmentProgram(u64 key);
    bool CreateSpecialFragmentProgram(u64 key);
    // Per-draw program selection and vertex streams (GFXDevice_ProgramSelection.cpp).
    // SelectProgram finds or creates the generic programs of the current descriptors and
    // links them, pointing the render state into the linked record; with linkedPrograms off
    // it sets only the vertex program. SetSpecialProgram does the same for a special pair;
    // a failed program's -1 reaches the state and the answer is false with program 0.
    bool SelectProgram();
    bool SetSpecialProgram(u64 vertexKey, u64 fragmentKey);
    // Descriptor and vertex set-up, then constants and streams (or the same without vertex
    // programs); the material set-up, then the program. BuildVertexDescriptor and
    // SetupMaterial live in GFXDevice_Material.cpp.
    bool BuildVertexDescriptor();
    bool SetupMaterial();
    bool SetupVertexProcessing();
    bool SetupProgram();
    // Height or distance fog constants, then skinning, then the streams.
    bool SetupVertexProgramConstants();
    bool SetupFixedVertices();
    // The joint matrices' rows into vertex constants (GPU skinning, never chosen on GLES2).
    void UploadSkinningPalette();
    // Skins the bound vertex buffer into cpuVertexBuffer behind its write cursor (from 0 when
    // the draw no longer fits); false only when the buffer cannot grow.
    bool SkinVerticesOnCpu();
    // Fills the nine stream slots of the current render state from the bound streams.
    bool BindVertexStreams();

    // With dumpShaders set, writes `text` to "<data path>Shaders/<G|S><key>.<vps|fps>",
    // creating the directory.
    void DumpShaderSource(u64 key, const char *text, bool special, bool fragment);
    // Program name lists, names of 21 characters separated by one space
    // (GFXDevice_ShaderLists.cpp): the cached programs in the order generic vertex, special
    // vertex, generic fragment, special fragment, each in key order; with collapseLightCounts
    // every non-zero light count of a generic key becomes 1 and repeats are dropped.
    String GetCompiledShaderList(bool collapseLightCounts) const;
    String GetFailedShaderList() const;
    // Each generic name followed by every key with light counts from 0 up to its own, without
    // repeats; special names unchanged. At most kMaxEstimatedNames generic names per call.
    static constexpr u32 kMaxEstimatedNames = 4096;
    String EstimateShaderVariations(const String &list) const;
    // Creates every listed program not cached yet; nothing is linked.
    void CompileShaderList(const String &list);

    // While set, generated shader programs are written to dump files.
    void SetDumpShaders(bool dump) { dumpShaders = dump; }
    bool HasShaderCapability() const { return shaderCapability; }
    bool CanLoseContext() const { return contextCanBeLost; }
    // The back end's capability: this GLES2 context is never lost, so only tests set it,
    // to drive the recovery path.
    void SetContextCanBeLost(bool value) { contextCanBeLost = value; }

    // ---- Lit geometry -------------------------------------------------------------------
    // Per-draw render state (GFXDevice_DrawState.cpp): the seven steps in this order, then
    // depthFunc less-or-equal; each step is an operation of its own and answers true.
    bool SetupDrawState();
    bool SetupTransforms();
    bool SetupDepthBias();
    bool SetupCulling();
    bool SetupBlending();
    bool SetupFog();
    bool SetupMaterialColors();
    bool SetupLights();
    // The blend factors of the 2D modes 0 alpha, 1 modulate, 2 additive; answers the
    // destination factor written, or the mode itself (changing nothing) for other values.
    u32 SetOverlayBlendMode(u32 mode);
    // Overrides and reset (GFXDevice_Overrides.cpp). ResetDrawState ends every draw: program
    // descriptors and programs cleared, no vertex colour, per-draw flags clear, final opacity 0.
    void ResetDrawState();
    // Blends each byte toward `override` by int(factor x 255) / 255 (integer arithmetic);
    // below 1e-6 nothing changes, above 0.999999 the override is taken whole.
    static void LerpColorOverride(u32 &color, u32 override, f32 factor);
    // Replaces the map override when the object differs (one reference held; the same object
    // again keeps its first kind).
    void SetEffectMap0Override(RefCounted *map, u8 kind);
    void SetEffectMap1Override(RefCounted *map, u8 kind);
    // Texture stages (GFXDevice_TextureStages.cpp): each fills one stage and answers true.
    bool SetupEffectMap0Stage(u32 stage);
    bool SetupEffectMap1Stage(u32 stage);
    bool SetupNormalMapStage(u32 stage);
    bool SetupSpecularMapStage(u32 stage);
    bool SetupLightmapStage(u32 stage);
    void SetStageSampling(const GFXMaterial *stageMaterial, u32 stage, bool noMipmaps, bool forceClamp);
    // Coordinate generation and texture matrix of a stage; `texGen` may be null.
    void SetupTexCoords(const GFXTexGen *texGen, const f32 offset[2], const f32 scale[2],
                        const GFXUVRotation &rotation, u32 stage);
    // Material descriptors and constants (GFXDevice_Material.cpp).
    bool BuildFragmentDescriptor();
    // Stages, the fragment program of the descriptor and the fragment constants; false when
    // no usable program exists (a remembered failure is not compiled again).
    bool SetupFragmentProgram();
    // Fixed-function combiners (GFXDevice_Combiners.cpp); never reached on GLES2, which
    // always uses fragment programs.
    bool SetupTextureCombiners();
    bool SetupDefaultTextureStage(u32 stage);
    bool SetupRotationNoiseStage(u32 stage);
    bool QueryReserved6();
    // The projector material and range masks, made on first need; false when they cannot be.
    bool EnsureProjectorResources();
    // One pass per filed projector over the geometry just drawn; clears the overrides.
    void DrawProjectorPasses(f32 depthBias);

    // ---- Projected shadow-map passes (GFXDevice_ShadowReceivers.cpp) ----------------------
    // A receiver batch: BeginShadowReceivers sets the blend (one/one accumulating in alpha,
    // else the frame times the shadow colour) and binds the cascades' maps to stages 0 to 3;
    // DrawShadowReceiver draws the bound subset with the shadow programs of the cascade count,
    // the PCF count and the light kind (directional: direction, no position, range -1);
    // nothing without any map. EndShadowReceivers clears the depth compare and the projected
    // flag. The single-map variant projects colour map 0 with the camera's projection.
    bool BeginShadowReceivers(bool accumulateInAlpha);
    bool DrawShadowReceiver(bool genericOnly, const Vector3 *lightDirection, const Vector3 *lightPosition,
                            f32 lightRange, f32 depthBias);
    bool EndShadowReceivers();
    void SetupShadowColorMapStage(u8 cascade, u32 stage);
    void SetupShadowDepthMapStage(u8 cascade, u32 stage);
    bool BeginProjectedTexture();
    bool DrawProjectedTexture();
    bool EndProjectedTexture();
    // Replaces a map slot (one reference held; the same texture again changes nothing).
    static void SetShadowMap(GFXTexture *&slot, GFXTexture *texture);
    // Releases the four colour and four depth map slots.
    void ReleaseShadowMaps();
    void SetReceiverStates(GFXDeviceState &state, bool accumulateInAlpha);
    // What the shadow manager fills before a batch: maps per cascade (one reference each),
    // the projection of each cascade times the receiver's model matrix, stored row by row
    // (4: the single-map projection), split, fade and maximum distances, PCF samples (0, 4
    // or 8), the light-facing flag (the shadow colour is the effect passes' shadowColor); the
    // light-space matrix the
    // map pass writes; the shadow-pass byte while casters draw.
    GFXTexture *shadowColorMaps[4] = {};
    GFXTexture *shadowDepthMaps[4] = {};
    Matrix44 shadowTextureMatrices[5];
    f32 shadowSplitDistances[4] = {};
    f32 shadowFadeDistance = 0.0f;
    f32 shadowMaxDistance = 0.0f;
    u8 shadowPCFSampleCount = 0;
    u8 shadowLightFacing = 0;
    Matrix44 lightSpaceMatrix;
    u8 shadowPass = 0;
    f32 shadowHalfTexel = 0.5f;
    // The program keys of the last receiver draw (the vertex key once chosen, the fragment key
    // of the program drawn with; 0 for none), and the fragment constants it wrote (slots from
    // 0; each with its uniform index).
    u64 lastShadowVertexKey = 0;
    u64 lastShadowFragmentKey = 0;
    u32 lastShadowConstantCount = 0;
    f32 lastShadowConstants[10][4] = {};
    u8 lastShadowConstantIndices[10] = {};
    // ---- End of projected shadow-map passes ----------------------------------------------

    // Per-pass light limits: per-vertex lighting, then per-pixel lighting.
    static constexpr u32 kPassLightLimits[2][4] = {{3, 3, 3, 6}, {6, 6, 6, 6}};
    GFXMaterialOverrides overrides;
    // The scene's ambient colour 0xRRGGBBAA.
    u32 ambientColor = 0x000000FFu;
    // The renderer allows per-pixel lighting for this draw; projector passes are on.
    u8 perPixelLightingAllowed = 0;
    u8 projectorsEnabled = 1;
    // Rendering into a texture read upside down.
    u8 flipRendering = 0;
    // Which fog terms the vertex programs compute; distance fog unless the scene says more.
    u8 distanceFog = 1;
    u8 heightFog = 0;
    u8 fogCombineMin = 0;
    // The projected passes want the normal output.
    u8 projectedNormal = 0;
    // The lightmap's generation record (may be null) and its nearest sampling.
    const GFXTexGen *lightmapTexGen = nullptr;
    u8 lightmapNearest = 0;
    // The pass's polygon offset, the final opacity and the flags of the current draw.
    f32 passDepthBias = 0.0f;
    f32 finalOpacity = 0.0f;
    u8 translucent = 0;
    u8 textureAlpha = 0;
    u8 nonUnitScale = 0;
    // Derived by the fragment descriptor for the constants.
    f32 effectWeight = 1.0f;
    f32 normalMapStrength = 1.0f;
    // ---- End of lit geometry ------------------------------------------------------------

    // ---- Effect passes (GFXDevice_EffectPasses.cpp) -------------------------------------
    // Full-screen passes over the current viewport of the current target or bound
    // framebuffer: the unit quad (or a given mesh) through a special program pair, a few
    // program constants, one to three texture stages and a blend kind. Blend kinds with their
    // factor: 0 below 1 blends by source alpha over zero, else replaces; 1 below 1 cross-fades
    // by source alpha, else replaces; 2 multiplies; 3 multiplies twice; 4 adds by source
    // alpha; other kinds leave blending off. Colours are 0xRRGGBBAA.
    // BeginEffectPass puts the device into a neutral full-screen state (identity view, an
    // orthographic projection of the viewport, the unit quad bound, no lights, every stage
    // empty and clamped); EndEffectPass lets go of what the pass bound. Callers restore
    // their matrices themselves. Each pass answers false, drawing nothing, for a missing
    // texture, mesh or buffer, without post effects, or when its program pair has no text.
    bool BeginEffectPass();
    bool EndEffectPass();
    bool DrawColorPass(u32 rgba, u8 kind, f32 factor);
    bool DrawCopyPass(GFXTexture *texture, bool blend);
    bool DrawTexturePass(GFXTexture *texture, u8 kind, f32 factor);
    bool DrawAlphaToColorPass(GFXTexture *texture);
    // Multiplies the target by shadowColor where the texture's red is 1.
    bool DrawShadowTintPass(GFXTexture *texture);
    // Seven taps spread along x (horizontal) or y (vertical), weights summing to one.
    bool DrawHorizontalBlurPass(GFXTexture *texture, u8 kind, f32 factor);
    bool DrawVerticalBlurPass(GFXTexture *texture, u8 kind, f32 factor);
    // False without drawing when skip is set, else the plain blur pass.
    bool DrawHorizontalBlurPassChecked(GFXTexture *texture, u8 kind, f32 factor, bool skip);
    bool DrawVerticalBlurPassChecked(GFXTexture *texture, u8 kind, f32 factor, bool skip);
    bool DrawBrightPass(GFXTexture *texture, u8 kind, f32 factor, f32 threshold, f32 coloring);
    bool DrawBloomCompositePass(GFXTexture *scene, u8 kind, f32 factor, GFXTexture *bloom, f32 sceneWeight);
    bool DrawMonochromePass(GFXTexture *texture, u8 kind, f32 factor, f32 red, f32 green, f32 blue);
    bool DrawContrastPass(GFXTexture *texture, u8 kind, f32 contrast);
    bool DrawGreyscalePass(GFXTexture *texture, u8 kind, f32 factor);
    bool DrawDistortionPass(GFXTexture *texture, u8 kind, f32 factor, f32 amplitude, f32 frequency,
                            f32 tiling);
    // Addressing byte 1 clamps the map, any other value repeats it.
    bool DrawDistortionMapPass(GFXTexture *texture, u8 kind, f32 factor, f32 amplitude, GFXTexture *map,
                               f32 uOffset, f32 vOffset, f32 uScale, f32 vScale, u8 addressU, u8 addressV);
    bool DrawScreenBufferPass(GFXTexture *texture, GFXVertexBuffer *buffer);
    bool DrawScreenMeshPass(GFXTexture *texture, GFXMesh *mesh);
    bool DrawDepthBlurPass(GFXTexture *blurred, u8 kind, f32 factor, GFXTexture *depth, f32 nearClip,
                           f32 farClip, f32 focusStart, f32 focusEnd);
    bool DrawVelocityBlurPass(GFXTexture *texture, u8 kind, f32 factor, GFXTexture *depth,
                              const Matrix44 &previous, const Matrix44 &inverseCurrent);
    bool DrawDepthOutlinePass(u32 rgba, u8 kind, f32 factor, f32 threshold, f32 width, f32 start, f32 end,
                              GFXTexture *depth, f32 nearClip, f32 farClip);
    bool DrawAmbientOcclusionPass(u32 settings, u8 kind, f32 factor, f32 setting, GFXTexture *depth,
                                  f32 nearClip, f32 farClip);
    bool DrawDepthFromTexturePass(GFXTexture *depth);
    bool DrawColorAndDepthPass(GFXTexture *color, GFXTexture *depth);
    bool DrawSquareRootPass(GFXTexture *texture);
    bool DrawLumaToAlphaPass(GFXTexture *texture);
    bool DrawEdgeSmoothingPass(GFXTexture *texture);
    bool DrawStencilWritePass(GFXTexture *texture, f32 threshold);
    bool DrawStencilTestPass(GFXTexture *texture, GFXTexture *second);
    bool DrawStencilCombinePass(GFXTexture *texture, GFXTexture *second);
    // Programs and post effects are available (always on GLES2).
    bool HasPostEffects() const { return useVertexPrograms && useFragmentPrograms && postEffectsAvailable; }
    // What the post-effect chain reads of the device: post effects at all, the scene capture
    // into an effect framebuffer, depth-based effects (never reported on GLES2) and the
    // switch that turns them off, effects that must cover the whole target, and effect
    // passes that render flipped (the flip goes to flipRendering while the chain runs).
    u8 postEffectsAvailable = 1;
    u8 sceneCaptureSupported = 1;
    u8 depthEffectsSupported = 0;
    u8 depthEffectsDisabled = 0;
    u8 fullTargetEffects = 0;
    u8 flipEffectPasses = 0;
    // Between BeginEffectPass and EndEffectPass.
    u8 insideEffectPass = 0;
    // 0xRRGGBBAA the renderer's shadow passes tint with.
    u32 shadowColor = 0x000000FFu;
    // ---- End of the effect passes -------------------------------------------------------

    GFXDeviceCaps caps;

    // Owned: one reference each, released by Shutdown.
    GFXMaterial *defaultMaterial;
    GFXTexture *defaultTexture;
    GFXVertexBuffer *quadVertexBuffer;
    GFXTexture *rotationNoiseTexture;
    GFXTexture *auxTextureA;
    GFXTexture *auxTextureB;
    GFXMaterial *auxMaterial;
    GFXVertexBuffer *stripVertexBuffer;
    GFXVertexBuffer *quadVertexBufferA;
    GFXVertexBuffer *trailVertexBuffer;
    GFXVertexBuffer *quadVertexBufferB;
    GFXVertexBuffer *cpuVertexBuffer;
    GFXVertexBuffer *overlayVertexBuffer;

    // Draw inputs of DrawPrimitives: the primitive type (GFXPrimitiveType), the 2D mode
    // (draws from the overlay buffer take its range), the range flags of the passes with the
    // ranges their paths wrote, and the projected pass.
    u8 primitiveType;
    u8 overlayMode;
    u8 billboardPass;
    u8 trailPass;
    u8 spriteRangeActive;
    u8 stripRangeActive;
    u8 projectedPass;
    GFXDrawRange overlayRange;
    GFXDrawRange billboardRange;
    GFXDrawRange trailRange;
    GFXDrawRange spriteRange;
    GFXDrawRange stripRange;

    SortedHashTable<ProgramKey, GFXShaderEntry, kMemShaders> genericVertexPrograms;
    SortedHashTable<ProgramKey, GFXShaderEntry, kMemShaders> specialVertexPrograms;
    SortedHashTable<ProgramKey, GFXShaderEntry, kMemShaders> genericFragmentPrograms;
    SortedHashTable<ProgramKey, GFXShaderEntry, kMemShaders> specialFragmentPrograms;
    GFXLinkedProgramTable genericLinkedPrograms;
    GFXLinkedProgramTable specialLinkedPrograms;
    // Key pairs whose link GL refused, each reported once until the shaders are destroyed.
    SortedHashTable<LinkedProgramKey, u8, kMemShaders> failedLinks;
    // Generic vertex keys whose compile failed, reported once until the shaders are destroyed.
    SortedHashTable<ProgramKey, u8, kMemShaders> failedGenericVertexKeys;

    Array<GFXDisplayMode> displayModes;

    // Written by the renderer from the camera.
    Matrix44 projectionMatrix;
    Matrix44 viewMatrix;
    Matrix44 viewMatrix2;
    Matrix44 modelMatrix;
    Matrix44 modelMatrix2;
    // The camera's world axes and position, and the parts of the view matrix they come from.
    Vector3 cameraAxisX;
    Vector3 cameraAxisY;
    Vector3 cameraAxisZ;
    Vector3 cameraPosition;
    Vector3 viewTranslation;
    Quaternion viewRotation;
    Vector3 viewScale;
    Vector3 viewShear;

    // What the draw paths bind; one reference each.
    GFXVertexBuffer *vertexBuffer;
    GFXVertexBuffer *colorStream;
    GFXVertexBuffer *tangentStream;
    GFXVertexBuffer *lightmapCoordStream;
    GFXIndexBuffer *indexBuffer;
    GFXTexture *lightmapTexture;
    GFXMaterial *material;
    GFXMapSlot effectMaps[4];
    // The objects texture stages 0 to 3 hold.
    RefCounted *stageObjects[8];

    // Set by SetTextureCoordinateTransform: flag 1 offset x, 2 offset y, 4 scale x, 8 scale y.
    Vector2 texCoordOffset;
    Vector2 texCoordScale;
    u8 texCoordTransformFlags;

    // Packed RGBA, red in the highest byte; a scene's own colour replaces it when drawing.
    u32 clearColour;
    u8 fogEnabled;
    u32 fogColor;
    f32 fogDensity;
    f32 fogStart;
    f32 fogEnd;
    u8 wireframe;
    u8 invertCulling;
    u8 additivePass;
    // Copies of what the shortcuts wrote: red, green, blue, alpha; depth test and writes.
    u8 colorWrite[4];
    u8 depthTest;
    u8 depthWrite;
    u8 slopeScaleDepthBias;
    // Texture anisotropy in use; the mipmap bias in use.
    u32 textureAnisotropy;
    f32 mipmapBias;
    f32 lineWidth;
    // Opacity of the current draw.
    f32 opacity;
    u8 stereoEye;
    Vector2 viewRectPosition;
    Vector2 viewRectSize;

    // The program descriptors of the current draw, cleared after each draw.
    GFXVertexProgramDesc vertexProgramDesc = {};
    GFXFragmentProgramDesc fragmentProgramDesc = {};

    // Per-draw flags: the bound buffer has bone weights, the program skins (else the CPU
    // does), the colour stream was bound, and the draw is a second or later light or
    // projector pass.
    u8 drawIsSkinned = 0;
    u8 gpuSkinning = 0;
    u8 colorStreamBound = 0;
    u8 subsequentPass = 0;
    // The height-fog values the generated vertex program reads.
    f32 heightFogValues[3] = {};
    // The CPU skinning ring: where the next skinned draw writes, and where the current one
    // starts.
    u32 cpuVertexCursor = 0;
    u32 cpuBaseVertex = 0;
    // Joint matrices of the skinned subset being drawn.
    Array<const Matrix44 *, kMemMisc> skinMatrices;
    // Filed by the renderer; the last three are the lit-geometry path's per-pass lists.
    Array<const GFXLight *, kMemMisc> directionalLights;
    Array<const GFXLight *, kMemMisc> pointLights;
    Array<const GFXLight *, kMemMisc> secondPointLights;
    Array<const GFXLight *, kMemMisc> passDirectionalLights;
    Array<const GFXLight *, kMemMisc> passPointLights;
    Array<const GFXLight *, kMemMisc> passSecondPointLights;
    Array<GFXProjector, kMemMisc> projectors;

    // Between BeginFrame and EndFrame.
    u8 insideFrame;
    // 0, -90, 180 or 90 degrees.
    s16 screenRotation;
    // Written by UpdateViewport: the pixel viewport, its size as floats with their
    // reciprocals (0 below 1e-6) and the aspect ratio.
    u16 viewportX;
    u16 viewportY;
    u16 viewportWidth;
    u16 viewportHeight;
    f32 viewportWidthF;
    f32 viewportHeightF;
    f32 inverseViewportWidth;
    f32 inverseViewportHeight;
    f32 aspectRatio;

    // Started at construction; elapsedTime is its reading at the last Present, in [0, 86400).
    Timer frameTimer;
    f32 elapsedTime;
    GFXFrameStatistics frameStatistics;
    GFXFrameStatistics lastFrameStatistics;

    bool dumpShaders;
    // Whether draws use vertex and fragment programs: the capabilities, copied at Init.
    u8 useVertexPrograms;
    u8 useFragmentPrograms;
    // Shader-program switches read by the draw paths and the post effects.
    u8 shaderSwitch1;
    u8 shaderSwitch2;
    // Capability flags the back end sets (A 0, B and C 1 on GLES2).
    u8 capabilityA;
    u8 capabilityB;
    u8 capabilityC;

    // What the renderer sets around its views: the render-to-texture flag while a view draws
    // into a render map and the value it takes then, whether views may draw into render maps
    // at all, the pixel aspect ratio, and the per-pixel lighting capability that the
    // renderer's per-draw permission falls back to.
    u8 renderToTexture = 0;
    u8 renderMapValue = 1;
    u8 renderToTextureSupported = 1;
    f32 pixelAspectRatio = 1.0f;
    u8 perPixelLightingSupported = 1;

  private:
    bool CompileShader(GFXShaderEntry &out, const char *text, bool fragment, bool report = true);
    // The fragment steps shared by the generic and special kinds; `text` null when the key
    // has none.
    bool CreateFragmentProgram(u64 key, const char *text, bool special);
    void SkinVertices(const GFXVertexBuffer &source, GFXVertexBuffer &target) const;
    // Whether the key is already listed, else lists it: the set beside an ordered list.
    static bool AddListedName(SortedHashTable<String, u8, kMemShaders> &seen, String &list,
                              const String &name);
    bool LinkProgram(const LinkedProgramKey &key, bool special);
    template <typename T> static void Drop(T *&object)
    {
        if (object)
            object->Release();
        object = nullptr;
    }
    // The texture capabilities of the current context (GFXDevice_Textures.cpp).
    void InitTextureCaps();
    // The vertex-stream capabilities: a second texture-coordinate set on GLES2.
    void InitBufferCaps();
    void ReportStartUp(u16 width, u16 height, u8 multisampleTaps);
    // eglSwapInterval on the current cache's display, with the window's pacing.
    bool ApplySwapInterval();
    bool InitBackEnd();
    bool ShutdownBackEnd();
    void ReleaseAuxiliaryResources();
    void ReleaseStreamsAndMaterial();
    void ReleaseEffectMaps();
    bool EnsureDynamicBuffer(GFXVertexBuffer *&buffer, u8 format, u8 alternativeFormat, u32 count,
                             u32 growthStep, bool quadTexCoords);
    bool FillQuadTexCoords(GFXVertexBuffer *buffer, u32 firstVertex);
    bool CreateFramebufferIn(GFXFramebufferTable &table, GFXTexture *color, GFXTexture *depth, u32 *name);
    bool BindFramebufferIn(GFXFramebufferTable &table, u32 name);
    bool UnbindFramebufferIn(GFXFramebufferTable &table);
    void DestroyFramebufferIn(GFXFramebufferTable &table, u32 *name);
    // The vertex range of a draw without indices.
    GFXDrawRange GetDrawRange() const;

    u32 driverType;
    u8 initialized;
    u8 renderingDisabled;
    u8 swapInterval;
    bool shaderCapability;
    bool contextCanBeLost;
    GFXRenderTarget *defaultRenderTarget;
    GFXRenderTarget *mainRenderTarget;

    // GL names of the live GPU objects, in creation order.
    Array<u32> liveVertexBuffers;
    Array<u32> liveIndexBuffers;
    Array<u32> liveTextures;
    Array<u32> liveRenderBuffers;
    GFXFramebufferTable framebuffers;
    GFXFramebufferTable effectFramebuffers;
    GFXTextureBackEnd *textureBackEnd = nullptr;
    GFXCallTracer callTracer = nullptr;
    void *callTracerContext = nullptr;
    GFXOcclusionQueryBackEnd *occlusionBackEnd = nullptr;
};

// Clears the device's per-draw material overrides: colours, shininess, opacity and alpha
// reference to 0, the four map overrides released, effect and normal-map weights off, UV
// offsets (0, 0), scales (1, 1), rotations none. The renderer clears its entry overrides with
// it too (GFXDevice_Overrides.cpp).
void ResetMaterialOverrides(GFXDevice *device);
