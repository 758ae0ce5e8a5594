// ObjectAttribute: the base behaviour of the attribute operations.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"

void ObjectAttribute::operator delete(void *block, std::size_t size)
{
    Memory::Free(block, (u32)size);
}

// A kind with no settings of its own counts as copied.
bool ObjectAttribute::CopyFrom(const Object &)
{
    return true;
}

// The list was left as it came, so a kind without references reports nothing appended.
bool ObjectAttribute::ListReferencedResources(u32, ResourceReferenceList &, bool, bool)
{
    return false;
}

bool ObjectAttribute::ListReferencedModels(u32, Array<ObjectModel *> &)
{
    return false;
}
