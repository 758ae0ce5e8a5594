// Scene: one level: its objects by ID, tag and kind, its users and active camera, its
// environment settings, the managers it owns, and its frame update.
#pragma once

#include <atomic>

#include "EngineCore/HighLevel/Scene/SceneObjectSet.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/HashedStringTable.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class GFXIndexBuffer;
class GFXMeshInstance;
class GFXTexture;
class GFXVertexBuffer;
class IFFTransform;
class Object;
class ObjectModel;
class SceneDynamicsManager;
class SceneEditorState;
class SceneLightmapManager;
class SceneMusicManager;
class SceneNavigationManager;
class SceneSectorManager;
class Terrain;
struct Frustum;
struct Segment;

// One complex value of the ocean's spectra: real, then imaginary.
struct OceanComplex
{
    f32 re, im;
};

// The scene holds one reference on each of its objects (taken by Object::SetScene), one per
// tag and one on its active camera; the kind sets, the sensor candidates and the scratch
// lists hold none. The managers and the terrain are owned. Scenes come from the
// SceneFactory and go with their last Release. Main thread only.
class Scene : public RefCounted
{
  public:
    enum Flags : u32
    {
        kSceneLoaded = 0x2,
        kSceneRenamed = 0x4,
        kSceneModified = 0x8,
        kScenePaused = 0x10,
        // The next paused update parks the game's object messages.
        kSceneParkPending = 0x20,
    };
    // The per-kind sets: the ten attribute kinds in bit order, then the controllers.
    enum KindSet : u32
    {
        kSetAIController = 10,
        kSetAnimController = 11,
        kSetDYNController = 12,
        kSetNAVController = 13,
        kSetSoundController = 14,
        kKindSetCount = 15
    };
    // Sky-box faces as scripts name them.
    enum SkyBoxFace : u32
    {
        kSkyBoxFront = 0,
        kSkyBoxRight = 1,
        kSkyBoxBack = 2,
        kSkyBoxLeft = 3,
        kSkyBoxTop = 4,
        kSkyBoxBottom = 5,
        kSkyBoxFaceCount = 6
    };
    // Highest scene file version this reader knows.
    static constexpr u8 kFileVersion = 40;
    // The frame stamp that updates whatever the last stamp was.
    static constexpr u32 kAlwaysUpdate = 0xFFFFFFFFu;

    // Every setting at its default and the managers created, each told its scene; one that
    // cannot be allocated stays null.
    Scene();
    // Stops the preload, clears the scene, destroys the managers, logs "Closed Scene '%s'"
    // for a named scene and leaves the factory.
    ~Scene() override;
    void Release() override { ReleaseReference(this); }

    u32 GetID() const { return sceneID; }
    bool IsLoaded() const { return (flags & kSceneLoaded) != 0; }
    bool IsPaused() const { return (flags & kScenePaused) != 0; }
    // Takes the name through the scene factory: refused when another scene has it.
    bool SetName(const String &newName);

    // Objects. AddObject gives the object the next scene ID unless it carries a runtime ID;
    // AddObjectKeepID keeps the ID it has. A group's children follow it in order. False
    // for ID 0 (with a warning), an ID already present, and an object that is in a scene.
    bool AddObject(Object *object);
    bool AddObjectKeepID(Object *object);
    // Removes the object and its tag (with recursive, its group descendants too; without,
    // the group lets go of its children, which stay in the scene as top-level objects).
    bool RemoveObject(Object *object, bool recursive);
    // Removes the top-level user and runtime objects with their subtrees; the AND of the
    // removals.
    bool RemoveRuntimeObjects();
    Object *GetObjectByID(u32 id) const;
    u32 GetObjectCount() const { return objects.keys.count; }
    // Object `index` in ascending ID order.
    Object *GetObjectAt(u32 index) const { return objects.values.items[index]; }
    // A new object added to the scene, which then holds its only reference; when it cannot
    // be added the caller gets it with the creation reference.
    Object *CreateObject(u32 attributeMask);
    Object *CreateObjectFromModel(ObjectModel *model);
    Object *CreateObjectCopy(const Object *source);

    // The next scene ID, taken; 0 once the scene IDs (below bit 31) are used up.
    u32 TakeNextObjectID();
    u32 GetNextObjectID() const { return nextObjectID; }
    // One past the highest scene ID present, runtime IDs left out.
    void RecomputeNextObjectID();

