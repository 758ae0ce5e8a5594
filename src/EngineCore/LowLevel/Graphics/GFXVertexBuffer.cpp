// GFXVertexBuffer: its place in the kernel's list of live buffers.
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "EngineCore/Kernel/Kernel.h"

GFXVertexBuffer::GFXVertexBuffer()
{
    Kernel::GetInstance()->RegisterVertexBuffer(this);
}

GFXVertexBuffer::~GFXVertexBuffer()
{
    storage.DestroyDeviceBuffer();
    Kernel::GetInstance()->UnregisterVertexBuffer(this);
}
