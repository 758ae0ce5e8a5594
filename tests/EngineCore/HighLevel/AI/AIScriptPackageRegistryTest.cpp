// The package registry: the 35 built-in packages in their order, their records' layout,
// and the kernel's registry over its life.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
const char *const kRegistryOrder[] = {
    "ai",        "animation",  "application", "camera",     "cache",   "debug",  "dynamics",
    "group",     "hashtable",  "hud",         "input",      "light",   "log",    "math",
    "mesh",      "microphone", "music",       "navigation", "network", "object", "pixelmap",
    "projector", "scene",      "sensor",      "server",     "session", "sfx",    "shape",
    "sound",     "string",     "system",      "table",      "user",    "video",  "xml",
};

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
        EXPECT_STREQ(package->GetName(), kRegistryOrder[i]);
        EXPECT_STREQ(package->GetInfoText(), "");
        // The tables grow with each package's functions: so far those of ai and log, the
        // scene change of application, the translations of object with its spaces, the
        // shader program lists of debug, the template instances, tree queries, text
        // properties, list functions and do-nothing records of hud with all its constants,
        // sound's play and the whole of hashtable.
        const std::string name = kRegistryOrder[i];
        const u32 functions = i == 0                  ? 10u
                              : i == 12               ? 3u
                              : name == "object"      ? 3u
                              : name == "debug"       ? 5u
                              : name == "application" ? 1u
                              : name == "hud"         ? 142u
                              : name == "sound"       ? 1u
                              : name == "hashtable"   ? 13u
                                                      : 0u;
        EXPECT_EQ(package->GetFunctionCount(), functions);
        EXPECT_EQ(package->GetConstantCount(), name == "object" ? 3u : (name == "hud" ? 178u : 0u));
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
        EXPECT_STREQ(first[i]->GetName(), kRegistryOrder[i]);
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
