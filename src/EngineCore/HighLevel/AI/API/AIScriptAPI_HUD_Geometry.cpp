// The script package "hud": where a component sits and how it shows: z-order, container,
// offscreen output, size, rotation, opacity, visibility, activity, background image and
// opacity wave; and the screen-space points of its box, read in percent of the viewport or
// matched by another component. A bad handle changes nothing and reads neutral.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// The points of a component's box that scripts name, in the box's own -1 to 1 space.
const Vector2 kCenter = {0.0f, 0.0f};
const Vector2 kBottomLeft = {-1.0f, -1.0f};
const Vector2 kTopLeft = {-1.0f, 1.0f};
const Vector2 kBottomRight = {1.0f, -1.0f};
const Vector2 kTopRight = {1.0f, 1.0f};

// (hComponent) -> x, y: the point of the box in percent of the viewport; nil, nil for a bad
// handle. The rotation does not enter.
int PushScreenSpacePoint(lua_State *L, const Vector2 &anchor)
{
    const HUDElement *component = ComponentArgument(L, 1);
    if (!component)
        return PushNils(L, 2);
    Vector2 point;
    component->ComputeScreenSpacePoint(point, anchor, component->GetTree()->inverseAspectRatio);
    PushNumber(L, PositionFromHUD(point.x));
    PushNumber(L, PositionFromHUD(point.y));
    return 2;
}

// (hComponent, hOtherComponent): the component's position point moves onto the other's
// point; the component refuses another tree's component itself.
int MatchScreenSpacePoint(lua_State *L, void (HUDElement::*match)(HUDElement *))
{
    HUDElement *component = ComponentArgument(L, 1);
    HUDElement *other = ComponentArgument(L, 2);
    if (component && other)
        (component->*match)(other);
    return 0;
}

} // namespace

// hud.setComponentZOrder (hComponent, nZOrder): the low 8 bits; the tree re-sorts.
int AIScriptAPI::HUD::SetComponentZOrder(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetZOrder(GetUnsigned8Argument(L, 2));
    return 0;
}

// hud.setComponentContainer (hComponent, hContainer) -> bOK: the component moves into the
// container; false, nothing moved, for anything that is not a container it may enter. No
// call brings a component back to the root.
int AIScriptAPI::HUD::SetComponentContainer(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    HUDElement *container = ComponentArgument(L, 2);
    return PushBoolean(L, component && container && MoveIntoContainer(component, container));
}

// hud.setComponentOffscreenOutput (hComponent, sRenderMap) -> bOK: a root component goes
// into the offscreen output of the render map named relative to the running model, or with
// an empty name back onto the screen.
int AIScriptAPI::HUD::SetComponentOffscreenOutput(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component && MoveToOffscreenOutput(component, GetStringArgument(L, 2)));
}

// hud.setComponentSize (hComponent, nSizeX, nSizeY), in percent of the parent.
int AIScriptAPI::HUD::SetComponentSize(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetSize(Vector2{SizeToHUD(GetNumberArgument(L, 2)), SizeToHUD(GetNumberArgument(L, 3))});
    return 0;
}

// hud.setComponentRotation (hComponent, nAngle): degrees, stored as radians within one turn
// and keeping the angle's sign.
int AIScriptAPI::HUD::SetComponentRotation(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->rotation = RotationToHUD(GetNumberArgument(L, 2));
    return 0;
}

// hud.setComponentOpacity (hComponent, nOpacity): the low 8 bits, unclamped.
int AIScriptAPI::HUD::SetComponentOpacity(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetOpacity(GetUnsigned8Argument(L, 2));
    return 0;
}

// hud.setComponentVisible (hComponent, bVisible)
int AIScriptAPI::HUD::SetComponentVisible(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetVisible(GetBooleanArgument(L, 2));
    return 0;
}

// hud.setComponentActive (hComponent, bActive)
int AIScriptAPI::HUD::SetComponentActive(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetActive(GetBooleanArgument(L, 2));
    return 0;
}

// hud.setComponentBackgroundImage (hComponent, sImageName) -> bOK: an empty or nil name
// clears the image; a texture that does not load keeps the old one.
int AIScriptAPI::HUD::SetComponentBackgroundImage(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(
        L, component && AssignResourceArgument<GFXTexture>(L, 2, kResourceTexture,
                                                           [component](GFXTexture *texture)
                                                           { component->SetBackgroundImage(texture); }));
}

// hud.getComponentBackgroundImageName (hComponent) -> sImageName
int AIScriptAPI::HUD::GetComponentBackgroundImageName(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushResourceName(L, component ? component->GetBackgroundImage() : nullptr);
}

// hud.setComponentOpacityWaveModifier (hComponent, kWaveType, nWaveBase, nWaveAmplitude,
// nWavePhase, nWaveFrequency): the four numbers unchanged.
int AIScriptAPI::HUD::SetComponentOpacityWaveModifier(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetOpacityWaveModifier(GetUnsignedArgument(L, 2), GetNumberArgument(L, 3),
                                          GetNumberArgument(L, 4), GetNumberArgument(L, 5),
                                          GetNumberArgument(L, 6));
    return 0;
}

// hud.getComponentScreenSpace<Point> (hComponent) -> x, y
int AIScriptAPI::HUD::GetComponentScreenSpaceCenter(lua_State *L)
{
    return PushScreenSpacePoint(L, kCenter);
}

int AIScriptAPI::HUD::GetComponentScreenSpaceBottomLeftCorner(lua_State *L)
{
    return PushScreenSpacePoint(L, kBottomLeft);
}

int AIScriptAPI::HUD::GetComponentScreenSpaceTopLeftCorner(lua_State *L)
{
    return PushScreenSpacePoint(L, kTopLeft);
}

int AIScriptAPI::HUD::GetComponentScreenSpaceBottomRightCorner(lua_State *L)
{
    return PushScreenSpacePoint(L, kBottomRight);
}

int AIScriptAPI::HUD::GetComponentScreenSpaceTopRightCorner(lua_State *L)
{
    return PushScreenSpacePoint(L, kTopRight);
}

// hud.matchComponentScreenSpace<Point> (hComponent, hOtherComponent)
int AIScriptAPI::HUD::MatchComponentScreenSpaceCenter(lua_State *L)
{
    return MatchScreenSpacePoint(L, &HUDElement::MatchScreenSpaceCenter);
}

int AIScriptAPI::HUD::MatchComponentScreenSpaceBottomLeftCorner(lua_State *L)
{
    return MatchScreenSpacePoint(L, &HUDElement::MatchScreenSpaceBottomLeftCorner);
}

int AIScriptAPI::HUD::MatchComponentScreenSpaceTopLeftCorner(lua_State *L)
{
    return MatchScreenSpacePoint(L, &HUDElement::MatchScreenSpaceTopLeftCorner);
}

int AIScriptAPI::HUD::MatchComponentScreenSpaceBottomRightCorner(lua_State *L)
{
    return MatchScreenSpacePoint(L, &HUDElement::MatchScreenSpaceBottomRightCorner);
}

int AIScriptAPI::HUD::MatchComponentScreenSpaceTopRightCorner(lua_State *L)
{
    return MatchScreenSpacePoint(L, &HUDElement::MatchScreenSpaceTopRightCorner);
}
