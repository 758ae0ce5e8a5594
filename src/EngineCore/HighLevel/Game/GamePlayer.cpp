// GamePlayer: construction and destruction, objects and cameras, scene changes with their
// presence events, preloading, environment variables and the microphone diffusion list.
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/PlatformStorage.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// A background environment operation is awaited at most this long when its user goes.
const u32 kEnvironmentWaitSteps = 50;
// 50 steps of 10000 microseconds: a destroyed user waits about half a second at most.
const u32 kEnvironmentWaitStepMicroseconds = 10000;

// The storage's last error as a result, or `fallback` when it reports none.
s32 StorageResult(s32 fallback)
{
    // The storage's error is a single shared value, so it must be read before another operation
    // resets it.
    const s32 error = (s32)PlatformStorage::GetEnvironmentStorageError();
    return error != 0 ? error : fallback;
}
} // namespace

// A new user belongs to no game and no scene, and its viewport covers the whole screen. The
// constructor cannot report a failed allocation: the controller and the HUD tree may be null
// afterwards, which the methods using them allow for.
GamePlayer::GamePlayer()
    : flags(kGamePlayerRenderingEnabled), userID(kNoUser), sceneID(0), environmentStatus(kStatusReady),
      environmentSaveResult(kResultNone), environmentLoadResult(kResultNone),
      environmentName("Default"), viewport{0.0f, 0.0f, 1.0f, 1.0f}, renderPriority(127),
      clearMode(kClearModeDefault), localSoundSourceReferenceDistance(1.0f),
      localSoundSourceRolloffFactor(1.0f), pluginNumber(0.0f), hudTree(nullptr), scene(nullptr),
      mainObject(nullptr), mainCamera(nullptr), activeCamera(nullptr), game(nullptr), aiController(nullptr),
      preloadingScene(nullptr), localSoundSourceObject(nullptr), syncedSceneUserCount(0), sceneSyncWhole(1)
{
    aiController = QEL_NEW(AIController, kMemAI);
    // The controller points back to its user without owning it; the user deletes the controller in
    // its destructor.
    if (aiController)
        aiController->user = this;
    Create();
}

// Waits for background storage first, while the members are still whole, then lets go of the HUD,
// the objects, the controller and last the scene.
GamePlayer::~GamePlayer()
{
    // A background save or load may still use this user: wait for it, but not forever.
    for (u32 step = 0; environmentStatus == kStatusLoading || environmentStatus == kStatusSaving; ++step)
    {
        PollEnvironmentStatus();
        if (environmentStatus == kStatusReady)
            break;
        // Reached after 50 sleeps, as step counts from 0. The status is then forced to ready so
        // that the loop ends.
        if (step == kEnvironmentWaitSteps)
        {
            Log::WarningF(kLogGame, "Environment operation of user %d still running: not waited for",
                          (int)userID);
            environmentStatus = kStatusReady;
            break;
        }
        usleep(kEnvironmentWaitStepMicroseconds);
    }
    if (hudTree)
    {
        hudTree->Release();
        hudTree = nullptr;
    }
    userID = kNoUser;
    game = nullptr;
    // Passing null through the setters releases the reference held in each slot.
    SetActiveCamera(nullptr);
    SetMainCamera(nullptr);
    SetMainObject(nullptr);
    SetLocalSoundSourceObject(nullptr);
    EmptyDiffusionList();
    if (aiController)
    {
        aiController->RemoveAllInstances();
        QEL_DELETE(aiController);
        aiController = nullptr;
    }
    diffusionList.Clear(true);
    diffusionSet.Clear(true);
    environmentVariables.Clear(true);
    // A user destroyed without leaving its scene still lets go of the reference it took;
    // the scene's user set catches up at the next scene sync.
    if (scene)
    {
        // The member is cleared before the release, so nothing that runs during it can reach the
        // scene through this user.
        Scene *previous = scene;
        scene = nullptr;
        previous->Release();
    }
}

// Can be called again: an existing tree is kept, and a failed allocation is tried anew. The tree
// knows its user through ownerUser.
bool GamePlayer::Create()
{
    if (!hudTree)
    {
        hudTree = QEL_NEW(HUDTree, kMemHUD);
        if (hudTree)
            hudTree->ownerUser = this;
    }
    return hudTree != nullptr;
}

