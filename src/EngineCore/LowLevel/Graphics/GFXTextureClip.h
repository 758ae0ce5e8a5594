// GFXTextureClip: the texture clip resource: textures shown one after the other, once per cycle.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXTexture;

// The clip holds one reference per frame entry; a texture may appear more than once.
class GFXTextureClip : public Resource
{
  public:
    // The file format version the writer writes; later versions read like it.
    static constexpr u8 kFileVersion = 2;

    // The resource factory's create function: a new texture clip with one reference, or null.
    static bool Create(Resource **out);

    GFXTextureClip();
    ~GFXTextureClip() override;
    void Release() override { ReleaseReference(this); }
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // The frame to show at a time in seconds; null for a clip without frames.
    GFXTexture *GetFrameAt(f32 time) const;
    // Appends the frame with a reference of its own; a null texture is refused.
    bool AddFrame(GFXTexture *texture);
    // Releases the frame at index; the later frames move down.
    void RemoveFrameAt(u32 index);
    void RemoveAllFrames();
    // Releases and removes every entry holding the texture.
    void RemoveFrame(GFXTexture *texture);

    u32 GetFrameCount() const { return frames.count; }
    GFXTexture *GetFrame(u32 index) const { return index < frames.count ? frames.items[index] : nullptr; }
    f32 GetCycleDuration() const { return cycleDuration; }
    void SetCycleDuration(f32 seconds) { cycleDuration = seconds; }

  private:
    Array<GFXTexture *, kMemTextures> frames;
    // Seconds for one pass over all frames.
    f32 cycleDuration;
};
