// GameManager: binding to the game with its callbacks, the per-frame update, the
// disconnect step and the loading of environment documents.
#include "ClientCore/Engine/GameManager.h"

#include <cstring>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Network/EnvironmentXML.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace
{
const char kFileScheme[] = "file://";

GameManager *Manager(void *user)
{
    return static_cast<GameManager *>(user);
}

bool SaveEnvironmentCallback(GamePlayer *player, const String *environmentName, void *user)
{
    return user && Manager(user)->SaveEnvironment(player, environmentName ? *environmentName : String());
}

bool LoadEnvironmentCallback(GamePlayer *player, const String *environmentName, void *user)
{
    return user && Manager(user)->LoadEnvironment(player, environmentName ? *environmentName : String());
}

bool SaveEnvironmentVariableCallback(GamePlayer *player, const String *environmentName,
                                     const String *variableName, void *user)
{
    return user &&
           Manager(user)->SaveEnvironmentVariable(player, environmentName ? *environmentName : String(),
                                                  variableName ? *variableName : String());
}

bool LoadEnvironmentVariableCallback(GamePlayer *player, const String *environmentName,
                                     const String *variableName, void *user)
{
    return user &&
           Manager(user)->LoadEnvironmentVariable(player, environmentName ? *environmentName : String(),
                                                  variableName ? *variableName : String());
}

bool WriteUserFileCallback(GamePlayer *player, const String &fileName, Buffer &data, void *user)
{
    return user && Manager(user)->WriteUserFile(player, fileName, data);
}

void SceneChangedCallback(GamePlayer *player, void *user)
{
    if (user)
        Manager(user)->OnPlayerSceneChanged(player);
}

int QueuedMessageHook(MessageQueue *queue, u32 record, void *user)
{
    return user ? Manager(user)->OnQueuedMessage(queue, record) : 0;
}

// A path inside `root` once the URL's scheme is gone: no ".." step can leave it.
bool IsInside(const String &path, const String &root)
{
    if (root.IsEmpty() || !path.BeginsWith(root))
        return false;
    return FileUtils::IsSafeRelativePath(path.GetBuffer() + root.GetCharCount());
}

// The place of a configuration a game names: once content is confined, the file the walk
// from the game's folder (the data directory) reaches, however the path names it; otherwise a
// path inside the data directory.
bool FindGameConfiguration(const String &path, FilePlace &host)
{
    const FileContext &files = FileContext::Get();
    if (files.IsContentConfined())
        return files.ReachContent(path.GetBuffer(), host);
    return IsInside(path, Kernel::GetInstance()->GetDataPath()) && files.ReachContent(path.GetBuffer(), host);
}
} // namespace

GameManager::GameManager()
    : network(nullptr), game(nullptr), gameIdentifier(0), lastNetworkUserID(kFirstNetworkUserID),
      environmentUploadMode(kUploadXMLField), saveFolderCreated(0), postedEventSelector(0),
      playersAddedThisUpdate(0)
{
}

GameManager::~GameManager()
{
    // The players' departures are written while the network manager still reaches this
    // game: its frames carry the game's user IDs.
    if (game)
    {
        InstallGameCallbacks(game, false);
        ReleasePlayers();
    }
    if (network)
        network->SetGameManager(nullptr);
    game = nullptr;
    scriptCalls.Clear(true);
    actionCalls.Clear(true);
    messageHandlers.Clear(true);
    messageHandlerUsers.Clear(true);
    ClearEnvironmentCache();
    environmentCache.Clear(true);
    saveRoot.Clear();
    saveFolder.Clear();
    gameIdentifierText.Clear();
    packName.Clear();
}

void GameManager::SetNetworkManager(NetworkManager *manager)
{
    network = manager;
}

void GameManager::InstallGameCallbacks(Game *target, bool install)
{
    void *user = install ? this : nullptr;
    target->SetSaveEnvironmentCallback(install ? SaveEnvironmentCallback : nullptr, user);
    target->SetLoadEnvironmentCallback(install ? LoadEnvironmentCallback : nullptr, user);
    target->SetSaveEnvironmentVariableCallback(install ? SaveEnvironmentVariableCallback : nullptr, user);
    target->SetLoadEnvironmentVariableCallback(install ? LoadEnvironmentVariableCallback : nullptr, user);
    target->SetScreenshotCallback(install ? WriteUserFileCallback : nullptr, user);
    target->SetUserSceneChangedCallback(install ? SceneChangedCallback : nullptr, user);
    if (MessageQueue *queue = target->GetMessageQueue())
        queue->SetHook(install ? QueuedMessageHook : nullptr, user);
}

