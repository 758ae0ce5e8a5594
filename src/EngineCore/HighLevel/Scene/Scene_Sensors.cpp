// Scene sensors: the pass that tests the frame's sensor candidates against each other and
// raises the sensor events.
// Not yet: sensors hold no volumes, so no contact begins and no event is sent.
#include "EngineCore/HighLevel/Scene/Scene.h"

void Scene::UpdateSensors()
{
    // The candidates in sensorObjects carry no volume to test yet.
}
