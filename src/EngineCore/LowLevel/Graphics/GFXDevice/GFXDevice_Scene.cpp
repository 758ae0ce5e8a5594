// GFXDevice: what the renderer hands over before it draws: matrices and camera values,
// lights, projectors, texture-coordinate transforms, the view rectangle and the render-state
// shortcuts.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace
{
// The second matrix as given, else the first one inverted (a singular one stays as it is).
void SetSecondMatrix(Matrix44 &second, const Matrix44 &first, const Matrix44 *given)
{
    second = given ? *given : first;
    if (!given)
        second.Invert();
}
} // namespace

// Stores the view matrix and derives the camera's axes and position from it. If the matrix cannot
// be decomposed, the axes stay the world axes, while the position and the decomposed parts keep
// their previous values.
bool GFXDevice::SetViewProjection(const Matrix44 &view, const Matrix44 *view2)
{
    viewMatrix = view;
    cameraAxisX = {1.0f, 0.0f, 0.0f};
    cameraAxisY = {0.0f, 1.0f, 0.0f};
    cameraAxisZ = {0.0f, 0.0f, 1.0f};
    // The view matrix is the inverse of the camera's: its rotation turned back gives the
    // camera's axes, its translation turned back the camera's position.
    Vector3 translation, scale, shear;
    Quaternion rotation;
    if (view.Decompose(translation, rotation, scale, shear))
    {
        cameraAxisX = rotation.RotateVector(cameraAxisX);
        cameraAxisY = rotation.RotateVector(cameraAxisY);
        cameraAxisZ = rotation.RotateVector(cameraAxisZ);
        // With no rotation, a view translation of (0, 0, -5) puts the camera at (0, 0, 5).
        cameraPosition = rotation.RotateVector(-translation);
        viewTranslation = translation;
        viewRotation = rotation;
        viewScale = scale;
        viewShear = shear;
    }
    SetSecondMatrix(viewMatrix2, view, view2);
    return true;
}

// Without a second matrix this costs an inversion; a caller that knows the inverse passes it, as
// DrawWithProgramOverride() does with the identity.
bool GFXDevice::SetModelMatrix(const Matrix44 &model, const Matrix44 *model2)
{
    modelMatrix = model;
    SetSecondMatrix(modelMatrix2, model, model2);
    TraceValues(kGFXCallSetModelMatrix, {});
    return true;
}

// Sorts a light into one of three lists, which hold the pointer and not a copy, so the light has
// to stay alive until ClearLights(). The trace comes first and therefore also records lights that
// are refused.
bool GFXDevice::AddLight(const GFXLight *light)
{
    TraceValues(kGFXCallAddLight, {}, light ? light->color : 0, 0, nullptr, light);
    // A light without red, green or blue lights nothing.
    if (!light || light->color < 0x100u)
        return false;
    // The type is tested before the flags, so the list and order flags have no effect on a
    // directional light.
    if (light->type == kGFXLightDirectional)
        return directionalLights.Add(light) != kNoIndex;
    Array<const GFXLight *, kMemMisc> &list =
        (light->flags & kGFXLightSecondPointList) ? secondPointLights : pointLights;
    // A light with this flag goes in front of those already listed; if several have it, the last
    // one added leads.
    if (light->flags & kGFXLightFirst)
        return list.InsertAt(0, light);
    return list.Add(light) != kNoIndex;
}

// Empties the lists AddLight() fills together with the pass lists, so no pass goes on with lights
// of the previous set.
void GFXDevice::ClearLights()
{
    TraceValues(kGFXCallClearLights, {});
    directionalLights.Clear(false);
    pointLights.Clear(false);
    secondPointLights.Clear(false);
    passDirectionalLights.Clear(false);
    passPointLights.Clear(false);
    passSecondPointLights.Clear(false);
}

