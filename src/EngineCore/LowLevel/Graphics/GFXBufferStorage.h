// GFXBufferStorage: the CPU copy and the device object that vertex and index buffers share.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"

// The bytes of a buffer kept beside its device object, so a lost graphics context can be
// rebuilt from them. Main thread only.
class GFXBufferStorage
{
  public:
    explicit GFXBufferStorage(bool index) : deviceBuffer(0), index(index), dynamic(false) {}
    ~GFXBufferStorage() { DestroyDeviceBuffer(); }
    GFXBufferStorage(const GFXBufferStorage &) = delete;
    GFXBufferStorage &operator=(const GFXBufferStorage &) = delete;

    // Replaces the CPU copy; false, with the copy unchanged, when memory runs out.
    bool SetData(u32 size, const void *bytes);
    const Buffer &GetData() const { return data; }
    Buffer &GetData() { return data; }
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
    bool index;
    bool dynamic;
};
