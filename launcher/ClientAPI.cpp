// The flat client interface over the process-wide ClientEngine.
#include "ClientAPI.h"

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/ClientOptions.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// The client and the thread it belongs to. `owner` is also the one-client claim: Client_Create
// takes it from 0 atomically, so that of two threads creating at once one fails, and it goes
// back to 0 only once the engine is gone. Everything else here is used by the owner only.
static_assert(std::is_integral<pthread_t>::value, "thread ids are compared as words");
std::atomic<pthread_t> owner{0};
ClientEngine *clientEngine = nullptr;
// Interface calls running on the owner's thread: above 1 in a call made from inside another.
u32 runningCalls = 0;
// The stack frame of the outermost running call. A host that leaves a callback with longjmp
// skips the ends of the calls it leaves; a call whose frame is not below that one (the stack
// grows down) cannot be inside it, so those calls are over.
const void *outermostFrame = nullptr;
// The engine a Client_Destroy made from inside a call gave up: destroyed when the outermost
// call returns.
ClientEngine *endingEngine = nullptr;
// Misuse is said once per client: a log callback that misuses the interface would otherwise
// be called again by the line that says so.
bool insideRefusalSaid = false;
std::atomic<bool> threadRefusalSaid{false};

void SayRefused(const char *entry, const char *why)
{
    // Plain text: this may run inside a log callback, under the line being written.
    char text[192];
    std::snprintf(text, sizeof(text), "%s : called from %s, refused", entry, why);
    Log::Warning(kLogApplication, text);
}

enum Caller
{
    kNoClient,
    kOwner,
    kOtherThread,
};

// Who calls: a call from another thread while a client exists is refused, said once.
Caller IdentifyCaller(const char *entry)
{
    const pthread_t current = owner.load(std::memory_order_acquire);
    if (current == 0)
        return kNoClient;
    if (pthread_equal(current, Thread::GetCurrentThreadId()))
        return kOwner;
    if (!threadRefusalSaid.exchange(true))
        SayRefused(entry, "a thread other than the client's");
    return kOtherThread;
}

void DestroyEngine(ClientEngine *destroyed)
{
    // Calls made while it goes (from the log callbacks of the teardown) find no engine, and
    // no second client can start before it is gone.
    QEL_DELETE(destroyed);
    owner.store(0, std::memory_order_release);
}

// One interface call on the client's thread, from its start to its return. `engine` is what
// it may use: null without a client, for another thread, once the client was destroyed from
// inside a call, and for a call that must not run inside another when it does (said once).
class ClientCall
{
  public:
    enum Nesting
    {
        kMayNest,
        kOutermostOnly,
    };

    explicit ClientCall(const char *entry, Nesting nesting = kMayNest) : engine(nullptr), counted(false)
    {
        if (IdentifyCaller(entry) != kOwner)
            return;
        const void *frame = __builtin_frame_address(0);
        if (runningCalls > 0 && frame >= outermostFrame && !EndLeftCalls())
            return;
        if (runningCalls == 0)
            outermostFrame = frame;
        counted = true;
        ++runningCalls;
        if (nesting == kOutermostOnly && runningCalls > 1)
        {
            if (clientEngine && !insideRefusalSaid)
            {
                insideRefusalSaid = true;
                SayRefused(entry, "inside another client call");
            }
            return;
        }
        engine = clientEngine;
    }
    ~ClientCall()
    {
        if (counted && --runningCalls == 0)
            DestroyEndingEngine();
    }
    ClientCall(const ClientCall &) = delete;
    ClientCall &operator=(const ClientCall &) = delete;

    ClientEngine *engine;

  private:
    // Destroys the engine a Client_Destroy from inside a call gave up, once no call runs.
    static void DestroyEndingEngine()
    {
        if (!endingEngine)
            return;
        ClientEngine *ending = endingEngine;
        endingEngine = nullptr;
        DestroyEngine(ending);
    }
    // The calls a longjmp left are over; false when the client went with them.
    static bool EndLeftCalls()
    {
        runningCalls = 0;
        DestroyEndingEngine();
        return owner.load(std::memory_order_acquire) != 0;
    }

    bool counted;
};

