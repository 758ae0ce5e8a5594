// The script package "hud": the units scripts see for positions, sizes, angles, text metrics
// and colours, converted at the package's boundary with fixed f32 factors.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

f32 AIScriptAPI::HUD::PositionToHUD(f32 percent)
{
    return percent * 0.02f - 1.0f;
}

f32 AIScriptAPI::HUD::PositionFromHUD(f32 stored)
{
    return 50.0f + 50.0f * stored;
}

f32 AIScriptAPI::HUD::SizeToHUD(f32 percent)
{
    return percent * 0.02f;
}

f32 AIScriptAPI::HUD::SizeFromHUD(f32 stored)
{
    return 50.0f * stored;
}

f32 AIScriptAPI::HUD::AngleToHUD(f32 degrees)
{
    return degrees * 0.017453292f;
}

f32 AIScriptAPI::HUD::AngleFromHUD(f32 radians)
{
    return radians * 57.29578f;
}

f32 AIScriptAPI::HUD::MetricToHUD(f32 percent)
{
    return percent * 0.01f;
}

f32 AIScriptAPI::HUD::MetricFromHUD(f32 stored)
{
    return stored * 100.0f;
}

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
