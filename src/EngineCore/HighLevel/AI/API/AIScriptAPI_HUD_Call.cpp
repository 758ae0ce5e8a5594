// The script package "hud": a user's actions run by tag: started with call arguments,
// stopped, paused, resumed and asked about. A bad user handle means the current user; a
// remote user has no HUD for scripts. An absent action is a warning on the scripting
// channel.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Log.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// The action tagged by the text at 2 in the user's tree; null, with the warning
// "<function> : action '<tag>' not found", when the tree has none of that tag.
HUDAction *TaggedAction(lua_State *L, HUDTree *tree, const char *function)
{
    const char *tag = GetStringArgument(L, 2);
    HUDAction *action = tag ? tree->GetAction(tag) : nullptr;
    if (!action)
        Log::WarningF(kLogScripting, "%s : action '%s' not found", function, tag ? tag : "");
    return action;
}

// Fills the action's call arguments from the script's arguments at `first` on: booleans,
// numbers and strings in order, each in the next slot; anything else is left out with a
// warning. Storable arguments beyond the four slots are ignored.
void StoreCallArguments(lua_State *L, int first, HUDAction *action)
{
    action->ResetCallArguments();
    const int last = lua_gettop(L);
    for (int i = first; i <= last; ++i)
    {
        switch (lua_type(L, i))
        {
        case LUA_TBOOLEAN:
            action->AddCallArgumentBoolean(lua_toboolean(L, i) != 0);
            break;
        case LUA_TNUMBER:
            action->AddCallArgumentNumber(f32(lua_tonumber(L, i)));
            break;
        case LUA_TSTRING:
            action->AddCallArgumentString(lua_tostring(L, i));
            break;
        default:
            Log::Warning(kLogScripting, "Unsupported argument type");
            break;
        }
    }
}
} // namespace

// hud.callAction (hUser, sActionTag, ...) -> bOK: up to four call arguments, then the
// action starts from its first command; a running action keeps its arguments and is not
// started again.
int AIScriptAPI::HUD::CallAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    HUDAction *action = tree ? TaggedAction(L, tree, "hud.callAction") : nullptr;
    if (!action)
        return PushBoolean(L, false);
    if (action->IsRunning())
    {
        Log::WarningF(kLogScripting, "hud.callAction : action '%s' already running", GetStringArgument(L, 2));
        return PushBoolean(L, false);
    }
    StoreCallArguments(L, 3, action);
    return PushBoolean(L, tree->CallAction(action));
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
