// Game life cycle: start, pause, resume, stop, restart and quit, the frame's order, and the
// application and session events that reach the user AI.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Game/GameUserEvents.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

namespace
{
// Drives one Game through its life cycle and checks its running and paused flags, frame count, log
// lines and the user events it delivers. SetUp hooks the game's message queue, so each delivered
// record becomes a line of text in `delivered`, while the captured log shows what was sent;
// comparing the two tells a message that was sent from one that reached a handler. User AI models
// have to be added and saved before Start, because the game reads their files again there. The
// sound tests go past the game and read the listener state back from OpenAL.
class GameTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up before the game is created and torn down after it is
        // released, so the game lives wholly within the kernel's lifetime.
        KernelFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        // The lambda captures nothing; the vector it fills arrives through the user pointer,
        // passed as &delivered. That vector is a fixture member, so it outlives the game that
        // holds the pointer.
        game->GetMessageQueue()->SetHook(
            [](MessageQueue *queue, u32 record, void *user)
            {
                static_cast<std::vector<std::string> *>(user)->push_back(
                    GameUserEvents::Describe(queue, record));
                return 0;
            },
            &delivered);
    }
    void TearDown() override
    {
        // The reference taken by Game::Create in SetUp is given back here, while the kernel still
        // exists.
        game->Release();
        KernelFixture::TearDown();
    }
    // A user AI model with the given handlers switched on, written to its file, which the
    // game reads again at each start.
    AIModel *AddUserModel(const char *name, std::initializer_list<const char *> handlers)
    {
        AIModel *model = static_cast<AIModel *>(
            kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String(name)));
        for (const char *handler : handlers)
            model->handlers.AddKey(String(handler));
        // A model in a folder is written and read below that folder's own "Resources/".
        const std::string path(name),
            head = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
        // "Models/Player" splits into the head "Models/" and the rest "Player", giving
        // "Models/Resources/AIModels/Player.aim"; "Quiet" has no slash, so its head is empty and
        // the path is "Resources/AIModels/Quiet.aim". The file is put in place empty, and Save
        // then writes the model.
        EXPECT_TRUE(WriteData(head + "Resources/AIModels/" + path.substr(head.size()) + ".aim", ""));
        EXPECT_TRUE(model->Save());
        EXPECT_TRUE(game->AddUserAIModel(model));
        // Gives up the reference from CreateResource. The pointer returned is borrowed: a test may
        // change the model through it but must not release it.
        model->Release();
        return model;
    }
    size_t Logged(const std::string &line) const { return LogCapture::Count(log.messages, line); }

    Game *game = nullptr;
    // Grows over the whole test and is not cleared between steps, so back() is the latest event
    // and size() the total so far.
    std::vector<std::string> delivered;
};

namespace
{
std::vector<f32> Listener(ALenum parameter, int count)
{
    // Six floats are reserved whatever the count, since AL_ORIENTATION writes six values,
    // AL_POSITION three and AL_GAIN one. The result is cut to the requested count afterwards.
    std::vector<f32> values(6, 0.0f);
    alGetListenerfv(parameter, values.data());
    values.resize((size_t)count);
    return values;
}
} // namespace

TEST_F(GameTest, StatesFollowTheOperations)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    ASSERT_TRUE(sound->Init());
    // A volume other than full lets the gain check after Resume tell the restored master volume
    // from a default one.
    sound->SetMasterVolume(0.4f);
    EXPECT_FALSE(game->running || game->paused);
    game->Pause();
    game->Stop();
    EXPECT_FALSE(game->running || game->paused) << "a stopped game ignores pause and stop";
    EXPECT_TRUE(game->Start());
    EXPECT_TRUE(game->running && !game->paused);
    ASSERT_NE(game->GetCurrentPlayer(), nullptr);
    EXPECT_EQ(Logged("Created player 0"), 1u);
    game->Pause();
    EXPECT_TRUE(!game->running && game->paused);
    EXPECT_TRUE(sound->IsSuspended());
    // Start on a paused game does not wake the sound device, which is why it is still suspended
    // below. The Pause and Resume pair that follows is what brings the sound back.
    EXPECT_TRUE(game->Start());
    EXPECT_TRUE(game->running && !game->paused) << "start on a paused game only sets the flags";
    EXPECT_TRUE(sound->IsSuspended());
    game->Pause();
    game->Resume();
    EXPECT_TRUE(game->running && !game->paused);
    EXPECT_FALSE(sound->IsSuspended());
    EXPECT_EQ(Listener(AL_GAIN, 1), std::vector<f32>{0.4f}) << "unmuted: the master volume again";
    game->Stop();
    EXPECT_FALSE(game->running || game->paused);
    EXPECT_EQ(game->GetCurrentPlayer(), nullptr);
    game->Resume();
    EXPECT_TRUE(game->running) << "resume starts a stopped game";
    EXPECT_EQ(GameContext::Get().GetCurrentGame(), nullptr) << "the game is current only while it works";
}