    // Kind sets. Objects call UpdateObjectKindSets whenever they gain or lose an attribute
    // or a controller.
    void UpdateObjectKindSets(Object *object);
    void RemoveFromKindSets(Object *object);
    // While a file's objects are read, UpdateObjectKindSets only notes each object; the end
    // of the read sorts them once and merges them into the sets, so a load costs the same per
    // object at any size whatever the order of the objects' addresses.
    void BeginKindSetBatch();
    void EndKindSetBatch();
    // Whether the object's attribute or controller bit puts it in that set.
    static bool BelongsToKindSet(const Object *object, u32 set);
    void ClearKindSets();
    const SceneObjectSet &GetKindSet(u32 set) const { return kindSets[set]; }
    // Whether at least one object has that attribute bit (0x80: collider).
    bool HasObjectsOfKind(u32 attributeBit) const;
    // Whether the object passes a kind mask as SceneObjectIterator selects.
    static bool MatchesKindMask(const Object *object, u32 kindMask);

    // Counts over the objects a kind mask selects.
    bool HasObjects(u32 kindMask) const;
    u32 CountObjects(u32 kindMask) const;
    // User objects and runtime objects.
    u32 CountRuntimeObjects(u32 kindMask) const;
    u32 CountChildObjects(u32 kindMask) const;
    // Neither user nor runtime objects and without a parent: what the scene file stores.
    u32 CountPersistentRootObjects(u32 kindMask) const;
    // The sphere of the axis-aligned cube grown over the selected objects' world spheres,
    // around their mean centre; the transforms are brought up to date first.
    BoundingSphere ComputeBoundingSphere(u32 kindMask, bool excludeActiveCamera);
    // Transforms and bounds of every top-level hierarchy up to date (the renderer, before
    // drawing the scene).
    void UpdateObjectTransforms();
    void UpdateAllObjectSectors();

    // Tags. Each tag names one object and holds one reference on it; an object has at most
    // one tag. Retagging an object moves its tag; a tag of another object is refused with
    // a warning; an ID the scene lacks is refused silently.
    bool SetObjectTag(const String &tag, u32 objectID);
    bool RemoveTag(const String &tag);
    void RemoveAllTags();
    // The source's tag (and its group children's, pairwise) given to the target's tree.
    void CopyObjectTags(const Object *source, Object *target);
    Object *GetTaggedObject(const String &tag) const;
    // The same lookup by a text, without making a String of it (null finds nothing).
    Object *GetTaggedObject(const char *tag) const;
    // The tags in their table's order (shorter first, then by bytes), with their objects.
    u32 GetTagCount() const { return objectTags.keys.count; }
    const String &GetTagAt(u32 index) const { return objectTags.keys.items[index]; }
    Object *GetTaggedObjectAt(u32 index) const { return objectTags.values.items[index]; }
    // Null when the object has no tag.
    const String *GetObjectTag(const Object *object) const;
    // The source's ID (and its group children's, pairwise) given to the target's tree.
    void CopyObjectTreeIDs(const Object *source, Object *target);
    // The lightmap of the source (in its own scene's manager), and of its group children
    // pairwise, set for the target's tree in this scene's manager; the target's mesh
    // instance already holds copies of the source's lightmap coordinates.
    void CopyObjectTreeLightmaps(const Object *source, Object *target);

    // The users in the scene, by ascending ID, each once.
    void AddUser(u32 userID);
    void RemoveUser(u32 userID);
    void RemoveAllUsers();
    bool HasUser(u32 userID) const;
    u32 GetUserCount() const { return users.keys.count; }
    u32 GetUserAt(u32 index) const { return users.keys.items[index]; }

    // Makes the object the active camera (holding a reference) and settles the distance
    // fades at once; the same object again changes nothing.
    void SetActiveCamera(Object *camera);
    Object *GetActiveCamera() const { return activeCamera; }
    void SnapDistanceClipping();

    // Reads the scene file (data path + head of the name + "Scenes/" + tail + ".scn", or
    // the file a preload opened), sectorizes a scene stored without a usable tree, loads the
    // preload's extra models and reinitialises the scene; files of version 6 or lower are
    // saved back at once. A loaded scene warns and answers true.
    bool Load();
    bool Reload();
    // Writes the scene file where Load reads it, in the newest version.
    bool Save();
    // Makes this scene a copy of the source: its objects with their IDs, tags, active
    // camera, navigation mesh, music, sector tree and settings. Always true.
    bool CopyFrom(const Scene &source);
    // Back to the unloaded state: no objects, users, tags, camera or terrain, the settings
    // that Clear resets at their reset values; the preload and the parked messages stay.
    void Clear();
    // Every object reset and re-sectored in ID order, physics and music reset; logs
    // "Scene '%s' reinitialized".
    void Reinitialize();
    // Every active object leaves the active state and hears it.
    void DeactivateAllObjects();

