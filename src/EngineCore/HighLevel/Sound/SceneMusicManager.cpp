// SceneMusicManager: construction, the per-frame and reset steps, and the music list with its
// section of the scene file.
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

SceneMusicManager::SceneMusicManager() : scene(nullptr), channel(-1), nextChannel(-1) {}

SceneMusicManager::~SceneMusicManager()
{
    Clear();
}

void SceneMusicManager::Update(f32)
{
    // Nothing plays, so no fade runs.
}

void SceneMusicManager::Reset()
{
    channel = -1;
    nextChannel = -1;
}

void SceneMusicManager::Clear()
{
    for (u32 i = 0; i < musics.count; ++i)
        musics.items[i]->Release();
    musics.Clear(true);
}

bool SceneMusicManager::AddMusic(Resource *music)
{
    if (!music || musics.Add(music) == 0xFFFFFFFFu)
        return false;
    music->AddRef();
    return true;
}

void SceneMusicManager::CopyFrom(const SceneMusicManager &other)
{
    Clear();
    for (u32 i = 0; i < other.musics.count; ++i)
        AddMusic(other.musics.items[i]);
}

bool SceneMusicManager::Save(File &file) const
{
    file.WriteByte(1);
    file.WriteUInt32(musics.count);
    for (u32 i = 0; i < musics.count; ++i)
        file.WriteString(Resource::GetWrittenName(musics.items[i]->GetName()));
    return true;
}

bool SceneMusicManager::Load(File &file)
{
    u8 marker = 0;
    u32 count = 0;
    file.ReadByte(&marker);
    file.ReadUInt32(&count);
    // Each name takes at least its u32 length.
    if (count > file.GetRemaining() / 4)
        count = 0;
    for (u32 i = 0; i < count; ++i)
    {
        String musicName;
        if (!file.ReadString(musicName))
            break;
        if (Resource *music = ResourceFactory::GetStoredResource(kResourceMusic, musicName))
        {
            AddMusic(music);
            music->Release();
        }
    }
    return true;
}

bool SceneMusicManager::GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified) const
{
    if (type != Resource::kAllTypes && type != kResourceMusic)
        return false;
    bool appended = false;
    for (u32 i = 0; i < musics.count; ++i)
    {
        Resource *music = musics.items[i];
        if (onlyModified && !music->IsModified())
            continue;
        ResourceReference reference;
        reference.type = kResourceMusic;
        reference.name = music->GetName();
        appended = list.AddUnique(reference) || appended;
    }
    return appended;
}
