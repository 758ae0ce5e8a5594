// Renderer: draws whole frames of a scene through the graphics device; the kernel owns it.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

class GFXIndexBuffer;
class GFXMaterial;
struct GFXMaterialOverride;
class GFXMesh;
class GFXMeshInstance;
class GFXMeshSubset;
class GFXPixelBuffer;
class GFXTexture;
class GFXVertexBuffer;
class MOVMovie;
class Object;
class ObjectCameraAttributes;
class RendererHUDManager;
class RendererOcclusionManager;
class RendererOverlayEffect;
class RendererReflectionManager;
class RendererShadowManager;
class Scene;
class Terrain;
struct TerrainNodeDrawEntry;
class TerrainVegetationLayer;
class Transform;

// One entry of a draw list: a mesh subset, a particle system, a trail or a curve.
struct RendererDrawEntry
{
    enum Flags : u8
    {
        kBatchable = 0x2,
        kColorStream = 0x4,
    };
    u8 flags;
    u8 vertexFormat;
    // Higher first.
    u16 priority;
    Object *object;
    GFXMaterial *material;
    // The mesh instance, particle-system instance, trail instance or curve record.
    void *instance;
    u32 subset;
    // Squared distance from the camera to the object's sphere centre.
    f32 distance;
    f32 screenSize;
    f32 opacity;
};

// The editor helper block: never created in the player.
class RendererHelpers;

// The renderer keeps no lock: every call happens on the thread that owns the graphics
// context. Nothing survives from one view to the next but the lists' storage.
class Renderer
{
  public:
    // The stereoscopic modes of RenderStereoFrame (the game's stereoscopic option): the two
    // eyes one above the other (the left on top) or side by side (the left on the left),
    // each at half the size; or both over the whole view, the left eye on every second pixel
    // row or column of a stencil pattern.
    enum StereoMode : u8
    {
        kStereoNone = 0,
        kStereoTopBottom = 1,
        kStereoSideBySide = 2,
        kStereoInterlacedRows = 3,
        kStereoInterlacedColumns = 4,
    };

    // The passes of a view in their order, told to the pass observer as they start.
    enum Pass : u32
    {
        kPassTerrain,
        kPassResetTerrainState,
        kPassOpaque,
        kPassOcclusionQueries,
        kPassCaptureScreen,
        kPassShadows,
        kPassCurves,
        kPassEffectsFirst,
        kPassOcean,
        kPassTransparent,
        kPassVegetation,
        kPassEffectsLast,
        kPassPostEffects,
    };
    typedef void (*PassObserver)(void *context, u32 pass);

    // Builds the internal resources and the sub-objects on the kernel's device.
    Renderer();
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Frames (Renderer_Frame.cpp). RenderFrame is false only when nothing could be drawn
    // (kernel shutting down, main window of size 0).
    bool RenderFrame(Scene *scene, bool clear);
    bool RenderView(Object *camera, const Plane *nearPlane, const Plane *farPlane);
    void RenderCameraMaps();
    // Closes a view drawn into a render map: the frame ends when it began, then the map's
    // framebuffer is unbound, or the back buffer's corner is copied into the map's texture.
    void EndMapView(bool begun, bool framebuffer, GFXTexture *texture);
    void DrawLetterbox();
    void DrawFullScreenTexture(GFXTexture *texture);
    void DrawFullScreenMovie(MOVMovie *movie);
    bool RenderStereoFrame(Scene *scene, f32 separation, f32 convergence, u8 mode, bool clear);
    // Capture helpers: nothing in the player calls them.
    bool RenderFrameRegion(Scene *scene, f32 x0, f32 y0, f32 x1, f32 y1, bool clear);
    bool RenderTiledCapture(Scene *scene, u32 width, u32 height, GFXPixelBuffer *out);
    bool RenderCubeFace(Scene *scene, u32 face, bool clear);
    bool RenderPanorama(Scene *scene);

    // View set-up and visibility (Renderer_Visibility.cpp).
    bool SetupView(Object *camera, const Plane *nearPlane, const Plane *farPlane);
    void CollectVisibleObjects(Object *camera, bool mainView);
    void SetupShadowCasters(Object *camera);
    bool IsObjectInFrustum(Object *object) const;
    bool IsBoxInFrustum(const BoundingBox &localBox, const Transform &transform) const;
    static bool IsPointInBox(const BoundingBox &box, const Vector3 &point);
    static bool IsPotentiallyOccluded(const RendererOcclusionManager *manager,
                                      const ObjectCameraAttributes *camera, const Object *object);
    void AddLightsForObject(Object *object, const BoundingBox &subsetBox, u32 lightMask);
    void AddLightsForBox(const BoundingBox &worldBox);
    bool ApplyProjectors(Object *object, u32 projectorMask);
    bool ApplyProjectorsToBox(const BoundingBox &worldBox);

