// The units of the hud package as scripts and native plug-ins see them, and the rules both
// apply the same way: positions, sizes, angles and text metrics in percent or degrees
// against the HUD's own units, the colour word, the corner radius, the volume, the event
// handler numbering and the compared store of a text property. In f32 arithmetic; inline
// where most getters and setters run one.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class HUDElement;
class MOVMovie;

namespace AIScriptAPI
{
namespace HUD
{
// Positions: percent of the parent area (50 the centre) against -1 to 1.
inline f32 PositionToHUD(f32 percent)
{
    return percent * 0.02f - 1.0f;
}
inline f32 PositionFromHUD(f32 stored)
{
    return 50.0f + 50.0f * stored;
}
// Sizes: percent against 0 to 2 (the whole area).
inline f32 SizeToHUD(f32 percent)
{
    return percent * 0.02f;
}
inline f32 SizeFromHUD(f32 stored)
{
    return 50.0f * stored;
}
// Angles: degrees against radians.
inline f32 AngleToHUD(f32 degrees)
{
    return degrees * 0.017453292f;
}
inline f32 AngleFromHUD(f32 radians)
{
    return radians * 57.29578f;
}
// A component's rotation from degrees: radians within one turn, keeping the angle's sign
// (450 gives pi/2, -30 gives -pi/6).
f32 RotationToHUD(f32 degrees);
// Text metrics and the like: percent against fractions.
inline f32 MetricToHUD(f32 percent)
{
    return percent * 0.01f;
}
inline f32 MetricFromHUD(f32 stored)
{
    return stored * 100.0f;
}
// A round rectangle's corner radius from its percent byte: a fraction of the box, at most
// half of it.
inline f32 CornerRadiusToHUD(u8 percent)
{
    const f32 radius = MetricToHUD(f32(percent));
    return radius <= 0.0f ? 0.0f : (radius < 0.5f ? radius : 0.5f);
}
// A volume of 0 to 255 as the sound device's 0 to 1; anything not above 0 (NaN too) is 0.
inline f32 VolumeToHUD(f32 volume)
{
    const f32 scaled = volume * 0.003921569f;
    return scaled > 0.0f ? (scaled < 1.0f ? scaled : 1.0f) : 0.0f;
}

// A slider's value kept in its range: limited by the maximum first, then by the minimum, so
// that a minimum above the maximum wins.
inline s16 LimitSliderValue(s16 value, s16 minimum, s16 maximum)
{
    if (value >= maximum)
        value = maximum;
    return value < minimum ? minimum : value;
}

// A colour of four channels, each the low 8 bits of its unsigned truncation, packed R in
// the high byte down to A in the low one; unpacked R first.
u32 PackColor(f32 red, f32 green, f32 blue, f32 alpha);
void UnpackColor(u32 color, f32 channels[4]);

// A Movie's colour key from three channels and a tolerance: the tolerance's low 16 bits as
// a signed value; a negative one turns keying off, another keys the colour out with the
// tolerance's low 8 bits in the key's low byte.
void SetMovieColorKey(MOVMovie *movie, f32 red, f32 green, f32 blue, s32 tolerance);

// The slots of a list's scroll bar colours in HUDElement::listScrollBarColors.
enum ListScrollBarColorSlot : u32
{
    kScrollBarTrack = 0,
    kScrollBarThumb = 1,
    kScrollBarArrows = 2,
};

// The handler slot of a kEventType number (1 KeyUp to 8 LooseFocus; all 32 bits count): the
// slots are stored in another order than the numbers run. -1 for any other number.
int EventSlot(u32 eventType);

// Moves the component into the container: only a Container of the same tree that is neither
// the component nor inside it takes it, so the hierarchy stays one tree. True when the
// component is the container's child afterwards.
bool MoveIntoContainer(HUDElement *component, HUDElement *container);

// A list's scroll position in percent of its maximum scroll position. Setting scales the
// percent by the maximum and keeps anything not above 0 (NaN too) at 0; the list clamps the
// top. A list whose rows all fit reads 0.
void SetListScrollPercent(HUDElement *list, f32 percent);
f32 GetListScrollPercent(const HUDElement *list);

// The compared store of a text property: a value that differs from the field's is stored and
// flags the text layout for rebuilding; an equal value changes nothing.
void StoreTextProperty(HUDElement *component, f32 HUDElement::*field, f32 value);
void StoreTextProperty(HUDElement *component, u8 HUDElement::*field, u8 value);
void StoreTextProperty(HUDElement *component, u16 HUDElement::*field, u16 value);
} // namespace HUD
} // namespace AIScriptAPI
