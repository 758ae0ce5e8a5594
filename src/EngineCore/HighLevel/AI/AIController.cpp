// AIController: instances of the AI models of one owner, their frame and their saved block.
#include "EngineCore/HighLevel/AI/AIController.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
bool HasObjectHandler(const AIModel &model, const char *handler)
{
    u32 index = 0;
    return model.handlers.FindText(handler, index) &&
           !(model.handlers.values.items[index].flags & AIModelHandler::kFlagCustom);
}

// The most instances the block's 8-bit count can say.
constexpr u32 kMaxSavedInstances = 255;
// A saved instance takes at least its model name's length word.
constexpr u32 kSavedInstanceBytes = 4;
// Blocks from this version on hold a chunk of initial values per instance.
constexpr u8 kBlockVersionInitialValues = 2;
} // namespace

ObjectAIController *AIController::Make()
{
    return QEL_NEW(AIController, kMemAI);
}

AIController *AIController::Of(const Object *object)
{
    return object ? static_cast<AIController *>(object->GetAIController()) : nullptr;
}

void AIController::Destroy()
{
    QEL_DELETE(this);
}

AIController::~AIController()
{
    RemoveAllInstances();
}

AIModelInstance *AIController::AddInstance(AIModel *model)
{
    if (!model)
        return nullptr;
    for (u32 i = 0; i < instances.count; ++i)
    {
        if (instances.items[i]->model == model)
            return nullptr;
    }
    // Room in the list first: an instance that could not be listed would belong to no one.
    if (instances.count == instances.capacity && !instances.Grow(0))
        return nullptr;
    AIModelInstance *instance = QEL_NEW(AIModelInstance, kMemAI);
    if (!instance)
        return nullptr;
    instance->SetModel(model);
    instance->object = object;
    instance->user = user;
    instance->state = -1;
    if (instances.Add(instance) == kNoIndex)
    {
        QEL_DELETE(instance);
        return nullptr;
    }
    return instance;
}

void AIController::RemoveInstanceAt(u32 index)
{
    if (index >= instances.count)
        return;
    QEL_DELETE(instances.items[index]);
    instances.RemoveAt(index);
}

void AIController::RemoveInstance(AIModel *model)
{
    for (u32 i = 0; i < instances.count; ++i)
    {
        if (instances.items[i]->model == model)
        {
            RemoveInstanceAt(i);
            return;
        }
    }
}

void AIController::RemoveAllInstances()
{
    for (u32 i = 0; i < instances.count; ++i)
        QEL_DELETE(instances.items[i]);
    instances.Clear(true);
}

bool AIController::Reset()
{
    bool result = true;
    for (u32 i = 0; i < instances.count; ++i)
        result = instances.items[i]->Reset() && result;
    return result;
}

// Handlers may add or remove instances, so the count is read at every step.
void AIController::Activate()
{
    for (u32 i = 0; i < instances.count; ++i)
        instances.items[i]->Activate();
}

void AIController::Deactivate()
{
    for (u32 i = 0; i < instances.count; ++i)
        instances.items[i]->Deactivate();
}

bool AIController::Update()
{
    bool result = true;
    for (u32 i = 0; i < instances.count; ++i)
    {
        AIModelInstance *instance = instances.items[i];
        if (instance->IsActive())
            result = instance->EnterFrame() && result;
    }
    return result;
}

void AIController::SendSensorEvent(MessageQueue &queue, const char *handler, u8 ownSensor, Object *other,
                                   u8 otherSensor) const
{
    for (u32 i = 0; i < instances.count; ++i)
    {
        const AIModelInstance *instance = instances.items[i];
        if (!instance || !instance->IsActive() || !instance->model ||
            !HasObjectHandler(*instance->model, handler))
            continue;
        queue.PushStringArgument(handler);
        queue.PushNumberArgument(f32(ownSensor));
        queue.PushObjectArgument(other);
        queue.PushNumberArgument(f32(otherSensor));
        queue.SendMessage(object, instance->model->GetModelName().GetBuffer(),
                          MessageQueue::kKindObjectEvent);
    }
}

void AIController::ClearObjectReferences(Object *target)
{
    for (u32 i = 0; i < instances.count; ++i)
        instances.items[i]->ClearObjectReferences(target);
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

bool AIController::CopyFrom(const ObjectAIController *other)
{
    RemoveAllInstances();
    // The AI layer makes every controller there is, so the source is one of its own.
    const AIController *source = static_cast<const AIController *>(other);
    if (!source)
        return false;
    for (u32 i = 0; i < source->instances.count; ++i)
    {
        const AIModelInstance *original = source->instances.items[i];
        if (AIModelInstance *copy = AddInstance(original->model))
            copy->CopyInitialValues(original);
    }
    return true;
}

bool AIController::Save(File &file) const
{
    u32 count = instances.count;
    if (count > kMaxSavedInstances)
    {
        Log::WarningF(kLogLoadSave, "AIController::Save : %u AI model instances, only the first %u saved",
                      count, kMaxSavedInstances);
        count = kMaxSavedInstances;
    }
    file.BeginWriteChunk();
    file.WriteByte(kBlockVersion);
    file.WriteByte(u8(count));
    for (u32 i = 0; i < count; ++i)
    {
        const AIModelInstance *instance = instances.items[i];
        file.WriteString(instance->model ? instance->model->GetName() : String());
        file.BeginWriteChunk();
        instance->SaveInitialValues(file);
        file.EndWriteChunk();
    }
    file.EndWriteChunk();
    return true;
}

bool AIController::Load(File &file)
{
    if (!file.BeginReadChunk())
    {
        file.EndReadChunk();
        return false;
    }
    // The block's end, before its first byte is read.
    const u32 end = file.GetCursor() + file.GetChunkSize();
    u8 version = 0;
    u8 stored = 0;
    file.ReadByte(&version);
    file.ReadByte(&stored);
    const u32 count = AIModel::FitCount(file, stored, kSavedInstanceBytes, end);
    // The block is meant for a new controller; instances held before go rather than leak.
    RemoveAllInstances();
    if (count)
        instances.Grow(count);
    ResourceFactory *factory = ResourceContext::Get().factory;
    for (u32 i = 0; i < count; ++i)
    {
        String modelName;
        file.ReadString(modelName);
        AIModelInstance *instance = nullptr;
        if (!modelName.IsEmpty() && factory)
        {
            String resourceName(ResourceContext::Get().GetFolder());
            resourceName.Append(modelName);
            if (Resource *model = factory->GetResource(kResourceAIModel, resourceName))
            {
                instance = AddInstance(static_cast<AIModel *>(model));
                model->Release();
            }
        }
        if (version < kBlockVersionInitialValues)
            continue;
        // The chunk is stepped over even without an instance, so the next entry reads in place;
        // values that do not load end at the chunk's end.
        if (file.BeginReadChunk() && instance)
            instance->LoadInitialValues(file, version);
        file.EndReadChunk();
    }
    file.EndReadChunk();
    return true;
}
