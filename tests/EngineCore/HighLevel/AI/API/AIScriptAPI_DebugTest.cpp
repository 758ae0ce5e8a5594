// The script package "debug" from a running script on the headless graphics device: its
// shader program lists (also through the native callbacks), the last frame's statistics
// around frames the test draws, the memory in use, the dumps into the log, the display filter
// of the occlusion volumes, the line drawing that draws nothing, and the neutral answers
// without a graphics device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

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
        RegisterPackages({AIScriptAPI::GetDebugPackage()});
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

namespace
{
// The seven statistics of the last frame, as one traced line.
const char kTraceStatistics[] =
    "trace ( debug.getLastFrameTotalDrawCalls ( ), debug.getLastFrameTotalTriangles ( ),\n"
    "  debug.getLastFrameTotalVertices ( ), debug.getLastFrameTotalCompiledShaders ( ),\n"
    "  debug.getLastFrameTotalLinkedShaders ( ), debug.getLastFrameTotalShaderCompileTime ( ),\n"
    "  debug.getLastFrameTotalShaderLinkTime ( ) )";

// Draws a frame of indexed triangle lists over one vertex buffer, one draw per index count,
// and presents it.
void DrawIndexedFrame(GFXDevice *device, u32 vertexCount, std::initializer_list<u32> indexCounts)
{
    GFXVertexBuffer *vertices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(1, 0, 0, vertexCount, &vertices));
    ReplaceReference(device->vertexBuffer, vertices);
    vertices->Release();
    device->primitiveType = kGFXPrimitiveTriangles;
    for (u32 count : indexCounts)
    {
        GFXIndexBuffer *indices = nullptr;
        ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, count, &indices));
        ReplaceReference(device->indexBuffer, indices);
        indices->Release();
        EXPECT_TRUE(device->DrawPrimitives());
    }
    ReplaceReference<GFXIndexBuffer>(device->indexBuffer, nullptr);
    ReplaceReference<GFXVertexBuffer>(device->vertexBuffer, nullptr);
    EXPECT_TRUE(device->Present());
}
} // namespace

TEST_F(AIScriptAPI_DebugTest, TheStatisticsAreThoseOfTheLastPresentedFrame)
{
    // Nothing presented yet.
    EXPECT_EQ(RunOne(kTraceStatistics), "0 0 0 0 0 0 0");
    // Two draws of 6 and 3 indices over 4 vertices: 2 + 1 triangles, each draw counts the
    // vertices of its stream.
    DrawIndexedFrame(device, 4, {6, 3});
    EXPECT_EQ(RunOne(kTraceStatistics), "2 3 8 0 0 0 0");
    // Within one frame the values stay, whatever the frame draws meanwhile.
    DrawIndexedFrame(device, 4, {});
    DrawIndexedFrame(device, 5, {3});
    const u32 drawsBefore = device->frameStatistics.drawCalls;
    EXPECT_EQ(Run(objectInstance, std::string(kTraceStatistics) +
                                      " debug.drawLine ( 0, 0, 0, 1, 1, 1, 1, 0, 0, 1 ) " + kTraceStatistics),
              (std::vector<std::string>{"1 1 5 0 0 0 0", "1 1 5 0 0 0 0"}));
    EXPECT_EQ(device->frameStatistics.drawCalls, drawsBefore) << "debug.drawLine draws nothing";

    // Destroyed programs are made again when the next frame needs them, which that frame's
    // counters show.
    EXPECT_EQ(CompileTheListAndReadBack(), kList);
    EXPECT_EQ(RunOne("debug.destroyAllShaders ( ) trace ( debug.getCompiledShaderList ( ) )"), "");
    EXPECT_TRUE(device->Present());
    device->CompileShaderList(String(kList));
    ASSERT_TRUE(device->LinkGenericProgram({0x408, 0x101}));
    EXPECT_TRUE(device->Present());
    EXPECT_EQ(RunOne("local c, l = debug.getLastFrameTotalCompiledShaders ( ), "
                     "debug.getLastFrameTotalLinkedShaders ( )\n"
                     "local tc, tl = debug.getLastFrameTotalShaderCompileTime ( ), "
                     "debug.getLastFrameTotalShaderLinkTime ( )\n"
                     "trace ( c, l, type ( tc ), tostring ( tc >= 0 ), type ( tl ), tostring ( tl >= 0 ) )"),
              "2 1 number true number true");
}

