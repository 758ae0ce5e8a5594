// SNDDevice: the sound front end the kernel owns; the back end is chosen before Init.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class SNDDevice
{
  public:
    SNDDevice();
    ~SNDDevice();
    SNDDevice(const SNDDevice &) = delete;
    SNDDevice &operator=(const SNDDevice &) = delete;

    bool Init();
    void Shutdown();
    bool IsInitialized() const { return initialized; }
    // 0 selects no sound at all; refused once the device is initialised.
    bool SelectBackEnd(u32 kind);
    u32 GetBackEnd() const { return backEnd; }

    // Each clamped to [0, 1].
    void SetMasterVolume(f32 volume);
    void SetSoundVolume(f32 volume);
    void SetMusicVolume(f32 volume);
    f32 GetMasterVolume() const { return masterVolume; }
    f32 GetSoundVolume() const { return soundVolume; }
    f32 GetMusicVolume() const { return musicVolume; }

    u32 GetPluginValue() const { return 0; }

  private:
    bool initialized;
    u32 backEnd;
    f32 masterVolume;
    f32 soundVolume;
    f32 musicVolume;
};
