// ObjectModelFactory: finding, loading and listing the object models.
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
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
    if (ObjectFactory *objects = Kernel::GetInstance()->GetObjectFactory())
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

ObjectModel *ObjectModelFactory::LoadModelFile(const String &name)
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogNone, "Trying to load a model with an empty name");
        return nullptr;
    }
    String head, tail;
    if (!name.SplitAtLastSlash(head, tail, false))
        tail = name;
    String path(Kernel::GetInstance()->GetDataPath());
    path.Append(head);
    path.Append(folder);
    path.Append(tail);
    path.AppendText(".mdo");
    File file;
    if (!file.OpenForRead(path.GetBuffer(), true, " ", true, 0, false))
        return nullptr;
    ObjectModel *model = NewModel(0);
    if (model)
    {
        model->SetName(name);
        // A damaged file still registers the model with what was read.
        model->Load(file);
    }
    file.Close();
    return model;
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