TEST_F(AIScriptAPI_DebugTest, ListsReadBeforeADestructionCompileTheSameProgramsAgain)
{
    EXPECT_EQ(CompileTheListAndReadBack(), kList);
    // Unreadable entries and unknown families are skipped; the list compiles back whole.
    EXPECT_EQ(
        RunOne("local before = debug.getCompiledShaderList ( )\n"
               "debug.destroyAllShaders ( )\n"
               "local emptied = debug.getCompiledShaderList ( )\n"
               "debug.compileShaderList ( 'junk ' .. before .. ' Gzz.vps X0000000000000101.fps G12' )\n"
               "trace ( '[' .. emptied .. ']', tostring ( debug.getCompiledShaderList ( ) == before ) )"),
        "[] true");
    // A list that names one program twice gives its variations once each.
    EXPECT_EQ(
        RunOne(
            "trace ( debug.getEstimatedShaderVariations ( 'G0000000000000408.vps G0000000000000408.vps' ) )"),
        "G0000000000000408.vps G0000000000000400.vps");
}

TEST_F(AIScriptAPI_DebugTest, TheMemoryInUseIsTheAllocatorsAndGrowsWithTheScript)
{
    lua_register(L, "allocatedBytes",
                 [](lua_State *state)
                 { return AIScriptAPI::PushNumber(state, f32(Memory::GetAllocatedBytes())); });
    EXPECT_EQ(RunOne("local a, b = debug.getTotalMemoryUsed ( ), allocatedBytes ( )\n"
                     "trace ( type ( a ), tostring ( a == b ) )"),
              "number true");
    EXPECT_EQ(
        RunOne("local before = debug.getTotalMemoryUsed ( )\n"
               "local big = { } for i = 1, 50000 do big[ i ] = i end\n"
               "trace ( tostring ( debug.getTotalMemoryUsed ( ) - before > 50000 * 4 ), big[ 50000 ] )"),
        "true 50000");
}

TEST_F(AIScriptAPI_DebugTest, TheDumpsListTheLoadedResourcesAndModels)
{
    const Resource *model = kernel->GetResourceFactory()->FindResource(kResourceAIModel, String("Debug"));
    ASSERT_NE(model, nullptr);
    // The model registers on its first run, which the log says.
    Run(objectInstance, "");
    log.Clear();
    Run(objectInstance, "debug.dumpLoadedResources ( )");
    const std::vector<std::string> resources = Lines(kLogDebug);
    ASSERT_GE(resources.size(), 3u);
    EXPECT_EQ(resources[1], "Dumping Resource Factory :");
    // Every line of a resource: its number, its type folder as a label, its name, its count.
    std::vector<std::string> models;
    u32 listed = 0;
    for (const std::string &line : resources)
    {
        if (line.rfind("    [", 0) != 0)
            continue;
        char number[16];
        std::snprintf(number, sizeof(number), "    [%03u] ", listed++);
        EXPECT_EQ(line.substr(0, 10), number);
        if (line.find("AIModels:") != std::string::npos)
            models.push_back(line.substr(10));
    }
    EXPECT_GT(listed, 1u);
    EXPECT_EQ(models, std::vector<std::string>{
                          "AIModels:       'Debug' (ref:" + std::to_string(model->GetRefCount()) + ")"});
    EXPECT_EQ(LogCapture::Count(resources, "Total AIModels:       1"), 1u);

    log.Clear();
    Run(objectInstance, "debug.dumpLoadedModels ( )");
    const std::vector<std::string> dumped = Lines(kLogNone);
    ASSERT_EQ(WorldContext::Get().objectModelFactory->GetModelCount(), 1u);
    ASSERT_FALSE(dumped.empty());
    const std::string separator = dumped[0];
    EXPECT_EQ(dumped, (std::vector<std::string>{
                          separator, "Dumping Object Model Factory :", separator,
                          "    [000] 'Unknown' (ref:" + std::to_string(objectModel->GetRefCount()) + ")",
                          separator}));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(AIScriptAPI_DebugTest, TheDisplayFilterShowsAndHidesTheOcclusionVolumes)
{
    Renderer *renderer = RenderingContext::Get().GetRenderer();
    ASSERT_NE(renderer, nullptr);
    const RendererOcclusionManager *occlusion = renderer->GetOcclusionManager();
    ASSERT_NE(occlusion, nullptr);
    struct Case
    {
        const char *call;
        bool shown;
    };
    const Case cases[] = {
        {"debug.setDisplayFilter ( 2, true )", false},
        {"debug.setDisplayFilter ( 0, true )", false},
        {"debug.setDisplayFilter ( debug.kDisplayFilterOcclusionVolumes, true )", true},
        {"debug.setDisplayFilter ( 2, false )", true},
        {"debug.setDisplayFilter ( 1, false )", false},
        {"debug.setDisplayFilter ( 1.7, 0 )", true},
        {"debug.setDisplayFilter ( 1 )", false},
        {"debug.setDisplayFilter ( '1', 'yes' )", true},
        {"debug.setDisplayFilter ( -1, false )", true},
    };
    for (const Case &c : cases)
    {
        Run(objectInstance, c.call);
        EXPECT_EQ(occlusion->IsDisplayVolumes(), c.shown) << c.call;
    }
    EXPECT_EQ(RunOne("trace ( debug.kDisplayFilterOcclusionVolumes )"), "1");
}

// The kernel's device with its window but not initialised: no renderer can be made yet.
class AIScriptAPI_DebugBeforeTheDeviceTest : public HeadlessWindow<ScriptAPIFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessWindow<ScriptAPIFixture>::SetUp();
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetDebugPackage()});
    }
};

