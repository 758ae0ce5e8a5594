// The script package "hud": a list's rows and cells (added, removed, selected, their texts
// and icons) and how its rows, texts and scroll bar look. No function tests the
// component's kind; rows and columns past the last are ignored, a cell's column above the
// HUD's bound too; a bad handle changes nothing and reads neutral.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::HUD;

namespace
{
// The row at 2 of the list at 1 when it exists.
HUDElement *ListRowArguments(lua_State *L, u32 &row)
{
    HUDElement *component = ComponentArgument(L, 1);
    row = GetUnsignedArgument(L, 2);
    return component && row < component->GetListItemCount() ? component : nullptr;
}

// (hComponent, nRed, nGreen, nBlue, nAlpha): a colour field, each channel the low 8 bits.
int SetListColor(lua_State *L, u32 HUDElement::*field)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->*field = GetColorArguments(L, 2);
    return 0;
}

// (hComponent, kValue): a byte field, stored without validation nor layout rebuild.
int SetListByte(lua_State *L, u8 HUDElement::*field)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->*field = GetUnsigned8Argument(L, 2);
    return 0;
}

// (hComponent, sImage): one of the row background textures through `set`; no result.
int SetRowsImage(lua_State *L, void (HUDElement::*set)(GFXTexture *))
{
    if (HUDElement *component = ComponentArgument(L, 1))
        AssignResourceArgument<GFXTexture>(
            L, 2, kResourceTexture, [component, set](GFXTexture *texture) { (component->*set)(texture); });
    return 0;
}

// (hComponent, names...) -> bOK: each name, in order, sets or clears the scroll bar image
// of its slot (an empty or nil name clears and succeeds); true when any name succeeded.
int SetScrollBarImages(lua_State *L, ListScrollBarImages group)
{
    HUDElement *component = ComponentArgument(L, 1);
    const char *names[3] = {};
    for (u32 i = 0; i < ListScrollBarImageCount(group); ++i)
        names[i] = GetStringArgument(L, int(i) + 2);
    return PushBoolean(L, component && AssignListScrollBarImages(component, group, names));
}
} // namespace

// hud.addListItem (hComponent, sText) -> nIndex: a new last row with the text in column 0;
// nil when the row cannot be made.
int AIScriptAPI::HUD::AddListItem(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    const s32 index = component ? component->AddListItem(String(GetStringArgument(L, 2)), nullptr) : -1;
    return index >= 0 ? PushNumber(L, f32(index)) : PushNil(L);
}

// hud.removeListItemAt (hComponent, nItem): the following rows move up.
int AIScriptAPI::HUD::RemoveListItemAt(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->RemoveListItemAt(GetUnsignedArgument(L, 2));
    return 0;
}

// hud.selectListItemAt (hComponent, nItem, bSelect), by the list's selection rules.
int AIScriptAPI::HUD::SelectListItemAt(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SelectListItemAt(GetUnsignedArgument(L, 2), GetBooleanArgument(L, 3));
    return 0;
}

// hud.removeListAllItems (hComponent)
int AIScriptAPI::HUD::RemoveListAllItems(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->RemoveListAllItems();
    return 0;
}

// hud.selectListAllItems (hComponent, bSelect): row by row from the first, so in
// single-selection mode only the last stays selected.
int AIScriptAPI::HUD::SelectListAllItems(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SelectListAllItems(GetBooleanArgument(L, 2));
    return 0;
}

// hud.getListItemTextAt (hComponent, nItem, nColumn) -> sText
int AIScriptAPI::HUD::GetListItemTextAt(lua_State *L)
{
    u32 row;
    const HUDElement *component = ListRowArguments(L, row);
    const u32 column = GetUnsignedArgument(L, 3);
    if (!component || column >= component->GetListItemAt(row).texts.count)
        return PushText(L, "");
    return PushString(L, component->GetListItemAt(row).texts.items[column]);
}

// hud.getListItemIconAt (hComponent, nItem, nColumn) -> sIcon: the icon texture's name.
int AIScriptAPI::HUD::GetListItemIconAt(lua_State *L)
{
    u32 row;
    const HUDElement *component = ListRowArguments(L, row);
    const u32 column = GetUnsignedArgument(L, 3);
    if (!component || column >= component->GetListItemAt(row).icons.count)
        return PushText(L, "");
    return PushResourceName(L, component->GetListItemAt(row).icons.items[column]);
}

// hud.setListItemTextAt (hComponent, nItem, nColumn, sText): the row grows empty texts up
// to the column.
int AIScriptAPI::HUD::SetListItemTextAt(lua_State *L)
{
    u32 row;
    if (HUDElement *component = ListRowArguments(L, row))
        component->SetListItemTextAt(row, GetUnsignedArgument(L, 3), String(GetStringArgument(L, 4)));
    return 0;
}