void GameManager::SetGame(Game *newGame, const String &packURL)
{
    if (newGame)
    {
        game = newGame;
        gameIdentifier = game->GetIdentifier();
        if (gameIdentifier == 0)
            gameIdentifier =
                CRC32::Compute(game->name.GetCharCount(), game->name.GetBuffer()) ^ kGameIdentifierSalt;
        gameIdentifierText.Format("%.8x", gameIdentifier);
        packName = GetLegacyCacheEntryFileName(packURL);
        // The data path ends with '/'.
        saveRoot = String::ConcatCString(Kernel::GetInstance()->GetDataPath(), "Saves");
        saveFolder = saveRoot;
        saveFolderCreated = 0;
        InstallGameCallbacks(game, true);
        game->Stop();
        game->Start();
    }
    else
    {
        ClearGame();
    }
    // The connections of the previous game's session lead nowhere now; this player's own
    // start again for the new game.
    if (QMBINConnectionManager *connections = GetConnections())
    {
        connections->CloseSessionConnections();
        connections->ResetLocalConnections();
    }
}

void GameManager::ClearGame()
{
    game = nullptr;
    gameIdentifier = 0;
    // Calls queued for the game that goes; posted events wait for the next one.
    scriptCalls.Clear(true);
    actionCalls.Clear(true);
}

bool GameManager::AcceptsAnyGame() const
{
    return game &&
           (gameIdentifier == kRemoteControlGameIdentifier || game->name.Equals(kRemoteControlGameName));
}

QMBINConnectionManager *GameManager::GetConnections() const
{
    return network ? network->GetQMBINConnectionManager() : nullptr;
}

void GameManager::Update()
{
    playersAddedThisUpdate = 0;
    if (!game)
        return;
    // The players of a link that went leave the game at once and are destroyed a bounded
    // number an update.
    game->DestroyPendingPlayers(kPlayersRemovedPerUpdate);
    if (!IsEmpty())
    {
        XMLNode *root = GetRootElement();
        EnvironmentXML::ApplyEnvironment(root ? root->FindChild("VE") : nullptr, game);
        Clear();
    }
    NetworkServerTable *servers = Kernel::GetInstance()->GetNetworkServerTable();
    if (servers && servers->status == NetworkServerTable::kStatusAuthenticated)
        AnnounceLocalUsers();
    FlushPostedEvents();
    ProcessScriptCalls();
    ProcessActionCalls();
    SendPlayerStreams();
}

void GameManager::ReleasePlayers()
{
    if (!game)
        return;
    // A release may shrink the table: the walk goes from the end.
    for (u32 i = game->GetUserCount(); i-- > 0;)
    {
        if (i < game->GetUserCount() && game->GetUserAt(i))
            ReleasePlayerAt(i);
    }
}

void GameManager::Disconnect(bool restarting)
{
    ReleasePlayers();
    if (network)
        network->Reset(restarting);
    environmentUploadMode = kUploadXMLField;
    if (FileManager *files = Kernel::GetInstance()->GetFileManager())
        files->Flush();
}

bool GameManager::LoadEnvironmentFromURL(const String &url, bool fromHost)
{
    if (url.IsEmpty())
        return false;
    if (url.BeginsWith(String(kFileScheme)))
    {
        String path(url);
        FileUtils::ConvertURLToPath(path);
        // The host's own configuration is the player's to read; a game's lies in its folder.
        FilePlace host;
        if (fromHost)
            host.SetPath(path.GetBuffer());
        else if (!FindGameConfiguration(path, host))
        {
            Log::WarningF(kLogLoading, "Configuration '%s' refused : not inside the data directory",
                          LogURL(path).GetText());
            return false;
        }
        Buffer bytes;
        if (!bytes.LoadFile(host, 0, 0))
        {
            Log::WarningF(kLogLoading, "Configuration '%s' could not be read", LogURL(path).GetText());
            return false;
        }
        String text;
        text.AppendBytes(bytes.GetSize(), bytes.GetData());
        // Handed over exactly as an HTTP reply would arrive.
        if (network)
            return network->ApplyEnvironmentText(text);
        return Parse(text.GetBuffer());
    }
    // The reply arrives later; a request that cannot be made will never deliver one.
    HTTPConnectionManager *http = network ? network->GetHTTPConnectionManager() : nullptr;
    if (!http)
        return false;
    return http->CreateGetRequest(network->ResolveURL(url, String()), String(),
                                  NetworkManager::OnEnvironmentResponse, nullptr, network, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
}
