// GFXDeviceState: defaults, dirty bits, apply, the current cache and the back-end dispatch.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace
{
// Process-wide, as the back ends see them: the window creation sets the driver type.
GFXDeviceState *currentCache = nullptr;
u32 driverType = kGFXDriverNone;

// Works on the block alone and marks nothing dirty, so the caller has to; Reset does it by setting
// both dirty words. Every word not named after the memset is 0, which leaves blending, depth test,
// depth writes, culling, lighting and the stencil test off.
void SetDefaults(GFXRenderStates &s)
{
    // The three words the draw paths keep across frames survive.
    const u32 baseColor = s.baseColor;
    const f32 fogStart = s.fogStart;
    const f32 fogEnd = s.fogEnd;
    std::memset(&s, 0, sizeof(s));
    s.blendSrc = kGFXBlendSrcAlpha;
    s.blendDst = kGFXBlendInvSrcAlpha;
    s.alphaFunc = kGFXCompareGreater;
    s.colorWriteMask = 15;
    s.fogColor = 0x000000FFu;
    s.stencilWriteMask = 0xFFFFFFFFu;
    s.stencilFunc = kGFXCompareAlways;
    s.stencilMask = 0xFFFFFFFFu;
    s.stencilFailOp = kGFXStencilKeep;
    s.stencilPassOp = kGFXStencilKeep;
    s.stencilDepthFailOp = kGFXStencilKeep;
    s.colorSource = kGFXColorSourceConstant;
    s.cullFace = kGFXCullBack;
    s.fillMode = kGFXFillSolid;
    s.depthFunc = kGFXCompareLessEqual;
    s.baseColor = baseColor;
    s.lineWidth = 1.0f;
    s.diffuseColor = 0x000000FFu;
    s.shininess = 64;
    s.constantAlpha = 255;
    s.fogStart = fogStart;
    s.fogEnd = fogEnd;
    s.reserved14 = 32;
    s.reserved15 = 16;
    s.slopeScaleDepthBiasEnable = 1;
}

// A combiner stage starts as a pass-through: operation 4 selects its first argument, and argument
// 7 is the previous stage's result. Sampling starts as repeat, no mipmaps and nearest filtering,
// with coordinate generation off (31). The texture name, matrices and dirty word lie outside this
// block and are the caller's.
void SetStageDefaults(GFXStageStates &s)
{
    std::memset(&s, 0, sizeof(s));
    s.reserved0 = 15;
    s.colorOp = 4;
    s.colorArg1 = 7;
    s.colorArg2 = 7;
    s.colorArg0 = 7;
    s.reserved5 = 7;
    s.reserved6 = 15;
    s.alphaOp = 4;
    s.alphaArg1 = 7;
    s.alphaArg2 = 7;
    s.reserved10 = 7;
    s.reserved11 = 7;
    s.texGenMode = 31;
    s.addressU = 19;
    s.addressV = 19;
    s.mipFilter = 23;
    s.filter = 29;
    s.maxAnisotropy = 1;
}

// Copies the bits instead of converting, so float states can be compared as plain words. The index
// must stay below kWordCount, since nothing here checks it.
u32 Word(const GFXRenderStates &block, u32 index)
{
    u32 word;
    std::memcpy(&word, reinterpret_cast<const u8 *>(&block) + index * 4, sizeof(word));
    return word;
}
} // namespace