    // One frame: physics, activation by distance and view, the active objects' updates, the
    // sensor pass, the ocean and the music. Once per frame stamp (kAlwaysUpdate always).
    void Update(f32 dt, u32 frameStamp);
    // A paused scene runs only its music and parks the game's object messages at its next
    // update; resuming posts them back.
    void SetPaused(bool pause);
    // The sensor pass over this frame's candidates: every overlapping pair of active trigger
    // sensors of two objects (one of them with AI, in related sectors, whose category and
    // mask bits match both ways) is remembered from frame to frame, and the AI models of both
    // objects hear "onSensorCollisionBegin", "onSensorCollision" and "onSensorCollisionEnd".
    // Without a current game or message queue nothing happens.
    void UpdateSensors();
    // The nearest active trigger sensor of an active object hit by the segment: its object,
    // the squared distance from the segment's start to where it enters (0 from inside) and
    // its ID. Ties keep the earlier object and sensor. The ID variants see only sensors with
    // that ID, or with an ID within [lowestID, highestID].
    bool GetFirstHitSensor(const Segment &segment, Object *&hitObject, f32 &hitDistanceSquared,
                           u8 &hitSensorID);
    bool GetFirstHitSensorWithID(const Segment &segment, Object *&hitObject, f32 &hitDistanceSquared,
                                 u8 sensorID);
    bool GetFirstHitSensorWithIDInRange(const Segment &segment, Object *&hitObject, f32 &hitDistanceSquared,
                                        u8 &hitSensorID, u8 lowestID, u8 highestID);
    // The open sensor contacts, each with its state (3 began, 2 touching, 1 stale).
    u32 GetSensorContactCount() const { return sensorContacts.keys.count; }
    // The active objects with the sensor attribute and a sensor that may be active, filled
    // by the update.
    const Array<Object *, kMemObjects> &GetSensorObjects() const { return sensorObjects; }
    const Buffer &GetParkedMessages() const { return parkedMessages; }

    // Background preload: the scene file, then the references of the scene and of the extra
    // models, then the resources a few per frame, so that Load finds them in memory. False
    // for a loaded, preloading or unnamed scene and when the file cannot be asked for.
    bool Preload(const Array<String> &additionalModels, u32 maxFilesPerFrame);
    // One preload step; the progress, 0 while the scene or a model file is awaited, -1 when
    // preloading failed (everything it held is then released).
    f32 UpdatePreload();
    // 1 for a loaded scene or when nothing is pending; 0..0.99 while files are awaited.
    f32 GetPreloadProgress() const;
    // Releases what the preload holds and closes the scene file; with releaseModels also
    // the models Load loaded for it.
    void StopPreload(bool releaseModels);
    // The scene file's resource list (version 24 on) as the pending references; the read
    // position is put back. False for a list longer than its chunk.
    bool ReadResourceReferences(File &file, u8 version);
    // True when the resource can be loaded now: loaded already, its file preloaded or
    // refused, or no single file to wait for; otherwise its file is asked for.
    bool PreloadResourceFile(const ResourceReference &reference);
    bool IsPreloading() const
    {
        return sceneFile.IsOpen() || !preloadFilePath.IsEmpty() || resourcePhaseStarted;
    }
    u32 GetPendingReferenceCount() const { return pendingReferences.count; }
    // What the last Preload was given: the files read a frame and the further models.
    u32 GetPreloadFilesPerFrame() const { return maxFilesPerFrame; }
    const Array<String> &GetPreloadModels() const { return modelsToLoad; }
    u32 GetReferencesInFlightCount() const { return referencesInFlight.count; }
    u32 GetPreloadedResourceCount() const { return preloadedResources.count; }
    u32 GetLoadedModelCount() const { return loadedModels.count; }

    // What the scene uses, each once: the selected objects' resources (without their models'
    // with excludeModels), the music, the background, sky-box and spare textures, the
    // terrain's (unless excludeTerrain) and the ocean's foam texture; true when anything
    // was added.
    bool GetReferencedResources(u32 kindMask, u32 type, ResourceReferenceList &list, bool onlyModified,
                                bool excludeModels = false, bool excludeTerrain = false);

    // The scene file. OpenFile opens "Scenes/<name>.scn" and checks the header, keeping the
    // signature kind and the version (a newer one is logged and read as the newest known).
    // ReadSections reads the sections the version has, with the folder of the scene's name
    // as resource folder; WriteSections writes all 24 in their newest form. Both always
    // true.
    bool OpenFile(File &file, u8 &version);
    bool ReadSections(File &file, u8 version);
    bool WriteSections(File &file);
    // Compares each object's ID with its key in the object table: with correct the ID is set
    // to the key; without, false when any differs.
    bool CheckIntegrity(bool correct);

