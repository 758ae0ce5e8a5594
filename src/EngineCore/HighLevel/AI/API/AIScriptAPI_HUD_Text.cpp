// The script package "hud": how a component's text is laid out (height, letter and line
// spacing, alignment, case, encoding, direction, displayed range, an edit's maximum length,
// antialiasing) and the per-kind bit a check's state and an edit's secure mode share. No
// function tests the component's kind; a bad handle changes nothing and reads neutral.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// A percent argument as the fraction the component stores.
f32 GetMetricArgument(lua_State *L, int index)
{
    return MetricToHUD(GetNumberArgument(L, index));
}

// A compared setter (hComponent, value): the value at position 2 read by `read`.
template <typename T> int SetCompared(lua_State *L, T HUDElement::*field, T (*read)(lua_State *, int))
{
    if (HUDElement *component = ComponentArgument(L, 1))
        StoreTextProperty(component, field, read(L, 2));
    return 0;
}

// A two-value setter (hComponent, first, second): each half compared and stored on its own,
// the first before the second is read.
template <typename T>
int SetComparedPair(lua_State *L, T HUDElement::*first, T HUDElement::*second, T (*read)(lua_State *, int))
{
    HUDElement *component = ComponentArgument(L, 1);
    if (!component)
        return 0;
    StoreTextProperty(component, first, read(L, 2));
    StoreTextProperty(component, second, read(L, 3));
    return 0;
}

// A byte or 16-bit field as a number; 0 for a bad handle.
template <typename T> int PushComponentNumber(lua_State *L, T HUDElement::*field)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->*field) : 0.0f);
}

// Two fields as numbers; `neutral` for a bad handle. Returns 2.
template <typename T>
int PushComponentPair(lua_State *L, T HUDElement::*first, T HUDElement::*second, const f32 (&neutral)[2])
{
    const HUDElement *component = ComponentArgument(L, 1);
    PushNumber(L, component ? f32(component->*first) : neutral[0]);
    PushNumber(L, component ? f32(component->*second) : neutral[1]);
    return 2;
}

const f32 kNeutralAlignment[2] = {0.0f, 0.0f};
const f32 kNeutralRange[2] = {0.0f, 65535.0f};

int SetTextHeight(lua_State *L)
{
    return SetCompared(L, &HUDElement::textHeight, GetMetricArgument);
}

int SetLetterSpacing(lua_State *L)
{
    return SetCompared(L, &HUDElement::letterSpacing, GetMetricArgument);
}

int SetLineSpacing(lua_State *L)
{
    return SetCompared(L, &HUDElement::lineSpacing, GetMetricArgument);
}

int SetAlignment(lua_State *L)
{
    return SetComparedPair(L, &HUDElement::textHorizontalAlignment, &HUDElement::textVerticalAlignment,
                           GetUnsigned8Argument);
}

int SetCase(lua_State *L)
{
    return SetCompared(L, &HUDElement::textCase, GetUnsigned8Argument);
}

int SetEncoding(lua_State *L)
{
    return SetCompared(L, &HUDElement::textEncoding, GetUnsigned8Argument);
}

int SetDirection(lua_State *L)
{
    return SetCompared(L, &HUDElement::textDirection, GetUnsigned8Argument);
}

int SetDisplayRange(lua_State *L)
{
    return SetComparedPair(L, &HUDElement::displayRangeFirst, &HUDElement::displayRangeLast,
                           GetUnsigned16Argument);
}

int GetAlignment(lua_State *L)
{
    return PushComponentPair(L, &HUDElement::textHorizontalAlignment, &HUDElement::textVerticalAlignment,
                             kNeutralAlignment);
}

int GetDisplayRange(lua_State *L)
{
    return PushComponentPair(L, &HUDElement::displayRangeFirst, &HUDElement::displayRangeLast, kNeutralRange);
}

// The bit a check's state and an edit's secure mode share.
bool HasKindBit(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    static_assert(kHUDCheckChecked == kHUDEditSecure, "one bit for both kinds");
    return component && (component->kindFlags & kHUDCheckChecked);
}
} // namespace

int AIScriptAPI::HUD::PushComponentMetric(lua_State *L, f32 HUDElement::*field)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? MetricFromHUD(component->*field) : 0.0f);
}

// Text height: hud.set<Kind>TextHeight (hComponent, nTextHeight), percent, compared;
// hud.get<Kind>TextHeight (hComponent) -> nTextHeight.
int AIScriptAPI::HUD::SetLabelTextHeight(lua_State *L)
{
    return SetTextHeight(L);
}

int AIScriptAPI::HUD::SetButtonTextHeight(lua_State *L)
{
    return SetTextHeight(L);
}

