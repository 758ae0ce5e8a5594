// Plane: construction from a normal and from a box face.
#include "EngineCore/LowLevel/Core/Plane.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/BoundingBox.h"

void Plane::Set(const Vector3 &normal, f32 distance)
{
    a = normal.x;
    b = normal.y;
    c = normal.z;
    d = distance;
    const f32 squared = normal.GetSquaredLength();
    if (std::fabs(squared - 1.0f) < 1e-6f)
        return;
    const f32 scale = squared > 1e-10f ? 1.0f / std::sqrt(squared) : 0.0f;
    a *= scale;
    b *= scale;
    c *= scale;
    d *= scale;
}

void Plane::SetFromBoxFace(const BoundingBox &box, u32 face, bool outward)
{
    Vector3 normal = {0.0f, 1.0f, 0.0f};
    f32 distance = 0.0f;
    if (face <= 5)
    {
        // Faces 0 to 2 lie at the maximum with normals along +axis, 3 to 5 at the minimum
        // with normals along -axis; n·p + d = 0 on the face gives d = -n·(face point).
        const u32 axis = face % 3;
        const Vector3 &bound = face < 3 ? box.max : box.min;
        const f32 at = axis == 0 ? bound.x : (axis == 1 ? bound.y : bound.z);
        f32 sign = face < 3 ? 1.0f : -1.0f;
        if (!outward)
            sign = -sign;
        normal = {axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f};
        distance = -sign * at;
    }
    Set(normal, distance);
}

void Plane::FromNormalAndPoint(Plane &out, const Vector3 &normal, const Vector3 &point)
{
    const f32 lengthSquared = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
    Vector3 n = {0.0f, 0.0f, 0.0f};
    if (lengthSquared > 1e-10f)
    {
        const f32 inverse = 1.0f / std::sqrt(lengthSquared);
        n = {normal.x * inverse, normal.y * inverse, normal.z * inverse};
    }
    out.a = n.x;
    out.b = n.y;
    out.c = n.z;
    out.d = -(n.x * point.x + n.y * point.y + n.z * point.z);
}

bool Plane::IntersectThreePlanes(const Plane &p1, const Plane &p2, const Plane &p3, Vector3 &out)
{
    const Vector3 n1 = {p1.a, p1.b, p1.c};
    const Vector3 n2 = {p2.a, p2.b, p2.c};
    const Vector3 n3 = {p3.a, p3.b, p3.c};
    const Vector3 n23 = n2.Cross(n3);
    const Vector3 n31 = n3.Cross(n1);
    const Vector3 n12 = n1.Cross(n2);
    const f32 det = n1.Dot(n23);
    if (std::fabs(det) < 1e-6f)
        return false;
    // Cramer's rule: each plane's constant weighs the cross product of the other two normals.
    const f32 inverse = 1.0f / det;
    out.x = -(p1.d * n23.x + p2.d * n31.x + p3.d * n12.x) * inverse;
    out.y = -(p1.d * n23.y + p2.d * n31.y + p3.d * n12.y) * inverse;
    out.z = -(p1.d * n23.z + p2.d * n31.z + p3.d * n12.z) * inverse;
    return true;
}
