// The dynamics callbacks' test fixture: a scene with a static floor, objects placed in it
// (plain or turned and scaled), handles on them and the scene's frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Provides the scene in which the dynamics callbacks are tried out, with a static floor at y = 0.
// A test places objects, gives them bodies through the callbacks using handles from HandleOn, and
// then runs Frames so that the physics acts on them. SetUp needs the base fixture's Lua state and
// engine first; TearDown empties and releases the scene before the base goes. A handle does not
// outlast a script run, so scripts use tags instead.
class NativeDynamicsTest : public QelTestPluginFixture
{
  protected:
    static constexpr f32 kFrameTime = 1.0f / 60.0f;

    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetDynamicsPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);
        // A static floor: the plane y = 0 from -20 to 20.
        Object *ground = Place({0.0f, 0.0f, 0.0f}, Object::kAttributeCollider);
        // Both triangles are wound so that their normals point up: for 0, 2, 1 the cross product
        // (40, 0, 40) x (40, 0, 0) is (0, 1600, 0).
        static const Vector3 corners[] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
        static const u32 triangles[] = {0, 2, 1, 0, 3, 2};
        SceneDynamicsManager *dynamics = scene->GetDynamicsManager();
        // The collider lock is held while the geometry is added to the scene's dynamics manager.
        dynamics->GetColliderLock().Lock();
        ASSERT_NE(dynamics->AddColliderGeom(ground, 0, corners, 4, triangles, 6), nullptr);
        dynamics->GetColliderLock().Unlock();
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the scene was found.
        if (scene)
        {
            scene->Clear();
            scene->Release();
        }
        tags.reset();
        QelTestPluginFixture::TearDown();
    }
    // A new object of the scene at `position`.
    Object *Place(const Vector3 &position, u32 attributes = 0)
    {
        Object *placed = NewObject();
        if (attributes)
        {
            EXPECT_TRUE(placed->CreateAttributes(attributes, false));
        }
        // The placement is updated before the object enters the scene, so the scene receives it
        // where it is meant to stand.
        placed->transform.SetTranslation(position, Transform::kParentSpace);
        placed->UpdateTransforms(true);
        EXPECT_TRUE(scene->AddObject(placed));
        return placed;
    }
    // An object of the scene turned 90 degrees about Y.
    Object *PlaceTurned(const Vector3 &position, const Vector3 &scale)
    {
        Object *placed = Place(position);
        Quaternion quarter;
        quarter.SetFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
        placed->transform.SetRotation(quarter, Transform::kParentSpace);
        // The scale is written straight into the field, so the flag that announces it and the
        // invalidation have to be done by hand; the update then works with the new values.
        placed->transform.scale = scale;
        placed->transform.flags |= Transform::kHasScale;
        placed->transform.InvalidateHierarchy();
        placed->UpdateTransforms(true);
        return placed;
    }
    QelX::AIVariable HandleOn(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    void Frames(int count)
    {
        // Steps are of fixed length, so 60 frames are one second of simulation, and kAlwaysUpdate
        // is passed in each.
        for (int i = 0; i < count; ++i)
            scene->Update(kFrameTime, Scene::kAlwaysUpdate);
    }
    static std::string Slot(NativeAPIIdentifier identifier)
    {
        return std::to_string(PluginEngineAPITable::FindSlot(identifier));
    }

    Scene *scene = nullptr;
    std::unique_ptr<ScriptTaggedObjects> tags;
};

// Both arguments are copied first, so an expression with a call in it is evaluated once, and the
// loop form lets the macro stand as a single statement.
#define EXPECT_VECTOR_NEAR(actual, expected, tolerance)                                                      \
    do                                                                                                       \
    {                                                                                                        \
        const Vector3 a_ = (actual), e_ = (expected);                                                        \
        EXPECT_NEAR(a_.x, e_.x, tolerance);                                                                  \
        EXPECT_NEAR(a_.y, e_.y, tolerance);                                                                  \
        EXPECT_NEAR(a_.z, e_.z, tolerance);                                                                  \
    } while (0)
