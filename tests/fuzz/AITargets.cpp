// Fuzz target of AI model files, in the current layout (versions 5 to 10) and the older one
// (1 to 4): the model is loaded by name while a game is current, so it registers with the
// game's AI engine (its tables and the accessors generated as Lua text from the names read,
// then its chunks), and an instance of it on a user runs its life cycle. The chunks the seed
// model names are compiled once by the script VM under the data folder, under their current
// and their old names.
#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// One chunk of the seed model: the entry it belongs to and its Lua body.
struct SeedChunk
{
    const char *part;
    const char *oldPart;
    const char *function;
    const char *parameters;
    const char *body;
};

const SeedChunk kSeedChunks[] = {
    {"_Function_", "_BaseFunction_", "add", "a, b", "return ( a or 0 ) + ( b or 0 )"},
    {"_Handler_", "_MetaHandler_", "onInit", "",
     "this.score ( this.add ( this.score ( ), 2 ) ) this.label ( this.label ( ) .. \"!\" ) "
     "log.message ( \"init \", this.score ( ), this.flag ( ) ) this.sendEvent ( \"onPing\", 1, \"a\", true ) "
     "this.postEvent ( 0.01, \"onPing\", 2 ) this.Run ( )"},
    {"_Handler_", "_MetaHandler_", "onEnterFrame", "", "this.score ( this.score ( ) + 1 )"},
    {"_Handler_", "_MetaHandler_", "onPing", "n, s, b",
     "log.warning ( n, s, b ) if n == 1 then this.postStateChange ( 0, \"Idle\" ) end"},
    {"_State_", "_BaseState_", "Idle_onEnter", "", "this.flag ( true )"},
    {"_State_", "_BaseState_", "Idle_onLoop", "", "if this.score ( ) > 3 then this.Run ( ) end"},
    {"_State_", "_BaseState_", "Idle_onLeave", "", "this.flag ( false )"},
    {"_State_", "_BaseState_", "Run_onEnter", "", "this.score ( 0 )"},
    {"_State_", "_BaseState_", "Run_onLoop", "", "this.Idle ( )"},
    {"_State_", "_BaseState_", "Run_onLeave", "", "error ( \"left\" )"},
};

int AppendDump(lua_State *, const void *p, size_t size, void *out)
{
    static_cast<std::string *>(out)->append(static_cast<const char *>(p), size);
    return 0;
}

// The chunk compiled by the script VM; empty when it does not compile.
std::string CompileChunk(const std::string &source, const std::string &chunkName)
{
    std::string bytes;
    lua_State *L = lua_open();
    if (L && luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) == 0)
        lua_dump(L, AppendDump, &bytes);
    if (L)
        lua_close(L);
    return bytes;
}

void WriteSeedChunks(const char *modelName)
{
    for (const SeedChunk &chunk : kSeedChunks)
    {
        const std::string source = std::string("function ") + modelName + "." + chunk.function + " ( " +
                                   chunk.parameters + " )\n" + chunk.body + "\nend\n";
        for (const char *part : {chunk.part, chunk.oldPart})
        {
            const std::string chunkName = std::string(modelName) + part + chunk.function;
            const std::string bytes = CompileChunk(source, "=" + chunkName);
            const std::string file = "Resources/Scripts/" + chunkName + ".lub";
            WriteDataFile(file.c_str(), reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        }
    }
}

// Every handler, state chunk and state change of one instance, then its removal.
void RunLifeCycle(Game *game, AIModel *model)
{
    GamePlayer *user = game->CreatePlayer(3, 0x80000000u, 0x80000000u);
    AIController *controller = user ? user->GetAIController() : nullptr;
    AIModelInstance *instance = controller ? controller->AddInstance(model) : nullptr;
    if (instance)
    {
        instance->Initialise();
        for (u32 frame = 0; frame < 3; ++frame)
        {
            controller->Update();
            game->GetMessageQueue()->AdvanceDelayed(0.02f);
            game->GetMessageQueue()->Flush();
        }
        AIVariable arguments[3];
        arguments[0].SetType(AIVariable::kTypeNumber);
        arguments[0].number = 1.0f;
        arguments[1].SetString(String("b"));
        arguments[2].SetType(AIVariable::kTypeBoolean);
        for (u32 i = 0; i < model->handlers.keys.count; ++i)
            instance->CallHandler(model->handlers.keys.items[i].GetBuffer(), 3, arguments);
        for (u32 i = 0; i < model->states.keys.count; ++i)
            instance->ChangeState(model->states.keys.items[i].GetBuffer());
        controller->Deactivate();
        controller->Activate();
        controller->Reset();
        controller->Update();
    }
    if (user)
        game->DestroyPlayer(3);
}
} // namespace

void RunAIModel(const uint8_t *data, size_t size)
{
    InitEngine();
    static bool chunks = (WriteSeedChunks("Fuzz"), true);
    (void)chunks;
    WriteDataFile("Resources/AIModels/Fuzz.aim", data, size);
    Kernel *kernel = Kernel::GetInstance();
    Game *game = Game::Create();
    if (!game)
        return;
    GameContext::Get().SetCurrentGame(game);
    // The player reads older files' chunks under their old names.
    const u32 clientFlag = kernel->GetClientFlag();
    kernel->SetClientFlag(1);
    if (AIModel *model = static_cast<AIModel *>(GetNamedResource(kResourceAIModel, "Fuzz")))
    {
        RunLifeCycle(game, model);
        model->Release();
    }
    kernel->SetClientFlag(clientFlag);
    GameContext::Get().SetCurrentGame(nullptr);
    game->Release();
}
} // namespace fuzz
