// DYNPhysics: the one crossing between the engine's f32 values and the physics library's
// double-precision ones, with the orientation convention: the engine's (x, y, z, w) is the
// library's (-w, x, y, z).
#pragma once

#include <ode/ode.h>

#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

namespace DYNPhysics
{
inline void ToPhysics(const Quaternion &q, dQuaternion out)
{
    out[0] = -q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

inline Quaternion FromPhysics(const dReal *q)
{
    return {f32(q[1]), f32(q[2]), f32(q[3]), f32(-q[0])};
}

inline Vector3 FromPhysicsVector(const dReal *v)
{
    return {f32(v[0]), f32(v[1]), f32(v[2])};
}
} // namespace DYNPhysics