// Leaves early when the user already is what is asked for. For SetLocal(true) on a remote user,
// IsRemote() is true and !local is false, so they differ and the change goes ahead. The flag is
// changed before the game relists the user, so the game sees the new state.
void GamePlayer::SetLocal(bool local)
{
    if (IsRemote() == !local)
        return;
    if (local)
        flags &= ~kGamePlayerRemote;
    else
        flags |= kGamePlayerRemote;
    if (game)
    {
        game->RelistUser(this);
        // A user that turns local syncs its scene from now on, a set nobody may have kept
        // while it was remote.
        if (local && scene)
            game->NoteSceneUsersStale();
    }
}

// Changes only the ID and not the scene pointer: no scene is entered and no object moves. SetScene
// does the full change.
void GamePlayer::SetSceneID(u32 id)
{
    if (id == sceneID)
        return;
    sceneID = id;
    if (game)
    {
        game->NoteUserSceneChanged(userID);
        // A local user's set is judged by its own scene ID: every user is checked anew.
        if (!IsRemote())
            game->NoteSceneUsersStale();
    }
}

void GamePlayer::EnableRendering(bool enable)
{
    if (enable)
        flags |= kGamePlayerRenderingEnabled;
    else
        flags &= ~kGamePlayerRenderingEnabled;
}

// Null stands for the whole screen. The values are taken as {left, bottom, width, height} and are
// not clamped.
void GamePlayer::SetViewport(const f32 *rect)
{
    static const f32 kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (!rect)
        rect = kWhole;
    for (u32 i = 0; i < 4; ++i)
        viewport[i] = rect[i];
}

// The game's user lists are sorted again only when the priority really changes.
void GamePlayer::SetRenderPriority(u8 priority)
{
    if (priority == renderPriority)
        return;
    renderPriority = priority;
    if (game)
        game->SortUserLists();
}

void GamePlayer::ReplaceObject(Object *&slot, Object *object)
{
    ReplaceReference(slot, object);
}

// The slot holds a reference on the object. Setting the same object again returns early, so the
// reference count stays as it was.
void GamePlayer::SetMainObject(Object *object)
{
    if (object == mainObject)
        return;
    ReplaceObject(mainObject, object);
    if (object)
        object->flags |= Object::kFlagUserObject;
}

void GamePlayer::SetMainCamera(Object *object)
{
    if (object == mainCamera)
        return;
    // An object that is no camera is treated as null, so passing one clears the current main
    // camera instead of keeping it.
    if (object && !object->HasAttributes(Object::kAttributeCamera))
        object = nullptr;
    ReplaceObject(mainCamera, object);
    if (object)
        object->flags |= Object::kFlagUserObject;
}

void GamePlayer::SetActiveCamera(Object *object)
{
    if (object == activeCamera)
        return;
    // The same rule as for the main camera: a non-camera clears the slot.
    if (object && !object->HasAttributes(Object::kAttributeCamera))
        object = nullptr;
    ReplaceObject(activeCamera, object);
    if (object)
        object->state |= Object::kStateActive;
}

void GamePlayer::SetLocalSoundSourceObject(Object *object)
{
    if (object != localSoundSourceObject)
        ReplaceObject(localSoundSourceObject, object);
}

// Negative distances become 0: -2 is stored as 0, and 3 stays 3.
void GamePlayer::SetLocalSoundSourceReferenceDistance(f32 distance)
{
    localSoundSourceReferenceDistance = distance < 0.0f ? 0.0f : distance;
}

void GamePlayer::SetLocalSoundSourceRolloffFactor(f32 factor)
{
    localSoundSourceRolloffFactor = factor < 0.0f ? 0.0f : factor;
}

