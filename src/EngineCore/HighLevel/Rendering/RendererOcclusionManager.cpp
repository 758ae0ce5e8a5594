// RendererOcclusionManager: the query cycle of a camera.
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

RendererOcclusionManager::RendererOcclusionManager()
    : renderer(nullptr), enabled(1), displayVolumes(0), threshold(1), maximumSize(9999.0f)
{
}

void RendererOcclusionManager::IssueQueries(ObjectCameraAttributes *camera)
{
    if (camera)
        camera->occlusionCandidates.Clear(false);
}

void RendererOcclusionManager::ReadQueryResults(ObjectCameraAttributes *camera)
{
    if (!camera)
        return;
    camera->occlusionResultsPending = 0;
    camera->occlusionOccluderFlag = 0;
}
