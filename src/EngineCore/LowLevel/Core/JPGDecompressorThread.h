// One JPEG texture decoded on a worker thread that its owner polls.
#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"

// Carries one job: Prepare takes the file and sizes the output, Start decodes on the
// thread, the owner polls IsRunning (once per frame) and then reads the pixels: R, G, B,
// rows bottom first, the picture resampled to power-of-two sizes. Destroying the object
// waits for the thread and frees both blocks.
class JPGDecompressorThread : public Thread
{
  public:
    JPGDecompressorThread();
    ~JPGDecompressorThread() override;

    // Takes ownership of fileData (an ImageUtils::AllocBlock block, freed with the object
    // even when this fails). Accepts data whose first byte is 0xD8 or 0xFF and whose header
    // reads as an RGB or YCbCr JPEG, raises its size to powers of two and allocates the
    // output; false when any of that fails or the texture would be too large.
    bool Prepare(u8 *fileData, u32 fileSize);

    // The job on the caller's thread, for an owner whose Start failed.
    void Decode();
    bool Succeeded() const { return succeeded; }

    const u8 *GetPixels() const { return pixels; }
    u32 GetWidth() const { return width; }
    u32 GetHeight() const { return height; }

    // 0 becomes 2, a power of two stays, anything else becomes the next power of two;
    // 0 when that does not fit 32 bits.
    static u32 RaiseToPowerOfTwo(u32 value);

  protected:
    void Run() override;

  private:
    u8 *fileData = nullptr;
    u32 fileSize = 0;
    u8 *pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
    // Written by the thread before its running flag clears; read once it has.
    bool succeeded = false;
};
