// Game: the loaded application: users, AI engine and message queue, options and frame timing.
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/IndexedHashTable.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/U32Set.h"

class AIEngine;
class AIModel;
class DynamicLibrary;
class GamePlayer;
class MessageQueue;
class MOVMovie;
class NativePlugin;
class Object;
class ObjectModel;
class ResourceReferenceTable;
class Scene;

// Option identifiers of the "application" script package (words of the option table).
enum GameOption : u32
{
    kOptionFullscreen = 0,
    kOptionTexturesQuality = 1,
    kOptionDynamicShadowsQuality = 2,
    kOptionSwapInterval = 4,
    kOptionTerrainsQuality = 9,
    kOptionNetworkStreams = 10,
    kOptionShadersQuality = 11,
    kOptionViewportRotation = 12,
    kOptionAutomaticVirtualKeyboard = 13,
    kOptionFullscreenWidth = 14,
    kOptionFullscreenHeight = 15,
    kOptionDynamicShadowsBufferCount = 16,
    kOptionDynamicShadowsBufferSize = 17,
    kOptionDynamicShadowsScreenSpaceBlur = 18,
    kOptionDynamicShadowsPCFSampleCount = 19,
    kOptionDynamicShadowsConstantSampling = 20,
    kOptionHardwareOcclusion = 21,
    kOptionAudioMasterVolume = 22,
    kOptionTexturesAnisotropyLevel = 23,
    kOptionTexturesMipmapBias = 24,
    kOptionRenderingEnabled = 25,
    kOptionNetworkStreamsUseBrowser = 26,
    kOptionMaxEventBouncesPerFrame = 27,
    kOptionPrioritizeEventBounces = 28,
    kOptionDumpShaders = 29,
    kOptionStereoscopic3DMode = 30,
    kOptionStereoscopic3DSeparation = 31,
    kOptionStereoscopic3DConvergence = 32,
    kOptionMaxLightmapSize = 33,
    kOptionUseSoftParticles = 34,
    kOptionUseAntialiasingFilter = 35,
    kOptionDynamicShadowsDepthBias = 36,
    kOptionDynamicShadowsScreenSpaceBlurPassCount = 37,
    kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU = 38,
    kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV = 39,
    kOptionUseAutomaticRuntimeBatching = 40,
    kOptionUseSlopeScaleDepthBias = 41,
};

// Events passed to native plug-ins, identified by the hash of their names.
enum PluginEvent : u32
{
    kPluginEventGameStart = 0x7cbb0aef,
    kPluginEventGameStop = 0x1802643e,
    kPluginEventGamePause = 0x3458cd8d,
    kPluginEventGameResume = 0x2d9073a7,
    kPluginEventFrameUpdateBegin = 0x9791c035,
    kPluginEventFrameUpdateEnd = 0x6a05f39a,
    kPluginEventFrameRenderBegin = 0x7d99beb9,
    kPluginEventFrameRenderEnd = 0x5eccbef5,
};

// A game is stopped (running 0, paused 0), running (1, 0) or paused (0, 1). The kernel and
// the client read `running` and `paused` directly. Every operation runs on the main thread.
class Game : public RefCounted
{
  public:
    static constexpr u32 kOptionCount = 64;
    static constexpr u32 kFirstRuntimeObjectID = 0x80000008u;
    // Bounds of the frame time sample ring.
    static constexpr u32 kMinFrameTimeSamples = 3;
    // Fewer frames than this report no frame rate when the game goes.
    static constexpr u32 kMinFramesForRate = 2;
    static constexpr u32 kMaxFrameTimeSamples = 64;

    // Host callback slots, each installed as {function, user pointer}.
    typedef void (*UserSceneChangedCallback)(GamePlayer *player, void *user);
    typedef bool (*ScreenshotCallback)(GamePlayer *player, const String &name, class Buffer &imageFile,
                                       void *user);
    typedef void (*QuitCallback)(Game *game, void *user);
    typedef bool (*ExternalMovieCallback)(Game *game, const String &path, void *user);
    typedef void (*OverlayMovieStopCallback)(Game *game, void *user);
    typedef void (*OptionCallback)(Game *game, u32 optionID, u32 value, void *user);

