// The script package "hud": a user's actions run by tag: started with call arguments,
// stopped, paused, resumed and asked about. A bad user handle means the current user; a
// remote user has no HUD for scripts. An absent action is a warning on the scripting
// channel.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// The action tagged by the text at 2 in the user's tree, with the warning of `function` when
// there is none.
HUDAction *TaggedAction(lua_State *L, HUDTree *tree, const char *function)
{
    return FindTaggedAction(tree, GetStringArgument(L, 2), function);
}

// Call argument `index` of hud.callAction: the script's argument 3 + index by its Lua type.
CallArgument LuaCallArgument(const void *source, u32 index)
{
    lua_State *L = static_cast<lua_State *>(const_cast<void *>(source));
    const int i = int(index) + 3;
    switch (lua_type(L, i))
    {
    case LUA_TBOOLEAN:
        return {kHUDArgumentBoolean, lua_toboolean(L, i) != 0, 0.0f, nullptr};
    case LUA_TNUMBER:
        return {kHUDArgumentNumber, false, f32(lua_tonumber(L, i)), nullptr};
    case LUA_TSTRING:
        return {kHUDArgumentString, false, 0.0f, lua_tostring(L, i)};
    default:
        return {kHUDArgumentNone, false, 0.0f, nullptr};
    }
}
} // namespace

// hud.callAction (hUser, sActionTag, ...) -> bOK: up to four call arguments, then the
// action starts from its first command; a running action keeps its arguments and is not
// started again.
int AIScriptAPI::HUD::CallAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    const int top = lua_gettop(L);
    return PushBoolean(L, tree && CallTaggedAction(tree, GetStringArgument(L, 2), L,
                                                   top > 2 ? u32(top - 2) : 0u, LuaCallArgument));
}

// hud.stopAction (hUser, sActionTag): a running action leaves the running list at once.
int AIScriptAPI::HUD::StopAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    HUDAction *action = tree ? TaggedAction(L, tree, "hud.stopAction") : nullptr;
    if (action && action->IsRunning())
        tree->StopAction(action, false);
    return 0;
}

// hud.pauseAction (hUser, sActionTag): a running action stays listed but runs no command.
int AIScriptAPI::HUD::PauseAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    HUDAction *action = tree ? TaggedAction(L, tree, "hud.pauseAction") : nullptr;
    if (action && action->IsRunning())
        action->paused = 1;
    return 0;
}

// hud.resumeAction (hUser, sActionTag)
int AIScriptAPI::HUD::ResumeAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    HUDAction *action = tree ? TaggedAction(L, tree, "hud.resumeAction") : nullptr;
    if (action && action->IsRunning())
        action->paused = 0;
    return 0;
}

// hud.isActionRunning (hUser, sActionTag) -> bRunning; no result at all without a user.
int AIScriptAPI::HUD::IsActionRunning(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    if (!tree)
        return 0;
    const HUDAction *action = TaggedAction(L, tree, "hud.isActionRunning");
    return PushBoolean(L, action && action->IsRunning());
}

// hud.isActionPaused (hUser, sActionTag) -> bPaused: paused and running; no result at all
// without a user.
int AIScriptAPI::HUD::IsActionPaused(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    if (!tree)
        return 0;
    const HUDAction *action = TaggedAction(L, tree, "hud.isActionPaused");
    return PushBoolean(L, action && action->paused && action->IsRunning());
}
