// The script-test fixture of the dynamics package: a scene whose physics world runs at the
// engine's fixed step, with a static floor collider "Ground" (the plane y = 0 from -20 to 20)
// and the objects "Ball" at (0, 2, 0), "Wheel" at (3, 2, 0), "Plain" (never given a body),
// "Turned" at (-4, 2, 0) turned 90 degrees about Y (its x axis along global z) and scaled by
// 2, and "Crate", the child of "Turned" at (1, 0, 0) in its axes. Scripts reach them with
// tagged ( sTag ); frames run the whole scene update at 1/60 s, two physics steps each;
// record ( ... ) hands numbers to the test exactly.
#pragma once

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptTaggedObjects.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"

class DynamicsScriptFixture : public ObjectScriptFixture
{
  protected:
    static constexpr f32 kFrameTime = 1.0f / 60.0f;

    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        SetUpPackages({AIScriptAPI::GetDynamicsPackage()});
        tags.reset(new ScriptTaggedObjects(L));
        Recorded().clear();
        lua_register(L, "record", RecordNumbers);
        scene = WorldContext::Get().sceneFactory->GetScene(String("Level"));
        ASSERT_NE(scene, nullptr);

        ground = Place("Ground", {0.0f, 0.0f, 0.0f}, Object::kAttributeCollider);
        static const Vector3 corners[] = {{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
        static const u32 triangles[] = {0, 2, 1, 0, 3, 2};
        SceneDynamicsManager *dynamics = scene->GetDynamicsManager();
        dynamics->GetColliderLock().Lock();
        ASSERT_NE(dynamics->AddColliderGeom(ground, 0, corners, 4, triangles, 6), nullptr);
        dynamics->GetColliderLock().Unlock();

        ball = Place("Ball", {0.0f, 2.0f, 0.0f});
        wheel = Place("Wheel", {3.0f, 2.0f, 0.0f});
        plain = Place("Plain", {0.0f, 5.0f, 5.0f});
        turned = Place("Turned", {-4.0f, 2.0f, 0.0f}, Object::kAttributeGroup);
        Quaternion quarter;
        quarter.SetFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
        turned->transform.SetRotation(quarter, Transform::kParentSpace);
        turned->transform.scale = {2.0f, 2.0f, 2.0f};
        turned->transform.flags |= Transform::kHasScale;
        turned->transform.InvalidateHierarchy();
        turned->UpdateTransforms(true);
        crate = NewObject();
        ASSERT_TRUE(turned->GetGroupAttributes()->AddChild(crate, false, 0));
        crate->transform.SetTranslation({1.0f, 0.0f, 0.0f}, Transform::kParentSpace);
        crate->UpdateTransforms(true);
        tags->Tag("Crate", crate);
    }
    void TearDown() override
    {
        if (scene)
        {
            scene->Clear();
            scene->Release();
            scene = nullptr;
        }
        tags.reset();
        ObjectScriptFixture::TearDown();
    }

    // A new runtime object of the game at `position` in the scene, listed under `tag`.
    Object *Place(const char *tag, const Vector3 &position, u32 attributes = 0)
    {
        Object *placed = NewObject();
        if (attributes)
        {
            EXPECT_TRUE(placed->CreateAttributes(attributes, false));
        }
        placed->transform.SetTranslation(position, Transform::kParentSpace);
        placed->UpdateTransforms(true);
        EXPECT_TRUE(scene->AddObject(placed));
        tags->Tag(tag, placed);
        return placed;
    }

    // Runs the code with b, w, p, t, c and g naming Ball, Wheel, Plain, Turned, Crate and
    // Ground; its traced lines joined by " | ".
    std::string Lua(const std::string &code)
    {
        return RunOne("local b, w, p, t, c, g = tagged ( 'Ball' ), tagged ( 'Wheel' ), tagged ( 'Plain' ), "
                      "tagged ( 'Turned' ), tagged ( 'Crate' ), tagged ( 'Ground' ) " +
                      code);
    }

    // Whole scene frames at the fixed frame time.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            scene->Update(kFrameTime, Scene::kAlwaysUpdate);
    }

    // What record ( ... ) kept since the last clear.
    static std::vector<float> &Recorded() { return RecordedNumbers(); }

    static DYNController *Controller(const Object *of) { return of->GetDYNController(); }
    static Vector3 BodyPosition(const Object *of)
    {
        const dReal *p = dBodyGetPosition(Controller(of)->body);
        return {f32(p[0]), f32(p[1]), f32(p[2])};
    }
    static Vector3 BodyVelocity(const Object *of)
    {
        const dReal *v = dBodyGetLinearVel(Controller(of)->body);
        return {f32(v[0]), f32(v[1]), f32(v[2])};
    }

    Scene *scene = nullptr;
    std::unique_ptr<ScriptTaggedObjects> tags;
    Object *ground = nullptr;
    Object *ball = nullptr;
    Object *wheel = nullptr;
    Object *plain = nullptr;
    Object *turned = nullptr;
    Object *crate = nullptr;
};

// Vectors and numbers compared within a tolerance.
#define EXPECT_VECTOR_NEAR(actual, expected, tolerance)                                                      \
    do                                                                                                       \
    {                                                                                                        \
        const Vector3 a_ = (actual), e_ = (expected);                                                        \
        EXPECT_NEAR(a_.x, e_.x, tolerance);                                                                  \
        EXPECT_NEAR(a_.y, e_.y, tolerance);                                                                  \
        EXPECT_NEAR(a_.z, e_.z, tolerance);                                                                  \
    } while (0)