GFXDeviceState::GFXDeviceState()
    : caps(nullptr), window(nullptr), eglDisplay(nullptr), eglContext(nullptr), eglSurface(nullptr),
      eglFrameFence(nullptr), width(0), height(0), frameFlags(0), vertexProgram(0), fragmentProgram(0),
      program(0), attributeLocations(nullptr), vertexUniformLocations(nullptr),
      fragmentUniformLocations(nullptr), samplerLocations(nullptr), programOverride(0),
      programOverrideTable(nullptr), programOverrideLocations(nullptr), stageCount(0), streamSourceMask(0),
      streamFromVertexBufferMask(0), dirtyFlags(0), dirtyFlags2(0)
{
    std::memset(streams, 0, sizeof(streams));
    std::memset(&pending, 0, sizeof(pending));
    std::memset(&applied, 0, sizeof(applied));
    std::memset(stages, 0, sizeof(stages));
    projectionMatrix.SetIdentity();
    viewMatrix.SetIdentity();
    modelMatrix.SetIdentity();
    for (GFXProgramConstants *constants : {&vertexConstants, &fragmentConstants})
    {
        std::memset(constants, 0, sizeof(*constants));
        // Unwritten slots read as 0xFF bytes, as every slot does once its upload is done.
        std::memset(constants->values, 0xFF, sizeof(constants->values));
        constants->ClearDirty();
        // ClearDirty leaves the uniform-index range alone, so its empty start is set here; the
        // memset has already made indexEnd 0.
        constants->indexFirst = GFXProgramConstants::kNoSlot;
    }
    // caps is still null here, so stageCount becomes 0 and no stage gets its defaults yet. The
    // Reset in MakeCurrent fills them in once a device has set caps.
    Reset();
}

// Without clearing the pointer, the next MakeCurrent would reset, apply and flush a destroyed
// cache.
GFXDeviceState::~GFXDeviceState()
{
    // The context goes with the window that owns it; nothing is sent to it any more.
    if (currentCache == this)
        currentCache = nullptr;
}

u32 GFXDeviceState::GetDriverType()
{
    return driverType;
}

void GFXDeviceState::SetDriverType(u32 type)
{
    driverType = type;
}

GFXDeviceState *GFXDeviceState::GetCurrent()
{
    return currentCache;
}

void GFXDeviceState::ClearStreams()
{
    std::memset(streams, 0, sizeof(streams));
    streamSourceMask = 0;
    streamFromVertexBufferMask = 0;
}

// Writes the defaults to the pending block only. The applied block keeps what was last handed
// over, which is why the dirty words are forced to all ones instead of being worked out by
// comparison.
void GFXDeviceState::Reset()
{
    if (driverType == kGFXDriverGLES2)
        GFXDeviceGLES2::ForgetAppliedState();
    projectionMatrix.SetIdentity();
    viewMatrix.SetIdentity();
    modelMatrix.SetIdentity();
    vertexProgram = 0;
    fragmentProgram = 0;
    program = 0;
    attributeLocations = nullptr;
    vertexUniformLocations = nullptr;
    fragmentUniformLocations = nullptr;
    samplerLocations = nullptr;
    const u32 units = caps ? caps->maxTextureUnits : 0;
    // The smaller of the device's units and the eight records: 16 units give 8, 4 give 4, null
    // caps give 0. Stages past the count keep their old contents, and SetStage can raise the count
    // again later.
    stageCount = units < kStageCount ? units : kStageCount;
    directionalLights.Clear(false);
    pointLights.Clear(false);
    ClearStreams();
    SetDefaults(pending);
    dirtyFlags = kAllDirty;
    dirtyFlags2 = kAllDirty;
    for (u32 i = 0; i < stageCount; ++i)
    {
        stages[i].texture = 0;
        stages[i].stageDirtyFlags = kAllDirty;
        SetStageDefaults(stages[i].states);
    }
}

// The old value is not compared, so writing the same constant again still marks its slot. Writing
// slots 5 and 40 gives the range [5, 41) with bit 5 of mask word 0 and bit 8 of word 1. The slots
// between are inside the range but not dirty, so a reader of the range must also test the mask.
void GFXProgramConstants::Set(u32 slot, u8 uniformIndex, f32 x, f32 y, f32 z, f32 w)
{
    if (slot >= kSlotCount)
        return;
    values[slot][0] = x;
    values[slot][1] = y;
    values[slot][2] = z;
    values[slot][3] = w;
    indices[slot] = uniformIndex;
    if (slot < dirtyFirst)
        dirtyFirst = slot;
    if (slot + 1 > dirtyEnd)
        dirtyEnd = slot + 1;
    if (uniformIndex < indexFirst)
        indexFirst = uniformIndex;
    if (u32(uniformIndex) + 1 > indexEnd)
        indexEnd = u32(uniformIndex) + 1;
    dirtyMask[slot / 32] |= 1u << (slot % 32);
}