    // The sections, in file order; false only when a chunk cannot be begun. Readers stay in
    // their chunk: a field it does not hold keeps its value.
    bool SkipResourceReferences(File &file);
    bool WriteResourceReferences(File &file);
    bool ReadRenderingLimits(File &file, u8 version);
    bool WriteRenderingLimits(File &file);
    bool ReadFog(File &file, u8 version);
    bool WriteFog(File &file);
    bool ReadColorLevels(File &file);
    bool WriteColorLevels(File &file);
    bool ReadColorSaturation(File &file);
    bool WriteColorSaturation(File &file);
    bool ReadColorContrast(File &file);
    bool WriteColorContrast(File &file);
    bool ReadBloom(File &file, u8 version);
    bool WriteBloom(File &file);
    bool ReadMonochromeFilter(File &file);
    bool WriteMonochromeFilter(File &file);
    bool ReadPostEffectBlockA(File &file);
    bool WritePostEffectBlockA(File &file);
    bool ReadPostEffectBlockB(File &file, u8 version);
    bool WritePostEffectBlockB(File &file);
    bool ReadAmbientColor(File &file);
    bool WriteAmbientColor(File &file);
    bool ReadBackground(File &file, u8 version);
    bool WriteBackground(File &file);
    bool ReadSkyBox(File &file);
    bool WriteSkyBox(File &file);
    // The ocean's block: its settings, foam texture and, when the file had one, the surface.
    bool LoadOcean(File &file, u8 version);
    bool SaveOcean(File &file);
    bool ReadShadowSettings(File &file, u8 version);
    bool WriteShadowSettings(File &file);
    // Objects whose ID is taken get a fresh one after all the others, with a warning.
    bool ReadObjects(File &file);
    // One of the seven object lists of files up to version 6.
    bool ReadObjectsOfKind(File &file, u32 attributeMask);
    // The tags read, each with its object, put in at once when `ordered` and the objects are
    // distinct; false when they must go in one by one.
    bool ReadTagsInOrder(const Array<String, kMemObjects> &tags, const Array<Object *, kMemObjects> &tagged,
                         bool ordered);
    // Every object but runtime, user and child objects (children go in their group's record).
    bool WriteObjects(File &file);
    // An ID naming no object with the camera attribute leaves no active camera.
    bool ReadActiveCamera(File &file);
    bool WriteActiveCamera(File &file);
    bool ReadTags(File &file);
    bool WriteTags(File &file);
    bool ReadNavigation(File &file);
    bool WriteNavigation(File &file);
    bool ReadMusic(File &file);
    bool WriteMusic(File &file);
    bool ReadLightmaps(File &file);
    bool WriteLightmaps(File &file);
    // A non-empty chunk gives the scene a new terrain; its record is not read yet.
    bool ReadTerrain(File &file);
    bool WriteTerrain(File &file);
    bool ReadSectors(File &file, u8 version);
    bool WriteSectors(File &file);
    bool ReadEditionData(File &file);
    bool WriteEditionData(File &file);
    bool ListReferencedModels(u32 kindMask, Array<ObjectModel *> &list, bool terrainOnly);

    // Queries (Scene_Queries.cpp). The collections append to the caller's list (no
    // references) and answer whether they appended anything. Sphere tests are strict
    // overlaps of the world spheres; a segment counts a start inside a sphere. The frustum
    // collection answers false only when the mask selects no object.
    bool CollectObjects(u32 kindMask, Array<Object *, kMemObjects> &out);
    bool CollectObjectsInSphere(u32 kindMask, const BoundingSphere &sphere,
                                Array<Object *, kMemObjects> &out);
    bool CollectObjectsNearObject(u32 kindMask, const Object &object, Array<Object *, kMemObjects> &out);
    bool CollectObjectsOnSegment(u32 kindMask, const Segment &segment, Array<Object *, kMemObjects> &out);
    bool CollectObjectsInFrustum(u32 kindMask, const Frustum &frustum, Array<Object *, kMemObjects> &out);
    // The nearest shape hit along the segment; the point lies on the segment at the hit's
    // distance and the normal is (0, 1, 0). Candidates without a shape are skipped.
    bool PickObject(u32 kindMask, const Segment &segment, Object *&hit, Vector3 *point, Vector3 *normal);
    // Always false: objects carry no names.
    bool FindObjectsByName(u32 kindMask, const String &name, Array<Object *, kMemObjects> &out,
                           bool caseSensitive);
    // The referenced models or resources whose name begins with (Prefix) or holds (Part) the
    // text; entries without a name stay. False when nothing is listed or the text is empty.
    bool FindReferencedModelsByNamePrefix(u32 kindMask, const String &text, Array<ObjectModel *> &list,
                                          bool caseSensitive);
    bool FindReferencedModelsByNamePart(u32 kindMask, const String &text, Array<ObjectModel *> &list,
                                        bool caseSensitive);
    bool FindReferencedResourcesByNamePrefix(u32 kindMask, u32 type, const String &text,
                                             ResourceReferenceList &list, bool caseSensitive);
    bool FindReferencedResourcesByNamePart(u32 kindMask, u32 type, const String &text,
                                           ResourceReferenceList &list, bool caseSensitive);
    // "New Object" for an empty base; otherwise the base without its last " (" and what
    // follows.
    String MakeUniqueObjectName(const String &base);
    // A model of the persistent top-level objects (a group of two or more, or the model of
    // the only one) with one reference for the caller; null, with a warning, otherwise.
    ObjectModel *CreateModelFromObjects();

