// A whole player for the two-player test: kernel, game, game manager and network manager in
// one process. It serves on the port or joins the server there, logs every engine line on
// its standard output, and reports the players it ends with. The client speaks a 440 Hz
// tone through its microphone to the server's user; the server plays what it hears on the
// sound device (OpenAL Soft's driver as the environment chooses it). Both play the game of
// the same pack, which the "pack" role writes first with the engine's game and pack writers.
// With a SCRIPT file, the player asks for nothing itself: the file's Lua text runs once a
// frame in a model on an object of the game, with the network, server, session and log
// packages, and does what scripts do (its log.message lines are printed as "[5] text").
// Usage: qel-qmbin-player server|client PORT SECONDS PACK [SCRIPT]
//        qel-qmbin-player pack PACK
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "ClientCore/Network/QMBIN/QMBINConnection.h"
#include "ClientCore/Network/QMBIN/QMBINConnectionManager.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AITestSupport.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Sound/PCMCaptureSource.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// The player's data folder, made at start and removed on every way out: a return, or the
// SIGTERM a test stops a running server with.
char gFolder[] = "/tmp/qel-qmbin-player-XXXXXX";

struct FolderRemover
{
    ~FolderRemover()
    {
        std::error_code ignored;
        std::filesystem::remove_all(gFolder, ignored);
    }
};

void StopOnTerm(int signal)
{
    // Nothing is written into the folder while the game runs, and rmdir is safe here.
    rmdir(gFolder);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Print(u32 channel, const char *text)
{
    std::printf("[%u] %s\n", channel, text);
    std::fflush(stdout);
}

void OnHit(u8 argCount, QelX::AIVariable *args, void *)
{
    std::printf("onHit received: %u argument(s), first %g\n", unsigned(argCount),
                argCount ? double(args[0].ToNumber()) : 0.0);
    std::fflush(stdout);
}

// The client's server and session, requested as scripts request them: the network
// manager's synchronisation connects to the server and then joins the session.
void SetCurrentSession(Kernel *kernel, u16 port)
{
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    char name[32];
    std::snprintf(name, sizeof(name), "127.0.0.1:%u", unsigned(port));
    if (NetworkServer *server = table->AddServer(String(name)))
        server->AddSession(String("Default"));
    table->currentServer = NetworkServerTable::GetKey(String(name));
    table->currentServerStatus = 1;
    table->currentSession = NetworkServerTable::GetKey(String("Default"));
    table->currentSessionStatus = 1;
}

// The model "Probe" whose handler onFrame runs `source`, on a runtime object of the game,
// with the packages the text uses; null when the text does not compile.
AIModelInstance *StartScript(Kernel *kernel, Game *game, const std::string &source)
{
    AIEngine *engine = game->GetAIEngine();
    ResourceFactory *resources = kernel->GetResourceFactory();
    const std::string body = "function Probe.onFrame ( )\n" + source + "\nend\n";
    const std::string bytes = Compile(body, "=Probe_Handler_onFrame");
    if (!engine || !resources || bytes.empty())
        return nullptr;
    for (AIScriptPackage *package : {AIScriptAPI::GetLogPackage(), AIScriptAPI::GetNetworkPackage(),
                                     AIScriptAPI::GetServerPackage(), AIScriptAPI::GetSessionPackage()})
        engine->RegisterPackage(package);
    AIModel *model = static_cast<AIModel *>(resources->CreateResource(kResourceAIModel, String("Probe")));
    Script *chunk =
        static_cast<Script *>(resources->CreateResource(kResourceScript, String("Probe_Handler_onFrame")));
    Object *object = game->CreateRuntimeObject(nullptr, 0x80000000u);
    if (!model || !chunk || !object || !object->CreateAIController())
        return nullptr;
    chunk->SetSource(String(body.c_str()));
    SetCompiled(chunk, bytes);
    model->handlers.AddKey(String("onFrame"));
    model->handlers.FindValue(String("onFrame"))->SetChunk(chunk);
    chunk->Release();
    AIModelInstance *instance = AIController::Of(object)->AddInstance(model);
    model->Release();
    return instance;
}

// The whole text of a file; empty when it cannot be read.
std::string ReadText(const char *path)
{
    std::string text;
    if (FILE *file = std::fopen(path, "rb"))
    {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
            text.append(chunk, n);
        std::fclose(file);
    }
    return text;
}

// The first remote player of the game, 0 when there is none.
u32 FirstRemoteUser(Game *game)
{
    for (u32 i = 0; i < game->GetUserCount(); ++i)
        if (game->GetUserAt(i)->IsRemote())
            return game->GetUserAt(i)->GetUserID();
    return 0;
}

// The game "Duel", written by the game writer into the data folder, packed by the pack
// writer as `path`.
bool WritePack(const std::string &folder, const std::string &path)
{
    Game *game = Game::Create();
    if (!game)
        return false;
    game->name = "Duel";
    mkdir((folder + "/Games").c_str(), 0755);
    const bool saved = game->Save();
    game->Release();
    Buffer bytes;
    const std::string file = folder + "/Games/Duel.gam";
    if (!saved || !bytes.LoadFile(file.c_str(), 0, 0))
        return false;
    PakFile pack;
    pack.SetPath(String("built"));
    String output(folder.c_str());
    return pack.AddSourceData(String("Games/Duel.gam"), bytes, false) &&
           pack.Build(String(), output, false, true) &&
           rename((folder + "/built.qmk").c_str(), path.c_str()) == 0;
}

// The game of the pack at `path`, the pack added to the kernel's files; null when it fails.
Game *LoadPackGame(Kernel *kernel, const std::string &path)
{
    GameFactory *factory = GameContext::Get().gameFactory;
    FileManager *files = kernel->GetFileManager();
    PakFile *pack = QEL_NEW(PakFile, kMemGeneral);
    if (!factory || !files || !pack)
        return nullptr;
    String gameName(factory->GetFolder());
    String dataPath(kernel->GetDataPath());
    if (!pack->Open(String(path.c_str()), false, &gameName, String("gam"), 0, &dataPath, false))
    {
        QEL_DELETE(pack);
        return nullptr;
    }
    files->AddPack(pack);
    pack->SetEnabled(true);
    return factory->LoadGame(gameName);
}

// The game's users as one line, "users: ID local|remote SCENE, ...": printed each time it changes.
std::string UsersLine(Game *game)
{
    std::string line = "users:";
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        const GamePlayer *player = game->GetUserAt(i);
        line += (i ? ", " : " ") + std::to_string(player->GetUserID()) +
                (player->IsRemote() ? " remote " : " local ") + std::to_string(player->GetSceneID());
    }
    return line;
}

