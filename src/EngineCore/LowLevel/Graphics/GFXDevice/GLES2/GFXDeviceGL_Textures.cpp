// GL resource layer: textures of every format the engine uploads, and depth render buffers.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"

#include <cstring>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Applied.h"

namespace
{
// Compressed formats of the extensions, spelled out where gl2ext.h leaves them out.
const GLenum kCompressedDXT1 = 0x83F0;
const GLenum kCompressedDXT3 = 0x83F2;
const GLenum kCompressedDXT5 = 0x83F3;
const GLenum kCompressedPVRTC4RGB = 0x8C00;
const GLenum kCompressedPVRTC2RGB = 0x8C01;
const GLenum kCompressedPVRTC4RGBA = 0x8C02;
const GLenum kCompressedPVRTC2RGBA = 0x8C03;
const GLenum kCompressedETC1 = 0x8D64;
const GLenum kBGRA = 0x80E1;
const GLenum kDepthStencil = 0x84F9;
const GLenum kUnsignedInt248 = 0x84FA;

// How one texture format reaches GL: a plain upload (format, type and bytes per pixel),
// a compressed one (internal format) or a depth texture without data.
struct GLFormat
{
    // The kind picks the GL upload call in CreateTexture; kNone marks a format that cannot become
    // a texture.
    enum Kind
    {
        kNone,
        kPlain,
        kCompressed,
        kDepth,
    } kind;
    // Passed both as internal format and as pixel format for plain and depth textures, since
    // unextended ES 2 wants the two to be equal.
    GLenum format;
    GLenum type;
    // Stays 0 for compressed and depth formats, whose sizes do not come from a pixel count times a
    // whole number of bytes here.
    u32 bytesPerPixel;
};

GLFormat GetGLFormat(u8 format)
{
    switch (format)
    {
    case kPixelFormatRGB:
        return {GLFormat::kPlain, GL_RGB, GL_UNSIGNED_BYTE, 3};
    case kPixelFormatRGBA:
        return {GLFormat::kPlain, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case kPixelFormatBGRA:
        return {GLFormat::kPlain, kBGRA, GL_UNSIGNED_BYTE, 4};
    case kPixelFormatRGB565:
        return {GLFormat::kPlain, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case kPixelFormatDXT1:
        return {GLFormat::kCompressed, kCompressedDXT1, 0, 0};
    case kPixelFormatDXT3:
        return {GLFormat::kCompressed, kCompressedDXT3, 0, 0};
    case kPixelFormatDXT5:
        return {GLFormat::kCompressed, kCompressedDXT5, 0, 0};
    case kPixelFormatPVRTC2RGB:
        return {GLFormat::kCompressed, kCompressedPVRTC2RGB, 0, 0};
    case kPixelFormatPVRTC4RGB:
        return {GLFormat::kCompressed, kCompressedPVRTC4RGB, 0, 0};
    case kPixelFormatPVRTC2RGBA:
        return {GLFormat::kCompressed, kCompressedPVRTC2RGBA, 0, 0};
    case kPixelFormatPVRTC4RGBA:
        return {GLFormat::kCompressed, kCompressedPVRTC4RGBA, 0, 0};
    case kPixelFormatETC1:
        return {GLFormat::kCompressed, kCompressedETC1, 0, 0};
    // The three plain depth formats share one entry, so the depth size in the engine's format does
    // not reach GL.
    case kPixelFormatDepth32:
    case kPixelFormatDepth24:
    case kPixelFormatDepth16:
        return {GLFormat::kDepth, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0};
    case kPixelFormatDepth24Stencil8:
        return {GLFormat::kDepth, kDepthStencil, kUnsignedInt248, 0};
    default:
        return {GLFormat::kNone, 0, 0, 0};
    }
}

// PVRTC data never takes less than 32 bytes, and the thresholds are where the plain quotient first
// passes 32. At 4 bits a pixel, 8 x 8 = 64 pixels give 32 bytes and 16 x 8 = 128 give 64; at 2
// bits, 16 x 8 gives 32 and 16 x 16 gives 64.
u64 PVRTCLevelBytes(u32 width, u32 height, bool twoBitsPerPixel)
{
    const u64 pixels = (u64)width * height;
    if (twoBitsPerPixel)
        return pixels < 132 ? 32 : pixels / 4;
    return pixels < 66 ? 32 : pixels / 2;
}

// GL errors left by earlier calls are not this call's.
void ClearErrors()
{
    // GL may hold several error flags and each call returns and clears one, hence the loop.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}
} // namespace

namespace GFXDeviceGL
{
// The bytes one mip level takes in the engine's data, which CreateTexture uses to step from level
// to level. Depth and unknown formats give 0.
u64 GetLevelBytes(u8 format, u32 width, u32 height)
{
    switch (format)
    {
    // ETC1 shares the DXT1 case because both store a 4 x 4 block in 8 bytes; DXT3 and DXT5 take
    // 16.
    case kPixelFormatDXT1:
    case kPixelFormatETC1:
        return ImageUtils::GetDXTDataSize(width, height, 8);
    case kPixelFormatDXT3:
    case kPixelFormatDXT5:
        return ImageUtils::GetDXTDataSize(width, height, 16);
    case kPixelFormatPVRTC2RGB:
    case kPixelFormatPVRTC2RGBA:
        return PVRTCLevelBytes(width, height, true);
    case kPixelFormatPVRTC4RGB:
    case kPixelFormatPVRTC4RGBA:
        return PVRTCLevelBytes(width, height, false);
    default:
    {
        const GLFormat gl = GetGLFormat(format);
        // Widened before multiplying so that large sizes do not overflow 32 bits. RGB565 at 4 x 2
        // gives 4 * 2 * 2 = 16 bytes.
        return gl.kind == GLFormat::kPlain ? (u64)width * height * gl.bytesPerPixel : 0;
    }
    }
}

bool IsTextureFormat(u8 format)
{
    return GetGLFormat(format).kind != GLFormat::kNone;
}

bool IsDepthFormat(u8 format)
{
    return GetGLFormat(format).kind == GLFormat::kDepth;
}

// Expects the levels one after another in pixels, largest first, with no gaps. Returns 0 on
// failure; on success the new texture stays bound to unit 0.
u32 CreateTexture(u8 format, u32 width, u32 height, u32 levels, const void *pixels)
{
    const GLFormat gl = GetGLFormat(format);
    if (gl.kind == GLFormat::kNone || !width || !height || !levels)
        return 0;
    // Errors are cleared first so that the single check at the end speaks for this function's
    // calls alone.
    ClearErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name)
        return 0;
    // The draws' record of unit 0 no longer holds.
    GFXDeviceGLES2::ForgetTextureBindings();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    // The engine's levels are tightly packed rows, whatever their width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const u8 *data = static_cast<const u8 *>(pixels);
    for (u32 level = 0; level < levels; ++level)
    {
        // Each level halves the size but never goes below 1, as GL requires: 8 x 2 with four
        // levels gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        const u32 w = width >> level ? width >> level : 1;
        const u32 h = height >> level ? height >> level : 1;
        const u64 bytes = GetLevelBytes(format, w, h);
        switch (gl.kind)
        {
        case GLFormat::kPlain:
            glTexImage2D(GL_TEXTURE_2D, (GLint)level, (GLint)gl.format, (GLsizei)w, (GLsizei)h, 0, gl.format,
                         gl.type, data);
            break;
        case GLFormat::kCompressed:
            glCompressedTexImage2D(GL_TEXTURE_2D, (GLint)level, gl.format, (GLsizei)w, (GLsizei)h, 0,
                                   (GLsizei)bytes, data);
            break;
        default:
            // Depth textures only get storage; the caller's pixels are not read, and the level
            // size of 0 leaves data where it is.
            glTexImage2D(GL_TEXTURE_2D, (GLint)level, (GLint)gl.format, (GLsizei)w, (GLsizei)h, 0, gl.format,
                         gl.type, nullptr);
            break;
        }
        // A null pointer stays null through all levels, so plain formats get storage without
        // defined contents.
        if (data)
            data += bytes;
    }
    // GL's default minifying filter needs a full mip chain, and a texture with one level would be
    // incomplete under it. The mipmap filter is therefore set only when there are more levels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // ES 2 samples textures whose sides are not powers of two only with clamping to the edge; the
    // default is repeat.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL keeps an error flag until it is read, so one check after the loop catches a failure at
    // any level. The whole texture is then dropped rather than returned half filled.
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

// Replaces a rectangle of one level in an existing texture. Only the three formats with 8 bits a
// channel are taken, and the rows must be tightly packed. A rectangle outside the level raises a
// GL error, which comes back as false.
bool UpdateTexture(u32 name, s32 level, u32 x, u32 y, u32 width, u32 height, const void *pixels, u8 format)
{
    if (!name || !pixels)
        return false;
    GLenum glFormat;
    switch (format)
    {
    case kPixelFormatRGB:
        glFormat = GL_RGB;
        break;
    case kPixelFormatRGBA:
        glFormat = GL_RGBA;
        break;
    case kPixelFormatBGRA:
        glFormat = kBGRA;
        break;
    default:
        return false;
    }
    ClearErrors();
    // The draws' record of unit 0 no longer holds.
    GFXDeviceGLES2::ForgetTextureBindings();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A negative level means the base level.
    glTexSubImage2D(GL_TEXTURE_2D, level < 0 ? 0 : level, (GLint)x, (GLint)y, (GLsizei)width, (GLsizei)height,
                    glFormat, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}

void DestroyTexture(u32 name)
{
    const GLuint texture = name;
    // Its name may come back for another texture.
    GFXDeviceGLES2::ForgetTextureBindings();
    if (texture)
        glDeleteTextures(1, &texture);
}

u32 CreateRenderBuffer(u32 width, u32 height)
{
    ClearErrors();
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    if (!name)
        return 0;
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, (GLsizei)width, (GLsizei)height);
    // Unbinding does not clear an error from the storage call, so the check below still sees it.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glGetError() != GL_NO_ERROR)
    {
        glDeleteRenderbuffers(1, &name);
        return 0;
    }
    return name;
}

void DestroyRenderBuffer(u32 name)
{
    const GLuint buffer = name;
    if (buffer)
        glDeleteRenderbuffers(1, &buffer);
}

// Searches the context's extension string for the name as a substring; gives false when GL returns
// no string or the name is null.
bool HasExtension(const char *name)
{
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    return extensions && name && std::strstr(extensions, name) != nullptr;
}
} // namespace GFXDeviceGL
