// The rules every package follows, shown by scripts that a game loaded from a test pack runs
// frame by frame: resource names relative to the running model's folder, a number given
// as a name, bad handles, and a stored object that reads back as nil once the test destroyed
// it between two frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackFixture.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
typedef std::vector<std::string> Traces;

class AIScriptAPI_PackTest : public ScriptPackFixture
{
};
} // namespace

TEST_F(AIScriptAPI_PackTest, TheRulesHoldInAGameRunFromAPack)
{
    Model orc;
    orc.name = "Monsters/Orc";
    orc.variables = {{"scores", AIVariable::kTypeHashtable}};
    orc.cases = {
        // Names relative to the model's folder; a number as a name; bad map handles.
        "trace ( resourceName ( 'Wall' ) )\n"
        "local h = hashtable.newInstance ( ) hashtable.add ( h, 3, true ) hashtable.add ( h, 1.5, 'x' )\n"
        "trace ( hashtable.getKeyAt ( h, 0 ), hashtable.getKeyAt ( h, 1 ) )\n"
        "log.message ( hashtable.getSize ( 7 ), hashtable.getSize ( nil ), hashtable.getSize ( { } ), "
        "hashtable.getSize ( this.getUser ( ) ) )",
        // An object stored in the model's variable.
        "hashtable.add ( this.scores ( ), 'o', testPackage.handle ( 2 ) )\n"
        "trace ( tostring ( hashtable.get ( this.scores ( ), 'o' ) ~= nil ) )",
        // The test destroyed it before this frame.
        "trace ( tostring ( hashtable.get ( this.scores ( ), 'o' ) ), hashtable.getSize ( this.scores ( ) ) "
        ")\n"
        "log.message ( 30 - 0.000002 == 29.999998 )",
    };
    // The handler names the packages' functions, so that the model registers them.
    orc.handlers = {{"onInit", "local uses = { hashtable.newInstance, hashtable.add, hashtable.get, "
                               "hashtable.getKeyAt, hashtable.getSize, log.message }"}};
    BuildAndLoad({orc});
    lua_register(game->GetAIEngine()->GetLuaState(), "resourceName", ResourceName);
    ObjectModel *objectModel = WorldContext::Get().objectModelFactory->NewModel(0);
    ASSERT_NE(objectModel, nullptr);
    Object *object = game->CreateRuntimeObject(objectModel, 0x80000000u);
    objectModel->Release();
    ASSERT_NE(object, nullptr);
    testPackage.object = object;

    EXPECT_EQ(Frame(), (Traces{"Monsters/Wall", "3 1.5", "log: 0000"}));
    EXPECT_EQ(Frame(), Traces{"true"});
    ASSERT_TRUE(game->DestroyRuntimeObject(object->GetID(), false, false));
    testPackage.object = nullptr;
    EXPECT_EQ(Frame(), (Traces{"nil 1", "log: true"}));
    EXPECT_TRUE(log.errors.empty()) << log.errors[0];
}
