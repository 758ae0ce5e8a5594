// The script package "hud": scripts reach its functions and constants as hud.name.
// Not yet: only checkValidity, newTemplateInstance and destroyTemplateInstance; no constants.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"

using namespace AIScriptAPI;

namespace
{
// The tree of the user a handle names (strict: no fallback); null for a remote user, an
// invalid handle or a user without tree.
HUDTree *StrictUserTree(lua_State *L, int index)
{
    GamePlayer *user = static_cast<GamePlayer *>(ResolveHandle(L, index, kAIHandleUser));
    if (!user || user->IsRemote())
        return nullptr;
    return user->GetHUDTree();
}

// The name relative to the running AI model's folder.
String MakeAIModelResourceName(const char *resourceName)
{
    String result;
    AIModelInstance *instance = AIModelInstance::GetCurrent();
    if (instance && instance->model)
    {
        String head, tail;
        if (instance->model->GetName().SplitAtLastSlash(head, tail, false))
            result.Append(head);
    }
    result.AppendText(resourceName);
    return result;
}

int CheckValidity(lua_State *L)
{
    HUDTree *tree = StrictUserTree(L, 1);
    lua_pushboolean(L, tree && tree->CheckValidity());
    return 1;
}

int NewTemplateInstance(lua_State *L)
{
    HUDTree *tree = StrictUserTree(L, 1);
    const char *templateName = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    const char *prefix = lua_isstring(L, 3) ? lua_tostring(L, 3) : nullptr;
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!tree || !templateName || !*templateName || !factory)
    {
        lua_pushboolean(L, false);
        return 1;
    }
    Resource *resource = factory->GetResource(kResourceHUDTemplate, MakeAIModelResourceName(templateName));
    if (!resource)
    {
        lua_pushboolean(L, false);
        return 1;
    }
    lua_pushboolean(L, tree->InstantiateTemplate(static_cast<HUDTemplate *>(resource), prefix));
    resource->Release();
    return 1;
}

int DestroyTemplateInstance(lua_State *L)
{
    HUDTree *tree = StrictUserTree(L, 1);
    if (tree && lua_isstring(L, 2))
        tree->DestroyTemplateInstance(lua_tostring(L, 2));
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"checkValidity", CheckValidity, "bOK", "hUser", "", 1},
    {"newTemplateInstance", NewTemplateInstance, "bOK", "hUser, sTemplate, sPrefix", "", 0},
    {"destroyTemplateInstance", DestroyTemplateInstance, "", "hUser, sPrefix", "", 0},
};

class AIScriptAPI_HUD final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "hud"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_HUD package;
} // namespace

AIScriptPackage *AIScriptAPI::GetHUDPackage()
{
    return &package;
}