    // Creates the message queue and the AI engine and applies the default options. Use
    // Create, which refuses a game that lacks either of them.
    Game();
    // A new game with one reference for the caller; null, after an error line, when the
    // game, its message queue or its AI engine cannot be allocated.
    static Game *Create();

    void Release() override { ReleaseReference(this); }
    ~Game() override;

    // Life cycle.
    bool IsRunning() const { return running != 0; }
    bool IsPaused() const { return paused != 0; }
    bool Start();
    void Stop();
    void Pause();
    void Resume();
    // Carried out by the next Update, before anything else.
    void Restart() { restartRequested = 1; }
    void Quit() { quitRequested = 1; }
    // Back to the loaded, not started state; always true.
    bool Reset();
    // One frame of game logic; the AND of the user AI updates of the frame.
    bool Update();

    // Queues the handler call for every active AI instance of every local user whose model
    // has that handler switched on.
    void SendApplicationEvent(const char *handler);
    void SendUserEnterSessionEvents();
    void SendUserLeaveSessionEvents();
    void SendUserSceneEvents();

    // Options (words of 64; identifiers from 64 on are ignored).
    u32 GetOption(u32 id) const;
    void SetOption(u32 id, u32 value, bool apply);

    // Frame timing.
    void UpdateFrameTime();
    // The part of UpdateFrameTime after the measure: factor, sleep, clamps, totals, average.
    void RecordFrameTime(f32 measuredSeconds);
    void SetMinFrameTime(f32 seconds);
    void SetMaxFrameTime(f32 seconds);
    void ResetTotalFrameTime(f32 seconds);
    void SetFrameTimeFactor(f32 factor);
    void ResetAverageFrameTime(u32 sampleCount);
    f32 GetLastFrameTime() const { return frameTime; }
    f32 GetAverageFrameTime() const { return averageFrameTime; }
    f64 GetTotalFrameTime() const { return totalFrameTime; }
    f32 GetFrameTimeFactor() const { return frameTimeFactor; }
    f32 GetMinFrameTime() const { return minFrameTime; }
    f32 GetMaxFrameTime() const { return maxFrameTime; }
    u32 GetFrameCount() const { return frameCount; }
    u32 GetFrameTimeSampleCapacity() const { return frameTimeSamples.capacity; }
    // Test seam: replaces the sleep that holds a frame to its minimum length.
    typedef void (*SleepFunction)(u32 microseconds);
    static void SetSleepFunction(SleepFunction function);

    // The game file ("Games/" + name + ".gam" below the data path).
    static constexpr u8 kFileVersion = 16;
    bool Load();
    // Writes the game file; false when it cannot be opened or written.
    bool Save();
    // Empties what the game file filled in, then Load.
    bool Reload();

