// The GLES2 back end of the graphics device: the GL and EGL calls the device and its
// render-state cache make.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXDeviceState;
class PlatformWindow;
struct GFXDeviceCaps;

namespace GFXDeviceGLES2
{
// Where the window creation stores each handle as soon as it exists (the render target's
// screen handles, its cache's EGL handles and size), so that the target's teardown finds
// everything that was made. The screen context is the PlatformWindow.
struct WindowSlots
{
    void **screenContext;
    void **screenWindow;
    void **screenDisplay;
    void **eglDisplay;
    void **eglContext;
    void **eglSurface;
    void **eglFrameFence;
    u16 *width;
    u16 *height;
};
// Screen context, event requests, EGL display, config and context, the window of the
// display size and its surface (GFXDeviceGLES2_Window.cpp). False, after the one warning of
// the step that failed, with what was made left in the slots.
bool OpenWindow(const WindowSlots &slots);
// The teardown: the frame fence, the EGL objects and the display, the thread's EGL state,
// then the window, then the screen context; the slots are cleared. On an abandoned display
// the EGL objects are left as they are.
void CloseWindow(const WindowSlots &slots);
// Lets go of the surface, the context staying current (the window was destroyed).
void DropSurface(void *display, void *context);
// The native connection under the display broke: no EGL call is made on it again (no
// present, make-current or teardown); what was made on it stays until the process ends.
void AbandonDisplay(void *display);
// GPU vendor codes the back end tells apart.
const u32 kVendorAMD = 2;
const u32 kVendorNVIDIA = 7;
const u32 kVendorImagination = 10;
const u32 kVendorBroadcom = 13;
const u32 kVendorARM = 14;
// Clears the record, fills it from the current context and reports it on the rendering
// channel: surface bits, the GL texts, the limits and every extension.
bool InitCaps(GFXDeviceCaps &caps);
// One clear of the current render-state cache: its viewport and scissor {x, y, width,
// height}, the colour 0xRRGGBBAA, the buffers and the colour channels written.
struct ClearRequest
{
    s32 viewport[4];
    s32 scissor[4];
    u32 rgba;
    bool color, depth, stencil;
    bool red, green, blue, alpha;
};
// Sets the viewport, the scissor (test on) and the write masks the request needs, then
// clears.
void Clear(const ClearRequest &request);
// Presents the surface with the window's pacing, then keeps the driver at most two frames
// ahead: a fence is left behind the frame just presented (in *frameFence) and the one left
// behind the frame before is waited for, so the next frame starts only once the frame before
// last is drawn. Where the display has no fences each frame is finished at its present.
// False when nothing was presented.
bool SwapBuffers(PlatformWindow *window, void *display, void *surface, void **frameFence);
// eglSwapInterval on the display, and the window's own pacing.
bool SetSwapInterval(PlatformWindow *window, void *display, u32 interval);
void Flush();
// Waits until everything sent to the current context is drawn.
void Finish();
// Makes the context current on this thread, drawing into the surface (into none once the
// window was destroyed); false without a display or when EGL refuses.
bool MakeCurrent(PlatformWindow *window, void *display, void *surface, void *context);
// Leaves this thread without a current context (unless that context's display was
// abandoned).
void ReleaseCurrent();

// Buffer objects on the current context (GFXDeviceGLES2_Buffers.cpp). Create makes an
// array (vertex) or element array (index) buffer of `bytes` undefined bytes, streamed for
// usage 1 and static otherwise; false, with *name 0, when GL refuses (the device first
// checks that this GPU has buffer objects of that usage). Update writes a range, first orphaning the whole
// buffer when `discard` is set; false for a null name or data. Destroy deletes and zeroes the name.
bool CreateVertexBuffer(u32 *name, u32 bytes, u8 usage);
bool CreateIndexBuffer(u32 *name, u32 bytes, u8 usage);
bool UpdateVertexBuffer(u32 name, u32 offset, u32 bytes, const void *data, bool discard);
bool UpdateIndexBuffer(u32 name, u32 offset, u32 bytes, const void *data, bool discard);
void DestroyVertexBuffer(u32 *name);
void DestroyIndexBuffer(u32 *name);
// The GPU vendor code of a GL_VENDOR text (0 when unknown or absent).
u32 GetVendorCode(const char *vendor);

// Textures and render buffers are the GL resource layer's (GFXDeviceGL.h).

// The render-state cache to GL (GFXDeviceGLES2_Apply.cpp): the states whose dirty bits are
// set, then, with a linked program bound, the program, each texture unit's texture and the
// sampler uniform of each unit with the unit's wrap and filter values, each only when the
// context or program does not hold it already. Stencil states reach
// GL only on a surface with stencil bits.
void Apply(GFXDeviceState &cache);
// Points each attribute location at its stream (a GL buffer, else client memory) and enables
// it, turning off the arrays of earlier draws this one does not read; pointers and arrays GL
// already holds are not sent again. Disable turns off, after the draw, the arrays read from
// client memory; those read from buffers stay on for the next draw.
void EnableAttributes(const GFXDeviceState &cache);
void DisableAttributes(const GFXDeviceState &cache);
// Draws of primitive type 0 triangles, 1 strip, 2 fan, 3 lines, 4 line strip (others draw
// nothing) with the cache's linked program, its streams and its uniforms: vertices from
// `first`, or 16-bit indices from memory (buffer 0) or at a byte offset of a GL element
// buffer. Nothing without a program and its uniform tables.
void DrawArrays(GFXDeviceState &cache, u8 primitive, u32 first, u32 count);
void DrawElements(GFXDeviceState &cache, u8 primitive, u32 count, const void *indices, u32 buffer);

// Programs and shaders of the program caches (GFXDeviceGLES2_VertexPrograms.cpp,
// _FragmentPrograms.cpp, _LinkedPrograms.cpp). Compile makes a shader object of one GLSL ES
// text: its name, or 0 after the compiler's log (when it has one) was reported; `report`
// false keeps the log quiet.
u32 CompileShader(bool fragment, const char *text, bool report = true);
void DeleteShader(u32 shader);
void DeleteProgram(u32 program);

// The uniform names every program text may declare: vertex uniforms, fragment uniforms and
// the samplers of the texture units, each name's index its place in the table.
const u32 kVertexUniformCount = 73;
const u32 kFragmentUniformCount = 143;
const u32 kSamplerCount = 8;
const char *GetVertexUniformName(u32 index);
const char *GetFragmentUniformName(u32 index);
const char *GetSamplerName(u32 index);

// Links the two shaders with the attribute locations of a generic program (all nine) or a
// special one (position, normal, colour and the two coordinate sets); 0 when GL refuses,
// after its log was reported when `reportFailure` is set.
u32 LinkProgram(u32 vertexShader, u32 fragmentShader, bool special, bool reportFailure);
// The uniform locations of a linked program by the three tables, and its active uniforms.
void GetUniformLocations(u32 program, s32 *vertex, s32 *fragment, s32 *samplers);
u32 GetActiveUniformCount(u32 program);
// The cache's uniforms to its program, before a draw: those whose value differs from the
// one last sent to that program.
void UploadUniforms(GFXDeviceState &cache);
// Forgets every binding and uniform value the back end recorded as sent, so the next draw
// sends all of them: when the render-state cache is reset (a new context, frame or batch),
// since code outside the device may have used GL in between.
void ForgetAppliedState();
} // namespace GFXDeviceGLES2