Kernel *ReadyKernel(ClientEngine *engine)
{
    Kernel *kernel = engine ? engine->GetKernel() : nullptr;
    return kernel && kernel->IsInitialized() ? kernel : nullptr;
}

Game *FirstGame(Kernel *kernel)
{
    GameFactory *factory = kernel ? GameContext::Get().gameFactory : nullptr;
    return factory ? factory->GetGame(0) : nullptr;
}

GameManager *BoundGameManager(ClientEngine *engine)
{
    GameManager *manager = engine ? engine->GetGameManager() : nullptr;
    return manager && manager->GetGame() ? manager : nullptr;
}

// The focused Edit component of a local user of the engine's game, or null.
HUDElement *FocusedEdit(GamePlayer *user)
{
    if (!user || user->IsRemote() || !user->GetHUDTree())
        return nullptr;
    HUDElement *focus = user->GetHUDTree()->GetFocus();
    return focus && focus->GetType() == kHUDComponentEdit ? focus : nullptr;
}

InputDevice *ReadyInput(ClientEngine *engine)
{
    Kernel *kernel = ReadyKernel(engine);
    return kernel ? DeviceContext::Get().inputDevice : nullptr;
}

// A bounded text builder: appends never write past the buffer and remember an overflow.
struct TextBuilder
{
    char *out;
    u32 size;
    u32 length;
    bool overflow;

    TextBuilder(char *buffer, u32 bufferSize)
        : out(buffer), size(bufferSize), length(0), overflow(bufferSize == 0)
    {
        if (size)
            out[0] = '\0';
    }

    void Append(const char *text, size_t count)
    {
        if (overflow || count >= size - length)
        {
            overflow = true;
            return;
        }
        std::memcpy(out + length, text, count);
        length += static_cast<u32>(count);
        out[length] = '\0';
    }
    void Append(const char *text) { Append(text, std::strlen(text)); }
    // XML character data and attribute values: the three characters that could end them.
    void AppendEscaped(const char *text)
    {
        for (const char *c = text; *c; ++c)
        {
            if (*c == '<')
                Append("&lt;");
            else if (*c == '&')
                Append("&amp;");
            else if (*c == '"')
                Append("&quot;");
            else
                Append(c, 1);
        }
    }
};

bool HasScheme(const char *uri)
{
    return uri && std::strstr(uri, "://") != nullptr;
}

// "file://" + text unless it already names a scheme; false when it does not fit.
bool MakeURI(const char *text, char *out, u32 size)
{
    TextBuilder builder(out, size);
    if (!HasScheme(text))
        builder.Append("file://");
    builder.Append(text);
    return !builder.overflow;
}

// The options file lies beside a local pack: the text after the first "file://" cut after
// its last '/' (a '\\' is a character of a name), or "./" without one.
void SetOptionsFileFromPack(ClientOptions *options, const char *packURI)
{
    const char *local = std::strstr(packURI, "file://");
    if (!options || !local)
        return;
    local += 7;
    const char *cut = std::strrchr(local, '/');
    String name;
    if (cut)
        name.AppendBytes(static_cast<u32>(cut + 1 - local), local);
    else
        name = "./";
    name.AppendText("QelClient.cfg");
    options->SetOptionsFileName(name);
}

} // namespace

ClientEngine *Client_GetEngine()
{
    ClientCall call("Client_GetEngine");
    return call.engine;
}

u32 Client_ConvertGameOption(u32 option, float value)
{
    if (option == kOptionTexturesMipmapBias || option == kOptionStereoscopic3DSeparation ||
        option == kOptionStereoscopic3DConvergence)
        return Math::FloatToBits(value);
    if (option == kOptionNetworkStreams)
        return static_cast<u32>(Math::SaturateToInt(value));
    return Math::SaturateToUInt(value);
}

