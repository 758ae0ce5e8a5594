// GFXIndexBuffer: the CPU copy, the device buffer and the kernel's list of live buffers.
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

GFXIndexBuffer::GFXIndexBuffer() : deviceBuffer(0), dynamic(false)
{
    Kernel::GetInstance()->RegisterIndexBuffer(this);
}

GFXIndexBuffer::~GFXIndexBuffer()
{
    DestroyDeviceBuffer();
    Kernel::GetInstance()->UnregisterIndexBuffer(this);
}

bool GFXIndexBuffer::SetData(u32 size, const void *bytes)
{
    Buffer copy;
    if (size && !copy.Append(size, bytes))
        return false;
    return data.Assign(copy);
}

namespace
{
bool DeviceReady()
{
    GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    return device && device->IsInitialized();
}
} // namespace

bool GFXIndexBuffer::CreateDeviceBuffer(bool upload)
{
    if (!DeviceReady())
        return false;
    DestroyDeviceBuffer();
    deviceBuffer =
        GFXDeviceGLES2::CreateBuffer(true, data.GetSize(), upload ? data.GetData() : nullptr, dynamic);
    return deviceBuffer != 0;
}

void GFXIndexBuffer::DestroyDeviceBuffer()
{
    // Without a device its context, and every object in it, is already gone.
    if (deviceBuffer && DeviceReady())
        GFXDeviceGLES2::DestroyBuffer(deviceBuffer);
    deviceBuffer = 0;
}
