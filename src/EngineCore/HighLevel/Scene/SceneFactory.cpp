// SceneFactory: construction, destruction and the dump of the live scenes.
#include "EngineCore/HighLevel/Scene/SceneFactory.h"

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Log.h"

SceneFactory::SceneFactory() : folder("Scenes/") {}

// The factory never destroys scenes: their holders do.
SceneFactory::~SceneFactory() {}

void SceneFactory::Dump() const
{
    Log::Message(kLogNone, "========================");
    Log::Message(kLogNone, "Dumping Scene Factory :");
    Log::Message(kLogNone, "========================");
    Log::MessageF(kLogNone, "Scenes (%d) :", scenes.count);
    for (u32 i = 0; i < scenes.count; ++i)
    {
        const Scene *scene = scenes.items[i];
        Log::MessageF(kLogNone, "    -> '%s' (%d)", scene->name.IsEmpty() ? "Unknown" : scene->name.GetBuffer(),
                      scene->GetRefCount());
    }
    Log::Message(kLogNone, "========================");
}
