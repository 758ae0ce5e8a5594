// SNDMusic: the music resource: a stream played through the sound device.
// Not yet: Load only opens and closes the file; its contents are not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class SNDMusic : public Resource
{
  public:
    // The resource factory's create function: a new music with one reference, or null.
    static bool Create(Resource **out);

    SNDMusic();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SNDMusic); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