// The box and both matrices are copied into the record, so the caller's own may change afterwards.
// Nothing reports whether the list took the projector.
void GFXDevice::AddProjector(const BoundingBox &box, const Matrix44 &view, const Matrix44 &projection,
                             f32 nearDistance, f32 farDistance, u8 mapKind, RefCounted *map, u32 color,
                             u8 blendKind)
{
    GFXProjector projector;
    projector.box = box;
    projector.view = view;
    projector.projection = projection;
    projector.nearDistance = nearDistance;
    projector.farDistance = farDistance;
    projector.color = color;
    projector.blendKind = blendKind;
    projector.mapKind = mapKind;
    projector.map = map;
    projectors.Add(projector);
}

bool GFXDevice::SetTextureCoordinateTransform(const Vector2 &offset, const Vector2 &scale)
{
    if (callTracer)
        TraceCall({kGFXCallSetTextureCoordinateTransform,
                   {offset.x, offset.y, scale.x, scale.y},
                   nullptr,
                   0,
                   nullptr,
                   0,
                   0,
                   {0, 0},
                   nullptr,
                   nullptr});
    // Each value that differs from the identity transform is stored with its flag: 1 offset
    // x, 2 offset y, 4 scale x, 8 scale y.
    const f32 values[4] = {offset.x, offset.y, scale.x, scale.y};
    const f32 identity[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    f32 *const stored[4] = {&texCoordOffset.x, &texCoordOffset.y, &texCoordScale.x, &texCoordScale.y};
    // The flags are rebuilt on every call. An offset of (0.5, 0) with a scale of (1, 2) stores
    // offset x and scale y and gives 1 + 8 = 9; the two other stored values keep what they held,
    // so a reader has to go by the flags.
    texCoordTransformFlags = 0;
    for (u32 i = 0; i < 4; ++i)
    {
        if (values[i] != identity[i])
        {
            *stored[i] = values[i];
            texCoordTransformFlags = u8(texCoordTransformFlags | (1u << i));
        }
    }
    return true;
}

// Draws the current geometry once with the caller's program. The table and the locations are kept
// as pointers and have to stay valid until the draw returns. The model matrix is left at the
// identity, so the next ordinary draw needs its own.
bool GFXDevice::DrawWithProgramOverride(u32 program, const void *uniformTable, const s32 *locations)
{
    if (program == 0)
        return false;
    GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    if (!cache)
        return false;
    cache->programOverride = program;
    cache->programOverrideTable = uniformTable;
    cache->programOverrideLocations = locations;
    Matrix44 identity;
    identity.SetIdentity();
    SetModelMatrix(identity, &identity);
    const bool drawn = DrawGeometry(false, false, 15, 1.0f, 0, 1.0f);
    // Cleared whether or not the draw succeeded; otherwise later draws would still find the
    // override and pointers that may no longer be valid.
    cache->programOverride = 0;
    cache->programOverrideTable = nullptr;
    cache->programOverrideLocations = nullptr;
    return drawn;
}

bool GFXDevice::SetViewRect(const Vector2 &position, const Vector2 &size)
{
    viewRectPosition = position;
    viewRectSize = size;
    return true;
}

// The device keeps the four flags even when there is no current state to pass them to.
bool GFXDevice::SetColorWriteMask(bool r, bool g, bool b, bool a)
{
    colorWrite[0] = r;
    colorWrite[1] = g;
    colorWrite[2] = b;
    colorWrite[3] = a;
    TraceValues(kGFXCallSetColorWriteMask, {f32(r), f32(g), f32(b), f32(a)});
    // One bit per channel, red lowest: red, green and blue without alpha give 1 + 2 + 4 = 7.
    if (GFXDeviceState *cache = GFXDeviceState::GetCurrent())
        cache->Set(&GFXRenderStates::colorWriteMask, u32(r) | u32(g) << 1 | u32(b) << 2 | u32(a) << 3);
    return true;
}

// Like the colour mask, both flags are kept in the device first and reach the state cache only if
// one is current.
bool GFXDevice::SetDepthState(bool test, bool write)
{
    depthTest = test;
    depthWrite = write;
    TraceValues(kGFXCallSetDepthState, {f32(test), f32(write)});
    if (GFXDeviceState *cache = GFXDeviceState::GetCurrent())
    {
        cache->Set(&GFXRenderStates::depthTestEnable, test);
        cache->Set(&GFXRenderStates::depthWriteEnable, write);
    }
    return true;
}
