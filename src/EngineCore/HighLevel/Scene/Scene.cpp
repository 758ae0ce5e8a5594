// Scene: construction, destruction and the active camera.
#include "EngineCore/HighLevel/Scene/Scene.h"

Scene::Scene() : activeCamera(nullptr) {}

Scene::~Scene() {}

void Scene::SetActiveCamera(Object *camera)
{
    activeCamera = camera;
}
