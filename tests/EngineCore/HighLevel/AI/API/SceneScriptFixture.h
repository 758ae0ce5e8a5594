// The script-test fixture of the scene package: the object fixture with the scene package
// registered, a loaded scene "Level" of the game holding the fixture's object, and the script functions
// "sceneHandle ( )" (a new handle on that scene) and "otherSceneHandle ( )" (on a second,
// empty scene "Other").
#pragma once

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

class SceneScriptFixture : public ObjectScriptFixture
{
  protected:
    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        SetUpPackages({AIScriptAPI::GetScenePackage(), AIScriptAPI::GetObjectPackage()});
        lua_register(L, "sceneHandle", PushScene);
        lua_register(L, "otherSceneHandle", PushOtherScene);
        scene = Scenes()[0] = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        other = Scenes()[1] = WorldContext::Get().sceneFactory->GetScene(String("Other"));
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(other, nullptr);
        // The game knows the scene as loaded, so that messages find its objects.
        game->AddSceneReference(String("Level"), 0);
        scene->flags |= Scene::kSceneLoaded;
        ASSERT_TRUE(scene->AddObject(object));
    }
    void TearDown() override
    {
        for (Scene *&held : Scenes())
        {
            if (held)
            {
                held->Clear();
                held->Release();
                held = nullptr;
            }
        }
        ObjectScriptFixture::TearDown();
    }
    // Runs the code with s naming the scene and h the fixture's object; its traced lines
    // joined by " | ".
    std::string RunScene(const std::string &code) { return RunOne("local s = sceneHandle ( ) " + code); }
    // A new runtime object in the scene.
    Object *AddObject()
    {
        Object *added = NewObject();
        EXPECT_TRUE(scene->AddObject(added));
        return added;
    }

    // Lua text of the handle that object.getScene gives for an object in no scene: a scene
    // handle whose entry names nothing. From this call on, the test package's object handles
    // name a new runtime object that no scene holds.
    std::string SceneOfAnObjectInNoScene()
    {
        testPackage.object = NewObject();
        return "object.getScene ( testPackage.handle ( 2 ) )";
    }
    // Lua texts of handles that name no scene: none, the fixture's object, the user, no
    // handle, a hash table, and the scene of an object in no scene (as above).
    std::vector<std::string> HandlesOfNoScene()
    {
        return {"nil",
                "h",
                "testPackage.handle ( 3 )",
                "12345",
                "testPackage.handle ( 11 )",
                SceneOfAnObjectInNoScene()};
    }
    // A camera at `position` in the scene, its active camera.
    Object *AddActiveCamera(const Vector3 &position)
    {
        Object *camera = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeCamera, 0);
        EXPECT_NE(camera, nullptr);
        if (!camera)
            return nullptr;
        camera->transform.SetTranslation(position, Transform::kParentSpace);
        camera->flags |= Object::kFlagVisible;
        camera->UpdateTransforms(true);
        EXPECT_TRUE(scene->AddObject(camera));
        camera->Release();
        scene->SetActiveCamera(camera);
        return camera;
    }

    Scene *scene = nullptr;
    Scene *other = nullptr;

  private:
    static Scene *(&Scenes())[2]
    {
        static Scene *scenes[2] = {nullptr, nullptr};
        return scenes;
    }
    static int PushScene(lua_State *state)
    {
        AIScriptAPI::PushHandle(state, kAIHandleScene, Scenes()[0]);
        return 1;
    }
    static int PushOtherScene(lua_State *state)
    {
        AIScriptAPI::PushHandle(state, kAIHandleScene, Scenes()[1]);
        return 1;
    }
};
