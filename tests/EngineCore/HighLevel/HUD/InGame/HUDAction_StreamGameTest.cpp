// Action command streams with the game layer installed: references to users are checked
// against the tree's user.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDActionStreamFixture.h"

TEST_F(HUDActionStreamTest, UserReferencesAreCheckedAgainstTheTreesUser)
{
    GamePlayer player;
    GamePlayer *user = &player;
    user->SetUserID(7);
    tree.ownerUser = user;
    const HUDHandle handle = HUDHandle::FromUser(user);
    EXPECT_EQ(action->ResolveHandle(handle, kHUDHandleUser), user);
    EXPECT_EQ(action->ResolveHandle(handle, kHUDHandleObject), nullptr);
    HUDHandle otherID = handle;
    otherID.check = 8;
    EXPECT_EQ(action->ResolveHandle(otherID, kHUDHandleUser), nullptr);
    // Runtime value 13 is the user, 5 and 6 its (absent) objects.
    SetStream(*action,
              {11, kHUDRuntimeCurrentUser, 11, kHUDRuntimeCurrentUser, 11, kHUDRuntimeCurrentUserMainObject});
    EXPECT_EQ(action->PeekArgumentType(), kHUDArgumentObject);
    EXPECT_EQ(action->ReadUserArgument(), user);
    EXPECT_EQ(action->ReadSceneObjectArgument(), nullptr) << "the user is not an object";
    EXPECT_EQ(action->ReadSceneObjectArgument(), nullptr);
    tree.ownerUser = nullptr;
}
