// GamePlayer: one user of a game: its user AI, HUD, scene, cameras, viewport and environment.
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/U32Set.h"

class AIController;
class Buffer;
class Game;
class HUDTree;
class Object;
class Scene;

enum GamePlayerFlag : u32
{
    kGamePlayerRemote = 2,
    // The diffusion list changed since the client last sent it.
    kGamePlayerDiffusionChanged = 4,
    kGamePlayerRenderingEnabled = 8,
};

// A local user plays on this device; a remote one stands for a peer of a multiplayer
// session and carries only its ID and the ID of the scene the peer is in. The renderer,
// the HUD, the script API and the client read the public fields directly. Main thread only.
class GamePlayer : public RefCounted
{
  public:
    // The status of the user's environment operation and, in the 16-bit `reserved2` of each
    // environment variable, of that variable's last load or save. kStatusNone is for
    // variables only: a load ended without a value for it.
    enum EnvironmentStatus : u32
    {
        kStatusReady = 0,
        kStatusNone = 1,
        kStatusLoading = 2,
        kStatusSaving = 3,
    };
    // The user ID of a player no user holds; Game::CreatePlayer picks a free ID for it.
    static constexpr u32 kNoUser = 0xFFFFFFFFu;
    enum ClearMode : u8
    {
        kClearModeDefault = 0,
        kClearModeNothing = 1,
    };
    // The one nil variable a user receives from an environment that holds none.
    static constexpr const char *kEmptyEnvironmentVariable = "__Dummy__";
    // Results of the last environment save or load (negative values are errors).
    static constexpr s32 kResultNone = 0;
    static constexpr s32 kResultSuccess = 1;
    static constexpr s32 kResultFailure = -1;

    // Creates the user AI (owned by this user) and the HUD tree.
    GamePlayer();
    // Waits, for a bounded time, for a background environment operation; then lets go of
    // the HUD, the objects, the AI, the environment and its scene reference (without the
    // leave events: the game takes users out of their scenes first when it can).
    ~GamePlayer() override;
    void Release() override { ReleaseReference(this); }

    // Creates the HUD tree when the user has none; true when it has one afterwards.
    bool Create();

    void SetUserID(u32 id) { userID = id; }
    u32 GetUserID() const { return userID; }
    void SetGame(Game *owner) { game = owner; }
    Game *GetGame() const { return game; }
    // A change is noted in the game, whose next scene sync checks this user.
    void SetSceneID(u32 id);
    u32 GetSceneID() const { return sceneID; }
    bool IsRemote() const { return (flags & kGamePlayerRemote) != 0; }
    // A remote user stays in the game's table but out of its update and render lists.
    void SetLocal(bool local);
    void EnableRendering(bool enable);
    // Null restores {0, 0, 1, 1}; no range check.
    void SetViewport(const f32 *rect);
    void SetClearMode(u8 mode) { clearMode = mode; }
    // Reorders the game's render list when the priority changes.
    void SetRenderPriority(u8 priority);

    // Object slots; each holds a reference. The cameras accept only objects with the
    // camera attribute (anything else stores null).
    void SetMainObject(Object *object);
    void SetMainCamera(Object *object);
    void SetActiveCamera(Object *object);
    void SetLocalSoundSourceObject(Object *object);
    Object *GetMainObject() const { return mainObject; }
    Object *GetMainCamera() const { return mainCamera; }
    Object *GetActiveCamera() const { return activeCamera; }
    Object *GetLocalSoundSourceObject() const { return localSoundSourceObject; }
    // The camera the user looks through: the active one, else the main one.
    Object *GetViewCamera() const { return activeCamera ? activeCamera : mainCamera; }
    // Never negative: a negative value is stored as 0.
    void SetLocalSoundSourceReferenceDistance(f32 distance);
    void SetLocalSoundSourceRolloffFactor(f32 factor);

    // Leaves the current scene for `newScene` (null: none), announcing the arrival to the
    // other local users there and calling the game's scene-changed callback.
    void SetScene(Scene *newScene);
    // Sends the scene arrival and departure events (true) or brings the scene's user set
    // in step with the users' scene IDs (false), checking every user of the game.
    void SyncSceneUsers(bool sendEvents) { SyncSceneUsers(sendEvents, nullptr); }
    // The same, checking only the users of `changedIDs` (every user when null): enough
    // when the scene's set matched every other user's scene ID at the last sync.
    void SyncSceneUsers(bool sendEvents, const Array<u32> *changedIDs);
    // The scene's user set changed since this user's last sync by other means than the
    // syncs (a scene cleared or loaded anew).
    bool IsSceneUserSetTouched() const;
    void NoteSceneUserSetSynced();
    // Makes the user's camera the scene's active camera before its view is drawn.
    void PrepareSceneCamera();
    bool StartScenePreloading(Scene *target, const Array<String> &additionalModels, u32 maxFilesPerFrame);
    // 0..1, -1 when no scene is being preloaded.
    f32 GetScenePreloadingStatus() const;
    void ClearObjectReferences(Object *object);

