// The robustness sweep: every record of every built package, called from Lua with no
// arguments, nil, odd numbers, texts, a Lua table, a function, stale handles and handles of
// every kind the fixture makes in every handle position. No call may crash, trip a
// sanitizer or raise a Lua error, and a function returns exactly the results its results
// text names. Each package runs in a game of its own.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"

namespace
{
typedef AIScriptPackage *(*PackageGetter)();

// The packages that hold records today; each later package joins the list.
// clang-format off
const PackageGetter kBuiltPackages[] = {
    AIScriptAPI::GetAIPackage,
    AIScriptAPI::GetLogPackage,
    AIScriptAPI::GetHashTablePackage,
    AIScriptAPI::GetApplicationPackage,
    AIScriptAPI::GetObjectPackage,
    AIScriptAPI::GetHUDPackage,
    AIScriptAPI::GetDebugPackage,
    AIScriptAPI::GetCameraPackage,
    AIScriptAPI::GetAnimationPackage,
    AIScriptAPI::GetGroupPackage,
    AIScriptAPI::GetCachePackage,
    AIScriptAPI::GetMathPackage,
    AIScriptAPI::GetStringPackage,
    AIScriptAPI::GetTablePackage,
    AIScriptAPI::GetLightPackage,
    AIScriptAPI::GetSensorPackage,
    AIScriptAPI::GetNavigationPackage,
    AIScriptAPI::GetSFXPackage,
    AIScriptAPI::GetProjectorPackage,
    AIScriptAPI::GetDynamicsPackage,
    AIScriptAPI::GetShapePackage,
    AIScriptAPI::GetScenePackage,
    AIScriptAPI::GetSoundPackage,
    AIScriptAPI::GetMusicPackage,
    AIScriptAPI::GetMicrophonePackage,
    AIScriptAPI::GetVideoPackage,
    AIScriptAPI::GetUserPackage,
    AIScriptAPI::GetPixelMapPackage,
    AIScriptAPI::GetXMLPackage,
    AIScriptAPI::GetMeshPackage,
    AIScriptAPI::GetSystemPackage,
    AIScriptAPI::GetInputPackage,
    AIScriptAPI::GetNetworkPackage,
    AIScriptAPI::GetServerPackage,
    AIScriptAPI::GetSessionPackage,
};
// clang-format on

// Records whose results text names a result that their function pushes on no path (0), or on
// some paths only (-1).
const std::pair<const char *, int> kResultCountExceptions[] = {
    {"hud.setRenderMap", 0},
    {"hud.setPixelMap", 0},
    {"hud.setListItemIconAt", 0},
    {"hud.setListItemsBackgroundImage", 0},
    {"hud.setListItemsBackgroundImageSelected", 0},
    {"hud.isActionRunning", -1},
    {"hud.isActionPaused", -1},
};

// The values each argument position is given in turn ("" is a call without arguments).
const char *const kValues[] = {"",   "nil",    "0",   "-1",    "1.5",      "1e10",     "0/0",
                               "''", "'text'", "{ }", "print", "staleLow", "staleHigh"};

// The number of names in a records text ("" none); -1 for "...", whose count its package
// decides.
int CountNames(const char *text)
{
    const std::string names(text ? text : "");
    if (names.empty())
        return 0;
    if (names == "...")
        return -1;
    int count = 1;
    for (char c : names)
        count += c == ',';
    return count;
}

class AIScriptAPI_SweepTest : public HeadlessDevice<ScriptAPIFixture>,
                              public ::testing::WithParamInterface<int>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<ScriptAPIFixture>::SetUp();
        InstallTestPackage();
        InstallApiModel();
        // The object carries the attributes and controller that packages act on, so that
        // calls reach past their checks.
        ASSERT_TRUE(object->CreateAttributes(Object::kAttributeLight | Object::kAttributeSensor |
                                                 Object::kAttributeSfx | Object::kAttributeProjector,
                                             false));
        ASSERT_TRUE(object->CreateNAVController());
        ASSERT_TRUE(object->CreateSoundController());
        // Stale handles from an earlier call: a low number that names entries of other kinds
        // in later calls, and a number past every later call's entries.
        Run(userInstance, "staleLow = testPackage.handle ( 11 )\n"
                          "for i = 1, 100 do staleHigh = testPackage.handle ( 2 ) end");
    }
};
} // namespace