// Moves the user in three stages: it leaves the old scene with its objects, enters the new one,
// then tells the game and the other users. The later stages read scene and sceneID, so both must
// be set before them. A null scene only leaves.
void GamePlayer::SetScene(Scene *newScene)
{
    // Forgotten before the early return, so asking for the scene the user is already in ends the
    // tracking of a preload too.
    preloadingScene = nullptr;
    if (newScene == scene)
        return;
    // Both may belong to the scene being left, so their references are dropped before the scene
    // is.
    SetActiveCamera(nullptr);
    SetLocalSoundSourceObject(nullptr);
    if (Scene *previous = scene)
    {
        // The ID is saved and the members are cleared first, so this user no longer stands in the
        // old scene when the game is asked whether anybody still uses it.
        const u32 previousID = previous->GetID();
        scene = nullptr;
        sceneID = 0;
        if (mainObject)
            previous->RemoveObject(mainObject, true);
        if (mainCamera)
            previous->RemoveObject(mainCamera, true);
        // Objects stay active while another user is still in the scene. Without a game there is
        // nobody else to ask about, and they are deactivated.
        if (!game || !game->IsSceneInUse(previousID))
            previous->DeactivateAllObjects();
        // Comes last because the scene may be destroyed with this reference.
        previous->Release();
    }
    scene = newScene;
    if (newScene)
    {
        newScene->AddRef();
        if (mainObject)
        {
            newScene->AddObject(mainObject);
            mainObject->state |= Object::kStateActive;
        }
        // A main camera goes with the user and becomes the scene's active one. Without it the user
        // takes over the camera that is active in the scene.
        if (mainCamera)
        {
            newScene->AddObject(mainCamera);
            newScene->SetActiveCamera(mainCamera);
        }
        else
        {
            SetActiveCamera(newScene->GetActiveCamera());
        }
        sceneID = newScene->GetID();
    }
    else
    {
        sceneID = 0;
    }
    if (game)
    {
        // The users of the scene left behind learn of the departure at the next sync; the
        // entered scene's set is rebuilt below from the whole table.
        game->NoteUserSceneChanged(userID);
        game->NoteSceneUsersStale();
    }
    // Needs the new sceneID, by which it finds the users to list. It does nothing when the user
    // has just left for no scene.
    NotifySceneEntered();
    // Last of all, so the callback finds the change complete. It is called for a change to no
    // scene as well.
    if (game && game->GetUserSceneChangedCallback())
        game->GetUserSceneChangedCallback()(this, game->GetUserSceneChangedCallbackUser());
}

// Rebuilds the scene's user set from the game's table and tells the local users already there. If
// user 3 enters a scene where local user 1 and remote user 2 stand, the set becomes {1, 2, 3} and
// only user 1 gets the event about 3.
void GamePlayer::NotifySceneEntered()
{
    if (!game || !scene)
        return;
    scene->RemoveAllUsers();
    game->CountUserVisits(game->GetUserCount());
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        GamePlayer *user = game->GetUserAt(i);
        if (!user || user->sceneID != sceneID)
            continue;
        scene->AddUser(user->userID);
        // Posted, not sent, so the others' handlers do not run in the middle of the scene change.
        if (user != this && !user->IsRemote())
            SendUserHandler(user, "onUserEnterScene", userID, true);
    }
}

// Goes to each active model instance of the target whose model has the handler enabled. Without a
// queue or a controller nothing happens. The count is read again on each pass, since a handler run
// by SendMessage may change the instances.
void GamePlayer::SendUserHandler(GamePlayer *target, const char *handler, u32 aboutID, bool post)
{
    MessageQueue *queue = game ? game->GetMessageQueue() : nullptr;
    AIController *controller = target->aiController;
    for (u32 i = 0; queue && controller && i < controller->GetInstanceCount(); ++i)
    {
        AIModelInstance *instance = controller->GetInstance(i);
        if (!instance->IsActive() || !instance->model || !instance->model->HasEnabledHandler(handler))
            continue;
        // A copy of its own, so the name stays valid while a sent message runs its handlers.
        const String modelName = instance->model->GetModelName();
        // The handler's name goes first and the user ID second. Both are pushed anew for every
        // message.
        queue->PushStringArgument(handler);
        queue->PushNumberArgument((f32)aboutID);
        if (post)
            queue->PostMessage(target, modelName.GetBuffer(), MessageQueue::kKindUserEvent, 0.0f);
        else
            queue->SendMessage(target, modelName.GetBuffer(), MessageQueue::kKindUserEvent);
    }
}

