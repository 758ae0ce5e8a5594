// The parts of the HUD action interpreter that its files share: argument conversions and the
// command runners of HUDAction_Execute*.cpp and HUDAction_Interpolate.cpp.
#pragma once

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace HUDCommands
{
// Percent of the parent space: a position p is p x 0.02 - 1, a size s is s x 0.02.
constexpr f32 kPercent = 0.02f;
constexpr f32 kRadiansPerDegree = 0.017453292f;
constexpr f32 kSecondsPerMillisecond = 0.001f;
constexpr f32 kFullTurn = Math::kTwoPi;

inline f32 ReadX(HUDAction &action)
{
    return action.ReadNumberArgument() * kPercent - 1.0f;
}
inline f32 ReadSize(HUDAction &action)
{
    return action.ReadNumberArgument() * kPercent;
}
inline f32 ReadRadians(HUDAction &action)
{
    return action.ReadNumberArgument() * kRadiansPerDegree;
}
inline f32 ReadSeconds(HUDAction &action)
{
    return action.ReadNumberArgument() * kSecondsPerMillisecond;
}
// An index (sound, list row or column): the number as a u32, defined for every float.
inline u32 ReadIndex(HUDAction &action)
{
    return Math::SaturateToUInt(action.ReadNumberArgument());
}
// A byte (opacity, colour channel, interpolator, register): the low 8 bits of the index, so
// 300 gives 44 and -5 gives 0.
inline u8 ReadByte(HUDAction &action)
{
    return u8(ReadIndex(action) & 0xFF);
}
// The four channel bytes R, G, B, A packed as 0xRRGGBBAA.
inline u32 ReadColor(HUDAction &action)
{
    u32 color = 0;
    for (u32 i = 0; i < 4; ++i)
        color = (color << 8) | ReadByte(action);
    return color;
}
// Moves past the end byte of a fixed command without looking at it.
inline void SkipEndByte(HUDAction &action)
{
    ++action.readPosition;
}

// Each runner reads its command's arguments and end byte (the command byte already read,
// `start` its position) and answers whether the action goes on with its next command in
// this frame; false leaves the read position where the next frame resumes.
bool RunInterpolation(HUDAction &action, u8 command, u32 start, f32 dt);
bool RunCallAction(HUDAction &action, u32 start);
bool RunSendEvent(HUDAction &action, u8 command);
} // namespace HUDCommands
