// GFXDeviceState: the render-state cache of one render target, which hands the back end only
// the states that changed since they were last applied, and the program-constant shadow that
// the uniform upload sends before each draw.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct GFXDeviceCaps;
class PlatformWindow;

// The encodings every draw path writes into the cache. They are bit flags of the engine, so
// one word can be tested against several kinds at once.
enum GFXBlendFactor : u32
{
    kGFXBlendZero = 0x10,
    kGFXBlendOne = 0x20,
    kGFXBlendSrcColor = 0x40,
    kGFXBlendDstColor = 0x80,
    kGFXBlendSrcAlpha = 0x100,
    kGFXBlendInvSrcAlpha = 0x200,
    kGFXBlendInvSrcColor = 0x400,
};

enum GFXCompareFunction : u32
{
    kGFXCompareLess = 0x400,
    kGFXCompareLessEqual = 0x800,
    kGFXCompareGreater = 0x1000,
    kGFXCompareGreaterEqual = 0x2000,
    kGFXCompareNever = 0x4000,
    kGFXCompareAlways = 0x8000,
    kGFXCompareEqual = 0x10000,
    kGFXCompareNotEqual = 0x20000,
};

enum GFXStencilOperation : u32
{
    kGFXStencilKeep = 0x40000,
    kGFXStencilZero = 0x80000,
    kGFXStencilReplace = 0x100000,
    kGFXStencilIncrement = 0x200000,
    kGFXStencilDecrement = 0x400000,
    kGFXStencilInvert = 0x800000,
};

enum GFXCullFace : u32
{
    kGFXCullFront = 0x1000000,
    kGFXCullBack = 0x2000000,
};

enum GFXColorSource : u32
{
    kGFXColorSourceConstant = 0x4000000,
    kGFXColorSourceMaterial = 0x8000000,
};

enum GFXFillMode : u32
{
    kGFXFillSolid = 256,
    kGFXFillWireframe = 512,
};

// The states a draw sets, one 32-bit word each. Word k of the first 32 has dirty bit k of
// `dirtyFlags`, word 32 + k has dirty bit k of `dirtyFlags2`: the order is the bit order.
// Colours are 0xRRGGBBAA. Some words reach nothing that GLES2 draws (alpha test, fog, fill
// mode, ...); the draw paths still write them with these meanings.
struct GFXRenderStates
{
    u32 blendEnable;
    u32 blendSrc;
    u32 blendDst;
    u32 alphaTestEnable;
    u32 alphaFunc;
    f32 alphaRef;
    u32 colorVertexEnable;
    // Bit 0 red, 1 green, 2 blue, 3 alpha.
    u32 colorWriteMask;
    u32 cullEnable;
    u32 depthTestEnable;
    u32 depthWriteEnable;
    u32 fogEnable;
    u32 fogColor;
    f32 fogDensity;
    u32 lightingEnable;
    u32 normalizeNormals;
    u32 polygonOffsetEnable;
    u32 stencilEnable;
    u32 stencilWriteMask;
    u32 stencilFunc;
    u32 stencilRef;
    u32 stencilMask;
    u32 stencilFailOp;
    u32 stencilPassOp;
    u32 stencilDepthFailOp;
    u32 colorSource;
    u32 cullFace;
    u32 fillMode;
    u32 depthFunc;
    f32 polygonOffset;
    // The constant colour of `colorSource`; Reset keeps it.
    u32 baseColor;
    f32 lineWidth;

    u32 emissiveColor;
    u32 ambientColor;
    u32 diffuseColor;
    u32 specularColor;
    u32 shininess;
    u32 constantAlpha;
    // Set between the 2D overlay's begin and end.
    u32 overlayMode;
    // The fog range; Reset keeps it.
    f32 fogStart;
    f32 fogEnd;
    s32 viewportX;
    s32 viewportY;
    s32 viewportWidth;
    s32 viewportHeight;
    u32 reserved13;
    u32 reserved14;
    u32 reserved15;
    u32 slopeScaleDepthBiasEnable;
    s32 scissorX;
    s32 scissorY;
    s32 scissorWidth;
    s32 scissorHeight;

