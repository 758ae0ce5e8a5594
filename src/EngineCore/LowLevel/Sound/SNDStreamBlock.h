// SNDStreamBlock: the PCM hand-over block between a sound stream and a network stream slot.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"

// The producer appends 16-bit samples to `data` under `mutex`; the sound device queues
// whatever is pending (the whole size) and empties it, under the same mutex.
struct SNDStreamBlock
{
    Buffer data;
    u16 rate = 0;
    u8 channels = 0;
    Mutex mutex;
};
