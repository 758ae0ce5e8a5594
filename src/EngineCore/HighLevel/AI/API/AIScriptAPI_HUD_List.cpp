// The script package "hud": a list's rows, selection and geometry, its columns, its
// selection and scrolling behaviours, its scroll position in percent of the maximum and its
// scroll bar. No function tests the component's kind; a bad handle changes nothing and
// reads neutral.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Core/Log.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

int AIScriptAPI::HUD::PushComponentColor(lua_State *L, u32 HUDElement::*field)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushColor(L, component ? component->*field : 0u);
}

int AIScriptAPI::HUD::SetComponentMetric(lua_State *L, f32 HUDElement::*field)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->*field = MetricToHUD(GetNumberArgument(L, 2));
    return 0;
}

namespace
{
// (hComponent, nRed, nGreen, nBlue, nAlpha): one of the scroll bar's three colours.
int SetScrollBarColor(lua_State *L, u32 slot)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->listScrollBarColors[slot] = GetColorArguments(L, 2);
    return 0;
}

// (hComponent, bEnable): one of the list's behaviour switches.
int EnableBehaviour(lua_State *L, void (HUDElement::*enable)(bool))
{
    if (HUDElement *component = ComponentArgument(L, 1))
        (component->*enable)(GetBooleanArgument(L, 2));
    return 0;
}
} // namespace

// hud.getListItemCount (hComponent) -> nCount
int AIScriptAPI::HUD::GetListItemCount(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->GetListItemCount()) : 0.0f);
}

// hud.getListItemsHeight (hComponent) -> nHeight, the row height in percent.
int AIScriptAPI::HUD::GetListItemsHeight(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::listRowHeight);
}

// hud.getListItemsBackgroundColorOdd (hComponent) -> nRed, nGreen, nBlue, nAlpha
int AIScriptAPI::HUD::GetListItemsBackgroundColorOdd(lua_State *L)
{
    return PushComponentColor(L, &HUDElement::listOddRowColor);
}

// hud.getListItemsBackgroundColorEven (hComponent) -> nRed, nGreen, nBlue, nAlpha
int AIScriptAPI::HUD::GetListItemsBackgroundColorEven(lua_State *L)
{
    return PushComponentColor(L, &HUDElement::listEvenRowColor);
}

// hud.getListItemsBackgroundColorSelected (hComponent) -> nRed, nGreen, nBlue, nAlpha
int AIScriptAPI::HUD::GetListItemsBackgroundColorSelected(lua_State *L)
{
    return PushComponentColor(L, &HUDElement::listSelectedRowColor);
}

// hud.getListItemsForegroundColorSelected (hComponent) -> nRed, nGreen, nBlue, nAlpha: the
// text colour of selected rows.
int AIScriptAPI::HUD::GetListItemsForegroundColorSelected(lua_State *L)
{
    return PushComponentColor(L, &HUDElement::listSelectedTextColor);
}

// hud.getListTextLeftMargin (hComponent) -> nMargin, percent.
int AIScriptAPI::HUD::GetListTextLeftMargin(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::listTextLeftMargin);
}

// hud.getListTextRightMargin (hComponent) -> nMargin, percent.
int AIScriptAPI::HUD::GetListTextRightMargin(lua_State *L)
{
    return PushComponentMetric(L, &HUDElement::listTextRightMargin);
}

// hud.setListIconsHeight (hComponent, nHeight), percent.
int AIScriptAPI::HUD::SetListIconsHeight(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::listIconsHeight);
}

// hud.getListColumnCount (hComponent) -> nCount
int AIScriptAPI::HUD::GetListColumnCount(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->GetListColumnCount()) : 0.0f);
}

// hud.addListColumn (hComponent) -> nIndex: a column of the full width with both
// alignments centred; -1 for a bad handle or when the columns cannot grow.
int AIScriptAPI::HUD::AddListColumn(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->AddListColumn()) : -1.0f);
}

// hud.removeListColumnAt (hComponent, nColumn): columns are never removed; a good handle
// only gets the line that says so.
int AIScriptAPI::HUD::RemoveListColumnAt(lua_State *L)
{
    if (ComponentArgument(L, 1))
        Log::Error(kLogScripting, "TODO");
    return 0;
}

// hud.setListColumnTextAlignmentAt (hComponent, nColumn, kHAlignment, kVAlignment):
// nothing for a column at or past the count.
int AIScriptAPI::HUD::SetListColumnTextAlignmentAt(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    const u32 column = GetUnsignedArgument(L, 2);
    if (!component || column >= component->GetListColumnCount())
        return 0;
    component->SetListColumnTextHAlignmentAt(column, GetUnsigned8Argument(L, 3));
    component->SetListColumnTextVAlignmentAt(column, GetUnsigned8Argument(L, 4));
    return 0;
}

