// RendererHelpers: what the renderer's editor helper passes share: helper meshes and
// coloured materials, the queues of helper primitives, a headlight, draw callbacks, a pool of
// colour streams and a sector scratch list. Only a renderer of an editing kernel (client
// flag 0) builds it; the player never does. Main thread only.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

class GFXMaterial;
class GFXMesh;
class GFXVertexBuffer;
class Object;
class Renderer;
class RendererHelpers;
class Scene;
class SceneEditorState;

// The helper meshes, all built along +Z.
enum HelperMesh : u32
{
    kHelperMeshCube,
    kHelperMeshCameraModel,
    kHelperMeshCube2,
    kHelperMeshArrow,
    kHelperMeshDownCone,
    kHelperMeshSphere,
    kHelperMeshPlateAxis,
    kHelperMeshBallAxis,
    kHelperMeshCircle,
    kHelperMeshDiagonal,
    kHelperMeshCylinder,
    kHelperMeshDisc,
    kHelperMeshCone,
    kHelperMeshCube3,
    kHelperMeshBoxCorners,
    kHelperMeshPyramid,
    kHelperMeshCount,
};

// The helper materials: shaded ones take their colour from the headlight, flat ones show it
// as emissive; the primitive material is recoloured for every queued primitive.
enum HelperMaterial : u32
{
    kHelperMaterialRedShaded,
    kHelperMaterialRedFlat,
    kHelperMaterialGreenShaded,
    kHelperMaterialGreenFlat,
    kHelperMaterialBlueShaded,
    kHelperMaterialBlueFlat,
    kHelperMaterialYellowShaded,
    kHelperMaterialYellowFlat,
    kHelperMaterialCyanShaded,
    kHelperMaterialCyanFlat,
    kHelperMaterialOrangeShaded,
    kHelperMaterialOrangeFlat,
    kHelperMaterialPurpleShaded,
    kHelperMaterialPurpleFlat,
    kHelperMaterialGreyShaded,
    kHelperMaterialGreyFlat,
    kHelperMaterialDarkGreyShaded,
    kHelperMaterialDarkGreyFlat,
    kHelperMaterialBlack,
    kHelperMaterialPrimitive,
    kHelperMaterialCount,
};

// Kinds 0 to 8 are drawn in world space, 9 to 15 in the 2D overlay space (-1 to 1).
enum HelperPrimitiveKind : u32
{
    kHelperPrimitiveLine,
    kHelperPrimitiveTriangle,
    kHelperPrimitiveCircle,
    kHelperPrimitiveSphere,
    kHelperPrimitiveTube,
    kHelperPrimitiveBox,
    kHelperPrimitiveBoxCorners,
    kHelperPrimitiveAlignedBox,
    kHelperPrimitiveAlignedBoxCorners,
    kHelperPrimitiveRect,
    kHelperPrimitiveText,
    kHelperPrimitiveFloatLabel,
    kHelperPrimitiveIntLabel,
    kHelperPrimitiveIntLabel2,
    kHelperPrimitiveVector2Label,
    kHelperPrimitiveVector3Label,
    kHelperPrimitiveKindCount,
};

// One queued primitive. Fields a kind does not use stay zero. Where an object is given, its
// world position at the flush replaces the point beside it, so the primitive follows it.
struct HelperPrimitive
{
    u32 kind;
    // 0xRRGGBBAA; the alpha is the opacity of the draw.
    u32 color;
    // Line and tube: start and end; circle and sphere: the centre's object in `objects[0]`.
    Object *objects[2];
    // Line and tube: start, end; triangle: three corners; circle and sphere: the centre in
    // points[0]; box: centre, size; aligned box: minimum, maximum.
    Vector3 points[3];
    // Circle: unit axis, or (0, 0, 0).
    Vector3 axis;
    // Box: rotation.
    Quaternion rotation;
    // Circle, sphere and tube.
    f32 radius;
    // Rectangle: the two corners; texts and labels: the position in corners[0].
    Vector2 corners[2];
    f32 halfHeight;
    // Labels: up to three float values, or the integer.
    f32 values[3];
    s32 intValue;
    // Text: the block's own copy, valid until the flush.
    const char *text;
};

