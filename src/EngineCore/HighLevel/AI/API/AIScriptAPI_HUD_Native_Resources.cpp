// The native callbacks of the hud package that give one component a text, a font, an image,
// an icon, a pixel or render map or a movie by name, give a list's rows their texts and
// icons, and move a component into a render map's offscreen output. Each applies its script
// function's rules: an empty name (or an argument without a text) clears, a resource that
// does not load leaves the component as it was; resources are named relative to the running
// AI model, movies by their bare name. A few setters whose script functions answer bOK
// answer nothing here. No callback tests the component's kind but the slider's thumb; a
// component handle that names no component gives the neutral result and changes nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Rules.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::HUD;
using namespace HUDNative;

namespace
{
// The name after the handle through one of the component's resource setters.
template <typename T, u32 type, void (HUDElement::*set)(T *)>
bool AssignResourceAt(HUDElement *component, const Arguments &a)
{
    return AssignNamedResource<T>(a.Text(1), type, [component](T *resource) { (component->*set)(resource); });
}

// (hComponent, sName) -> bOK.
template <typename T, u32 type, void (HUDElement::*set)(T *)>
int HUDSetResource(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    return NativeCallback::Boolean(results[0], component && AssignResourceAt<T, type, set>(component, a));
}

// (hComponent, sName), without a result.
template <typename T, u32 type, void (HUDElement::*set)(T *)>
int HUDSetResourceQuietly(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        AssignResourceAt<T, type, set>(component, a);
    return 0;
}

// Sliders only.
int HUDSetSliderThumbImage(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    return NativeCallback::Boolean(
        results[0],
        component && component->GetType() == kHUDComponentSlider &&
            AssignResourceAt<GFXTexture, kResourceTexture, &HUDElement::SetSliderThumbImage>(component, a));
}

// (hComponent, names...) -> bOK: true when any name of the group succeeded.
template <ListScrollBarImages group>
int HUDSetListScrollBarImages(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    const char *names[3] = {};
    for (u32 i = 0; i < ListScrollBarImageCount(group); ++i)
        names[i] = a.Text(i + 1);
    return NativeCallback::Boolean(results[0],
                                   component && AssignListScrollBarImages(component, group, names));
}

// True only when an icon was found and set.
int HUDSetCheckIcons(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    return NativeCallback::Boolean(results[0],
                                   component && AssignCheckIcons(component, a.Text(1), a.Text(2)));
}

// Label, button and check texts: an equal text keeps the text layout; another one is stored
// and flags the layout for rebuilding.
int HUDSetText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->SetText(String(a.Text(1)));
    return 0;
}

// Cut to the edit's maximum length, the cursor after it.
int HUDSetEditText(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->SetEditText(String(a.Text(1)));
    return 0;
}

// The new last row's index; nil when no row can be made.
int HUDAddListItem(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    const s32 row = component ? component->AddListItem(String(a.Text(1)), nullptr) : -1;
    return row >= 0 ? NativeCallback::Number(results[0], f32(row)) : NativeCallback::Nil(results[0]);
}

// The list of the handle when the row argument names one of its rows.
HUDElement *ListRowAt(const Arguments &a, u32 &row)
{
    HUDElement *component = ComponentAt(a);
    row = a.Unsigned(1);
    return component && row < component->GetListItemCount() ? component : nullptr;
}

// The row grows empty texts up to the column.
int HUDSetListItemTextAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    u32 row;
    if (HUDElement *list = ListRowAt(a, row))
        list->SetListItemTextAt(row, a.Unsigned(2), String(a.Text(3)));
    return 0;
}

// An icon that does not load changes nothing.
int HUDSetListItemIconAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    u32 row;
    HUDElement *list = ListRowAt(a, row);
    if (!list)
        return 0;
    const u32 column = a.Unsigned(2);
    AssignNamedResource<GFXTexture>(a.Text(3), kResourceTexture,
                                    [list, row, column](GFXTexture *icon)
                                    { list->SetListItemIconAt(row, column, icon); });
    return 0;
}