    // Users. GamePlayer::kNoUser as the ID asks for a free one; an existing user is returned.
    // Looking a user up by ID, adding and removing one cost the same whatever the number of
    // users; the update and render lists are kept in step by touching only the local users.
    GamePlayer *GetPlayer(u32 userID) const;
    GamePlayer *GetCurrentPlayer() const { return GetPlayer(defaultUserID); }
    GamePlayer *CreatePlayer(u32 userID, u32 mainObjectID, u32 mainCameraID);
    void DestroyPlayer(u32 userID);
    // The user leaves now and is destroyed later: from now on it is not found, counted or
    // listed, its main object and camera are gone, scripts' handles on it name nothing and
    // its departure reaches the user AI at the next frame; it is released, with its
    // "Destroyed player" line, by a later DestroyPendingPlayers (or at once when a user of
    // its ID is made meanwhile). The many users of a lost link leave in one update, and the
    // cost of their destruction is spread over the next ones.
    void DestroyPlayerLater(u32 userID);
    // The same for the user at `index` of the table (the order of GetUserAt): the users of a
    // link leave from the last of them to the first, each found without a look-up.
    void DestroyPlayerLaterAt(u32 index);
    // Makes room for `count` users to leave by DestroyPlayerLater without growing anything on
    // the way (when memory allows; otherwise the tables grow as they leave). When they are
    // most of the users, the next scene sync checks every user rather than each being noted.
    void ReserveDepartures(u32 count);
    // The users of `userIDs`, a link's users from the last it brought to the first, leave as
    // DestroyPlayerLater has each leave. Those that stand in the table in that order (as a
    // link brings them, whatever users of others stand between), remote and without objects
    // of their own, leave together in one walk of the table from the first of them, however
    // many they are; the others (local users, users the list names out of that order, IDs
    // the game lacks) are appended to `rest`, for the caller to have them leave one by one.
    void DestroyPlayersLater(const Array<u32> &userIDs, Array<u32> &rest);
    // Destroys `most` of the users that wait for it at most (the last to leave first);
    // answers how many still wait. A call after more than `most` users left (since the last
    // call) destroys none: their departure was that update's work, their destruction starts
    // with the next.
    u32 DestroyPendingPlayers(u32 most);
    u32 GetPendingPlayerCount() const { return pendingPlayers.count; }
    void DestroyAllPlayers();
    // Builds both lists anew from the whole user table.
    void RebuildUserLists();
    // Some local user is in the scene of that ID.
    bool IsSceneInUse(u32 sceneID) const;
    bool ChangeUserID(u32 oldID, u32 newID);
    bool SetDefaultUserID(u32 newID);
    u32 GetUserCount() const { return users.keys.count; }
    GamePlayer *GetUserAt(u32 index) const { return users.values.items[index]; }
    // The position of the user in the table (the order of GetUserAt), kNoIndex when none.
    u32 GetUserIndex(u32 userID) const;
    const Array<GamePlayer *> &GetUpdateUsers() const { return updateUsers; }
    // User entries the users' bookkeeping has walked since the game was made: look-ups by
    // ID, the lists of arrivals and departures, the update and render lists and the scene
    // syncs. What many users cost the frame, for profiling and tests.
    u64 GetUserVisits() const { return userVisits; }
    const Array<GamePlayer *> &GetRenderUsers() const { return renderUsers; }

    // Runtime objects: IDs with the top bit, from kFirstRuntimeObjectID up; 0x80000000 as
    // the ID asks for the next free one.
    Object *CreateRuntimeObject(ObjectModel *model, u32 id);
    bool RegisterRuntimeObject(u32 id, Object *object);
    // Now (deferred false) or at the end of the frame.
    bool DestroyRuntimeObject(u32 id, bool deferred, bool recursive);
    void DestroyAllRuntimeObjects();
    void UpdateNextRuntimeObjectID();
    u32 GetNextRuntimeObjectID() const { return nextRuntimeObjectID; }
    u32 GetRuntimeObjectCount() const { return runtimeObjects.keys.count; }
    u32 GetPendingObjectDeletionCount() const { return pendingObjectDeletions.count; }
    // The message queue and every user forget an object that goes away.
    void ClearObjectReferences(Object *object);
    // Scene key 0: among the runtime objects; otherwise in that loaded scene.
    Object *FindObject(u32 objectID, u32 sceneKey) const;

    // Scenes, keyed by the CRC-32 of their names.
    enum SceneReferenceFlags : u32
    {
        // A failed load of this scene does not fail LoadAllScenes.
        kSceneReferenceOptional = 1,
        // Added while the game runs; not saved.
        kSceneReferenceRuntime = 2,
    };
    void AddSceneReference(const String &sceneName, u32 flags);
    void RemoveSceneReference(const String &sceneName);
    void RemoveSceneReferenceAt(u32 index);
    String *GetSceneNameAt(u32 index) const;
    void SetSceneReferenceFlag(u32 index, bool optional);
    void ScheduleSceneRelease(u32 sceneKey);
    void ReleaseAllScenes();
    void ClearScenes();
    bool LoadAllScenes();
    u32 GetSceneCount() const { return scenes.keys.count; }
    Scene *GetSceneAt(u32 index) const { return scenes.values.items[index].scene; }
    u32 GetSceneFlagsAt(u32 index) const { return scenes.values.items[index].flags; }
    Scene *FindScene(u32 sceneKey) const;

