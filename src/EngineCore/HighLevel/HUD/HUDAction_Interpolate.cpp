// HUDAction: the easing curves and the interpolation commands, which move a component
// property a fraction of the remaining way on every frame.
#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include <cmath>

namespace
{
// A damped oscillation that starts at 1 and settles towards 0; w is its angular speed.
f32 Spring(f32 w, f32 t)
{
    f32 g = (sinf(w * t) + cosf(w * t)) * powf(10.0f, -5.0f * t);
    if (g < -1.0f)
        g = -1.0f;
    else if (g > 1.0f)
        g = 1.0f;
    return 1.0f - g;
}

constexpr f32 kTimeEpsilon = 0.000001f;
} // namespace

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

f32 HUDAction::Interpolate(u8 kind, f32 oldTime, f32 newTime, f32 duration)
{
    const f32 inverse = std::fabs(duration) >= kTimeEpsilon ? 1.0f / duration : 0.0f;
    const f32 ea = Ease(kind, oldTime * inverse);
    const f32 eb = Ease(kind, newTime * inverse);
    const f32 left = 1.0f - ea;
    return std::fabs(left) >= kTimeEpsilon ? (eb - ea) / left : 0.0f;
}
