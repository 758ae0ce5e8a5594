// The script-test fixture with the kernel's sound device playing on OpenAL Soft's null
// driver, for the packages of sounds, musics and the microphone.
#pragma once

#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Sound/SoundTestSupport.h"

class SoundScriptFixture : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        QEL_USE_SOUND_DRIVER(SoundTest::Driver::Null);
        device = DeviceContext::Get().soundDevice;
        ASSERT_TRUE(device->Init());
    }
    void TearDown() override
    {
        if (device)
            device->StopAllChannels();
        // Completes what is still decoding before the kernel goes.
        ResourceFactory *factory = kernel ? kernel->GetResourceFactory() : nullptr;
        while (factory && factory->ReleasePendingResources() != 0)
            SoundTest::Sleep(0.001);
        ScriptAPIFixture::TearDown();
    }
    // Runs the code in the instance with trace writing booleans as "true" and "false"; its
    // traced lines joined by " | ".
    std::string RunJoined(AIModelInstance *instance, const std::string &code)
    {
        return JoinedLines(Run(instance, std::string(kTraceAsText) + code));
    }

    SNDDevice *device = nullptr;
};
