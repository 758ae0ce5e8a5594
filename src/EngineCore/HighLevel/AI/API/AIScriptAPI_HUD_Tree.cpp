// The script package "hud": a user's HUD as a whole (counts and indexed access to its
// components, actions and timers, focus, what lies under the cursor or a point, the cursor,
// the default text shadow colour, modal mode) and the children and parent of a container.
// Every function answers a bad handle or a remote user with its neutral result and logs
// nothing.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Vector2.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// The index argument at position 2 when it is below `count`.
bool IndexBelow(lua_State *L, u32 count, u32 &index)
{
    index = GetUnsignedArgument(L, 2);
    return index < count;
}
} // namespace

// hud.getComponentCount (hUser) -> nCount
int AIScriptAPI::HUD::GetComponentCount(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    return PushNumber(L, tree ? f32(tree->GetComponentCount()) : 0.0f);
}

// hud.getActionCount (hUser) -> nCount
int AIScriptAPI::HUD::GetActionCount(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    return PushNumber(L, tree ? f32(tree->GetActionCount()) : 0.0f);
}

// hud.getTimerCount (hUser) -> nCount
int AIScriptAPI::HUD::GetTimerCount(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    return PushNumber(L, tree ? f32(tree->GetTimerCount()) : 0.0f);
}

// hud.getComponentAt (hUser, nIndex) -> hComponent; the sets are ordered by address, so an
// index holds only while nothing is created or destroyed.
int AIScriptAPI::HUD::GetComponentAt(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    u32 index;
    return PushComponent(
        L, tree && IndexBelow(L, tree->GetComponentCount(), index) ? tree->GetComponentAt(index) : nullptr);
}

// hud.getActionAt (hUser, nIndex) -> hAction
int AIScriptAPI::HUD::GetActionAt(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    u32 index;
    return PushAction(L, tree && IndexBelow(L, tree->GetActionCount(), index) ? tree->GetActionAt(index)
                                                                              : nullptr);
}

// hud.getTimerAt (hUser, nIndex) -> hTimer
int AIScriptAPI::HUD::GetTimerAt(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    u32 index;
    return PushTimer(L,
                     tree && IndexBelow(L, tree->GetTimerCount(), index) ? tree->GetTimerAt(index) : nullptr);
}

// hud.getDefaultTextShadowColor (hUser) -> nRed, nGreen, nBlue, nAlpha; a bad user handle
// means the current user.
int AIScriptAPI::HUD::GetDefaultTextShadowColor(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, true);
    return PushColor(L, tree ? tree->GetDefaultTextShadowColor() : 0u);
}

// hud.setCursorVisible (hUser, bVisible)
int AIScriptAPI::HUD::SetCursorVisible(lua_State *L)
{
    if (HUDTree *tree = UserTree(L, 1, false))
        tree->SetCursorVisible(GetBooleanArgument(L, 2));
    return 0;
}

// hud.forceCursorShape (hUser, kCursorShape): kCursorShapeNone (1) lets the HUD choose.
int AIScriptAPI::HUD::ForceCursorShape(lua_State *L)
{
    if (HUDTree *tree = UserTree(L, 1, false))
        tree->ForceCursorShape(GetUnsigned8Argument(L, 2));
    return 0;
}

// hud.getComponentAtPoint (hUser, nPointX, nPointY) -> hComponent; the point in percent
// of the viewport.
int AIScriptAPI::HUD::GetComponentAtPoint(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    if (!tree)
        return PushNil(L);
    const Vector2 point = {PositionToHUD(GetNumberArgument(L, 2)), PositionToHUD(GetNumberArgument(L, 3))};
    return PushComponent(L, tree->GetComponentAtPoint(point));
}

// hud.getFocusedComponent (hUser) -> hComponent
int AIScriptAPI::HUD::GetFocusedComponent(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    return PushComponent(L, tree ? tree->GetFocus() : nullptr);
}

// hud.getUnderCursorComponent (hUser) -> hComponent
int AIScriptAPI::HUD::GetUnderCursorComponent(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    return PushComponent(L, tree ? tree->hovered : nullptr);
}

// hud.getUnderCursorListItem (hUser) -> nIndex: the row of a List under the cursor; nil
// over its scroll bar, over anything else and over nothing.
int AIScriptAPI::HUD::GetUnderCursorListItem(lua_State *L)
{
    const HUDTree *tree = UserTree(L, 1, false);
    if (!tree || !tree->hovered || tree->hovered->GetType() != kHUDComponentList ||
        tree->hitPart != kHUDHitPartListRows || tree->hitRow < 0)
        return PushNil(L);
    return PushNumber(L, f32(tree->hitRow));
}

// hud.enterModalMode (hComponent) -> bOK, on the component's own tree.
int AIScriptAPI::HUD::EnterModalMode(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    HUDTree *tree = component ? component->GetTree() : nullptr;
    return PushBoolean(L, tree && tree->EnterModalMode(component));
}

// hud.leaveModalMode (hComponent)
int AIScriptAPI::HUD::LeaveModalMode(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    if (HUDTree *tree = component ? component->GetTree() : nullptr)
        tree->LeaveModalMode(component);
    return 0;
}

// hud.getContainerChildCount (hComponent) -> nCount; 0 for a component without children.
int AIScriptAPI::HUD::GetContainerChildCount(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->GetChildren().count) : 0.0f);
}

// hud.getContainerChildAt (hComponent, nIndex) -> hComponent, in the container's child order.
int AIScriptAPI::HUD::GetContainerChildAt(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    u32 index;
    if (!component || !IndexBelow(L, component->GetChildren().count, index))
        return PushNil(L);
    return PushComponent(L, component->GetChildren().items[index]);
}

// hud.getComponentContainer (hComponent) -> hContainer; nil for a component outside
// containers.
int AIScriptAPI::HUD::GetComponentContainer(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushComponent(L, component ? component->GetParent() : nullptr);
}
