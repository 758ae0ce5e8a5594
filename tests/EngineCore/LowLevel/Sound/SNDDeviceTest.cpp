// The sound device's start: what each back end choice answers.
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"

TEST(SNDDevice, InitAnswersForTheSelectedBackEnd)
{
    const struct
    {
        u32 backEnd;
        bool initialised;
    } cases[] = {
        {0, false}, // none: no sound at all
        {1, true},  // OpenAL
        {7, false}, // no such back end
    };
    for (const auto &c : cases)
    {
        SNDDevice device;
        ASSERT_TRUE(device.SelectBackEnd(c.backEnd));
        EXPECT_EQ(device.Init(), c.initialised) << "back end " << c.backEnd;
        EXPECT_EQ(device.IsInitialized(), c.initialised) << "back end " << c.backEnd;
        // Only an initialised device refuses another back end.
        EXPECT_EQ(device.SelectBackEnd(1), !c.initialised) << "back end " << c.backEnd;
    }
}

TEST(SNDDevice, WithoutSoundNothingStarts)
{
    SNDDevice device;
    ASSERT_TRUE(device.SelectBackEnd(0));
    EXPECT_FALSE(device.Init());
    EXPECT_FALSE(device.StartMicrophoneDiffusion());
    device.SetListener({1, 2, 3}, {1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(device.GetListenerPosition().x, 0.0f) << "ignored while not initialised";
}
