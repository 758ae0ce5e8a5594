// The script package "debug", its shader program lists called from a running script and
// through the native callbacks, on the headless graphics device: what a run compiled, what
// failed, the variations of a list, compiling a list up front and destroying every program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"

namespace
{
class AIScriptAPI_DebugTest : public HeadlessDevice<ScriptAPIFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<ScriptAPIFixture>::SetUp();
        // The handler's text names the package's functions, so that they are registered.
        AIModel *model = NewModel("Debug");
        AddHandler(
            model, "onRun",
            "local uses = { debug.getCompiledShaderList, debug.getFailedToCompileShaderList,\n"
            "  debug.getEstimatedShaderVariations, debug.compileShaderList, debug.destroyAllShaders }\n"
            "assert ( loadstring ( code ) ) ( )",
            0, "code");
        Install(model);
        model->Release();
    }
    // Compiles kList from the script, then lists what is compiled.
    std::string CompileTheListAndReadBack();
    std::string RunOne(const std::string &code)
    {
        const std::vector<std::string> traced = Run(objectInstance, code);
        return traced.size() == 1 ? traced[0] : "<" + std::to_string(traced.size()) + " lines>";
    }
};

// A vertex key and a fragment key whose programs compile on the headless device.
const char kList[] = "G0000000000000408.vps G0000000000000101.fps";

std::string AIScriptAPI_DebugTest::CompileTheListAndReadBack()
{
    return RunOne(std::string("debug.compileShaderList ( '") + kList +
                  "' ) trace ( debug.getCompiledShaderList ( ) )");
}
} // namespace

TEST_F(AIScriptAPI_DebugTest, AScriptCompilesAListAndReadsItBack)
{
    EXPECT_EQ(RunOne("trace ( debug.getCompiledShaderList ( ) )"), "");
    EXPECT_EQ(RunOne("trace ( debug.getFailedToCompileShaderList ( ) )"), "");
    // Nil and the empty list compile nothing.
    EXPECT_EQ(RunOne("debug.compileShaderList ( ) debug.compileShaderList ( '' ) "
                     "trace ( debug.getCompiledShaderList ( ) )"),
              "");
    EXPECT_EQ(CompileTheListAndReadBack(), kList);
    const u32 compiled = device->frameStatistics.compiledShaders;
    EXPECT_EQ(RunOne(std::string("debug.compileShaderList ( '") + kList + "' ) trace ( 'again' )"), "again");
    EXPECT_EQ(device->frameStatistics.compiledShaders, compiled);

    // A failed key is listed as failed.
    device->genericFragmentPrograms.Add(0x202, {-1, 0});
    EXPECT_EQ(RunOne("trace ( debug.getFailedToCompileShaderList ( ) )"), "G0000000000000202.fps");
    EXPECT_EQ(RunOne("trace ( debug.getEstimatedShaderVariations ( 'G0000000000000408.vps' ) )"),
              "G0000000000000408.vps G0000000000000400.vps");
    EXPECT_EQ(RunOne("trace ( debug.getEstimatedShaderVariations ( ) )"), "");

    // Destroying leaves nothing compiled and nothing failed; the next compile makes them again.
    EXPECT_EQ(RunOne("debug.destroyAllShaders ( ) trace ( debug.getCompiledShaderList ( ) .. '|' .. "
                     "debug.getFailedToCompileShaderList ( ) )"),
              "|");
    EXPECT_EQ(CompileTheListAndReadBack(), kList);
}

TEST_F(AIScriptAPI_DebugTest, NativeCallbacksGiveTheSameLists)
{
    PluginEngineAPITable table;
    ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
    // Slots: 174 failed list, 179 compiled list, 180 estimate, 181 compile.
    NativeAPICallback failed = table.GetSlot(174), compiledList = table.GetSlot(179),
                      estimate = table.GetSlot(180), compile = table.GetSlot(181);
    ASSERT_TRUE(failed && compiledList && estimate && compile);

    QelX::AIVariable argument, result;
    argument.SetStringValue(kList);
    result.SetNil();
    EXPECT_EQ(compile(1, &argument, &result), 0);
    EXPECT_EQ(result.type, QelX::AIVariable::kTypeNil);
    EXPECT_EQ(compiledList(0, nullptr, &result), 1);
    ASSERT_EQ(result.type, QelX::AIVariable::kTypeString);
    EXPECT_STREQ(result.stringValue, kList);
    EXPECT_EQ(failed(0, nullptr, &result), 1);
    EXPECT_STREQ(result.stringValue, "");

    argument.SetStringValue("G0000000900000001.fps");
    EXPECT_EQ(estimate(1, &argument, &result), 1);
    EXPECT_STREQ(result.stringValue,
                 "G0000000900000001.fps G0000000000000001.fps G0000000800000001.fps G0000000100000001.fps");
    // A number or no argument is no list.
    argument.SetNumberValue(5.0f);
    EXPECT_EQ(estimate(1, &argument, &result), 1);
    EXPECT_STREQ(result.stringValue, "");
    EXPECT_EQ(estimate(0, nullptr, &result), 1);
    EXPECT_STREQ(result.stringValue, "");
}
