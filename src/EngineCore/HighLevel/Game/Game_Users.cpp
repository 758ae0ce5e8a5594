// Game users: creation and destruction of users, their IDs and the ordered lists the frame walks.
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
} // namespace

bool Game::FindUser(u32 userID, u32 &index) const
{
    const bool found = users.Find(userID, index);
    CountUserVisits(found ? index + 1 : users.keys.count);
    return found;
}

GamePlayer *Game::GetPlayer(u32 userID) const
{
    u32 index;
    return FindUser(userID, index) ? users.values.items[index] : nullptr;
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
    CountUserVisits(users.keys.count);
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
    RebuildUserLists();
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
    CountUserVisits(enteredUsers.keys.count);
    enteredUsers.Add(userID, userID);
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
        CountUserVisits(leftUsers.keys.count);
        leftUsers.Add(userID, userID);
        Log::MessageF(kLogGame, "Destroyed player %d", (int)userID);
    }
    CountUserVisits(index + 1);
    users.Remove(userID);
    if (!wasRemote)
        RebuildUserLists();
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
    // Insertion sort: a handful of users.
    for (u32 i = 1; i < renderUsers.count; ++i)
    {
        GamePlayer *user = renderUsers.items[i];
        u32 j = i;
        for (; j > 0 && RendersBefore(user, renderUsers.items[j - 1]); --j)
            renderUsers.items[j] = renderUsers.items[j - 1];
        renderUsers.items[j] = user;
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

bool Game::ChangeUserID(u32 oldID, u32 newID)
{
    if (oldID == newID)
        return true;
    if (oldID == defaultUserID)
        defaultUserID = newID;
    u32 index;
    if (!FindUser(oldID, index))
        return true;
    GamePlayer *user = users.values.items[index];
    if (!user || !users.Add(newID, user))
        return false;
    user->SetUserID(newID);
    users.Remove(oldID);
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
    u32 index;
    if (!FindUser(oldID, index))
        return true;
    GamePlayer *user = users.values.items[index];
    if (!user || !users.Add(newID, user))
        return false;
    user->SetUserID(newID);
    users.Remove(oldID);
    Log::MessageF(kLogGame, "Changed default user ID from %#.8x to %#.8x", oldID, newID);
    return true;
}
