// ImageDecompressorThread: the owned blocks, the wait at destruction and the decode step.
#include "EngineCore/LowLevel/Core/ImageDecompressorThread.h"

#include "EngineCore/LowLevel/Core/ImageUtils.h"

ImageDecompressorThread::ImageDecompressorThread(const char *threadName, Decoder kindDecoder)
    : decoder(kindDecoder)
{
    SetName(threadName);
    SetProcessorHint(4);
}

ImageDecompressorThread::~ImageDecompressorThread()
{
    // Already ended by the kind's destructor; kept for the blocks freed below.
    WaitUntilEnded();
    ImageUtils::FreeBlock(fileData);
    ImageUtils::FreeBlock(pixels);
    fileData = nullptr;
    pixels = nullptr;
}

void ImageDecompressorThread::TakeBlocks(u8 *newFileData, u32 newFileSize, u8 *newPixels)
{
    if (newFileData != fileData)
        ImageUtils::FreeBlock(fileData);
    if (newPixels != pixels)
        ImageUtils::FreeBlock(pixels);
    fileData = newFileData;
    fileSize = newFileSize;
    pixels = newPixels;
}

void ImageDecompressorThread::Decode()
{
    succeeded = pixels && decoder(fileData, fileSize, width, height, pixels);
}

void ImageDecompressorThread::Run()
{
    Decode();
}
