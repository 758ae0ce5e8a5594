// Laying navigation nodes on shapes and removing the nodes under a shape.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/NavigationMeshFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
class SceneNavigationManager_GenerateTest : public NavigationMeshFixture
{
  protected:
    void TearDown() override
    {
        for (Resource *r : resources)
            r->Release();
        NavigationMeshFixture::TearDown();
    }
    // An object in the scene with a box shape of that size around `centre`.
    Object *Box(const Vector3 &size, const Vector3 &centre)
    {
        GFXMesh *boxMesh = static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateResource(
            kResourceMesh, String(("Box" + std::to_string(resources.size())).c_str())));
        EXPECT_TRUE(MeshGenerator::Get()->BuildBox(boxMesh->AddSubset(), size, {0, 0, 0}));
        boxMesh->UpdateBoundingVolumes();
        resources.push_back(boxMesh);
        Object *object = Place(Object::kAttributeShape, centre);
        EXPECT_TRUE(
            static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->SetMesh(boxMesh));
        object->UpdateTransforms(true);
        return object;
    }
    std::set<std::pair<f32, f32>> Columns() const
    {
        std::set<std::pair<f32, f32>> out;
        for (u32 i = 0; i < mesh->GetNodeCount(); ++i)
            out.insert({mesh->GetNode((s32)i)->position.x, mesh->GetNode((s32)i)->position.z});
        return out;
    }
    std::vector<Resource *> resources;
};

TEST_F(SceneNavigationManager_GenerateTest, NodesLieOnTheGridAboveABox)
{
    // A flat box, 4.4 x 1 x 4.4 around (0, 2, 0): its top face is at y = 2.5. The probes are
    // jittered around each grid point, so the box reaches a little past the outer grid lines:
    // on an edge that lies on a grid line a corner probe misses three times in four.
    Object *floor = Box({4.4f, 1, 4.4f}, {0, 2, 0});
    ASSERT_TRUE(mesh->GenerateNodesFromObject(floor));
    ASSERT_EQ(mesh->GetNodeCount(), 25u);
    std::set<std::pair<f32, f32>> expected;
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z)
            expected.insert({(f32)x, (f32)z});
    EXPECT_EQ(Columns(), expected);
    for (u32 i = 0; i < mesh->GetNodeCount(); ++i)
        EXPECT_NEAR(mesh->GetNode((s32)i)->position.y, 2.5f, 1e-4f);
    // The build linked them: the middle node has all eight neighbours.
    const s32 middle = mesh->FindNearestNode({0, 2.5f, 0});
    ASSERT_GE(middle, 0);
    for (s32 link : mesh->GetNode(middle)->links)
        EXPECT_GE(link, 0);

    // A second box above the middle takes the 3 x 3 nodes under it away.
    Object *roof = Box({2, 1, 2}, {0, 6, 0});
    ASSERT_TRUE(mesh->RemoveNodesUnderObject(roof));
    EXPECT_EQ(mesh->GetNodeCount(), 16u);
    for (const auto &column : Columns())
        EXPECT_TRUE(std::fabs(column.first) == 2.0f || std::fabs(column.second) == 2.0f);
}

TEST_F(SceneNavigationManager_GenerateTest, ObjectsWithoutShapes)
{
    Object *plain = Place(0, {0, 0, 0});
    EXPECT_FALSE(mesh->GenerateNodesFromObject(plain));
    EXPECT_FALSE(mesh->RemoveNodesUnderObject(plain));
    Array<Object *> none;
    EXPECT_FALSE(mesh->GenerateNodes(none));

    // A shape without mesh lays nothing but still builds; several objects add up.
    Object *empty = Place(Object::kAttributeShape, {0, 0, 0});
    Object *box = Box({2.4f, 1, 2.4f}, {10, 0, 0});
    Array<Object *> list;
    list.Add(plain);
    list.Add(empty);
    list.Add(box);
    log.Clear();
    EXPECT_TRUE(mesh->GenerateNodes(list));
    EXPECT_EQ(mesh->GetNodeCount(), 9u);
    EXPECT_FALSE(log.messages.empty()) << "the build logs its steps";
}
} // namespace
