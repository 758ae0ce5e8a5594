// The plug-in fixture with a loaded scene "Level" of the game, the scene, object, user and
// application packages registered, `s` a handle on the scene for the callbacks and the script
// function "worldScene ( )" giving one to Lua.
#pragma once

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "QelTestPluginFixture.h"

class NativeSceneFixture : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetScenePackage(), AIScriptAPI::GetObjectPackage(),
                          AIScriptAPI::GetUserPackage(), AIScriptAPI::GetApplicationPackage()});
        lua_register(L, "worldScene", PushWorldScene);
        scene = WorldScene() = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);
        game->AddSceneReference(String("Level"), 0);
        scene->flags |= Scene::kSceneLoaded;
        s = NativeHandle(engine->CreateHandle(kAIHandleScene, scene, false));
    }
    void TearDown() override
    {
        scene->Clear();
        scene->Release();
        WorldScene() = nullptr;
        QelTestPluginFixture::TearDown();
    }

    Scene *scene = nullptr;
    QelX::AIVariable s;

  private:
    static Scene *&WorldScene()
    {
        static Scene *held = nullptr;
        return held;
    }
    static int PushWorldScene(lua_State *state)
    {
        AIScriptAPI::PushHandle(state, kAIHandleScene, WorldScene());
        return 1;
    }
};
