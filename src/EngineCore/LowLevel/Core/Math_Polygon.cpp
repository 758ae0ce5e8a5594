// Polygon area by Newell's method and clipping of a polygon by one plane.
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

f32 Math::ComputePolygonArea(const Vector3 *points, u32 count)
{
    if (count == 0)
        return 0.0f;
    // Each edge adds its share of the normal; the normal's length is the area.
    Vector3 normal = {0.0f, 0.0f, 0.0f};
    const Vector3 *p = &points[count - 1];
    for (u32 i = 0; i < count; ++i)
    {
        const Vector3 *q = &points[i];
        normal.x += (p->z + q->z) * (q->y - p->y) / 2.0f;
        normal.y += (p->x + q->x) * (q->z - p->z) / 2.0f;
        normal.z += (p->y + q->y) * (q->x - p->x) / 2.0f;
        p = q;
    }
    return normal.GetLength();
}

bool Math::ClipPolygon(const Plane &plane, const Array<Vector3, kMemGeneral> &input,
                       Array<Vector3, kMemGeneral> &output)
{
    output.Clear(false);
    if (input.count == 0)
        return false;
    const Vector3 normal = {plane.a, plane.b, plane.c};
    // A vertex whose append cannot grow the output is dropped; the walk goes on.
    const Vector3 *previous = &input.items[input.count - 1];
    f32 previousDistance = plane.GetDistance(*previous);
    for (u32 i = 0; i < input.count; ++i)
    {
        const Vector3 *current = &input.items[i];
        const f32 distance = plane.GetDistance(*current);
        if (distance > 0.0f)
        {
            if (previousDistance <= 0.0f)
            {
                // The edge enters the positive side: add the crossing first.
                const Vector3 edge = *current - *previous;
                const f32 s = distance / normal.Dot(edge);
                output.Add(*current - edge * s);
            }
            output.Add(*current);
        }
        else if (previousDistance > 0.0f)
        {
            const Vector3 edge = *previous - *current;
            const f32 s = previousDistance / normal.Dot(edge);
            output.Add(*previous - edge * s);
        }
        previous = current;
        previousDistance = distance;
    }
    return output.count > 0;
}
