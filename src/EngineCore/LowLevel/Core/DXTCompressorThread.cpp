// The place of a DXT compressor thread; its work is empty in this engine.
#include "EngineCore/LowLevel/Core/DXTCompressorThread.h"

#include "EngineCore/LowLevel/Core/ImageUtils.h"

DXTCompressorThread::DXTCompressorThread()
{
    SetName("DXTCompressorThread");
}

DXTCompressorThread::~DXTCompressorThread()
{
    WaitUntilEnded();
    ImageUtils::FreeBlock(input);
    ImageUtils::FreeBlock(output);
    input = nullptr;
    output = nullptr;
}

void DXTCompressorThread::Run() {}
