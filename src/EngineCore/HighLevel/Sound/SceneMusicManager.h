// SceneMusicManager: the music of a scene: its list of pieces and the fades between them.
// Not yet: plays and fades nothing; it keeps, saves, loads and lists the music list.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class File;
class Resource;
class ResourceReferenceList;
class Scene;

// Owned by its scene, which makes it, tells it the scene and destroys it. Holds one
// reference on each piece of its list.
class SceneMusicManager
{
  public:
    SceneMusicManager();
    ~SceneMusicManager();
    SceneMusicManager(const SceneMusicManager &) = delete;
    SceneMusicManager &operator=(const SceneMusicManager &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Fades and cross-fades; the last step of every scene update, paused scenes included.
    void Update(f32 dt);
    // No current or next music, no channels, fades and volumes back to their defaults.
    void Reset();
    // Empties the music list.
    void Clear();

    // Appends a piece (type 13) to the list, holding a reference; false for null or when
    // the list cannot grow.
    bool AddMusic(Resource *music);
    // Empties the list, then takes each music of the other manager's list in order.
    void CopyFrom(const SceneMusicManager &other);
    u32 GetMusicCount() const { return musics.count; }
    Resource *GetMusicAt(u32 index) const { return index < musics.count ? musics.items[index] : nullptr; }

    // The scene file's music section content: u8 1, u32 count and the names without the
    // import prefix. Load appends each non-empty name that the resource factory can give
    // (under the current resource folder) and skips the others; the count is checked
    // against the bytes present first.
    bool Save(File &file) const;
    bool Load(File &file);
    // The pieces (type 13), all or only the modified ones; true when any was appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified) const;

  private:
    Scene *scene;
    // Sound device channels of the current and the next piece, -1 none.
    s32 channel;
    s32 nextChannel;
    Array<Resource *> musics;
};
