// OGGDecompressorThread: a sound decoded whole on its worker thread, and the object's end
// while that thread still runs.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/OGGDecompressorThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

TEST(OGGDecompressorThread, DestroyingWaitsForTheThread)
{
    // Destroyed the moment it starts: the decoding must not write into freed blocks, and
    // both blocks go once it is over.
    const std::string ogg = SoundTest::EncodeOgg(SoundTest::Tone(440, 4.0f, 22050), 22050);
    u32 channels = 0, rate = 0;
    f32 duration = 0.0f;
    u64 pcmBytes = 0;
    ASSERT_TRUE(SNDDevice::ProbeOgg(ogg.data(), (u32)ogg.size(), channels, rate, duration, pcmBytes));
    const u32 blocks = Memory::GetAllocationCount();
    for (int round = 0; round < 5; ++round)
    {
        OGGDecompressorThread *thread = QEL_NEW(OGGDecompressorThread, kMemSounds);
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(thread->Prepare(ogg.data(), (u32)ogg.size(), (u32)pcmBytes, channels, rate));
        ASSERT_TRUE(thread->Start());
        QEL_DELETE(thread);
        EXPECT_EQ(Memory::GetAllocationCount(), blocks) << round;
    }
}
