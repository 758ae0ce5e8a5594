// ObjectReflectorAttributes: a planar mirror or water surface: the owner's local XY rectangle
// (half-extents its scale) facing along its negated Z axis, with the render maps and the
// settings of the reflection and refraction views the renderer draws for it.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/LowLevel/Core/Plane.h"

class GFXRenderMap;

class ObjectReflectorAttributes : public ObjectAttribute
{
  public:
    enum ReflectorFlags : u32
    {
        kFlagReflectionHeightFog = 0x1,
        kFlagRefractionHeightFog = 0x2,
        // The bits CopyFrom carries over; 0x4 and 0x8 are kept for the renderer.
        kFlagsCopied = 0xF,
    };

    ObjectReflectorAttributes() = default;
    // Releases both maps.
    ~ObjectReflectorAttributes() override;

    // One chunk: far distances, colours and fog densities (from record version 32; older
    // ones take the reflection far distance for both), the reflection map name, the
    // refraction map name (from 28), the flags and height-fog levels (from 34).
    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    bool CopyFrom(const Object &source) override;
    // Type 22 or all types: each map (reflection first) unless a render map of that name
    // is listed already.
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                 bool skipModel) override;
    // The rectangle's four corners in world space.
    bool GetBoundingBox(BoundingBox &out) override;

    // Each releases the held map and holds the new one; the same one again changes nothing.
    void SetReflectionMap(GFXRenderMap *map);
    void SetRefractionMap(GFXRenderMap *map);
    GFXRenderMap *GetReflectionMap() const { return reflectionMap; }
    GFXRenderMap *GetRefractionMap() const { return refractionMap; }
    // The mirror plane: normal the owner's negated global Z axis, through its position.
    Plane GetPlane() const;

    u32 reflectorFlags = 0;
    f32 reflectionFarDistance = 1000.0f;
    f32 refractionFarDistance = 1000.0f;
    // How far from the mirror plane each view's clip plane lies.
    f32 reflectionSurfaceClipDistance = 1000.0f;
    f32 refractionSurfaceClipDistance = 1000.0f;
    u32 reflectionClearColor = 0x000000FFu;
    u32 refractionClearColor = 0x000000FFu;
    u32 reflectionFogColor = 0x000000FFu;
    u32 refractionFogColor = 0x000000FFu;
    f32 reflectionFogDensity = 0.0f;
    f32 refractionFogDensity = 0.0f;
    f32 reflectionHeightFogLevel = 0.0f;
    f32 refractionHeightFogLevel = 0.0f;
    // Copied with the attribute, never saved; the renderer's to use.
    f32 extraValues[4] = {1.0f, 1.0f, 0.0f, 0.0f};

  private:
    GFXRenderMap *reflectionMap = nullptr;
    GFXRenderMap *refractionMap = nullptr;
};
