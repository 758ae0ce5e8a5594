// AIController: instances of the AI models of one owner.
#include "EngineCore/HighLevel/AI/AIController.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

AIController::~AIController()
{
    RemoveAllInstances();
}

AIModelInstance *AIController::AddInstance(AIModel *model)
{
    AIModelInstance *instance = QEL_NEW(AIModelInstance, kMemAI);
    if (!instance)
        return nullptr;
    if (instances.Add(instance) == 0xFFFFFFFFu)
    {
        QEL_DELETE(instance);
        return nullptr;
    }
    instance->SetModel(model);
    instance->ownerObject = ownerObject;
    instance->ownerUser = ownerUser;
    instance->flags |= AIModelInstance::kFlagNeedsInit;
    return instance;
}

void AIController::Reset()
{
    for (u32 i = 0; i < instances.count; ++i)
    {
        AIModelInstance *instance = instances.items[i];
        instance->currentState = -1;
        instance->flags |= AIModelInstance::kFlagNeedsInit;
    }
}

bool AIController::Update(f32)
{
    // Handlers run in the script runtime; an instance without one succeeds.
    return true;
}

void AIController::Activate()
{
    // Handlers run in the script runtime.
}

void AIController::Deactivate()
{
    // Handlers run in the script runtime.
}

bool AIController::CopyFrom(const AIController *source)
{
    RemoveAllInstances();
    if (!source)
        return false;
    for (u32 i = 0; i < source->instances.count; ++i)
        AddInstance(source->instances.items[i]->model);
    return true;
}

bool AIController::GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified)
{
    bool appended = false;
    for (u32 i = 0; i < instances.count; ++i)
    {
        AIModel *model = instances.items[i]->model;
        if (!model)
            continue;
        if ((type == Resource::kAllTypes || type == kResourceAIModel) &&
            (!onlyModified || model->IsModified()))
        {
            ResourceReference reference;
            reference.type = kResourceAIModel;
            reference.name = model->GetName();
            appended = list.AddUnique(reference) || appended;
        }
        appended = model->GetReferencedResources(type, list, onlyModified) || appended;
    }
    return appended;
}

void AIController::RemoveAllInstances()
{
    for (u32 i = 0; i < instances.count; ++i)
        QEL_DELETE(instances.items[i]);
    instances.Clear(true);
}

void AIController::ClearObjectReferences(Object *)
{
    // Instances hold no variables until their models' variables are read; nothing refers
    // to an object yet.
}

bool AIController::Save(File &file) const
{
    // Block version 3 with an instance count of 0.
    if (!file.BeginWriteChunk())
        return false;
    file.WriteByte(3);
    file.WriteByte(0);
    file.EndWriteChunk();
    return instances.count == 0;
}

bool AIController::Load(File &file)
{
    RemoveAllInstances();
    return file.SkipChunk();
}