// hud.setListItemIconAt (hComponent, nItem, nColumn, sIcon): sets or clears the cell's icon;
// an icon that does not load changes nothing. No result on any path.
int AIScriptAPI::HUD::SetListItemIconAt(lua_State *L)
{
    u32 row;
    HUDElement *component = ListRowArguments(L, row);
    if (!component)
        return 0;
    const u32 column = GetUnsignedArgument(L, 3);
    AssignResourceArgument<GFXTexture>(L, 4, kResourceTexture,
                                       [component, row, column](GFXTexture *texture)
                                       { component->SetListItemIconAt(row, column, texture); });
    return 0;
}

// hud.setListItemsHeight (hComponent, nHeight): percent of the list's height, unclamped.
int AIScriptAPI::HUD::SetListItemsHeight(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::listRowHeight);
}

// hud.setListItemsBackgroundImage (hComponent, sImage): no result on any path.
int AIScriptAPI::HUD::SetListItemsBackgroundImage(lua_State *L)
{
    return SetRowsImage(L, &HUDElement::SetListItemsBackgroundImage);
}

// hud.getListItemsBackgroundImageName (hComponent) -> sImage
int AIScriptAPI::HUD::GetListItemsBackgroundImageName(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushResourceName(L, component ? component->GetListItemsBackgroundImage() : nullptr);
}

// hud.setListItemsBackgroundColor (hComponent, nRed, nGreen, nBlue, nAlpha): odd and even
// rows alike.
int AIScriptAPI::HUD::SetListItemsBackgroundColor(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->listOddRowColor = component->listEvenRowColor = GetColorArguments(L, 2);
    return 0;
}

int AIScriptAPI::HUD::SetListItemsBackgroundColorOdd(lua_State *L)
{
    return SetListColor(L, &HUDElement::listOddRowColor);
}

int AIScriptAPI::HUD::SetListItemsBackgroundColorEven(lua_State *L)
{
    return SetListColor(L, &HUDElement::listEvenRowColor);
}

// hud.setListItemsBackgroundImageSelected (hComponent, sImage): no result on any path.
int AIScriptAPI::HUD::SetListItemsBackgroundImageSelected(lua_State *L)
{
    return SetRowsImage(L, &HUDElement::SetListItemsBackgroundImageSelected);
}

// hud.getListItemsBackgroundImageSelectedName (hComponent) -> sImage
int AIScriptAPI::HUD::GetListItemsBackgroundImageSelectedName(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushResourceName(L, component ? component->GetListItemsBackgroundImageSelected() : nullptr);
}

int AIScriptAPI::HUD::SetListItemsBackgroundColorSelected(lua_State *L)
{
    return SetListColor(L, &HUDElement::listSelectedRowColor);
}

int AIScriptAPI::HUD::SetListItemsForegroundColorSelected(lua_State *L)
{
    return SetListColor(L, &HUDElement::listSelectedTextColor);
}

// The text metrics of a list, in percent, stored unconditionally.
int AIScriptAPI::HUD::SetListTextLeftMargin(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::listTextLeftMargin);
}

int AIScriptAPI::HUD::SetListTextRightMargin(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::listTextRightMargin);
}

int AIScriptAPI::HUD::SetListTextHeight(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::textHeight);
}

int AIScriptAPI::HUD::SetListTextLetterSpacing(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::letterSpacing);
}

int AIScriptAPI::HUD::SetListTextLineSpacing(lua_State *L)
{
    return SetComponentMetric(L, &HUDElement::lineSpacing);
}

// hud.setListTextFont (hComponent, sFont) -> bOK: the component's one font.
int AIScriptAPI::HUD::SetListTextFont(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component && AssignResourceArgument<GFXFont>(
                                           L, 2, kResourceFont,
                                           [component](GFXFont *font) { component->SetListTextFont(font); }));
}

// hud.getListTextFontName (hComponent) -> sFont
int AIScriptAPI::HUD::GetListTextFontName(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushResourceName(L, component ? component->GetFont() : nullptr);
}

// hud.setListTextCase, hud.setListTextEncoding, hud.setListTextDirection (hComponent, kValue)
int AIScriptAPI::HUD::SetListTextCase(lua_State *L)
{
    return SetListByte(L, &HUDElement::textCase);
}

int AIScriptAPI::HUD::SetListTextEncoding(lua_State *L)
{
    return SetListByte(L, &HUDElement::textEncoding);
}

int AIScriptAPI::HUD::SetListTextDirection(lua_State *L)
{
    return SetListByte(L, &HUDElement::textDirection);
}

// hud.setListScrollBarBackgroundImages (hComponent, sTop, sMiddle, sBottom) -> bOK
int AIScriptAPI::HUD::SetListScrollBarBackgroundImages(lua_State *L)
{
    return SetScrollBarImages(L, kListScrollBarBackgroundImages);
}

// hud.setListScrollBarForegroundImages (hComponent, sTop, sMiddle, sBottom) -> bOK
int AIScriptAPI::HUD::SetListScrollBarForegroundImages(lua_State *L)
{
    return SetScrollBarImages(L, kListScrollBarForegroundImages);
}

// hud.setListScrollBarArrowImages (hComponent, sTop, sBottom) -> bOK
int AIScriptAPI::HUD::SetListScrollBarArrowImages(lua_State *L)
{
    return SetScrollBarImages(L, kListScrollBarArrowImages);
}
