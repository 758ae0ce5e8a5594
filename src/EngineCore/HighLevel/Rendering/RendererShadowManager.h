// RendererShadowManager: the renderer's dynamic shadows. Each main view fills its lists of
// shadow-casting lights, caster and receiver candidates; Render then renders the casters of
// every shadow-casting directional light (and, on driver types 1 and 7, of every face of a
// point light) into depth maps fitted to cascades of the view, and draws the receivers again
// with the maps projected onto them. The game's options choose size, cascades, filtering and
// the soft-shadow blur, applied within the device's limits at each view.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class GFXDevice;
class GFXMaterial;
class GFXMeshInstance;
class GFXRenderTarget;
class GFXTexture;
class Object;
class ObjectCameraAttributes;
class Renderer;

// One directional light, or one cube face of a point light, of a view.
struct ShadowLightRecord
{
    enum Kind : u8
    {
        kKindPointFace = 1,
        kKindDirectional = 2,
    };
    u8 kind;
    u8 cascadeCount;
    f32 range;
    Vector3 position;
    Vector3 viewPosition;
    Quaternion rotation;
    Vector3 direction;
    Vector3 viewDirection;
    Matrix44 view[4];
    Matrix44 projection[4];
    // biasMatrix x projection x view.
    Matrix44 textureMatrix[4];
    Frustum lightFrustum[4];
    Frustum sliceFrustum[4];
    Vector3 sliceCorners[4][8];
    BoundingBox sliceBox[4];
    f32 split[4];
    f32 nearDistance;
    f32 farDistance;
    Frustum rangeFrustum;
    Array<u32> receiverKeys;
    Array<Object *> casters;
};

// A receiver subset of the view, drawn once for each record whose keys name it.
struct ShadowReceiverEntry
{
    u8 reserved0;
    u8 reserved1;
    u16 reserved2;
    Object *object;
    u32 reserved3;
    GFXMeshInstance *instance;
    u32 subset;
    f32 reserved4;
    f32 sizeFactor;
    f32 reserved5;
};

class RendererShadowManager
{
  public:
    RendererShadowManager();
    ~RendererShadowManager();
    RendererShadowManager(const RendererShadowManager &) = delete;
    RendererShadowManager &operator=(const RendererShadowManager &) = delete;

    // Attaching: the caster material, the bias matrix of the driver type and the device's
    // default depth bias. The same renderer again changes nothing; null detaches.
    void SetRenderer(Renderer *renderer);
    // Empties the view's lists and table (memory kept).
    void BeginFrame();
    void SetReceiverMode(bool mode) { receiverMode = mode; }
    // Draws the view's shadows; false when nothing was drawn. Always restores the device's
    // matrices and the main target's viewport it changed.
    bool Render(Object *camera);
    bool HasShadowLights() const { return shadowLights.count != 0; }
    bool IsEnabled() const { return enabled != 0; }

    // Settings (RendererShadowManager_Settings.cpp): each setter stores a requested value
    // with its clamp; ApplySettings moves them into use at the next view.
    void SetBufferCount(u8 count);
    void SetBufferSize(u16 size);
    void SetCascadeCount(u16 count);
    void SetPCFSampleCount(u32 count);
    void SetScreenSpaceBlur(bool blur) { screenSpaceBlurRequested = blur; }
    void SetDepthBias(u32 bits);
    void SetBlurPassCount(u32 count) { blurPassCount = u8(count < 8 ? count : 8); }
    void SetBlurDownScaleU(u32 n) { requestedDownScaleU = u8(n < 3 ? n : 3); }
    void SetBlurDownScaleV(u32 n) { requestedDownScaleV = u8(n < 3 ? n : 3); }
    void SetConstantSampling(bool constant) { constantSampling = constant; }
    bool QueryCapabilities();
    bool ApplySettings();
    // The driver type the rules follow: the renderer's test override, else the device's.
    u32 GetDriverType() const;

    // Cascade textures.
    bool CreateCascadeTextures(u32 slot);
    bool CreateAllCascadeTextures();
    void DestroyCascadeTextures(u32 slot);
    void DestroyAllCascadeTextures();
    bool RecreateCascadeTextures();