bool Client_BuildStartUpXML(const char *packURI, const char *configURI, char *out, u32 size)
{
    if (!out)
        return false;
    TextBuilder xml(out, size);
    if (!packURI)
        return false;
    xml.Append("<QelStartUp><VE i=\"0\" n=\"Startup\">");
    xml.Append("<V t=\"2\" n=\"QelStartUpOptions.PackURI\">");
    if (!HasScheme(packURI))
        xml.Append("file://");
    xml.AppendEscaped(packURI);
    xml.Append("</V>");
    xml.Append("<V t=\"2\" n=\"QelStartUpOptions.ConfigURI\">");
    if (!configURI)
    {
        xml.Append("none");
    }
    else
    {
        if (!HasScheme(configURI))
            xml.Append("file://");
        xml.AppendEscaped(configURI);
    }
    xml.Append("</V>");
    xml.Append("</VE></QelStartUp>");
    return !xml.overflow;
}

bool Client_Create(const char *dataDirectory)
{
    // One engine per process, claimed atomically: a second one could not initialise the
    // kernel anyway, and replacing the first would lose it.
    pthread_t none = 0;
    if (!owner.compare_exchange_strong(none, Thread::GetCurrentThreadId(), std::memory_order_acq_rel))
        return false;
    insideRefusalSaid = false;
    threadRefusalSaid.store(false);
    clientEngine = QEL_NEW(ClientEngine, kMemMisc);
    if (!clientEngine)
    {
        owner.store(0, std::memory_order_release);
        return false;
    }
    bool initialised = false;
    {
        // Its log callbacks run while it starts, and may end it.
        ClientCall call("Client_Create");
        call.engine->SetDataDirectory(dataDirectory);
        initialised = call.engine->Init();
    }
    return initialised && clientEngine;
}

void Client_Destroy()
{
    // Counted as a call itself: outermost, it destroys the engine as it returns; from inside
    // a call (a callback or handler), what the running calls hold stays until they return.
    ClientCall call("Client_Destroy");
    if (!call.engine)
        return;
    clientEngine = nullptr;
    call.engine->Stop();
    endingEngine = call.engine;
    if (runningCalls > 1)
        Log::Message(
            kLogApplication,
            "Client_Destroy : called from inside another client call, the client ends when it returns");
}

void Client_Start(const char *startURL, const char *packURI, const char *configURI)
{
    ClientCall call("Client_Start", ClientCall::kOutermostOnly);
    ClientEngine *engine = call.engine;
    if (!engine)
        return;
    if (engine->GetMode() == kClientModePlayer && (!startURL || !*startURL))
    {
        if (!packURI)
            return;
        char pack[kClientURIBufferSize] = {};
        if (*packURI && !MakeURI(packURI, pack, sizeof(pack)))
            return;
        if (*packURI)
            SetOptionsFileFromPack(engine->GetOptions(), packURI);
        char config[kClientURIBufferSize] = {};
        // An explicit "none" asks for no configuration, exactly as a null one.
        if (!configURI || std::strcmp(configURI, "none") == 0)
            std::strcpy(config, "none");
        else if (!MakeURI(configURI, config, sizeof(config)))
            return;
        engine->SetStartURL(String());
        engine->LaunchPackFromHost(String(pack), String(config));
        return;
    }
    if (!startURL || !*startURL)
        return;
    engine->SetStartURL(String(startURL));
    if (!packURI || !*packURI)
        return;
    char xml[kClientStartUpXMLSize];
    if (!Client_BuildStartUpXML(packURI, configURI, xml, sizeof(xml)))
    {
        Log::Warning(kLogApplication, "Client_Start : start-up options do not fit, ignored");
        return;
    }
    engine->SetStartUpXML(String(xml));
}

int Client_RunOneFrame()
{
    int result = 0;
    {
        ClientCall call("Client_RunOneFrame", ClientCall::kOutermostOnly);
        if (call.engine)
            result = call.engine->RunOneFrame();
    }
    // A client destroyed by the frame's callbacks has no more frames.
    return result && clientEngine ? result : 0;
}

void Client_Stop()
{
    ClientCall call("Client_Stop");
    if (call.engine)
        call.engine->Stop();
}

bool Client_HasEnded()
{
    ClientCall call("Client_HasEnded");
    if (!call.engine)
        return false;
    if (call.engine->HasStopped())
        return true;
    Game *game = FirstGame(ReadyKernel(call.engine));
    return game && !game->IsRunning() && !game->IsPaused();
}