TEST_F(GameTest, ApplicationEventsWaitForTheFirstFrame)
{
    // The model is named with its folder, yet the delivered lines say only "Player": the message
    // carries the name without the folder.
    AddUserModel("Models/Player",
                 {"onApplicationWillPause", "onApplicationHasResumed", "onApplicationWillQuit"});
    ASSERT_TRUE(game->Start());
    AIController *controller = game->GetCurrentPlayer()->GetAIController();
    ASSERT_EQ(controller->GetInstanceCount(), 1u);

    game->Pause();
    game->Resume();
    // Before the first frame the events are not even sent, so both the delivered list and the log
    // count stay at zero, although the handlers exist.
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(Logged("Sent application message: onApplicationWillPause to user: 0"), 0u);

    EXPECT_TRUE(game->Update());
    EXPECT_EQ(game->GetFrameCount(), 1u);
    game->Pause();
    EXPECT_EQ(delivered, std::vector<std::string>{"0 Player onApplicationWillPause"})
        << "flushed by the pause";
    game->Resume();
    // Pause flushes the queue itself but Resume does not, so the count stays at 1 until the next
    // Update delivers the second event.
    EXPECT_EQ(delivered.size(), 1u) << "the resume event is only queued";
    game->Update();
    EXPECT_EQ(delivered.back(), "0 Player onApplicationHasResumed");
    // Like the pause, the stop flushes its own event: the quit handler is reached with no further
    // Update.
    game->Stop();
    EXPECT_EQ(delivered.back(), "0 Player onApplicationWillQuit");
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_EQ(Logged("Sent application message: onApplicationWillQuit to user: 0"), 1u);
}

TEST_F(GameTest, EventsSkipHandlersThatAreMissingOrSwitchedOff)
{
    AIModel *model = AddUserModel("Quiet", {"onApplicationWillQuit"});
    // Replaces the handler's flags, so the handler exists but is switched off. The second Save is
    // needed because Start reads the model from its file, not from this object.
    model->handlers.FindValue(String("onApplicationWillQuit"))->flags = AIModelHandler::kFlagEmpty;
    ASSERT_TRUE(model->Save());
    ASSERT_TRUE(game->Start());
    game->Update();
    game->Pause();
    game->Stop();
    EXPECT_TRUE(delivered.empty());
    // Sending is logged whether or not a handler takes the message. The pause event has no handler
    // in this model and the quit event has one switched off; both are logged once and neither is
    // delivered.
    EXPECT_EQ(Logged("Sent application message: onApplicationWillPause to user: 0"), 1u);
    EXPECT_EQ(Logged("Sent application message: onApplicationWillQuit to user: 0"), 1u);
}

