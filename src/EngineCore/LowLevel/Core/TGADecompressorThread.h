// One TGA image decoded on a worker thread that its owner polls.
#pragma once

#include "EngineCore/LowLevel/Core/ImageDecompressorThread.h"

// SetJob hands over the file and the output block; the pixels are R, G, B (, A), rows
// bottom first.
class TGADecompressorThread final : public ImageDecompressorThread
{
  public:
    TGADecompressorThread();
    // Waits for the thread before the base part goes.
    ~TGADecompressorThread() override;

    // pixels must hold width x height x (3 or 4, as the file says) bytes.
    void SetJob(u8 *fileData, u32 fileSize, u8 *pixels, u32 width, u32 height);
};
