// The native callbacks of the hud package for the components that show one text: labels,
// edits, check boxes and buttons. Every kind has the same text fields, so the four names of
// one property reach the same field through one callback; an edit adds its cursor (counted
// in characters of a UTF-8 text), secure mode and maximum length, a check its state, and a
// check and a button their two action slots. Each gives what its script function gives, with
// the same units and the same compared store of the text properties. A component handle
// that names no component gives the neutral result and changes nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::HUD;
using namespace HUDNative;

namespace
{
// The percent after the handle as a fraction, compared before it is stored.
template <f32 HUDElement::*field>
int HUDSetMetric(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        StoreTextProperty(component, field, MetricToHUD(a.Number(1)));
    return 0;
}

// The low 8 or 16 bits of the unsigned integer after the handle, compared before it is stored.
template <typename T, T HUDElement::*field>
int HUDSetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        StoreTextProperty(component, field, T(a.Unsigned(1)));
    return 0;
}

// Two fields as numbers; `neutralSecond` (and 0 first) for a bad handle.
template <typename T, T HUDElement::*first, T HUDElement::*second, int neutralSecond>
int HUDGetNumberPair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return component ? Pair(results, f32(component->*first), f32(component->*second))
                     : Pair(results, 0.0f, f32(neutralSecond));
}

// Each half compared and stored on its own, the first before the second.
template <typename T, T HUDElement::*first, T HUDElement::*second>
int HUDSetNumberPair(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
    {
        StoreTextProperty(component, first, T(a.Unsigned(1)));
        StoreTextProperty(component, second, T(a.Unsigned(2)));
    }
    return 0;
}

// The text itself: an edit's real text, also in secure mode.
int HUDGetText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return NativeCallback::Text(results[0], component ? component->GetText().GetBuffer() : "");
}

// One callback for every kind: the flag is set or cleared, the text layout left as it is.
int HUDEnableTextAntialiasing(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
    {
        if (a.Boolean(1))
            component->flags |= kHUDFlagTextAntialiasing;
        else
            component->flags &= ~u32(kHUDFlagTextAntialiasing);
    }
    return 0;
}

int HUDIsTextAntialiasingEnabled(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return NativeCallback::Boolean(results[0], component && (component->flags & kHUDFlagTextAntialiasing));
}

// 0 without font or text.
int HUDGetTextTotalLineCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return NativeCallback::Number(results[0], component ? f32(component->GetTextTotalLineCount()) : 0.0f);
}

// The bit a check's state and an edit's secure mode share.
int HUDHasKindBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    static_assert(kHUDCheckChecked == kHUDEditSecure, "one bit for both kinds");
    const HUDElement *component = ComponentAt(count, arguments);
    return NativeCallback::Boolean(results[0], component && (component->kindFlags & kHUDCheckChecked));
}

template <void (HUDElement::*set)(bool)>
int HUDSetKindBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        (component->*set)(a.Boolean(1));
    return 0;
}

int HUDSetEditTextEncoding(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->SetEditTextEncoding(u8(a.Unsigned(1)));
    return 0;
}

// An action slot takes the action only when both handles resolve: a bad action keeps the
// slot as it was.
template <HUDActionLink HUDElement::*slot>
int HUDSetAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    HUDAction *action = ActionAt(a, 1);
    if (component && action)
        (component->*slot).Set(action);
    return 0;
}

// A handle on the slot's action while it lives; nil for an empty slot.
template <HUDActionLink HUDElement::*slot>
int HUDGetAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return NativeCallback::Handle(results[0], kAIHandleHUDAction,
                                  component ? component->GetTree()->ResolveAction(component->*slot)
                                            : nullptr);
}

// The handle argument when it names an Edit: the cursor callbacks act on edits only.
HUDElement *EditOf(const Arguments &a)
{
    HUDElement *component = ComponentAt(a);
    return component && component->GetType() == kHUDComponentEdit ? component : nullptr;
}

