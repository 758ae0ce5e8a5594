// A current game with an object and a user, each running one instance of a model whose
// handler onRun runs the Lua text it is given, so that package functions are called as a
// running instance calls them. The test's plug-in package "testPackage" hands scripts what
// they cannot make themselves: testPackage.handle ( kind ) is a new handle of that kind on
// the fixture's object or user, on a label, action or timer of the user's HUD, or on a new
// table, hash table or xml document.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIGameFixture.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariableValues.h"
#include "EngineCore/HighLevel/AI/API/ScriptTestPackage.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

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

    // Adds the plug-in package "testPackage": the given functions first, then "handle".
    void InstallTestPackage(const std::vector<NativePluginFunction *> &functions = {})
    {
        testPackage.object = object;
        testPackage.user = user;
        // A label, an action and a timer of the user's HUD.
        HUDTree *tree = user->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        testPackage.component = tree->CreateComponent(kHUDComponentLabel, nullptr);
        testPackage.action = tree->CreateAction(nullptr);
        testPackage.timer = tree->CreateTimer(nullptr);
        ASSERT_TRUE(testPackage.Install(engine, functions));
    }
    // Registers each package whole, so that scripts reach all its records.
    void RegisterPackages(std::initializer_list<AIScriptPackage *> packages)
    {
        for (AIScriptPackage *package : packages)
            ASSERT_TRUE(engine->RegisterPackage(package)) << package->GetName();
    }
    // What the script wrote with log.message, on the scripting channel.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> lines;
        for (const auto &entry : log.channels)
        {
            if (entry.first == kLogScripting)
                lines.push_back(entry.second);
        }
        return lines;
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
    // A new "Api" model with the given variables, installed on the object and the user.
    void InstallApiModel(const std::vector<std::pair<const char *, AIVariable>> &variables = {})
    {
        AIModel *model = NewApiModel(variables);
        Install(model);
        model->Release();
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
        const size_t warnings = log.warnings.size();
        EXPECT_TRUE(instance->CallHandler("onRun", 1, &argument))
            << code << "\n"
            << (log.warnings.size() > warnings ? log.warnings.back() : std::string("(no warning)"));
        return Traced();
    }
    // Traced lines as one text, joined by " | " when there are several.
    static std::string JoinedLines(const std::vector<std::string> &lines)
    {
        std::string joined;
        for (const std::string &line : lines)
            joined += (joined.empty() ? "" : " | ") + line;
        return joined;
    }
    AIVariable &Variable(AIModelInstance *instance, const char *name)
    {
        u32 index = 0;
        EXPECT_TRUE(instance->model->variables.Find(String(name), index)) << name;
        return instance->variables.items[index];
    }

    GamePlayer *user = nullptr;
    Object *object = nullptr;
    ScriptTestPackage testPackage;

  protected:
    AIModelInstance *objectInstance = nullptr;
    AIModelInstance *userInstance = nullptr;
};
