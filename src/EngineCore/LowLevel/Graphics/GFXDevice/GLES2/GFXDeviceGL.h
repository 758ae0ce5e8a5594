// The GL resource layer: texture and render-buffer objects on the current OpenGL ES 2.0 context.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Names are GL object names, 0 meaning none. The device checks sizes, level counts and
// formats before it calls these; they only make the GL objects and report GL's refusals.
namespace GFXDeviceGL
{
// Bytes of one mip level of a texture format at that size: block-rounded for DXT and
// ETC1, at least 32 for PVRTC, 0 for the depth formats (they take no data) and for a
// format no texture can have.
u64 GetLevelBytes(u8 format, u32 width, u32 height);
// Whether a texture of that format can be made at all (with data for the colour and
// compressed formats, without for the depth ones).
bool IsTextureFormat(u8 format);
bool IsDepthFormat(u8 format);

// A texture bound on unit 0 with every level uploaded from consecutive data (null: no
// data), nearest filtering and clamped edges; 0 when GL refuses.
u32 CreateTexture(u8 format, u32 width, u32 height, u32 levels, const void *pixels);
// Replaces a rectangle of one level from tightly packed pixels of format 1, 3 or 5.
bool UpdateTexture(u32 name, s32 level, u32 x, u32 y, u32 width, u32 height, const void *pixels, u8 format);
void DestroyTexture(u32 name);
// A 16-bit depth render buffer; 0 when GL refuses.
u32 CreateRenderBuffer(u32 width, u32 height);
void DestroyRenderBuffer(u32 name);

// Framebuffer objects (GFXDeviceGL_Framebuffers.cpp): the binding, creation, attachments
// on the bound framebuffer, and its completeness, false with the status's warning logged.
u32 GetFramebufferBinding();
void BindFramebuffer(u32 name);
u32 GenFramebuffer();
void DeleteFramebuffer(u32 name);
void AttachColorTexture(u32 texture);
void AttachDepthTexture(u32 texture);
void AttachDepthRenderBuffer(u32 renderBuffer);
bool CheckFramebuffer();

// Pixel formats of a read-back (those of GFXPixelBuffer).
enum ReadFormat : u8
{
    kReadRGB = 1,
    kReadRGBA = 2,
    kReadBGRA = 4,
};
// Reads a rectangle of the bound framebuffer, rows bottom-up and tightly packed, into
// `out` (3 or 4 bytes a pixel); false when GL reports an error (GFXDeviceGL_RenderTarget.cpp).
bool ReadPixels(s32 x, s32 y, u32 width, u32 height, u8 format, u8 *out);
// Copies the lower-left corner of the bound framebuffer into level 0 of the texture: its
// whole image (GL_RGBA or GL_RGB) or the rectangle; false when GL reports an error.
bool CopyToTexture(u32 texture, bool wholeImage, bool alpha, u32 width, u32 height);

// Whether GL_EXTENSIONS holds the name (a substring match, as the tablet's drivers were
// tested); false without either text.
bool HasExtension(const char *name);
} // namespace GFXDeviceGL
