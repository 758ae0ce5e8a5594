// One TGA image decoded on a worker thread that its owner polls.
#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"

// Carries one job: SetJob hands over the file and the output block (both ImageUtils
// blocks, owned from then on), Start decodes, the owner polls IsRunning and reads the
// pixels (R, G, B (, A), rows bottom first). Destroying the object waits for the thread.
class TGADecompressorThread : public Thread
{
  public:
    TGADecompressorThread();
    ~TGADecompressorThread() override;

    // pixels must hold width x height x (3 or 4, as the file says) bytes.
    void SetJob(u8 *fileData, u32 fileSize, u8 *pixels, u32 width, u32 height);
    void Decode();
    bool Succeeded() const { return succeeded; }
    const u8 *GetPixels() const { return pixels; }

  protected:
    void Run() override;

  private:
    u8 *fileData = nullptr;
    u32 fileSize = 0;
    u8 *pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
    bool succeeded = false;
};
