// SceneFactory: the list of live scenes, owned by the kernel.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class Scene;

class SceneFactory
{
  public:
    SceneFactory();
    ~SceneFactory();
    SceneFactory(const SceneFactory &) = delete;
    SceneFactory &operator=(const SceneFactory &) = delete;

    void Dump() const;
    // "Scenes/": the folder of the scene files.
    const String &GetFolder() const { return folder; }

  private:
    Array<Scene *> scenes;
    String folder;
};
