// OGGDecompressorThread: the copy of the file, the PCM block and the decoding of one sound.
#include "EngineCore/LowLevel/Sound/OGGDecompressorThread.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// Room the decoder may use beyond the probed length.
constexpr u32 kOutputSlack = 128;
} // namespace

OGGDecompressorThread::OGGDecompressorThread()
{
    SetName("OGGDecompressorThread");
    SetProcessorHint(4);
    SetPriority(-0.5f);
}

OGGDecompressorThread::~OGGDecompressorThread()
{
    // Decode works on both blocks from the worker thread, so freeing them before it has ended
    // would pull memory from under it.
    WaitUntilEnded();
    FreeBlocks();
}

void OGGDecompressorThread::FreeBlocks()
{
    if (input)
        Memory::Free(input, inputSize);
    if (output)
        Memory::Free(output, outputCapacity);
    // Cleared so that a later call, from Prepare or the destructor, frees nothing twice.
    input = nullptr;
    output = nullptr;
    inputSize = outputCapacity = outputSize = 0;
}

bool OGGDecompressorThread::Prepare(const void *file, u32 fileSize, u32 pcmBytes, u32 streamChannels,
                                    u32 streamRate)
{
    // Earlier blocks go even if the arguments are then refused, so this must not run while a
    // decode is under way.
    FreeBlocks();
    // Summed in 64 bits: in 32, a pcmBytes of 0xFFFFFFFF plus 128 would wrap to 127. The largest
    // length accepted is 0xFFFFFF7F.
    const u64 capacity = (u64)pcmBytes + kOutputSlack;
    if (!file || fileSize == 0 || capacity > 0xFFFFFFFFull)
        return false;
    input = static_cast<u8 *>(Memory::Alloc(fileSize, kMemSounds, __FILE__, __LINE__));
    if (input)
        inputSize = fileSize;
    output = static_cast<u8 *>(Memory::Alloc((u32)capacity, kMemSounds, __FILE__, __LINE__));
    if (output)
        outputCapacity = (u32)capacity;
    // One block may exist without the other; FreeBlocks releases whichever was obtained.
    if (!input || !output)
    {
        FreeBlocks();
        return false;
    }
    std::memcpy(input, file, fileSize);
    channels = streamChannels;
    rate = streamRate;
    return true;
}

void OGGDecompressorThread::Decode()
{
    // The limit passed is the whole capacity, slack included; outputSize is 0 until this call.
    SNDDevice::DecodeOggFile(input, inputSize, outputCapacity, output, outputSize);
}