// Compares the scene's set with the game's table. With sendEvents only the handlers run and the
// set stays as it is; without it only the set changes. To have both, the call with events must
// come first, because updating the set removes the differences that the events report.
void GamePlayer::SyncSceneUsers(bool sendEvents, const Array<u32> *changedIDs)
{
    if (!game || !scene)
        return;
    // Null means that the changed users are not known, so everybody is checked.
    if (!changedIDs)
        return SyncWholeSceneUsers(sendEvents);
    game->CountUserVisits(changedIDs->count);
    // The users that arrive by their place in the table, those that leave by ascending
    // ID, as the walks of SyncWholeSceneUsers meet them.
    Array<u32> arrivals;
    Array<u32> departures;
    for (u32 i = 0; i < changedIDs->count; ++i)
    {
        const u32 id = changedIDs->items[i];
        const u32 position = game->GetUserIndex(id);
        const GamePlayer *user = position != kNoIndex ? game->GetUserAt(position) : nullptr;
        // A user who is here but not listed has arrived; one who is listed but not here, or gone
        // from the game, has left. The other two cases need nothing.
        const bool here = user && user->sceneID == sceneID;
        const bool listed = scene->HasUser(id);
        if (here && !listed)
            arrivals.Add(position);
        else if (!here && listed)
            departures.Add(id);
    }
    std::sort(arrivals.items, arrivals.items + arrivals.count);
    std::sort(departures.items, departures.items + departures.count);
    // Many arrivals are merged in one pass instead of being inserted singly. Only the silent call
    // can do this, as events have to go out user by user.
    if (!sendEvents && arrivals.count > kArrivalsAddedOneByOne)
        return MergeSceneUsers(arrivals, departures);
    for (u32 i = 0; i < arrivals.count; ++i)
    {
        // Arrivals hold table positions and are turned into IDs here, while departures already
        // hold IDs.
        const u32 id = game->GetUserAt(arrivals.items[i])->userID;
        if (!sendEvents)
            scene->AddUser(id);
        else if (id != userID)
            SendUserHandler(this, "onUserEnterScene", id, false);
    }
    for (u32 i = 0; i < departures.count; ++i)
    {
        const u32 id = departures.items[i];
        if (!sendEvents)
            scene->RemoveUser(id);
        else if (id != userID)
            SendUserHandler(this, "onUserLeaveScene", id, false);
    }
}

// With the set {2, 5, 9}, arrivals 3 and 7 and departure 5, the pass keeps 2, skips 5, puts 3 and
// 7 before 9 and ends with {2, 3, 7, 9}.
void GamePlayer::MergeSceneUsers(Array<u32> &arrivals, const Array<u32> &departures)
{
    // The set holds its IDs in ascending order: the new set is merged in one pass and
    // entered anew in order, each ID appended.
    for (u32 i = 0; i < arrivals.count; ++i)
        arrivals.items[i] = game->GetUserAt(arrivals.items[i])->userID;
    // The positions have just been replaced by IDs, whose order can differ from that of the table,
    // so they are sorted again.
    std::sort(arrivals.items, arrivals.items + arrivals.count);
    Array<u32> merged;
    u32 next = 0;
    u32 gone = 0;
    for (u32 i = 0; i < scene->GetUserCount(); ++i)
    {
        const u32 id = scene->GetUserAt(i);
        // Both lists ascend, so the index only moves forward and each departure is looked at once.
        while (gone < departures.count && departures.items[gone] < id)
            ++gone;
        if (gone < departures.count && departures.items[gone] == id)
            continue;
        while (next < arrivals.count && arrivals.items[next] < id)
            merged.Add(arrivals.items[next++]);
        merged.Add(id);
    }
    // Arrivals with IDs above the last one in the set are still left over here; with an empty set
    // that is all of them.
    while (next < arrivals.count)
        merged.Add(arrivals.items[next++]);
    scene->RemoveAllUsers();
    for (u32 i = 0; i < merged.count; ++i)
        scene->AddUser(merged.items[i]);
}

