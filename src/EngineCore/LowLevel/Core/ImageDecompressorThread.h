// ImageDecompressorThread: one image decoded on a worker thread that its owner polls.
#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"

// The part the image kinds share (JPGDecompressorThread, TGADecompressorThread): a kind
// hands over the file bytes and the output block (ImageUtils blocks, owned from then on),
// Start decodes them with the kind's decoder, the owner polls IsRunning (once per frame)
// and then reads the pixels. Destroying the object waits for the thread (each kind's
// destructor does, before this part goes) and frees both blocks.
class ImageDecompressorThread : public Thread
{
  public:
    // An ImageUtils decoder: `size` bytes of a file into width x height pixels at `out`.
    typedef bool (*Decoder)(const u8 *file, u32 size, u32 width, u32 height, u8 *out);

    ~ImageDecompressorThread() override;

    // The job on the caller's thread, for an owner whose Start failed.
    void Decode();
    bool Succeeded() const { return succeeded; }
    const u8 *GetPixels() const { return pixels; }
    u32 GetWidth() const { return width; }
    u32 GetHeight() const { return height; }

  protected:
    ImageDecompressorThread(const char *threadName, Decoder kindDecoder);
    // The kind's decoder; kinds differ only in how they set up the job.
    void Run() final;
    // Takes the file and the output block; a block held before is freed unless it is the
    // one handed over again.
    void TakeBlocks(u8 *newFileData, u32 newFileSize, u8 *newPixels);

    u8 *fileData = nullptr;
    u32 fileSize = 0;
    u8 *pixels = nullptr;
    u32 width = 0;
    u32 height = 0;

  private:
    Decoder decoder;
    // Written by the thread before its running flag clears; read once it has.
    bool succeeded = false;
};
