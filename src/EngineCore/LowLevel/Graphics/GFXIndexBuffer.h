// GFXIndexBuffer: a reference-counted index buffer, its bytes kept beside the device copy.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferStorage.h"

// Every live index buffer is listed by the kernel, so a lost graphics context can be
// rebuilt from the CPU copy. Main thread only.
class GFXIndexBuffer : public RefCounted
{
  public:
    GFXIndexBuffer();
    ~GFXIndexBuffer() override;
    void Release() override { ReleaseReference(this); }

    bool SetData(u32 size, const void *bytes) { return storage.SetData(size, bytes); }
    const Buffer &GetData() const { return storage.GetData(); }
    void SetDynamic(bool value) { storage.SetDynamic(value); }

    bool CreateDeviceBuffer(bool upload) { return storage.CreateDeviceBuffer(upload); }
    void DestroyDeviceBuffer() { storage.DestroyDeviceBuffer(); }
    u32 GetDeviceBuffer() const { return storage.GetDeviceBuffer(); }

  private:
    GFXBufferStorage storage{true};
};
