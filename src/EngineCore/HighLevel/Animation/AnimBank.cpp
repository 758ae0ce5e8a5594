// AnimBank: index-to-clip entries and the bank file.
#include "EngineCore/HighLevel/Animation/AnimBank.h"

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

// Keeps animation clips in a table sorted by index and holds one reference to each of them.
// SetClip is the way in, both for callers and for Load, and it keeps the reference counts and the
// modified flag in step with the table. Load empties the bank, then turns the names in the file
// into clips through the resource factory; Save writes the pairs of index and name back.
bool AnimBank::Create(Resource **out)
{
    return CreateInstance<AnimBank>(out, "anim Bank");
}

AnimBank::AnimBank() : Resource(kResourceAnimBank)
{
    SetFlag(kFlagSavable, true);
}

AnimBank::~AnimBank()
{
    for (u32 i = 0; i < clips.values.count; ++i)
        clips.values.items[i]->Release();
    // The table holds bare pointers, so the references are given back first, while the entries can
    // still be reached.
    clips.Clear(true);
}

void AnimBank::Clear()
{
    for (u32 i = 0; i < clips.values.count; ++i)
        clips.values.items[i]->Release();
    clips.Clear(false);
    SetModified(true);
}

AnimClip *AnimBank::GetClip(u32 index) const
{
    u32 position = 0;
    return clips.Find(index, position) ? clips.values.items[position] : nullptr;
}

// Storing the clip that is already there changes neither its count nor the modified flag.
bool AnimBank::SetClip(u32 index, AnimClip *clip)
{
    u32 position = 0;
    if (clips.Find(index, position))
    {
        AnimClip *stored = clips.values.items[position];
        if (stored == clip)
            return true;
        if (clip)
        {
            clip->AddRef();
            clips.values.items[position] = clip;
        }
        else
        {
            clips.RemoveAt(position);
        }
        // Released last, when the table no longer points to it, since this may be the clip's final
        // reference.
        stored->Release();
    }
    else
    {
        if (!clip)
            return true;
        if (!clips.Add(index, clip))
            return false;
        // Taken only once the table has the entry, so a failed Add leaves the clip's count as it
        // was.
        clip->AddRef();
    }
    SetModified(true);
    return true;
}

bool AnimBank::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    if ((typeFilter != kResourceAnimClip && typeFilter != kAllTypes) || clips.values.count == 0)
        return false;
    bool appended = false;
    for (u32 i = 0; i < clips.values.count; ++i)
    {
        if (out.AddResource(*clips.values.items[i], onlyModified))
            appended = true;
    }
    return appended;
}

bool AnimBank::Load()
{
    Clear();
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    u32 count = 0;
    file.ReadUInt32(&count);
    for (u32 i = 0; i < count; ++i)
    {
        // Version 1 files hold names alone, and the position is the index: the fourth name gets
        // index 3, even when names before it are empty.
        u32 index = i;
        String clipName;
        if ((version >= 2 && !file.ReadUInt32(&index)) || !file.ReadString(clipName))
            break;
        if (clipName.IsEmpty())
            continue;
        if (Resource *clip = ResourceFactory::GetStoredResource(kResourceAnimClip, clipName))
        {
            SetClip(index, static_cast<AnimClip *>(clip));
            // SetClip has taken the bank's own reference; this gives back the one that came with
            // the lookup.
            clip->Release();
        }
    }
    file.Close();
    // Clear and SetClip have marked the bank as modified, though it now holds what was loaded.
    SetModified(false);
    return true;
}

bool AnimBank::Reload()
{
    return Load();
}

bool AnimBank::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    file.WriteUInt32(clips.keys.count);
    for (u32 i = 0; i < clips.keys.count; ++i)
    {
        file.WriteUInt32(clips.keys.items[i]);
        file.WriteString(GetWrittenName(clips.values.items[i]->GetName()));
    }
    if (!file.Close())
        return false;
    // Reached only when the file closed without error, so a failed save leaves the bank marked as
    // modified.
    SetModified(false);
    return true;
}
