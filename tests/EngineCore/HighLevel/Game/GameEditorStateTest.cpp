// An editor state attached to a scene of a game: the objects the game takes out of the scene,
// destroyed runtime objects and the objects of users who leave, leave the state too, and a
// scene that goes with its last user leaves the state without a scene.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFileBytes.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

namespace
{
class GameEditorStateTest : public GameFileFixture
{
  protected:
    void SetUp() override
    {
        GameFileFixture::SetUp();
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        state = QEL_NEW(SceneEditorState, kMemGeneral);
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override
    {
        if (attached)
            attached->SetEditorState(nullptr);
        QEL_DELETE(state);
        game->Release();
        GameFileFixture::TearDown();
    }
    void Attach(Scene *scene)
    {
        attached = scene;
        state->SetScene(scene);
        scene->SetEditorState(state);
    }
    // A new object of the mask added to the scene, which holds its only reference.
    static Object *PlaceIn(Scene *scene, u32 mask)
    {
        Object *object = WorldContext::Get().objectFactory->CreateObject(mask, 0);
        EXPECT_TRUE(scene->AddObject(object));
        object->Release();
        return object;
    }
    // Selected, in layer 0 and the focus.
    void Hold(Object *object)
    {
        state->SetObjectSelected(object, true);
        ASSERT_TRUE(state->AddLayerObject(0, object));
        state->SetFocusObject(object);
    }
    void ExpectNothingHeld()
    {
        EXPECT_EQ(state->GetSelectionCount(), 0u);
        EXPECT_EQ(state->CountSelected(Object::kAttributeLight), 0u);
        EXPECT_EQ(state->GetLayerObjectCount(0), 0u);
        EXPECT_EQ(state->GetFocusObject(), nullptr);
    }

    Game *game = nullptr;
    SceneEditorState *state = nullptr;
    Scene *attached = nullptr;
};
} // namespace

TEST_F(GameEditorStateTest, ADestroyedRuntimeObjectLeavesTheState)
{
    Scene *hall = WorldContext::Get().sceneFactory->GetScene(String("Hall"));
    Attach(hall);
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(Object::kAttributeLight);
    Object *object = game->CreateRuntimeObject(model, 0x80000000u);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(hall->AddObject(object));
    Hold(object);

    // The game's and the scene's references both go: the object is destroyed.
    ASSERT_TRUE(game->DestroyRuntimeObject(object->GetID(), false, true));
    ExpectNothingHeld();
    EXPECT_EQ(state->GetScene(), hall);

    hall->SetEditorState(nullptr);
    attached = nullptr;
    hall->Release();
    model->Release();
}

TEST_F(GameEditorStateTest, UsersLeavingTakeTheirObjectsAndTheLastEndsTheScene)
{
    Scene *cellar = WorldContext::Get().sceneFactory->GetScene(String("Cellar"));
    Scene *yard = WorldContext::Get().sceneFactory->GetScene(String("Yard"));
    Attach(cellar);
    GamePlayer *first = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    GamePlayer *second = game->CreatePlayer(1, 0x80000000u, 0x80000000u);
    ASSERT_NE(second, nullptr);
    Object *firstObject = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeLight, 0);
    first->SetMainObject(firstObject);
    firstObject->Release();
    first->SetScene(cellar);
    second->SetScene(cellar);
    // The users hold the scene alone, and the scene its prop alone.
    cellar->Release();
    Object *prop = PlaceIn(cellar, Object::kAttributeLight);
    Hold(firstObject);
    Hold(prop);

    // The first user's object leaves with it (the user still holds it).
    first->SetScene(yard);
    EXPECT_EQ(state->GetScene(), cellar);
    ASSERT_EQ(state->GetSelectionCount(), 1u);
    EXPECT_EQ(state->GetSelectedObject(0), prop);
    EXPECT_EQ(state->GetLayerObjectCount(0), 1u);

    // The last user's departure destroys the scene with its prop.
    second->SetScene(yard);
    attached = nullptr;
    EXPECT_EQ(state->GetScene(), nullptr);
    ExpectNothingHeld();

    first->SetScene(nullptr);
    second->SetScene(nullptr);
    yard->Release();
}