// Called by the per-frame draw entry with the block and the argument.
typedef void (*HelperDrawFunction)(RendererHelpers *helpers, void *argument);

struct HelperDrawCallback
{
    HelperDrawFunction function;
    void *argument;
    // Higher first.
    u8 priority;
};

class RendererHelpers
{
  public:
    // Builds the meshes and materials; the renderer stores itself in `renderer` afterwards.
    RendererHelpers();
    ~RendererHelpers();
    RendererHelpers(const RendererHelpers &) = delete;
    RendererHelpers &operator=(const RendererHelpers &) = delete;

    // Makes the meshes and materials as temporary resources. One that cannot be made stays
    // null, and every user of it draws nothing.
    void CreateResources();
    // Releases each mesh, material and pooled colour stream once and empties the slots.
    void ReleaseResources();

    // Unique by (function, argument), higher priorities first, equal ones in order of adding.
    void AddDrawCallback(HelperDrawFunction function, void *argument, u8 priority);
    // Removes the first entry with that function and argument.
    void RemoveDrawCallback(HelperDrawFunction function, void *argument);

    // The steps every helper pass shares (RendererHelpers.cpp).
    // The opacity of an object or effect helper while it is drawn; its material goes back to
    // opaque afterwards.
    static constexpr u8 kObjectHelperOpacity = 127;
    // The device of a pass whose display flag the scene's editor state shows, set to colour
    // writes on, depth test on without writes and no skinning matrices; null, changing
    // nothing, without a device, an editor state or the flag.
    GFXDevice *BeginHelperPass(const Scene *scene, u32 displayFlag);
    // Whether a pass shows the object's helper: the object and its parent are visible, it is
    // not `excluded` (the camera the scene is seen through, for most passes) and it lies in the
    // renderer's view. Only after BeginHelperPass has found the device.
    bool ShowsHelper(Object *object, const Object *excluded) const;
    // The next object of the scene's set of the attribute kind, from `at` on, that carries
    // the kind and is shown leaving out the scene's current camera; `at` moves past it. Null
    // after the last. Only after BeginHelperPass has found the device.
    Object *NextShownObject(const Scene *scene, u32 kind, u32 &at) const;
    // Files the headlight as the one light of the following draws; nothing without a scene.
    void SetupHeadlight();
    // size x the camera's view factor x the distance from the camera to the point.
    static f32 GetScreenConstantScale(const Object *camera, const Vector3 &point, f32 size);
    // No lights, and the helper material bound at the opacity; null, doing nothing, without a
    // device or that material. Its user sets the opacity back to 255 when done.
    GFXMaterial *BindHelperMaterial(u32 material, u8 opacity);
    // Colour writes on, depth test on without writes, then the material bound as
    // BindHelperMaterial does; null, doing nothing, without a device or that material.
    GFXMaterial *BeginImmediateDraw(u32 material, u8 opacity);
    // Binds subset `index` of the mesh: its primitive kind and its two buffers. False, binding
    // nothing, for a null mesh or a subset it does not have.
    bool BindSubset(GFXMesh *mesh, u32 index);
    // A subset of a helper mesh bound with the device's second vertex stream released, so the
    // material alone colours it; false, binding nothing, where BindSubset would.
    bool BindHelperMesh(u32 mesh, u32 subset = 0);
    // The one draw call of every helper: the bound subset with the bound material and model
    // matrix, at full opacity factor.
    void DrawHelper();
    // The bound mesh drawn under the model matrix, or placed, turned and scaled.
    void DrawHelperAt(const Matrix44 &model);
    void DrawHelperAt(const Vector3 &position, const Quaternion &rotation, const Vector3 &scale);
    // The bound mesh drawn three times at the position, turned so that its +Z axis lies along
    // X, along Y and along Z, its axes scaled by `scale`: with the circle mesh and a uniform
    // scale, the rims of a sphere.
    void DrawInThreePlanes(const Vector3 &position, const Vector3 &scale);
    // The twelve edges of a box, queued: corner k lies on the +X side when bit 0 of k is
    // set, on +Y with bit 1 and on +Z with bit 2. Around the -Y face in the order 0, 1, 5, 4,
    // around the +Y face in the same order, then the four edges that join them.
    void AddBoxEdges(const Vector3 corners[8], u32 color);
    // Text in the 2D box with the default font and style, centred, `height` a fraction of the
    // box's height; 2D drawing must have begun.
    void DrawPlainText(const Vector2 &min, const Vector2 &max, const char *text, u32 color, f32 height);

