// A capture source fed from PCM: a microphone whose samples the test gives, at any rate.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Sound/SNDCaptureSource.h"

class PCMCaptureSource : public SNDCaptureSource
{
  public:
    // Rates at which Open succeeds; empty opens at any rate.
    std::vector<u32> openRates;
    // Samples "captured" and not taken yet; tests append to it.
    std::vector<s16> waiting;
    // Every rate Open was asked for, in order.
    std::vector<u32> asked;
    bool open = false;
    bool started = false;

    bool Open(u32 rate) override
    {
        asked.push_back(rate);
        open = openRates.empty() || std::find(openRates.begin(), openRates.end(), rate) != openRates.end();
        started = open;
        return open;
    }
    s32 GetSamplesWaiting() override { return open ? (s32)waiting.size() : 0; }
    void TakeSamples(void *out, s32 count) override
    {
        const size_t n = std::min((size_t)count, waiting.size());
        std::memcpy(out, waiting.data(), n * sizeof(s16));
        waiting.erase(waiting.begin(), waiting.begin() + (long)n);
    }
    void Stop() override { started = false; }
    void Close() override { open = false; }
};
