// One TGA image decoded on a worker thread that its owner polls.
#include "EngineCore/LowLevel/Core/TGADecompressorThread.h"

#include <unistd.h>

#include "EngineCore/LowLevel/Core/ImageUtils.h"

TGADecompressorThread::TGADecompressorThread()
{
    SetName("TGADecompressorThread");
    SetProcessorHint(4);
}

TGADecompressorThread::~TGADecompressorThread()
{
    while (IsRunning())
        usleep(1000);
    ImageUtils::FreeBlock(fileData);
    ImageUtils::FreeBlock(pixels);
    fileData = nullptr;
    pixels = nullptr;
}

void TGADecompressorThread::SetJob(u8 *data, u32 size, u8 *output, u32 outputWidth, u32 outputHeight)
{
    if (data != fileData)
        ImageUtils::FreeBlock(fileData);
    if (output != pixels)
        ImageUtils::FreeBlock(pixels);
    fileData = data;
    fileSize = size;
    pixels = output;
    width = outputWidth;
    height = outputHeight;
}

void TGADecompressorThread::Decode()
{
    succeeded = ImageUtils::DecodeTGA(fileData, fileSize, width, height, pixels);
}

void TGADecompressorThread::Run()
{
    Decode();
}
