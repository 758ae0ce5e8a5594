// Game users: creation and destruction of users, their IDs and the ordered lists the frame walks.
#include <algorithm>
#include <cstring>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/ArrayRoom.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// How far ahead a walk over many players asks the processor for the next ones.
constexpr u32 kPrefetchAhead = 8;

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
    // IDs removed and noted again leave their old places behind: the list is compacted
    // before they outnumber the IDs it holds.
    if (ids.count > 2 * noted.GetCount() + kCompactSlack)
        Compact();
    return true;
}

bool Game::UserIDList::Remove(u32 id)
{
    // Out of the set only: the list keeps the ID's place until Compact, so that many
    // removals cost no walk of the list each.
    return noted.Remove(id);
}

void Game::UserIDList::Compact()
{
    // An ID is kept at its first place while the set holds it: taking it out of the set on
    // the way drops its later places, and it goes back in once the list is done.
    u32 kept = 0;
    for (u32 i = 0; i < ids.count; ++i)
    {
        if (noted.Remove(ids.items[i]))
            ids.items[kept++] = ids.items[i];
    }
    ids.count = kept;
    // The set's slots held these IDs a moment ago: adding them back never grows it.
    for (u32 i = 0; i < kept; ++i)
        noted.Add(ids.items[i]);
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
    // A user of this ID that left and waits for its destruction goes first: its line comes
    // before this one's.
    EndPendingPlayer(userID);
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
    if (users.keys.count > departureRoom)
        GrowDepartureRoom();
    // A user of this ID that left since the last frame's events comes back: to the scripts
    // it never left, rather than arriving before it leaves.
    if (!leftUsers.Remove(userID))
        enteredUsers.Add(userID);
    Log::MessageF(kLogGame, "Created player %d", (int)userID);
    return user;
}

GamePlayer *Game::TakePlayerAt(u32 index)
{
    GamePlayer *user = users.values.items[index];
    const u32 userID = users.keys.items[index];
    bool wasRemote = false;
    if (user)
    {
        wasRemote = user->IsRemote();
        Object *mainObject = user->GetMainObject();
        if (mainObject)
            DestroyRuntimeObject(mainObject->GetID(), false, true);
        Object *mainCamera = user->GetMainCamera();
        if (mainCamera)
            DestroyRuntimeObject(mainCamera->GetID(), false, true);
        // What the objects' end ran may have changed the table: the entry is found again.
        if ((mainObject || mainCamera) && (!FindUser(userID, index) || users.values.items[index] != user))
            return nullptr;
        // Scripts' handles on the user name nothing from now on, even while a reference
        // elsewhere keeps it alive.
        if (aiEngine)
            aiEngine->ForgetHandle(user);
        leftUsers.Add(userID);
    }
    users.RemoveAt(index);
    NoteUserSceneChanged(userID);
    if (!wasRemote)
        DropFromUserLists(user);
    return user;
}

void Game::EndPlayer(GamePlayer *user, u32 userID)
{
    user->Release();
    CountUserVisits(1);
    Log::MessageF(kLogGame, "Destroyed player %d", (int)userID);
}

void Game::EndPendingPlayer(u32 userID)
{
    if (!pendingPlayerIDs.Remove(userID))
        return;
    // A user that leaves and comes back is rare: its place is looked for.
    for (u32 i = pendingPlayers.count; i-- > 0;)
    {
        GamePlayer *user = pendingPlayers.items[i];
        if (user->GetUserID() != userID)
            continue;
        pendingPlayers.RemoveAt(i);
        EndPlayer(user, userID);
        return;
    }
}

void Game::DestroyPlayer(u32 userID)
{
    u32 index;
    if (!FindUser(userID, index))
        return;
    if (GamePlayer *user = TakePlayerAt(index))
        EndPlayer(user, userID);
}

void Game::DestroyPlayerLater(u32 userID)
{
    u32 index;
    if (FindUser(userID, index))
        DestroyPlayerLaterAt(index);
}

void Game::DestroyPlayerLaterAt(u32 index)
{
    if (index >= users.keys.count)
        return;
    const u32 userID = users.keys.items[index];
    GamePlayer *user = TakePlayerAt(index);
    if (!user)
        return;
    ++departedSinceDestroy;
    // At most one user of an ID waits: one that left before was destroyed as this one came.
    if (!pendingPlayerIDs.Add(userID) || pendingPlayers.Add(user) == kNoIndex)
    {
        pendingPlayerIDs.Remove(userID);
        EndPlayer(user, userID);
    }
}

