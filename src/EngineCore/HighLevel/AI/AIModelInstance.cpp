// AIModelInstance: the running-instance stack, the model and variables of an instance, and
// its saved initial values.
#include "EngineCore/HighLevel/AI/AIModelInstance.h"

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The running-instance stack is never destroyed: the kernel's teardown empties it, and runs
// at exit from the kernel's own destructor when the process ends with the kernel up, which
// may come after this unit's statics are gone.
union RunningStack
{
    constexpr RunningStack() : instances() {}
    ~RunningStack() {}
    Array<AIModelInstance *, kMemAI> instances;
} running;
Array<AIModelInstance *, kMemAI> &runningStack = running.instances;

// The most entries an 8-bit count can say.
constexpr u32 kMaxSavedEntries = 255;
// A saved initial value takes at least its name's length word and its type byte.
constexpr u32 kSavedEntryBytes = 5;
// Blocks before version 3 hold two lists of initial values per instance.
constexpr u8 kBlockVersionOneList = 3;

// An xml value starts with one element, so scripts always find a root to work in.
void GiveEmptyDocumentARoot(AIVariable &value)
{
    if (value.type == AIVariable::kTypeXML && value.xml->IsEmpty())
        value.xml->GetDocumentNode()->AppendChild("xml", nullptr);
}
} // namespace

AIModelInstance::~AIModelInstance()
{
    if (companion)
        companion->Destroy();
    companion = nullptr;
    SetModel(nullptr);
    variables.Clear(true);
    initialValues.Clear(true);
}

AIModelInstance *AIModelInstance::GetCurrent()
{
    return runningStack.count ? runningStack.items[runningStack.count - 1] : nullptr;
}

bool AIModelInstance::IsRunning(const AIModelInstance *instance)
{
    for (u32 i = 0; i < runningStack.count; ++i)
    {
        if (runningStack.items[i] == instance)
            return true;
    }
    return false;
}

bool AIModelInstance::Enter()
{
    AIGameHooks *game = AIContext::Get().game;
    if (!game || !game->HasCurrentGame() || runningStack.Add(this) == kNoIndex)
        return false;
    if (AIEngine *engine = game->GetCurrentEngine())
    {
        // A model that is not registered (a reset engine, or one loaded without a game) is
        // registered by its first call.
        if (model && !engine->IsAIModelRegistered(model))
            engine->RegisterAIModel(model);
    }
    return true;
}

void AIModelInstance::Leave()
{
    if (runningStack.count == 0)
        return;
    runningStack.RemoveAt(runningStack.count - 1);
    AIGameHooks *game = AIContext::Get().game;
    AIEngine *engine = game ? game->GetCurrentEngine() : nullptr;
    if (!engine)
        return;
    if (runningStack.count)
        engine->SetThis(runningStack.items[runningStack.count - 1]);
    else
        engine->EndOutermostCall();
}

void AIModelInstance::ClearRunningStack()
{
    runningStack.Clear(true);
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
    u32 index;
    state = model && model->states.Find(model->initialState, index) ? s32(index) : -1;
    ResetVariables();
}

void AIModelInstance::ResetVariables()
{
    for (u32 i = 0; i < variables.count; ++i)
        variables.items[i].SetType(AIVariable::kTypeNil);
    variables.count = 0;
    if (!model)
        return;
    const u32 wanted = model->variables.keys.count;
    if (wanted > variables.capacity)
        variables.Grow(wanted - variables.capacity);
    for (u32 i = 0; i < wanted; ++i)
    {
        const u32 slot = variables.AddEmpty(true);
        if (slot == kNoIndex)
            break;
        AIVariable &value = variables.items[slot];
        u32 index;
        if (initialValues.Find(model->variables.keys.items[i], index))
            value.Copy(initialValues.values.items[index]);
        else
            value.Copy(model->variables.values.items[i].value);
        GiveEmptyDocumentARoot(value);
    }
}

bool AIModelInstance::Reset()
{
    ResetVariables();
    flags &= ~u32(kFlagInitialised);
    return true;
}

const char *AIModelInstance::GetStateName() const
{
    if (!model || state < 0 || u32(state) >= model->states.keys.count)
        return nullptr;
    return model->states.keys.items[state].GetBuffer();
}

void AIModelInstance::ClearObjectReferences(Object *target)
{
    for (u32 i = 0; i < variables.count; ++i)
        variables.items[i].ClearObjectReferences(target);
}

bool AIModelInstance::SaveInitialValues(File &file) const
{
    u32 count = initialValues.keys.count;
    if (count > kMaxSavedEntries)
    {
        // The count is one byte: only as many entries go as it can say, so the block reads back.
        Log::WarningF(kLogLoadSave,
                      "AIModelInstance::SaveInitialValues : %u initial values, only the first %u saved",
                      count, kMaxSavedEntries);
        count = kMaxSavedEntries;
    }
    file.WriteByte(u8(count));
    for (u32 i = 0; i < count; ++i)
    {
        file.WriteString(initialValues.keys.items[i]);
        initialValues.values.items[i].Write(file);
    }
    return true;
}

bool AIModelInstance::LoadInitialValues(File &file, u8 blockVersion)
{
    const u32 lists = blockVersion < kBlockVersionOneList ? 2 : 1;
    for (u32 list = 0; list < lists; ++list)
    {
        u8 stored = 0;
        file.ReadByte(&stored);
        const u32 count = AIModel::FitCount(file, stored, kSavedEntryBytes, file.GetSize());
        for (u32 i = 0; i < count; ++i)
        {
            String variableName;
            file.ReadString(variableName);
            u32 index;
            if (!model || !model->variables.Find(variableName, index) ||
                initialValues.Find(variableName, index) || !initialValues.AddKey(variableName) ||
                !initialValues.Find(variableName, index))
                return false;
            initialValues.values.items[index].Read(file);
        }
    }
    return true;
}

bool AIModelInstance::CopyInitialValues(const AIModelInstance *source)
{
    if (!source)
        return false;
    initialValues.Clear(false);
    return initialValues.Copy(source->initialValues);
}