    // The terrain, created empty (the old one destroyed first); false when it cannot be
    // allocated.
    bool CreateTerrain();
    void DestroyTerrain();
    Terrain *GetTerrain() const { return terrain; }

    SceneNavigationManager *GetNavigationManager() const { return navigationManager; }
    // The editing state an editing host attached; null for every scene of the player. The
    // scene does not own it: the host detaches it (null) before destroying it. The state
    // holds the scene's objects without references, so the scene tells it, through the
    // editing layer's hook, of every object about to leave and of its own end.
    SceneEditorState *GetEditorState() const { return editorState; }
    void SetEditorState(SceneEditorState *state) { editorState = state; }
    // What a scene tells the editor state attached to it.
    enum EditorNotice : u32
    {
        // The object is about to leave; the members of a group removed with it are told
        // one by one.
        kEditorObjectLeaving,
        // Every object is about to leave (the scene is cleared).
        kEditorAllObjectsLeaving,
        // The scene is being destroyed, and its objects with it.
        kEditorSceneDestroyed,
    };
    // The world lies below the editing layer and cannot call it: the editing layer installs
    // this hook, which the scene calls with itself while it has an editor state.
    using EditorNoticeHook = void (*)(Scene *scene, EditorNotice notice, Object *object);
    static void SetEditorNoticeHook(EditorNoticeHook hook);
    SceneSectorManager *GetSectorManager() const { return sectorManager; }
    SceneMusicManager *GetMusicManager() const { return musicManager; }
    SceneDynamicsManager *GetDynamicsManager() const { return dynamicsManager; }
    SceneLightmapManager *GetLightmapManager() const { return lightmapManager; }

    // Environment settings. The clamping setters store the nearer bound for a value at or
    // beyond it (the lower one for NaN).
    void SetBloomIntensity(f32 value);
    void SetBloomThreshold(f32 value);
    void SetBloomParameter3(f32 value);
    void SetBloomColoring(f32 value);
    void SetBloomMotionBlurFactor(f32 value);
    void SetColorLevelsFactor(f32 value);
    void SetColorLevelsRed(f32 value);
    void SetColorLevelsGreen(f32 value);
    void SetColorLevelsBlue(f32 value);
    void SetColorSaturationFactor(f32 value);
    void SetColorSaturationRed(f32 value);
    void SetColorSaturationGreen(f32 value);
    void SetColorSaturationBlue(f32 value);
    void SetColorContrast(f32 value);
    void SetMonochromeFilterFactor(f32 value);
    void SetMonochromeFilterRed(f32 value);
    void SetMonochromeFilterGreen(f32 value);
    void SetMonochromeFilterBlue(f32 value);
    // Elements 0 to 4 of block A, 0 to 7 of block B; others are ignored.
    void SetPostEffectA(u32 element, f32 value);
    void SetPostEffectB(u32 element, f32 value);
    void SetSkyBoxColor(u32 color) { skyBoxColor = color; }
    void SetBackgroundTextureUVOffset(const Vector2 &offset) { backgroundTextureUVOffset = offset; }
    void SetBackgroundTextureUVScale(const Vector2 &scale) { backgroundTextureUVScale = scale; }
    enum BackgroundAddressingMode : u8
    {
        kBackgroundRepeat = 0,
        kBackgroundClamp = 1,
    };
    enum BackgroundFilteringMode : u8
    {
        kBackgroundNearest = 0,
        kBackgroundBilinear = 1,
        kBackgroundTrilinear = 2,
    };
    void SetBackgroundTextureAddressingModeU(u8 mode) { backgroundTextureAddressingModeU = mode; }
    void SetBackgroundTextureAddressingModeV(u8 mode) { backgroundTextureAddressingModeV = mode; }
    void SetBackgroundTextureFilteringMode(u8 mode) { backgroundTextureFilteringMode = mode; }
    // Texture slots: the old texture released, the new one held (null empties the slot);
    // the same texture again changes nothing. A face outside 0..5 is ignored.
    void SetSkyBoxFaceMap(u32 face, GFXTexture *texture);
    GFXTexture *GetSkyBoxFaceMap(u32 face) const;
    void SetBackgroundTexture(GFXTexture *texture);
    GFXTexture *GetBackgroundTexture() const { return backgroundTexture; }
    void SetSpareTexture(GFXTexture *texture);
    GFXTexture *GetSpareTexture() const { return spareTexture; }

