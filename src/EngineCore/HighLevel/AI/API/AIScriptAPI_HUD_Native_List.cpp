// The native callbacks of the hud package for lists: row and column counts, row geometry and
// colours, the list's text settings, selection and its modes, the scroll position in percent
// of the maximum, the selection-changed action, and adding and removing rows and columns.
// Each gives what its script function of the same name gives, through the same engine
// operations and units. No callback tests the component's kind; a component handle that
// names no component gives the neutral result and changes nothing. Unlike the text setters,
// the list setters store without comparing and leave the text layout as it is.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::HUD;
using namespace HUDNative;

namespace
{
HUDElement *ListOf(int count, const QelX::AIVariable *arguments)
{
    return ComponentAt(Arguments(count, arguments));
}

// The percent after the handle as a fraction, stored as it is.
template <f32 HUDElement::*field>
int HUDSetListMetric(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->*field = MetricToHUD(a.Number(1));
    return 0;
}

// A count of the list as a number; 0 for a bad handle.
template <u32 (HUDElement::*counter)() const>
int HUDGetListCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ListOf(count, arguments);
    return NativeCallback::Number(results[0], component ? f32((component->*counter)()) : 0.0f);
}

// One of the list's row textures by its resource name; "" without texture or name.
template <GFXTexture *(HUDElement::*texture)() const>
int HUDGetListImageName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ListOf(count, arguments);
    return ResourceName(results, component ? (component->*texture)() : nullptr);
}

// Odd and even rows alike.
int HUDSetListItemsBackgroundColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->listOddRowColor = component->listEvenRowColor =
            PackColor(a.Number(1), a.Number(2), a.Number(3), a.Number(4));
    return 0;
}

// -1 past the selected rows; 0 for a bad handle.
int HUDGetListSelectedItemAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDElement *component = ComponentAt(a);
    return NativeCallback::Number(results[0],
                                  component ? f32(component->GetListSelectedItemAt(a.Unsigned(1))) : 0.0f);
}

// One of the list's operations that take one boolean: the behaviour switches, selecting all.
template <void (HUDElement::*enable)(bool)>
int HUDEnableListBehaviour(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        (component->*enable)(a.Boolean(1));
    return 0;
}

int HUDSetListVerticalScrollPos(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        SetListScrollPercent(component, a.Number(1));
    return 0;
}

int HUDGetListVerticalScrollPos(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ListOf(count, arguments);
    return NativeCallback::Number(results[0], component ? GetListScrollPercent(component) : 0.0f);
}

// An action that does not resolve clears the slot.
int HUDSetListOnSelectionChangedAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->firstKindAction.Set(ActionAt(a, 1));
    return 0;
}

// The new column's index as an unsigned number: a list that cannot take another column and a
// bad handle both give 4294967296, the unsigned reading of -1.
int HUDAddListColumn(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    HUDElement *component = ListOf(count, arguments);
    const u32 column = component ? u32(component->AddListColumn()) : 0xFFFFFFFFu;
    return NativeCallback::Number(results[0], f32(column));
}

// Rows beyond the count are ignored by the list.
int HUDRemoveListItemAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->RemoveListItemAt(a.Unsigned(1));
    return 0;
}

int HUDRemoveListAllItems(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDElement *component = ListOf(count, arguments))
        component->RemoveListAllItems();
    return 0;
}

int HUDSelectListItemAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->SelectListItemAt(a.Unsigned(1), a.Boolean(2));
    return 0;
}

