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

typedef void (*ClientMessageHandler)(u8 argCount, QelX::AIVariable *args, void *user);

typedef void (*ClientLogCallback)(u32 channel, const char *text);
typedef int (*ClientOpenURLCallback)(const char *url, const char *target, void *user);
typedef int (*ClientConnectionFailureCallback)(void *user, s32 code);
typedef int (*ClientPlayMovieCallback)(const char *path, void *user, ClientEngine *engine);
typedef void (*ClientStopMovieCallback)(void *user, ClientEngine *engine);

// Sizes of the launcher's and the start-up document's text buffers, terminator included.
constexpr u32 kClientURIBufferSize = 1024;
constexpr u32 kClientStartUpXMLSize = 2048;

// Every function does nothing and answers 0, false, null or "" without an engine (or
// without the kernel, device or manager it needs); such an answer is not logged.
//
// The client belongs to the thread that created it: while it exists, a call from any other
// thread is refused with that same neutral answer (the first such call of a client is
// logged, once). Only Client_BuildStartUpXML and Client_ConvertGameOption, which touch no
// client, may be called from any thread at any time; Client_SetLogCallbacks and
// Client_GetWakeLock from any thread while no client exists.
//
// Calls made from inside another call (from a log callback, a message handler, the open-URL
// or movie callbacks...) must not change what the running call holds:
// - Client_Destroy waits: the client ends at once for every later call (they see no
//   engine), and is destroyed when the outermost call returns; a frame then answers 0.
// - Client_Stop, the queries, input, pixel maps, Client_PostUserEvent, Client_QueueAction,
//   Client_AddMessageHandler, Client_RemoveMessageHandler, Client_DeliverQueuedMessages and
//   Client_SetLogCallbacks act as usual. Events and action calls made there are taken by
//   the next delivery or frame, never by the one that is running.
// - Every other call (a nested Client_RunOneFrame, Client_Start, Client_Pause, the set-up
//   calls, Client_HandleGraphicContextLoss, Client_SetFocusedEditText...) is refused with
//   the neutral answer; the first refusal of a client is logged, once.
// A callback returns, or throws; one left by longjmp ends the calls it leaves.
extern "C"
{
bool Client_Create(const char *dataDirectory);
void Client_Destroy();
void Client_Start(const char *startURL, const char *packURI, const char *configURI);
int Client_RunOneFrame();
void Client_Stop();
bool Client_HasEnded();
// True when the last frame only waited for the pack or its configuration and brought no byte
// of it: the host may sleep a little (or until its own events) before the next frame
// instead of spinning.
bool Client_IsWaiting();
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
void Client_InjectKey(u32 key, u32 value, u32 down);
void Client_MouseMove(float x, float y);
void Client_MouseButtonDown();
void Client_MouseButtonUp();
// A loaded pixel map with a reference added for the caller, who gives it back with
// Client_ReleasePixelMap before Client_Destroy.
GFXPixelMap *Client_FindPixelMap(const char *name);
void Client_ReleasePixelMap(GFXPixelMap *map);
bool Client_LockPixelMap(GFXPixelMap *map);
bool Client_UnlockPixelMap(GFXPixelMap *map);
void Client_SetPixelMapPixels(GFXPixelMap *map, const u8 *rgba);
void Client_SetPixelMapPixel(GFXPixelMap *map, u16 x, u16 y, u8 r, u8 g, u8 b, u8 a);
u16 Client_GetPixelMapWidth(GFXPixelMap *map);
u16 Client_GetPixelMapHeight(GFXPixelMap *map);
void Client_GetPixelMapPixel(GFXPixelMap *map, u16 x, u16 y, u8 *r, u8 *g, u8 *b, u8 *a);

// Host calls into the game: user events to the default user's AI model, native handlers
// of AI model events, HUD action calls by name, and the hand-over of posted events.
int Client_PostUserEvent(const char *model, const char *handler, u32 argCount, const QelX::AIVariable *args);
bool Client_AddMessageHandler(const char *model, const char *handler, ClientMessageHandler handlerFunction,
                              void *user);
void Client_RemoveMessageHandler(const char *model, const char *handler);
int Client_QueueAction(const char *name, u32 argCount, const char *arg0, const char *arg1, const char *arg2,
                       const char *arg3);
bool Client_DeliverQueuedMessages();

// Text entry for the local users' focused Edit components.
const char *Client_GetFocusedEditText();
void Client_ReleaseEditFocus();
void Client_SetFocusedEditText(const char *text);
bool Client_WantsVirtualKeyboard();

// Entry points kept for hosts of other platforms: they accept any arguments and do nothing.
// The formatter does not settle on one layout for this list: it stays as written.
// clang-format off
#define QEL_CLIENT_RESERVED_ENTRIES(X)                                                                       \
    X(01) X(02) X(03) X(04) X(05) X(06) X(07) X(08) X(09) X(10) X(11) X(12) X(13) X(14)                      \
    X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28)                      \
    X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(40) X(41)
// clang-format on
#define QEL_DECLARE_CLIENT_RESERVED(n) void Client_Reserved##n(...);
QEL_CLIENT_RESERVED_ENTRIES(QEL_DECLARE_CLIENT_RESERVED)
#undef QEL_DECLARE_CLIENT_RESERVED
}

// The engine the interface owns, null outside Client_Create .. Client_Destroy and for
// another thread.
ClientEngine *Client_GetEngine();
// Float game-option values as the option words store them: ids 24, 31 and 32 keep the
// float's bits, id 10 a signed integer, the others an unsigned one; out-of-range and
// negative values saturate, NaN gives 0.
u32 Client_ConvertGameOption(u32 option, float value);
// The start-up environment document for a start pack, its texts escaped; false when it
// would not fit in `size` bytes, and for a null pack URI or output (an empty text then).
bool Client_BuildStartUpXML(const char *packURI, const char *configURI, char *out, u32 size);
