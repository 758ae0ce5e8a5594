// SceneNavigationManager: laying nodes on the shapes of objects and removing the nodes under
// an object's shape (editing).
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Core/Segment.h"

#include <cmath>

namespace
{
// Tries per grid point, each at a point jittered around it.
const u32 kTries = 16;

ObjectShapeAttributes *ShapeOf(Object *object)
{
    if (!object || !object->HasAttributes(Object::kAttributeShape))
        return nullptr;
    return static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
}

// A vertical segment through the object's world box: from its centre height plus the box's
// diagonal down to its centre height minus the diagonal.
struct VerticalProbe
{
    f32 top;
    f32 bottom;

    explicit VerticalProbe(const Object &object)
    {
        const BoundingBox &box = object.worldBox;
        const f32 centre = (box.min.y + box.max.y) * 0.5f;
        const f32 diagonal = (box.max - box.min).GetLength();
        top = centre + diagonal;
        bottom = centre - diagonal;
    }
    Segment At(f32 x, f32 z) const { return {{x, top, z}, {x, bottom, z}}; }
};
} // namespace

bool SceneNavigationManager::GenerateNodes(const Array<Object *> &objects)
{
    bool anyShape = false;
    for (u32 o = 0; o < objects.count; ++o)
    {
        Object *object = objects.items[o];
        ObjectShapeAttributes *shape = ShapeOf(object);
        if (!shape)
            continue;
        anyShape = true;
        const BoundingBox &box = object->worldBox;
        const VerticalProbe probe(*object);
        // The grid lines that lie within the box's x and z extents.
        const f32 firstX = std::ceil(box.min.x / spacing), lastX = std::floor(box.max.x / spacing);
        const f32 firstZ = std::ceil(box.min.z / spacing), lastZ = std::floor(box.max.z / spacing);
        for (f32 i = firstX; i <= lastX; i += 1.0f)
        {
            for (f32 j = firstZ; j <= lastZ; j += 1.0f)
            {
                const f32 x = i * spacing, z = j * spacing;
                for (u32 t = 0; t < kTries; ++t)
                {
                    const f32 jx = Random::NextGaussian(x, 0.1f * spacing);
                    const f32 jz = Random::NextGaussian(z, 0.1f * spacing);
                    u32 subset = 0;
                    f32 distance = 0.0f;
                    if (!shape->IntersectSegment(probe.At(jx, jz), subset, &distance, nullptr))
                        continue;
                    AddNode({x, probe.top - std::sqrt(distance), z});
                    break;
                }
            }
        }
    }
    return anyShape && Build();
}

bool SceneNavigationManager::GenerateNodesFromObject(Object *object)
{
    Array<Object *> one;
    one.Add(object);
    return GenerateNodes(one);
}

bool SceneNavigationManager::RemoveNodesUnderObject(Object *object)
{
    ObjectShapeAttributes *shape = ShapeOf(object);
    if (!shape)
        return false;
    const VerticalProbe probe(*object);
    for (u32 i = nodes.count; i-- > 0;)
    {
        const Vector3 &p = nodes.items[i].position;
        u32 subset = 0;
        if (shape->IntersectSegment(probe.At(p.x, p.z), subset, nullptr, nullptr))
            nodes.RemoveAt(i);
    }
    return Build();
}