void Game::DestroyPlayersLater(const Array<u32> &userIDs, Array<u32> &rest)
{
    // The list's last ID is the first its link brought: the walk of the table starts there
    // and meets the others in the list's order, back to front.
    u32 next = userIDs.count;
    u32 from = 0;
    while (next > 0 && !FindUser(userIDs.items[next - 1], from))
        rest.Add(userIDs.items[--next]);
    const u32 total = users.keys.count;
    if (next == 0 || (total > departureMarks.capacity && !departureMarks.SetCapacity(total)))
    {
        while (next > 0)
            rest.Add(userIDs.items[--next]);
        return;
    }
    departureMarks.count = total;
    std::memset(departureMarks.items, 0, total);
    u32 leaving = 0;
    for (u32 i = from; i < total && next > 0; ++i)
    {
        // The players lie all over memory: each is asked of the processor a few ahead.
        if (i + kPrefetchAhead < total)
            __builtin_prefetch(users.values.items[i + kPrefetchAhead]);
        if (users.keys.items[i] != userIDs.items[next - 1])
            continue;
        --next;
        const GamePlayer *user = users.values.items[i];
        if (user && user->IsRemote() && !user->GetMainObject() && !user->GetMainCamera())
        {
            departureMarks.items[i] = 1;
            ++leaving;
        }
        else
            rest.Add(userIDs.items[next]);
    }
    while (next > 0)
        rest.Add(userIDs.items[--next]);
    if (leaving == 0)
        return;
    ReserveDepartures(leaving);
    CountUserVisits(total - from);
    // As one by one: the last in the table leaves first, and waits last for its destruction.
    Array<GamePlayer *> unkept;
    for (u32 i = total; i-- > from;)
    {
        if (!departureMarks.items[i])
            continue;
        GamePlayer *user = users.values.items[i];
        const u32 userID = users.keys.items[i];
        if (aiEngine)
            aiEngine->ForgetHandle(user);
        leftUsers.Add(userID);
        NoteUserSceneChanged(userID);
        if (!pendingPlayerIDs.Add(userID) || pendingPlayers.Add(user) == kNoIndex)
        {
            pendingPlayerIDs.Remove(userID);
            unkept.Add(user);
        }
    }
    users.RemoveFlagged(departureMarks.items);
    departureMarks.count = 0;
    departedSinceDestroy += leaving;
    // Without the memory to wait, a user is destroyed at once.
    for (u32 i = 0; i < unkept.count; ++i)
        EndPlayer(unkept.items[i], unkept.items[i]->GetUserID());
}

void Game::ReserveDepartures(u32 count)
{
    if (count > users.keys.count / 2)
        NoteSceneUsersStale();
    const u64 pending = u64(pendingPlayers.count) + count;
    const u64 left = u64(leftUsers.ids.count) + count;
    if (pending > 0xFFFFFFFFu || left > 0xFFFFFFFFu)
        return;
    if (pending > pendingPlayers.capacity)
        pendingPlayers.SetCapacity(u32(pending));
    if (left > leftUsers.ids.capacity)
        leftUsers.ids.SetCapacity(u32(left));
    pendingPlayerIDs.Reserve(pendingPlayerIDs.GetCount() + count);
    leftUsers.noted.Reserve(leftUsers.noted.GetCount() + count);
}

void Game::GrowDepartureRoom()
{
    const u64 room = u64(users.keys.count) * 2;
    if (room + pendingPlayers.count > 0xFFFFFFFFu || room + leftUsers.ids.count > 0xFFFFFFFFu)
        return;
    departureRoom = u32(room);
    ReserveWritten(pendingPlayers, u32(room) + pendingPlayers.count);
    ReserveWritten(leftUsers.ids, u32(room) + leftUsers.ids.count);
    // The sets write their slots as they grow.
    pendingPlayerIDs.Reserve(u32(room) + pendingPlayerIDs.GetCount());
    leftUsers.noted.Reserve(u32(room) + leftUsers.noted.GetCount());
}

u32 Game::DestroyPendingPlayers(u32 most)
{
    const bool departuresWereTheWork = departedSinceDestroy > most;
    departedSinceDestroy = 0;
    if (departuresWereTheWork)
        return pendingPlayers.count;
    // The last to leave first: no removal moves the users that stay.
    for (; most > 0 && pendingPlayers.count; --most)
    {
        GamePlayer *user = pendingPlayers.items[pendingPlayers.count - 1];
        const u32 userID = user->GetUserID();
        pendingPlayers.RemoveAt(pendingPlayers.count - 1);
        pendingPlayerIDs.Remove(userID);
        EndPlayer(user, userID);
    }
    return pendingPlayers.count;
}

void Game::DestroyAllPlayers()
{
    DestroyPendingPlayers(0xFFFFFFFFu);
    pendingPlayers.Clear(true);
    pendingPlayerIDs.Clear(true);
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
    // A user of the new ID that left and waits for its destruction goes first.
    EndPendingPlayer(newID);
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
    // An ID another user holds is refused before anything changes: the default user ID
    // would name that user otherwise.
    u32 index;
    if (FindUser(newID, index))
        return false;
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