void GFXDeviceState::UploadUniforms()
{
    if (driverType == kGFXDriverGLES2)
        GFXDeviceGLES2::UploadUniforms(*this);
}

// Without caps, or on another driver type, nothing is sent, yet the pending block still counts as
// applied afterwards.
void GFXDeviceState::Apply()
{
    if (driverType == kGFXDriverGLES2 && caps)
        GFXDeviceGLES2::Apply(*this);
    // Has to follow the back-end call: once the blocks are equal and the words are 0, what changed
    // can no longer be told.
    applied = pending;
    dirtyFlags = 0;
    dirtyFlags2 = 0;
}

// A state set back to its applied value before the next Apply loses its bit again, so it is not
// sent. Word 9 (depthTestEnable) is bit 9 of dirtyFlags, and word 41 (viewportX) is bit 9 of
// dirtyFlags2.
void GFXDeviceState::UpdateDirtyBit(u32 word)
{
    const bool changed = Word(pending, word) != Word(applied, word);
    u32 &flags = word < GFXRenderStates::kSecondGroup ? dirtyFlags : dirtyFlags2;
    const u32 bit = 1u << (word % 32);
    flags = changed ? (flags | bit) : (flags & ~bit);
}

// Stages have no applied copy to compare with, so any write marks the word, even with an unchanged
// value. Setting a state of stage 3 while stageCount is 2 raises it to 4. The caller has checked
// the stage against kStageCount.
void GFXDeviceState::MarkStageChanged(u32 stage, u32 word)
{
    stages[stage].stageDirtyFlags |= 1u << word;
    if (stageCount < stage + 1)
        stageCount = stage + 1;
}

void GFXDeviceState::SetBlendPreset(u32 preset)
{
    // Row 1 gives source x target. Row 3 adds that product twice, so a source of 0.5 leaves the
    // target as it was. Row 2 adds the source, scaled by its alpha, to the unchanged target.
    static const u32 kFactors[4][2] = {{kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha},
                                       {kGFXBlendZero, kGFXBlendSrcColor},
                                       {kGFXBlendSrcAlpha, kGFXBlendOne},
                                       {kGFXBlendDstColor, kGFXBlendSrcColor}};
    if (preset >= 4)
        return;
    Set(&GFXRenderStates::blendSrc, kFactors[preset][0]);
    Set(&GFXRenderStates::blendDst, kFactors[preset][1]);
}

bool GFXDeviceState::MakeCurrent(GFXDeviceState *cache)
{
    switch (driverType)
    {
    case kGFXDriverGLES2:
        break;
    // Succeeds without recording the cache, so GetCurrent does not change on this type.
    case kGFXDriverReserved10:
        return true;
    default:
        return false;
    }
    if (cache == currentCache)
        return true;
    if (currentCache)
    {
        // Must run before the other context is bound, while GL calls still reach the outgoing one.
        // The outgoing cache loses its pending states, apart from the base colour and fog range
        // that Reset keeps.
        currentCache->Reset();
        currentCache->Apply();
        currentCache->Flush();
    }
    currentCache = cache;
    if (!cache)
    {
        GFXDeviceGLES2::ReleaseCurrent();
        return true;
    }
    if (!GFXDeviceGLES2::MakeCurrent(cache->window, cache->eglDisplay, cache->eglSurface, cache->eglContext))
        return false;
    // With every bit dirty, the Apply below sends the full defaults, whatever state the newly
    // bound context was in.
    cache->Reset();
    cache->Apply();
    return true;
}

// Frames are only bookkeeping here: this and EndFrame keep the pairing bit and send nothing.
// Presenting is left to SwapBuffers.
bool GFXDeviceState::BeginFrame()
{
    if (frameFlags & kFrameInside)
        return false;
    // Only GLES2 can start a frame; it always can.
    if (driverType != kGFXDriverGLES2)
    {
        frameFlags &= ~kFrameInside;
        return false;
    }
    frameFlags |= kFrameInside;
    return true;
}

bool GFXDeviceState::EndFrame()
{
    if (!(frameFlags & kFrameInside))
        return false;
    if (driverType != kGFXDriverGLES2)
    {
        frameFlags |= kFrameInside;
        return false;
    }
    frameFlags &= ~kFrameInside;
    return true;
}