// First walks the table for users missing from the set, then the set for users who are no longer
// in the scene. The caller has checked game and scene.
void GamePlayer::SyncWholeSceneUsers(bool sendEvents)
{
    game->CountUserVisits(game->GetUserCount() + scene->GetUserCount());
    for (u32 i = 0; i < game->GetUserCount(); ++i)
    {
        GamePlayer *user = game->GetUserAt(i);
        if (!user || user->sceneID != sceneID || scene->HasUser(user->userID))
            continue;
        if (!sendEvents)
            scene->AddUser(user->userID);
        else if (user != this)
            SendUserHandler(this, "onUserEnterScene", user->userID, false);
    }
    for (u32 i = 0; i < scene->GetUserCount();)
    {
        const u32 id = scene->GetUserAt(i);
        GamePlayer *user = game->GetPlayer(id);
        if (user && user->sceneID == sceneID)
        {
            ++i;
            continue;
        }
        if (sendEvents)
        {
            if (id != userID)
                SendUserHandler(this, "onUserLeaveScene", id, false);
            // With events the set is left alone, so the walk has to step on by itself.
            ++i;
        }
        else
        {
            // The set shrinks: the same position holds the next ID.
            scene->RemoveUser(id);
        }
    }
}

// Judged by the number of users alone: 5 at the last sync and 4 now means that the set was changed
// since.
bool GamePlayer::IsSceneUserSetTouched() const
{
    return scene && scene->GetUserCount() != syncedSceneUserCount;
}

void GamePlayer::NoteSceneUserSetSynced()
{
    syncedSceneUserCount = scene ? scene->GetUserCount() : 0;
}

// Only a local user steers its scene's camera. Without a view camera the scene keeps the one it
// has.
void GamePlayer::PrepareSceneCamera()
{
    if (IsRemote() || !scene)
        return;
    if (Object *camera = GetViewCamera())
        scene->SetActiveCamera(camera);
}

// True at once when this scene is already being preloaded, false when it is the user's current
// scene. Any other target first stops the running preload. A null target therefore cancels the
// preload and returns false, which is no error in that case.
bool GamePlayer::StartScenePreloading(Scene *target, const Array<String> &additionalModels,
                                      u32 maxFilesPerFrame)
{
    if (target && target == preloadingScene)
        return true;
    if (target == scene)
        return false;
    if (preloadingScene)
        preloadingScene->StopPreload(true);
    preloadingScene = target;
    if (!target)
        return false;
    return target->Preload(additionalModels, maxFilesPerFrame);
}

// -1 means that nothing is being preloaded, which keeps it apart from a progress of 0.
f32 GamePlayer::GetScenePreloadingStatus() const
{
    return preloadingScene ? preloadingScene->GetPreloadProgress() : -1.0f;
}

void GamePlayer::ClearObjectReferences(Object *object)
{
    if (aiController)
        aiController->ClearObjectReferences(object);
    // The main camera can carry a controller of its own, which may refer to the object as well.
    if (mainCamera && (mainCamera->flags & Object::kFlagHasAIController) && AIController::Of(mainCamera))
        AIController::Of(mainCamera)->ClearObjectReferences(object);
}

// Looks up without creating anything. The pointer leads into the table's value array, so it should
// not be kept across adding or removing variables.
AIVariable *GamePlayer::FindEnvironmentVariable(const String &variableName)
{
    u32 index;
    return !variableName.IsEmpty() && environmentVariables.Find(variableName, index)
               ? &environmentVariables.values.items[index]
               : nullptr;
}

AIVariable *GamePlayer::GetEnvironmentVariable(const String &variableName)
{
    // An empty name names nothing: no variable is made under it.
    if (variableName.IsEmpty())
        return nullptr;
    u32 index;
    if (!environmentVariables.Find(variableName, index))
    {
        // The key is looked up again after being added, because its place in the table is not
        // known before.
        if (!environmentVariables.AddKey(variableName) || !environmentVariables.Find(variableName, index))
            return nullptr;
    }
    return &environmentVariables.values.items[index];
}

AIVariable *GamePlayer::SetEnvironmentVariable(const String &variableName, const AIVariable &value)
{
    AIVariable *stored = GetEnvironmentVariable(variableName);
    if (!stored)
        return nullptr;
    stored->Copy(value);
    return stored;
}

void GamePlayer::RemoveEnvironmentVariable(const String &variableName)
{
    u32 index;
    if (!variableName.IsEmpty() && environmentVariables.Find(variableName, index))
        environmentVariables.RemoveAt(index);
}

void GamePlayer::RemoveEnvironmentVariableAt(u32 index)
{
    environmentVariables.RemoveAt(index);
}