    // The ocean (Scene_Ocean.cpp): a wave spectrum evolved in time and brought back to a
    // height field and a normal map by inverse FFTs on the ocean updater thread, and a mesh
    // of N x N vertices that follows the active camera with a reflector object of its own.
    // The largest grid: its mesh of N x N vertices is all a 16-bit index can address, and
    // a larger one would cost a scene file of a hundred bytes seconds and gigabytes.
    static constexpr u32 kMaxOceanGridSize = 256;
    // Destroys any ocean (keeping the foam map) and makes one of N x N (N 1 or a power of
    // two up to kMaxOceanGridSize; a larger one is refused with a warning); true when the
    // mesh instance exists afterwards.
    bool CreateOcean(u16 gridSize, f32 unitSize, f32 wavesTiling);
    // Waits while an evolution of this scene is pending, then frees everything but the
    // settings (and the foam map with keepFoamTexture).
    void DestroyOcean(bool keepFoamTexture);
    // The frame step: places the ocean object, advances the clock, snaps the grid, uploads
    // the normal map, writes heights and normals or colours, and queues the next evolution.
    void UpdateOcean(f32 dt);
    // One evolution step at the ocean clock (creation), or at a clock value copied into the
    // request (the updater thread); clears the pending flag as its last write.
    void EvolveOcean();
    void EvolveOcean(f32 time);
    // The surface as the last frame update left it; outside the grid the mean height, or
    // (0, 1, 0).
    f32 GetOceanHeight(f32 x, f32 z);
    Vector3 GetOceanNormal(f32 x, f32 z);
    bool HasOcean() const { return oceanMeshInstance != nullptr; }
    // Setters with side effects on the ocean object or the mesh.
    void SetOceanWavesAmplitude(f32 value);
    void SetOceanSurfaceColor(u32 rgba);
    void SetOceanUnderwaterFogColor(u32 rgba);
    void SetOceanUnderwaterFogDensity(f32 value);
    void SetOceanUseFramebufferAsRefractionMap(bool use);
    void SetOceanFoamTexture(GFXTexture *texture);
    void FlattenOcean();
    void SetOceanFoamMapTiling(f32 value) { oceanFoamMapTiling = value; }
    void SetOceanNormalMapTiling(f32 value) { oceanNormalMapTiling = value; }
    void SetOceanReflectorBias(f32 value) { oceanReflectorBias = value; }
    void SetOceanNormalMapScrollingSpeed(f32 x, f32 z) { oceanNormalMapScrollingSpeed = {x, z}; }
    void SetOceanFoamMapScrollingSpeed(f32 x, f32 z) { oceanFoamMapScrollingSpeed = {x, z}; }
    GFXMeshInstance *GetOceanMeshInstance() const { return oceanMeshInstance; }
    Object *GetOceanObject() const { return oceanObject; }
    GFXTexture *GetOceanNormalMap() const { return oceanNormalMap; }
    GFXTexture *GetOceanFoamMap() const { return oceanFoamMap; }
    // The evolution's arrays (null without ocean), for the render pass and the checks.
    const OceanComplex *GetOceanSpectrum0() const { return oceanSpectrum0; }
    const OceanComplex *GetOceanSpectrum() const { return oceanSpectrum; }
    const f32 *GetOceanAngularFrequencies() const { return oceanAngularFrequencies; }
    const u8 *GetOceanNormalMapPixels() const { return oceanNormalMapPixels; }
    const IFFTransform *GetOceanHeightFFT() const { return oceanHeightFFT; }
    // The hand-over flag: set by the main thread before it queues an evolution, cleared by
    // the evolution as its last write.
    bool IsOceanUpdatePending() const { return oceanUpdatePending.load(std::memory_order_acquire) != 0; }
    void SetOceanUpdatePending(bool pending)
    {
        oceanUpdatePending.store(pending ? 1 : 0, std::memory_order_release);
    }

    String name;
    // CRC-32 of the name, set by the factory when it names the scene.
    u32 sceneID;
    u32 flags;
    // Resource file signature kind of the file read last, which a save writes.
    u8 signatureKind;
    // Version byte of the scene file read last.
    u8 fileVersion;
    // Emptied and refilled by the kernel for each user before the scene is drawn.
    Array<Object *> camerasToRender;
    // Objects the terrain computes its visibility from, as its visibility step takes them;
    // no references. A frame with an empty list gives it the current camera.
    Array<Object *> terrainViewpoints;

