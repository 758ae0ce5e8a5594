// One Ogg Vorbis sound decoded whole on a worker thread that its sound polls.
#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"

// Prepare copies the file and sizes the output from the probed PCM length; Run decodes
// into it. The owner reads the output only once IsRunning is false; destroying the object
// waits for the thread all the same.
class OGGDecompressorThread final : public Thread
{
  public:
    OGGDecompressorThread();
    ~OGGDecompressorThread() override;

    // False when a block cannot be had (nothing is kept then).
    bool Prepare(const void *file, u32 fileSize, u32 pcmBytes, u32 streamChannels, u32 streamRate);
    // The decoding itself, also called in place when no thread could be started.
    void Decode();

    const void *GetOutput() const { return output; }
    u32 GetOutputSize() const { return outputSize; }
    u32 GetChannels() const { return channels; }
    u32 GetRate() const { return rate; }

  protected:
    void Run() override { Decode(); }

  private:
    void FreeBlocks();

    u8 *input = nullptr;
    u32 inputSize = 0;
    u32 outputCapacity = 0;
    u8 *output = nullptr;
    u32 outputSize = 0;
    u32 rate = 0;
    u32 channels = 0;
};