bool Client_IsWaiting()
{
    ClientCall call("Client_IsWaiting");
    return call.engine && call.engine->IsWaiting();
}

void Client_Pause(bool pause)
{
    ClientCall call("Client_Pause", ClientCall::kOutermostOnly);
    Game *game = FirstGame(ReadyKernel(call.engine));
    if (!game)
        return;
    if (pause)
        game->Pause();
    else
        game->Resume();
}

void Client_SetMode(u32 mode)
{
    ClientCall call("Client_SetMode", ClientCall::kOutermostOnly);
    if (call.engine)
        call.engine->SetMode(mode);
}

void Client_SetAboutURL(const char *url)
{
    ClientCall call("Client_SetAboutURL", ClientCall::kOutermostOnly);
    if (!call.engine)
        return;
    call.engine->SetMode(kClientModeAbout);
    call.engine->SetStartURL(String(url));
}

void Client_SetOptionsURL(const char *url)
{
    ClientCall call("Client_SetOptionsURL", ClientCall::kOutermostOnly);
    if (!call.engine)
        return;
    call.engine->SetMode(kClientModeOptions);
    call.engine->SetStartURL(String(url));
}

void Client_SetViewport(void *window, s32 left, s32 top, s32 right, s32 bottom)
{
    ClientCall call("Client_SetViewport", ClientCall::kOutermostOnly);
    if (call.engine)
        call.engine->SetViewport(window, left, top, right, bottom);
}

void Client_SetInputArea(void *window, s32 left, s32 top, s32 right, s32 bottom)
{
    ClientCall call("Client_SetInputArea", ClientCall::kOutermostOnly);
    if (call.engine)
        call.engine->SetInputArea(window, left, top, right, bottom);
}

void Client_SetFullScreen(bool fullScreen)
{
    ClientCall call("Client_SetFullScreen", ClientCall::kOutermostOnly);
    if (call.engine)
        call.engine->SetFullScreen(fullScreen);
}

bool Client_IsFullScreen()
{
    ClientCall call("Client_IsFullScreen");
    return call.engine && call.engine->GetOptions() && call.engine->GetOptions()->IsFullScreen();
}

void Client_SetViewportRotation(u32 kind)
{
    ClientCall call("Client_SetViewportRotation", ClientCall::kOutermostOnly);
    if (call.engine)
        call.engine->SetViewportRotation(kind);
}

u32 Client_GetViewportRotation()
{
    ClientCall call("Client_GetViewportRotation");
    return call.engine && call.engine->GetOptions() ? call.engine->GetOptions()->GetViewportRotation() : 0;
}

void Client_SetOption(u32 kind, s32 value)
{
    ClientCall call("Client_SetOption", ClientCall::kOutermostOnly);
    ClientOptions *options = call.engine ? call.engine->GetOptions() : nullptr;
    if (!options)
        return;
    switch (kind)
    {
    case 1:
        options->SetViewportX(static_cast<s16>(value));
        break;
    case 2:
        options->SetViewportY(static_cast<s16>(value));
        break;
    case 4:
        options->SetViewportWidth(static_cast<u16>(value));
        break;
    case 8:
        options->SetViewportHeight(static_cast<u16>(value));
        break;
    case 16:
        options->SetFullScreenAllowed(value != 0);
        break;
    case 32:
        options->SetRenderTypeLimited(value != 0);
        break;
    case 256:
        options->SetDefaultAntialiasLevel(static_cast<s16>(value));
        break;
    case 512:
        options->SetDefaultShadowLevel(value);
        break;
    case 1024:
        options->SetDefaultPostRenderEffectLevel(value);
        break;
    case 2048:
        options->SetDefaultReflectionLevel(value);
        break;
    default:
        break;
    }
}

void Client_SetGameOption(u32 option, float value)
{
    ClientCall call("Client_SetGameOption", ClientCall::kOutermostOnly);
    ClientOptions *options = call.engine ? call.engine->GetOptions() : nullptr;
    if (options)
        options->SetGameOption(option, Client_ConvertGameOption(option, value));
}