// A name without '*' removes that one variable; otherwise every name matching the pattern goes.
// Matches are flagged first and removed together, which spares moving the rest of the table for
// each one.
void GamePlayer::RemoveEnvironmentVariables(const String &nameOrPattern)
{
    const char *pattern = nameOrPattern.GetBuffer();
    if (!std::strchr(pattern, '*'))
    {
        RemoveEnvironmentVariable(nameOrPattern);
        return;
    }
    const u32 count = environmentVariables.keys.count;
    // This local array hides the user's own flags member for the rest of the method.
    Array<u8, kMemAI> flags;
    if (!flags.SetCapacity(count))
    {
        // Without room for the flags, one by one: slower, same result.
        for (u32 i = 0; i < environmentVariables.keys.count;)
        {
            if (environmentVariables.keys.items[i].MatchWildcard(pattern, 0, true))
                environmentVariables.RemoveAt(i);
            else
                ++i;
        }
        return;
    }
    bool any = false;
    for (u32 i = 0; i < count; ++i)
    {
        const bool match = environmentVariables.keys.items[i].MatchWildcard(pattern, 0, true);
        flags.Add(match ? 1 : 0);
        any = any || match;
    }
    if (!any)
        return;
    // Keys and values are parallel arrays and must be thinned with the same flags, or names would
    // end up with other variables' values. For the keys a1, b, a2 and the pattern "a*" the flags
    // are 1, 0, 1, and b keeps its value.
    environmentVariables.keys.RemoveFlagged(flags.items);
    environmentVariables.values.RemoveFlagged(flags.items);
}

void GamePlayer::ClearEnvironment()
{
    environmentVariables.Clear(false);
}

// Shared by saving and loading. The callers have checked the game and the callback. False means
// that the operation was refused or failed; true means that it is done or still running in the
// background, which environmentStatus tells apart.
bool GamePlayer::CallEnvironmentCallback(bool save)
{
    Game::EnvironmentCallback callback = save ? game->saveEnvironmentCallback : game->loadEnvironmentCallback;
    void *user = save ? game->saveEnvironmentCallbackUser : game->loadEnvironmentCallbackUser;
    // One operation at a time: while the storage is busy the call is refused, and the status and
    // result of the earlier operation stay untouched.
    if (PlatformStorage::IsEnvironmentStorageBusy())
        return false;
    // Clears what an earlier operation left, so an error read afterwards belongs to this one.
    PlatformStorage::ResetEnvironmentStorageError();
    s32 &result = save ? environmentSaveResult : environmentLoadResult;
    if (!callback(this, &environmentName, user))
    {
        environmentStatus = kStatusReady;
        result = StorageResult(kResultFailure);
        return false;
    }
    // Storage that is busy after the callback is working in the background. The result stays open
    // until PollEnvironmentStatus finds it finished.
    if (PlatformStorage::IsEnvironmentStorageBusy())
    {
        environmentStatus = save ? kStatusSaving : kStatusLoading;
        result = kResultNone;
        return true;
    }
    environmentStatus = kStatusReady;
    result = save ? kResultSuccess : StorageResult(kResultSuccess);
    return true;
}

bool GamePlayer::SaveEnvironment()
{
    if (!game || !game->saveEnvironmentCallback)
        return false;
    return CallEnvironmentCallback(true);
}

bool GamePlayer::LoadEnvironment(const String &environment)
{
    // The name is kept even when no callback can load it, and later saves go under it.
    environmentName = environment;
    if (!game || !game->loadEnvironmentCallback)
        return false;
    return CallEnvironmentCallback(false);
}

// Single variables go straight to the callback: neither the status nor the stored results change.
bool GamePlayer::SaveEnvironmentVariable(const String &variableName)
{
    if (!game || !game->saveEnvironmentVariableCallback)
        return false;
    return game->saveEnvironmentVariableCallback(this, &environmentName, &variableName,
                                                 game->saveEnvironmentVariableCallbackUser);
}

bool GamePlayer::LoadEnvironmentVariable(const String &variableName)
{
    if (!game || !game->loadEnvironmentVariableCallback)
        return false;
    return game->loadEnvironmentVariableCallback(this, &environmentName, &variableName,
                                                 game->loadEnvironmentVariableCallbackUser);
}