TEST_F(AIScriptAPI_DebugBeforeTheDeviceTest, TheDisplayFilterWaitsForTheDeviceThenMakesTheRenderer)
{
    Run(objectInstance, "debug.setDisplayFilter ( 1, true )");
    EXPECT_EQ(RenderingContext::Get().GetRenderer(), nullptr);
    ASSERT_TRUE(device->Init(0, 0, kWidth, kHeight, 0, 1, 0, 0, nullptr, 0, 0));
    // The call before the device left nothing behind; the first one after makes the renderer.
    Run(objectInstance, "debug.setDisplayFilter ( 1, true )");
    Renderer *renderer = RenderingContext::Get().GetRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->GetOcclusionManager()->IsDisplayVolumes());
}

TEST_F(AIScriptAPI_DebugBeforeTheDeviceTest, WithoutADeviceEveryFunctionAnswersNeutrally)
{
    // The kernel could not allocate its device.
    GFXDevice *kept = DeviceContext::Get().graphicsDevice;
    DeviceContext::Get().graphicsDevice = nullptr;
    const std::vector<std::string> traced =
        Run(objectInstance,
            std::string(kTraceStatistics) +
                "\ndebug.compileShaderList ( 'G0000000000000408.vps' ) debug.destroyAllShaders ( )\n"
                "debug.setDisplayFilter ( 1, true )\n"
                "trace ( '[' .. debug.getCompiledShaderList ( ) .. '|' .. debug.getFailedToCompileShaderList "
                "( ) .. '|' ..\n"
                "  debug.getEstimatedShaderVariations ( 'G0000000000000408.vps' ) .. ']' )");

    PluginEngineAPITable table;
    ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
    QelX::AIVariable argument, result;
    argument.SetStringValue("G0000000000000408.vps");
    std::vector<std::string> native;
    // Slots: 174 failed list, 179 compiled list, 180 estimate, 181 compile.
    for (u32 slot : {174u, 179u, 180u, 181u})
    {
        result.SetStringValue("untouched");
        table.GetSlot(slot)(1, &argument, &result);
        native.push_back(result.stringValue);
    }
    DeviceContext::Get().graphicsDevice = kept;
    EXPECT_EQ(traced, (std::vector<std::string>{"0 0 0 0 0 0 0", "[||]"}));
    EXPECT_EQ(native, (std::vector<std::string>{"", "", "", "untouched"}));
    EXPECT_EQ(RenderingContext::Get().GetRenderer(), nullptr);
}
