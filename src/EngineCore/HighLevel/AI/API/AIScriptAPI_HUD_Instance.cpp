// The script package "hud": single components, actions and timers made and destroyed, found
// by tag and their tags read back, the initial action, a user's default font and text
// shadow, the focus and the cursor. A component, action or timer acts on the tree that owns
// it; the handles of destroyed objects read as bad from then on, since the tree forgets
// them as it frees each one.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

// hud.newComponent (hUser, kType, sOptionalTag) -> hComponent; the tag is read only when
// the call has a third argument. A kind above 255 names no component kind.
int AIScriptAPI::HUD::NewComponent(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    const u32 kind = GetUnsignedArgument(L, 2);
    const char *tag = lua_gettop(L) > 2 ? GetStringArgument(L, 3) : nullptr;
    if (!tree || kind > 0xFFu)
        return PushNil(L);
    return PushComponent(L, tree->CreateComponent(u8(kind), tag));
}

// hud.newAction (hUser, sOptionalTag) -> hAction; the tag is read only when the call has
// exactly two arguments, so a third makes the action untagged.
int AIScriptAPI::HUD::NewAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    const char *tag = lua_gettop(L) == 2 ? GetStringArgument(L, 2) : nullptr;
    return PushAction(L, tree ? tree->CreateAction(tag) : nullptr);
}

// hud.newTimer (hUser) -> hTimer, untagged.
int AIScriptAPI::HUD::NewTimer(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    return PushTimer(L, tree ? tree->CreateTimer(nullptr) : nullptr);
}

// hud.destroyComponent (hComponent), with its children.
int AIScriptAPI::HUD::DestroyComponent(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->GetTree()->DestroyComponent(component);
    return 0;
}

// hud.destroyAction (hAction)
int AIScriptAPI::HUD::DestroyAction(lua_State *L)
{
    if (HUDAction *action = ActionArgument(L, 1))
        action->GetOwner()->DestroyAction(action);
    return 0;
}

// hud.destroyTimer (hTimer)
int AIScriptAPI::HUD::DestroyTimer(lua_State *L)
{
    if (HUDTimer *timer = TimerArgument(L, 1))
        timer->GetOwner()->DestroyTimer(timer);
    return 0;
}

// hud.setInitialAction (hUser, hAction): starts the action at once; the tree refuses an
// action of another tree and one already running.
int AIScriptAPI::HUD::SetInitialAction(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    HUDAction *action = ActionArgument(L, 2);
    if (tree && action)
        tree->SetInitialAction(action);
    return 0;
}

// hud.setDefaultFont (hUser, sFont) -> bOK: an empty or nil name clears the font. Without
// any user no HUD is touched and the answer is false.
int AIScriptAPI::HUD::SetDefaultFont(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, true);
    return PushBoolean(L, tree && AssignResourceArgument<GFXFont>(L, 2, kResourceFont,
                                                                  [tree](GFXFont *font)
                                                                  { tree->SetDefaultFont(font); }));
}

// hud.getDefaultFontName (hUser) -> sFont
int AIScriptAPI::HUD::GetDefaultFontName(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, true);
    return PushResourceName(L, tree ? tree->GetDefaultFont() : nullptr);
}

// hud.setDefaultTextShadowColor (hUser, nRed, nGreen, nBlue, nAlpha): each channel keeps
// the low 8 bits of its number, unclamped.
int AIScriptAPI::HUD::SetDefaultTextShadowColor(lua_State *L)
{
    if (HUDTree *tree = UserTree(L, 1, true))
        tree->SetDefaultTextShadowColor(GetColorArguments(L, 2));
    return 0;
}

// hud.getComponent (hUser, sTag) -> hComponent: the tag matched exactly; a new handle on
// every call.
int AIScriptAPI::HUD::GetComponent(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, true);
    const char *tag = GetStringArgument(L, 2);
    return PushComponent(L, tree && tag ? tree->GetComponent(tag) : nullptr);
}

// hud.getAction (hUser, sTag) -> hAction
int AIScriptAPI::HUD::GetAction(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, true);
    const char *tag = GetStringArgument(L, 2);
    return PushAction(L, tree && tag ? tree->GetAction(tag) : nullptr);
}

// hud.setFocus (hComponent) -> bOK: false for a component that is hidden, inactive or not
// focusable, the focus then unchanged.
int AIScriptAPI::HUD::SetFocus(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component && component->GetTree()->SetFocus(component));
}

// hud.killFocus (hUser) -> bOK: true even when nothing had the focus.
int AIScriptAPI::HUD::KillFocus(lua_State *L)
{
    HUDTree *tree = UserTree(L, 1, false);
    return PushBoolean(L, tree && tree->SetFocus(nullptr));
}

// hud.setCursorPosition (hUser, nPosX, nPosY), in percent of the viewport, unclamped.
int AIScriptAPI::HUD::SetCursorPosition(lua_State *L)
{
    if (HUDTree *tree = UserTree(L, 1, false))
        tree->SetCursorPosition(
            Vector2{PositionToHUD(GetNumberArgument(L, 2)), PositionToHUD(GetNumberArgument(L, 3))});
    return 0;
}

// hud.getCursorPosition (hUser) -> nPosX, nPosY; the centre, 50 and 50, without a user.
int AIScriptAPI::HUD::GetCursorPosition(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    const Vector2 position = tree ? tree->GetCursorPosition() : Vector2{0.0f, 0.0f};
    PushNumber(L, PositionFromHUD(position.x));
    PushNumber(L, PositionFromHUD(position.y));
    return 2;
}

// hud.getComponentTag (hComponent) -> sTag; nil for an untagged component.
int AIScriptAPI::HUD::GetComponentTag(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    const char *tag = component ? component->GetTree()->GetComponentTag(component) : nullptr;
    return tag ? PushText(L, tag) : PushNil(L);
}

// hud.getActionTag (hAction) -> sTag; nil for an untagged action.
int AIScriptAPI::HUD::GetActionTag(lua_State *L)
{
    const HUDAction *action = ActionArgument(L, 1);
    const char *tag = action ? action->GetOwner()->GetActionTag(action) : nullptr;
    return tag ? PushText(L, tag) : PushNil(L);
}
