// AIVariable object references in a running game: resolving, copying after the object
// moved or died, equality, and clearing the references to a destroyed object.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GameFileBytes.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/String.h"

// A started game, current in the kernel, with two loaded scenes.
class AIVariableObjectTest : public GameFileFixture
{
  protected:
    // The game is made current last, once both scenes are loaded: object references resolve
    // against the current game, so a test body can resolve them from its first line. The scenes
    // are fetched by index in the order they were added, Hall at 0 and Yard at 1.
    void SetUp() override
    {
        GameFileFixture::SetUp();
        WriteScene("Hall");
        WriteScene("Yard");
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        model = WorldContext::Get().objectModelFactory->NewModel(0);
        ASSERT_TRUE(game->Start());
        game->AddSceneReference(String("Hall"), 0);
        game->AddSceneReference(String("Yard"), 0);
        hall = game->GetSceneAt(0);
        yard = game->GetSceneAt(1);
        ASSERT_TRUE(game->LoadAllScenes());
        GameContext::Get().SetCurrentGame(game);
    }
    // The game stops being current before it is stopped and released, so no lookup can reach it
    // while it goes away.
    void TearDown() override
    {
        GameContext::Get().SetCurrentGame(nullptr);
        game->Stop();
        game->Release();
        model->Release();
        GameFileFixture::TearDown();
    }
    // A plain object added to the scene, which holds the only reference.
    Object *SceneObject(Scene *scene)
    {
        Object *object = WorldContext::Get().objectFactory->CreateObject(0, 0);
        EXPECT_TRUE(scene->AddObject(object));
        // Drops the creation reference. The returned pointer is borrowed and is good only while
        // the scene keeps the object.
        object->Release();
        return object;
    }
    // Stores the words as they are: a copy would resolve them.
    static void SetReference(AIVariable &value, u32 sceneId, u32 objectId)
    {
        value.SetType(AIVariable::kTypeObject);
        value.sceneId = sceneId;
        value.objectId = objectId;
    }
    static AIVariable &Added(AIVariable::Table &table)
    {
        // The result refers to an element inside the table's own storage, so callers finish
        // filling one entry before they add the next.
        const u32 index = table.AddEmpty(true);
        return table.items[index];
    }

    Game *game = nullptr;
    ObjectModel *model = nullptr;
    // Borrowed from the game, unlike game and model, which TearDown releases.
    Scene *hall = nullptr;
    Scene *yard = nullptr;
};

TEST_F(AIVariableObjectTest, ReferencesResolveAgainstTheRunningGame)
{
    Object *object = SceneObject(hall);
    AIVariable reference;
    reference.SetObject(object);
    EXPECT_EQ(reference.sceneId, hall->GetID());
    EXPECT_EQ(reference.objectId, object->GetID());
    EXPECT_EQ(reference.GetObject(), object);
    AIVariable elsewhere;
    // The object ID is right but the scene is not: the lookup searches the stored scene alone and
    // does not fall back to others.
    SetReference(elsewhere, yard->GetID(), object->GetID());
    EXPECT_EQ(elsewhere.GetObject(), nullptr) << "not in that scene";
    // Scene 0 means a runtime object outside the scenes, so the ID of an object that lives in Hall
    // is not found there.
    SetReference(elsewhere, 0, object->GetID());
    EXPECT_EQ(elsewhere.GetObject(), nullptr) << "not a runtime object";

    Object *runtime = game->CreateRuntimeObject(model, 0x80000000u);
    reference.SetObject(runtime);
    EXPECT_EQ(reference.sceneId, 0u);
    EXPECT_EQ(reference.GetObject(), runtime);
    reference.SetObject(nullptr);
    EXPECT_EQ(reference.type, AIVariable::kTypeObject);
    EXPECT_EQ(reference.objectId, 0u);
    EXPECT_EQ(reference.GetObject(), nullptr);

    SetReference(elsewhere, hall->GetID(), object->GetID());
    EXPECT_EQ(elsewhere.GetObject(), object);
    // The same two words resolved a moment ago; only the current game has changed, so nothing
    // about the object is cached in the variable.
    GameContext::Get().SetCurrentGame(nullptr);
    EXPECT_EQ(elsewhere.GetObject(), nullptr) << "no game";
}

