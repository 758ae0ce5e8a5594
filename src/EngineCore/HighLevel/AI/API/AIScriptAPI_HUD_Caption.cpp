// The script package "hud": what the text-bearing components say: the one text and the one
// font every component has (the label, edit, check and button names reach the same two
// fields), the label and check icons, the lines the text takes, an edit's text, encoding,
// secure mode and cursor (edits only), and a check's state. A bad handle changes nothing
// and reads neutral.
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
// (hComponent, sText): nil is the empty text; an equal text changes nothing, another one
// is stored and flags the text layout for rebuilding. No length limit.
int SetComponentText(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetText(String(GetStringArgument(L, 2)));
    return 0;
}

// (hComponent) -> sText
int PushComponentText(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushText(L, component ? component->GetText().GetBuffer() : "");
}

// (hComponent, sFontName) -> bOK through one of the font setters; an empty or nil name
// clears the font, a font that does not load keeps the old one.
int SetComponentFont(lua_State *L, void (HUDElement::*set)(GFXFont *))
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component && AssignResourceArgument<GFXFont>(L, 2, kResourceFont,
                                                                       [component, set](GFXFont *font)
                                                                       { (component->*set)(font); }));
}

// (hComponent) -> sFontName
int PushComponentFontName(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushResourceName(L, component ? component->GetFont() : nullptr);
}

// The handle at 1 when it names an Edit.
HUDElement *EditArgument(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return component && component->GetType() == kHUDComponentEdit ? component : nullptr;
}

} // namespace

// hud.setLabelText, hud.setCheckText, hud.setButtonText (hComponent, sText)
int AIScriptAPI::HUD::SetLabelText(lua_State *L)
{
    return SetComponentText(L);
}

int AIScriptAPI::HUD::SetCheckText(lua_State *L)
{
    return SetComponentText(L);
}

int AIScriptAPI::HUD::SetButtonText(lua_State *L)
{
    return SetComponentText(L);
}

// hud.getLabelText, hud.getEditText, hud.getCheckText, hud.getButtonText (hComponent) -> sText
int AIScriptAPI::HUD::GetLabelText(lua_State *L)
{
    return PushComponentText(L);
}

int AIScriptAPI::HUD::GetEditText(lua_State *L)
{
    return PushComponentText(L);
}

int AIScriptAPI::HUD::GetCheckText(lua_State *L)
{
    return PushComponentText(L);
}

int AIScriptAPI::HUD::GetButtonText(lua_State *L)
{
    return PushComponentText(L);
}

// hud.setLabelIcon (hComponent, sIconName) -> bOK
int AIScriptAPI::HUD::SetLabelIcon(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component &&
                              AssignResourceArgument<GFXTexture>(L, 2, kResourceTexture,
                                                                 [component](GFXTexture *texture)
                                                                 { component->SetLabelIcon(texture); }));
}

// hud.set<Kind>Font (hComponent, sFontName) -> bOK
int AIScriptAPI::HUD::SetLabelFont(lua_State *L)
{
    return SetComponentFont(L, &HUDElement::SetLabelFont);
}

int AIScriptAPI::HUD::SetEditFont(lua_State *L)
{
    return SetComponentFont(L, &HUDElement::SetEditFont);
}

int AIScriptAPI::HUD::SetCheckFont(lua_State *L)
{
    return SetComponentFont(L, &HUDElement::SetCheckFont);
}

int AIScriptAPI::HUD::SetButtonFont(lua_State *L)
{
    return SetComponentFont(L, &HUDElement::SetButtonFont);
}

// hud.get<Kind>FontName (hComponent) -> sFontName
int AIScriptAPI::HUD::GetLabelFontName(lua_State *L)
{
    return PushComponentFontName(L);
}

int AIScriptAPI::HUD::GetEditFontName(lua_State *L)
{
    return PushComponentFontName(L);
}

int AIScriptAPI::HUD::GetCheckFontName(lua_State *L)
{
    return PushComponentFontName(L);
}

int AIScriptAPI::HUD::GetButtonFontName(lua_State *L)
{
    return PushComponentFontName(L);
}

// hud.get<Kind>TextTotalLineCount (hComponent) -> nCount, one function for the four
// records: 0 without font or text.
int AIScriptAPI::HUD::GetTextTotalLineCount(lua_State *L)
{
    const HUDElement *component = ComponentArgument(L, 1);
    return PushNumber(L, component ? f32(component->GetTextTotalLineCount()) : 0.0f);
}

// hud.setEditText (hComponent, sText): cut to the edit's maximum length, the cursor after
// the last byte.
int AIScriptAPI::HUD::SetEditText(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetEditText(String(GetStringArgument(L, 2)));
    return 0;
}

// hud.setEditTextEncoding (hComponent, kEncoding): the low 8 bits.
int AIScriptAPI::HUD::SetEditTextEncoding(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetEditTextEncoding(GetUnsigned8Argument(L, 2));
    return 0;
}

// hud.setEditSecure (hComponent, bSecure)
int AIScriptAPI::HUD::SetEditSecure(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetEditSecure(GetBooleanArgument(L, 2));
    return 0;
}

// hud.setEditCursorPosition (hComponent, nPosition): characters in a UTF-8 edit, bytes in
// any other, the low 16 bits; the cursor stops at the end of the text.
int AIScriptAPI::HUD::SetEditCursorPosition(lua_State *L)
{
    if (HUDElement *edit = EditArgument(L))
        edit->SetEditCursorPosition(GetUnsigned16Argument(L, 2), true);
    return 0;
}

// hud.getEditCursorPosition (hComponent) -> nPosition, in the same unit.
int AIScriptAPI::HUD::GetEditCursorPosition(lua_State *L)
{
    const HUDElement *edit = EditArgument(L);
    return PushNumber(L, edit ? f32(edit->GetEditCursorPosition(true)) : 0.0f);
}

// hud.getEditTextBeforeCursor (hComponent) -> sText
int AIScriptAPI::HUD::GetEditTextBeforeCursor(lua_State *L)
{
    String part;
    if (const HUDElement *edit = EditArgument(L))
        edit->GetEditTextBeforeCursor(part);
    return PushString(L, part);
}

// hud.getEditTextAfterCursor (hComponent) -> sText
int AIScriptAPI::HUD::GetEditTextAfterCursor(lua_State *L)
{
    String part;
    if (const HUDElement *edit = EditArgument(L))
        edit->GetEditTextAfterCursor(part);
    return PushString(L, part);
}

// hud.setCheckIcons (hComponent, sCheckedIconName, sUncheckedIconName) -> bOK: each name
// sets or clears its icon; true when at least one texture was loaded and set.
int AIScriptAPI::HUD::SetCheckIcons(lua_State *L)
{
    HUDElement *component = ComponentArgument(L, 1);
    return PushBoolean(L, component &&
                              AssignCheckIcons(component, GetStringArgument(L, 2), GetStringArgument(L, 3)));
}

// hud.setCheckState (hComponent, bChecked)
int AIScriptAPI::HUD::SetCheckState(lua_State *L)
{
    if (HUDElement *component = ComponentArgument(L, 1))
        component->SetCheckState(GetBooleanArgument(L, 2));
    return 0;
}
