// The script package "hud": colours as scripts see them, four channels packed into one word
// (the other units convert inline, in the package's header).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

u32 AIScriptAPI::HUD::PackColor(f32 red, f32 green, f32 blue, f32 alpha)
{
    return u32(ToUnsigned8(red)) << 24 | u32(ToUnsigned8(green)) << 16 | u32(ToUnsigned8(blue)) << 8 |
           u32(ToUnsigned8(alpha));
}

void AIScriptAPI::HUD::UnpackColor(u32 color, f32 channels[4])
{
    for (u32 i = 0; i < 4; ++i)
        channels[i] = f32((color >> (24 - 8 * i)) & 0xFFu);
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
    return 4;
}