    // Resources and models the game declares beyond its scenes.
    void AddResourceReference(u8 type, const String &resourceName);
    void RemoveResourceReference(u8 type, const String &resourceName);
    void RemoveResourceReferenceAt(u32 index);
    bool IsResourceReferenced(u32 type, const String &resourceName) const;
    const ResourceReferenceList &GetReferencedResourceList() const { return referencedResources; }
    void AddModelReference(const String &modelName);
    void RemoveModelReference(const String &modelName);
    void RemoveModelReferenceAt(u32 index);
    bool IsModelReferenced(const String &modelName) const;
    const Array<String> &GetReferencedModelList() const { return referencedModels; }
    // Models and resources that scripts keep loaded.
    void ForceModelToStayLoaded(const String &modelName, bool force);
    void ForceResourceToStayLoaded(u32 type, const String &resourceName, bool force);
    void ReleaseKeptModels();
    void ReleaseKeptResources();
    u32 GetKeptModelCount() const { return keptModels.count; }
    u32 GetKeptResourceCount() const { return keptResources.count; }

    // AI models and object models of the default user; the game keeps a reference.
    bool AddUserAIModel(AIModel *model);
    void RemoveUserAIModelAt(u32 index);
    void RemoveAllUserAIModels();
    void SwapUserAIModels(u32 i, u32 j);
    u32 GetUserAIModelCount() const { return userAIModels.count; }
    AIModel *GetUserAIModelAt(u32 index) const
    {
        return index < userAIModels.count ? userAIModels.items[index] : nullptr;
    }
    void SetUserMainObjectModel(ObjectModel *model);
    void SetUserMainCameraModel(ObjectModel *model);
    ObjectModel *GetUserMainObjectModel() const { return userMainObjectModel; }
    ObjectModel *GetUserMainCameraModel() const { return userMainCameraModel; }

    // Everything the game uses, added once each; true when anything was added.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified);
    bool GetReferencedModels(u32 selector, Array<ObjectModel *> &list);
    // The implicit resource reference table: none unless a host gives the game one, which
    // the game then owns (a previous one is destroyed).
    void SetResourceReferenceTable(ResourceReferenceTable *table);
    ResourceReferenceTable *GetResourceReferenceTable() const { return resourceReferenceTable; }

    // The initial environment, copied into the default user when it is created.
    AIVariable *FindEnvironmentVariable(const String &variableName);
    // Inserts a nil value under a new name; null only when that fails.
    AIVariable *GetEnvironmentVariable(const String &variableName);
    AIVariable *SetEnvironmentVariable(const String &variableName, const AIVariable &value);
    void RemoveEnvironmentVariable(const String &variableName);
    void RemoveEnvironmentVariableAt(u32 index);
    void ClearEnvironment();
    void CopyEnvironmentToPlayer(GamePlayer *player);
    u32 GetEnvironmentVariableCount() const { return initialEnvironment.keys.count; }
    // The caller keeps the index below the count.
    String *GetEnvironmentVariableNameAt(u32 index) { return &initialEnvironment.keys.items[index]; }
    AIVariable *GetEnvironmentVariableAt(u32 index) { return &initialEnvironment.values.items[index]; }

    // The environment server URL that the application sets, and the flag saying it did.
    // Both live in the kernel's network server table for the whole process ("" and 0
    // without one).
    String GetEnvironmentURL() const;
    bool SetEnvironmentURL(const String &url);
    bool IsEnvironmentURLSet() const;
    bool SetEnvironmentURLSet(bool set);
    // The current user's environment URL as the application package reads and sets it:
    // through the kernel's current game; "" and nothing without one.
    static String GetCurrentUserEnvironmentURL();
    static void SetCurrentUserEnvironmentURL(const String &url);

    // Native plug-in names of the game file, each at most once, in the order added.
    void AddReferencedNativePlugin(const String &pluginName);
    bool HasReferencedNativePlugin(const String &pluginName) const;
    void RemoveReferencedNativePlugin(const String &pluginName);
    void RemoveReferencedNativePluginAt(u32 index);
    const Array<String> &GetReferencedNativePlugins() const { return referencedNativePlugins; }

    // Identity carried by the game file.
    u32 GetIdentifier() const { return identifier; }
    void SetIdentifier(u32 value) { identifier = value; }
    // 32 lower-case hexadecimal digits derived from the identifier alone.
    String GetUniqueIdentifier() const;
    u8 GetHeaderKind() const { return headerKind; }

