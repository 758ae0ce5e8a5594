// LocationManager: nothing is supported or enabled on this platform, and the getters give
// their empty values whatever was stored.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Scene/LocationManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
void ExpectEmptyValues(const LocationManager &manager, const char *when)
{
    f32 latitude = 1.0f, longitude = 1.0f, altitude = 1.0f;
    manager.GetLastKnownLocation(latitude, longitude, altitude);
    EXPECT_EQ(latitude, 0.0f) << when;
    EXPECT_EQ(longitude, 0.0f) << when;
    EXPECT_EQ(altitude, 0.0f) << when;
    EXPECT_EQ(manager.GetLastKnownHeading(), -1.0f) << when;
    EXPECT_EQ(manager.GetLastKnownTrueHeading(), -1.0f) << when;
}
} // namespace

TEST(LocationManagerTest, NothingIsSupportedOrEnabled)
{
    LocationManager manager;
    ExpectEmptyValues(manager, "before any request");
    EXPECT_FALSE(manager.IsHeadingSupported()) << "first question";
    EXPECT_FALSE(manager.IsHeadingSupported()) << "later question";
    EXPECT_FALSE(manager.IsLocationSupported());
    EXPECT_FALSE(manager.EnableLocationUpdates(true));
    EXPECT_FALSE(manager.IsLocationEnabled());
    EXPECT_FALSE(manager.EnableHeadingUpdates(true));
    EXPECT_FALSE(manager.IsHeadingEnabled());
    ExpectEmptyValues(manager, "after the requests");

    // Stored values stay hidden while updates are disabled.
    manager.SetLocation(48.8f, 2.3f, 35.0f);
    manager.SetHeading(90.0f, 92.0f);
    manager.SetFirstWordPair(1, 2);
    manager.SetSecondWordPair(3, 4);
    ExpectEmptyValues(manager, "after the setters");

    // A back end's support answer holds once set; the probe decides only once.
    manager.SetHeadingSupported(1);
    EXPECT_TRUE(manager.IsHeadingSupported());
    manager.Update();
    ExpectEmptyValues(manager, "after a frame");
}

class LocationManagerKernelTest : public KernelFixture
{
};

TEST_F(LocationManagerKernelTest, TheKernelOwnsOne)
{
    LocationManager *manager = WorldContext::Get().locationManager;
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->EnableLocationUpdates(true));
    ExpectEmptyValues(*manager, "the kernel's");
}
