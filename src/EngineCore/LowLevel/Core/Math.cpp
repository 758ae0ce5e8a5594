// Clip and overlap steps used by the segment-box and triangle-box tests.
#include "EngineCore/LowLevel/Core/Math.h"

#include "EngineCore/LowLevel/Core/Vector3.h"

bool Math::ClipInterval(f32 denominator, f32 numerator, f32 &tEnter, f32 &tExit)
{
    if (denominator > 0.0f)
    {
        if (denominator * tExit < numerator)
            return false;
        if (denominator * tEnter < numerator)
            tEnter = numerator / denominator;
        return true;
    }
    if (denominator < 0.0f)
    {
        if (denominator * tEnter < numerator)
            return false;
        if (denominator * tExit < numerator)
            tExit = numerator / denominator;
        return true;
    }
    return numerator <= 0.0f;
}

bool Math::PlaneOverlapsCenteredBox(const Vector3 &normal, f32 d, const Vector3 &halfExtents)
{
    // The corner with the least and the one with the greatest distance along the normal.
    const f32 n[3] = {normal.x, normal.y, normal.z};
    const f32 h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    f32 low[3], high[3];
    for (u32 i = 0; i < 3; ++i)
    {
        low[i] = n[i] > 0.0f ? -h[i] : h[i];
        high[i] = -low[i];
    }
    if (n[0] * low[0] + n[1] * low[1] + n[2] * low[2] + d > 0.0f)
        return false;
    return n[0] * high[0] + n[1] * high[1] + n[2] * high[2] + d >= 0.0f;
}