TEST_F(AIVariableObjectTest, CopiesFollowTheObjectOrComeOutEmpty)
{
    Object *runtime = game->CreateRuntimeObject(model, 0x80000000u);
    const u32 id = runtime->GetID();
    AIVariable reference;
    reference.SetObject(runtime);
    reference.reserved1 = 1;
    // The object joins Yard after the reference was taken, so the reference still stores scene 0
    // while the object now has a scene. Keeping the ID is what lets the old reference still find
    // it.
    ASSERT_TRUE(yard->AddObjectKeepID(runtime));

    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    // Placing the reference in a table makes the copy below go through the nested element too.
    table.table->Add(reference);
    AIVariable copy;
    copy.Copy(table);
    ASSERT_EQ(copy.table->count, 1u);
    const AIVariable &moved = copy.table->items[0];
    EXPECT_EQ(moved.sceneId, yard->GetID()) << "the scene the object is in now";
    EXPECT_EQ(moved.objectId, id);
    EXPECT_EQ(moved.reserved1, 1);
    EXPECT_EQ(moved.GetObject(), runtime);
    // The stored words differ, Yard's ID against 0, so equality has to compare the resolved
    // objects.
    EXPECT_TRUE(moved.Equals(reference)) << "both designate the same object";

    EXPECT_TRUE(game->DestroyRuntimeObject(id, true, false));
    AIVariable dead;
    // Copying resolves the source first; the lookup now finds nothing, so both words come out as
    // 0.
    dead.Copy(reference);
    EXPECT_EQ(dead.type, AIVariable::kTypeObject);
    EXPECT_EQ(dead.sceneId, 0u) << "a destroyed object leaves an empty reference";
    EXPECT_EQ(dead.objectId, 0u);
    EXPECT_EQ(dead.GetObject(), nullptr);
    EXPECT_EQ(reference.objectId, id) << "the source keeps what it stored";
    EXPECT_TRUE(dead.Equals(reference)) << "both resolve to nothing";
}

// Clearing matches a runtime object by its ID alone, but a scene object by scene and ID together.
// It goes down into nested containers and zeroes the words, leaving the entry and its type in
// place.
TEST_F(AIVariableObjectTest, ClearingReferencesToAnObject)
{
    Object *object = SceneObject(hall);
    const u32 id = object->GetID();
    const u32 hallID = hall->GetID();
    Object *runtime = game->CreateRuntimeObject(model, 0x80000000u);
    const u32 runtimeID = runtime->GetID();

    // A table holding references, one of them inside a nested hash table.
    AIVariable value;
    value.SetType(AIVariable::kTypeTable);
    SetReference(Added(*value.table), hallID, id);
    // A runtime reference normally stores scene 0; another value here shows that the scene word is
    // ignored when the object is a runtime one.
    SetReference(Added(*value.table), 0x1234, runtimeID);
    AIVariable &nested = Added(*value.table);
    nested.SetType(AIVariable::kTypeHashtable);
    // Both keys go in before any value is looked up, since the FindValue results are dereferenced
    // unchecked.
    nested.hashtable->AddKey(String("here"));
    nested.hashtable->AddKey(String("elsewhere"));
    SetReference(*nested.hashtable->FindValue(String("here")), hallID, id);
    SetReference(*nested.hashtable->FindValue(String("elsewhere")), yard->GetID(), id);
    // Same scene with the next ID, so a match on the scene alone would wrongly clear it.
    SetReference(Added(*value.table), hallID, id + 1);

    value.ClearObjectReferences(nullptr);
    EXPECT_EQ(value.table->items[0].objectId, id) << "null clears nothing";

    value.ClearObjectReferences(runtime);
    EXPECT_EQ(value.table->items[1].objectId, 0u) << "a runtime object's, whatever scene was stored";
    EXPECT_EQ(value.table->items[1].sceneId, 0u);
    EXPECT_EQ(value.table->items[1].type, AIVariable::kTypeObject);

    value.ClearObjectReferences(object);
    EXPECT_EQ(value.table->items[0].objectId, 0u);
    // Keys are ordered by length before letters: "here" has 4 characters and "elsewhere" 9, so
    // "here" is at index 0 although it comes later in the alphabet.
    const AIVariable::Hashtable &entries = *value.table->items[2].hashtable;
    EXPECT_EQ(entries.values.items[0].objectId, 0u) << "'here' sorts first: shorter key";
    EXPECT_EQ(entries.values.items[1].objectId, id) << "a scene object's only in its scene";
    EXPECT_EQ(value.table->items[3].objectId, id + 1) << "another object";

    // Out of its scene the object no longer matches any stored scene.
    AIVariable stale;
    SetReference(stale, hallID, id);
    // The scene holds the only reference, so without this one removing the object could destroy it
    // before the checks below use it. The Release at the end gives it back.
    object->AddRef();
    hall->RemoveObject(object, false);
    ASSERT_EQ(object->GetScene(), nullptr);
    stale.ClearObjectReferences(object);
    EXPECT_EQ(stale.objectId, id);
    object->Release();
}