    static constexpr u32 kWordCount = 53;
    // The word of bit k of `dirtyFlags2`.
    static constexpr u32 kSecondGroup = 32;
};
static_assert(sizeof(GFXRenderStates) == GFXRenderStates::kWordCount * 4, "one 32-bit word per state");

// The states of one texture unit, word k with bit k of its stage's dirty word. The combiner
// words serve devices with texture combiners; GLES2 never reads them.
struct GFXStageStates
{
    // The values of texGenMode.
    static constexpr u32 kTexGenOff = 31;
    static constexpr u32 kTexGenSphereMap = 32;
    static constexpr u32 kTexGenObjectLinear = 35;
    static constexpr u32 kTexGenEyeLinear = 36;

    u32 reserved0;
    u32 colorOp;
    u32 colorArg1;
    u32 colorArg2;
    u32 colorArg0;
    u32 reserved5;
    u32 reserved6;
    u32 alphaOp;
    u32 alphaArg1;
    u32 alphaArg2;
    u32 reserved10;
    u32 reserved11;
    // 31 no generation, 32 sphere map, 35 object linear, 36 eye linear.
    u32 texGenMode;
    // 19 repeat, 20 mirrored repeat, 21 and 22 clamp to edge.
    u32 addressU;
    u32 addressV;
    // 23 or 26 none, 24 or 27 nearest mipmap, 25 or 28 linear mipmap.
    u32 mipFilter;
    // 29 nearest, 30 linear.
    u32 filter;
    u32 maxAnisotropy;
    f32 lodBias;
    u32 textureMatrixEnable;
    u32 shadowCompare;
    u32 shadowCompareValue;

    static constexpr u32 kWordCount = 22;
};
static_assert(sizeof(GFXStageStates) == GFXStageStates::kWordCount * 4, "one 32-bit word per state");

struct GFXTextureStage
{
    // GL texture name bound on the unit, 0 for none.
    u32 texture;
    // Stored row by row: the i-th four floats are row i.
    Matrix44 texGenMatrix;
    Matrix44 textureMatrix;
    u32 stageDirtyFlags;
    GFXStageStates states;
    // m00, m01, m10, m11 of a bump-mapping stage (combiner devices only); no dirty bit.
    f32 bumpMatrix[4];
};

// The fixed-function combiner codes of the stage words colorOp/alphaOp and their arguments,
// one numbering with the addressing, filter and generation codes. GLES2 never reads them.
enum GFXTextureOp : u32
{
    kGFXTextureOpModulate = 0,
    kGFXTextureOpModulate2x = 1,
    kGFXTextureOpAdd = 2,
    // A1 x a + A2 x (1 - a), a = the alpha of colorArg0.
    kGFXTextureOpBlendArg0Alpha = 3,
    kGFXTextureOpSelectArg1 = 4,
    kGFXTextureOpBumpEnvMap = 5,
};

enum GFXTextureArg : u32
{
    // The interpolated (lit) vertex colour.
    kGFXTextureArgDiffuse = 6,
    // The previous stage's result.
    kGFXTextureArgCurrent = 7,
    // constantAlpha read as 0xRRGGBBAA.
    kGFXTextureArgConstant = 8,
    kGFXTextureArgTexture = 9,
    kGFXTextureArgTexture0 = 10,
    kGFXTextureArgTexture1 = 11,
};

// One vertex attribute source: a GL buffer (which wins) or client memory, each with a byte
// offset.
struct GFXVertexStream
{
    const u8 *pointer;
    u32 buffer;
    u32 stride;
    u32 offset;
};

enum GFXStreamSlot : u32
{
    kGFXStreamPosition = 0,
    kGFXStreamNormal = 1,
    kGFXStreamColor = 2,
    kGFXStreamTexCoord0 = 3,
    kGFXStreamTexCoord1 = 4,
    kGFXStreamLightmapCoord = 5,
    kGFXStreamWeights = 6,
    kGFXStreamMatrixIndices = 7,
    kGFXStreamTangent = 8,
    kGFXStreamCount = 9,
};

