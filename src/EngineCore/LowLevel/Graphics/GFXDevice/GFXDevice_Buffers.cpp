// GFXDevice: vertex and index buffer objects through the back end, and the live lists that
// count them.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace
{
// Update flag: orphan the buffer before the range is written. Flag 2 (no overwrite) asks
// for nothing more than a plain write.
const u8 kUpdateDiscard = 1;

typedef bool (*CreateFunction)(u32 *name, u32 bytes, u8 usage);
typedef void (*DestroyFunction)(u32 *name);

// A new name joins its live list; when the list cannot grow the buffer goes again, so the
// device never holds an object it does not count.
bool CreateListed(Array<u32> &live, CreateFunction create, DestroyFunction destroy, u32 *handle, u32 bytes,
                  u8 usage)
{
    if (!create(handle, bytes, usage))
        return false;
    if (live.Add(*handle) != kNoIndex)
        return true;
    destroy(handle);
    return false;
}

void DestroyListed(Array<u32> &live, DestroyFunction destroy, u32 *handle)
{
    live.Remove(*handle);
    destroy(handle);
}
} // namespace

bool GFXDevice::CreateVertexBuffer(u32 *handle, u8, u32 bytes, u8 usage, u32)
{
    *handle = 0;
    if (!initialized || driverType != kGFXDriverGLES2)
        return false;
    if (!(usage == 1 ? caps.hasDynamicVertexBuffers : caps.hasStaticVertexBuffers))
        return false;
    return CreateListed(liveVertexBuffers, GFXDeviceGLES2::CreateVertexBuffer,
                        GFXDeviceGLES2::DestroyVertexBuffer, handle, bytes, usage);
}

bool GFXDevice::UpdateVertexBuffer(u32 handle, u32 offset, u32 bytes, const void *data, u8 flags)
{
    if (!initialized || driverType != kGFXDriverGLES2 || !bytes)
        return false;
    return GFXDeviceGLES2::UpdateVertexBuffer(handle, offset, bytes, data, flags == kUpdateDiscard);
}

void GFXDevice::DestroyVertexBuffer(u32 *handle)
{
    if (initialized && *handle)
        DestroyListed(liveVertexBuffers, GFXDeviceGLES2::DestroyVertexBuffer, handle);
}

bool GFXDevice::CreateIndexBuffer(u32 *handle, u8, u32 bytes, u8 usage, u32)
{
    *handle = 0;
    if (!initialized || driverType != kGFXDriverGLES2)
        return false;
    if (!(usage == 1 ? caps.hasDynamicIndexBuffers : caps.hasStaticIndexBuffers))
        return false;
    return CreateListed(liveIndexBuffers, GFXDeviceGLES2::CreateIndexBuffer,
                        GFXDeviceGLES2::DestroyIndexBuffer, handle, bytes, usage);
}

bool GFXDevice::UpdateIndexBuffer(u32 handle, u32 offset, u32 bytes, const void *data, u8 flags)
{
    if (!initialized || driverType != kGFXDriverGLES2 || !bytes)
        return false;
    return GFXDeviceGLES2::UpdateIndexBuffer(handle, offset, bytes, data, flags == kUpdateDiscard);
}

void GFXDevice::DestroyIndexBuffer(u32 *handle)
{
    if (initialized && *handle)
        DestroyListed(liveIndexBuffers, GFXDeviceGLES2::DestroyIndexBuffer, handle);
}

bool GFXDevice::UsesAlternativeVertexFormats() const
{
    return caps.useAlternativeVertexFormats != 0;
}

bool GFXDevice::UsesFixedPointVertices() const
{
    return false;
}

void GFXDevice::InitBufferCaps()
{
    caps.drawsFromMergedStream = 0;
    caps.hasSecondTexCoordSet = 1;
    caps.hasBGRColorBytes = 0;
}