    // The queued primitives (RendererHelpers_Primitives.cpp); the colour is always last.
    void AddLine(const Vector3 &start, const Vector3 &end, u32 color);
    void AddLineToObject(const Vector3 &start, Object *end, u32 color);
    void AddLineFromObject(Object *start, const Vector3 &end, u32 color);
    void AddLineBetweenObjects(Object *start, Object *end, u32 color);
    void AddTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c, u32 color);
    void AddCircle(const Vector3 &center, const Vector3 &axis, f32 radius, u32 color);
    void AddCircleAtObject(Object *object, const Vector3 &axis, f32 radius, u32 color);
    void AddSphere(const Vector3 &center, f32 radius, u32 color);
    void AddSphereAtObject(Object *object, f32 radius, u32 color);
    void AddTube(const Vector3 &start, const Vector3 &end, f32 radius, u32 color);
    void AddTubeToObject(const Vector3 &start, Object *end, f32 radius, u32 color);
    void AddTubeFromObject(Object *start, const Vector3 &end, f32 radius, u32 color);
    void AddTubeBetweenObjects(Object *start, Object *end, f32 radius, u32 color);
    void AddBox(const Vector3 &center, const Quaternion &rotation, const Vector3 &size, u32 color);
    void AddBoxCorners(const Vector3 &center, const Quaternion &rotation, const Vector3 &size, u32 color);
    void AddAlignedBox(const Vector3 &minimum, const Vector3 &maximum, u32 color);
    void AddAlignedBoxCorners(const Vector3 &minimum, const Vector3 &maximum, u32 color);
    void AddRect(const Vector2 &first, const Vector2 &second, u32 color);
    // Keeps a copy of the text until the flush.
    void AddText(const char *text, const Vector2 &position, f32 halfHeight, u32 color);
    void AddFloatLabel(f32 value, const Vector2 &position, f32 halfHeight, u32 color);
    void AddIntLabel(s32 value, const Vector2 &position, f32 halfHeight, u32 color);
    void AddIntLabel2(s32 value, const Vector2 &position, f32 halfHeight, u32 color);
    void AddVector2Label(const Vector2 &value, const Vector2 &position, f32 halfHeight, u32 color);
    void AddVector3Label(const Vector3 &value, const Vector2 &position, f32 halfHeight, u32 color);
    void DrawPrimitive(const HelperPrimitive &record);
    // Draws the world queue, then the screen queue, each in order, then empties both and
    // frees the text copies.
    void FlushPrimitives();

    // The editing tool overlays (RendererHelpers_Overlays.cpp), read from the editor state
    // of `scene`: drawn at once (status text, selection rectangle) or queued.
    void DrawStatusText();
    void DrawSelectionRectangle();
    void DrawMeasure();
    void DrawBrush();
    void DrawTagLabels();

    // Sensor, occluder, reflector and collider passes (RendererHelpers_Volumes.cpp).
    void DrawColliders(Scene *scene, Object *camera);
    void DrawReflectors(Scene *scene, Object *camera);
    void DrawSensors(Scene *scene);
    void DrawOccluders(Scene *scene);
    void DrawColliderShape(Object *camera, Object *object);
    void DrawReflectorFrame(Object *camera, Object *object);
    void DrawObjectSensors(Object *object);
    void DrawOccluderTriangles(Object *object);

    // Selection bounds, skeletons, sound ranges and navigation paths
    // (RendererHelpers_Selection.cpp).
    void DrawBoundingSphere(Object *object);
    void DrawBoundingBox(Object *object);
    void DrawSkeleton(Object *object);
    void DrawSoundRange(Object *object);
    void DrawNavigationPath(Object *object, Scene *scene);

    // The terrain editing overlay (RendererHelpers_Terrain.cpp). A curve is drawn in steps
    // of about one unit of its length, never more than kMaxCurveSteps: about the pixels
    // across a large screen, beyond which more steps show nothing more.
    static constexpr u32 kMaxCurveSteps = 4096;
    void DrawTerrainEditing(Scene *scene);

    // Physics bodies and joints (RendererHelpers_Physics.cpp).
    void DrawPhysicsBody(Object *object);

    // Sector boxes and the ground grid (RendererHelpers_Sectors.cpp).
    void DrawSectors(Scene *scene);
    void DrawGrid(Scene *scene);

    // The helper overlay frame pass (RendererHelpers_Frame.cpp): every pass of a scene view in
    // its fixed order; false, drawing nothing, in editor view mode 3.
    bool DrawFrame(Scene *scene, Object *viewCamera);

    // Transform gizmos (RendererHelpers_Gizmos.cpp); each answers true.
    bool DrawMoveGizmo(const Vector3 &position, const Quaternion &rotation, f32 size, u8 activeAxis,
                       bool showX, bool showY, bool showZ);
    bool DrawPlanarMoveGizmo(const Vector3 &position, const Quaternion &rotation, f32 size, u8 activeAxis,
                             bool showX, bool showY, bool showZ);
    bool DrawRotateGizmo(const Vector3 &position, const Quaternion &rotation, f32 size, u8 activeAxis,
                         bool showX, bool showY, bool showZ);
    bool DrawScaleGizmo(const Vector3 &position, const Quaternion &rotation, f32 size, u8 activeAxis,
                        bool showX, bool showY, bool showZ);

    // Object helper passes (RendererHelpers_Objects.cpp); each answers true.
    bool DrawCameraHelpers(Scene *scene);
    bool DrawGroupHelpers(Scene *scene);
    bool DrawLightHelpers(Scene *scene);
    bool DrawSfxHelpers(Scene *scene);
    bool DrawProjectorHelpers(Scene *scene);
    bool DrawDummyHelpers(Scene *scene);
    bool DrawCameraHelper(Object *object);
    bool DrawLightHelper(Object *object);
    bool DrawDummyHelper(Object *object);
    bool DrawGroupHelper(Object *object);
    bool DrawProjectorHelper(Object *object);

    // Particle emitter and trail helpers (RendererHelpers_Effects.cpp).
    bool DrawSfxHelper(Object *object);

    // The navigation graph (RendererHelpers_Navigation.cpp).
    bool DrawNavigation(Scene *scene);

    // The view axis indicator (RendererHelpers_Axis.cpp).
    bool DrawAxisIndicator(Scene *scene);

    Renderer *renderer;
    Scene *scene;
    GFXMesh *meshes[kHelperMeshCount];
    GFXMaterial *materials[kHelperMaterialCount];
    // One reference each.
    Array<GFXVertexBuffer *> colourStreamPool;
    Array<HelperPrimitive> primitives;
    Array<HelperPrimitive> overlayPrimitives;
    GFXLight headlight;
    Array<HelperDrawCallback> drawCallbacks;
    Array<u32> sectorScratch;

  private:
    GFXDevice *Device() const;
    // The frame pass's outlines and helpers of the selected objects, and its gizmo.
    void DrawSelectedObjects(SceneEditorState *state, Object *viewCamera);
    void DrawGizmo(SceneEditorState *state);
    // Appends to the queue of the record's kind; a record the queue cannot take is dropped.
    void Enqueue(const HelperPrimitive &record);
    // Appends to a queue that grows by doubling, so a frame of many records reserves a few
    // times their size in all; false when it cannot grow.
    static bool AppendToQueue(Array<HelperPrimitive> &queue, const HelperPrimitive &record);
    void FreeTexts();

    // The text copies of the queued text records, freed at the flush.
    Array<char *> texts;
};

// True when every component differs by less than 0.01.
bool Vector3ApproxEqual(const Vector3 &a, const Vector3 &b);
