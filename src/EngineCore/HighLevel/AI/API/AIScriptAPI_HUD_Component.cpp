// The script package "hud": one component's look and geometry (origin, position, size,
// rotation, opacity, colours, shape, blending, fill, background image addressing), its
// behaviour flags, its event handler actions, and the values of sliders and progress bars.
// Each function works on the component's fields directly; only the slider functions and the
// progress setters test the component's kind. A bad handle changes nothing and gives the
// getter's neutral result.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// The component at 1 when it is of `kind`.
HUDElement *ComponentOfKind(lua_State *L, u8 kind)
{
    HUDElement *component = ComponentArgument(L, 1);
    return component && component->GetType() == kind ? component : nullptr;
}

int PushPair(lua_State *L, f32 first, f32 second)
{
    lua_pushnumber(L, first);
    lua_pushnumber(L, second);
    return 2;
}

// Sets or clears `bit` of the component's flags from the boolean at 2.
int SetFlag(lua_State *L, u32 bit)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->flags = GetBooleanArgument(L, 2) ? component->flags | bit : component->flags & ~bit;
    return 0;
}

int IsFlagSet(lua_State *L, u32 bit)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component && (component->flags & bit));
}

// Stores the byte at 2 into the field `member` of the component at 1.
int SetByte(lua_State *L, u8 HUDElement::*member)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->*member = GetUnsigned8Argument(L, 2);
    return 0;
}

int GetByte(lua_State *L, u8 HUDElement::*member)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->*member) : 0.0f);
}

// A byte field whose bad handle gives nil.
int GetByteOrNil(lua_State *L, u8 value, bool present)
{
    return present ? PushNumber(L, f32(value)) : PushNil(L);
}

int SetColor(lua_State *L, u32 HUDElement::*member)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->*member = GetColorArguments(L, 2);
    return 0;
}

int GetColor(lua_State *L, u32 HUDElement::*member)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushColor(L, component ? component->*member : 0u);
}

int SetAngle(lua_State *L, f32 HUDElement::*member)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->*member = AngleToHUD(GetNumberArgument(L, 2));
    return 0;
}

int GetAngle(lua_State *L, f32 HUDElement::*member, f32 neutral)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? AngleFromHUD(component->*member) : neutral);
}

// The two numbers at 2 and 3 unchanged.
int SetVector(lua_State *L, Vector2 HUDElement::*member)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->*member = Vector2{GetNumberArgument(L, 2), GetNumberArgument(L, 3)};
    return 0;
}

// The two numbers, or 1, 1 for a bad handle.
int GetVector(lua_State *L, Vector2 HUDElement::*member)
{
    const HUDElement *component = ComponentArgument(L, 1);
    const Vector2 value = component ? component->*member : Vector2{1.0f, 1.0f};
    return PushPair(L, value.x, value.y);
}

// The event handler slot named by the number at 2 of the component at 1; null for none.
HUDActionLink *EventHandlerArgument(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    const int slot = component ? EventSlot(GetUnsignedArgument(L, 2)) : -1;
    return slot >= 0 ? &component->eventActions[slot] : nullptr;
}
} // namespace

// hud.setComponentOrigin (hComponent, kOrigin): the position point stays where it is.
int AIScriptAPI::HUD::SetComponentOrigin(lua_State *L)
{
    return SetByte(L, &HUDElement::origin);
}

// hud.getComponentOrigin (hComponent) -> kOrigin
int AIScriptAPI::HUD::GetComponentOrigin(lua_State *L)
{
    return GetByte(L, &HUDElement::origin);
}

// hud.setComponentPosition (hComponent, nPosX, nPosY)
int AIScriptAPI::HUD::SetComponentPosition(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->position =
            Vector2{PositionToHUD(GetNumberArgument(L, 2)), PositionToHUD(GetNumberArgument(L, 3))};
    return 0;
}

// hud.getComponentPosition (hComponent) -> nPosX, nPosY; 50, 50 for a bad handle.
int AIScriptAPI::HUD::GetComponentPosition(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    const Vector2 position = component ? component->position : Vector2{0.0f, 0.0f};
    return PushPair(L, PositionFromHUD(position.x), PositionFromHUD(position.y));
}

// hud.getComponentSize (hComponent) -> nSizeX, nSizeY
int AIScriptAPI::HUD::GetComponentSize(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    const Vector2 size = component ? component->size : Vector2{0.0f, 0.0f};
    return PushPair(L, SizeFromHUD(size.x), SizeFromHUD(size.y));
}

// hud.getComponentRotation (hComponent) -> nAngle
int AIScriptAPI::HUD::GetComponentRotation(lua_State *L)
{
    return GetAngle(L, &HUDElement::rotation, 0.0f);
}

// hud.getComponentOpacity (hComponent) -> nOpacity
int AIScriptAPI::HUD::GetComponentOpacity(lua_State *L)
{
    return GetByte(L, &HUDElement::opacity);
}

// hud.getComponentType (hComponent) -> kType; nil for a bad handle.
int AIScriptAPI::HUD::GetComponentType(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return GetByteOrNil(L, component ? component->GetType() : 0, component != nullptr);
}

