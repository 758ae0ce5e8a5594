// ObjectCameraAttributes: a camera: field of view and distances, the view, projection and
// view-projection matrices with the frustum derived from its object, the camera-bound post
// effect settings, an optional render map, and the renderer's occlusion-query state.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector2.h"

class GFXMesh;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class Resource;

// The class stores what it is given: the script setters apply the clamps.
class ObjectCameraAttributes : public ObjectAttribute
{
  public:
    enum AddressingMode : u8
    {
        kAddressingModeRepeat = 0,
        kAddressingModeClamp = 1,
    };
    enum MapType : u8
    {
        kMapTypeUnknown = 0,
        kMapTypeTexture = 1,
        kMapTypePixelMap = 5,
    };

    ObjectCameraAttributes();
    // Releases the maps and the mesh and empties the occlusion-query state.
    ~ObjectCameraAttributes() override;

    // One chunk: field of view, near and far distances (from record version 19), the render
    // map name (from 27), the blur and distortion values (from 36; a focus range maximum
    // above 9999 loads as 9999) and the velocity blur (from 39).
    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    // Field of view, distances, render map, blur and distortion values and the two
    // addressing modes of the source's camera (not the aspect ratio scale).
    bool CopyFrom(const Object &source) override;
    // The render map (type 22) unless listed already; true when it was appended.
    bool ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                 bool skipModel) override;
    // A renderer's occlusion queries belong to the scene it drew: they go.
    void OnEnterScene() override;
    void OnTransformChanged() override { UpdateView(); }
    // A point box at the origin; the object does not ask cameras for bounds.
    bool GetBoundingBox(BoundingBox &out) override;

    // Builds the projection for a view of inverse aspect x (height / width over the pixel
    // aspect) drawn with the display turned by viewRotation degrees (0, 90, 180 or -90),
    // then the view; nothing when neither these, the camera's settings nor its owner's
    // placement changed since the matrices were last built.
    void UpdateProjection(f32 inverseAspect, s32 viewRotation);
    // The view matrices, the view-projection matrices and the frustum from the owner's
    // transform and the projection.
    void UpdateView();

    // Each releases the held resource and holds the new one; the same one again changes
    // nothing. The distortion map slot holds a texture or a pixel map at a time.
    void SetRenderMap(GFXRenderMap *map);
    void SetDistortionMesh(GFXMesh *mesh);
    void SetDistortionMapTexture(GFXTexture *texture);
    void SetDistortionMapPixelMap(GFXPixelMap *pixelMap);
    GFXRenderMap *GetRenderMap() const { return renderMap; }
    GFXMesh *GetDistortionMesh() const { return distortionMesh; }
    Resource *GetDistortionMap() const { return distortionMap; }

    // The renderer's occlusion-query state, which this class only empties.
    u32 GetOcclusionQueryCount() const { return occlusionQueryCount; }

    Frustum frustum;
    // Vertical half-angle in radians.
    f32 fieldOfView = 0.38397244f;
    f32 aspectRatioScale = 1.0f;
    f32 minViewDistance = 0.1f;
    f32 maxViewDistance = 1000.0f;
    Matrix44 projectionMatrix;
    Matrix44 viewMatrix;
    Matrix44 inverseViewMatrix;
    Matrix44 viewProjectionMatrix;
    Matrix44 inverseViewProjectionMatrix;
    // 2·tan(fieldOfView) after each view update, and its inverse (0 for a vanishing one).
    f32 viewPlaneScale = 2.0f;
    f32 inverseViewPlaneScale = 2.0f;

    // Occlusion-query state, owned and used by the renderer's occlusion manager: the count
    // is the read position among the pending queries, the second list the pool of query ids
    // (created once, reused by position, destroyed when the state is emptied).
    u8 occlusionQueryState[2] = {0, 0};
    u32 occlusionQueryCount = 0;
    HashTable<u32, u32> occlusionQueryTables[2];
    Array<u32> occlusionQueryLists[2];
    // The renderer's occlusion culling of this camera: the candidates of the next issue, the
    // results-pending and occluder flags, the queried objects with their query ids, and each
    // object's count of occluded frames.
    Array<Object *> occlusionCandidates;
    u8 occlusionResultsPending = 0;
    u8 occlusionOccluderFlag = 0;
    SortedHashTable<const Object *, u32> occlusionPending;
    SortedHashTable<const Object *, u32> occlusionResults;

    f32 velocityBlurFactor = 0.0f;
    f32 motionBlurFactor = 0.0f;
    f32 depthBlurFactor = 0.0f;
    f32 depthBlurFocusRangeMin = 0.0f;
    f32 depthBlurFocusRangeMax = 9999.0f;
    f32 distortionFactor = 0.0f;
    f32 distortionAmplitude = 0.01f;
    f32 distortionFrequency = 0.15f;
    f32 distortionTiling = 1.0f;
    f32 distortionMapFactor = 0.0f;
    f32 distortionMapAmplitude = 0.01f;
    Vector2 distortionMapUVOffset = {0.0f, 0.0f};
    Vector2 distortionMapUVScale = {1.0f, 1.0f};
    u8 distortionMapAddressingModeU = kAddressingModeRepeat;
    u8 distortionMapAddressingModeV = kAddressingModeRepeat;
    u8 distortionMapType = kMapTypeUnknown;
    u8 distortionMeshEnabled = 1;
    u8 distortionMeshClearFlag = 0;
    u8 distortionMeshClearColor[3] = {0, 0, 0};
    // {minX, minY, maxX, maxY} of the part of the view drawn, set by the renderer.
    f32 subViewWindow[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Stereoscopic rendering, set by the renderer.
    f32 stereoEyeOffset = 0.0f;
    f32 stereoConvergence = 0.0f;

  private:
    // Every value the projection is built from, in the order UpdateProjection reads them.
    struct ProjectionInputs
    {
        f32 values[12];
        bool operator==(const ProjectionInputs &other) const;
    };
    // The owner's placement the view is built from.
    struct ViewPose
    {
        Quaternion rotation;
        Vector3 position;
        Vector3 scale;
        bool operator==(const ViewPose &other) const;
    };
    ProjectionInputs GetProjectionInputs(f32 inverseAspect, s32 viewRotation) const;
    // False without an owner.
    bool GetViewPose(ViewPose &pose);

    void EmptyOcclusionQueries(bool freeMemory);
    // Holds the map as the distortion map of that type (null empties the slot).
    void SetDistortionMap(Resource *map, u8 type);

    GFXRenderMap *renderMap = nullptr;
    Resource *distortionMap = nullptr;
    GFXMesh *distortionMesh = nullptr;
    // What the matrices were last built from; valid once UpdateProjection built them.
    ProjectionInputs builtProjection = {};
    ViewPose builtPose;
    bool builtValid = false;
};
