// A program that embeds the player and links the project's own plug-in statically: what the
// plug-in's engine API table does once no game is current, and once the client is gone.
#include "ClientAPI.h"

#include <string>

#include <gtest/gtest.h>

#include "ClientFixtures.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "QelTestPlugin.h"

namespace
{
int HostFunction(int, const void *, void *)
{
    return 0;
}

// A result slot no callback wrote.
const u8 kUnwritten = 0x55;

// system.launch, as plug-ins find it in their table.
const u32 kLaunchSlot = 1312;

struct Call
{
    int returned;
    QelX::AIVariable results[64];
};

// Calls the callback with the values, every result slot marked unwritten first.
Call CallSlot(NativeAPICallback callback, int count, const QelX::AIVariable *arguments)
{
    Call call;
    for (QelX::AIVariable &result : call.results)
    {
        result.SetNil();
        result.type = kUnwritten;
    }
    call.returned = callback(count, arguments, call.results);
    return call;
}

// The eight arguments a plug-in passes to system.launch: a pack, a configuration, and six more.
void LaunchArguments(QelX::AIVariable (&arguments)[8])
{
    for (QelX::AIVariable &argument : arguments)
        argument.SetNumberValue(3.0f);
    arguments[0].SetStringValue("file:///nowhere/next.qmk");
    arguments[1].SetStringValue("none");
}

// The player on a one-game pack, in a program that linked the project's plug-in: the game
// found it in the registry of linked plug-ins and filled its engine API table.
class ClientAPIPluginTest : public OneGamePackFixture
{
  protected:
    void SetUp() override
    {
        OneGamePackFixture::SetUp();
        StaticNativePluginRegistry::Clear();
        ASSERT_TRUE(
            StaticNativePluginRegistry::Register(QelTestPluginGetInstance(), kQelTestPluginIdentifier));
        StartOneGamePack();
        ASSERT_NE(Table().GetSlot(kLaunchSlot), nullptr) << "the game filled the plug-in's table";
    }
    void TearDown() override
    {
        OneGamePackFixture::TearDown();
        StaticNativePluginRegistry::Clear();
    }
    static PluginEngineAPITable &Table() { return *QelTestPluginGetInstance()->GetEngineAPITable(); }
};
} // namespace

// A plug-in that calls system.launch once the client is gone gets false, and nothing reads
// the freed client (AddressSanitizer would report the read).
TEST_F(ClientAPIPluginTest, LaunchAfterTheClientIsDestroyedIsRefused)
{
    Client_Stop();
    Client_Destroy();
    QelX::AIVariable arguments[8];
    LaunchArguments(arguments);
    const Call call = CallSlot(Table().GetSlot(kLaunchSlot), 8, arguments);
    EXPECT_EQ(call.returned, 1);
    EXPECT_EQ(call.results[0].type, QelX::AIVariable::kTypeBoolean);
    EXPECT_EQ(call.results[0].booleanValue, 0);
}

// Between frames no game is current: the plug-in's launch is refused and the client keeps its
// pack. From inside the game, as a plug-in's script function calls it, it reaches the client.
TEST_F(ClientAPIPluginTest, LaunchReachesTheClientOnlyForTheCurrentGame)
{
    ASSERT_EQ(GameContext::Get().GetCurrentGame(), nullptr);
    QelX::AIVariable arguments[8];
    LaunchArguments(arguments);
    const std::string pack = engine->GetPackURI().GetBuffer();
    const u32 state = engine->GetState();
    Call call = CallSlot(Table().GetSlot(kLaunchSlot), 8, arguments);
    EXPECT_EQ(call.returned, 1);
    EXPECT_EQ(call.results[0].booleanValue, 0);
    EXPECT_EQ(engine->GetPackURI().GetBuffer(), pack);
    EXPECT_EQ(engine->GetState(), state);

    GameContext::Get().SetCurrentGame(game);
    call = CallSlot(Table().GetSlot(kLaunchSlot), 8, arguments);
    GameContext::Get().SetCurrentGame(nullptr);
    EXPECT_EQ(call.results[0].booleanValue, 1);
    EXPECT_STREQ(engine->GetPackURI().GetBuffer(), "file:///nowhere/next.qmk");
    EXPECT_EQ(engine->GetState(), u32(kClientStateLoadPack));
}

// Nothing the client or its host installed into the kernel or the file layer outlives it:
// every service slot, the cache's file hook, the data folders' confinement and the host's functions.
TEST_F(ClientAPIPluginTest, NothingTheClientInstalledOutlivesIt)
{
    ClientFunction function = {7, HostFunction};
    ASSERT_EQ(Client_RegisterFunction("host", &function), 1);
    Kernel &kernel = *Kernel::GetInstance();
    EXPECT_EQ(kernel.GetServices().CountInstalled(), 15u) << "the cache's, the network's and the launch";
    Client_Stop();
    Client_Destroy();
    EXPECT_EQ(kernel.GetServices().CountInstalled(), 0u);
    EXPECT_FALSE(kernel.GetServices().launchPack.IsSet());
    void *user = nullptr;
    EXPECT_EQ(File::GetOpenHook(&user), nullptr);
    EXPECT_FALSE(FileContext::Get().IsContentConfined());
    EXPECT_EQ(kernel.FindClientFunction(String("host")), nullptr);
}

// Once the client is gone every slot of the table, given eight values of each kind, writes
// only neutral values: no handle, no more results than it says (AddressSanitizer watches
// every read).
TEST_F(ClientAPIPluginTest, EverySlotAfterTheClientIsDestroyedIsNeutral)
{
    Client_Stop();
    Client_Destroy();
    QelX::AIVariable patterns[5];
    patterns[0].SetNil();
    patterns[1].SetNumberValue(1.0f);
    patterns[2].SetStringValue("file:///nowhere/next.qmk");
    patterns[3].SetBooleanValue(true);
    patterns[4].SetNil();
    patterns[4].type = QelX::AIVariable::kTypeHandle;
    patterns[4].handleValue = 1;
    u32 calls = 0;
    for (u32 slot = 1; slot <= PluginEngineAPITable::kSlotCount; ++slot)
    {
        const NativeAPICallback callback = Table().GetSlot(slot);
        if (!callback)
            continue;
        for (const QelX::AIVariable &pattern : patterns)
        {
            const QelX::AIVariable arguments[8] = {pattern, pattern, pattern, pattern,
                                                   pattern, pattern, pattern, pattern};
            const Call call = CallSlot(callback, 8, arguments);
            ++calls;
            ASSERT_GE(call.returned, 0) << "slot " << slot;
            ASSERT_LE(call.returned, 64) << "slot " << slot;
            for (int i = 0; i < 64; ++i)
            {
                const u8 type = call.results[i].type;
                EXPECT_EQ(type == kUnwritten, i >= call.returned) << "slot " << slot << " result " << i;
                EXPECT_NE(type, QelX::AIVariable::kTypeHandle) << "slot " << slot << " result " << i;
            }
        }
    }
    EXPECT_EQ(calls, 1442u * 5u);
    EXPECT_EQ(Kernel::GetInstance()->GetServices().CountInstalled(), 0u);
}
