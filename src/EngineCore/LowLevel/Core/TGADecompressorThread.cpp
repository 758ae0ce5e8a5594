// One TGA image decoded on a worker thread that its owner polls.
#include "EngineCore/LowLevel/Core/TGADecompressorThread.h"

#include "EngineCore/LowLevel/Core/ImageUtils.h"

TGADecompressorThread::TGADecompressorThread()
    : ImageDecompressorThread("TGADecompressorThread", ImageUtils::DecodeTGA)
{
}

TGADecompressorThread::~TGADecompressorThread()
{
    WaitUntilEnded();
}

void TGADecompressorThread::SetJob(u8 *data, u32 size, u8 *output, u32 outputWidth, u32 outputHeight)
{
    TakeBlocks(data, size, output);
    width = outputWidth;
    height = outputHeight;
}
