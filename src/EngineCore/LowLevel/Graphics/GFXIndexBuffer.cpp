// GFXIndexBuffer: its place in the kernel's list of live buffers.
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

#include "EngineCore/Kernel/Kernel.h"

GFXIndexBuffer::GFXIndexBuffer()
{
    Kernel::GetInstance()->RegisterIndexBuffer(this);
}

GFXIndexBuffer::~GFXIndexBuffer()
{
    storage.DestroyDeviceBuffer();
    Kernel::GetInstance()->UnregisterIndexBuffer(this);
}
