// The package registry: the 35 built-in packages in their order, their records' layout,
// the kernel's registry over its life, and the records more than one package lists.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/AI/AITestSupport.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace
{
// The built-in packages in their order, with the records written so far: each table grows
// with the functions and constants of its package.
struct PackageCounts
{
    const char *name;
    u32 functions;
    u32 constants;
};
// One package a line, so that each package's counts change on a line of their own.
// clang-format off
const PackageCounts kRegistryOrder[] = {
    {"ai", 10, 0},
    {"animation", 31, 7},
    {"application", 81, 62},
    {"camera", 46, 5},
    {"cache", 12, 3},
    {"debug", 17, 1},
    {"dynamics", 113, 6},
    {"group", 2, 0},
    {"hashtable", 13, 0},
    {"hud", 348, 178},
    {"input", 9, 146},
    {"light", 8, 2},
    {"log", 3, 0},
    {"math", 41, 3},
    {"mesh", 35, 4},
    {"microphone", 18, 0},
    {"music", 9, 0},
    {"navigation", 27, 0},
    {"network", 9, 6},
    {"object", 82, 25},
    {"pixelmap", 26, 8},
    {"projector", 16, 5},
    {"scene", 145, 11},
    {"sensor", 22, 2},
    {"server", 10, 3},
    {"session", 2, 3},
    {"sfx", 36, 0},
    {"shape", 114, 14},
    {"sound", 18, 0},
    {"string", 33, 0},
    {"system", 49, 73},
    {"table", 21, 0},
    {"user", 57, 17},
    {"video", 12, 0},
    {"xml", 38, 0},
};
// clang-format on

int Unused(lua_State *)
{
    return 0;
}
} // namespace

TEST(AIScriptPackageRegistry, ListsTheBuiltInPackagesInOrder)
{
    AIScriptPackageRegistry registry;
    GameContext::AddScriptPackages(registry);
    ASSERT_EQ(registry.GetPackageCount(), 35u);
    for (u32 i = 0; i < 35; ++i)
    {
        SCOPED_TRACE(i);
        const AIScriptPackage *package = registry.GetPackage(i);
        ASSERT_NE(package, nullptr);
        EXPECT_STREQ(package->GetName(), kRegistryOrder[i].name);
        EXPECT_STREQ(package->GetInfoText(), "");
        EXPECT_EQ(package->GetFunctionCount(), kRegistryOrder[i].functions);
        EXPECT_EQ(package->GetConstantCount(), kRegistryOrder[i].constants);
    }
    EXPECT_STREQ(registry.GetPackage(0)->GetName(), "ai");
    EXPECT_STREQ(registry.GetPackage(3)->GetName(), "camera");
    EXPECT_STREQ(registry.GetPackage(4)->GetName(), "cache");
}

TEST(AIScriptPackageRegistry, APackageIsListedOnce)
{
    AIScriptPackageRegistry registry;
    GameContext::AddScriptPackages(registry);
    GameContext::AddScriptPackages(registry);
    for (u32 i = 0; i < 35; ++i)
        EXPECT_FALSE(registry.AddUnique(registry.GetPackage(i)));
    EXPECT_EQ(registry.GetPackageCount(), 35u);
}

TEST(AIScriptPackageRegistry, RegistriesShareTheStaticPackages)
{
    // A registry points at the packages and owns none: a second one after the first is
    // gone lists the very same objects, which still answer.
    const AIScriptPackage *first[35];
    {
        AIScriptPackageRegistry registry;
        GameContext::AddScriptPackages(registry);
        for (u32 i = 0; i < 35; ++i)
            first[i] = registry.GetPackage(i);
    }
    AIScriptPackageRegistry again;
    GameContext::AddScriptPackages(again);
    for (u32 i = 0; i < 35; ++i)
    {
        EXPECT_EQ(again.GetPackage(i), first[i]);
        EXPECT_STREQ(first[i]->GetName(), kRegistryOrder[i].name);
    }
}

TEST(AIScriptPackageRegistry, RecordFieldsInTheirOrder)
{
    const AIFunctionRecord function = {"changeClip", Unused, "", "hObject, nBlendLayer, nClipIndex",
                                       "Deprecated", 1};
    EXPECT_STREQ(function.name, "changeClip");
    EXPECT_EQ(function.function, &Unused);
    EXPECT_STREQ(function.results, "");
    EXPECT_STREQ(function.arguments, "hObject, nBlendLayer, nClipIndex");
    EXPECT_STREQ(function.note, "Deprecated");
    EXPECT_EQ(function.hidden, 1u);

    // The value holds a float or a real pointer.
    const AIConstantRecord number = {"kPlaybackModeLoop", AIConstantRecord::kTypeNumber, 2.5f, 0};
    const AIConstantRecord text = {"kName", AIConstantRecord::kTypeString, "a text", 1};
    EXPECT_STREQ(number.name, "kPlaybackModeLoop");
    EXPECT_EQ(number.type, 1u);
    EXPECT_EQ(number.value.number, 2.5f);
    EXPECT_EQ(number.hidden, 0u);
    EXPECT_EQ(text.type, 2u);
    EXPECT_STREQ(text.value.text, "a text");
    EXPECT_EQ(text.hidden, 1u);
    static_assert(sizeof(AIConstantRecord::Value) == sizeof(void *), "a pointer fits the value");
}