TEST_F(GameTest, QuitAndRestartRequests)
{
    // The callback captures nothing and gets a null user pointer, so the counter has to be static.
    // It is zeroed at the start because a static keeps its value if the test is repeated in one
    // process.
    static int quits;
    quits = 0;
    game->SetQuitCallback([](Game *, void *) { ++quits; }, nullptr);
    ASSERT_TRUE(game->Start());
    game->Update();
    game->Update();
    log.Clear();
    // Both requests wait for the next Update, which carries out the restart first and then the
    // quit, so the game ends up stopped.
    game->Restart();
    game->Quit();
    EXPECT_TRUE(game->Update());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(game->running || game->paused);
    // Two frames had been counted before; the restart sets the count back to 0 and this Update
    // adds none, although it returns true.
    EXPECT_EQ(game->GetFrameCount(), 0u) << "the rest of the frame did not run";
    const std::string quitSent = "Sent application message: onApplicationWillQuit to user: 0";
    // Stopping and starting each reset the AI engine, which starts a new Lua state.
    const std::string aiReset[] = {"Unregistered all AIModels", "Reinitialized Lua",
                                   "Registered scripting packages"};
    // Read in three parts: the restart's stop, its start, which ends with "Created player 0", and
    // the stop made by the quit. Each part holds one AI reset, so those three lines appear three
    // times.
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{quitSent, "Destroyed player 0", aiReset[0], aiReset[1], aiReset[2],
                                        aiReset[0], aiReset[1], aiReset[2],
                                        "Found 0 statically linked native plugin", "Created player 0",
                                        quitSent, "Destroyed player 0", aiReset[0], aiReset[1], aiReset[2]}));

    // While the kernel shuts down the requests are still carried out, and nothing else.
    ASSERT_TRUE(game->Start());
    game->Update();
    // With shutdown requested, the restart leaves the game running, but the frame count stays at 0
    // because the frame itself is skipped.
    kernel->RequestShutdown();
    game->Restart();
    EXPECT_TRUE(game->Update());
    EXPECT_TRUE(game->running);
    EXPECT_EQ(game->GetFrameCount(), 0u);
}

TEST_F(GameTest, ARestartDropsThePreloadsOfTheLastRun)
{
    // A file preloaded during the first run, and one still queued, are gone after the
    // restart: the next open reads the file where it lies now.
    FileManager *files = kernel->GetFileManager();
    ASSERT_TRUE(WriteData("level.dat", "first run"));
    ASSERT_TRUE(game->Start());
    ASSERT_TRUE(files->PreloadFile(String("level.dat")));
    // Preloading finishes over time, so the file manager is updated repeatedly until it reports
    // the file as loaded.
    ASSERT_TRUE(testwait::Until([&] { return files->IsFilePreloaded(String("level.dat")); },
                                [&] { files->Update(); }));
    // No frame step follows: this one stays in the queue.
    ASSERT_TRUE(files->PreloadFile(String("later.dat")));
    // Rewritten after the preload completed, so the cached bytes and the file on disk now differ
    // and the final read shows which one was used.
    ASSERT_TRUE(WriteData("level.dat", "second run"));

    game->Restart();
    game->Update();
    EXPECT_TRUE(game->running);
    EXPECT_FALSE(files->IsFilePreloaded(String("level.dat")));
    EXPECT_FALSE(files->IsPreloadPending(String("later.dat")));
    EXPECT_EQ(files->GetCachedBytes(), 0u);
    File file;
    ASSERT_TRUE(file.OpenForRead(Data("level.dat").c_str(), true, "", true, 0, false));
    EXPECT_EQ(std::string((const char *)file.GetBuffer()->GetData(), file.GetBuffer()->GetSize()),
              "second run");
}

TEST_F(GameTest, DelayedMessagesDueThisFrameAreFlushedThisFrame)
{
    ASSERT_TRUE(game->Start());
    MessageQueue *queue = game->GetMessageQueue();
    // The handler name is pushed as an argument before the post that takes it, and shows up after
    // the model name in the delivered text.
    queue->PushStringArgument("onSoon");
    queue->PostMessage(game->GetPlayer(0), "Player", MessageQueue::kKindUserEvent, 0.01f);
    queue->PushStringArgument("onLater");
    queue->PostMessage(game->GetPlayer(0), "Player", MessageQueue::kKindUserEvent, 0.05f);
    // The delays are chosen around the frame step: the first Update must pass 0.01 but not 0.05,
    // and the second must bring the total to 0.05.
    game->Update();
    EXPECT_EQ(delivered, std::vector<std::string>{"0 Player onSoon"});
    game->Update();
    EXPECT_EQ(delivered.back(), "0 Player onLater");
}