int AIScriptAPI::HUD::SetCheckTextHeight(lua_State *L)
{
    return SetTextHeight(L);
}

int AIScriptAPI::HUD::SetEditTextHeight(lua_State *L)
{
    return SetTextHeight(L);
}

int AIScriptAPI::HUD::GetLabelTextHeight(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::textHeight);
}

int AIScriptAPI::HUD::GetButtonTextHeight(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::textHeight);
}

int AIScriptAPI::HUD::GetCheckTextHeight(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::textHeight);
}

int AIScriptAPI::HUD::GetEditTextHeight(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::textHeight);
}

int AIScriptAPI::HUD::GetListTextHeight(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::textHeight);
}

// Letter spacing: hud.set<Kind>TextLetterSpacing (hComponent, nSpacing), percent, compared.
int AIScriptAPI::HUD::SetLabelTextLetterSpacing(lua_State *L)
{
    return SetLetterSpacing(L);
}

int AIScriptAPI::HUD::SetButtonTextLetterSpacing(lua_State *L)
{
    return SetLetterSpacing(L);
}

int AIScriptAPI::HUD::SetCheckTextLetterSpacing(lua_State *L)
{
    return SetLetterSpacing(L);
}

int AIScriptAPI::HUD::SetEditTextLetterSpacing(lua_State *L)
{
    return SetLetterSpacing(L);
}

int AIScriptAPI::HUD::GetLabelTextLetterSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::letterSpacing);
}

int AIScriptAPI::HUD::GetButtonTextLetterSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::letterSpacing);
}

int AIScriptAPI::HUD::GetCheckTextLetterSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::letterSpacing);
}

int AIScriptAPI::HUD::GetEditTextLetterSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::letterSpacing);
}

int AIScriptAPI::HUD::GetListTextLetterSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::letterSpacing);
}

// Line spacing: hud.set<Kind>TextLineSpacing (hComponent, nSpacing), percent, compared.
int AIScriptAPI::HUD::SetLabelTextLineSpacing(lua_State *L)
{
    return SetLineSpacing(L);
}

int AIScriptAPI::HUD::SetButtonTextLineSpacing(lua_State *L)
{
    return SetLineSpacing(L);
}

int AIScriptAPI::HUD::SetCheckTextLineSpacing(lua_State *L)
{
    return SetLineSpacing(L);
}

int AIScriptAPI::HUD::SetEditTextLineSpacing(lua_State *L)
{
    return SetLineSpacing(L);
}

int AIScriptAPI::HUD::GetLabelTextLineSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::lineSpacing);
}

int AIScriptAPI::HUD::GetButtonTextLineSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::lineSpacing);
}

int AIScriptAPI::HUD::GetCheckTextLineSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::lineSpacing);
}

int AIScriptAPI::HUD::GetEditTextLineSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::lineSpacing);
}

int AIScriptAPI::HUD::GetListTextLineSpacing(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::lineSpacing);
}

// Alignment: hud.set<Kind>TextAlignment (hComponent, kHAlignment, kVAlignment), each byte
// compared on its own; hud.get<Kind>TextAlignment (hComponent) -> kHAlignment, kVAlignment.
int AIScriptAPI::HUD::SetLabelTextAlignment(lua_State *L)
{
    return SetAlignment(L);
}

int AIScriptAPI::HUD::SetButtonTextAlignment(lua_State *L)
{
    return SetAlignment(L);
}

int AIScriptAPI::HUD::SetCheckTextAlignment(lua_State *L)
{
    return SetAlignment(L);
}

int AIScriptAPI::HUD::SetEditTextAlignment(lua_State *L)
{
    return SetAlignment(L);
}

int AIScriptAPI::HUD::GetLabelTextAlignment(lua_State *L)
{
    return GetAlignment(L);
}

int AIScriptAPI::HUD::GetButtonTextAlignment(lua_State *L)
{
    return GetAlignment(L);
}

int AIScriptAPI::HUD::GetCheckTextAlignment(lua_State *L)
{
    return GetAlignment(L);
}

int AIScriptAPI::HUD::GetEditTextAlignment(lua_State *L)
{
    return GetAlignment(L);
}

// Case: hud.set<Kind>TextCase (hComponent, kCase), a compared byte.
int AIScriptAPI::HUD::SetLabelTextCase(lua_State *L)
{
    return SetCase(L);
}

int AIScriptAPI::HUD::SetButtonTextCase(lua_State *L)
{
    return SetCase(L);
}

int AIScriptAPI::HUD::SetCheckTextCase(lua_State *L)
{
    return SetCase(L);
}

int AIScriptAPI::HUD::SetEditTextCase(lua_State *L)
{
    return SetCase(L);
}

int AIScriptAPI::HUD::GetLabelTextCase(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textCase);
}

