// NetworkManager: construction, the kernel's open-URL service and the frame step.
#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
void OpenURLService(const String &url, const String &target, void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (manager->GetHTTPConnectionManager())
        manager->GetHTTPConnectionManager()->OpenURL(url, target);
}
} // namespace

NetworkManager::NetworkManager()
    : kernel(nullptr), gameManager(nullptr), http(nullptr), clientMode(1), connectionCallback(nullptr),
      connectionUser(nullptr)
{
}

NetworkManager::~NetworkManager()
{
    if (gameManager)
        gameManager->SetNetworkManager(nullptr);
    if (kernel)
        kernel->GetServices().openURL.Set(nullptr, nullptr);
    QEL_DELETE(http);
}

bool NetworkManager::Init(Kernel *owner, GameManager *manager)
{
    kernel = owner;
    gameManager = manager;
    if (!http)
        http = QEL_NEW(HTTPConnectionManager, kMemNetwork);
    if (kernel)
        kernel->GetServices().openURL.Set(OpenURLService, this);
    return http != nullptr;
}

void NetworkManager::Update() {}

void NetworkManager::Reset(bool)
{
    if (http)
        http->CancelAllRequests(false);
}

void NetworkManager::SetSourcePage(const String &url)
{
    if (!http || !http->GetBaseURL().IsEmpty() || !url.Contains(String("http://")))
        return;
    const s32 slash = url.FindLast("/", 0, url.GetCharCount(), true, false);
    String base = slash >= 0 ? String::Left(url, static_cast<u32>(slash) + 1) : url;
    http->SetBaseURL(base);
    sourcePage = base;
    Log::MessageF(kLogNone, "change Source Page to %s ", base.GetBuffer());
}

void NetworkManager::ResolveURL(String &out, const String &url, const String &base) const
{
    if (url.Contains(String("://")))
    {
        out = url;
        return;
    }
    String root = base.IsEmpty() && http ? http->GetBaseURL() : base;
    if (root.IsEmpty())
    {
        out = url;
        return;
    }
    if (url.GetBuffer()[0] == '/')
    {
        // Only the scheme and host of the base stay.
        const s32 scheme = root.Find("://", 0, root.GetCharCount(), true, false);
        const u32 hostStart = scheme >= 0 ? static_cast<u32>(scheme) + 3 : 0;
        const s32 pathStart = root.Find("/", hostStart, root.GetCharCount(), true, false);
        if (pathStart >= 0)
            root = String::Left(root, static_cast<u32>(pathStart));
    }
    out = String::Concat(root, url);
}

void NetworkManager::SetConnectionCallback(NetworkConnectionCallback callback, void *user)
{
    connectionCallback = callback;
    connectionUser = user;
}

int NetworkManager::OnEnvironmentReceived(const void *data, u32 size, u32, bool complete, void *user)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user);
    if (!manager || !manager->gameManager || !complete || !data || size == 0)
        return 0;
    Log::Message(kLogLoading, "Network Environement");
    String text;
    text.AppendBytes(size, data);
    return manager->gameManager->Parse(text.GetBuffer()) ? 1 : 0;
}

s32 NetworkManager::OnEnvironmentData(const void *data, s32 length, u32, bool finished, const char *,
                                      void *user1, void *)
{
    NetworkManager *manager = static_cast<NetworkManager *>(user1);
    if (!manager || length == -2)
        return -2;
    if (length > 0 && data)
        manager->environmentReply.AppendBytes(static_cast<u32>(length), data);
    if (!finished)
        return static_cast<s32>(manager->environmentReply.GetCharCount() + 3);
    OnEnvironmentReceived(manager->environmentReply.GetBuffer(), manager->environmentReply.GetCharCount(),
                          manager->environmentReply.GetCharCount(), true, manager);
    manager->environmentReply.Clear();
    return 0;
}

String NetworkManager::ReadEnvironmentValue(AIVariable &value, const XMLNode *element)
{
    value.SetType(AIVariable::kTypeNil);
    if (!element)
        return String();
    const char *name = element->GetValue("n");
    s32 type = 0;
    element->GetValueInt("t", &type);
    const String &text = element->GetValueString();
    switch (type)
    {
    case AIVariable::kTypeNumber:
    {
        f32 number = 0.0f;
        text.ToFloat(&number);
        value.SetType(AIVariable::kTypeNumber);
        value.number = number;
        break;
    }
    case AIVariable::kTypeString:
        value.SetString(text);
        break;
    case AIVariable::kTypeBoolean:
        value.SetType(AIVariable::kTypeBoolean);
        value.boolean = text.Equals("true") || text.Equals("1") ? 1 : 0;
        break;
    case AIVariable::kTypeTable:
        value.SetType(AIVariable::kTypeTable);
        for (u32 i = 0; value.table && i < element->GetChildCount(); ++i)
        {
            AIVariable item;
            ReadEnvironmentValue(item, element->GetChildAt(i));
            value.table->Add(item);
        }
        break;
    default:
        break;
    }
    return String(name ? name : "");
}

bool NetworkManager::ApplyEnvironment(XMLNode *element, Game *game)
{
    if (!element || !game)
        return false;
    const char *id = element->GetValue("i");
    if (!id)
        id = element->GetValue("userId");
    u32 userID = 0;
    if (!id || !String(id).ToUInt(&userID))
        return false;
    GamePlayer *player = game->GetPlayer(userID);
    if (!player)
        return false;
    const char *environmentName = element->GetValue("n");
    if (!environmentName)
        environmentName = element->GetValue("name");
    if (environmentName)
        player->environmentName.AssignText(environmentName);
    if (element->GetChildCount() == 0)
    {
        player->SetEnvironmentVariable(String("__Dummy__"), AIVariable());
    }
    for (u32 i = 0; i < element->GetChildCount(); ++i)
    {
        AIVariable value;
        const String name = ReadEnvironmentValue(value, element->GetChildAt(i));
        if (!name.IsEmpty())
            player->SetEnvironmentVariable(name, value);
    }
    player->environmentStatus = GamePlayer::kStatusReady;
    return true;
}
