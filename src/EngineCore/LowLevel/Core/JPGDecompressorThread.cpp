// One JPEG texture decoded on a worker thread that its owner polls.
#include "EngineCore/LowLevel/Core/JPGDecompressorThread.h"

#include "EngineCore/LowLevel/Core/ImageUtils.h"

JPGDecompressorThread::JPGDecompressorThread()
    : ImageDecompressorThread("JPGDecompressorThread", ImageUtils::DecodeJPG)
{
}

JPGDecompressorThread::~JPGDecompressorThread()
{
    WaitUntilEnded();
}

u32 JPGDecompressorThread::RaiseToPowerOfTwo(u32 value)
{
    if (value == 0)
        return 2;
    if (value > 0x80000000u)
        return 0;
    u32 power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

bool JPGDecompressorThread::Prepare(u8 *data, u32 size)
{
    TakeBlocks(data, size, nullptr);
    width = height = 0;
    if (!data || !size || (data[0] != 0xD8 && data[0] != 0xFF))
        return false;
    u32 pictureWidth, pictureHeight;
    if (!ImageUtils::GetJPGInfo(data, size, &pictureWidth, &pictureHeight))
        return false;
    // The power-of-two size of a huge picture must not overflow nor exceed the cap.
    const u32 textureWidth = RaiseToPowerOfTwo(pictureWidth);
    const u32 textureHeight = RaiseToPowerOfTwo(pictureHeight);
    u32 bytes;
    if (!ImageUtils::GetImageBytes(textureWidth, textureHeight, 3, &bytes))
        return false;
    pixels = ImageUtils::AllocBlock(bytes);
    if (!pixels)
        return false;
    width = textureWidth;
    height = textureHeight;
    return true;
}