// hud.getComponentZOrder (hComponent) -> nZOrder; nil for a bad handle.
int AIScriptAPI::HUD::GetComponentZOrder(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return GetByteOrNil(L, component ? component->zOrder : 0, component != nullptr);
}

// hud.setComponentBackgroundColor (hComponent, nRed, nGreen, nBlue, nAlpha)
int AIScriptAPI::HUD::SetComponentBackgroundColor(lua_State *L)
{
    return SetColor(L, &HUDElement::backgroundColor);
}

int AIScriptAPI::HUD::GetComponentBackgroundColor(lua_State *L)
{
    return GetColor(L, &HUDElement::backgroundColor);
}

int AIScriptAPI::HUD::SetComponentForegroundColor(lua_State *L)
{
    return SetColor(L, &HUDElement::foregroundColor);
}

int AIScriptAPI::HUD::GetComponentForegroundColor(lua_State *L)
{
    return GetColor(L, &HUDElement::foregroundColor);
}

int AIScriptAPI::HUD::SetComponentBorderColor(lua_State *L)
{
    return SetColor(L, &HUDElement::borderColor);
}

int AIScriptAPI::HUD::GetComponentBorderColor(lua_State *L)
{
    return GetColor(L, &HUDElement::borderColor);
}

// hud.setComponentFillMode (hComponent, kFillMode) and its getter; likewise the blend mode
// and the shape type: bytes the HUD's drawing reads.
int AIScriptAPI::HUD::SetComponentFillMode(lua_State *L)
{
    return SetByte(L, &HUDElement::fillMode);
}

int AIScriptAPI::HUD::GetComponentFillMode(lua_State *L)
{
    return GetByte(L, &HUDElement::fillMode);
}

int AIScriptAPI::HUD::SetComponentBlendMode(lua_State *L)
{
    return SetByte(L, &HUDElement::blendMode);
}

int AIScriptAPI::HUD::GetComponentBlendMode(lua_State *L)
{
    return GetByte(L, &HUDElement::blendMode);
}

int AIScriptAPI::HUD::SetComponentShapeType(lua_State *L)
{
    return SetByte(L, &HUDElement::shapeType);
}

int AIScriptAPI::HUD::GetComponentShapeType(lua_State *L)
{
    return GetByte(L, &HUDElement::shapeType);
}

// hud.setComponentShapeRoundRectangleCornerRadius (hComponent, nRadius): the low byte of the
// number in percent, at most half the box.
int AIScriptAPI::HUD::SetComponentShapeRoundRectangleCornerRadius(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->cornerRadius = CornerRadiusToHUD(GetUnsigned8Argument(L, 2));
    return 0;
}

int AIScriptAPI::HUD::GetComponentShapeRoundRectangleCornerRadius(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? MetricFromHUD(component->cornerRadius) : 0.0f);
}

// hud.setComponentShapeEllipseMinAngle (hComponent, nAngle) and the maximum: degrees, not
// wrapped.
int AIScriptAPI::HUD::SetComponentShapeEllipseMinAngle(lua_State *L)
{
    return SetAngle(L, &HUDElement::ellipseMinAngle);
}

int AIScriptAPI::HUD::GetComponentShapeEllipseMinAngle(lua_State *L)
{
    return GetAngle(L, &HUDElement::ellipseMinAngle, 0.0f);
}

int AIScriptAPI::HUD::SetComponentShapeEllipseMaxAngle(lua_State *L)
{
    return SetAngle(L, &HUDElement::ellipseMaxAngle);
}

// A bad handle reads as the full turn.
int AIScriptAPI::HUD::GetComponentShapeEllipseMaxAngle(lua_State *L)
{
    return GetAngle(L, &HUDElement::ellipseMaxAngle, 360.0f);
}

// hud.setComponentBackgroundImageUVOffset (hComponent, nOffsetU, nOffsetV) and the scale:
// the numbers unchanged. Their getters give 1, 1 for a bad handle.
int AIScriptAPI::HUD::SetComponentBackgroundImageUVOffset(lua_State *L)
{
    return SetVector(L, &HUDElement::backgroundUVOffset);
}

int AIScriptAPI::HUD::GetComponentBackgroundImageUVOffset(lua_State *L)
{
    return GetVector(L, &HUDElement::backgroundUVOffset);
}

int AIScriptAPI::HUD::SetComponentBackgroundImageUVScale(lua_State *L)
{
    return SetVector(L, &HUDElement::backgroundUVScale);
}

int AIScriptAPI::HUD::GetComponentBackgroundImageUVScale(lua_State *L)
{
    return GetVector(L, &HUDElement::backgroundUVScale);
}

// hud.setComponentBackgroundImageAddressingMode (hComponent, kAddressingModeU,
// kAddressingModeV); the getter gives 1, 1 (clamp) for a bad handle.
int AIScriptAPI::HUD::SetComponentBackgroundImageAddressingMode(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
    {
        component->addressingModeU = GetUnsigned8Argument(L, 2);
        component->addressingModeV = GetUnsigned8Argument(L, 3);
    }
    return 0;
}

