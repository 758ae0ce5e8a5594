// SNDConverterThread: the worker that codes every network sound stream and mixes the voices.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Sound/SNDStreamBlock.h"

class SNDDevice;
class SNDStream;

// About once a millisecond, one pass advances each listed stream's clock, lets it encode
// or decode, and mixes the decoded voice of the mixed streams (mono, all at the rate of the
// first) into one interleaved stereo 16-bit block that a streaming slot of the device plays.
// A stream that cannot join the mix plays on a slot of its own. The thread ends in the pass
// that finds no stream and starts again with the next AddStream. Lock order: the list
// mutex, then a stream's input lock, then its output lock; or the list mutex, then the mix
// output's mutex.
class SNDConverterThread : public Thread
{
  public:
    explicit SNDConverterThread(SNDDevice &device);
    // Ends the run and waits for it.
    ~SNDConverterThread() override;

    // Ends the run and waits until the thread has closed its mix slot; the next AddStream
    // starts a new run. Main thread: the device calls it before its slots go.
    void Stop();

    // Sets up the stream's codec and lists it; false, with the stream not listed, when its
    // codec cannot be set up. Main thread.
    bool AddStream(SNDStream *stream);
    // Unlists and stops the stream, and closes a slot of its own. Main thread.
    void RemoveStream(SNDStream *stream);

    // One pass of `seconds`, as the thread runs it.
    void RunPass(f64 seconds);
    // Test seam: AddStream leaves the thread off, and the caller drives RunPass.
    void SetManualPasses(bool manual) { manualPasses = manual; }

    bool IsListed(SNDStream *stream);
    u32 GetStreamCount();
    u32 GetMixedCount();
    // The mix, drained by its streaming slot under the block's mutex.
    SNDStreamBlock *GetOutput() { return &output; }

  protected:
    void Run() override;

  private:
    // Tests read a stream's clock under the list lock.
    friend struct SNDStreamTestAccess;

    void Mix();
    void MixInto(u8 *region, u32 bytes);
    s32 FindStream(SNDStream *stream) const;

    SNDDevice &device;
    std::atomic<bool> done;
    Mutex listMutex;
    Array<SNDStream *, kMemSounds> streams;
    SNDStreamBlock output;
    u32 mixedCount;
    // Clocks in double, as the streams'.
    f64 clock;
    f64 mixedUntil;
    f64 lastInterval;
    f64 lag;
    bool manualPasses;
};
