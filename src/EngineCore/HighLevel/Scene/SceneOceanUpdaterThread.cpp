// SceneOceanUpdaterThread: the ocean worker's object.
#include "EngineCore/HighLevel/Scene/SceneOceanUpdaterThread.h"

SceneOceanUpdaterThread::SceneOceanUpdaterThread()
{
    SetName("SceneOceanUpdater");
}

SceneOceanUpdaterThread::~SceneOceanUpdaterThread() {}

// No ocean queues work yet, so a started thread ends at once.
void SceneOceanUpdaterThread::Run() {}