TEST_P(AIScriptAPI_SweepTest, EveryRecordSurvivesEveryArgument)
{
    AIScriptPackage *package = kBuiltPackages[GetParam()]();
    RegisterPackages({package});
    // The application package acts on the current user: the fixture's user is it, so its
    // scene, view, AI and environment functions do their work (and it is never destroyed).
    if (package == AIScriptAPI::GetApplicationPackage())
    {
        ASSERT_TRUE(game->SetDefaultUserID(user->GetUserID()));
    }
    // The ai package's records carry no texts: each function's own results are counted instead.
    const bool countResults = std::string(package->GetName()) != "ai";
    const std::string checker =
        "local function check ( name, expected, ok, ... )\n"
        "  if not ok then if expected ~= -2 then trace ( 'error', name, tostring ( arg[1] ) ) end\n"
        "  elseif expected >= 0 and arg.n ~= expected then trace ( 'count', name, arg.n ) end\n"
        "end\n"
        "local handles = { }\n"
        "for i, kind in { 2, 3, 5, 6, 7, 8, 11, 12 } do handles[i] = testPackage.handle ( kind ) end\n";
    u32 calls = 0;
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        const std::string function = std::string(package->GetName()) + "." + record->name;
        // The string package's hidden records are the VM's own library functions, which raise
        // errors on bad arguments as that library defines (-2: any result, errors allowed).
        const bool library = record->hidden && std::string(package->GetName()) == "string";
        // A record without an arguments text carries no texts at all: its function's own
        // results are counted instead, as for the ai package.
        const bool texts = countResults && record->arguments;
        int expected = library ? -2 : texts ? CountNames(record->results) : -1;
        for (const auto &exception : kResultCountExceptions)
            expected = function == exception.first ? exception.second : expected;
        const int positions = CountNames(record->arguments) > 0 ? CountNames(record->arguments) : 1;
        std::string code = checker;
        auto call = [&](const std::string &label, const std::string &arguments)
        {
            code += "check ( [[" + label + "]], " + std::to_string(expected) + ", pcall ( " + function +
                    (arguments.empty() ? "" : ", " + arguments) + " ) )\n";
            ++calls;
        };
        // Each value in every position at once.
        for (const char *value : kValues)
        {
            std::string arguments;
            for (int p = 0; *value && p < positions; ++p)
                arguments += (p ? ", " : "") + std::string(value);
            call(function + " (" + value + ")", arguments);
        }
        // Each handle kind alone in each position.
        for (int p = 0; p < positions; ++p)
        {
            std::string before;
            for (int q = 0; q < p; ++q)
                before += "nil, ";
            code += "for _, h in handles do check ( [[" + function + " handle at " + std::to_string(p + 1) +
                    "]], " + std::to_string(expected) + ", pcall ( " + function + ", " + before +
                    "h ) ) end\n";
            calls += 8;
        }
        code += "trace ( 'done' )";
        const std::vector<std::string> traced = Run(objectInstance, code);
        EXPECT_EQ(traced, std::vector<std::string>{"done"}) << function;
    }
    EXPECT_GT(calls, 0u);
}

INSTANTIATE_TEST_SUITE_P(BuiltPackages, AIScriptAPI_SweepTest,
                         ::testing::Range(0, int(sizeof(kBuiltPackages) / sizeof(kBuiltPackages[0]))),
                         [](const ::testing::TestParamInfo<int> &info)
                         { return std::string(kBuiltPackages[info.param]()->GetName()); });