void Client_DisableSound()
{
    ClientCall call("Client_DisableSound", ClientCall::kOutermostOnly);
    Kernel *kernel = ReadyKernel(call.engine);
    if (kernel && DeviceContext::Get().soundDevice)
        DeviceContext::Get().soundDevice->SetBackEnd(SNDDevice::kBackEndNone);
}

bool Client_HandleGraphicContextLoss()
{
    ClientCall call("Client_HandleGraphicContextLoss", ClientCall::kOutermostOnly);
    Kernel *kernel = ReadyKernel(call.engine);
    return kernel && DeviceContext::Get().HandleGraphicContextLoss();
}

void Client_SetLogCallbacks(ClientLogCallback message, ClientLogCallback warning, ClientLogCallback error)
{
    // Needs no client: any thread may set them while none exists.
    if (IdentifyCaller("Client_SetLogCallbacks") == kOtherThread)
        return;
    Log::SetMessageCallback(message);
    Log::SetWarningCallback(warning);
    Log::SetErrorCallback(error);
}

bool Client_GetWakeLock()
{
    return IdentifyCaller("Client_GetWakeLock") != kOtherThread && System::GetWakeLock();
}

void Client_SetOpenURLCallback(ClientOpenURLCallback callback, void *user)
{
    ClientCall call("Client_SetOpenURLCallback", ClientCall::kOutermostOnly);
    NetworkManager *network = call.engine ? call.engine->GetNetworkManager() : nullptr;
    if (network && network->GetHTTPConnectionManager())
        network->GetHTTPConnectionManager()->SetOpenURLCallback(callback, user);
}

void Client_SetConnectionFailureCallback(ClientConnectionFailureCallback callback, void *user)
{
    ClientCall call("Client_SetConnectionFailureCallback", ClientCall::kOutermostOnly);
    NetworkManager *network = call.engine ? call.engine->GetNetworkManager() : nullptr;
    if (network)
        network->SetConnectionFailedCallback(callback, user);
}

void Client_SetPlayOverlayMovieCallback(ClientPlayMovieCallback callback, void *user)
{
    ClientCall call("Client_SetPlayOverlayMovieCallback", ClientCall::kOutermostOnly);
    if (call.engine)
        call.engine->SetPlayOverlayMovieCallback(callback, user);
}

void Client_SetStopOverlayMovieCallback(ClientStopMovieCallback callback, void *user)
{
    ClientCall call("Client_SetStopOverlayMovieCallback", ClientCall::kOutermostOnly);
    if (call.engine)
        call.engine->SetStopOverlayMovieCallback(callback, user);
}

void Client_StopOverlayMovie()
{
    ClientCall call("Client_StopOverlayMovie", ClientCall::kOutermostOnly);
    Game *game = FirstGame(ReadyKernel(call.engine));
    if (game)
        game->StopOverlayMovie();
}

int Client_RegisterFunction(const char *name, ClientFunction *function)
{
    ClientCall call("Client_RegisterFunction", ClientCall::kOutermostOnly);
    Kernel *kernel = ReadyKernel(call.engine);
    return kernel && name && kernel->RegisterClientFunction(String(name), function) ? 1 : 0;
}

void Client_UnregisterFunction(const char *name)
{
    ClientCall call("Client_UnregisterFunction", ClientCall::kOutermostOnly);
    Kernel *kernel = ReadyKernel(call.engine);
    if (kernel && name)
        kernel->UnregisterClientFunction(String(name));
}

bool Client_IsMultiTouchEnabled()
{
    ClientCall call("Client_IsMultiTouchEnabled");
    InputDevice *input = ReadyInput(call.engine);
    return input && input->IsMultiTouchEnabled();
}

void Client_SetTouches(u8 state0, u8 pressed0, float x0, float y0, u8 state1, u8 pressed1, float x1, float y1,
                       u8 state2, u8 pressed2, float x2, float y2, u8 state3, u8 pressed3, float x3, float y3,
                       u8 state4, u8 pressed4, float x4, float y4)
{
    ClientCall call("Client_SetTouches");
    InputDevice *input = ReadyInput(call.engine);
    if (!input)
        return;
    input->SetTouch(0, state0, pressed0, {x0, y0});
    input->SetTouch(1, state1, pressed1, {x1, y1});
    input->SetTouch(2, state2, pressed2, {x2, y2});
    input->SetTouch(3, state3, pressed3, {x3, y3});
    input->SetTouch(4, state4, pressed4, {x4, y4});
}

