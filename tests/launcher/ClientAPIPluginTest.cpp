// A program that embeds the player and links the project's own plug-in statically: what the
// plug-in's engine API table does once no game is current, and once the client is gone.
#include "ClientAPI.h"

#include <string>

#include <gtest/gtest.h>

#include "ClientFixtures.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "QelTestPlugin.h"

namespace
{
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
        ASSERT_TRUE(StaticNativePluginRegistry::Register(QelTestPluginGetInstance(), kQelTestPluginIdentifier));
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
