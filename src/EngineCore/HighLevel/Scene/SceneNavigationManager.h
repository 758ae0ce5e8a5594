// SceneNavigationManager: the navigation mesh of a scene, its nodes and clusters, and the
// path search over it.
// Not yet: holds no nodes, so it finds no node and no path.
#pragma once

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

  private:
    Scene *scene;
};