// Closes a background operation once the storage is no longer busy. Until then, or when none is
// running, it changes nothing, so it can be called repeatedly, as the destructor does.
void GamePlayer::PollEnvironmentStatus()
{
    if (environmentStatus != kStatusLoading && environmentStatus != kStatusSaving)
        return;
    if (PlatformStorage::IsEnvironmentStorageBusy())
        return;
    if (environmentStatus == kStatusLoading)
        environmentLoadResult = StorageResult(kResultFailure);
    else
        environmentSaveResult = StorageResult(kResultFailure);
    environmentStatus = kStatusReady;
}

// The set answers membership quickly and the list holds the IDs in order; both must contain the
// same users. An ID already present is a success that does not mark the list as changed.
bool GamePlayer::AddUserToDiffusionList(u32 id)
{
    const u32 before = diffusionSet.GetCount();
    if (!diffusionSet.Add(id))
        return false;
    // Add succeeds for a known ID too, so only the count tells whether it was new.
    if (diffusionSet.GetCount() == before)
        return true;
    if (diffusionList.Add(id) == kNoIndex)
    {
        // The list could not grow, so the set gives the ID back and the two stay equal.
        diffusionSet.Remove(id);
        return false;
    }
    flags |= kGamePlayerDiffusionChanged;
    return true;
}

// Stops at the first ID that cannot be added; those before it stay in the list.
bool GamePlayer::AddUsersToDiffusionList(const u32 *ids, u32 count)
{
    // Each membership test waits on a slot far from the last: the slots of the users a few
    // ahead are fetched meanwhile.
    constexpr u32 kAhead = 16;
    for (u32 i = 0; i < count; ++i)
    {
        // The bound keeps the look-ahead inside the array: with 20 IDs only the first four passes
        // fetch ahead.
        if (i + kAhead < count)
            diffusionSet.Prefetch(ids[i + kAhead]);
        if (!AddUserToDiffusionList(ids[i]))
            return false;
    }
    return true;
}

void GamePlayer::RemoveUserFromDiffusionList(u32 id)
{
    // The set is asked first, so an unknown ID costs no search through the list and marks no
    // change.
    if (!diffusionSet.Remove(id))
        return;
    diffusionList.Remove(id);
    flags |= kGamePlayerDiffusionChanged;
}

void GamePlayer::EmptyDiffusionList()
{
    if (diffusionList.count == 0)
        return;
    diffusionList.Clear(true);
    diffusionSet.Clear(true);
    flags |= kGamePlayerDiffusionChanged;
}

// Empties the list before count new IDs come. With a capacity of 1000 the memory is kept for
// counts from 250 to 1000; 249 is too small, as 249 * 4 is 996, and 1001 does not fit.
void GamePlayer::ResetDiffusionList(u32 count)
{
    // A list that a peer sends again and again keeps its memory; one much shorter than the
    // last gives it back.
    const bool keep = count <= diffusionList.capacity && (u64)count * 4 >= diffusionList.capacity;
    // An empty list that is emptied again is no change.
    if (diffusionList.count)
        flags |= kGamePlayerDiffusionChanged;
    diffusionList.Clear(!keep);
    diffusionSet.Clear(!keep);
}

bool GamePlayer::ReserveDiffusionList(u32 count)
{
    // The list's own growth adds a fixed step past 1024 items: a long list is sized by the
    // caller, who knows how long it gets.
    return (count <= diffusionList.capacity || diffusionList.SetCapacity(count)) &&
           diffusionSet.Reserve(count);
}

// Moves everything recorded so far to the end of the buffer. False means that nothing diffuses,
// nothing was recorded or the buffer could not take it. Without recorded data the channels and
// rate are left as they were.
bool GamePlayer::ReadMicrophoneData(Buffer &out, u8 &channels, u16 &rate)
{
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    if (!sound || !sound->IsMicrophoneDiffusing())
        return false;
    sound->LockMicrophoneBuffer();
    Buffer &recorded = sound->GetMicrophoneBuffer();
    bool result = false;
    if (recorded.GetSize() != 0)
    {
        result = out.Append(recorded.GetSize(), recorded.GetData());
        channels = (u8)sound->GetMicrophoneChannelCount();
        rate = (u16)sound->GetMicrophoneBufferRate();
    }
    // Cleared under the same lock as the copy, so no sound recorded in between is lost and none is
    // read twice.
    sound->ClearMicrophoneBuffer();
    sound->UnlockMicrophoneBuffer();
    return result;
}