int AIScriptAPI::HUD::GetComponentBackgroundImageAddressingMode(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return component ? PushPair(L, component->addressingModeU, component->addressingModeV)
                     : PushPair(L, 1.0f, 1.0f);
}

// hud.setComponentAspectInvariant (hComponent, bInvariant): the text layout depends on it,
// so it is rebuilt, and only on a change.
int AIScriptAPI::HUD::SetComponentAspectInvariant(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    if (!component || GetBooleanArgument(L, 2) == ((component->flags & kHUDFlagAspectInvariant) != 0))
        return 0;
    component->flags ^= kHUDFlagAspectInvariant;
    component->InvalidateTextLayout();
    return 0;
}

int AIScriptAPI::HUD::SetComponentIgnoredByMouse(lua_State *L)
{
    return SetFlag(L, kHUDFlagIgnoredByMouse);
}

int AIScriptAPI::HUD::SetComponentAdjustedToNearestPixels(lua_State *L)
{
    return SetFlag(L, kHUDFlagPixelAdjusted);
}

int AIScriptAPI::HUD::IsComponentVisible(lua_State *L)
{
    return IsFlagSet(L, kHUDFlagVisible);
}

int AIScriptAPI::HUD::IsComponentActive(lua_State *L)
{
    return IsFlagSet(L, kHUDFlagActive);
}

// hud.addComponentEventHandler (hComponent, kEventType, hAction): a bad action clears the
// slot, as hud.removeComponentEventHandler (hComponent, kEventType) does.
int AIScriptAPI::HUD::AddComponentEventHandler(lua_State *L)
{
    if (HUDActionLink *slot = EventHandlerArgument(L))
        slot->Set(ActionArgument(L, 3));
    return 0;
}

int AIScriptAPI::HUD::RemoveComponentEventHandler(lua_State *L)
{
    if (HUDActionLink *slot = EventHandlerArgument(L))
        slot->Clear();
    return 0;
}

// hud.getPixelMap (hComponent) -> hPixelMap
int AIScriptAPI::HUD::GetPixelMap(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    GFXPixelMap *map = component ? component->GetPixelMap() : nullptr;
    if (!map)
        return PushNil(L);
    PushHandle(L, kAIHandlePixelMap, map);
    return 1;
}

// Sliders: kind 11 only. The type shares its byte with a progress bar's type.
int AIScriptAPI::HUD::SetSliderType(lua_State *L)
{
    if (HUDElement *slider = ComponentOfKind(L, kHUDComponentSlider))
        slider->progressType = GetUnsigned8Argument(L, 2);
    return 0;
}

int AIScriptAPI::HUD::GetSliderType(lua_State *L)
{
    const HUDElement *slider = ComponentOfKind(L, kHUDComponentSlider);
    return PushNumber(L, slider ? f32(slider->progressType) : 0.0f);
}

// hud.setSliderRange (hComponent, nRangeMin, nRangeMax): neither their order nor the value is
// checked here; hud.setSliderValue limits the value to the maximum first, then the minimum.
int AIScriptAPI::HUD::SetSliderRange(lua_State *L)
{
    if (HUDElement *slider = ComponentOfKind(L, kHUDComponentSlider))
    {
        slider->sliderMinimum = GetSigned16Argument(L, 2);
        slider->sliderMaximum = GetSigned16Argument(L, 3);
    }
    return 0;
}

int AIScriptAPI::HUD::GetSliderRange(lua_State *L)
{
    const HUDElement *slider = ComponentOfKind(L, kHUDComponentSlider);
    if (!slider)
    {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    return PushPair(L, slider->sliderMinimum, slider->sliderMaximum);
}

int AIScriptAPI::HUD::SetSliderValue(lua_State *L)
{
    if (HUDElement *slider = ComponentOfKind(L, kHUDComponentSlider))
    {
        slider->sliderValue =
            LimitSliderValue(GetSigned16Argument(L, 2), slider->sliderMinimum, slider->sliderMaximum);
    }
    return 0;
}

int AIScriptAPI::HUD::GetSliderValue(lua_State *L)
{
    const HUDElement *slider = ComponentOfKind(L, kHUDComponentSlider);
    return PushNumber(L, slider ? f32(slider->sliderValue) : 0.0f);
}

// Progress bars: the setters for kind 8 only, the getters for any kind.
int AIScriptAPI::HUD::SetProgressType(lua_State *L)
{
    if (HUDElement *progress = ComponentOfKind(L, kHUDComponentProgress))
        progress->progressType = GetUnsigned8Argument(L, 2);
    return 0;
}

int AIScriptAPI::HUD::GetProgressType(lua_State *L)
{
    return GetByte(L, &HUDElement::progressType);
}

// hud.setProgressValue (hComponent, nValue): 255 is a full bar.
int AIScriptAPI::HUD::SetProgressValue(lua_State *L)
{
    if (HUDElement *progress = ComponentOfKind(L, kHUDComponentProgress))
        progress->progressValue = GetUnsigned8Argument(L, 2);
    return 0;
}

int AIScriptAPI::HUD::GetProgressValue(lua_State *L)
{
    return GetByte(L, &HUDElement::progressValue);
}
