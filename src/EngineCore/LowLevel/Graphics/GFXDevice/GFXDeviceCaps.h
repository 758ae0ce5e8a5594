// GFXDeviceCaps: the driver types of the graphics device and what its back end reports of
// the GPU, shared by the device, its render-state cache and the back ends.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The back ends the device dispatches to. Only GLES2 (over the GL resource layer) runs on
// this platform; the reserved types keep their numbers because settings and rules are
// written for them: the client forces fail-safe rendering on type 4, and the shadow rules
// of types 1, 4 and 7 follow the limits of their back ends. An operation of a type without
// a back end does nothing and answers 0, false, null or its first argument.
enum GFXDriverType : u32
{
    kGFXDriverNone = 0,
    kGFXDriverReserved1 = 1,
    kGFXDriverGL = 2,
    kGFXDriverGLES2 = 3,
    kGFXDriverReserved4 = 4,
    kGFXDriverReserved5 = 5,
    kGFXDriverReserved6 = 6,
    kGFXDriverReserved7 = 7,
    kGFXDriverReserved10 = 10,
};

// What the back end reports at Init; cleared first, so a back end sets only what it has.
// Tests set fields to stand for devices this one is not.
struct GFXDeviceCaps
{
    u32 gpuVendor = 0;
    // Texture units the render-state cache visits, at most 8.
    u32 maxTextureUnits = 0;
    u8 stencilBits = 0;
    u8 hasStencil = 0;
    f32 minLineWidth = 0.0f;
    f32 maxLineWidth = 0.0f;
    u8 hasAnisotropicFiltering = 0;
    u32 maxAnisotropy = 0;
    // The mipmap bias stays within [-maxMipmapBias, maxMipmapBias].
    f32 maxMipmapBias = 0.0f;
    // Rendering can be suspended by the rendering option (never on GLES2).
    u8 canSuspendRendering = 0;
    // Quads are a primitive of their own (else two triangles of six vertices).
    u8 hasQuadPrimitive = 0;
    // The dynamic buffers take the texture-coordinate-first layouts.
    u8 useAlternativeVertexFormats = 0;
    // Each draw reads one vertex stream, so mesh instances merge their colour and lightmap
    // streams into the subset's vertices (never on GLES2).
    u8 drawsFromMergedStream = 0;
    // A second texture-coordinate set reaches the programs (lightmaps use it).
    u8 hasSecondTexCoordSet = 0;
    // Vertex colour bytes are blue, green, red, alpha (never on GLES2).
    u8 hasBGRColorBytes = 0;
    u8 hasOcclusionQueries = 0;
    // The viewport's y axis runs top-down.
    u8 flipViewportY = 0;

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
    // Binding a framebuffer first reads the binding it replaces (else it returns to 0).
    u8 queryFramebufferBinding = 0;
    // Uniform vectors a vertex program may use; sizes the generated skinning palette.
    u32 maxVertexUniforms = 0;
    // Vertex and fragment programs exist: without them every program key is 0.
    u8 vertexPrograms = 0;
    u8 fragmentPrograms = 0;

    // The window surface's bits per channel, depth and stencil.
    u8 colorBitsRed = 0;
    u8 colorBitsGreen = 0;
    u8 colorBitsBlue = 0;
    u8 colorBitsAlpha = 0;
    u8 depthBits = 0;
    // GL_RENDERER and GL_VERSION, always terminated.
    char deviceName[64] = {};
    char driverName[64] = {};
    u32 maxCombinedTextureUnits = 0;
    u32 maxFragmentUniforms = 0;
    u32 maxVertexAttributes = 0;
    u32 maxPointSize = 0;
    u8 hasPalettedTextures = 0;
    u8 hasPackedDepthStencil = 0;
    // Buffer objects of usage 0 (static) and 1 (dynamic); without them a buffer keeps its
    // data in client memory.
    u8 hasStaticVertexBuffers = 0;
    u8 hasStaticIndexBuffers = 0;
    u8 hasDynamicVertexBuffers = 0;
    u8 hasDynamicIndexBuffers = 0;
    // Every draw path takes its programmable branch without fixed-function rendering.
    u8 hasFixedFunction = 0;
    // A draw needs a linked vertex-and-fragment program.
    u8 linkedPrograms = 0;
    // Skinned meshes are skinned on the CPU.
    u8 noGpuSkinning = 0;
    u8 hasRectangleTextures = 0;
    // Fixed-function texture combiners and their operations.
    u8 hasTextureCombiners = 0;
    u8 hasStageOperation = 0;
    u8 hasTextureAdd = 0;
    u8 hasTextureCrossbar = 0;
    u8 hasBumpEnvMap = 0;
    // Program size limits the hand-written programs test.
    u32 programLimitA = 0;
    u32 programLimitB = 0;
    u32 programLimitC = 0;
    // Added to the depth offset of the projected passes on GPUs that need it.
    f32 depthOffsetBias = 0.0f;
    // The lit-geometry draw may add its projector passes.
    u8 hasProjectorPasses = 0;

    // Dynamic shadows: offscreen passes at all; a framebuffer of a depth texture alone (else
    // every shadow map also gets a colour texture); offscreen passes disturb the main
    // target's back buffer; the value of the shadow-pass byte while casters draw; no 5%
    // widening of the cascade extents; the two texture capabilities of which soft shadows
    // need one (none on GLES2).
    u8 hasOffscreenRendering = 0;
    u8 hasDepthOnlyFramebuffers = 0;
    u8 offscreenDisturbsBackBuffer = 0;
    u8 shadowPassValue = 0;
    u8 noCascadeMargin = 0;
    u8 hasSoftShadowTexturesA = 0;
    u8 hasSoftShadowTexturesB = 0;

    // What scripts ask of the GPU (system.getGPUCapability) beside the fields above:
    // rendering in hardware, the two render-target formats the post-effect filters can draw
    // into (either serves), and shadow maps.
    u8 hasHardwareRendering = 0;
    u8 hasFilterTargetFormatA = 0;
    u8 hasFilterTargetFormatB = 0;
    u8 hasShadowMaps = 0;
};
