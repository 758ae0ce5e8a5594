// The place of a DXT compressor thread; its work is empty in this engine.
#include "EngineCore/LowLevel/Core/DXTCompressorThread.h"

#include <unistd.h>

#include "EngineCore/LowLevel/Core/ImageUtils.h"

DXTCompressorThread::DXTCompressorThread()
{
    SetName("DXTCompressorThread");
}

DXTCompressorThread::~DXTCompressorThread()
{
    while (IsRunning())
        usleep(1000);
    ImageUtils::FreeBlock(input);
    ImageUtils::FreeBlock(output);
    input = nullptr;
    output = nullptr;
}

void DXTCompressorThread::Run() {}