void Client_InjectKey(u32 key, u32 value, u32 down)
{
    ClientCall call("Client_InjectKey");
    if (InputDevice *input = ReadyInput(call.engine))
        input->InjectKeyEvent(key, value, down);
}

void Client_MouseMove(float x, float y)
{
    ClientCall call("Client_MouseMove");
    if (InputDevice *input = ReadyInput(call.engine))
        input->PushMouseMove({x, y});
}

void Client_MouseButtonDown()
{
    ClientCall call("Client_MouseButtonDown");
    if (InputDevice *input = ReadyInput(call.engine))
        input->PushMouseButton(0, true);
}

void Client_MouseButtonUp()
{
    ClientCall call("Client_MouseButtonUp");
    if (InputDevice *input = ReadyInput(call.engine))
        input->PushMouseButton(0, false);
}

GFXPixelMap *Client_FindPixelMap(const char *name)
{
    ClientCall call("Client_FindPixelMap");
    Kernel *kernel = call.engine ? call.engine->GetKernel() : nullptr;
    ResourceFactory *factory = kernel ? kernel->GetResourceFactory() : nullptr;
    if (!factory || !name)
        return nullptr;
    // Only what is already loaded: the host never triggers a load from here.
    Resource *found = factory->FindResource(kResourcePixelMap, String(name));
    if (!found)
        return nullptr;
    found->AddRef();
    return static_cast<GFXPixelMap *>(found);
}

void Client_ReleasePixelMap(GFXPixelMap *map)
{
    ClientCall call("Client_ReleasePixelMap");
    if (call.engine && map)
        map->Release();
}

bool Client_LockPixelMap(GFXPixelMap *map)
{
    ClientCall call("Client_LockPixelMap");
    return call.engine && map && map->Lock();
}

bool Client_UnlockPixelMap(GFXPixelMap *map)
{
    ClientCall call("Client_UnlockPixelMap");
    if (!call.engine || !map)
        return false;
    map->Unlock();
    return true;
}

void Client_SetPixelMapPixels(GFXPixelMap *map, const u8 *rgba)
{
    ClientCall call("Client_SetPixelMapPixels");
    if (call.engine && map)
        map->SetPixels(reinterpret_cast<const u32 *>(rgba));
}

void Client_SetPixelMapPixel(GFXPixelMap *map, u16 x, u16 y, u8 r, u8 g, u8 b, u8 a)
{
    ClientCall call("Client_SetPixelMapPixel");
    if (call.engine && map)
        map->SetPixel(x, y, (u32(r) << 24) | (u32(g) << 16) | (u32(b) << 8) | a);
}

u16 Client_GetPixelMapWidth(GFXPixelMap *map)
{
    ClientCall call("Client_GetPixelMapWidth");
    return call.engine && map ? map->GetWidth() : 0;
}

u16 Client_GetPixelMapHeight(GFXPixelMap *map)
{
    ClientCall call("Client_GetPixelMapHeight");
    return call.engine && map ? map->GetHeight() : 0;
}

void Client_GetPixelMapPixel(GFXPixelMap *map, u16 x, u16 y, u8 *r, u8 *g, u8 *b, u8 *a)
{
    ClientCall call("Client_GetPixelMapPixel");
    // A pixel outside the map, or a missing output, reads nothing.
    if (!call.engine || !map || x >= map->GetWidth() || y >= map->GetHeight() || !r || !g || !b || !a)
        return;
    const u32 colour = map->GetPixel(x, y);
    *r = u8(colour >> 24);
    *g = u8(colour >> 16);
    *b = u8(colour >> 8);
    *a = u8(colour);
}

int Client_PostUserEvent(const char *model, const char *handler, u32 argCount, const QelX::AIVariable *args)
{
    ClientCall call("Client_PostUserEvent");
    GameManager *manager = BoundGameManager(call.engine);
    if (!manager || !model)
        return 0;
    // Cutting the list short would post a different event than the host asked for.
    if (argCount > 255)
    {
        Log::WarningF(kLogNone, "Client_PostUserEvent : %u arguments do not fit an event, ignored", argCount);
        return 0;
    }
    return manager->PostUserEvent(manager->GetGame()->GetDefaultUserID(), model, handler, u8(argCount), args)
               ? 1
               : 0;
}

