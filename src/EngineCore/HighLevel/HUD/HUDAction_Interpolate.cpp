// HUDAction: the easing curves and the interpolation commands, which move a component
// property a fraction of the remaining way on every frame.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDAction_Private.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"

using namespace HUDCommands;

namespace
{
// A damped oscillation that starts at 1 and settles towards 0; w is its angular speed.
f32 Spring(f32 w, f32 t)
{
    // At t = 0 this is 1, so the curve starts at 0; at t = 1 the power has shrunk the swing to
    // 0.00001 of its size, so the curve ends close to 1. With g held to -1..1 the result stays
    // within 0..2, and values above 1 are the overshoot.
    f32 g = (sinf(w * t) + cosf(w * t)) * powf(10.0f, -5.0f * t);
    if (g < -1.0f)
        g = -1.0f;
    else if (g > 1.0f)
        g = 1.0f;
    return 1.0f - g;
}

constexpr f32 kTimeEpsilon = 0.000001f;
} // namespace

// Maps the elapsed share of the duration to the share of the way covered. Kinds 2 to 4 start
// slowly, 5 to 7 start fast. An unknown kind gives 0 throughout, so the property stays put until
// the time is up and then jumps to its target.
f32 HUDAction::Ease(u8 kind, f32 t)
{
    switch (kind)
    {
    case 1:
        return t;
    case 2:
        return powf(t, 2.0f);
    case 3:
        return powf(t, 3.0f);
    case 4:
        return powf(t, 4.0f);
    case 5:
        return powf(t, 0.5f);
    case 6:
        return powf(t, 0.33333334f);
    case 7:
        return powf(t, 0.25f);
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        // Spring1 to Spring6: w = 10, 20, ... 60.
        return Spring(10.0f * f32(kind - 7), t);
    default:
        return 0.0f;
    }
}

// Returns the share of the remaining way, since the commands keep no start value and step from the
// current one. Linear from 0.5 to 0.75 of the duration gives 0.25 / 0.5 = 0.5, which takes a
// property at 50 on its way to 100 to 75.
f32 HUDAction::Interpolate(u8 kind, f32 oldTime, f32 newTime, f32 duration)
{
    const f32 inverse = std::fabs(duration) >= kTimeEpsilon ? 1.0f / duration : 0.0f;
    const f32 ea = Ease(kind, oldTime * inverse);
    const f32 eb = Ease(kind, newTime * inverse);
    const f32 left = 1.0f - ea;
    // With nothing left to cover the division would be by zero, so the step is 0. After an
    // overshoot left is negative and the step leads back: from 1.2 to 1.1 it is -0.1 / -0.2 = 0.5.
    return std::fabs(left) >= kTimeEpsilon ? (eb - ea) / left : 0.0f;
}

namespace
{
// A byte moved k of the way to its target, computed in float from the signed difference;
// clamped to 0..255 so that a spring's overshoot does not wrap around.
u8 StepByte(u8 current, u8 target, f32 k)
{
    const f32 value = f32(current) + k * f32(s32(target) - s32(current));
    // Written as a negated comparison so that a NaN also ends here and never reaches the cast to
    // u8.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    // The cast drops the fraction: from 10 to 20 with k = 0.25 gives 12.5, stored as 12.
    return u8(value);
}

u32 StepColor(u32 current, u32 target, f32 k)
{
    u32 color = 0;
    // Visits the shifts 24, 16, 8 and 0. Each byte is stepped alone, so no channel carries into
    // its neighbour.
    for (u32 shift = 32; shift;)
    {
        shift -= 8;
        color |= u32(StepByte(u8(current >> shift), u8(target >> shift), k)) << shift;
    }
    return color;
}

// The colour field an interpolate-colour command moves.
u32 &ColorField(HUDElement &component, u8 command)
{
    if (command == kHUDCommandInterpolateBackgroundColor)
        return component.backgroundColor;
    if (command == kHUDCommandInterpolateForegroundColor)
        return component.foregroundColor;
    return component.borderColor;
}
} // namespace

