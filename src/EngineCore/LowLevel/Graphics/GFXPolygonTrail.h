// GFXPolygonTrail: the polygon trail resource: how often a ribbon point is dropped, how long
// it lives, how many there can be, the colours along it, its narrowing, texture and blending.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTexture;

class GFXPolygonTrail : public Resource
{
  public:
    enum TrailFlags : u32
    {
        kFlagAdditive = 0x1,
        kFlagTextureFollowsPoints = 0x2,
        kFlagAutoStart = 0x4,
    };

    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 1;

    // The resource factory's create function: a new polygon trail with one reference, or
    // null after "Not enough memory to allocate polygon trail".
    static bool Create(Resource **out);

    GFXPolygonTrail();
    ~GFXPolygonTrail() override;
    void Release() override { ReleaseReference(this); }
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // Replaces a different texture (references moved); sets the modified flag in every case.
    void SetTexture(GFXTexture *value);
    GFXTexture *GetTexture() const { return texture; }

    // Editing setters; each sets the modified flag.
    void SetAdditive(bool on);
    void SetTextureFollowsPoints(bool on);
    void SetAutoStart(bool on);
    void SetHeadColor(u32 value);
    void SetMiddleColor(u32 value);
    void SetTailColor(u32 value);
    void SetTailWidthFactor(f32 value);
    void SetEmissionInterval(f32 value);
    void SetPointLifeTime(f32 value);
    void SetMaxPoints(u16 value);
    // A fraction of a point's life, stored as trunc(value * 255).
    void SetMiddleColorKey(f32 value);

    // The parameters, read by the trail instances and the renderer.
    u32 trailFlags;
    GFXTexture *texture;
    u32 headColor;
    u32 middleColor;
    u32 tailColor;
    f32 tailWidthFactor;
    f32 emissionInterval;
    u16 maxPoints;
    u8 middleColorKey;
    f32 pointLifeTime;

  private:
    void SetTrailFlag(u32 flag, bool on);
    void ReadTextureName(File &file);
};
