// The script package "camera": what its script functions and their native twins share (the
// camera an object carries, the stores' limits, the distortion mesh, the projection for the
// current view and the queries through it).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class GFXMesh;
class Object;
class ObjectCameraAttributes;

namespace AIScriptAPI
{
namespace Camera
{
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kRadiansToDegrees = 57.29578f;

// The object's camera attribute; null for a null object or one that is not a camera.
ObjectCameraAttributes *CameraOf(const Object *object);

// The lower bound unless the value is above it, then the upper bound unless the value is
// below that: NaN gives the lower bound.
f32 Clamp(f32 value, f32 low, f32 high);

// How a setter stores its number into the camera's field.
enum StoreRule
{
    kStoreUnchanged,
    kStoreUnit,        // clamped to 0..1
    kStoreNonNegative, // negative values (and NaN) stored as 0
};
f32 Store(f32 value, StoreRule rule);

// The camera's distortion map: a texture (type 1) or a pixel map (type 5) named relative to
// the running model; no name or an empty one removes the map whatever the type. A name that
// is not found, or another type, changes nothing.
void SetDistortionMap(ObjectCameraAttributes &camera, const char *name, u8 type);

// A colour component 0..1 as a byte: times 255, clamped, truncated; NaN gives 0.
u8 ColorByte(f32 component);

// A new temporary mesh made the camera's distortion mesh (the camera holds it); null, and
// the camera left without one, when none can be made.
GFXMesh *CreateDistortionMesh(ObjectCameraAttributes &camera);

// The projection for the current view, as the renderer builds it; the viewport rotation in
// degrees.
s32 UpdateProjectionForView(ObjectCameraAttributes &camera);
// A world point in the view's normalised coordinates, turned with the viewport.
Vector3 ProjectPoint(ObjectCameraAttributes &camera, const Vector3 &point);
// The world position of a projected point.
Vector3 UnprojectPoint(ObjectCameraAttributes &camera, const Vector3 &point);
// Whether no frustum plane rejects the point (behind a plane), or the sphere (its centre its
// radius or more behind a plane).
bool InsideFrustum(ObjectCameraAttributes &camera, const Vector3 &point, bool sphere, f32 radius);
} // namespace Camera
} // namespace AIScriptAPI