    // The application pack the game came from: its host path as given and its directory (up
    // to and including the last '/', or "./" when it has none; a '\\' is a character of a
    // name).
    void SetPackPath(const String &path);
    const String &GetPackPath() const { return packPath; }
    const String &GetPackDirectory() const { return packDirectory; }
    // Where the game's native plug-ins are extracted.
    void SetPluginsFolder(const String &folder) { pluginsFolder.Assign(folder); }
    const String &GetPluginsFolder() const { return pluginsFolder; }
    bool IsModified() const { return (modifiedFlags & 1) != 0; }
    void SetModified(bool modified);

    // Overlay movie: one at a time; asking for the movie that is set changes nothing.
    // Play answers whether a movie is set (or, through a platform player that keeps no
    // name, plays) afterwards.
    bool PlayOverlayMovie(const String &movieName);
    bool PlayOverlayExternalMovie(const String &path);
    // Tells the host, stops the platform player and the movie resource, forgets the name.
    void StopOverlayMovie();
    void SetOverlayMoviePaused(bool paused);

    // Screenshots of the whole main render target as a BMP, JPEG or TGA file, by the
    // extension of the name: handed to the host (file mode) or stored as the cache file of
    // a texture, which is reloaded when loaded (texture mode). A width and height that are
    // both set and both differ from the target's resize the image. True when the delivery
    // succeeded.
    bool SaveScreenshot(const String &fileName, bool toTexture, u16 width, u16 height);

    // Native plug-ins: the statically linked ones, then those the game references, each
    // found in the plug-ins folder as pluginsFolder + name + "/Manifest.xml" and its
    // library. True only when every one was registered; each is tried whatever happened
    // to the others.
    bool RegisterNativePlugins();
    bool RegisterStaticNativePlugin(u32 index);
    // True also when the name is registered already. A name must be one plain folder name.
    bool LoadNativePlugin(const String &pluginName);
    // Forgets every registered plug-in, unless plug-ins are switched on.
    void UnregisterNativePlugins();
    bool EnableNativePlugins(bool enable);
    // Passes one of the eight PluginEvent hashes to every plug-in that takes events.
    void SendPluginEvent(u32 eventHash);
    // Registered plug-ins in key order (by length, then bytes); the caller keeps the index
    // below the count.
    u32 GetNativePluginCount() const { return nativePlugins.keys.count; }
    const String &GetNativePluginKeyAt(u32 index) const { return nativePlugins.keys.items[index]; }
    NativePlugin *GetNativePluginAt(u32 index) const { return nativePlugins.values.items[index].instance; }
    bool IsNativePluginRegistered(const String &pluginName) const;

    // Host callbacks.
    void SetUserSceneChangedCallback(UserSceneChangedCallback function, void *user);
    UserSceneChangedCallback GetUserSceneChangedCallback() const { return userSceneChangedCallback; }
    void *GetUserSceneChangedCallbackUser() const { return userSceneChangedCallbackUser; }
    void SetScreenshotCallback(ScreenshotCallback function, void *user);
    void SetQuitCallback(QuitCallback function, void *user);
    void SetExternalMovieCallback(ExternalMovieCallback function, void *user);
    void SetOverlayMovieStopCallback(OverlayMovieStopCallback function, void *user);
    void SetOptionCallback(OptionCallback function, void *user);
    // The host's environment storage, used by the users' environment saves and loads.
    typedef bool (*EnvironmentCallback)(GamePlayer *player, const String *environmentName, void *user);
    typedef bool (*EnvironmentVariableCallback)(GamePlayer *player, const String *environmentName,
                                                const String *variableName, void *user);
    void SetSaveEnvironmentCallback(EnvironmentCallback function, void *user);
    void SetLoadEnvironmentCallback(EnvironmentCallback function, void *user);
    void SetSaveEnvironmentVariableCallback(EnvironmentVariableCallback function, void *user);
    void SetLoadEnvironmentVariableCallback(EnvironmentVariableCallback function, void *user);

