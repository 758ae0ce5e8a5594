// A scene with the layers above the world installed: an object's AI controller puts it in
// the scene's AI set, and a paused scene parks the current game's messages for its objects
// and gives them back when it resumes or keeps them through a clear.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"

namespace
{
// Runs a scene together with a Game and its MessageQueue and follows messages from the queue into
// the scene's parked buffer and back. Parking needs three things in order: the game set as
// current, the scene paused, and an update made while the queue is not flushing. Resuming posts
// the parked messages back as delayed ones, while clearing the scene keeps them parked. The last
// test leaves messages aside and follows one object in and out of the scene's AI set. Each test
// that sets a current game unsets it before releasing it.
const Vector3 kUpdateOrigin = {0.0f, 0.0f, 0.0f};
// The kinds the tests watch: effects (updates) and colliders (activation).
const u32 kWatched = Object::kAttributeSfx | Object::kAttributeCollider;

// Looks at one bit of the state word, so other state bits do not affect the answer.
bool IsActive(const Object *object)
{
    return (object->state & Object::kStateActive) != 0;
}

class SceneUpdateTest : public SceneFixture
{
  protected:
    // The base has to run first, as it sets up what Trace works on. Tracing both kinds lets a test
    // see that a paused scene neither updates nor activates them.
    void SetUp() override
    {
        SceneFixture::SetUp();
        Trace({Object::kKindSfx, Object::kKindCollider});
    }

    // Passed as frame++, so that each update gets a number not used before.
    u32 frame = 1;
};

class SceneTest : public SceneFixture
{
};
} // namespace

TEST_F(SceneUpdateTest, APausedSceneParksObjectMessagesUntilItResumes)
{
    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    // The scene reaches the queue through the current game, so this has to precede the first
    // paused update.
    GameContext::Get().SetCurrentGame(game);
    MessageQueue *queue = game->GetMessageQueue();
    // Targets in no scene, named by their IDs 0 to 4.
    Object targets[5];
    for (u32 id = 0; id < 5; ++id)
        targets[id].SetID(id);
    auto send = [queue, &targets](u32 id, u32 kind, f32 delay)
    {
        // Kinds from 16 up get no target. That keeps the call with ID 9 from indexing past the
        // five targets, as only the chosen branch is evaluated.
        const void *target = kind < 16 ? &targets[id] : nullptr;
        queue->PushStringArgument("onHit");
        // A negative delay selects immediate sending, and zero or more posts a delayed message.
        if (delay < 0.0f)
            queue->SendMessage(target, "Guard", kind);
        else
            queue->PostMessage(target, "Guard", kind, delay);
    };
    send(1, MessageQueue::kKindObjectEvent, 0.5f);
    send(2, MessageQueue::kKindObjectStateChange, 0.2f);
    send(3, MessageQueue::kKindObjectEvent, -1.0f);
    send(9, MessageQueue::kKindUserEvent, -1.0f);
    Object *object = Place(kWatched, kUpdateOrigin);
    // With the bit cleared beforehand, an activation pass during the paused update would show up
    // by setting it again.
    object->state &= ~Object::kStateActive;
    trace.lines.clear();

    scene->SetPaused(true);
    // Pausing twice must count as once: a single SetPaused(false) below ends the pause.
    scene->SetPaused(true);
    scene->Update(0.1f, frame++);
    // Messages 1 and 2 were the delayed ones, and both have moved to the scene.
    EXPECT_EQ(queue->GetDelayedMessageCount(), 0u);
    EXPECT_FALSE(IsActive(object)) << "a paused scene runs only its music";
    EXPECT_TRUE(trace.lines.empty());
    const u32 userRecord = queue->GetRecords().GetSize();
    EXPECT_GT(userRecord, 0u) << "user messages stay";

    // Parking happens on the first paused update only.
    send(4, MessageQueue::kKindObjectEvent, 0.1f);
    scene->Update(0.1f, frame++);
    EXPECT_EQ(queue->GetDelayedMessageCount(), 1u);

    scene->SetPaused(false);
    EXPECT_EQ(scene->GetParkedMessages().GetSize(), 0u);
    // Four are the parked 1, 2 and 3 plus 4, which was posted after parking. Message 3 was sent
    // without delay, yet it also comes back through the delayed list.
    EXPECT_EQ(queue->GetDelayedMessageCount(), 4u);
    // Removes the user message, so that the records read below are only those that fall due now.
    queue->GetRecords().Empty(false);
    // One second exceeds the longest delay of 0.5, so all four fall due in one step: 3 at once, 4
    // at 0.1, 2 at 0.2 and 1 at 0.5.
    queue->AdvanceDelayed(1.0f);
    std::vector<u32> ids;
    const Buffer &due = queue->GetRecords();
    // Object records hold the scene ID, then the object ID.
    for (u32 at = 0; at + 11 <= due.GetSize();)
    {
        // The ID takes bytes 7 to 10 of a record, hence the 11 in the loop condition. It is copied
        // out because its address need not be aligned.
        u32 id;
        std::memcpy(&id, due.GetData() + at + 7, sizeof(id));
        ids.push_back(id);
        // A record starts with its length in two bytes, low byte first, not counting those two.
        // Bytes 0x20 0x00 would move on by 34.
        at += 2 + (due.GetData()[at] | (due.GetData()[at + 1] << 8));
    }
    EXPECT_EQ(ids, (std::vector<u32>{3, 4, 2, 1})) << "parked records come back in due-time order";

    GameContext::Get().SetCurrentGame(nullptr);
    game->Release();
}

