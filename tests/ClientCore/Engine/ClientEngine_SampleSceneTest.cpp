// The sample pack run headless for a few hundred frames: the user is in the scene "Sample",
// the mover's AI has moved it by 0.01 a frame, the scene's camera is the one the user sees
// through and its projection builds for the viewport, and the scene's transforms and bounds
// are all up to date once the renderer's update has run; the terrain's four leaves have their
// textures.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/SamplePack.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/TestSandbox.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
bool Finite(const Matrix44 &m)
{
    for (f32 value : m.m)
    {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}
} // namespace

TEST(ClientEngineSampleScene, MoverMovesAndTheCameraIsReady)
{
    const std::string pack = SamplePack();
    struct stat info;
    ASSERT_EQ(stat(pack.c_str(), &info), 0) << "the build writes " << pack;
    TestSandbox sandbox;
    ASSERT_TRUE(sandbox.IsReady());
    PlatformSettings::Get().headless = true;
    PlatformEvents::Init();
    ClientEngine *engine = StartSampleEngine();
    ASSERT_NE(engine, nullptr);

    Game *game = engine->GetGame();
    ASSERT_NE(game, nullptr);
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    Scene *scene = user->GetScene();
    ASSERT_NE(scene, nullptr) << "SampleUser.onInit changed the scene";
    EXPECT_STREQ(scene->name.GetBuffer(), "Sample");
    Object *mover = scene->GetTaggedObject(String("Mover"));
    ASSERT_NE(mover, nullptr);
    const f32 start = mover->transform.GetTranslation(Transform::kGlobalSpace).x;

    const int frames = 300;
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(engine->RunOneFrame(), 1);
    const f32 x = mover->transform.GetTranslation(Transform::kGlobalSpace).x;
    EXPECT_NEAR(x - start, 0.01f * frames, 0.001f);

    Object *camera = user->GetViewCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->HasAttributes(Object::kAttributeCamera));
    EXPECT_EQ(camera->GetScene(), scene);
    EXPECT_EQ(scene->GetActiveCamera(), camera);
    ASSERT_EQ(scene->camerasToRender.count, 1u) << "the frame put the user's camera among those drawn";
    EXPECT_EQ(scene->camerasToRender.items[0], camera);
    auto *attributes = static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    ASSERT_NE(attributes, nullptr);
    // A 1024 x 600 viewport, upright.
    attributes->UpdateProjection(600.0f / 1024.0f, 0);
    EXPECT_TRUE(Finite(attributes->projectionMatrix));
    EXPECT_NE(attributes->projectionMatrix.m[0], 0.0f);
    EXPECT_TRUE(Finite(attributes->viewProjectionMatrix));

    // The terrain's leaves have streamed their textures, one a frame, long before.
    Terrain *terrain = scene->GetTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetStatus(), 1.0f);
    const TerrainChunkTree &tree = terrain->GetChunkTree();
    u32 textured = 0;
    for (u32 i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TerrainChunkTreeNode *node = tree.GetNode(i);
        textured += node->IsLeaf() && node->textures[0] != nullptr;
    }
    EXPECT_EQ(textured, 4u);

    scene->UpdateObjectTransforms();
    for (u32 i = 0; i < scene->GetObjectCount(); ++i)
    {
        const Object *object = scene->GetObjectAt(i);
        EXPECT_EQ(object->state & Object::kStateBoundsDirty, 0u) << object->GetID();
        EXPECT_EQ(object->transform.flags & Transform::kDirty, 0u) << object->GetID();
    }
    game->Stop();
    engine->RunOneFrame();
    delete engine;
    PlatformEvents::Shutdown();
}