    MessageQueue *GetMessageQueue() const { return messageQueue; }
    AIEngine *GetAIEngine() const { return aiEngine; }
    u32 GetDefaultUserID() const { return defaultUserID; }

    String name;
    u8 running;
    u8 paused;
    u8 restartRequested;
    u8 quitRequested;
    // Local users in render-priority order; the kernel's render walks them.
    Array<GamePlayer *> renderUsers;
    // The overlay movie playing full screen: its name (empty when none) and its object
    // when the movie device plays it as a movie resource.
    String overlayMovieName;
    MOVMovie *overlayMovie;

  private:
    friend class GamePlayer;
    struct SceneReference
    {
        Scene *scene;
        u32 flags;
    };
    // One registered plug-in: its library (none for a statically linked one), its object
    // and its name (the manifest's, or the identifier of a statically linked plug-in).
    struct NativePluginEntry
    {
        DynamicLibrary *library = nullptr;
        NativePlugin *instance = nullptr;
        String name;
    };
    // Game file sections and their writer.
    void ReadIdentity(File &file, u8 version);
    void ReadUserAIModels(File &file, u8 version);
    void ReadUserObjectModels(File &file);
    void ReadScenes(File &file, u8 version);
    void ReadResourceReferences(File &file);
    void ReadModelReferences(File &file);
    void ReadEnvironment(File &file);
    void ReadOptions(File &file, u8 version);
    void ReadNativePlugins(File &file);
    bool WriteFile(File &file);
    bool BuildFilePath(String &path) const;
    // Lets go of what the game file filled in and what came of it: the overlay movie,
    // users, runtime objects, kept models and resources, user models and scenes. The
    // destructor and Reload.
    void ReleaseContent();
    // End-of-frame work of Update and the scene part of Start and Reset.
    void DestroyPendingObjects();
    void ReleaseScheduledScenes();
    void ReinitializeScenes();
    void UpdateUserScene(GamePlayer *user);

    void ApplyOption(u32 id, u32 value);
    void ApplyShadowPreset(u32 preset);
    // User IDs in the order they were noted, each once.
    struct UserIDList
    {
        Array<u32> ids;
        U32Set noted;
        // False when memory ran out.
        bool Add(u32 id);
        // False when the ID was not listed.
        bool Remove(u32 id);
        // Makes `ids` the IDs noted and not removed since, each once, in the order they were
        // first noted (Remove leaves an ID's place in `ids` until then).
        void Compact();
        void Clear();
        static constexpr u32 kCompactSlack = 64;
    };
    void SendUserSessionEvents(UserIDList &ids, const char *handler);
    // users.Find, counting the entries it walks.
    bool FindUser(u32 userID, u32 &index) const;
    // The first half of a user's destruction: the user at `index` of the table leaves it
    // and the lists, with its objects and handles, and its departure is noted; null when
    // the entry held no user (it goes too).
    GamePlayer *TakePlayerAt(u32 index);
    // The second half: the user taken is released, with its log line.
    void EndPlayer(GamePlayer *user, u32 userID);
    // The user of that ID waiting for its destruction, if any, is destroyed now.
    void EndPendingPlayer(u32 userID);
    // The departure lists (waiting users and their IDs, the departures the scripts hear of)
    // take room for twice the users as they come, and write it once: when a link of
    // thousands goes, its users leave without fresh memory, whose first use costs a loaded
    // machine more than their departure itself.
    void GrowDepartureRoom();
    // Moves the user of `oldID` to the end of the table under `newID`: true when there is
    // none, false when `newID` is taken or memory runs out.
    bool MoveUser(u32 oldID, u32 newID);
    // `user` came, went, or turned local or remote: both lists end as RebuildUserLists
    // leaves them, from the local users alone.
    void RelistUser(GamePlayer *user);
    // The same for a user that is gone (and may be freed already).
    void DropFromUserLists(GamePlayer *user);
    void SortUserLists();
    // The scene of user `userID` may have changed (it came, went, was renamed or moved):
    // the next scene sync checks that user against the scenes' user sets.
    void NoteUserSceneChanged(u32 userID);
    // A change the noted IDs cannot describe: the next scene sync checks every user.
    void NoteSceneUsersStale() { sceneUsersStale = true; }
    void CountUserVisits(u64 visits) const { userVisits += visits; }
    void UpdateSoundListener();
    bool IsOverlayMovieFinished() const;
    // Starts overlayMovie; a movie that does not start is released. False without one.
    bool StartOverlayMovieResource();
    NativePluginEntry *FindNativePluginEntry(const String &key);
    void RemoveNativePluginEntry(const String &key);
    void HandPlatformValues(NativePlugin *plugin);