TEST_F(SceneUpdateTest, ParkingWaitsWhileTheQueueIsFlushing)
{
    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    MessageQueue *queue = game->GetMessageQueue();
    Object first;
    Object second;
    first.SetID(1);
    second.SetID(2);
    queue->PushStringArgument("onHit");
    queue->SendMessage(&first, "Guard", MessageQueue::kKindObjectEvent);
    Buffer parked;
    // Starts as true, so the false expected below also proves that the hook ran.
    bool extracted = true;
    queue->SetHook(
        [](MessageQueue *q, u32, void *user)
        {
            Buffer out;
            *static_cast<bool *>(user) = q->ExtractObjectMessages(out);
            return 0;
        },
        &extracted);
    queue->Flush();
    EXPECT_FALSE(extracted);
    queue->SetHook(nullptr, nullptr);
    // The same call is accepted once the flush is over.
    EXPECT_TRUE(queue->ExtractObjectMessages(parked));

    // A paused scene updated from a handler parks at its next update instead.
    GameContext::Get().SetCurrentGame(game);
    queue->PushStringArgument("onHit");
    queue->SendMessage(&first, "Guard", MessageQueue::kKindObjectEvent);
    scene->SetPaused(true);
    // The hook sends one message during the flush, which the limit of 0 leaves queued.
    struct Context
    {
        Scene *scene;
        u32 frame;
        Object *target;
        // Limits the hook to one new message, however often the flush calls it.
        bool sent;
    } context = {scene, frame++, &second, false};
    queue->SetHook(
        [](MessageQueue *q, u32, void *user)
        {
            auto *c = static_cast<Context *>(user);
            // The scene is paused and would park here, but the running flush makes it leave the
            // queue alone and try again at a later update.
            c->scene->Update(0.1f, c->frame);
            if (!c->sent)
            {
                c->sent = true;
                q->PushStringArgument("onHit");
                q->SendMessage(c->target, "Guard", MessageQueue::kKindObjectEvent);
            }
            return 0;
        },
        &context);
    queue->SetMaxNewMessagesPerFlush(0);
    queue->Flush();
    queue->SetHook(nullptr, nullptr);
    EXPECT_EQ(scene->GetParkedMessages().GetSize(), 0u) << "nothing taken during the flush";
    scene->Update(0.1f, frame++);
    EXPECT_GT(scene->GetParkedMessages().GetSize(), 0u) << "the message the flush left is parked now";
    // Resuming comes before the current game is unset, while the scene can still reach the queue
    // it gives the message back to.
    scene->SetPaused(false);
    GameContext::Get().SetCurrentGame(nullptr);
    game->Release();
}

TEST_F(SceneTest, ClearOnAPausedSceneKeepsWhatItParked)
{
    Game *game = Game::Create();
    ASSERT_NE(game, nullptr);
    GameContext::Get().SetCurrentGame(game);
    MessageQueue *queue = game->GetMessageQueue();
    Object target;
    target.SetID(4);
    queue->PushStringArgument("onHit");
    ASSERT_TRUE(queue->PostMessage(&target, "Guard", MessageQueue::kKindObjectEvent, 0.5f));
    scene->SetPaused(true);
    scene->Update(0.1f, 1);
    EXPECT_EQ(queue->GetDelayedMessageCount(), 0u);
    const u32 parked = scene->GetParkedMessages().GetSize();
    EXPECT_GT(parked, 0u);

    scene->Clear();
    // Clearing ends the pause as well, but without the posting back that SetPaused(false) does, so
    // the parked size stays the same.
    EXPECT_FALSE(scene->IsPaused());
    EXPECT_EQ(queue->GetDelayedMessageCount(), 0u) << "nothing is posted back";
    EXPECT_EQ(scene->GetParkedMessages().GetSize(), parked);
    GameContext::Get().SetCurrentGame(nullptr);
    game->Release();
}

TEST_F(SceneTest, AnAIControllerPutsTheObjectInTheAISet)
{
    Object *object = Place(Object::kAttributeShape, kUpdateOrigin);
    // Being a shape in the scene is not enough; only the controller created next puts the object
    // in the set.
    EXPECT_FALSE(scene->GetKindSet(Scene::kSetAIController).Contains(object));
    ASSERT_TRUE(object->CreateAIController());
    EXPECT_TRUE(scene->GetKindSet(Scene::kSetAIController).Contains(object));
    EXPECT_EQ(scene->GetKindSet(Scene::kSetAIController).GetCount(), 1u);
    object->DestroyAIController();
    EXPECT_FALSE(scene->GetKindSet(Scene::kSetAIController).Contains(object));
    // An object that leaves is in no set.
    ASSERT_TRUE(object->CreateAIController());
    // The controller is still attached when the object leaves. The extra reference keeps the
    // pointer valid for the check after the scene has dropped its own.
    object->AddRef();
    ASSERT_TRUE(scene->RemoveObject(object, true));
    EXPECT_FALSE(scene->GetKindSet(Scene::kSetAIController).Contains(object));
    object->Release();
}
