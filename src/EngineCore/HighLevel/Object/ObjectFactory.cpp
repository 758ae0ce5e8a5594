// ObjectFactory: making objects (bare, from models, as copies), their IDs, their return and the dump.
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/LowLevel/Core/Log.h"

// Every creation path goes through CreateObject, which tries the pool before the heap, adds the
// attributes and then gives out IDs. Making an object from a model or as a copy lays
// Object::CopyFrom over that fresh object, so the IDs are assigned before the copy runs. Free asks
// the pool first and deletes only what the pool does not take.
ObjectFactory::ObjectFactory() : pool(kPoolCapacity) {}

ObjectFactory::~ObjectFactory() {}

Object *ObjectFactory::CreateObject(u32 attributeMask, u32 firstID)
{
    Object *object = pool.Alloc();
    if (!object)
        object = QEL_NEW(Object, kMemObjects);
    if (!object)
        return nullptr;
    object->CreateAttributes(attributeMask, true);
    if (firstID != 0)
        AssignIDs(object, firstID);
    return object;
}

Object *ObjectFactory::CreateObjectFromModel(ObjectModel *model, u32 firstID)
{
    // The mask is 0 because CopyFrom creates the attribute kinds that the default object has.
    Object *object = CreateObject(0, firstID);
    if (object && model && model->GetDefaultObject())
        object->CopyFrom(*model->GetDefaultObject(), true);
    return object;
}

Object *ObjectFactory::CreateObjectCopy(const Object *source, u32 firstID)
{
    if (!source)
        return nullptr;
    Object *object = CreateObject(source->attributeMask, firstID);
    if (object)
        object->CopyFrom(*source, true);
    return object;
}

u32 ObjectFactory::AssignIDs(Object *object, u32 id)
{
    object->SetID(id++);
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        for (u32 i = 0; i < group->GetChildCount(); ++i)
            id = AssignIDs(group->GetChildAt(i), id);
    }
    // The running ID is handed through the recursion: a group given 10 with two plain children
    // numbers them 11 and 12 and returns 13.
    return id;
}

void ObjectFactory::Free(Object *object)
{
    // A pooled object is rebuilt in its slot; any other came from the heap.
    if (!pool.Free(object))
        QEL_DELETE(object);
}

void ObjectFactory::Dump() const
{
    Log::Message(kLogDebug, "========================");
    Log::Message(kLogDebug, "Dumping Object Factory :");
    Log::Message(kLogDebug, "========================");
    Log::MessageF(kLogDebug, "%d Objects :", (int)pool.usedCount);
    for (const Pool<Object, kMemObjects>::Node *node = pool.usedHead; node; node = node->next)
        Log::MessageF(kLogDebug, "    -> '%s' (%d)", "", (int)node->value.refCount);
    Log::Message(kLogDebug, "========================");
}
