// AIModel: creation and loading of AIModel files.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool AIModel::Create(Resource **out)
{
    return CreateInstance<AIModel>(out, "AIModel");
}

AIModel::AIModel() : Resource(kResourceAIModel)
{
    SetFlag(kFlagSavable, true);
}

bool AIModel::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool AIModel::Reload()
{
    return Load();
}

bool AIModel::Save()
{
    // Nothing writes AIModel files back yet; refusing keeps the file on disk intact.
    return false;
}

String AIModel::GetModelName() const
{
    String head, tail;
    if (GetName().SplitAtLastSlash(head, tail, true))
        return tail;
    return GetName();
}

bool AIModel::HasEnabledHandler(const char *handlerName) const
{
    u32 index;
    if (!handlers.Find(String(handlerName), index))
        return false;
    return (handlers.values.items[index] & kHandlerOff) == 0;
}