    // Soft shadows (RendererShadowManager_Soft.cpp).
    bool CreateSoftShadowTextures();
    bool AdjustSoftShadowTextures();
    bool UpdateSoftShadowTextures();
    void DestroySoftShadowTextures();
    bool BeginSoftShadows();
    bool ApplySoftShadows(f32 nearClip, f32 farClip);

    // Records and drawing.
    bool PrepareLights();
    bool RenderDirectionalLight(u32 r);
    bool RenderPointLightFace(u32 r);
    bool RenderShadowMap(u32 r, u32 c);
    bool DrawCaster(u32 r, u32 c, Object *object);
    bool RenderReceivers(u32 r);
    bool DrawReceiverEntry(u32 r, u32 key);

    // Projection (RendererShadowManager_Projection.cpp).
    static f32 ComputeSizeFactor(const ObjectCameraAttributes &camera, const Object &object);
    bool ComputeCasterBounds(u32 r);
    bool ComputeReceiverBounds();
    void ComputeSliceBounds(u32 r, u32 c);
    bool PrepareDirectionalLight(u32 r);
    bool PreparePointLightFace(u32 r);
    void ComputeShadowRange(u32 r);
    void ComputeCascadeSplits(u32 r);
    bool BuildCascade(u32 r, u32 c);
    void ComputeSliceFrustum(u32 r, u32 c);
    void ComputeSliceCorners(u32 r, u32 c);
    bool BuildPerspectiveProjection(u32 r);

    // Casters and receivers (RendererShadowManager_Selection.cpp).
    bool CollectCasters(u32 r);
    bool IsCasterRelevant(u32 r, Object *object);
    bool CollectReceivers();

    // A subset's material opacity blended toward its per-subset override.
    static f32 ComputeSubsetOpacity(const GFXMeshInstance *instance, const GFXMaterial *material, u32 subset);
    // Draws the screen copy back over the frame (a device whose offscreen passes disturb it).
    void RestoreScreen(GFXRenderTarget *target);

    // Makes records [0, count) exist; false when they cannot be allocated.
    bool EnsureRecords(u32 count);

    Renderer *owner;
    GFXMaterial *casterMaterial;
    GFXTexture *cascadeColor[4];
    GFXTexture *cascadeDepth[4];
    u32 cascadeFramebuffer[4];
    GFXTexture *softTextureA;
    GFXTexture *softTextureB;
    GFXTexture *softDepth;
    u32 softFramebufferA;
    u32 softFramebufferB;
    Object *camera;
    Vector3 cameraPosition;
    Vector3 cameraDirection;
    Frustum cameraFrustum;
    Array<Object *> casterCandidates;
    Array<Object *> receiverCandidates;
    // Key = candidate index x 65536 + subset index.
    SortedHashTable<u32, ShadowReceiverEntry> receiverTable;
    Array<Object *> shadowLights;
    // Grown on demand (six per shadow light), never shrunk while the manager lives.
    Array<ShadowLightRecord *> records;
    u32 recordCount;
    Matrix44 biasMatrix;
    f32 maxDistance;
    f32 fadeDistance;
    f32 depthBias;
    BoundingBox casterBounds;
    BoundingBox receiverBounds;
    f32 casterSizeThreshold;
    Array<Vector3> clipPolygonA;
    Array<Vector3> clipPolygonB;
    Array<Vector3> clipPolygonC;
    u8 enabled;
    u8 softShadowsSupported;
    u8 screenSpaceBlurRequested;
    u8 renderedToFramebuffer;
    u8 softShadowsActive;
    u8 constantSampling;
    u8 receiverMode;
    u8 maxCascades;
    u8 maxPCF;
    u8 cascadeCount;
    u8 pcfSampleCount;
    u16 bufferSize;
    u8 requestedCascadeCount;
    u8 requestedPCF;
    u16 requestedBufferSize;
    u8 requestedDownScaleU;
    u8 requestedDownScaleV;
    u8 downScaleU;
    u8 downScaleV;
    u8 blurPassCount;
    u8 debugDraw;
};
