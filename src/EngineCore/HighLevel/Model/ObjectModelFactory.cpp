// ObjectModelFactory: finding, loading and listing the object models.
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
const char kSeparator[] = "============================================================";
}

ObjectModelFactory::ObjectModelFactory() : folder("Models/") {}

// Models are destroyed by their holders; at shutdown the list only shows who forgot one.
ObjectModelFactory::~ObjectModelFactory()
{
    models.Clear(true);
}

ObjectModel *ObjectModelFactory::LoadModel(const String &name)
{
    if (name.IsEmpty())
        return nullptr;
    if (ObjectModel *model = FindModel(name))
    {
        model->AddRef();
        return model;
    }
    ObjectModel *model = LoadModelFile(name);
    if (!model)
        Log::WarningF(kLogNone, "Cannot load object model '%s'", name.GetBuffer());
    return model;
}

ObjectModel *ObjectModelFactory::FindModel(const String &name) const
{
    for (u32 i = 0; i < models.count; ++i)
    {
        if (HashTableKey<String>::Compare(models.items[i]->GetName(), name) == 0)
            return models.items[i];
    }
    return nullptr;
}

ObjectModel *ObjectModelFactory::NewModel(u32 attributeMask)
{
    ObjectModel *model = QEL_NEW(ObjectModel, kMemObjects);
    if (!model)
    {
        Log::Warning(kLogNone, "Cannot allocate memory for a model object");
        return nullptr;
    }
    if (ObjectFactory *objects = WorldContext::Get().objectFactory)
    {
        if (Object *object = objects->CreateObject(attributeMask, 0))
        {
            model->SetDefaultObject(object);
            object->SetModel(model);
        }
    }
    models.Add(model);
    model->state = 1;
    return model;
}

bool ObjectModelFactory::RemoveModel(ObjectModel *model)
{
    return models.Remove(model);
}

bool ObjectModelFactory::BuildModelFilePath(const String &modelName, String &path) const
{
    path.Clear();
    // Names come from records and scripts: one that climbs out of the data root is refused
    // before any path is made of it.
    if (!FileUtils::IsSafeRelativePath(modelName.GetBuffer()))
        return false;
    String head, tail;
    if (!modelName.SplitAtLastSlash(head, tail, false))
        tail = modelName;
    path = FileContext::Get().dataPath;
    path.Append(head);
    path.Append(folder);
    path.Append(tail);
    path.AppendText(".mdo");
    return true;
}

ObjectModel *ObjectModelFactory::LoadModelFile(const String &name)
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogNone, "Trying to load a model with an empty name");
        return nullptr;
    }
    String path;
    if (!BuildModelFilePath(name, path))
        return nullptr;
    File file;
    if (!file.OpenForRead(path.GetBuffer(), true, " ", true, 0, false))
        return nullptr;
    ObjectModel *model = NewModel(0);
    if (model)
    {
        // Named before it is read, so that a record naming this model finds it.
        model->SetName(name);
        // A damaged file still registers the model with what was read.
        model->Load(file);
    }
    file.Close();
    return model;
}

namespace
{
// The smallest listed resource: its type byte and the count of an empty name.
constexpr u32 kMinReferenceBytes = 5;

// The references chunk at the cursor: a count, then a type byte and a name per resource.
bool ReadReferencesChunk(File &file, ResourceReferenceList &out)
{
    bool appended = false;
    u32 count = 0;
    if (file.BeginReadChunk() && file.ReadUInt32(&count))
    {
        const u32 left = file.GetRemaining();
        if ((u64)count * kMinReferenceBytes > left)
        {
            Log::WarningF(kLogLoadSave, "Model file lists %u resources in %u bytes: references ignored",
                          count, left);
            count = 0;
        }
        for (u32 i = 0; i < count; ++i)
        {
            ResourceReference reference;
            if (!file.ReadByte(&reference.type) || !file.ReadString(reference.name))
                break;
            appended = out.AddUnique(reference) || appended;
        }
    }
    file.EndReadChunk();
    return appended;
}
} // namespace

bool ObjectModelFactory::ReadFileReferences(File &file, ResourceReferenceList &out)
{
    const u32 cursor = file.GetCursor();
    file.SetCursor(0);
    bool appended = false;
    u8 kind, version;
    if (ObjectModel::ReadHeader(file, kind, version) && version >= 6)
        appended = ReadReferencesChunk(file, out);
    file.SetCursor(cursor);
    return appended;
}

void ObjectModelFactory::Dump() const
{
    Log::Message(kLogNone, kSeparator);
    Log::Message(kLogNone, "Dumping Object Model Factory :");
    Log::Message(kLogNone, kSeparator);
    for (u32 i = 0; i < models.count; ++i)
    {
        const ObjectModel *model = models.items[i];
        Log::MessageF(kLogNone, "    [%.3d] '%s' (ref:%d)", (int)i,
                      model->GetName().IsEmpty() ? "Unknown" : model->GetName().GetBuffer(),
                      (int)model->GetRefCount());
    }
    Log::Message(kLogNone, kSeparator);
}
