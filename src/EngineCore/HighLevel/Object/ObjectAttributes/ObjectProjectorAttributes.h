// ObjectProjectorAttributes: a slide projector: a texture, texture clip, render map, movie or
// pixel map tinted by a colour and cast into a perspective or orthographic volume that looks
// along the owner's axes; keeps the volume's projection and world frustum up to date.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"

class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class MOVMovie;
class Resource;

class ObjectProjectorAttributes : public ObjectAttribute
{
  public:
    enum ProjectorFlags : u32
    {
        kFlagOrthographic = 0x1,
    };
    enum MapType : u8
    {
        kMapTypeNone = 0,
        kMapTypeTexture = 1,
        kMapTypeTextureClip = 2,
        kMapTypeRenderMap = 3,
        kMapTypeMovie = 4,
        kMapTypePixelMap = 5,
    };

    ObjectProjectorAttributes();
    // Releases the map.
    ~ObjectProjectorAttributes() override;

    // One chunk in records from version 38 on (older records have none): flags, the five
    // distances and angles, colour, option, map kind and name, the clip mask (from 47).
    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    bool CopyFrom(const Object &source) override;
    // The map under its kind's resource type, then what the map itself refers to.
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                 bool skipModel) override;
    void OnTransformChanged() override { UpdateFrustum(); }
    void OnAttach() override { UpdateProjection(); }
    // The frustum's eight corners in world space.
    bool GetBoundingBox(BoundingBox &out) override;

    // Each stores its value (field of view kept in [0.001, 2·pi], near distance at least
    // 0.001), rebuilds the projection and puts the bounds of the owner and its ancestors
    // out of date.
    void SetFieldOfView(f32 radians);
    void SetMinClipDistance(f32 value);
    void SetMaxClipDistance(f32 value);
    void SetAspectRatio(f32 value);
    void SetOrthographicSize(f32 value);
    void SetOrthographic(bool orthographic);
    void SetColor(u32 rgba) { color = rgba; }
    void SetOption(u8 value) { projectorOption = value; }

    // Each holds the new map of its kind in place of the old one (the same one again changes
    // nothing); null leaves no map.
    void SetTextureMap(GFXTexture *texture);
    void SetTextureClipMap(GFXTextureClip *clip);
    void SetRenderMapMap(GFXRenderMap *renderMap);
    void SetMovieMap(MOVMovie *movie);
    void SetPixelMapMap(GFXPixelMap *pixelMap);
    // Releases the map of any kind.
    void ClearMap();
    Resource *GetMap() const { return map; }

    // Projection from the settings, then the frustum.
    void UpdateProjection();
    // World frustum from the owner's inverse global matrix and the projection.
    void UpdateFrustum();

    // The resource type of a map kind (0 for none or an unknown kind).
    static u32 GetMapResourceType(u8 kind);

    u32 projectorFlags = 0;
    u16 clipMask = 1;
    // Kept, copied, saved and loaded; this class gives it no meaning.
    u8 projectorOption = 0;
    u8 mapType = kMapTypeNone;
    f32 minClipDistance = 0.1f;
    f32 maxClipDistance = 50.0f;
    f32 aspectRatio = 1.0f;
    // Vertical half-angle in radians.
    f32 fieldOfView = 0.5235988f;
    // Full height of the orthographic volume.
    f32 orthographicSize = 2.0f;
    // 0xRRGGBBAA; the low byte is the opacity.
    u32 color = 0x7F7F7FFFu;
    Matrix44 projectionMatrix;
    Frustum frustum;

  private:
    void SetMap(Resource *resource, u8 kind);
    // The settings changed: new projection, owner's bounds out of date.
    void OnVolumeChanged();

    Resource *map = nullptr;
};