    // Environment settings, read by the renderer every frame. Colours are 0xRRGGBBAA.
    f32 fogDensity;
    u32 fogColor;
    u8 fogFlags;
    f32 heightFogLevel;
    f32 heightFogDensityFactor;
    f32 distanceFogStart;
    f32 bloomIntensity;
    f32 bloomThreshold;
    f32 bloomParameter3;
    f32 bloomColoring;
    f32 bloomMotionBlurFactor;
    f32 colorLevelsFactor;
    f32 colorLevelsRed;
    f32 colorLevelsGreen;
    f32 colorLevelsBlue;
    f32 colorSaturationFactor;
    f32 colorSaturationRed;
    f32 colorSaturationGreen;
    f32 colorSaturationBlue;
    f32 colorContrast;
    f32 monochromeFilterFactor;
    f32 monochromeFilterRed;
    f32 monochromeFilterGreen;
    f32 monochromeFilterBlue;
    // Element 0 of each block switches it on.
    f32 postEffectA[5];
    f32 postEffectB[8];
    u32 skyBoxColor;
    u32 ambientColor;
    u32 shadowAmbientColor;
    // The low byte is the background opacity.
    u32 backgroundColor;
    Vector2 backgroundTextureUVOffset;
    Vector2 backgroundTextureUVScale;
    // BackgroundAddressingMode.
    u8 backgroundTextureAddressingModeU;
    u8 backgroundTextureAddressingModeV;
    // BackgroundFilteringMode.
    u8 backgroundTextureFilteringMode;
    u8 shadowFlag;
    // Stored, saved and copied; nothing reads them.
    f32 renderingThreshold4;
    f32 renderingThreshold3;
    f32 renderingThreshold2;
    f32 renderingThreshold1;
    f32 perPixelLightingMinScreenSize;
    f32 specularLightingFadeScreenSize;
    f32 specularLightingMinScreenSize;
    f32 normalMappingFadeScreenSize;
    f32 normalMappingMinScreenSize;
    f32 dynamicShadowsFadeDistance;
    f32 dynamicShadowsMaxDistance;
    f32 potentiallyOccludedObjectMaxSize;
    // A shadow caster whose screen size is not above this casts no shadow. Copied with the
    // scene; the scene file does not carry it.
    f32 shadowCasterMinScreenSize;

    // Ocean settings, read by the ocean render pass. x and z of the position are the grid's
    // centre, y the waves' mean height.
    Vector3 oceanPosition;
    f32 oceanWavesAmplitude;
    f32 oceanWavesTiling;
    f32 oceanUnitSize;
    u16 oceanGridSize;
    // 0x2: the frame buffer serves as refraction map.
    u16 oceanFlags;
    Vector2 oceanWindDirection;
    f32 oceanWavesFrequency;
    f32 oceanTime;
    f32 oceanReflectorBias;
    u32 oceanSurfaceColor;
    u32 oceanUnderwaterFogColor;
    f32 oceanUnderwaterFogDensity;
    f32 oceanNormalMapTiling;
    Vector2 oceanNormalMapScrollingSpeed;
    f32 oceanFoamMapTiling;
    Vector2 oceanFoamMapScrollingSpeed;
    f32 oceanFresnelPower;
    f32 oceanFresnelBias;
    f32 oceanReflectionNoiseScale;
    f32 oceanRefractionNoiseScale;
    f32 oceanSurfaceColorMaxDistance;
    f32 oceanDepthAttenuationFactor;
    f32 oceanReflectedObjectsMaxSurfaceDistance;

  private:
    // Places the object and its group's subtree, then brings their transforms, bounds,
    // first poses and distance fades up to date once.
    bool InsertObject(Object *object, bool assignNewID);
    // The object alone into the table, the scene and the kind sets; its transforms stale.
    bool PlaceObject(Object *object, bool assignNewID);
    bool PlaceChildObjects(Object *object, bool assignNewID);
    // Over the placed part of the subtree: the runtime objects' first poses (children
    // first), and the fades of the distance-clipped objects.
    void PoseRuntimeObjects(Object *object);
    void SettleDistanceClipping(Object *object);
    void DestroyAllObjects();
    // Tells the editor state, when there is one and a hook to reach it.
    void NotifyEditorState(EditorNotice notice, Object *object);
    void DestroyManagers();
    void ReleaseTextures();
    // Settings at their values after Clear, then those Clear keeps at their construction
    // values.
    void ResetEnvironmentSettings();
    void InitEnvironmentSettings();
    void InitOceanSettings();
    // Frame update steps.
    void ParkObjectMessages();
    void TakeWalkSnapshot();
    void ReleaseWalkSnapshot();
    void UpdateWithCamera(f32 dt);
    void UpdateWithoutCamera(f32 dt);
    void CollectSensorObject(Object *object);
    // The load path of the scene file; false for a name that is not a safe relative path.
    bool BuildFilePath(String &path) const;
    void ReleasePreloadedResources();
    void LogPreloadStatistics() const;
    void SectorizeIfNeeded();
    void CopyObjectsFrom(const Scene &source);
    void CopySettingsFrom(const Scene &source);
    void CopyOceanSettingsFrom(const Scene &source);
    // Ocean steps (Scene_Ocean.cpp, Scene_OceanEvolution.cpp).
    static f32 OceanSpectrum(const Vector2 &k, const Vector2 &wind, f32 power, f32 amplitude);
    static f32 OceanGaussianRandom();
    void FillOceanSpectrum0(u32 n);
    void ComputeOceanNormalMap(u32 n);
    void CreateOceanMesh(u32 n, bool shaders);
    void FillOceanVertices(GFXVertexBuffer *vertices, u32 n);
    void FillOceanIndices(GFXIndexBuffer *indices, u32 n);
    void CreateOceanObject(bool makeRefractionMap);
    void CreateOceanNormalMapState(u32 n);
    void FreeOceanNormalMapState();
    void RebuildOcean(f32 dt);
    void PlaceOceanObject(const Vector3 &camera);
    f32 GetOceanVertexDistance(const Vector3 &camera, const f32 *position) const;
    void WriteOceanHeights(GFXVertexBuffer *vertices, const Vector3 &camera);
    void ShadeOcean(GFXVertexBuffer *vertices, const Vector3 &camera, bool shaders, bool bgrColors);
    // The surface interpolated at (x, z): the vertex offset, or the normal; false outside.
    bool SampleOcean(f32 x, f32 z, bool normals, Vector3 &out);
    // Preload phases; each answers the step's result.
    f32 UpdateScenePhase();
    f32 UpdateModelPhase();
    f32 UpdateResourcePhase();
    f32 FailPreload();
    u32 ReadObjectCount(File &file);
    // A new object filled from the next object chunk; null for an empty chunk.
    Object *ReadObjectChunk(File &file);