// Runs one frame of an interpolation and returns true once it is finished. Until then the action's
// timer holds the elapsed time and readPosition goes back to start, so the next frame reads the
// same arguments again. Each finishing path sets the timer back to 0, as the next interpolation
// counts from there.
bool HUDCommands::RunInterpolation(HUDAction &action, u8 command, u32 start, f32 dt)
{
    HUDElement *component = action.ReadComponentArgument();
    // Float targets: position, size, width (x), height (y) and rotation (x, radians, unwrapped).
    Vector2 target = {0.0f, 0.0f};
    // Byte targets: opacity and progress, or a packed colour.
    u32 targetBytes = 0;
    switch (command)
    {
    case kHUDCommandInterpolatePosition:
        target.x = ReadX(action);
        target.y = ReadX(action);
        break;
    case kHUDCommandInterpolateSize:
        target.x = ReadSize(action);
        target.y = ReadSize(action);
        break;
    case kHUDCommandInterpolateWidth:
        target.x = ReadSize(action);
        break;
    case kHUDCommandInterpolateHeight:
        target.y = ReadSize(action);
        break;
    case kHUDCommandInterpolateRotation:
        target.x = ReadRadians(action);
        break;
    case kHUDCommandInterpolateOpacity:
    case kHUDCommandInterpolateProgressValue:
        targetBytes = ReadByte(action);
        break;
    default:
        targetBytes = ReadColor(action);
        break;
    }
    const u8 kind = ReadByte(action);
    const f32 duration = ReadSeconds(action);
    SkipEndByte(action);
    // Tested only after all arguments and the end byte are read, so that a missing component still
    // leaves the stream at the next command.
    if (!component)
    {
        action.timer = 0.0f;
        return true;
    }

    // The current value, and whether it already is the target (compared exactly).
    Vector2 current = {0.0f, 0.0f};
    u32 currentBytes = 0;
    bool reached = false;
    switch (command)
    {
    case kHUDCommandInterpolatePosition:
        current = component->position;
        reached = current.x == target.x && current.y == target.y;
        break;
    case kHUDCommandInterpolateSize:
        current = component->size;
        reached = current.x == target.x && current.y == target.y;
        break;
    case kHUDCommandInterpolateWidth:
        current = component->size;
        // The axis that is not animated takes its current value as target; otherwise SetSize would
        // pull it towards 0.
        target.y = current.y;
        reached = current.x == target.x;
        break;
    case kHUDCommandInterpolateHeight:
        current = component->size;
        target.x = current.x;
        reached = current.y == target.y;
        break;
    case kHUDCommandInterpolateRotation:
        current.x = component->rotation;
        reached = current.x == target.x;
        break;
    case kHUDCommandInterpolateOpacity:
        currentBytes = component->opacity;
        reached = currentBytes == targetBytes;
        break;
    case kHUDCommandInterpolateProgressValue:
        currentBytes = component->progressValue;
        reached = currentBytes == targetBytes;
        break;
    default:
        currentBytes = ColorField(*component, command);
        reached = currentBytes == targetBytes;
        break;
    }

    // Judged by the time before this frame's step: the frame that brings the timer up to the
    // duration still returns false, and the next one finishes. A duration of 0 finishes on the
    // first visit.
    const bool complete = action.timer >= duration || reached;
    // The finishing frame writes the target itself, which removes what rounding or a spring's
    // remaining swing has left.
    Vector2 value = target;
    u32 valueBytes = targetBytes;
    if (complete)
    {
        action.timer = 0.0f;
    }
    else
    {
        // Capped so that a long frame does not run past the end of the curve: 0.9 plus 0.25 with a
        // duration of 1 gives 1.
        const f32 newTime = fminf(action.timer + dt, duration);
        const f32 k = HUDAction::Interpolate(kind, action.timer, newTime, duration);
        value.x = current.x + k * (target.x - current.x);
        value.y = current.y + k * (target.y - current.y);
        if (command == kHUDCommandInterpolateOpacity || command == kHUDCommandInterpolateProgressValue)
            valueBytes = StepByte(u8(currentBytes), u8(targetBytes), k);
        else
            valueBytes = StepColor(currentBytes, targetBytes, k);
        action.timer = newTime;
        action.readPosition = start;
    }

    switch (command)
    {
    case kHUDCommandInterpolatePosition:
        component->position = value;
        break;
    case kHUDCommandInterpolateSize:
    case kHUDCommandInterpolateWidth:
    case kHUDCommandInterpolateHeight:
        component->SetSize(value);
        break;
    case kHUDCommandInterpolateRotation:
        // Whole turns are dropped and the sign is kept, so the stored angle lies between minus and
        // plus kFullTurn.
        component->rotation = fmodf(value.x, kFullTurn);
        break;
    case kHUDCommandInterpolateOpacity:
        component->SetOpacity(u8(valueBytes));
        break;
    case kHUDCommandInterpolateProgressValue:
        component->progressValue = u8(valueBytes);
        break;
    default:
        ColorField(*component, command) = valueBytes;
        break;
    }
    return complete;
}
