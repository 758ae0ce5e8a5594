// AIModelInstance: the model reference of an instance and the running-instance stack.
#include "EngineCore/HighLevel/AI/AIModelInstance.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Array.h"

namespace
{
Array<AIModelInstance *, kMemAI> runningStack;
} // namespace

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

AIModelInstance *AIModelInstance::GetCurrent()
{
    return runningStack.count ? runningStack.items[runningStack.count - 1] : nullptr;
}

bool AIModelInstance::Enter()
{
    if (!Kernel::GetInstance()->GetCurrentGame())
        return false;
    return runningStack.Add(this) != 0xFFFFFFFFu;
}

void AIModelInstance::Leave()
{
    if (runningStack.count)
        runningStack.RemoveAt(runningStack.count - 1);
}

void AIModelInstance::ClearRunningStack()
{
    runningStack.Clear(true);
}
