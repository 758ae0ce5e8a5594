// GLES2 back end: capability query and report, clear, flush and finish; the window, the
// present and the current context in GFXDeviceGLES2_Window.cpp, buffers in
// GFXDeviceGLES2_Buffers.cpp, textures in the GL resource layer.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Applied.h"

namespace GFXDeviceGLES2
{
namespace
{
const char *const kSeparator = "--------------------------------------------";
// Equal to kSamplerCount, the number of sampler uniforms a program text may declare.
const u32 kMaxTextureUnits = 8;

// GL leaves the value untouched when it rejects a name, so an unsupported query reads as 0.
s32 GetInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A negative answer becomes 0 instead of wrapping to a huge unsigned limit.
u32 GetCount(GLenum name)
{
    const s32 value = GetInteger(name);
    return value > 0 ? u32(value) : 0;
}

// Clamped before narrowing, since a plain cast to u8 would turn 256 into 0.
u8 GetBits(GLenum name)
{
    const s32 value = GetInteger(name);
    return u8(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Null when GL has no such text or no context is current, so callers must handle null.
const char *GetText(GLenum name)
{
    return reinterpret_cast<const char *>(glGetString(name));
}

// At most 63 characters of the text, always terminated; empty without a text.
void CopyName(char (&out)[64], const char *text)
{
    // strncpy writes no terminator when the text has 63 characters or more; the last byte, zeroed
    // here and never overwritten, provides it.
    std::memset(out, 0, sizeof(out));
    if (text)
        std::strncpy(out, text, sizeof(out) - 1);
}

u32 CapUnits(u32 units)
{
    return units < kMaxTextureUnits ? units : kMaxTextureUnits;
}

// Every space-separated extension name, skipping names too long to be real.
void ReportExtensions(const char *extensions)
{
    const char *p = extensions;
    // Handles a null text as well as the end of the list.
    while (p && *p)
    {
        while (*p == ' ')
            ++p;
        const char *end = p;
        while (*end && *end != ' ')
            ++end;
        // Trailing spaces leave p on the NUL, which gives length 0 and no log line.
        const size_t length = size_t(end - p);
        // The name is not terminated inside the list, so the precision bounds the print.
        if (length >= 1 && length <= 127)
            Log::MessageF(kLogRendering, "    %.*s", int(length), p);
        p = end;
    }
}
} // namespace

// Needs a current context, and the order matters: the vendor code is set before the fields chosen
// by vendor, and the extension flags before the limits and features that depend on them. Returns
// true on every path; a query GL refuses shows up as 0 in the record.
bool InitCaps(GFXDeviceCaps &caps)
{
    // maxAnisotropy is written only when its extension exists, so a fresh record keeps a value
    // from an earlier call from surviving.
    caps = GFXDeviceCaps();
    // GL answers the bit queries for the framebuffer bound at this moment, so the window surface
    // must be the one bound to get the surface's depths.
    caps.colorBitsRed = GetBits(GL_RED_BITS);
    caps.colorBitsGreen = GetBits(GL_GREEN_BITS);
    caps.colorBitsBlue = GetBits(GL_BLUE_BITS);
    caps.colorBitsAlpha = GetBits(GL_ALPHA_BITS);
    caps.depthBits = GetBits(GL_DEPTH_BITS);
    caps.stencilBits = GetBits(GL_STENCIL_BITS);
    Log::MessageF(kLogRendering, "Surface R bits : %d", caps.colorBitsRed);
    Log::MessageF(kLogRendering, "Surface G bits : %d", caps.colorBitsGreen);
    Log::MessageF(kLogRendering, "Surface B bits : %d", caps.colorBitsBlue);
    Log::MessageF(kLogRendering, "Surface A bits : %d", caps.colorBitsAlpha);
    Log::MessageF(kLogRendering, "Surface Z bits : %d", caps.depthBits);
    Log::MessageF(kLogRendering, "Surface S bits : %d", caps.stencilBits);
    caps.hasStencil = caps.stencilBits > 0;

    const char *vendor = GetText(GL_VENDOR);
    const char *renderer = GetText(GL_RENDERER);
    const char *version = GetText(GL_VERSION);
    const char *language = GetText(GL_SHADING_LANGUAGE_VERSION);
    Log::Message(kLogRendering, kSeparator);
    Log::MessageF(kLogRendering, "GPU Vendor : %s", vendor ? vendor : "");
    // An absent or unknown vendor gives 0, which takes the default side of each vendor choice
    // below: no streamed buffers, depth-only framebuffers allowed, no depth offset bias.
    caps.gpuVendor = GetVendorCode(vendor);
    CopyName(caps.deviceName, renderer);
    Log::MessageF(kLogRendering, "GPU Device : %s", caps.deviceName);
    CopyName(caps.driverName, version);
    Log::MessageF(kLogRendering, "GPU Driver : %s", caps.driverName);
    Log::MessageF(kLogRendering, "GPU Language : %s", language ? language : "");

    // The feature bytes: extensions, what the vendor decides, and the constants of GLES2.
    caps.hasAnisotropicFiltering = GFXDeviceGL::HasExtension("GL_EXT_texture_filter_anisotropic");
    // Either the one extension that covers the whole DXT family, or all three separate ones; DXT1
    // support alone leaves this off.
    caps.hasS3TC = GFXDeviceGL::HasExtension("GL_EXT_texture_compression_s3tc") ||
                   (GFXDeviceGL::HasExtension("GL_EXT_texture_compression_dxt1") &&
                    GFXDeviceGL::HasExtension("GL_CHROMIUM_texture_compression_dxt3") &&
                    GFXDeviceGL::HasExtension("GL_CHROMIUM_texture_compression_dxt5"));
    caps.hasPVRTC = GFXDeviceGL::HasExtension("GL_IMG_texture_compression_pvrtc");
    caps.hasETC1 = GFXDeviceGL::HasExtension("GL_OES_compressed_ETC1_RGB8_texture");
    caps.hasPalettedTextures = GFXDeviceGL::HasExtension("GL_OES_compressed_paletted_texture");
    caps.hasBGRA8888 = GFXDeviceGL::HasExtension("GL_EXT_texture_format_BGRA8888") ||
                       GFXDeviceGL::HasExtension("GL_IMG_texture_format_BGRA8888");
    caps.hasDepthTextures = GFXDeviceGL::HasExtension("GL_OES_depth_texture") ||
                            GFXDeviceGL::HasExtension("GL_GOOGLE_depth_texture");
    caps.hasPackedDepthStencil = GFXDeviceGL::HasExtension("GL_OES_packed_depth_stencil");
    caps.hasStaticVertexBuffers = 1;
    caps.hasStaticIndexBuffers = 1;
    // Streamed buffers are only worth it on the drivers that handle orphaning well;
    // elsewhere a dynamic buffer draws from its client copy.
    const bool streams = caps.gpuVendor == kVendorNVIDIA || caps.gpuVendor == kVendorBroadcom;
    caps.hasDynamicVertexBuffers = streams;
    caps.hasDynamicIndexBuffers = streams;
    caps.hasFixedFunction = 0;
    caps.hasFramebuffers = 1;
    caps.hasQuadPrimitive = 0;
    caps.hasOcclusionQueries = 0;
    caps.canSuspendRendering = 0;
    caps.useAlternativeVertexFormats = 0;
    caps.vertexPrograms = 1;
    caps.fragmentPrograms = 1;
    caps.linkedPrograms = 1;
    caps.noGpuSkinning = 1;
    caps.hasRectangleTextures = 0;
    caps.programLimitC = 20;
    caps.queryFramebufferBinding = 1;
    caps.hasProjectorPasses = 1;
    caps.hasOffscreenRendering = 1;
    caps.hasDepthOnlyFramebuffers = caps.gpuVendor != kVendorNVIDIA;
    caps.hasHardwareRendering = 1;
    caps.hasFilterTargetFormatA = 0;
    caps.hasFilterTargetFormatB = 1;
    // Follows the depth texture flag, so it must come after that flag is set.
    caps.hasShadowMaps = caps.hasDepthTextures;

    // The limits.
    caps.maxTextureUnits = CapUnits(GetCount(GL_MAX_TEXTURE_IMAGE_UNITS));
    // Copies the capped fragment unit count and does not query GL's combined limit: a GPU
    // reporting 16 fragment units gets 8 in both fields.
    caps.maxCombinedTextureUnits = caps.maxTextureUnits;
    caps.maxTextureSize = GetCount(GL_MAX_TEXTURE_SIZE);
    caps.maxVertexUniforms = GetCount(GL_MAX_VERTEX_UNIFORM_VECTORS);
    caps.maxFragmentUniforms = GetCount(GL_MAX_FRAGMENT_UNIFORM_VECTORS);
    caps.maxVertexAttributes = GetCount(GL_MAX_VERTEX_ATTRIBS);
    GLfloat range[2] = {0.0f, 0.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    caps.minLineWidth = range[0];
    caps.maxLineWidth = range[1];
    // Zeroed again so that a refused query gives point size 0 and not the line widths left from
    // above.
    range[0] = range[1] = 0.0f;
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    // The fraction is dropped, so 63.5 becomes 63. The test keeps a negative float away from the
    // unsigned cast, whose result would be undefined.
    caps.maxPointSize = range[1] > 0.0f ? u32(range[1]) : 0;
    caps.maxMipmapBias = 0.0f;
    // The enum belongs to the extension; asking without it would raise a GL error.
    if (caps.hasAnisotropicFiltering)
        caps.maxAnisotropy = GetCount(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    caps.depthOffsetBias =
        (caps.gpuVendor == kVendorImagination || caps.gpuVendor == kVendorARM) ? 0.005f : 0.0f;

    Log::Message(kLogRendering, kSeparator);
    Log::MessageF(kLogRendering, "GPU Max Texture Units............... : %d", int(caps.maxTextureUnits));
    Log::MessageF(kLogRendering, "GPU Max Texture Size................ : %d", int(caps.maxTextureSize));
    Log::MessageF(kLogRendering, "GPU Max Texture Anisotropy.......... : %d", int(caps.maxAnisotropy));
    Log::MessageF(kLogRendering, "GPU Max Point Size.................. : %d", int(caps.maxPointSize));
    Log::MessageF(kLogRendering, "GPU Min Line Width.................. : %.2f", double(caps.minLineWidth));
    Log::MessageF(kLogRendering, "GPU Max Line Width.................. : %.2f", double(caps.maxLineWidth));
    Log::Message(kLogRendering, kSeparator);
    Log::MessageF(kLogRendering, "GPU Max Vertex Shader Uniforms...... : %d", int(caps.maxVertexUniforms));
    Log::MessageF(kLogRendering, "GPU Max Vertex Shader Attributes.... : %d", int(caps.maxVertexAttributes));
    Log::MessageF(kLogRendering, "GPU Max Fragment Shader Uniforms.... : %d", int(caps.maxFragmentUniforms));
    Log::MessageF(kLogRendering, "GPU Max Shader Varying Vectors...... : %d",
                  int(GetCount(GL_MAX_VARYING_VECTORS)));
    Log::Message(kLogRendering, kSeparator);
    Log::Message(kLogRendering, "GLES2 Extensions :");
    ReportExtensions(GetText(GL_EXTENSIONS));
    Log::Message(kLogRendering, kSeparator);
    return true;
}

// glClear obeys the write masks and the scissor, so both are set first. Nothing is restored
// afterwards: the masks, viewport, scissor and clear values stay in GL, and the caller's record of
// GL state has to allow for that.
void Clear(const ClearRequest &request)
{
    GLbitfield mask = 0;
    if (request.color)
    {
        // Channels passed as false keep their stored values, so a clear with alpha false leaves
        // the destination alpha alone.
        glColorMask(request.red, request.green, request.blue, request.alpha);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (request.depth)
    {
        // If an earlier draw turned depth writes off, the depth clear would otherwise do nothing.
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (request.stencil)
    {
        // Opens all stencil bits, since a narrower mask left by a draw would clear only part of
        // each value.
        glStencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The viewport does not limit glClear; it is set for what follows. The scissor below is what
    // confines the clear.
    glViewport(request.viewport[0], request.viewport[1], request.viewport[2], request.viewport[3]);
    glScissor(request.scissor[0], request.scissor[1], request.scissor[2], request.scissor[3]);
    // Without the test enabled the rectangle is ignored and the whole framebuffer is cleared.
    glEnable(GL_SCISSOR_TEST);
    // Red is in the top byte: 0xFF8000FF gives red 1.0, green 128/255 or about 0.5, blue 0 and
    // alpha 1.0.
    const u32 rgba = request.rgba;
    glClearColor(((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                 ((rgba >> 8) & 0xFF) / 255.0f, (rgba & 0xFF) / 255.0f);
    // Depth goes to the far end of the range and stencil to 0; either matters only when its bit is
    // in the mask.
    glClearDepthf(1.0f);
    glClearStencil(0);
    glClear(mask);
}

// Submits the queued commands without waiting for them, unlike Finish.
void Flush()
{
    glFlush();
}

void Finish()
{
    glFinish();
}

// A shader still attached to a program is only marked here; GL frees it once it is detached or the
// program is deleted. Name 0 is ignored.
void DeleteShader(u32 shader)
{
    glDeleteShader(shader);
}

void DeleteProgram(u32 program)
{
    // GL may give the freed name to a later program. Values still recorded under it would pass for
    // already sent, and the new program's uniforms could be skipped.
    ForgetUniformValues(program);
    glDeleteProgram(program);
}
} // namespace GFXDeviceGLES2
