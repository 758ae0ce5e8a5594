// The flat client interface over the process-wide ClientEngine.
#include "ClientAPI.h"

#include <cmath>
#include <cstring>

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
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
ClientEngine *engine = nullptr;

Kernel *ReadyKernel()
{
    Kernel *kernel = engine ? engine->GetKernel() : nullptr;
    return kernel && kernel->IsInitialized() ? kernel : nullptr;
}

Game *FirstGame(Kernel *kernel)
{
    GameFactory *factory = kernel ? GameContext::Get().gameFactory : nullptr;
    return factory ? factory->GetGame(0) : nullptr;
}

GameManager *BoundGameManager()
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

InputDevice *ReadyInput()
{
    Kernel *kernel = ReadyKernel();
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
    return std::strstr(uri, "://") != nullptr;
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
// its last separator, or "./" without one.
void SetOptionsFileFromPack(ClientOptions *options, const char *packURI)
{
    const char *local = std::strstr(packURI, "file://");
    if (!options || !local)
        return;
    local += 7;
    const char *slash = std::strrchr(local, '/');
    const char *backslash = std::strrchr(local, '\\');
    const char *cut = slash > backslash ? slash : backslash;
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
    return engine;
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
    TextBuilder xml(out, size);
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
    // One engine per process: a second one could not initialise the kernel anyway, and
    // replacing the first would lose it.
    if (engine)
        return false;
    engine = QEL_NEW(ClientEngine, kMemMisc);
    if (!engine)
        return false;
    engine->SetDataDirectory(dataDirectory);
    return engine->Init();
}

void Client_Destroy()
{
    ClientEngine *destroyed = engine;
    engine = nullptr;
    if (!destroyed)
        return;
    destroyed->Stop();
    QEL_DELETE(destroyed);
}

void Client_Start(const char *startURL, const char *packURI, const char *configURI)
{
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
    return engine ? engine->RunOneFrame() : 0;
}

void Client_Stop()
{
    if (engine)
        engine->Stop();
}

bool Client_HasEnded()
{
    if (!engine)
        return false;
    if (engine->HasStopped())
        return true;
    Game *game = FirstGame(ReadyKernel());
    return game && !game->IsRunning() && !game->IsPaused();
}

bool Client_IsWaiting()
{
    return engine && engine->IsWaiting();
}

void Client_Pause(bool pause)
{
    Game *game = FirstGame(ReadyKernel());
    if (!game)
        return;
    if (pause)
        game->Pause();
    else
        game->Resume();
}

void Client_SetMode(u32 mode)
{
    if (engine)
        engine->SetMode(mode);
}

void Client_SetAboutURL(const char *url)
{
    if (!engine)
        return;
    engine->SetMode(kClientModeAbout);
    engine->SetStartURL(String(url));
}

void Client_SetOptionsURL(const char *url)
{
    if (!engine)
        return;
    engine->SetMode(kClientModeOptions);
    engine->SetStartURL(String(url));
}

void Client_SetViewport(void *window, s32 left, s32 top, s32 right, s32 bottom)
{
    if (engine)
        engine->SetViewport(window, left, top, right, bottom);
}

void Client_SetInputArea(void *window, s32 left, s32 top, s32 right, s32 bottom)
{
    if (engine)
        engine->SetInputArea(window, left, top, right, bottom);
}

void Client_SetFullScreen(bool fullScreen)
{
    if (engine)
        engine->SetFullScreen(fullScreen);
}

bool Client_IsFullScreen()
{
    return engine && engine->GetOptions() && engine->GetOptions()->IsFullScreen();
}

void Client_SetViewportRotation(u32 kind)
{
    if (engine)
        engine->SetViewportRotation(kind);
}

u32 Client_GetViewportRotation()
{
    return engine && engine->GetOptions() ? engine->GetOptions()->GetViewportRotation() : 0;
}

void Client_SetOption(u32 kind, s32 value)
{
    ClientOptions *options = engine ? engine->GetOptions() : nullptr;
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
    ClientOptions *options = engine ? engine->GetOptions() : nullptr;
    if (options)
        options->SetGameOption(option, Client_ConvertGameOption(option, value));
}

void Client_DisableSound()
{
    Kernel *kernel = ReadyKernel();
    if (kernel && DeviceContext::Get().soundDevice)
        DeviceContext::Get().soundDevice->SetBackEnd(SNDDevice::kBackEndNone);
}

bool Client_HandleGraphicContextLoss()
{
    Kernel *kernel = ReadyKernel();
    return kernel && DeviceContext::Get().HandleGraphicContextLoss();
}

void Client_SetLogCallbacks(ClientLogCallback message, ClientLogCallback warning, ClientLogCallback error)
{
    Log::SetMessageCallback(message);
    Log::SetWarningCallback(warning);
    Log::SetErrorCallback(error);
}

bool Client_GetWakeLock()
{
    return System::GetWakeLock();
}

void Client_SetOpenURLCallback(ClientOpenURLCallback callback, void *user)
{
    NetworkManager *network = engine ? engine->GetNetworkManager() : nullptr;
    if (network && network->GetHTTPConnectionManager())
        network->GetHTTPConnectionManager()->SetOpenURLCallback(callback, user);
}

void Client_SetConnectionFailureCallback(ClientConnectionFailureCallback callback, void *user)
{
    NetworkManager *network = engine ? engine->GetNetworkManager() : nullptr;
    if (network)
        network->SetConnectionFailedCallback(callback, user);
}

void Client_SetPlayOverlayMovieCallback(ClientPlayMovieCallback callback, void *user)
{
    if (engine)
        engine->SetPlayOverlayMovieCallback(callback, user);
}

void Client_SetStopOverlayMovieCallback(ClientStopMovieCallback callback, void *user)
{
    if (engine)
        engine->SetStopOverlayMovieCallback(callback, user);
}

void Client_StopOverlayMovie()
{
    Game *game = FirstGame(ReadyKernel());
    if (game)
        game->StopOverlayMovie();
}

int Client_RegisterFunction(const char *name, ClientFunction *function)
{
    Kernel *kernel = ReadyKernel();
    return kernel && name && kernel->RegisterClientFunction(String(name), function) ? 1 : 0;
}

void Client_UnregisterFunction(const char *name)
{
    Kernel *kernel = ReadyKernel();
    if (kernel && name)
        kernel->UnregisterClientFunction(String(name));
}

bool Client_IsMultiTouchEnabled()
{
    InputDevice *input = ReadyInput();
    return input && input->IsMultiTouchEnabled();
}

void Client_SetTouches(u8 state0, u8 pressed0, float x0, float y0, u8 state1, u8 pressed1, float x1, float y1,
                       u8 state2, u8 pressed2, float x2, float y2, u8 state3, u8 pressed3, float x3, float y3,
                       u8 state4, u8 pressed4, float x4, float y4)
{
    InputDevice *input = ReadyInput();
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
    if (InputDevice *input = ReadyInput())
        input->InjectKeyEvent(key, value, down);
}

void Client_MouseMove(float x, float y)
{
    if (InputDevice *input = ReadyInput())
        input->PushMouseMove({x, y});
}

void Client_MouseButtonDown()
{
    if (InputDevice *input = ReadyInput())
        input->PushMouseButton(0, true);
}

void Client_MouseButtonUp()
{
    if (InputDevice *input = ReadyInput())
        input->PushMouseButton(0, false);
}

GFXPixelMap *Client_FindPixelMap(const char *name)
{
    Kernel *kernel = engine ? engine->GetKernel() : nullptr;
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

bool Client_LockPixelMap(GFXPixelMap *map)
{
    return map && map->Lock();
}

bool Client_UnlockPixelMap(GFXPixelMap *map)
{
    if (!map)
        return false;
    map->Unlock();
    return true;
}

void Client_SetPixelMapPixels(GFXPixelMap *map, const u8 *rgba)
{
    if (map)
        map->SetPixels(reinterpret_cast<const u32 *>(rgba));
}

void Client_SetPixelMapPixel(GFXPixelMap *map, u16 x, u16 y, u8 r, u8 g, u8 b, u8 a)
{
    if (map)
        map->SetPixel(x, y, (u32(r) << 24) | (u32(g) << 16) | (u32(b) << 8) | a);
}

u16 Client_GetPixelMapWidth(GFXPixelMap *map)
{
    return map ? map->GetWidth() : 0;
}

u16 Client_GetPixelMapHeight(GFXPixelMap *map)
{
    return map ? map->GetHeight() : 0;
}

void Client_GetPixelMapPixel(GFXPixelMap *map, u16 x, u16 y, u8 *r, u8 *g, u8 *b, u8 *a)
{
    // A pixel outside the map, or a missing output, reads nothing.
    if (!map || x >= map->GetWidth() || y >= map->GetHeight() || !r || !g || !b || !a)
        return;
    const u32 colour = map->GetPixel(x, y);
    *r = u8(colour >> 24);
    *g = u8(colour >> 16);
    *b = u8(colour >> 8);
    *a = u8(colour);
}

int Client_PostUserEvent(const char *model, const char *handler, u32 argCount, const QelX::AIVariable *args)
{
    GameManager *manager = BoundGameManager();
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
    GameManager *manager = engine ? engine->GetGameManager() : nullptr;
    return manager && manager->AddMessageHandler(model, handler, handlerFunction, user);
}

void Client_RemoveMessageHandler(const char *model, const char *handler)
{
    if (GameManager *manager = engine ? engine->GetGameManager() : nullptr)
        manager->RemoveMessageHandler(model, handler);
}

int Client_QueueAction(const char *name, u32 argCount, const char *arg0, const char *arg1, const char *arg2,
                       const char *arg3)
{
    GameManager *manager = engine ? engine->GetGameManager() : nullptr;
    const char *const args[4] = {arg0, arg1, arg2, arg3};
    return manager && manager->QueueAction(name, argCount, args) ? 1 : 0;
}

bool Client_DeliverQueuedMessages()
{
    GameManager *manager = engine ? engine->GetGameManager() : nullptr;
    Kernel *kernel = ReadyKernel();
    Game *game = FirstGame(kernel);
    if (!manager || !game)
        return false;
    GameContext::Get().SetCurrentGame(game);
    // One buffer goes over per flush: two hand over both, whichever takes new events.
    manager->FlushPostedEvents();
    manager->FlushPostedEvents();
    if (game->GetMessageQueue())
        game->GetMessageQueue()->Flush();
    GameContext::Get().SetCurrentGame(nullptr);
    return true;
}

const char *Client_GetFocusedEditText()
{
    Game *game = engine ? engine->GetGame() : nullptr;
    for (u32 i = 0; game && i < game->GetUserCount(); ++i)
    {
        if (HUDElement *edit = FocusedEdit(game->GetUserAt(i)))
            return edit->GetText().GetBuffer();
    }
    return "";
}

void Client_ReleaseEditFocus()
{
    Game *game = engine ? engine->GetGame() : nullptr;
    for (u32 i = 0; game && i < game->GetUserCount(); ++i)
    {
        GamePlayer *user = game->GetUserAt(i);
        if (FocusedEdit(user))
            user->GetHUDTree()->SetFocus(nullptr);
    }
}

void Client_SetFocusedEditText(const char *text)
{
    Game *game = engine ? engine->GetGame() : nullptr;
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
    Game *game = engine ? engine->GetGame() : nullptr;
    if (!game || !engine->GetGameManager())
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