// The per-draw light lists of the render state, in world space.
struct GFXStateDirectionalLight
{
    u32 color;
    Vector3 direction;
};

struct GFXStatePointLight
{
    u32 color;
    Vector3 position;
    f32 range;
};

// Numbered vec4 constant slots of one program side, each tagged with the index (in that
// side's uniform table) of the uniform it feeds, and the slots written since the last upload:
// their range [dirtyFirst, dirtyEnd) and a mask of one bit per slot. The uniform-index range
// of the slots written is kept beside them.
struct GFXProgramConstants
{
    static constexpr u32 kSlotCount = 256;
    // The first slot of an empty range.
    static constexpr u32 kNoSlot = 0xFFFFFFFFu;

    f32 values[kSlotCount][4];
    u8 indices[kSlotCount];
    u32 dirtyFirst;
    u32 dirtyEnd;
    u32 dirtyMask[kSlotCount / 32];
    u32 indexFirst;
    u32 indexEnd;

    // Stores the value and its uniform index and marks the slot; a slot past the last is
    // ignored.
    void Set(u32 slot, u8 uniformIndex, f32 x, f32 y, f32 z, f32 w);
    bool IsDirty(u32 slot) const { return slot < kSlotCount && (dirtyMask[slot / 32] >> (slot % 32)) & 1u; }
    // Nothing written since: the range empty (first kNoSlot, end 0), the mask clear.
    void ClearDirty()
    {
        dirtyFirst = kNoSlot;
        dirtyEnd = 0;
        for (u32 &word : dirtyMask)
            word = 0;
    }
};

// The identity of a value type, so a setter's value converts to the field's type rather than
// taking part in the deduction.
template <typename T> struct GFXStateValue
{
    using Type = T;
};

// Draw paths write the pending states; Apply hands the back end what differs from the
// applied copy, then makes the applied copy equal to the pending one. Exactly one cache is
// current. Main thread only.
class GFXDeviceState
{
  public:
    static constexpr u32 kStageCount = 8;
    // Bit 0 of `frameFlags`.
    static constexpr u32 kFrameInside = 1;
    static constexpr u32 kDirtyFlags2Mask = (1u << (GFXRenderStates::kWordCount - 32)) - 1;

    GFXDeviceState();
    ~GFXDeviceState();
    GFXDeviceState(const GFXDeviceState &) = delete;
    GFXDeviceState &operator=(const GFXDeviceState &) = delete;

    // The process-wide driver type every cache operation dispatches on (GFXDriverType).
    static u32 GetDriverType();
    static void SetDriverType(u32 type);

    // The defaults of every state: all of them dirty, so the next Apply sends everything.
    void Reset();
    // Hands the changed states to the back end, then copies the pending block over the
    // applied one. The stage dirty words are the back end's to clear.
    void Apply();

    // Pending field = value; its dirty bit says whether it now differs from the applied
    // copy, compared as raw 32-bit words (so -0.0 differs from +0.0 and a NaN equals itself).
    template <typename T> void Set(T GFXRenderStates::*field, typename GFXStateValue<T>::Type value)
    {
        pending.*field = value;
        UpdateDirtyBit(WordIndex(&(pending.*field), &pending));
    }
    // Stage field = value, marked changed in the stage's dirty word; `stageCount` rises to
    // cover the stage. A stage past the last unit is ignored.
    template <typename T>
    void SetStage(u32 stage, T GFXStageStates::*field, typename GFXStateValue<T>::Type value)
    {
        if (stage >= kStageCount)
            return;
        GFXTextureStage &record = stages[stage];
        record.states.*field = value;
        MarkStageChanged(stage, WordIndex(&(record.states.*field), &record.states));
    }
    // The source and destination factors of 0 alpha blending, 1 modulate, 2 additive and 3
    // modulate twice; other presets change nothing. blendEnable is the caller's.
    void SetBlendPreset(u32 preset);

    // The cache every draw goes to; null when none is.
    static GFXDeviceState *GetCurrent();
    // Makes `cache` current: the one current before is reset, applied and flushed first, so
    // it leaves GL in its defaults. Null makes nothing current. The current cache again
    // answers true at once.
    static bool MakeCurrent(GFXDeviceState *cache);

