// SNDMusic: the music resource: an Ogg Vorbis file kept in memory and played from a device
// stream that decodes it as it plays.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

class SNDMusic : public Resource
{
  public:
    // The resource factory's create function: a new music with one reference, or null.
    static bool Create(Resource **out);

    SNDMusic();
    ~SNDMusic() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(SNDMusic) + fileImage.GetSize(); }
    // Needs an initialised sound device and a free music stream. With an extra search path,
    // a file the stream refuses is tried once more from the data path.
    bool Load() override;
    bool Reload() override;
    // Music files are not written back: nothing is written.
    bool Save() override;

    // The sound device's music stream, 1 to 8, 0 when none.
    u32 GetStream() const { return stream; }
    f32 GetDuration() const { return duration; }
    // Seconds played of the stream, 0 without one.
    f32 GetTime() const;
    // Takes over a stream made by the sound device over data the caller keeps; the music
    // destroys it, and any stream it held before.
    void AttachStream(u32 deviceStream);

  private:
    void DestroyStream();
    // The file image taken from `file` and a stream over it; false frees the image.
    bool LoadStream(File &file);

    // The stream decodes from this block: it stays unchanged while the stream exists.
    Buffer fileImage;
    u32 stream;
    f32 duration;
};