class KernelRegistryTest : public KernelFixture
{
};

TEST_F(KernelRegistryTest, TheKernelOwnsOneRegistryFromInitToShutdown)
{
    AIScriptPackageRegistry *registry = AIContext::Get().scriptPackageRegistry;
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->GetPackageCount(), 35u);
    EXPECT_STREQ(registry->GetPackage(0)->GetName(), "ai");
    kernel->Shutdown();
    EXPECT_EQ(AIContext::Get().scriptPackageRegistry, nullptr);
    InstallTestLayers(*kernel);
    ASSERT_TRUE(kernel->Init(1));
    ASSERT_NE(AIContext::Get().scriptPackageRegistry, nullptr);
    EXPECT_EQ(AIContext::Get().scriptPackageRegistry->GetPackageCount(), 35u);
}

namespace
{
// Every package of the registry that lists each record of one kind (functions or constants).
template <typename Record>
std::map<const Record *, std::vector<const AIScriptPackage *>>
ListersOf(const AIScriptPackageRegistry &registry, u32 (AIScriptPackage::*count)() const,
          const Record *(AIScriptPackage::*get)(u32) const)
{
    std::map<const Record *, std::vector<const AIScriptPackage *>> listers;
    for (u32 i = 0; i < registry.GetPackageCount(); ++i)
    {
        const AIScriptPackage *package = registry.GetPackage(i);
        for (u32 j = 0; j < (package->*count)(); ++j)
            listers[(package->*get)(j)].push_back(package);
    }
    return listers;
}

// For each record more than one package lists, a Lua line that names it through each of them
// (into `uses`), and the fields named (into `shared`).
template <typename Record>
void NameSharedRecords(const std::map<const Record *, std::vector<const AIScriptPackage *>> &listers,
                       std::string &uses, std::string &shared)
{
    for (const auto &entry : listers)
    {
        for (size_t i = 0; entry.second.size() > 1 && i < entry.second.size(); ++i)
        {
            const std::string field = std::string(entry.second[i]->GetName()) + "." + entry.first->name;
            uses += "local v" + std::to_string(uses.size()) + " = " + field + "\n";
            shared += field + " ";
        }
    }
}

class AIScriptPackageSharedRecordsTest : public KernelFixture
{
};
} // namespace

// Built-in packages may list the same record (server and session list the same status
// constants): a model that names such a record through each package finds it in each, as the
// engine registers a record once per package.
TEST_F(AIScriptPackageSharedRecordsTest, EveryPackageThatListsARecordGetsItsField)
{
    AIScriptPackageRegistry registry;
    GameContext::AddScriptPackages(registry);
    const auto constants = ListersOf<AIConstantRecord>(registry, &AIScriptPackage::GetConstantCount,
                                                       &AIScriptPackage::GetConstant);
    const auto functions = ListersOf<AIFunctionRecord>(registry, &AIScriptPackage::GetFunctionCount,
                                                       &AIScriptPackage::GetFunction);
    std::string uses, shared;
    NameSharedRecords(constants, uses, shared);
    NameSharedRecords(functions, uses, shared);
    EXPECT_EQ(shared, "server.kStatusConnected session.kStatusConnected server.kStatusPending "
                      "session.kStatusPending server.kStatusNone session.kStatusNone ")
        << "the records more than one package lists";

    AIEngine *engine = QEL_NEW(AIEngine, kMemAI);
    ASSERT_NE(engine, nullptr);
    engine->SetPackageRegistry(&registry);
    AIModel *model = static_cast<AIModel *>(
        kernel->GetResourceFactory()->CreateResource(kResourceAIModel, String("Shared")));
    ASSERT_NE(model, nullptr);
    Script *chunk = static_cast<Script *>(
        kernel->GetResourceFactory()->CreateResource(kResourceScript, String("Shared_onInit")));
    ASSERT_NE(chunk, nullptr);
    SetCompiled(chunk, Compile("function Shared.onInit ( )\n" + uses + "end", "=Shared_onInit"));
    AIModelHandler handler;
    handler.SetChunk(chunk);
    model->handlers.Add(String("onInit"), handler);
    handler.chunk = nullptr;
    EXPECT_TRUE(engine->RegisterAIModel(model));
    lua_State *L = engine->GetLuaState();
    for (const auto &entry : constants)
    {
        for (const AIScriptPackage *package : entry.second)
        {
            const std::string field = std::string(package->GetName()) + "." + entry.first->name;
            if (entry.second.size() > 1)
            {
                EXPECT_EQ(GlobalText(L, field.c_str()), std::to_string(int(entry.first->value.number)))
                    << field;
            }
        }
    }
    model->Release();
    chunk->Release();
    QEL_DELETE(engine);
}
