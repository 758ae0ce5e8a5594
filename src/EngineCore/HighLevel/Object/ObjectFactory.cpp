// ObjectFactory: construction, destruction and the dump of what is still in use.
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"

ObjectFactory::ObjectFactory() : usedCount(0) {}

ObjectFactory::~ObjectFactory() {}

void ObjectFactory::Dump() const
{
    Log::Message(kLogDebug, "========================");
    Log::Message(kLogDebug, "Dumping Object Factory :");
    Log::Message(kLogDebug, "========================");
    Log::MessageF(kLogDebug, "%d Objects :", usedCount);
    Log::Message(kLogDebug, "========================");
}