    // Draw lists and passes (Renderer_DrawLists.cpp).
    void BuildDrawLists(Object *camera);
    void BuildEffectLists(Object *camera);
    void DrawEffectsFirst(Object *camera, bool mainView);
    void DrawEffectsLast(Object *camera, bool mainView);
    void DrawParticleList(Array<RendererDrawEntry> &list, Object *camera, bool mainView);
    void DrawTrailList(Array<RendererDrawEntry> &list, Object *camera);
    void DrawCurves(Object *camera);
    void CaptureScreenForEffects(Object *camera, bool mainView);
    void RenderShadows(Object *camera, bool mainView);
    void RenderPostEffects(Object *camera, bool mainView);
    static int CompareOpaqueEntries(const void *a, const void *b);
    static int CompareOpaqueEntriesByDepth(const void *a, const void *b);
    static int CompareTransparentEntries(const void *a, const void *b);
    static int CompareEffectEntries(const void *a, const void *b);
    static int CompareEntriesByPriority(const void *a, const void *b);
    // The screen size of a box seen from a camera: its diagonal over the distance to its
    // centre times the camera's factor, in [0, 1].
    static f32 ComputeScreenSize(const BoundingBox &worldBox, const Vector3 &cameraPosition, f32 factor);
    // Segments of a curve drawn at that screen size: 32 x size, half rounding down.
    static u32 ComputeCurveSegments(f32 screenSize);
    // The opacity of the nearest object of the chain (the object first) that has one, 1.0
    // when none has.
    static f32 GetChainOpacity(const Object *object);

    // Mesh entries (Renderer_MeshEntries.cpp).
    void DrawOpaqueList(Object *camera, bool mainView);
    void DrawTransparentList(Object *camera, bool mainView);
    void SetupObjectMatrix(Object *camera, Object *object, GFXMeshInstance *instance);
    void SetupSkinning(GFXMesh *mesh, GFXMeshInstance *instance, GFXMeshSubset *subset);
    static void ClearEntryOverrides(GFXDevice *device);
    // The normal-map fade at a screen size between the scene's minimum and fade sizes.
    static f32 ComputeNormalMapFade(f32 screenSize, f32 minimum, f32 fade);
    // The specular override word for a screen size (see DrawEntry's specular fade).
    static u32 ComputeSpecularFade(u32 materialSpecular, u32 overrideSpecular, f32 screenSize, f32 minimum,
                                   f32 fade);

    // Environment passes that later work fills: they draw nothing yet.
    void SetupPostEffects(Object *camera);
    bool DrawBackground();
    bool DrawSkyBox(Object *camera);
    void SetupFog(Object *camera);
    // The terrain pass, the state reset after it and the vegetation pass
    // (Renderer_Terrain.cpp): nothing without a terrain.
    void RenderTerrain(Object *camera, bool mainView);
    void ResetTerrainState(Object *camera, bool mainView);
    void RenderVegetation(Object *camera, bool mainView);
    // The ocean pass (Renderer_Ocean.cpp): the scene's ocean grid through the device's ocean
    // surface; nothing in mirrored and refraction views or without an ocean mesh. The scene
    // depth is asked for only on a device that copies it, when the depth attenuation or the
    // frame buffer as refraction map needs it.
    void RenderOcean(Object *camera, bool mainView);
    static bool WantsOceanDepth(const GFXDevice *device, f32 depthAttenuation, u16 oceanFlags);

    // Editor support (Renderer_Editor.cpp): the helper block never exists in the player.
    bool RenderEditorHelpers(Object *camera);
    void DrawObjectOverlay(Object *camera, Object *object, u32 rgba, bool drawFlag, bool lit,
                           bool colourAsDiffuse, bool halfDetail, bool depthWrite, f32 depthBias,
                           GFXVertexBuffer *colourStream);