    // False when already inside a frame, or when the back end refuses.
    bool BeginFrame();
    // False when not inside a frame, or when the back end refuses.
    bool EndFrame();
    // Clears the target with the pending viewport and scissor; the colour mask, depth writes
    // and stencil mask the clear needs are put back on the next Apply.
    void Clear(bool color, bool depth, bool stencil, u32 rgba, bool r, bool g, bool b, bool a);
    void SwapBuffers();
    void Flush();
    // Draws with the streams and program in place: `count` vertices from `first`, or
    // `count` 16-bit indices from memory or from a GL element buffer at a byte offset.
    // The primitive is a GFXPrimitiveType.
    void DrawArrays(u8 primitive, u32 first, u32 count);
    void DrawElements(u8 primitive, const void *indices, u32 count);
    void DrawElementsBuffer(u8 primitive, u32 offset, u32 count, u32 buffer);

    // Vertex constant slot = (x, y, z, w) feeding vertex uniform `uniformIndex`; the fragment
    // side is written the same way. The next draw's upload sends the slots written.
    void SetProgramConstant(u32 slot, u8 uniformIndex, f32 x, f32 y, f32 z, f32 w)
    {
        vertexConstants.Set(slot, uniformIndex, x, y, z, w);
    }
    void SetFragmentConstant(u32 slot, u8 uniformIndex, f32 x, f32 y, f32 z, f32 w)
    {
        fragmentConstants.Set(slot, uniformIndex, x, y, z, w);
    }
    // Sends the program's uniforms before a draw: matrices, material, texture stages and
    // lights every time, the constant slots written since the last upload once.
    void UploadUniforms();

    // The capabilities of the device this cache belongs to; null before a device takes it.
    const GFXDeviceCaps *caps;
    // The screen context of the window this cache draws into (its presents are paced and
    // captured there); null for none.
    PlatformWindow *window;
    // The target's EGL objects, opaque here; null for none.
    void *eglDisplay;
    void *eglContext;
    void *eglSurface;
    // The fence left behind the last presented frame, waited for at the next present; null
    // before the first present and where the display has no fences.
    void *eglFrameFence;
    u16 width;
    u16 height;
    u32 frameFlags;
    // GL shader names of the draw's vertex and fragment programs, 0 for none.
    s32 vertexProgram;
    s32 fragmentProgram;
    // The linked program of the draw and its location tables.
    u32 program;
    const s32 *attributeLocations;
    const s32 *vertexUniformLocations;
    const s32 *fragmentUniformLocations;
    const s32 *samplerLocations;
    // A program that replaces the draw's own, with its uniform table and locations, while
    // the device draws through it.
    u32 programOverride;
    const void *programOverrideTable;
    const s32 *programOverrideLocations;
    // How many texture stages Apply visits.
    u32 stageCount;
    GFXVertexStream streams[kGFXStreamCount];
    // Bit i = slot i: slots that have a source, and slots fed by the bound vertex buffer.
    u16 streamSourceMask;
    u16 streamFromVertexBufferMask;
    // Every bit of a dirty-flag word: the whole state is re-applied.
    static constexpr u32 kAllDirty = 0xFFFFFFFFu;
    u32 dirtyFlags;
    u32 dirtyFlags2;
    GFXRenderStates pending;
    GFXRenderStates applied;
    GFXTextureStage stages[kStageCount];
    Array<GFXStateDirectionalLight, kMemMisc> directionalLights;
    Array<GFXStatePointLight, kMemMisc> pointLights;
    Matrix44 projectionMatrix;
    Matrix44 viewMatrix;
    Matrix44 modelMatrix;
    GFXProgramConstants vertexConstants;
    GFXProgramConstants fragmentConstants;

  private:
    static u32 WordIndex(const void *field, const void *block)
    {
        return static_cast<u32>(static_cast<const u8 *>(field) - static_cast<const u8 *>(block)) / 4;
    }
    void UpdateDirtyBit(u32 word);
    void MarkStageChanged(u32 stage, u32 word);
    void ClearStreams();
};
