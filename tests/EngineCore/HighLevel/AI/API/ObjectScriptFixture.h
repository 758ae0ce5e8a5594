// The script-test fixture set up for the packages that act on the fixture's object: the test
// package installed, the script model running on the object and the user, the packages
// under test registered whole, and trace writing every value as text.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"

class ObjectScriptFixture : public ScriptAPIFixture
{
  protected:
    // The packages under test, with the model `modelName` (its folder names the one map and
    // resource names are relative to).
    void SetUpPackages(std::initializer_list<AIScriptPackage *> packages, const char *modelName = "Api")
    {
        InstallTestPackage();
        AIModel *model = NewModel(modelName);
        AddHandler(model, "onRun",
                   "local uses = { testPackage and testPackage.call }\nassert ( loadstring ( code ) ) ( )", 0,
                   "code");
        Install(model);
        model->Release();
        RegisterPackages(packages);
    }
    // Runs the code with trace writing booleans as "true" and "false".
    std::vector<std::string> Run(AIModelInstance *instance, const std::string &code)
    {
        return ScriptAPIFixture::Run(instance, kTraceAsText + code);
    }
    // Runs the code in the object's instance with h naming the object; its traced lines
    // joined by " | ".
    std::string RunOne(const std::string &code)
    {
        return JoinedLines(Run(objectInstance, "local h = this.getObject ( ) " + code));
    }
};