    // Geometry batching (Renderer_Batching.cpp): small static subsets of one material are
    // copied, already in world space, into shared dynamic buffers and drawn with one call.
    // The buffers live from construction to destruction; a batch never outlives a list pass.
    bool CreateBatchBuffers();
    void DestroyBatchBuffers();
    // Appends the subset under the device's current model matrix, opening a batch when none
    // is open; true while the batch can take another subset, false when it is full or
    // nothing could be appended (no batch buffer for the format, or the subset does not fit).
    bool AppendToBatch(GFXVertexBuffer *source, GFXIndexBuffer *sourceIndices, GFXVertexBuffer *colourStream,
                       const f32 uvOffset[2], const f32 uvScale[2]);
    // Closes the batch: both active counts 0, no current buffers.
    void ResetBatch();
    // Whether the subset fits the open batch (or an empty one when none is open): its
    // vertices, indices and index values all within what the batch can take.
    bool BatchHasRoomFor(GFXVertexBuffer *source, GFXIndexBuffer *sourceIndices) const;
    // The draw-list conditions on a subset that batching may merge.
    bool IsBatchable(GFXMeshInstance *instance, u32 subset, GFXMaterial *material, f32 opacity) const;
    // The run rule: the entry may extend the batch into the next entry of the list.
    bool CanExtendBatch(const Array<RendererDrawEntry> &list, u32 index, bool opaque) const;
    GFXVertexBuffer *GetCurrentBatchVertexBuffer() const { return batchCurrentVertices; }
    GFXIndexBuffer *GetCurrentBatchIndexBuffer() const { return batchCurrentIndices; }
    // The batch vertex buffer of a format: 1, 15, 8, 17 or 18 (null for any other).
    GFXVertexBuffer *GetBatchVertexBuffer(u8 format) const;
    GFXIndexBuffer *GetBatchIndexBuffer() const { return batchIndices; }

    // Options: each setter only stores its value.
    void SetSoftParticlesEnabled(bool on) { softParticles = on; }
    void SetAutomaticBatchingEnabled(bool on) { automaticBatching = on; }
    void SetDefaultBackgroundColor(u32 rgba) { defaultBackgroundColor = rgba; }
    // The editor's view modes; nothing in the player sets one.
    enum EditorViewMode : u32
    {
        kEditorViewNormal = 0,
        // Wireframe: the object passes and post effects are skipped, the ocean is wired.
        kEditorViewWireframe = 1,
        // The object passes and post effects are skipped.
        kEditorViewNoObjectPasses = 2,
        // The editor helpers are hidden.
        kEditorViewNoHelpers = 3,
    };
    void SetEditorViewMode(u32 mode) { editorViewMode = mode; }
    u32 GetEditorViewMode() const { return editorViewMode; }
    // Whether the object passes and post effects run in the editor view mode.
    bool DrawsObjectPasses() const
    {
        return editorViewMode != kEditorViewWireframe && editorViewMode != kEditorViewNoObjectPasses;
    }
    bool IsSoftParticlesEnabled() const { return softParticles != 0; }
    bool IsAutomaticBatchingEnabled() const { return automaticBatching != 0; }
    u32 GetDefaultBackgroundColor() const { return defaultBackgroundColor; }

    GFXDevice *GetDevice() const { return device; }
    Scene *GetScene() const { return scene; }
    RendererOverlayEffect *GetOverlayEffect() const { return overlayEffect; }
    RendererHUDManager *GetHUDManager() const { return hudManager; }
    // May be null (allocation failed): the renderer runs without dynamic shadows then.
    RendererShadowManager *GetShadowManager() const { return shadowManager; }
    RendererOcclusionManager *GetOcclusionManager() const { return occlusionManager; }
    RendererReflectionManager *GetReflectionManager() const { return reflectionManager; }
    // Test seam: told each pass of a view as it starts (null: nobody).
    void SetPassObserver(PassObserver observer, void *context)
    {
        passObserver = observer;
        passObserverContext = context;
    }

    // The driver type (GFXDriverType) the shadow rules follow instead of the device's: 0 (the
    // default) follows the device; tests set it to stand for the other back ends.
    u32 rendererType;

