// A sound device that hands out channels 0, 1, ... and records every call as a line.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"

// Stands in for a sound device in tests: it plays nothing, writes its control calls as text lines
// into calls, and keeps just enough channel state to answer whether a channel is playing or
// paused. Tests can read the public fields and set failPlay.
class RecordingSoundDevice : public SNDDevice
{
  public:
    s32 PlaySound(SNDSound *, f32 volume, bool loop, f32 priority, const f32 *position, f32 rolloff,
                  f32 reference, f32 extra) override
    {
        // A volume of 0.5 is logged as "play 0.500000", since to_string prints six decimals. The
        // suffix "odd" marks a call whose remaining arguments differ from the values compared
        // here.
        calls.push_back(
            "play " + std::to_string(volume) + (loop ? " loop" : "") +
            (priority == 0.5f && !position && rolloff == 0.0f && reference == 1.0f && extra == 0.0f
                 ? ""
                 : " odd"));
        // A call made to fail is still logged, but uses up no channel number.
        if (failPlay)
            return -1;
        const s32 channel = nextChannel++;
        playing[channel] = true;
        return channel;
    }
    bool StopChannel(s32 channel) override
    {
        calls.push_back("stop " + std::to_string(channel));
        playing.erase(channel);
        return true;
    }
    void PauseChannel(s32 channel, bool pause) override
    {
        calls.push_back((pause ? "pause " : "resume ") + std::to_string(channel));
        paused[channel] = pause;
    }
    void SetChannelVolume(s32 channel, f32 volume) override
    {
        calls.push_back("volume " + std::to_string(channel) + " " + std::to_string(volume));
    }
    void SetChannelLoop(s32 channel, bool loop) override
    {
        calls.push_back("loop " + std::to_string(channel) + (loop ? " on" : " off"));
    }
    bool IsChannelPlaying(s32 channel) const override { return playing.count(channel) != 0; }
    bool IsChannelPaused(s32 channel) const override
    {
        auto it = paused.find(channel);
        return it != paused.end() && it->second;
    }
    f32 GetChannelPlaybackProgress(s32) const override { return 0.25f; }

    std::vector<std::string> calls;
    std::map<s32, bool> playing;
    std::map<s32, bool> paused;
    s32 nextChannel = 0;
    bool failPlay = false;
};
