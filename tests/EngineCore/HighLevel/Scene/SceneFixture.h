// A started kernel with one named scene, and objects placed in it at chosen positions.
#pragma once

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/Transform.h"

class SceneFixture : public ObjectFixture
{
  protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        if (scene)
            scene->Release();
        ObjectFixture::TearDown();
    }

    // A new object at `position` with its bounds up to date, not in a scene.
    Object *MakeAt(u32 mask, const Vector3 &position, u32 id = 0)
    {
        Object *object = Make(mask, id);
        object->transform.SetTranslation(position, Transform::kParentSpace);
        object->UpdateTransforms(true);
        return object;
    }
    // A new object at `position` added to the scene, which holds its only reference.
    Object *Place(u32 mask, const Vector3 &position, u32 id = 0)
    {
        Object *object = MakeAt(mask, position, id);
        EXPECT_TRUE(scene->AddObject(object));
        object->Release();
        return object;
    }
    static void MoveTo(Object *object, const Vector3 &position)
    {
        object->transform.SetTranslation(position, Transform::kParentSpace);
        object->UpdateTransforms(true);
    }

    Scene *scene = nullptr;
};