    GFXDevice *device;
    Scene *scene;
    RendererHelpers *editorHelpers;
    RendererOverlayEffect *overlayEffect;
    RendererShadowManager *shadowManager;
    RendererReflectionManager *reflectionManager;
    RendererHUDManager *hudManager;
    RendererOcclusionManager *occlusionManager;
    Frustum viewFrustum;
    GFXMaterial *defaultMaterial;
    GFXMaterial *secondPassMaterial;
    GFXMaterial *helperMaterial;
    GFXMaterial *terrainMaterial;
    GFXMesh *boxMesh;
    GFXMaterial *skyMaterial;
    GFXMaterial *oceanMaterial;
    Array<Object *> visibleShapes;
    Array<Object *> visibleEffectObjects;
    Array<Object *> lightObjects;
    Array<GFXLight> lights;
    Array<Object *> projectors;
    Array<f32> projectorIntensities;
    Array<RendererDrawEntry> opaqueList;
    Array<RendererDrawEntry> transparentList;
    Array<RendererDrawEntry> particleList1;
    Array<RendererDrawEntry> particleList2;
    Array<RendererDrawEntry> trailList1;
    Array<RendererDrawEntry> trailList2;
    Array<RendererDrawEntry> curveList;
    // Batching limits: vertex and index capacity of the batch buffers, largest vertex count
    // of a batchable subset, and the index unit of the room test.
    u32 batchLimits[4];
    // The batch buffers: indices, then vertices in formats 1, 15, 8 (never created), 17, 18.
    GFXIndexBuffer *batchIndices;
    GFXVertexBuffer *batchVertices[5];
    // The open batch's buffers (vertices null: none open; indices null: a batch without).
    GFXVertexBuffer *batchCurrentVertices;
    GFXIndexBuffer *batchCurrentIndices;
    u8 batchOpen;
    u32 editorViewMode;
    u32 stereoMode;
    u32 defaultBackgroundColor;
    u8 softParticles;
    u8 automaticBatching;
    u8 mirroredView;
    u8 refractionView;
    u8 fogOverride;
    u8 distanceFogOn;
    u8 heightFogOn;
    u8 fogFlag3;
    f32 heightFogLevel;
    f32 heightFogDensityFactor;
    f32 distanceFogStart;
    // The headlight of the terrain in the editor view modes 1 and 2.
    GFXLight terrainHeadlight{};

  private:
    void CreateInternalResources();
    void ReleaseInternalResources();
    // Resets the per-frame view fields.
    void ResetViewFields();
    u32 GetSceneBackgroundColor() const;
    // Draws the list's entries (opaque: with the occlusion trigger).
    void DrawMeshList(Array<RendererDrawEntry> &list, Object *camera, bool mainView, bool opaque);
    void IssueOcclusionQueries(Object *camera);
    // The colour pass of a mesh entry (with the transparent depth pre-pass) and its outline.
    void DrawEntryPasses(GFXMaterial *material, bool opaque, f32 opacity, f32 bias);
    // The device's fog flags for a draw: none unless fogged; with only height fog on, only
    // for geometry whose bottom reaches below the fog level.
    void SetDrawFog(bool fogged, f32 bottom);
    // The terrain pass (Renderer_Terrain.cpp): the material for the view, one drawn node,
    // one vegetation layer of either kind.
    void SetupTerrainMaterial(Object *camera, const Terrain &terrain);
    void DrawTerrainNode(const TerrainNodeDrawEntry &entry, Object *node, const Terrain &terrain,
                         const Vector3 &eye, f32 screenFactor, bool mainView);
    void DrawVegetationSprites(const TerrainVegetationLayer &layer, u32 count);
    void DrawVegetationModels(const TerrainVegetationLayer &layer, u32 count, const Vector3 &eye,
                              f32 screenFactor);
    // Batching in the mesh passes (Renderer_Batching.cpp). BatchEntry applies the run rule to
    // an entry whose state is set: true when the entry was appended to the open batch or
    // drawn from it, false when it is to be drawn by itself.
    bool BatchEntry(const Array<RendererDrawEntry> &list, u32 index, bool opaque, GFXVertexBuffer *vertices,
                    GFXIndexBuffer *indices, const GFXMaterialOverride *record);
    // Draws the open batch under the identity with the material and lighting state bound for
    // `last`, the run's last entry, then closes it.
    void DrawBatch(const RendererDrawEntry &last, bool opaque);
    // Files collected projector `index` into the device when its volume reaches the box.
    bool FileProjector(u32 index, const BoundingBox &worldBox);
    // The state every particle and trail list starts from: identity model matrix, colour
    // writes, depth test without writes, no fog, material, lights or projectors.
    void SetEffectPassState();
    // The entry's per-draw overrides from its subset's record (none: all cleared), with the
    // normal-map fade and the specular word of the screen-size fades.
    void SetEntryOverrides(const GFXMaterialOverride *record, f32 normalMapFade, u32 specular);
    void NotifyPass(u32 pass)
    {
        if (passObserver)
            passObserver(passObserverContext, pass);
    }

    PassObserver passObserver;
    void *passObserverContext;
};