int AIScriptAPI::HUD::GetButtonTextCase(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textCase);
}

int AIScriptAPI::HUD::GetCheckTextCase(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textCase);
}

int AIScriptAPI::HUD::GetEditTextCase(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textCase);
}

int AIScriptAPI::HUD::GetListTextCase(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textCase);
}

// Encoding: hud.set<Kind>TextEncoding (hComponent, kEncoding), a compared byte, for labels,
// buttons and checks; the getters for every kind.
int AIScriptAPI::HUD::SetLabelTextEncoding(lua_State *L)
{
    return SetEncoding(L);
}

int AIScriptAPI::HUD::SetButtonTextEncoding(lua_State *L)
{
    return SetEncoding(L);
}

int AIScriptAPI::HUD::SetCheckTextEncoding(lua_State *L)
{
    return SetEncoding(L);
}

int AIScriptAPI::HUD::GetLabelTextEncoding(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textEncoding);
}

int AIScriptAPI::HUD::GetButtonTextEncoding(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textEncoding);
}

int AIScriptAPI::HUD::GetCheckTextEncoding(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textEncoding);
}

int AIScriptAPI::HUD::GetEditTextEncoding(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textEncoding);
}

int AIScriptAPI::HUD::GetListTextEncoding(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textEncoding);
}

// Direction: hud.set<Kind>TextDirection (hComponent, kDirection), a compared byte.
int AIScriptAPI::HUD::SetLabelTextDirection(lua_State *L)
{
    return SetDirection(L);
}

int AIScriptAPI::HUD::SetButtonTextDirection(lua_State *L)
{
    return SetDirection(L);
}

int AIScriptAPI::HUD::SetCheckTextDirection(lua_State *L)
{
    return SetDirection(L);
}

int AIScriptAPI::HUD::SetEditTextDirection(lua_State *L)
{
    return SetDirection(L);
}

int AIScriptAPI::HUD::GetLabelTextDirection(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textDirection);
}

int AIScriptAPI::HUD::GetButtonTextDirection(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textDirection);
}

int AIScriptAPI::HUD::GetCheckTextDirection(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textDirection);
}

int AIScriptAPI::HUD::GetEditTextDirection(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textDirection);
}

int AIScriptAPI::HUD::GetListTextDirection(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::textDirection);
}

// Display range: hud.set<Kind>TextDisplayRange (hComponent, nRangeMin, nRangeMax), two
// 16-bit character positions each compared on its own; the getters give 0, 65535 (all the
// text) for a bad handle.
int AIScriptAPI::HUD::SetLabelTextDisplayRange(lua_State *L)
{
    return SetDisplayRange(L);
}

int AIScriptAPI::HUD::SetEditTextDisplayRange(lua_State *L)
{
    return SetDisplayRange(L);
}

int AIScriptAPI::HUD::GetLabelTextDisplayRange(lua_State *L)
{
    return GetDisplayRange(L);
}

int AIScriptAPI::HUD::GetEditTextDisplayRange(lua_State *L)
{
    return GetDisplayRange(L);
}

// hud.setEditTextMaxLength (hComponent, nLength): 16 bits, compared; the edit's current
// text keeps its length, only later typing is limited.
int AIScriptAPI::HUD::SetEditTextMaxLength(lua_State *L)
{
    return SetCompared(L, &HUDElement::maxTextLength, GetUnsigned16Argument);
}

// hud.getEditTextMaxLength (hComponent) -> nLength
int AIScriptAPI::HUD::GetEditTextMaxLength(lua_State *L)
{
    return PushComponentNumber(L, &HUDElement::maxTextLength);
}

// hud.enable<Kind>TextAntialiasing (hComponent, bEnable), one function for every kind: the
// flag is set or cleared, and the text layout is left as it is.
int AIScriptAPI::HUD::EnableTextAntialiasing(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
    {
        if (GetBooleanArgument(L, 2))
            component->flags |= kHUDFlagTextAntialiasing;
        else
            component->flags &= ~u32(kHUDFlagTextAntialiasing);
    }
    return 0;
}

// hud.is<Kind>TextAntialiasingEnabled (hComponent) -> bEnabled, one function for every kind.
int AIScriptAPI::HUD::IsTextAntialiasingEnabled(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component && (component->flags & kHUDFlagTextAntialiasing));
}

// hud.getCheckState (hComponent) -> bChecked
int AIScriptAPI::HUD::GetCheckState(lua_State *L)
{
    return PushBoolean(L, HasKindBit(L));
}

// hud.isEditSecure (hComponent) -> bSecure
int AIScriptAPI::HUD::IsEditSecure(lua_State *L)
{
    return PushBoolean(L, HasKindBit(L));
}
