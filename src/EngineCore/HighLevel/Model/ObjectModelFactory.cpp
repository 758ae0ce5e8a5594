// ObjectModelFactory: construction, destruction and the dump of the loaded models.
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"

#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
const char kSeparator[] = "============================================================";
}

ObjectModelFactory::ObjectModelFactory() : folder("Models/") {}

ObjectModelFactory::~ObjectModelFactory() {}

void ObjectModelFactory::Dump() const
{
    Log::Message(kLogNone, kSeparator);
    Log::Message(kLogNone, "Dumping Object Model Factory :");
    Log::Message(kLogNone, kSeparator);
    Log::Message(kLogNone, kSeparator);
}