    u32 nextObjectID;
    Object *activeCamera;
    SortedHashTable<u32, Object *, kMemObjects> objects;
    HashedStringTable<Object *, kMemObjects> objectTags;
    // Each tagged object (by address) with its tag.
    SortedHashTable<Object *, String, kMemObjects> tagsByObject;
    Array<Object *, kMemObjects> scratchObjects;
    Array<Object *, kMemObjects> sensorObjects;
    // One contact: the whole ID and the sensor ID of each object, the object with the smaller
    // ID in words 3 and 2, the other in words 1 and 0.
    SortedHashTable<HashTableWordKey<4>, u8, kMemObjects> sensorContacts;
    // The frame update's walk: the objects present when it began, each held.
    Array<Object *, kMemObjects> walkObjects;
    SortedHashTable<u32, u32> users;
    SceneObjectSet kindSets[kKindSetCount];
    // The objects noted between BeginKindSetBatch and EndKindSetBatch.
    Array<Object *, kMemObjects> kindSetBatch;
    bool batchingKindSets = false;
    SceneNavigationManager *navigationManager;
    SceneSectorManager *sectorManager;
    SceneMusicManager *musicManager;
    SceneDynamicsManager *dynamicsManager;
    SceneLightmapManager *lightmapManager;
    Terrain *terrain;
    SceneEditorState *editorState = nullptr;

    // Ocean state, owned; no mesh instance means no ocean. While the pending flag is set
    // the updater thread owns the spectra, the FFT outputs and the pixel buffer.
    GFXMeshInstance *oceanMeshInstance;
    // The object that carries the water's reflector; not one of the scene's objects.
    Object *oceanObject;
    GFXTexture *oceanNormalMap;
    GFXTexture *oceanFoamMap;
    std::atomic<u8> oceanUpdatePending;
    IFFTransform *oceanHeightFFT = nullptr;
    IFFTransform *oceanSlopeXFFT = nullptr;
    IFFTransform *oceanSlopeZFFT = nullptr;
    // N x N each, of the grid that was created.
    OceanComplex *oceanSpectrum0 = nullptr;
    OceanComplex *oceanSpectrum = nullptr;
    f32 *oceanAngularFrequencies = nullptr;
    OceanComplex *oceanSlopeXSpectrum = nullptr;
    OceanComplex *oceanSlopeZSpectrum = nullptr;
    // Level 0 (N x N texels of 4 bytes) followed by the mip chain: 8 N² bytes.
    u8 *oceanNormalMapPixels = nullptr;
    // The grid size the arrays above were made for.
    u32 oceanAllocatedGridSize = 0;

    // Sky-box faces in the order right, left, top, bottom, back, front.
    GFXTexture *skyBoxFaceMaps[kSkyBoxFaceCount];
    GFXTexture *backgroundTexture;
    GFXTexture *spareTexture;
    u32 lastUpdateStamp;
    // Object messages parked while the scene is paused: {f32 due time, record} each.
    Buffer parkedMessages;

    // Preload state. The resource phase flag makes Load print the statistics; the scene
    // file is the one the preloader opened, read later by Load.
    u8 resourcePhaseStarted;
    String preloadFilePath;
    File sceneFile;
    u32 maxFilesPerFrame;
    f32 preloadSeconds[ResourceFactory::kTypeCount];
    u32 preloadFiles[ResourceFactory::kTypeCount];
    ResourceReferenceList pendingReferences;
    // Oldest first.
    ResourceReferenceList referencesInFlight;
    // Each holds one reference.
    Array<Resource *, kMemResources> preloadedResources;
    Array<String> modelsToScan;
    Array<String> modelsToLoad;
    // Each holds one reference.
    Array<ObjectModel *> loadedModels;
};
