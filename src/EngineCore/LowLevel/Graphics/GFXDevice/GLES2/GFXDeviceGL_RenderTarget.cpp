// GL resource layer: reading the bound framebuffer back and copying it into textures.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Applied.h"

namespace
{
const GLenum kBGRA = 0x80E1;
// RGB is read as RGBA in bands of this many bytes and packed.
constexpr u32 kBandBytes = 256 * 1024;

void ClearErrors()
{
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

bool Read(s32 x, s32 y, u32 width, u32 height, GLenum format, u8 *out)
{
    ClearErrors();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, (GLsizei)width, (GLsizei)height, format, GL_UNSIGNED_BYTE, out);
    return glGetError() == GL_NO_ERROR;
}

// Mesa refuses GL_RGB reads of an RGBA framebuffer: the rows come as RGBA and lose alpha.
bool ReadRGB(s32 x, s32 y, u32 width, u32 height, u8 *out)
{
    const u32 rowBytes = width * 4;
    const u32 bandRows = rowBytes >= kBandBytes ? 1 : kBandBytes / rowBytes;
    const u32 scratchRows = bandRows < height ? bandRows : height;
    const u32 scratchBytes = scratchRows * rowBytes;
    u8 *scratch = static_cast<u8 *>(Memory::Alloc(scratchBytes, kMemTextures, __FILE__, __LINE__));
    if (!scratch)
        return false;
    bool read = true;
    for (u32 row = 0; read && row < height; row += scratchRows)
    {
        const u32 rows = height - row < scratchRows ? height - row : scratchRows;
        read = Read(x, y + (s32)row, width, rows, GL_RGBA, scratch);
        const u8 *source = scratch;
        u8 *target = out + u64(row) * width * 3;
        for (u32 i = 0, pixels = rows * width; read && i < pixels; ++i, source += 4, target += 3)
        {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
        }
    }
    Memory::Free(scratch, scratchBytes);
    return read;
}
} // namespace

namespace GFXDeviceGL
{
bool ReadPixels(s32 x, s32 y, u32 width, u32 height, u8 format, u8 *out)
{
    switch (format)
    {
    case kReadRGB:
        return ReadRGB(x, y, width, height, out);
    case kReadRGBA:
        return Read(x, y, width, height, GL_RGBA, out);
    case kReadBGRA:
    {
        if (Read(x, y, width, height, kBGRA, out))
            return true;
        // Without the BGRA read extension: RGBA with red and blue swapped.
        if (!Read(x, y, width, height, GL_RGBA, out))
            return false;
        for (u64 i = 0, pixels = u64(width) * height; i < pixels; ++i, out += 4)
        {
            const u8 red = out[0];
            out[0] = out[2];
            out[2] = red;
        }
        return true;
    }
    default:
        return false;
    }
}

bool CopyToTexture(u32 texture, bool wholeImage, bool alpha, u32 width, u32 height)
{
    ClearErrors();
    // The draws' record of unit 0 no longer holds.
    GFXDeviceGLES2::ForgetTextureBindings();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (wholeImage)
        glCopyTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA : GL_RGB, 0, 0, (GLsizei)width, (GLsizei)height,
                         0);
    else
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, (GLsizei)width, (GLsizei)height);
    return glGetError() == GL_NO_ERROR;
}
} // namespace GFXDeviceGL
