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
    ~SNDMusic() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SNDMusic); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // The sound device's music stream, 1 to 8, 0 when none.
    u32 GetStream() const { return stream; }
    // Takes over a stream made by the sound device over data the caller keeps; the music
    // destroys it, and any stream it held before.
    void AttachStream(u32 deviceStream);

  private:
    void DestroyStream();

    u32 stream;
};
