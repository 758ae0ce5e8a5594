// The script package "application": scripts reach its functions and constants as application.name.
// Not yet: of its functions only setCurrentUserScene is written; it has no constants yet.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// application.setCurrentUserScene (sName, sStreamingURL = "") -> bOK: the current user
// changes scene; a name with "/" joins the game's scene table first.
int ApplicationSetCurrentUserScene(lua_State *L)
{
    Game *game = GameContext::Get().GetCurrentGame();
    GamePlayer *user = game ? game->GetCurrentPlayer() : nullptr;
    const char *text = lua_tostring(L, 1);
    if (!user || !text)
    {
        lua_pushboolean(L, false);
        return 1;
    }
    String sceneName;
    sceneName.AppendBytes((u32)lua_strlen(L, 1), text);
    if (std::strchr(sceneName.GetBuffer(), '/'))
        game->AddSceneReference(sceneName, Game::kSceneReferenceOptional | Game::kSceneReferenceRuntime);
    Scene *scene = game->FindScene(CRC32::ComputeString(sceneName.GetBuffer()));
    Scene *current = user->GetScene();
    if (scene == current)
    {
        lua_pushboolean(L, true);
        return 1;
    }
    Log::MessageF(kLogScripting, "Changing current user scene to : '%s'", sceneName.GetBuffer());
    if (current)
        game->ScheduleSceneRelease(current->GetID());
    if (!scene || !scene->Load())
    {
        user->SetScene(nullptr);
        lua_pushboolean(L, false);
        return 1;
    }
    // The terrain's data folder from the second argument waits for the terrain.
    user->SetScene(scene);
    lua_pushboolean(L, true);
    return 1;
}

const AIFunctionRecord kFunctions[] = {
    {"setCurrentUserScene", ApplicationSetCurrentUserScene, "bOK", "sName, sStreamingURL = \"\"", "", 0},
};

class AIScriptAPI_Application final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "application"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Application package;
} // namespace

AIScriptPackage *AIScriptAPI::GetApplicationPackage()
{
    return &package;
}