const NativeCallback::Registration kListRegistrations[] = {
    {kNativeAPI_hud_getListItemCount, HUDGetListCount<&HUDElement::GetListItemCount>},
    {kNativeAPI_hud_getListColumnCount, HUDGetListCount<&HUDElement::GetListColumnCount>},
    {kNativeAPI_hud_getListItemsHeight, HUDGetMetric<&HUDElement::listRowHeight>},
    {kNativeAPI_hud_getListItemsBackgroundImageName,
     HUDGetListImageName<&HUDElement::GetListItemsBackgroundImage>},
    {kNativeAPI_hud_getListItemsBackgroundColorOdd, HUDGetColor<&HUDElement::listOddRowColor>},
    {kNativeAPI_hud_getListItemsBackgroundColorEven, HUDGetColor<&HUDElement::listEvenRowColor>},
    {kNativeAPI_hud_getListItemsBackgroundImageSelectedName,
     HUDGetListImageName<&HUDElement::GetListItemsBackgroundImageSelected>},
    {kNativeAPI_hud_getListItemsBackgroundColorSelected, HUDGetColor<&HUDElement::listSelectedRowColor>},
    {kNativeAPI_hud_getListItemsForegroundColorSelected, HUDGetColor<&HUDElement::listSelectedTextColor>},
    {kNativeAPI_hud_getListTextLeftMargin, HUDGetMetric<&HUDElement::listTextLeftMargin>},
    {kNativeAPI_hud_getListTextRightMargin, HUDGetMetric<&HUDElement::listTextRightMargin>},
    {kNativeAPI_hud_getListTextHeight, HUDGetMetric<&HUDElement::textHeight>},
    {kNativeAPI_hud_getListTextLetterSpacing, HUDGetMetric<&HUDElement::letterSpacing>},
    {kNativeAPI_hud_getListTextLineSpacing, HUDGetMetric<&HUDElement::lineSpacing>},
    {kNativeAPI_hud_getListTextFontName, HUDGetFontName},
    {kNativeAPI_hud_getListTextCase, HUDGetNumber<u8, &HUDElement::textCase>},
    {kNativeAPI_hud_getListTextEncoding, HUDGetNumber<u8, &HUDElement::textEncoding>},
    {kNativeAPI_hud_getListTextDirection, HUDGetNumber<u8, &HUDElement::textDirection>},
    {kNativeAPI_hud_getListSelectedItemCount, HUDGetListCount<&HUDElement::GetListSelectedItemCount>},
    {kNativeAPI_hud_getListSelectedItemAt, HUDGetListSelectedItemAt},
    {kNativeAPI_hud_setListItemsHeight, HUDSetListMetric<&HUDElement::listRowHeight>},
    {kNativeAPI_hud_setListItemsBackgroundColor, HUDSetListItemsBackgroundColor},
    {kNativeAPI_hud_setListItemsBackgroundColorOdd, HUDSetColor<&HUDElement::listOddRowColor>},
    {kNativeAPI_hud_setListItemsBackgroundColorEven, HUDSetColor<&HUDElement::listEvenRowColor>},
    {kNativeAPI_hud_setListItemsBackgroundColorSelected, HUDSetColor<&HUDElement::listSelectedRowColor>},
    {kNativeAPI_hud_setListItemsForegroundColorSelected, HUDSetColor<&HUDElement::listSelectedTextColor>},
    {kNativeAPI_hud_setListTextLeftMargin, HUDSetListMetric<&HUDElement::listTextLeftMargin>},
    {kNativeAPI_hud_setListTextRightMargin, HUDSetListMetric<&HUDElement::listTextRightMargin>},
    {kNativeAPI_hud_setListTextHeight, HUDSetListMetric<&HUDElement::textHeight>},
    {kNativeAPI_hud_setListTextLetterSpacing, HUDSetListMetric<&HUDElement::letterSpacing>},
    {kNativeAPI_hud_setListTextLineSpacing, HUDSetListMetric<&HUDElement::lineSpacing>},
    {kNativeAPI_hud_setListVerticalScrollPos, HUDSetListVerticalScrollPos},
    {kNativeAPI_hud_getListVerticalScrollPos, HUDGetListVerticalScrollPos},
    {kNativeAPI_hud_setListVerticalScrollBarWidth, HUDSetListMetric<&HUDElement::listScrollBarWidth>},
    {kNativeAPI_hud_setListVerticalScrollBarArrowHeight, HUDSetListMetric<&HUDElement::listArrowHeight>},
    {kNativeAPI_hud_setListOnSelectionChangedAction, HUDSetListOnSelectionChangedAction},
    {kNativeAPI_hud_enableListSelection, HUDEnableListBehaviour<&HUDElement::EnableListSelection>},
    {kNativeAPI_hud_enableListSingleSelection,
     HUDEnableListBehaviour<&HUDElement::EnableListSingleSelection>},
    {kNativeAPI_hud_enableListSingleSelectionToggling,
     HUDEnableListBehaviour<&HUDElement::EnableListSingleSelectionToggling>},
    {kNativeAPI_hud_enableListSmoothScrolling,
     HUDEnableListBehaviour<&HUDElement::EnableListSmoothScrolling>},
    {kNativeAPI_hud_enableListFingerScrolling,
     HUDEnableListBehaviour<&HUDElement::EnableListFingerScrolling>},
    {kNativeAPI_hud_enableListMouseWheelHandling,
     HUDEnableListBehaviour<&HUDElement::EnableListMouseWheelHandling>},
    {kNativeAPI_hud_addListColumn, HUDAddListColumn},
    {kNativeAPI_hud_removeListItemAt, HUDRemoveListItemAt},
    {kNativeAPI_hud_removeListAllItems, HUDRemoveListAllItems},
    {kNativeAPI_hud_selectListItemAt, HUDSelectListItemAt},
    {kNativeAPI_hud_selectListAllItems, HUDEnableListBehaviour<&HUDElement::SelectListAllItems>},
};
} // namespace

// Not in the table: no slot names them.
int HUDNative::HUDSetListIconsHeight(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return HUDSetListMetric<&HUDElement::listIconsHeight>(count, arguments, results);
}

// Columns are never removed; a good handle only gets the line that says so.
int HUDNative::HUDRemoveListColumnAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (ListOf(count, arguments))
        Log::Error(kLogScripting, "TODO");
    return 0;
}

NativeCallback::RegistrationList HUDNative::GetListRegistrations()
{
    return {kListRegistrations, sizeof(kListRegistrations) / sizeof(kListRegistrations[0])};
}