    MessageQueue *messageQueue;
    AIEngine *aiEngine;
    u32 defaultUserID;
    IndexedHashTable<GamePlayer *> users;
    // Users taken out of the table by DestroyPlayerLater, not yet destroyed, in the order
    // they left (each keeps its ID until then), and their IDs.
    Array<GamePlayer *> pendingPlayers;
    U32Set pendingPlayerIDs;
    // Users that left since the last DestroyPendingPlayers.
    u32 departedSinceDestroy = 0;
    // Users the departure lists have room for, taken as users came (GrowDepartureRoom).
    u32 departureRoom = 0;
    // DestroyPlayersLater's marks, one per user of the table; kept for the next departure.
    Array<u8> departureMarks;
    Array<GamePlayer *> updateUsers;
    u32 nextRuntimeObjectID;
    Array<AIModel *> userAIModels;
    f32 frameTime;
    Timer frameTimer;
    f32 averageFrameTime;
    Queue<f32> frameTimeSamples;
    // Game time since the start; kept in double so that long runs keep their precision.
    f64 totalFrameTime;
    f32 minFrameTime;
    f32 maxFrameTime;
    f32 frameTimeFactor;
    u32 frameCount;
    // Frames recorded since the game was made and the wall-clock seconds they took (sleeps
    // included), for the rate the game reports when it goes.
    u32 framesRun;
    f64 secondsRun;
    String packPath;
    String packDirectory;
    String pluginsFolder;
    u32 options[kOptionCount];
    UserSceneChangedCallback userSceneChangedCallback;
    void *userSceneChangedCallbackUser;
    ScreenshotCallback screenshotCallback;
    void *screenshotCallbackUser;
    QuitCallback quitCallback;
    void *quitCallbackUser;
    ExternalMovieCallback externalMovieCallback;
    void *externalMovieCallbackUser;
    OverlayMovieStopCallback overlayMovieStopCallback;
    void *overlayMovieStopCallbackUser;
    OptionCallback optionCallback;
    void *optionCallbackUser;
    UserIDList enteredUsers;
    UserIDList leftUsers;
    // Users whose scene may have changed since the last scene sync; when set, the flag
    // makes that sync check every user instead.
    UserIDList sceneChangedUsers;
    bool sceneUsersStale;
    mutable u64 userVisits;
    u8 nativePluginsEnabled;

    HashTable<u32, SceneReference> scenes;
    SortedHashTable<u32, Object *> runtimeObjects;
    Array<u32> pendingObjectDeletions;
    Array<u32> sceneReleaseList;
    ObjectModel *userMainObjectModel;
    ObjectModel *userMainCameraModel;
    ResourceReferenceList referencedResources;
    Array<String> referencedModels;
    ResourceReferenceTable *resourceReferenceTable;
    Array<String> referencedNativePlugins;
    SortedHashTable<String, NativePluginEntry> nativePlugins;
    SortedHashTable<String, AIVariable, kMemAI> initialEnvironment;
    Array<ObjectModel *> keptModels;
    Array<Resource *> keptResources;
    u32 identifier;
    String storedText;
    u8 headerKind;
    u8 storedFlag;
    // Bit 0: the saved state changed since the game was loaded or saved.
    u8 modifiedFlags;
    EnvironmentCallback saveEnvironmentCallback;
    void *saveEnvironmentCallbackUser;
    EnvironmentCallback loadEnvironmentCallback;
    void *loadEnvironmentCallbackUser;
    EnvironmentVariableCallback saveEnvironmentVariableCallback;
    void *saveEnvironmentVariableCallbackUser;
    EnvironmentVariableCallback loadEnvironmentVariableCallback;
    void *loadEnvironmentVariableCallbackUser;
};
