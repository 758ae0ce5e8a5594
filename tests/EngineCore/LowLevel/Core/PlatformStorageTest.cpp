// PlatformStorage: fixed answers and the little state it keeps.
#include "EngineCore/LowLevel/Core/PlatformStorage.h"

#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/String.h"

// Pins the fixed answers of PlatformStorage and the open arguments it keeps between static calls,
// which is why the setters and the open calls come before the getters that read them back.
TEST(PlatformStorage, NoStorageManagerAndALocalDeviceThatAlwaysPasses)
{
    EXPECT_TRUE(PlatformStorage::SetOpenArgument1(0xFFFFFFFE));
    EXPECT_TRUE(PlatformStorage::SetOpenArgument2(7));
    // Opening reports failure either way, yet its argument is kept: GetOpenArgument3 follows it
    // from false to true.
    EXPECT_FALSE(PlatformStorage::OpenPersistentStorageManager(false));
    EXPECT_FALSE(PlatformStorage::GetOpenArgument3());
    EXPECT_FALSE(PlatformStorage::OpenPersistentStorageManager(true));
    EXPECT_TRUE(PlatformStorage::GetOpenArgument3());
    EXPECT_FALSE(PlatformStorage::HasPersistentStorageManager());
    EXPECT_EQ(PlatformStorage::GetOpenArgument1(), 0xFFFFFFFEu);
    EXPECT_EQ(PlatformStorage::GetOpenArgument2(), 7u);

    PlatformStorage::CloseLocalStorageDevice();
    EXPECT_EQ(PlatformStorage::GetLocalStorageDevice(), 0u);
    EXPECT_TRUE(PlatformStorage::CheckLocalStorageDevice());
    EXPECT_TRUE(PlatformStorage::CheckLocalStorageSpace());
    EXPECT_TRUE(PlatformStorage::CheckLocalStorageWriteAccess());
    EXPECT_TRUE(PlatformStorage::CheckLocalStorageExistence());
    EXPECT_TRUE(PlatformStorage::CheckLocalStorageValidity());
}

TEST(PlatformStorage, NeverSuspendedNorBusy)
{
    EXPECT_FALSE(PlatformStorage::IsGameUpdateSuspended());
    // The argument comes back unchanged, as it does from OnEnvironmentStorageBusy below.
    EXPECT_EQ(PlatformStorage::OnGameUpdateSuspended(42), 42u);
    EXPECT_FALSE(PlatformStorage::IsEnvironmentStorageBusy());
    EXPECT_TRUE(PlatformStorage::ResetEnvironmentStorageError());
    EXPECT_EQ(PlatformStorage::GetEnvironmentStorageError(), 0u);
    EXPECT_EQ(PlatformStorage::OnEnvironmentStorageBusy(3), 3u);

    String path("file:///data/x/");
    PlatformStorage::ConvertURLToPath(path);
    EXPECT_STREQ(path.GetBuffer(), "/data/x");
}
