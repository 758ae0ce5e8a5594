// Three-component float vector, the engine's point and direction type (the world is Y up).
#pragma once

#include <cmath>

#include "EngineCore/LowLevel/Core/Types.h"

// A plain value: no constructor work, brace-initialised ({x, y, z}).
struct Vector3
{
    f32 x, y, z;

    Vector3 operator+(const Vector3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(f32 s) const { return {x * s, y * s, z * s}; }
    Vector3 &operator+=(const Vector3 &o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3 &operator-=(const Vector3 &o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3 &operator*=(f32 s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const Vector3 &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3 &o) const { return !(*this == o); }

    f32 Dot(const Vector3 &o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 Cross(const Vector3 &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    f32 GetSquaredLength() const { return x * x + y * y + z * z; }
    f32 GetLength() const { return std::sqrt(GetSquaredLength()); }
    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

    // A squared length at or below 1e-10 counts as zero: such a vector becomes (0, 0, 0)
    // silently, so callers never meet a division by zero.
    void Normalize()
    {
        const f32 squared = GetSquaredLength();
        *this *= squared > 1e-10f ? 1.0f / std::sqrt(squared) : 0.0f;
    }
    Vector3 GetNormalized() const
    {
        Vector3 v = *this;
        v.Normalize();
        return v;
    }
};
