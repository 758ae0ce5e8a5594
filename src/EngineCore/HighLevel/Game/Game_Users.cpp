// Game users: creation and destruction of users, their IDs and the ordered lists the frame walks.
#include <algorithm>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Render order: higher priority first, then the lower user ID.
bool RendersBefore(const GamePlayer *a, const GamePlayer *b)
{
    if (a->renderPriority != b->renderPriority)
        return a->renderPriority > b->renderPriority;
    return a->GetUserID() < b->GetUserID();
}

// Insertion sort: the lists hold the local users, a handful, and are sorted already but
// for the one user that changed.
template <typename T, typename Before> void InsertionSort(T *items, u32 count, Before before)
{
    for (u32 i = 1; i < count; ++i)
    {
        const T item = items[i];
        u32 j = i;
        for (; j > 0 && before(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}
} // namespace

bool Game::FindUser(u32 userID, u32 &index) const
{
    // The index answers with one entry, found or not.
    CountUserVisits(1);
    return users.Find(userID, index);
}

bool Game::UserIDList::Add(u32 id)
{
    if (noted.Contains(id))
        return true;
    if (!noted.Add(id))
        return false;
    if (ids.Add(id) == kNoIndex)
    {
        noted.Remove(id);
        return false;
    }
    return true;
}

void Game::UserIDList::Clear()
{
    ids.Clear(false);
    noted.Clear(false);
}

GamePlayer *Game::GetPlayer(u32 userID) const
{
    u32 index;
    return FindUser(userID, index) ? users.values.items[index] : nullptr;
}

u32 Game::GetUserIndex(u32 userID) const
{
    u32 index;
    return users.Find(userID, index) ? index : kNoIndex;
}

GamePlayer *Game::CreatePlayer(u32 userID, u32 mainObjectID, u32 mainCameraID)
{
    u32 index;
    if (userID == GamePlayer::kNoUser)
    {
        // The first free value counting down from the number of users.
        userID = users.keys.count;
        while (userID > 0 && FindUser(userID, index))
            --userID;
    }
    if (FindUser(userID, index))
        return users.values.items[index];
    if (!users.AddKey(userID))
        return nullptr;
    GamePlayer *user = QEL_NEW(GamePlayer, kMemGeneral);
    if (!user)
    {
        users.Remove(userID);
        return nullptr;
    }
    users.SetValue(userID, user);
    user->SetUserID(userID);
    user->SetGame(this);
    RelistUser(user);
    NoteUserSceneChanged(userID);
    if (userID == defaultUserID)
    {
        for (u32 i = 0; user->GetAIController() && i < userAIModels.count; ++i)
            user->GetAIController()->AddInstance(userAIModels.items[i]);
        if (userMainObjectModel)
        {
            if (Object *object = CreateRuntimeObject(userMainObjectModel, mainObjectID))
                user->SetMainObject(object);
        }
        if (userMainCameraModel)
        {
            if (Object *object = CreateRuntimeObject(userMainCameraModel, mainCameraID))
                user->SetMainCamera(object);
        }
        CopyEnvironmentToPlayer(user);
    }
    CountUserVisits(1);
    enteredUsers.Add(userID);
    Log::MessageF(kLogGame, "Created player %d", (int)userID);
    return user;
}

void Game::DestroyPlayer(u32 userID)
{
    u32 index;
    if (!FindUser(userID, index))
        return;
    GamePlayer *user = users.values.items[index];
    bool wasRemote = false;
    if (user)
    {
        wasRemote = user->IsRemote();
        if (Object *object = user->GetMainObject())
            DestroyRuntimeObject(object->GetID(), false, true);
        if (Object *object = user->GetMainCamera())
            DestroyRuntimeObject(object->GetID(), false, true);
        // Scripts' handles on the user name nothing from now on, even while a reference
        // elsewhere keeps it alive.
        if (aiEngine)
            aiEngine->ForgetHandle(user);
        user->Release();
        CountUserVisits(1);
        leftUsers.Add(userID);
        Log::MessageF(kLogGame, "Destroyed player %d", (int)userID);
    }
    users.Remove(userID);
    NoteUserSceneChanged(userID);
    if (!wasRemote)
        DropFromUserLists(user);
}

void Game::DestroyAllPlayers()
{
    while (users.keys.count)
    {
        if (GamePlayer *user = users.values.items[0])
            user->SetScene(nullptr);
        const u32 before = users.keys.count;
        DestroyPlayer(users.keys.items[0]);
        if (users.keys.count == before)
            users.RemoveAt(0);
    }
    updateUsers.Clear(true);
    renderUsers.Clear(true);
    NoteSceneUsersStale();
}

void Game::RebuildUserLists()
{
    updateUsers.Clear(false);
    renderUsers.Clear(false);
    CountUserVisits(users.values.count);
    for (u32 i = 0; i < users.values.count; ++i)
    {
        GamePlayer *user = users.values.items[i];
        if (!user || user->IsRemote())
            continue;
        updateUsers.Add(user);
        renderUsers.Add(user);
    }
    InsertionSort(renderUsers.items, renderUsers.count, RendersBefore);
}

void Game::RelistUser(GamePlayer *user)
{
    CountUserVisits(updateUsers.count);
    updateUsers.Remove(user);
    renderUsers.Remove(user);
    if (GetPlayer(user->GetUserID()) == user && !user->IsRemote())
    {
        updateUsers.Add(user);
        renderUsers.Add(user);
    }
    SortUserLists();
}

void Game::DropFromUserLists(GamePlayer *user)
{
    CountUserVisits(updateUsers.count);
    // The user is released already: only its address is compared.
    updateUsers.Remove(user);
    renderUsers.Remove(user);
    SortUserLists();
}

void Game::SortUserLists()
{
    // The update list in table order, which a renamed user changed by moving to the end
    // of the table; every user of the list is in the table.
    struct Placed
    {
        u32 index;
        GamePlayer *user;
    };
    Array<Placed> placed;
    for (u32 i = 0; i < updateUsers.count; ++i)
        placed.Add({GetUserIndex(updateUsers.items[i]->GetUserID()), updateUsers.items[i]});
    InsertionSort(placed.items, placed.count,
                  [](const Placed &a, const Placed &b) { return a.index < b.index; });
    for (u32 i = 0; i < placed.count; ++i)
        updateUsers.items[i] = placed.items[i].user;
    InsertionSort(renderUsers.items, renderUsers.count, RendersBefore);
}

void Game::NoteUserSceneChanged(u32 userID)
{
    if (sceneUsersStale)
        return;
    // Past one entry per user (and a little), checking every user costs less than the
    // list: it is dropped for that, which also bounds it while no sync runs.
    const u32 kSlack = 64;
    if (sceneChangedUsers.ids.count >= users.keys.count + kSlack || !sceneChangedUsers.Add(userID))
    {
        sceneChangedUsers.Clear();
        sceneUsersStale = true;
    }
}

bool Game::IsSceneInUse(u32 sceneID) const
{
    for (u32 i = 0; i < updateUsers.count; ++i)
    {
        if (updateUsers.items[i]->GetSceneID() == sceneID)
            return true;
    }
    return false;
}

bool Game::MoveUser(u32 oldID, u32 newID)
{
    u32 index;
    if (!FindUser(oldID, index))
        return true;
    GamePlayer *user = users.values.items[index];
    if (!user || !users.Add(newID, user))
        return false;
    user->SetUserID(newID);
    users.Remove(oldID);
    NoteUserSceneChanged(oldID);
    NoteUserSceneChanged(newID);
    return true;
}

bool Game::ChangeUserID(u32 oldID, u32 newID)
{
    if (oldID == newID)
        return true;
    if (oldID == defaultUserID)
        defaultUserID = newID;
    GamePlayer *user = GetPlayer(oldID);
    if (!user)
        return true;
    if (!MoveUser(oldID, newID))
        return false;
    if (messageQueue)
        messageQueue->ReplaceUserID(oldID, newID);
    if (Scene *scene = user->GetScene())
    {
        scene->RemoveUser(oldID);
        scene->AddUser(newID);
    }
    Log::MessageF(kLogGame, "Changed default user ID from %#.8x to %#.8x", oldID, newID);
    return true;
}

bool Game::SetDefaultUserID(u32 newID)
{
    if (newID == defaultUserID)
        return true;
    const u32 oldID = defaultUserID;
    defaultUserID = newID;
    if (!GetPlayer(oldID))
        return true;
    if (!MoveUser(oldID, newID))
        return false;
    Log::MessageF(kLogGame, "Changed default user ID from %#.8x to %#.8x", oldID, newID);
    return true;
}
