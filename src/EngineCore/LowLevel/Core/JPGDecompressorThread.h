// One JPEG texture decoded on a worker thread that its owner polls.
#pragma once

#include "EngineCore/LowLevel/Core/ImageDecompressorThread.h"

// Prepare takes the file and sizes the output; the pixels are R, G, B, rows bottom first,
// the picture resampled to power-of-two sizes.
class JPGDecompressorThread final : public ImageDecompressorThread
{
  public:
    JPGDecompressorThread();
    // Waits for the thread before the base part goes.
    ~JPGDecompressorThread() override;

    // Takes ownership of fileData (an ImageUtils::AllocBlock block, freed with the object
    // even when this fails). Accepts data whose first byte is 0xD8 or 0xFF and whose header
    // reads as an RGB or YCbCr JPEG, raises its size to powers of two and allocates the
    // output; false when any of that fails or the texture would be too large.
    bool Prepare(u8 *fileData, u32 fileSize);

    // 0 becomes 2, a power of two stays, anything else becomes the next power of two;
    // 0 when that does not fit 32 bits.
    static u32 RaiseToPowerOfTwo(u32 value);
};