// hud.setListColumnWidthAt (hComponent, nColumn, nWidth), percent of the list's width;
// nothing for a column at or past the count.
int AIScriptAPI::HUD::SetListColumnWidthAt(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    const u32 column = GetUnsignedArgument(L, 2);
    if (component && column < component->GetListColumnCount())
        component->SetListColumnWidthAt(column, MetricToHUD(GetNumberArgument(L, 3)));
    return 0;
}

// hud.enableListSelection (hComponent, bEnable): turning it off unselects every row.
int AIScriptAPI::HUD::EnableListSelection(lua_State *L)
{
    return EnableBehaviour(L, &HUDElement::EnableListSelection);
}

// hud.enableListSingleSelection (hComponent, bEnable)
int AIScriptAPI::HUD::EnableListSingleSelection(lua_State *L)
{
    return EnableBehaviour(L, &HUDElement::EnableListSingleSelection);
}

// hud.enableListSingleSelectionToggling (hComponent, bEnable): whether a click on the one
// selected row unselects it.
int AIScriptAPI::HUD::EnableListSingleSelectionToggling(lua_State *L)
{
    return EnableBehaviour(L, &HUDElement::EnableListSingleSelectionToggling);
}

// hud.enableListSmoothScrolling (hComponent, bEnable)
int AIScriptAPI::HUD::EnableListSmoothScrolling(lua_State *L)
{
    return EnableBehaviour(L, &HUDElement::EnableListSmoothScrolling);
}

// hud.enableListFingerScrolling (hComponent, bEnable)
int AIScriptAPI::HUD::EnableListFingerScrolling(lua_State *L)
{
    return EnableBehaviour(L, &HUDElement::EnableListFingerScrolling);
}

// hud.enableListMouseWheelHandling (hComponent, bEnable)
int AIScriptAPI::HUD::EnableListMouseWheelHandling(lua_State *L)
{
    return EnableBehaviour(L, &HUDElement::EnableListMouseWheelHandling);
}

// hud.getListSelectedItemCount (hComponent) -> nCount
int AIScriptAPI::HUD::GetListSelectedItemCount(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->GetListSelectedItemCount()) : 0.0f);
}

// hud.getListSelectedItemAt (hComponent, nIndex) -> nItem: the row of the nIndex-th
// selected row in row order, -1 past them; 0 for a bad handle.
int AIScriptAPI::HUD::GetListSelectedItemAt(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->GetListSelectedItemAt(GetUnsignedArgument(L, 2))) : 0.0f);
}

// hud.setListVerticalScrollPos (hComponent, nValue): percent of the maximum scroll, kept
// between 0 and 100 (anything not above 0, NaN included, is 0); a list whose rows all fit
// stays at 0.
int AIScriptAPI::HUD::SetListVerticalScrollPos(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        SetListScrollPercent(component, GetNumberArgument(L, 2));
    return 0;
}

// hud.getListVerticalScrollPos (hComponent) -> nValue: the shown position (which trails the
// requested one while smooth scrolling moves it) in percent of the maximum.
int AIScriptAPI::HUD::GetListVerticalScrollPos(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? GetListScrollPercent(component) : 0.0f);
}

// hud.setListVerticalScrollBarWidth (hComponent, nWidth), percent of the list's width.
int AIScriptAPI::HUD::SetListVerticalScrollBarWidth(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::listScrollBarWidth);
}

// hud.setListVerticalScrollBarArrowHeight (hComponent, nHeight), percent of the list's height.
int AIScriptAPI::HUD::SetListVerticalScrollBarArrowHeight(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::listArrowHeight);
}

// hud.setListScrollBarBackgroundColor (hComponent, nRed, nGreen, nBlue, nAlpha): the track.
int AIScriptAPI::HUD::SetListScrollBarBackgroundColor(lua_State *L)
{
    return SetScrollBarColor(L, kScrollBarTrack);
}

// hud.setListScrollBarForegroundColor (hComponent, nRed, nGreen, nBlue, nAlpha): the thumb.
int AIScriptAPI::HUD::SetListScrollBarForegroundColor(lua_State *L)
{
    return SetScrollBarColor(L, kScrollBarThumb);
}

// hud.setListScrollBarArrowColor (hComponent, nRed, nGreen, nBlue, nAlpha)
int AIScriptAPI::HUD::SetListScrollBarArrowColor(lua_State *L)
{
    return SetScrollBarColor(L, kScrollBarArrows);
}
