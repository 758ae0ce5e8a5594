// GFXIndexBuffer: a reference-counted index buffer, its bytes kept beside the device copy.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"

// Every live index buffer is listed by the kernel, so a lost graphics context can be
// rebuilt from the CPU copy. Main thread only.
class GFXIndexBuffer : public RefCounted
{
  public:
    GFXIndexBuffer();
    ~GFXIndexBuffer() override;
    void Release() override { ReleaseReference(this); }

    // Replaces the CPU copy; false, with the copy unchanged, when memory runs out.
    bool SetData(u32 size, const void *bytes);
    const Buffer &GetData() const { return data; }
    void SetDynamic(bool value) { dynamic = value; }

    // The device object again with the buffer's size and usage; with `upload`, the CPU
    // copy is written into it. False when the device is missing or refuses.
    bool CreateDeviceBuffer(bool upload);
    // Releases the device object, when there is one; the CPU copy stays.
    void DestroyDeviceBuffer();
    u32 GetDeviceBuffer() const { return deviceBuffer; }

  private:
    Buffer data;
    u32 deviceBuffer;
    bool dynamic;
};