// The microphone's samples of a 440 Hz tone up to `seconds` since the start.
void Speak(PCMCaptureSource &microphone, u32 rate, double seconds, u64 &spoken)
{
    const u64 due = u64(seconds * rate);
    for (; spoken < due; ++spoken)
        microphone.waiting.push_back(s16(16000.0 * std::sin(2.0 * M_PI * 440.0 * double(spoken) / rate)));
}
} // namespace

int main(int argc, char **argv)
{
    const bool packing = argc == 3 && std::strcmp(argv[1], "pack") == 0;
    if (!packing && ((argc != 5 && argc != 6) ||
                     (std::strcmp(argv[1], "server") != 0 && std::strcmp(argv[1], "client") != 0)))
    {
        std::fprintf(stderr, "usage: qel-qmbin-player server|client PORT SECONDS PACK [SCRIPT]\n"
                             "       qel-qmbin-player pack PACK\n");
        return 2;
    }
    const bool serving = std::strcmp(argv[1], "server") == 0;
    const u16 port = packing ? 0 : u16(std::atoi(argv[2]));
    const int seconds = packing ? 0 : std::atoi(argv[3]);
    const std::string packPath = argv[packing ? 2 : 4];
    const std::string script = argc == 6 ? ReadText(argv[5]) : std::string();
    if (!mkdtemp(gFolder))
        return 1;
    const char *folder = gFolder;
    FolderRemover remover;
    std::signal(SIGTERM, StopOnTerm);
    std::printf("data folder %s\n", folder);

    Log::SetMessageCallback(Print);
    Log::SetWarningCallback(Print);
    Log::SetErrorCallback(Print);
    Kernel *kernel = Kernel::GetInstance();
    InstallTestLayers(*kernel);
    if (!kernel->Init(1))
        return 1;
    kernel->SetDataPath(String::ConcatCString(String(folder), "/"));
    if (packing)
    {
        const bool written = WritePack(folder, packPath);
        kernel->Shutdown();
        return written ? 0 : 1;
    }
    Game *game = LoadPackGame(kernel, packPath);
    GameManager *manager = new GameManager();
    NetworkManager *network = new NetworkManager();
    if (!game || !network->Init(kernel, manager))
    {
        std::printf("no game in %s\n", packPath.c_str());
        return 1;
    }
    std::printf("game '%s' from %s\n", game->name.GetBuffer(), packPath.c_str());
    manager->SetNetworkManager(network);
    manager->SetGame(game, String(("file://" + packPath).c_str()));
    manager->AddMessageHandler("Ship", "onHit", OnHit, nullptr);
    QMBINConnectionManager *connections = network->GetQMBINConnectionManager();
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    PCMCaptureSource microphone;
    const bool heard = sound && sound->Init();
    if (heard && !serving)
    {
        sound->SetCaptureSource(&microphone);
        sound->EnableMicrophone(true);
        sound->StartMicrophoneDiffusion();
    }
    u64 spoken = 0;
    const auto started = std::chrono::steady_clock::now();
    std::printf("game identifier %08x\n", manager->GetGameIdentifier());
    std::fflush(stdout);

    AIModelInstance *probe = nullptr;
    if (!script.empty())
    {
        probe = StartScript(kernel, game, script);
        if (!probe)
        {
            std::printf("the script does not compile\n");
            return 1;
        }
    }
    else if (serving)
    {
        // As scripts ask for it: through the kernel's service.
        kernel->CreateServer(port);
        if (!connections->IsServing())
            return 1;
    }
    else if (seconds > 0)
    {
        SetCurrentSession(kernel, port);
    }
    // Authenticated, as a login leaves the environment; the synchronisation shows it to
    // the kernel's table.
    network->GetEnvironment()->status = NetworkEnvironment::kStatusAuthenticated;

    const u32 firstID = game->GetDefaultUserID();
    std::string users;
    bool announced = false;
    bool sent = false;
    // A server runs its steps, then on while a client's user is still in its game (a client
    // that started late on a loaded machine), up to half a minute more: it reports the
    // players it ends with, so it should see the client leave.
    const auto lastCall = started + std::chrono::seconds(seconds + 30);
    const auto clientStays = [&]
    { return serving && FirstRemoteUser(game) != 0 && std::chrono::steady_clock::now() < lastCall; };
    for (int step = 0; step < seconds * 200 || clientStays(); ++step)
    {
        network->Update();
        manager->Update();
        if (probe)
        {
            // Scripts run while their game is the current one, as in the kernel's frame.
            GameContext::Get().SetCurrentGame(game);
            probe->CallHandler("onFrame", 0, nullptr);
            GameContext::Get().SetCurrentGame(nullptr);
        }
        game->GetMessageQueue()->Flush();
        if (heard)
        {
            if (!serving)
                Speak(microphone, sound->GetCaptureRate(),
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                      spoken);
            sound->Update({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
        }
        if (!serving && !announced && game->GetDefaultUserID() != firstID &&
            network->GetEnvironment()->currentSessionKey != 0)
        {
            // Once the synchronisation announced its user in the session, the client enters
            // scene 3.
            game->GetPlayer(game->GetDefaultUserID())->SetSceneID(3);
            if (QMBINConnection *server = connections->GetMainConnection())
                server->QueueSystemMessage(16, 0xFFFFFFFFu, 0, false);
            announced = true;
        }
        const u32 remote = FirstRemoteUser(game);
        if (!serving && !sent && remote)
        {
            QelX::AIVariable argument = {};
            argument.SetNumberValue(7.0f);
            manager->PostUserEvent(remote, "Ship", "onHit", 1, &argument);
            // The server's user hears this player from now on.
            game->GetPlayer(game->GetDefaultUserID())->AddUserToDiffusionList(remote);
            sent = true;
        }
        if (UsersLine(game) != users)
        {
            users = UsersLine(game);
            std::printf("%s\n", users.c_str());
            std::fflush(stdout);
        }
        usleep(5000);
    }
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        GamePlayer *player = game->GetUserAt(i);
        std::printf("user %u remote %d scene %u\n", player->GetUserID(), player->IsRemote() ? 1 : 0,
                    player->GetSceneID());
    }
    // What scripts see of the connection: both states, and the sessions of the current server.
    NetworkServerTable *table = kernel->GetNetworkServerTable();
    std::printf("network status %u server state %u session state %u\n", table->status,
                table->currentServerStatus, table->currentSessionStatus);
    if (NetworkServer *current = table->FindServer(table->currentServer))
        for (u32 i = 0; i < current->sessions.keys.count; ++i)
            std::printf("session '%s' users %u\n", current->sessions.values.items[i].name.GetBuffer(),
                        current->sessions.values.items[i].userCount);
    std::fflush(stdout);
    connections->StopThread();
    if (heard)
    {
        sound->EnableMicrophone(false);
        sound->SetCaptureSource(nullptr);
        sound->Shutdown();
    }
    delete manager;
    delete network;
    game->Release();
    kernel->Shutdown();
    return 0;
}
