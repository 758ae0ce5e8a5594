// GFXBufferStorage: the CPU copy and the device buffer of vertex and index buffers.
#include "EngineCore/LowLevel/Graphics/GFXBufferStorage.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace
{
bool DeviceReady()
{
    GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    return device && device->IsInitialized();
}
} // namespace

bool GFXBufferStorage::SetData(u32 size, const void *bytes)
{
    Buffer copy;
    if (size && !copy.Append(size, bytes))
        return false;
    return data.Assign(copy);
}

bool GFXBufferStorage::CreateDeviceBuffer(bool upload)
{
    if (!DeviceReady())
        return false;
    DestroyDeviceBuffer();
    deviceBuffer =
        GFXDeviceGLES2::CreateBuffer(index, data.GetSize(), upload ? data.GetData() : nullptr, dynamic);
    return deviceBuffer != 0;
}

void GFXBufferStorage::DestroyDeviceBuffer()
{
    // Without a device its context, and every object in it, is already gone.
    if (deviceBuffer && DeviceReady())
        GFXDeviceGLES2::DestroyBuffer(deviceBuffer);
    deviceBuffer = 0;
}