    // Environment variables, ordered by name (stored length first, then bytes). An empty
    // name names no variable: it finds none, makes none and removes none.
    // The variable of that name; null when the environment holds none.
    AIVariable *FindEnvironmentVariable(const String &variableName);
    // Inserts a nil value under a new name; null for an empty name or when that fails.
    AIVariable *GetEnvironmentVariable(const String &variableName);
    // Stores a deep copy; null when the name is empty or cannot be inserted.
    AIVariable *SetEnvironmentVariable(const String &variableName, const AIVariable &value);
    void RemoveEnvironmentVariable(const String &variableName);
    void RemoveEnvironmentVariableAt(u32 index);
    // A name holding '*' is a wildcard pattern (case-sensitive; '*' matches any run of
    // characters, none included): every variable it matches goes, in one pass over the
    // table. Any other name removes that variable.
    void RemoveEnvironmentVariables(const String &nameOrPattern);
    void ClearEnvironment();
    u32 GetEnvironmentVariableCount() const { return environmentVariables.keys.count; }
    const String &GetEnvironmentVariableNameAt(u32 index) const
    {
        return environmentVariables.keys.items[index];
    }
    AIVariable *GetEnvironmentVariableAt(u32 index) { return &environmentVariables.values.items[index]; }
    const AIVariable *GetEnvironmentVariableAt(u32 index) const
    {
        return &environmentVariables.values.items[index];
    }
    // Saves and loads through the host's callbacks and the platform storage.
    bool SaveEnvironment();
    bool LoadEnvironment(const String &environment);
    bool SaveEnvironmentVariable(const String &variableName);
    bool LoadEnvironmentVariable(const String &variableName);
    // Ends a background environment load or save once the platform storage is idle.
    void PollEnvironmentStatus();

    // The users that hear this user's microphone, each listed once, in the order they
    // were added; membership is answered in constant time, so a list of any length (a
    // peer's diffusion list frame holds up to 262,142) is built in linear time.
    bool AddUserToDiffusionList(u32 id);
    // The same for each of `count` users in turn; false when memory ran out.
    bool AddUsersToDiffusionList(const u32 *ids, u32 count);
    void RemoveUserFromDiffusionList(u32 id);
    void EmptyDiffusionList();
    bool IsInDiffusionList(u32 id) const { return diffusionSet.Contains(id); }
    // Makes room for `count` users in all; false when memory runs out.
    bool ReserveDiffusionList(u32 count);
    // Empties the list to be filled with `count` users again (keeping its memory when that
    // fits them).
    void ResetDiffusionList(u32 count);
    u32 GetDiffusionListCount() const { return diffusionList.count; }
    u32 GetDiffusionListAt(u32 index) const { return diffusionList.items[index]; }
    // Appends the voice the microphone diffusion has coded to `out` and takes it from the
    // stream, with its channel count and rate; false when no diffusion runs or nothing is
    // coded yet.
    bool ReadMicrophoneData(Buffer &out, u8 &channels, u16 &rate);

    AIController *GetAIController() const { return aiController; }
    HUDTree *GetHUDTree() const { return hudTree; }
    Scene *GetScene() const { return scene; }
    Scene *GetPreloadingScene() const { return preloadingScene; }

    u32 flags;
    u32 userID;
    u32 sceneID;
    u32 environmentStatus;
    s32 environmentSaveResult;
    s32 environmentLoadResult;
    String environmentName;
    String environmentTitle;
    String environmentDescription;
    // {left, bottom, width, height} in units of the render target.
    f32 viewport[4];
    u8 renderPriority;
    u8 clearMode;
    f32 localSoundSourceReferenceDistance;
    f32 localSoundSourceRolloffFactor;
    // A number a native plug-in keeps on the user; nothing in the engine reads it.
    f32 pluginNumber;
    // Read directly by the renderer and the kernel's render; changed only through the
    // operations above.
    HUDTree *hudTree;
    Scene *scene;
    Object *mainObject;
    Object *mainCamera;
    Object *activeCamera;

  private:
    friend class Game;
    typedef SortedHashTable<String, AIVariable, kMemAI> VariableTable;

    void NotifySceneEntered();
    void SyncWholeSceneUsers(bool sendEvents);
    // More arrivals than this enter the scene's set in one merge with the departures
    // (`arrivals` given as table positions, both sorted), not one insertion each.
    static constexpr u32 kArrivalsAddedOneByOne = 64;
    void MergeSceneUsers(Array<u32> &arrivals, const Array<u32> &departures);
    // Queues `handler` with the user ID `aboutID` for every active instance of the
    // target's AI that has the handler switched on; posted (delay 0) or sent now.
    void SendUserHandler(GamePlayer *target, const char *handler, u32 aboutID, bool post);
    bool CallEnvironmentCallback(bool save);
    static void ReplaceObject(Object *&slot, Object *object);

    Game *game;
    AIController *aiController;
    Scene *preloadingScene;
    VariableTable environmentVariables;
    Object *localSoundSourceObject;
    Array<u32> diffusionList;
    // The same users as diffusionList, for the membership test.
    U32Set diffusionSet;
    // Set by the game: the size of the scene's user set after the last sync, and whether
    // this sync checks every user.
    u32 syncedSceneUserCount;
    u8 sceneSyncWhole;
};
