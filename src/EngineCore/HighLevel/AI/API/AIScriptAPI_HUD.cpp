// The script package "hud": scripts reach its functions and constants as hud.name.
// Not yet: only checkValidity, newTemplateInstance and destroyTemplateInstance; no constants.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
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

// What a template instantiation needs besides the template.
struct Instantiation
{
    HUDTree *tree;
    const char *prefix;
};

bool InstantiateTemplate(Resource *resource, void *context)
{
    const Instantiation *instantiation = static_cast<const Instantiation *>(context);
    return instantiation->tree->InstantiateTemplate(static_cast<HUDTemplate *>(resource),
                                                    instantiation->prefix);
}

int CheckValidity(lua_State *L)
{
    HUDTree *tree = StrictUserTree(L, 1);
    lua_pushboolean(L, tree && tree->CheckValidity());
    return 1;
}

int NewTemplateInstance(lua_State *L)
{
    Instantiation instantiation = {StrictUserTree(L, 1), lua_isstring(L, 3) ? lua_tostring(L, 3) : nullptr};
    const char *templateName = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
    if (!instantiation.tree)
        return PushBoolean(L, false);
    return PushBoolean(
        L, UseAIModelResource(kResourceHUDTemplate, templateName, InstantiateTemplate, &instantiation));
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
