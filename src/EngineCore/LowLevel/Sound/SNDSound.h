// SNDSound: the sound resource: one device buffer played on sound channels.
// Not yet: Load only opens and closes the file; its contents are not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class SNDSound : public Resource
{
  public:
    // The resource factory's create function: a new sound with one reference, or null.
    static bool Create(Resource **out);

    SNDSound();
    ~SNDSound() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SNDSound); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // The sound device's buffer, 0 when none, and its length in seconds.
    u32 GetBuffer() const { return buffer; }
    f32 GetDuration() const { return duration; }
    // Takes over a buffer made by the sound device (a sound made in memory); the sound
    // destroys it, and any buffer it held before.
    void AttachBuffer(u32 deviceBuffer, f32 seconds);

  private:
    void DestroyBuffer();

    u32 buffer;
    f32 duration;
};
