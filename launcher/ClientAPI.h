// The flat client interface: plain functions over the one ClientEngine of the process, as
// the launcher and any other host drive the player.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

struct ClientFunction;
class GFXPixelMap;
namespace QelX
{
struct AIVariable;
}
class ClientEngine;

typedef void (*ClientLogCallback)(u32 channel, const char *text);
typedef int (*ClientOpenURLCallback)(const char *url, const char *target, void *user);
typedef int (*ClientConnectionFailureCallback)(void *user, s32 code);
typedef int (*ClientPlayMovieCallback)(const char *path, void *user, ClientEngine *engine);
typedef void (*ClientStopMovieCallback)(void *user, ClientEngine *engine);

// Sizes of the launcher's and the start-up document's text buffers, terminator included.
constexpr u32 kClientURIBufferSize = 1024;
constexpr u32 kClientStartUpXMLSize = 2048;

// Every function does nothing and answers 0, false, null or "" without an engine (or
// without the kernel, device or manager it needs). No function logs a failure.
extern "C" {
bool Client_Create(const char *dataDirectory);
void Client_Destroy();
void Client_Start(const char *startURL, const char *packURI, const char *configURI);
int Client_RunOneFrame();
void Client_Stop();
bool Client_HasEnded();
void Client_Pause(bool pause);
void Client_SetMode(u32 mode);
void Client_SetAboutURL(const char *url);
void Client_SetOptionsURL(const char *url);
void Client_SetViewport(void *window, s32 left, s32 top, s32 right, s32 bottom);
void Client_SetInputArea(void *window, s32 left, s32 top, s32 right, s32 bottom);
void Client_SetFullScreen(bool fullScreen);
bool Client_IsFullScreen();
void Client_SetViewportRotation(u32 kind);
u32 Client_GetViewportRotation();
void Client_SetOption(u32 kind, s32 value);
void Client_SetGameOption(u32 option, float value);
void Client_DisableSound();
bool Client_HandleGraphicContextLoss();
void Client_SetLogCallbacks(ClientLogCallback message, ClientLogCallback warning, ClientLogCallback error);
bool Client_GetWakeLock();
void Client_SetOpenURLCallback(ClientOpenURLCallback callback, void *user);
void Client_SetConnectionFailureCallback(ClientConnectionFailureCallback callback, void *user);
void Client_SetPlayOverlayMovieCallback(ClientPlayMovieCallback callback, void *user);
void Client_SetStopOverlayMovieCallback(ClientStopMovieCallback callback, void *user);
void Client_StopOverlayMovie();
int Client_RegisterFunction(const char *name, ClientFunction *function);
void Client_UnregisterFunction(const char *name);
bool Client_IsMultiTouchEnabled();
void Client_SetTouches(u8 state0, u8 pressed0, float x0, float y0, u8 state1, u8 pressed1, float x1, float y1,
                       u8 state2, u8 pressed2, float x2, float y2, u8 state3, u8 pressed3, float x3, float y3,
                       u8 state4, u8 pressed4, float x4, float y4);
void Client_InjectKey(u32 a, u32 b, u32 c);
void Client_MouseMove(float x, float y);
void Client_MouseButtonDown();
void Client_MouseButtonUp();
GFXPixelMap *Client_FindPixelMap(const char *name);
bool Client_LockPixelMap(GFXPixelMap *map);
bool Client_UnlockPixelMap(GFXPixelMap *map);
void Client_SetPixelMapPixels(GFXPixelMap *map, const u8 *rgba);
void Client_SetPixelMapPixel(GFXPixelMap *map, u16 x, u16 y, u8 r, u8 g, u8 b, u8 a);
u16 Client_GetPixelMapWidth(GFXPixelMap *map);
u16 Client_GetPixelMapHeight(GFXPixelMap *map);
void Client_GetPixelMapPixel(GFXPixelMap *map, u16 x, u16 y, u8 *r, u8 *g, u8 *b, u8 *a);
}

// The engine the interface owns, null outside Client_Create .. Client_Destroy.
ClientEngine *Client_GetEngine();
// Float game-option values as the option words store them: ids 24, 31 and 32 keep the
// float's bits, id 10 a signed integer, the others an unsigned one; out-of-range and
// negative values saturate, NaN gives 0.
u32 Client_ConvertGameOption(u32 option, float value);
// The start-up environment document for a start pack, its texts escaped; false when it
// would not fit in `size` bytes.
bool Client_BuildStartUpXML(const char *packURI, const char *configURI, char *out, u32 size);
