// AIModelInstance: the model reference of an instance.
#include "EngineCore/HighLevel/AI/AIModelInstance.h"

#include "EngineCore/HighLevel/AI/AIModel.h"

AIModelInstance::~AIModelInstance()
{
    SetModel(nullptr);
}

void AIModelInstance::SetModel(AIModel *newModel)
{
    if (newModel == model)
        return;
    if (newModel)
        newModel->AddRef();
    if (model)
        model->Release();
    model = newModel;
}