TEST_F(GameTest, SessionEventsAnnounceOtherUsersFromTheSecondFrame)
{
    AddUserModel("Player", {"onUserEnterSession", "onUserLeaveSession"});
    ASSERT_TRUE(game->Start());
    game->Update();
    game->Update();
    EXPECT_TRUE(delivered.empty()) << "the default user is not told about itself";
    // With one user present the search for a free ID starts at 1, which is free, so the new player
    // becomes user 1.
    ASSERT_NE(game->CreatePlayer(0xFFFFFFFFu, 0x80000000u, 0x80000000u), nullptr);
    EXPECT_NE(game->GetPlayer(1), nullptr) << "the first free ID counting down from the user count";
    game->Update();
    EXPECT_EQ(delivered, std::vector<std::string>{"0 Player onUserEnterSession 1"});
    game->DestroyPlayer(1);
    game->Update();
    EXPECT_EQ(delivered.back(), "0 Player onUserLeaveSession 1");
    // A further frame repeats nothing: one enter and one leave event in total.
    game->Update();
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(GameTest, ListenerFallsBackToTheOriginWithoutACamera)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    ASSERT_TRUE(sound->Init());
    // Moves and turns the listener away from its default first, so the checks below pass only if
    // the game's frame writes the fallback pose.
    sound->Update({1, 2, 3}, {1, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(game->Start());
    game->Update();
    EXPECT_EQ(Listener(AL_POSITION, 3), (std::vector<f32>{0, 0, 0}));
    EXPECT_EQ(Listener(AL_ORIENTATION, 6), (std::vector<f32>{0, 0, -1, 0, 1, 0}));
}

TEST_F(GameTest, ListenerFollowsTheDefaultUsersCamera)
{
    QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
    SNDDevice *sound = DeviceContext::Get().soundDevice;
    ASSERT_TRUE(sound->Init());
    ASSERT_TRUE(game->Start());
    Object *camera = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeCamera, 0);
    camera->transform.SetTranslation({1, 2, 3}, Transform::kParentSpace);
    Quaternion turn;
    // A quarter turn about Y. The listener looks along the camera's negative Z axis, so with Z
    // carried to -X it should face +X, while up stays +Y.
    turn.SetFromAxisAngle({0, 1, 0}, 1.5707964f);
    camera->transform.SetRotation(turn, Transform::kParentSpace);
    GamePlayer *user = game->GetCurrentPlayer();
    user->SetActiveCamera(camera);
    game->Update();
    const Vector3 expected[] = {
        {1, 2, 3}, -camera->transform.GetGlobalZAxis(), camera->transform.GetGlobalYAxis()};
    const std::vector<f32> position = Listener(AL_POSITION, 3), orientation = Listener(AL_ORIENTATION, 6);
    const Vector3 heard[] = {{position[0], position[1], position[2]},
                             {orientation[0], orientation[1], orientation[2]},
                             {orientation[3], orientation[4], orientation[5]}};
    // The engine's turn by +90 degrees about Y carries Z to -X (Quaternion.h).
    const Vector3 turned[] = {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}};
    // Each vector is compared twice: with the camera's own axes, which shows the game used them,
    // and with fixed directions, which would catch a turn the wrong way round. The tolerance
    // allows for float rounding.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(heard[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(heard[i].y, expected[i].y, 1e-6f) << i;
        EXPECT_NEAR(heard[i].z, expected[i].z, 1e-6f) << i;
        EXPECT_NEAR(heard[i].x, turned[i].x, 1e-6f) << i;
        EXPECT_NEAR(heard[i].y, turned[i].y, 1e-6f) << i;
        EXPECT_NEAR(heard[i].z, turned[i].z, 1e-6f) << i;
    }
    // The user lets go of the camera before the test releases its reference, so no released object
    // stays set as the active camera.
    user->SetActiveCamera(nullptr);
    camera->Release();
}

TEST_F(GameTest, RenderOrderFollowsThePriority)
{
    ASSERT_TRUE(game->Start());
    GamePlayer *second = game->CreatePlayer(5, 0x80000000u, 0x80000000u);
    // The priority is written straight into the field, so the lists are rebuilt by hand before the
    // order is checked. The second player was created later, yet is expected at index 0.
    second->renderPriority = 200;
    game->RebuildUserLists();
    ASSERT_EQ(game->renderUsers.count, 2u);
    EXPECT_EQ(game->renderUsers.items[0], second);
    EXPECT_EQ(game->renderUsers.items[1], game->GetCurrentPlayer());
}

TEST_F(GameTest, CreationFailsWithoutMemory)
{
    // The fixture's own game was created in SetUp, so the single failing allocation hits this
    // second Create, which has to return null and log one error.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(Game::Create(), nullptr);
    EXPECT_EQ(log.errors, std::vector<std::string>{"Not enough memory to allocate game"});
}
} // namespace
