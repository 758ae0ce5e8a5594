// Scene: a reference-counted game scene with its objects and the cameras to render.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"

class Object;

class Scene : public RefCounted
{
  public:
    Scene();
    ~Scene() override;
    void Release() override { ReleaseReference(this); }

    // Makes the object the active camera; the same object again changes nothing.
    void SetActiveCamera(Object *camera);
    Object *GetActiveCamera() const { return activeCamera; }

    String name;
    // Emptied and refilled by the kernel for each user before the scene is drawn.
    Array<Object *> camerasToRender;

  private:
    Object *activeCamera;
};
