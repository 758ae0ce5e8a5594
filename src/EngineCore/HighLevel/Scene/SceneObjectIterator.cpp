// SceneObjectIterator: choosing the source of a kind mask and stepping through it.
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"

// Turns a kind mask into a walk over one kind set or the whole object list: First picks the
// source, Next steps `index` through it. Mask 4 has a single bit, so it walks set 2; mask 6
// filters the list.
Object *SceneObjectIterator::First(u32 mask)
{
    kindMask = mask;
    index = 0;
    const bool singleAttribute = mask != 0 && (mask & (mask - 1)) == 0 && mask <= Object::kAttributeAll;
    set = singleAttribute ? &scene->GetKindSet((u32)__builtin_ctz(mask)) : nullptr;
    return Next();
}

Object *SceneObjectIterator::Next()
{
    if (set)
        return index < set->GetCount() ? set->GetAt(index++) : nullptr;
    while (index < scene->GetObjectCount())
    {
        Object *object = scene->GetObjectAt(index++);
        if (Scene::MatchesKindMask(object, kindMask))
            return object;
    }
    return nullptr;
}