bool Client_AddMessageHandler(const char *model, const char *handler, ClientMessageHandler handlerFunction,
                              void *user)
{
    ClientCall call("Client_AddMessageHandler");
    GameManager *manager = call.engine ? call.engine->GetGameManager() : nullptr;
    return manager && manager->AddMessageHandler(model, handler, handlerFunction, user);
}

void Client_RemoveMessageHandler(const char *model, const char *handler)
{
    ClientCall call("Client_RemoveMessageHandler");
    if (GameManager *manager = call.engine ? call.engine->GetGameManager() : nullptr)
        manager->RemoveMessageHandler(model, handler);
}

int Client_QueueAction(const char *name, u32 argCount, const char *arg0, const char *arg1, const char *arg2,
                       const char *arg3)
{
    ClientCall call("Client_QueueAction");
    GameManager *manager = call.engine ? call.engine->GetGameManager() : nullptr;
    const char *const args[4] = {arg0, arg1, arg2, arg3};
    return manager && manager->QueueAction(name, argCount, args) ? 1 : 0;
}

bool Client_DeliverQueuedMessages()
{
    ClientCall call("Client_DeliverQueuedMessages");
    GameManager *manager = call.engine ? call.engine->GetGameManager() : nullptr;
    Game *game = FirstGame(ReadyKernel(call.engine));
    if (!manager || !game)
        return false;
    // From inside a frame (a handler delivering), the frame's game is current again after.
    GameContext &context = GameContext::Get();
    Game *previous = context.GetCurrentGame();
    if (previous)
        previous->AddRef();
    context.SetCurrentGame(game);
    // One buffer goes over per flush: two hand over both, whichever takes new events.
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    if (game->GetMessageQueue())
        game->GetMessageQueue()->Flush();
    context.SetCurrentGame(previous);
    if (previous)
        previous->Release();
    return true;
}

const char *Client_GetFocusedEditText()
{
    ClientCall call("Client_GetFocusedEditText");
    Game *game = call.engine ? call.engine->GetGame() : nullptr;
    for (u32 i = 0; game && i < game->GetUserCount(); ++i)
    {
        if (HUDElement *edit = FocusedEdit(game->GetUserAt(i)))
            return edit->GetText().GetBuffer();
    }
    return "";
}

void Client_ReleaseEditFocus()
{
    ClientCall call("Client_ReleaseEditFocus", ClientCall::kOutermostOnly);
    Game *game = call.engine ? call.engine->GetGame() : nullptr;
    for (u32 i = 0; game && i < game->GetUserCount(); ++i)
    {
        GamePlayer *user = game->GetUserAt(i);
        if (FocusedEdit(user))
            user->GetHUDTree()->SetFocus(nullptr);
    }
}

void Client_SetFocusedEditText(const char *text)
{
    ClientCall call("Client_SetFocusedEditText", ClientCall::kOutermostOnly);
    Game *game = call.engine ? call.engine->GetGame() : nullptr;
    if (!game)
        return;
    const String value(text);
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        if (HUDElement *edit = FocusedEdit(game->GetUserAt(i)))
            edit->SetEditText(value);
    }
}

bool Client_WantsVirtualKeyboard()
{
    ClientCall call("Client_WantsVirtualKeyboard");
    Game *game = call.engine ? call.engine->GetGame() : nullptr;
    if (!game || !call.engine->GetGameManager())
        return false;
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        GamePlayer *user = game->GetUserAt(i);
        if (user && !user->IsRemote() && user->GetHUDTree() && user->GetHUDTree()->WantsVirtualKeyboard())
            return true;
    }
    return false;
}

#define QEL_DEFINE_CLIENT_RESERVED(n)                                                                        \
    void Client_Reserved##n(...) {}
QEL_CLIENT_RESERVED_ENTRIES(QEL_DEFINE_CLIENT_RESERVED)
#undef QEL_DEFINE_CLIENT_RESERVED