void GFXDeviceState::Clear(bool color, bool depth, bool stencil, u32 rgba, bool r, bool g, bool b, bool a)
{
    if (driverType != kGFXDriverGLES2)
        return;
    // What the clear writes into GL it also writes into the applied block, with the dirty
    // bit set: the next Apply then puts the pending value back.
    if (color)
    {
        // Red, green and blue without alpha give 7. With 15 pending, the set bit makes the next
        // Apply send 15 again; a Set to 7 in between clears the bit, rightly, as GL already holds
        // 7.
        applied.colorWriteMask = u32(r) | u32(g) << 1 | u32(b) << 2 | u32(a) << 3;
        dirtyFlags |= 1u << 7;
    }
    if (depth)
    {
        // A GL depth clear obeys the depth write mask, so writes have to be on for it, even when
        // the pending state has them off.
        applied.depthWriteEnable = 1;
        dirtyFlags |= 1u << 10;
    }
    if (stencil)
    {
        applied.stencilWriteMask = 0xFFFFFFFFu;
        dirtyFlags |= 1u << 18;
    }
    // The clear sets the pending viewport and scissor itself, so the applied copy holds them
    // too: a later draw with another viewport must still send its own.
    dirtyFlags2 &= ~(0xFu << 9 | 0xFu << 17);
    // The bits cleared above are these eight words: 41 to 44 are the viewport (bits 9 to 12), 49
    // to 52 the scissor (bits 17 to 20).
    applied.viewportX = pending.viewportX;
    applied.viewportY = pending.viewportY;
    applied.viewportWidth = pending.viewportWidth;
    applied.viewportHeight = pending.viewportHeight;
    applied.scissorX = pending.scissorX;
    applied.scissorY = pending.scissorY;
    applied.scissorWidth = pending.scissorWidth;
    applied.scissorHeight = pending.scissorHeight;
    GFXDeviceGLES2::ClearRequest request;
    request.viewport[0] = pending.viewportX;
    request.viewport[1] = pending.viewportY;
    request.viewport[2] = pending.viewportWidth;
    request.viewport[3] = pending.viewportHeight;
    request.scissor[0] = pending.scissorX;
    request.scissor[1] = pending.scissorY;
    request.scissor[2] = pending.scissorWidth;
    request.scissor[3] = pending.scissorHeight;
    request.rgba = rgba;
    request.color = color;
    request.depth = depth;
    request.stencil = stencil;
    request.red = r;
    request.green = g;
    request.blue = b;
    request.alpha = a;
    GFXDeviceGLES2::Clear(request);
}

// Does nothing for a cache without a display. The fence goes by address so that the back end can
// replace it at each present.
void GFXDeviceState::SwapBuffers()
{
    if (driverType == kGFXDriverGLES2 && eglDisplay)
        GFXDeviceGLES2::SwapBuffers(window, eglDisplay, eglSurface, &eglFrameFence);
}

void GFXDeviceState::Flush()
{
    if (driverType == kGFXDriverGLES2)
        GFXDeviceGLES2::Flush();
}

void GFXDeviceState::DrawArrays(u8 primitive, u32 first, u32 count)
{
    if (driverType == kGFXDriverGLES2)
        GFXDeviceGLES2::DrawArrays(*this, primitive, first, count);
}

void GFXDeviceState::DrawElements(u8 primitive, const void *indices, u32 count)
{
    if (driverType == kGFXDriverGLES2)
        GFXDeviceGLES2::DrawElements(*this, primitive, count, indices, 0);
}

// With an element buffer bound, GL reads the pointer argument as a byte offset, hence the cast.
// Starting at the seventh 16-bit index means an offset of 12.
void GFXDeviceState::DrawElementsBuffer(u8 primitive, u32 offset, u32 count, u32 buffer)
{
    if (driverType == kGFXDriverGLES2)
        GFXDeviceGLES2::DrawElements(*this, primitive, count,
                                     reinterpret_cast<const void *>(uintptr_t(offset)), buffer);
}
