// SceneNavigationManager: the navigation mesh of a scene, its nodes and clusters, and the
// path search over it.
// Not yet: holds no nodes, so it finds no node and no path, and saves an empty mesh.
#pragma once

class File;
class Scene;

// Owned by its scene, which makes it, tells it the scene and destroys it.
class SceneNavigationManager
{
  public:
    SceneNavigationManager();
    ~SceneNavigationManager();
    SceneNavigationManager(const SceneNavigationManager &) = delete;
    SceneNavigationManager &operator=(const SceneNavigationManager &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Empties the mesh; the scene's clear calls it.
    void Clear();
    // The scene file's navigation content: version 6, the spacing and no node, lookup entry
    // or cluster. Load keeps nothing of a stored mesh yet. Both true.
    bool Save(File &file) const;
    bool Load(File &file);
    // Takes the other manager's mesh; with no mesh held yet, empties this one. True.
    bool Copy(const SceneNavigationManager &other);

  private:
    Scene *scene;
};
