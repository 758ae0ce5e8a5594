// A current game with an object and a user, each running one instance of a model whose
// handler onRun runs the Lua text it is given, so that package functions are called as a
// running instance calls them.
#pragma once

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIGameFixture.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariableValues.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"

class ScriptAPIFixture : public AIGameFixture
{
  protected:
    void SetUp() override
    {
        AIGameFixture::SetUp();
        user = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        object = NewObject();
        ASSERT_TRUE(object->CreateAIController());
    }

    // The model "Api" with the given variables and two handlers: onRun (code) runs the text,
    // and onHit traces its arguments. Its text names the log and test packages' functions,
    // so that those are registered with the model.
    AIModel *NewApiModel(const std::vector<std::pair<const char *, AIVariable>> &variables)
    {
        AIModel *model = NewModel("Api");
        for (const auto &variable : variables)
            AddVariable(model, variable.first, variable.second);
        AddHandler(model, "onRun",
                   "local uses = { log.message, log.warning, log.error, testPackage and testPackage.call }\n"
                   "assert ( loadstring ( code ) ) ( )",
                   0, "code");
        AddHandler(model, "onHit", "trace ( 'onHit', a, tostring ( b ), c )", 0, "a, b, c");
        return model;
    }
    // Instances of the model on the object and on the user.
    void Install(AIModel *model)
    {
        objectInstance = AIController::Of(object)->AddInstance(model);
        userInstance = user->GetAIController()->AddInstance(model);
        ASSERT_NE(objectInstance, nullptr);
        ASSERT_NE(userInstance, nullptr);
    }
    // Runs the text in the instance; what it traced.
    std::vector<std::string> Run(AIModelInstance *instance, const std::string &code)
    {
        Traced().clear();
        const AIVariable argument = Text(code.c_str());
        EXPECT_TRUE(instance->CallHandler("onRun", 1, &argument)) << code;
        return Traced();
    }
    AIVariable &Variable(AIModelInstance *instance, const char *name)
    {
        u32 index = 0;
        EXPECT_TRUE(instance->model->variables.Find(String(name), index)) << name;
        return instance->variables.items[index];
    }

    GamePlayer *user = nullptr;
    Object *object = nullptr;
    AIModelInstance *objectInstance = nullptr;
    AIModelInstance *userInstance = nullptr;
};
