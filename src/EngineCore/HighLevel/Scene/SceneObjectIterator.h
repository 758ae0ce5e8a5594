// SceneObjectIterator: walks the objects of a scene that a kind mask selects.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Object;
class Scene;
class SceneObjectSet;

// A mask of exactly one attribute bit walks that kind's set (address order); any other mask
// walks every object in ID order, keeping those that match: 0x7FFFFFFF every object, 0 the
// objects without attributes, any other mask the objects that share a bit with it. The
// count of the source is read at every step, so objects may leave while the walk runs
// (the one after a removed object is then skipped).
class SceneObjectIterator
{
  public:
    static constexpr u32 kAllKinds = 0x7FFFFFFFu;
    // The kinds that show on screen: group, light, sfx, shape, reflector and projector.
    static constexpr u32 kVisibleKinds = 0x31Eu;

    explicit SceneObjectIterator(const Scene *owner) : scene(owner), index(0), kindMask(0), set(nullptr) {}

    // Starts over with the mask; the first object, null when none matches.
    Object *First(u32 mask);
    // The next object, null at the end.
    Object *Next();

  private:
    const Scene *scene;
    u32 index;
    u32 kindMask;
    const SceneObjectSet *set;
};
