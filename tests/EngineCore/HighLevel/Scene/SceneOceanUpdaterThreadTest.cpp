// The ocean updater thread: its settings, starting once, the ring of four requests with the
// scenes' pending flags, and the waits of the scene and of the thread's destruction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdaterThread.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

class SceneOceanUpdaterThreadTest : public SceneFixture
{
  protected:
    void TearDown() override
    {
        for (Scene *s : others)
            s->Release();
        SceneFixture::TearDown();
    }
    Scene *Other(int i)
    {
        Scene *s = WorldContext::Get().sceneFactory->GetScene(String(("Other" + std::to_string(i)).c_str()));
        EXPECT_NE(s, nullptr);
        others.push_back(s);
        return s;
    }
    static void WaitIdle(Scene *s)
    {
        testwait::Until([&] { return !s->IsOceanUpdatePending(); });
    }

    std::vector<Scene *> others;
    const Vector3 origin = {0.0f, 0.0f, 0.0f};
};

TEST_F(SceneOceanUpdaterThreadTest, SettingsAndOneStart)
{
    SceneOceanUpdaterThread *updater = QEL_NEW(SceneOceanUpdaterThread, kMemOcean);
    ASSERT_NE(updater, nullptr);
    EXPECT_STREQ(updater->GetName(), "SceneOceanUpdaterThread");
    EXPECT_EQ(updater->GetProcessorHint(), 3);
    EXPECT_FLOAT_EQ(updater->GetPriority(), -0.3f);
    EXPECT_FALSE(updater->IsRunning());

    // A thread that cannot start refuses the request and leaves the flag clear.
    Thread::FailNextStarts(1);
    EXPECT_FALSE(updater->PushRequest(scene, origin, 0.0f));
    EXPECT_FALSE(scene->IsOceanUpdatePending());

    ASSERT_TRUE(updater->PushRequest(scene, origin, 0.0f));
    EXPECT_TRUE(updater->IsRunning());
    WaitIdle(scene);
    EXPECT_FALSE(scene->IsOceanUpdatePending());
    // Running already: the next request does not start it again (a start would fail now).
    Thread::FailNextStarts(1);
    EXPECT_TRUE(updater->PushRequest(scene, origin, 0.0f));
    WaitIdle(scene);
    Thread::FailNextStarts(0);
    updater->WaitUntilIdle();
    EXPECT_EQ(updater->GetRequestCount(), 0u);
    QEL_DELETE(updater);
}

TEST_F(SceneOceanUpdaterThreadTest, FifthRequestIsRefusedWhileFourWait)
{
    SceneOceanUpdaterThread *updater = WorldContext::Get().oceanUpdater;
    ASSERT_NE(updater, nullptr);
    updater->HoldRequests(true);
    Scene *scenes[5] = {scene, Other(1), Other(2), Other(3), Other(4)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(updater->PushRequest(scenes[i], origin, 0.0f));
        EXPECT_TRUE(scenes[i]->IsOceanUpdatePending());
    }
    EXPECT_EQ(updater->GetRequestCount(), 4u);
    EXPECT_FALSE(updater->PushRequest(scenes[4], origin, 0.0f));
    EXPECT_FALSE(scenes[4]->IsOceanUpdatePending());
    updater->HoldRequests(false);
    updater->WaitUntilIdle();
    for (Scene *s : scenes)
        EXPECT_FALSE(s->IsOceanUpdatePending());
}

TEST_F(SceneOceanUpdaterThreadTest, DestroyOceanWaitsForThePendingEvolution)
{
    ASSERT_TRUE(scene->CreateOcean(64, 1.0f, 4.0f));
    SceneOceanUpdaterThread *updater = WorldContext::Get().oceanUpdater;
    updater->HoldRequests(true);
    ASSERT_TRUE(updater->PushRequest(scene, origin, 2.0f));
    std::atomic<bool> released{false};
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            released.store(true);
            updater->HoldRequests(false);
        });
    scene->DestroyOcean(false);
    // Only the evolution's end lets the destruction go on.
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(scene->IsOceanUpdatePending());
    EXPECT_FALSE(scene->HasOcean());
    releaser.join();
}

TEST_F(SceneOceanUpdaterThreadTest, DestructionWaitsForTheBodyAndClearsUnrunRequests)
{
    // A request in progress: the destructor returns after the evolution and the body end.
    ASSERT_TRUE(scene->CreateOcean(128, 1.0f, 4.0f));
    SceneOceanUpdaterThread *updater = QEL_NEW(SceneOceanUpdaterThread, kMemOcean);
    ASSERT_TRUE(updater->PushRequest(scene, origin, 1.0f));
    usleep(1000);
    QEL_DELETE(updater);
    EXPECT_FALSE(scene->IsOceanUpdatePending());

    // Requests never taken: their scenes are not left waiting for ever.
    updater = QEL_NEW(SceneOceanUpdaterThread, kMemOcean);
    updater->HoldRequests(true);
    Scene *other = Other(1);
    ASSERT_TRUE(updater->PushRequest(scene, origin, 1.0f));
    ASSERT_TRUE(updater->PushRequest(other, origin, 1.0f));
    QEL_DELETE(updater);
    EXPECT_FALSE(scene->IsOceanUpdatePending());
    EXPECT_FALSE(other->IsOceanUpdatePending());
    scene->DestroyOcean(false);
}

// Many create, update and destroy rounds with the worker busy in between: run under the
// thread sanitizer build (QEL_TSAN) this shows the hand-over has no race.
TEST_F(SceneOceanUpdaterThreadTest, RepeatedCreateUpdateDestroy)
{
    Object *camera = Place(Object::kAttributeCamera, {0.0f, 5.0f, 0.0f});
    scene->SetActiveCamera(camera);
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    for (int round = 0; round < 12; ++round)
    {
        const bool shaders = round % 2 == 1;
        device->useVertexPrograms = shaders;
        device->useFragmentPrograms = shaders;
        ASSERT_TRUE(scene->CreateOcean(32, 1.0f, 4.0f));
        for (int frame = 0; frame < 6; ++frame)
        {
            scene->UpdateOcean(0.05f);
            scene->GetOceanHeight(1.0f, 1.0f);
            // Settings the main thread changes while the worker evolves.
            scene->oceanPosition.y = (f32)frame;
            scene->SetOceanWavesAmplitude(frame == 3 ? 0.0f : 2.0f);
        }
        scene->DestroyOcean(round % 3 == 0);
    }
    device->useVertexPrograms = 0;
    device->useFragmentPrograms = 0;
    EXPECT_FALSE(scene->IsOceanUpdatePending());
}