// The movie resource by its bare name, or a movie file by its path.
template <bool byPath>
int HUDSetMovie(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    return NativeCallback::Boolean(results[0],
                                   component && AssignComponentMovie(component, a.Text(1), byPath));
}

int HUDSetComponentOffscreenOutput(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDElement *component = ComponentAt(a);
    return NativeCallback::Boolean(results[0], component && MoveToOffscreenOutput(component, a.Text(1)));
}

const NativeCallback::Registration kResourceRegistrations[] = {
    {kNativeAPI_hud_setComponentBackgroundImage,
     HUDSetResource<GFXTexture, kResourceTexture, &HUDElement::SetBackgroundImage>},
    {kNativeAPI_hud_setLabelFont, HUDSetResource<GFXFont, kResourceFont, &HUDElement::SetLabelFont>},
    {kNativeAPI_hud_setButtonFont, HUDSetResource<GFXFont, kResourceFont, &HUDElement::SetButtonFont>},
    {kNativeAPI_hud_setCheckFont, HUDSetResource<GFXFont, kResourceFont, &HUDElement::SetCheckFont>},
    {kNativeAPI_hud_setEditFont, HUDSetResource<GFXFont, kResourceFont, &HUDElement::SetEditFont>},
    {kNativeAPI_hud_setListTextFont, HUDSetResource<GFXFont, kResourceFont, &HUDElement::SetListTextFont>},
    {kNativeAPI_hud_setSliderThumbImage, HUDSetSliderThumbImage},
    {kNativeAPI_hud_setListItemsBackgroundImage,
     HUDSetResourceQuietly<GFXTexture, kResourceTexture, &HUDElement::SetListItemsBackgroundImage>},
    {kNativeAPI_hud_setListItemsBackgroundImageSelected,
     HUDSetResourceQuietly<GFXTexture, kResourceTexture, &HUDElement::SetListItemsBackgroundImageSelected>},
    {kNativeAPI_hud_setPixelMap,
     HUDSetResourceQuietly<GFXPixelMap, kResourcePixelMap, &HUDElement::SetPixelMap>},
    {kNativeAPI_hud_setRenderMap,
     HUDSetResourceQuietly<GFXRenderMap, kResourceRenderMap, &HUDElement::SetRenderMap>},
    {kNativeAPI_hud_setListScrollBarArrowImages, HUDSetListScrollBarImages<kListScrollBarArrowImages>},
    {kNativeAPI_hud_setListScrollBarForegroundImages,
     HUDSetListScrollBarImages<kListScrollBarForegroundImages>},
    {kNativeAPI_hud_setListScrollBarBackgroundImages,
     HUDSetListScrollBarImages<kListScrollBarBackgroundImages>},
    {kNativeAPI_hud_setCheckIcons, HUDSetCheckIcons},
    {kNativeAPI_hud_setLabelText, HUDSetText},
    {kNativeAPI_hud_setButtonText, HUDSetText},
    {kNativeAPI_hud_setCheckText, HUDSetText},
    {kNativeAPI_hud_setEditText, HUDSetEditText},
    {kNativeAPI_hud_addListItem, HUDAddListItem},
    {kNativeAPI_hud_setListItemTextAt, HUDSetListItemTextAt},
    {kNativeAPI_hud_setListItemIconAt, HUDSetListItemIconAt},
    {kNativeAPI_hud_setMovieClip, HUDSetMovie<false>},
    {kNativeAPI_hud_setMovieExternalClip, HUDSetMovie<true>},
    {kNativeAPI_hud_setComponentOffscreenOutput, HUDSetComponentOffscreenOutput},
};
} // namespace

// Not in the table: no slot names it.
int HUDNative::HUDSetLabelIcon(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return HUDSetResource<GFXTexture, kResourceTexture, &HUDElement::SetLabelIcon>(count, arguments, results);
}

NativeCallback::RegistrationList HUDNative::GetResourceRegistrations()
{
    return {kResourceRegistrations, sizeof(kResourceRegistrations) / sizeof(kResourceRegistrations[0])};
}
