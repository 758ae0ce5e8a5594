// Kernel start-up and shutdown: the owned objects, the start-up line, a second start-up and
// a start-up after shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/TestLayers.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The tests take the one Kernel instance through start-up, use and shutdown, and look at the
// objects it owns through its getters and the global contexts. InstallTestLayers comes before each
// Init, and each started kernel is shut down again. As the instance outlives a test, settings,
// registered functions and pushed folders are put back at the end. Log lines arrive through
// OnMessage and collect in this vector, which must be cleared before a capture.
std::vector<std::string> messages;
void OnMessage(u32, const char *text)
{
    messages.push_back(text);
}

bool AllOwnedObjectsExist(const Kernel &kernel)
{
    return kernel.GetFrameTimer() && WorldContext::Get().objectFactory &&
           WorldContext::Get().objectModelFactory && kernel.GetResourceFactory() &&
           WorldContext::Get().sceneFactory && GameContext::Get().gameFactory &&
           DeviceContext::Get().graphicsDevice && DeviceContext::Get().inputDevice &&
           DeviceContext::Get().soundDevice && DeviceContext::Get().movieDevice &&
           DeviceContext::Get().videoDevice && DeviceContext::Get().particleUpdater &&
           WorldContext::Get().oceanUpdater && AIContext::Get().scriptPackageRegistry &&
           kernel.GetPluginEngineAPITable() && kernel.GetFileManager() &&
           WorldContext::Get().locationManager && kernel.GetLocalizationTable() &&
           kernel.GetNetworkServerTable();
}

// Looks at fewer objects than AllOwnedObjectsExist, so the two are not opposites: with only some
// objects alive both return false.
bool NoOwnedObjectExists(const Kernel &kernel)
{
    return !kernel.GetFrameTimer() && !WorldContext::Get().objectFactory && !kernel.GetResourceFactory() &&
           !GameContext::Get().gameFactory && !DeviceContext::Get().graphicsDevice &&
           !DeviceContext::Get().inputDevice && !DeviceContext::Get().soundDevice &&
           !kernel.GetFileManager() && !kernel.GetNetworkServerTable() && !kernel.GetPluginEngineAPITable();
}

// Only its address is needed, to fill a ClientFunction; the tests never call it.
int Dummy(int, const void *, void *)
{
    return 0;
}
} // namespace

TEST(KernelLifecycle, InitCreatesEveryServiceOnceAndShutdownReleasesThem)
{
    Kernel &kernel = *Kernel::GetInstance();
    messages.clear();
    Log::SetMessageCallback(OnMessage);
    InstallTestLayers(kernel);
    ASSERT_TRUE(kernel.Init(1));
    Log::SetMessageCallback(nullptr);
    EXPECT_TRUE(kernel.IsInitialized());
    EXPECT_TRUE(AllOwnedObjectsExist(kernel));
    ASSERT_FALSE(messages.empty());
    // rfind with start position 0 can match only at the beginning, so this checks the prefix and
    // leaves the memory figure after it open.
    EXPECT_EQ(messages.back().rfind("QelKernel initialized (memory used: ", 0), 0u) << messages.back();
    EXPECT_STREQ(Log::GetChannelName(kLogNetwork), "Network");
    EXPECT_EQ(kernel.GetDefaultResourceHeaderKind(), 3u);

    // A second start-up changes nothing.
    InstallTestLayers(kernel);
    // Init answers true on a running kernel but ignores its argument: the client flag stays 1
    // although 0 is passed.
    ASSERT_TRUE(kernel.Init(0));
    EXPECT_EQ(kernel.GetClientFlag(), 1u);

    // The kernel hands back this very address later, so it keeps the pointer. The local must
    // therefore stay alive until the function is unregistered at the end of the test.
    ClientFunction function = {5, Dummy};
    EXPECT_TRUE(kernel.RegisterClientFunction(String("f"), &function));
    // The name is already taken, and the refused call leaves the first registration in place, as
    // the lookup after Shutdown shows.
    EXPECT_FALSE(kernel.RegisterClientFunction(String("f"), nullptr));

    kernel.Shutdown();
    EXPECT_FALSE(kernel.IsInitialized());
    EXPECT_TRUE(NoOwnedObjectExists(kernel));
    EXPECT_FALSE(Log::HasChannelName(kLogNetwork));
    EXPECT_EQ(kernel.FindClientFunction(String("f")), &function) << "client functions outlive Shutdown";

    InstallTestLayers(kernel);
    ASSERT_TRUE(kernel.Init(0));
    EXPECT_EQ(kernel.GetClientFlag(), 0u);
    EXPECT_TRUE(AllOwnedObjectsExist(kernel));
    kernel.Shutdown();
    kernel.UnregisterClientFunction(String("f"));
    EXPECT_EQ(kernel.FindClientFunction(String("f")), nullptr);
    // The last Init left the flag at 0, and the kernel instance is shared with the tests that
    // follow.
    kernel.SetClientFlag(1);
}

TEST(KernelLifecycle, FailedAllocationsLeaveMembersNullAndInitStillSucceeds)
{
    Kernel &kernel = *Kernel::GetInstance();
    // The failures are armed after the instance is fetched, so they fall on the start-up
    // allocations. The frame timer's is one of them; they are used up before the network server
    // table is made.
    Memory::FailNextAllocations(3);
    InstallTestLayers(kernel);
    ASSERT_TRUE(kernel.Init(1));
    EXPECT_EQ(kernel.GetFrameTimer(), nullptr);
    EXPECT_NE(kernel.GetNetworkServerTable(), nullptr);
    // A frame must run even though there is no frame timer.
    EXPECT_TRUE(kernel.RunOneFrame());
    kernel.Shutdown();
}

TEST(KernelLifecycle, ResourceFolderStack)
{
    Kernel &kernel = *Kernel::GetInstance();
    EXPECT_TRUE(kernel.GetResourceFolder().IsEmpty());
    // Popping an empty stack is allowed and does nothing.
    kernel.PopResourceFolder();
    kernel.PushResourceFolder(String("A/"));
    kernel.PushResourceFolder(String("B/"));
    // The current folder is the last one pushed, not a joined path: "B/" and not "A/B/".
    EXPECT_STREQ(kernel.GetResourceFolder().GetBuffer(), "B/");
    kernel.PopResourceFolder();
    EXPECT_STREQ(kernel.GetResourceFolder().GetBuffer(), "A/");
    kernel.PopResourceFolder();
    EXPECT_TRUE(kernel.GetResourceFolder().IsEmpty());
}

TEST(KernelLifecycle, HostServicesWarnWhenMissing)
{
    Kernel &kernel = *Kernel::GetInstance();
    std::vector<std::string> warnings;
    // A lambda without captures cannot name the local vector but can use a static pointer, so the
    // pointer is aimed at the vector before the callback is set.
    static std::vector<std::string> *sink;
    sink = &warnings;
    Log::SetWarningCallback([](u32, const char *text) { sink->push_back(text); });
    EXPECT_FALSE(kernel.LaunchPack(String("file:///a.qmk"), String()));
    kernel.OpenURL(String("http://example.com"), String("_blank"));
    // The callback has to go before the vector does, because sink would then point at a destroyed
    // object.
    Log::SetWarningCallback(nullptr);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Pack install system not available...");
    EXPECT_EQ(warnings[1], "OpenURL system not available...");
}
