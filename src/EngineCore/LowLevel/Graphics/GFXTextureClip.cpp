// GFXTextureClip: frames, the frame shown at a time, and the clip file.
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include <cmath>

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The smallest file name entry: a u32 character count.
const u32 kNameEntryBytes = 4;
} // namespace

bool GFXTextureClip::Create(Resource **out)
{
    return CreateInstance<GFXTextureClip, kMemTextures>(out, "texture clip.");
}

GFXTextureClip::GFXTextureClip() : Resource(kResourceTextureClip), cycleDuration(1.0f)
{
    SetFlag(kFlagSavable, true);
}

GFXTextureClip::~GFXTextureClip()
{
    // Each entry owns a reference, so the textures are released before the array gives up its
    // storage.
    RemoveAllFrames();
    frames.Clear(true);
}

GFXTexture *GFXTextureClip::GetFrameAt(f32 time) const
{
    if (!frames.count)
        return nullptr;
    // A duration of practically zero gives factor 0, which selects the first frame instead of
    // dividing by zero.
    const f32 factor = std::fabs(cycleDuration) < 1e-6f ? 0.0f : 1.0f / cycleDuration;
    const f32 t = time * factor;
    // A time or duration that gives no phase (NaN, infinite) shows the first frame.
    if (!std::isfinite(t))
        return frames.items[0];
    // Subtracting the floor wraps negative times too. With 4 frames over 2 seconds, time 2.75
    // gives t 1.375, phase 0.375, position 1.5 and frame 1; time -0.25 gives phase 0.875, position
    // 3.5 and frame 3.
    const f32 phase = t - std::floor(t);
    const f32 position = phase * (f32)frames.count;
    // A tiny negative t can round to a phase of exactly 1, which would put the position at the
    // frame count, one past the end.
    if (!(position >= 0.0f) || position >= (f32)frames.count)
        return frames.items[0];
    const u32 index = (u32)position;
    return index < frames.count ? frames.items[index] : frames.items[0];
}

bool GFXTextureClip::AddFrame(GFXTexture *texture)
{
    if (!texture)
        return false;
    // The reference is taken only after the array accepted the entry, so a failed add leaves
    // nothing to undo.
    if (frames.Add(texture) == kNoIndex)
        return false;
    texture->AddRef();
    return true;
}

void GFXTextureClip::RemoveFrameAt(u32 index)
{
    if (index >= frames.count || !frames.items[index])
        return;
    GFXTexture *texture = frames.items[index];
    // The entry leaves the array before the release, which may destroy the texture, so the array
    // never holds a dead pointer.
    frames.RemoveAt(index);
    texture->Release();
}

void GFXTextureClip::RemoveAllFrames()
{
    while (frames.count)
    {
        // RemoveFrameAt is not used here because it returns without removing a null entry, and
        // this loop would then never end.
        GFXTexture *texture = frames.items[0];
        frames.RemoveAt(0);
        if (texture)
            texture->Release();
    }
}

void GFXTextureClip::RemoveFrame(GFXTexture *texture)
{
    if (!texture)
        return;
    // Walks from the back because a removal shifts the later entries down; going forward, the
    // second of two adjacent equal entries would be skipped.
    for (u32 i = frames.count; i-- > 0;)
    {
        if (frames.items[i] == texture)
            RemoveFrameAt(i);
    }
}

bool GFXTextureClip::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    if ((typeFilter != kResourceTexture && typeFilter != kAllTypes) || !frames.count)
        return false;
    bool added = false;
    for (u32 i = 0; i < frames.count; ++i)
    {
        GFXTexture *texture = frames.items[i];
        if (!texture || (onlyModified && !texture->IsModified()))
            continue;
        ResourceReference reference;
        reference.type = kResourceTexture;
        reference.name.Assign(texture->GetName());
        added |= out.AddUnique(reference);
    }
    return added;
}

bool GFXTextureClip::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    u32 count = 0;
    // The check below widens the count to 64 bits: 0x40000000 names times 4 bytes would wrap to 0
    // in 32 bits and pass.
    file.ReadUInt32(&count);
    // Each name takes at least its count word: a count the file cannot hold is corrupt.
    if ((u64)count * kNameEntryBytes > file.GetSize() - file.GetCursor())
    {
        Log::WarningF(kLogLoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
        return false;
    }
    ResourceFactory *factory = ResourceContext::Get().factory;
    for (u32 i = 0; i < count; ++i)
    {
        String frameName;
        file.ReadString(frameName);
        // Names are resolved against the folder the resource context holds at this moment, so it
        // must be the clip's own folder when Load runs.
        String path(ResourceContext::Get().GetFolder());
        path.Append(frameName);
        Resource *texture = factory ? factory->GetResource(kResourceTexture, path) : nullptr;
        if (!texture)
        {
            Log::Warning(kLogLoadSave, "Could not load texture");
            // A missing frame is dropped and the rest close up: of 5 names with one missing, 4
            // frames remain, and each is shown for a quarter of the cycle.
            continue;
        }
        AddFrame(static_cast<GFXTexture *>(texture));
        // Gives back the reference from GetResource; AddFrame took its own, and if it failed the
        // texture is not leaked.
        texture->Release();
    }
    // Version 1 files end after the names, so the clip keeps the duration it already has, 1 second
    // for a new one.
    if (version >= 2)
        file.ReadFloat(&cycleDuration);
    file.Close();
    SetModified(false);
    return true;
}

bool GFXTextureClip::Reload()
{
    // Load appends to the list, so without this a reload would double the frames.
    RemoveAllFrames();
    // Frame names are relative to the clip's folder.
    return LoadInOwnFolder();
}

bool GFXTextureClip::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    // The order must match what Load reads: count, names, then duration.
    file.WriteUInt32(frames.count);
    for (u32 i = 0; i < frames.count; ++i)
    {
        file.WriteString(GetWrittenName(frames.items[i]->GetName()));
    }
    file.WriteFloat(cycleDuration);
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}
