// The units of the hud package that scripts and native plug-ins share: the colour word, a
// component's rotation, a movie's colour key, the event handler numbering, moving a
// component into a container and the compared store of a text property (the other units convert inline, in
// the header); and the colour arguments and results of the scripts.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"

#include <cmath>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

// Red lands in the top byte and alpha in the lowest: channel bytes 255, 128, 0, 255 pack to
// 0xFF8000FF.
u32 AIScriptAPI::HUD::PackColor(f32 red, f32 green, f32 blue, f32 alpha)
{
    return u32(ToUnsigned8(red)) << 24 | u32(ToUnsigned8(green)) << 16 | u32(ToUnsigned8(blue)) << 8 |
           u32(ToUnsigned8(alpha));
}

void AIScriptAPI::HUD::UnpackColor(u32 color, f32 channels[4])
{
    // The shifts run 24, 16, 8, 0, so channels[0] is red and channels[3] alpha, the reverse of
    // PackColor.
    for (u32 i = 0; i < 4; ++i)
        channels[i] = f32((color >> (24 - 8 * i)) & 0xFFu);
}

f32 AIScriptAPI::HUD::RotationToHUD(f32 degrees)
{
    // fmod keeps the sign of its first operand, so a negative angle stays negative: the result
    // lies between minus and plus one full turn, not from 0 up.
    return std::fmod(AngleToHUD(degrees), 6.2831855f);
}

void AIScriptAPI::HUD::SetMovieColorKey(MOVMovie *movie, f32 red, f32 green, f32 blue, s32 tolerance)
{
    // Only the low 16 bits count, read as signed: -1 and 32768 both clear the key, while 65536
    // reads as 0 and sets it. When a key is set, the low byte travels in the colour's alpha place,
    // so 300 arrives as 44.
    const s16 low = s16(u16(u32(tolerance) & 0xFFFFu));
    if (low < 0)
        movie->ClearTransparentColor();
    else
        movie->SetTransparentColor(PackColor(red, green, blue, f32(low & 0xFF)));
}

int AIScriptAPI::HUD::EventSlot(u32 eventType)
{
    // Indexed by event type, so the order of the entries is the numbering callers use; 0 and
    // anything from 9 up give -1.
    static const s8 kSlots[9] = {-1,
                                 kHUDEventKeyUp,
                                 kHUDEventKeyDown,
                                 kHUDEventKeyRight,
                                 kHUDEventKeyLeft,
                                 kHUDEventMouseEnter,
                                 kHUDEventMouseLeave,
                                 kHUDEventGainFocus,
                                 kHUDEventLooseFocus};
    return eventType < 9 ? kSlots[eventType] : -1;
}

bool AIScriptAPI::HUD::MoveIntoContainer(HUDElement *component, HUDElement *container)
{
    // Both pointers must be non-null. The last test refuses a container that is the component
    // itself or lies inside it, which would close a loop in the parent chain.
    if (container->GetType() != kHUDComponentContainer || container->GetTree() != component->GetTree() ||
        container->IsSelfOrAncestor(component))
        return false;
    container->AddChild(component);
    // Success is read back from the parent link, so an AddChild that leaves the component
    // elsewhere gives false.
    return component->GetParent() == container;
}

namespace
{
template <typename T> void StoreCompared(HUDElement *component, T HUDElement::*field, T value)
{
    // An equal value returns early and keeps the current text layout; a NaN never compares equal,
    // so it invalidates each time.
    if (component->*field == value)
        return;
    component->*field = value;
    component->InvalidateTextLayout();
}
} // namespace

void AIScriptAPI::HUD::StoreTextProperty(HUDElement *component, f32 HUDElement::*field, f32 value)
{
    StoreCompared(component, field, value);
}

void AIScriptAPI::HUD::StoreTextProperty(HUDElement *component, u8 HUDElement::*field, u8 value)
{
    StoreCompared(component, field, value);
}

void AIScriptAPI::HUD::StoreTextProperty(HUDElement *component, u16 HUDElement::*field, u16 value)
{
    StoreCompared(component, field, value);
}

u32 AIScriptAPI::HUD::GetColorArguments(lua_State *L, int first)
{
    return PackColor(GetNumberArgument(L, first), GetNumberArgument(L, first + 1),
                     GetNumberArgument(L, first + 2), GetNumberArgument(L, first + 3));
}

int AIScriptAPI::HUD::PushColor(lua_State *L, u32 color)
{
    f32 channels[4];
    UnpackColor(color, channels);
    for (f32 channel : channels)
        lua_pushnumber(L, channel);
    // The count tells Lua that four results are on the stack, red pushed first.
    return 4;
}

void AIScriptAPI::HUD::SetListScrollPercent(HUDElement *list, f32 percent)
{
    const f32 position = percent * list->GetListMaxVerticalScrollPos() * 0.01f;
    // Negative and NaN positions become 0, but there is no upper clamp here: with a maximum of
    // 400, 25 percent gives 100 and 150 percent passes 600 on.
    list->SetListVerticalScrollPos(position > 0.0f ? position : 0.0f);
}

f32 AIScriptAPI::HUD::GetListScrollPercent(const HUDElement *list)
{
    // Below this the list has nothing to scroll.
    constexpr f32 kNoScroll = 0.000001f;
    const f32 maximum = list->GetListMaxVerticalScrollPos();
    // Guards the division below; otherwise position 100 of a maximum of 400 reads as 25.
    if (std::fabs(maximum) < kNoScroll)
        return 0.0f;
    return list->GetListVerticalScrollPos() * (1.0f / maximum) * 100.0f;
}
