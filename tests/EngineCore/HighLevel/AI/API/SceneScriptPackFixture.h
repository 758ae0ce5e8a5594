// The scene package's pack fixture: the scene "Level", made in memory by the test, written by
// Scene::Save into the test pack beside the AI models, named in the game, and loaded by the game
// from the pack when the user's first case enters it (application.setCurrentUserScene). The
// cases that follow reach it as the user's current scene.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackFixture.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

class SceneScriptPackFixture : public ScriptPackFixture
{
  protected:
    typedef std::function<void(Scene *)> SceneContent;

    // Writes the pack of the models (the first one the user's) with the scene "Level" that
    // `content` fills, loads the game from it, and enters the scene in the first case's frame.
    void BuildAndEnter(std::vector<Model> models, const SceneContent &content)
    {
        levelContent = content;
        models[0].cases.insert(models[0].cases.begin(),
                               "trace ( tostring ( application.setCurrentUserScene ( 'Level' ) ) )");
        BuildAndLoad(models);
        if (HasFatalFailure())
            return;
        const std::vector<std::string> entered = Frame();
        ASSERT_FALSE(entered.empty());
        ASSERT_EQ(entered[0], "true");
        scene = game->GetCurrentPlayer()->GetScene();
        ASSERT_NE(scene, nullptr);
    }
    // A case body run with s naming the user's scene.
    static std::string InScene(const std::string &code)
    {
        return "local s = application.getCurrentUserScene ( )\n" + code;
    }
    // A receiver model: its handler onTick traces the model's name, the receiver's tag and
    // its three arguments.
    static Model Receiver(const std::string &name)
    {
        Model receiver;
        receiver.name = name;
        receiver.handlers = {
            {"onTick", "trace ( '" + name +
                           "', scene.getObjectTag ( application.getCurrentUserScene ( ), "
                           "this.getObject ( ) ), tostring ( a ), tostring ( b ), tostring ( c ) )"}};
        receiver.parameters = {{"onTick", "a, b, c"}};
        return receiver;
    }

    // In a content function: a new object of the scene with the attributes, tagged unless the
    // tag is empty.
    static Object *Place(Scene *level, u32 attributes, const std::string &tag)
    {
        Object *placed = level->CreateObject(attributes);
        EXPECT_NE(placed, nullptr);
        if (placed && !tag.empty())
        {
            EXPECT_TRUE(level->SetObjectTag(String(tag.c_str()), placed->GetID())) << tag;
        }
        return placed;
    }
    // In a content function: a tagged object of the scene running an instance of each model,
    // read from the work folder where the models were written.
    Object *PlaceReceiver(Scene *level, const std::string &tag, const std::vector<std::string> &models)
    {
        Object *placed = Place(level, 0, tag);
        EXPECT_TRUE(placed && placed->CreateAIController());
        for (const std::string &name : models)
        {
            AIModel *model = static_cast<AIModel *>(
                kernel->GetResourceFactory()->GetResource(kResourceAIModel, String(name.c_str())));
            EXPECT_NE(model, nullptr) << name;
            if (!model || !placed)
                continue;
            EXPECT_NE(AIController::Of(placed)->AddInstance(model), nullptr) << name;
            model->Release();
        }
        return placed;
    }

    void WriteContent(const std::string &work, PakFile &pack, Game *written) override
    {
        ASSERT_TRUE(FileUtils::CreateDirectory(String((work + "/Scenes").c_str())));
        Scene *level = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(level, nullptr);
        if (levelContent)
            levelContent(level);
        const bool saved = level->Save();
        level->Clear();
        level->Release();
        ASSERT_TRUE(saved);
        ASSERT_TRUE(pack.AddSourceFile(String("Scenes/Level.scn"),
                                       String((work + "/Scenes/Level.scn").c_str()), false));
        written->AddSceneReference(String("Level"), 0);
    }

    // The user's scene, loaded from the pack.
    Scene *scene = nullptr;

  private:
    SceneContent levelContent;
};