// Characters before the cursor in a UTF-8 edit, bytes in any other.
int HUDGetEditCursorPosition(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *edit = EditOf(Arguments(count, arguments));
    return NativeCallback::Number(results[0], edit ? f32(edit->GetEditCursorPosition(true)) : 0.0f);
}

int HUDSetEditCursorPosition(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *edit = EditOf(a))
        edit->SetEditCursorPosition(u16(a.Unsigned(1)), true);
    return 0;
}

// The text on one side of the cursor; "" for another kind.
template <void (HUDElement::*part)(String &) const>
int HUDGetEditTextPart(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    String text;
    if (const HUDElement *edit = EditOf(Arguments(count, arguments)))
        (edit->*part)(text);
    return NativeCallback::Text(results[0], text);
}

// The text properties of one kind's names, all reaching the same fields.
constexpr u8 HUDElement::*kHorizontal = &HUDElement::textHorizontalAlignment;
constexpr u8 HUDElement::*kVertical = &HUDElement::textVerticalAlignment;
// clang-format off
#define QEL_HUD_TEXT_PROPERTIES(Kind) \
    {kNativeAPI_hud_set##Kind##TextHeight, HUDSetMetric<&HUDElement::textHeight>}, \
    {kNativeAPI_hud_get##Kind##TextHeight, HUDGetMetric<&HUDElement::textHeight>}, \
    {kNativeAPI_hud_set##Kind##TextLetterSpacing, HUDSetMetric<&HUDElement::letterSpacing>}, \
    {kNativeAPI_hud_get##Kind##TextLetterSpacing, HUDGetMetric<&HUDElement::letterSpacing>}, \
    {kNativeAPI_hud_set##Kind##TextLineSpacing, HUDSetMetric<&HUDElement::lineSpacing>}, \
    {kNativeAPI_hud_get##Kind##TextLineSpacing, HUDGetMetric<&HUDElement::lineSpacing>}, \
    {kNativeAPI_hud_set##Kind##TextAlignment, HUDSetNumberPair<u8, kHorizontal, kVertical>}, \
    {kNativeAPI_hud_get##Kind##TextAlignment, HUDGetNumberPair<u8, kHorizontal, kVertical, 0>}, \
    {kNativeAPI_hud_set##Kind##TextCase, HUDSetNumber<u8, &HUDElement::textCase>}, \
    {kNativeAPI_hud_get##Kind##TextCase, HUDGetNumber<u8, &HUDElement::textCase>}, \
    {kNativeAPI_hud_get##Kind##TextEncoding, HUDGetNumber<u8, &HUDElement::textEncoding>}, \
    {kNativeAPI_hud_set##Kind##TextDirection, HUDSetNumber<u8, &HUDElement::textDirection>}, \
    {kNativeAPI_hud_get##Kind##TextDirection, HUDGetNumber<u8, &HUDElement::textDirection>}, \
    {kNativeAPI_hud_get##Kind##Text, HUDGetText}, \
    {kNativeAPI_hud_get##Kind##FontName, HUDGetFontName}, \
    {kNativeAPI_hud_enable##Kind##TextAntialiasing, HUDEnableTextAntialiasing}, \
    {kNativeAPI_hud_is##Kind##TextAntialiasingEnabled, HUDIsTextAntialiasingEnabled}, \
    {kNativeAPI_hud_get##Kind##TextTotalLineCount, HUDGetTextTotalLineCount},

const NativeCallback::Registration kTextRegistrations[] = {
    QEL_HUD_TEXT_PROPERTIES(Label)
    QEL_HUD_TEXT_PROPERTIES(Edit)
    QEL_HUD_TEXT_PROPERTIES(Check)
    QEL_HUD_TEXT_PROPERTIES(Button)
    // clang-format on
    // An edit sets its encoding through its own operation, the other kinds by the compared store.
    {kNativeAPI_hud_setLabelTextEncoding, HUDSetNumber<u8, &HUDElement::textEncoding>},
    {kNativeAPI_hud_setEditTextEncoding, HUDSetEditTextEncoding},
    {kNativeAPI_hud_setCheckTextEncoding, HUDSetNumber<u8, &HUDElement::textEncoding>},
    {kNativeAPI_hud_setButtonTextEncoding, HUDSetNumber<u8, &HUDElement::textEncoding>},
    {kNativeAPI_hud_setLabelTextDisplayRange,
     HUDSetNumberPair<u16, &HUDElement::displayRangeFirst, &HUDElement::displayRangeLast>},
    {kNativeAPI_hud_getLabelTextDisplayRange,
     HUDGetNumberPair<u16, &HUDElement::displayRangeFirst, &HUDElement::displayRangeLast, 65535>},
    {kNativeAPI_hud_setEditTextDisplayRange,
     HUDSetNumberPair<u16, &HUDElement::displayRangeFirst, &HUDElement::displayRangeLast>},
    {kNativeAPI_hud_getEditTextDisplayRange,
     HUDGetNumberPair<u16, &HUDElement::displayRangeFirst, &HUDElement::displayRangeLast, 65535>},
    {kNativeAPI_hud_setEditTextMaxLength, HUDSetNumber<u16, &HUDElement::maxTextLength>},
    {kNativeAPI_hud_getEditTextMaxLength, HUDGetNumber<u16, &HUDElement::maxTextLength>},
    // The list's antialiasing names reach the same two callbacks.
    {kNativeAPI_hud_enableListTextAntialiasing, HUDEnableTextAntialiasing},
    {kNativeAPI_hud_isListTextAntialiasingEnabled, HUDIsTextAntialiasingEnabled},
    {kNativeAPI_hud_isEditSecure, HUDHasKindBit},
    {kNativeAPI_hud_setEditSecure, HUDSetKindBit<&HUDElement::SetEditSecure>},
    {kNativeAPI_hud_setEditOnChangedAction, HUDSetAction<&HUDElement::secondKindAction>},
    {kNativeAPI_hud_getEditCursorPosition, HUDGetEditCursorPosition},
    {kNativeAPI_hud_setEditCursorPosition, HUDSetEditCursorPosition},
    {kNativeAPI_hud_getEditTextBeforeCursor, HUDGetEditTextPart<&HUDElement::GetEditTextBeforeCursor>},
    {kNativeAPI_hud_getEditTextAfterCursor, HUDGetEditTextPart<&HUDElement::GetEditTextAfterCursor>},
    {kNativeAPI_hud_getCheckState, HUDHasKindBit},
    {kNativeAPI_hud_setCheckState, HUDSetKindBit<&HUDElement::SetCheckState>},
    {kNativeAPI_hud_setCheckOnCheckedAction, HUDSetAction<&HUDElement::firstKindAction>},
    {kNativeAPI_hud_setCheckOnUncheckedAction, HUDSetAction<&HUDElement::secondKindAction>},
    {kNativeAPI_hud_setButtonOnClickAction, HUDSetAction<&HUDElement::firstKindAction>},
    {kNativeAPI_hud_setButtonOnClickedAction, HUDSetAction<&HUDElement::secondKindAction>},
    {kNativeAPI_hud_getButtonOnClickAction, HUDGetAction<&HUDElement::firstKindAction>},
    {kNativeAPI_hud_getButtonOnClickedAction, HUDGetAction<&HUDElement::secondKindAction>},
};
#undef QEL_HUD_TEXT_PROPERTIES
} // namespace

// "" when the component has no font of its own.
int HUDNative::HUDGetFontName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(Arguments(count, arguments));
    const GFXFont *font = component ? component->GetFont() : nullptr;
    return NativeCallback::Text(results[0], font ? font->GetName().GetBuffer() : "");
}

NativeCallback::RegistrationList HUDNative::GetTextRegistrations()
{
    return {kTextRegistrations, sizeof(kTextRegistrations) / sizeof(kTextRegistrations[0])};
}
