// Object::CombineChildMeshes: what is refused, how children's subsets share the combined
// subsets, placements carried into vertices and sensors, mirrored and scaled children, and
// the target's placement.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Layout 1: position, normal, texture coordinates, 32 bytes.
struct Vertex
{
    // Eight floats without padding make the 32 bytes that the buffer copies below use as their
    // stride; a field added here would break them.
    f32 position[3];
    f32 normal[3];
    f32 uv[2];
};

// Helpers build a group with shape children and a target, and read the combined buffers back.
// Groups and targets go into `held`, meshes and materials into `resources`, so the tests don't
// release them one by one.
class ObjectCombineTest : public ObjectFixture
{
  protected:
    // Objects go before the resources they use, and both before the base fixture, whose kernel
    // supplied the factory.
    void TearDown() override
    {
        for (Object *object : held)
            object->Release();
        for (Resource *resource : resources)
            resource->Release();
        ObjectFixture::TearDown();
    }
    ResourceFactory &Factory() { return *kernel->GetResourceFactory(); }

    // A mesh of one subset: `count` vertices along x (normal +z, u = the index), one triangle
    // (0, 1, 2) per three vertices when indexed.
    GFXMesh *NewMesh(u32 count, bool indexed = true)
    {
        GFXMesh *mesh = static_cast<GFXMesh *>(Factory().CreateTemporaryResource(kResourceMesh));
        resources.push_back(mesh);
        GFXMeshSubset *subset = mesh->AddSubset();
        GFXVertexBuffer *vertices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, 0, 0, count, &vertices));
        for (u32 i = 0; i < count; ++i)
        {
            const Vertex v{{f32(i), 0, 0}, {0, 0, 1}, {f32(i), 0.5f}};
            std::memcpy(vertices->GetData() + size_t(i) * 32, &v, sizeof(v));
        }
        subset->SetVertexBuffer(vertices);
        // The subset keeps its own reference, so the one from Create is dropped here; the index
        // buffer below is treated the same way.
        vertices->Release();
        if (indexed)
        {
            GFXIndexBuffer *indices = nullptr;
            // Rounded down to whole triangles: 40000 vertices give 13333 triangles and 39999
            // indices, leaving the last vertex unused. Indices are two bytes wide, so `count` must
            // not pass 65536.
            EXPECT_TRUE(GFXIndexBuffer::Create(2, 0, 0, count / 3 * 3, &indices));
            for (u32 i = 0; i < count / 3 * 3; ++i)
            {
                const u16 index = u16(i);
                std::memcpy(indices->GetData() + i * 2, &index, 2);
            }
            subset->SetIndexBuffer(indices);
            indices->Release();
        }
        // The vertices were written straight into the buffer, so the bounds are computed once all
        // of them are in place.
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    GFXMaterial *NewMaterial(const char *name)
    {
        GFXMaterial *material =
            static_cast<GFXMaterial *>(Factory().CreateResource(kResourceMaterial, String(name)));
        resources.push_back(material);
        return material;
    }
    Object *Group()
    {
        Object *group = Make(Object::kAttributeGroup, 0);
        held.push_back(group);
        return group;
    }
    // A child of the group showing the mesh with the material, at `position`.
    Object *ShapeChild(Object *group, GFXMesh *mesh, GFXMaterial *material, const Vector3 &position,
                       u32 extra = 0)
    {
        // The group owns the child, so it is not added to `held`; releasing it there as well would
        // be one release too many.
        Object *child = Child(group, Object::kAttributeShape | extra, 0);
        ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(child->GetAttribute(Object::kKindShape));
        // The mesh is set first, because the material goes to subset 0 of the mesh instance that
        // belongs to it.
        shape->SetMesh(mesh);
        if (material)
            shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        child->transform.SetTranslation(position, Transform::kParentSpace);
        return child;
    }
    // The default ID carries the runtime flag, because a temporary combined mesh is refused for a
    // target with a scene ID.
    Object *Target(u32 id = Object::kRuntimeIDFlag | 1)
    {
        Object *target = Make(0, id);
        held.push_back(target);
        return target;
    }
    // Gives null when the target has no shape attribute or the shape has no mesh instance, so a
    // test can assert on the result instead of crashing.
    static GFXMesh *CombinedMesh(Object *target)
    {
        const ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(target->GetAttribute(Object::kKindShape));
        return shape && shape->GetMeshInstance() ? shape->GetMeshInstance()->GetMesh() : nullptr;
    }
    static Vertex VertexAt(const GFXMeshSubset *subset, u32 index)
    {
        Vertex v;
        // Copied out bytewise, so the buffer needs no particular alignment.
        std::memcpy(&v, subset->GetVertexBuffer()->GetData() + size_t(index) * 32, sizeof(v));
        return v;
    }
    static u16 IndexAt(const GFXMeshSubset *subset, u32 index)
    {
        u16 value;
        std::memcpy(&value, subset->GetIndexBuffer()->GetData() + index * 2, 2);
        return value;
    }

    std::vector<Object *> held;
    std::vector<Resource *> resources;
};
} // namespace

TEST_F(ObjectCombineTest, GroupsThatCannotBeCombinedAreRefusedAndLeftAsTheyWere)
{
    GFXMesh *mesh = NewMesh(3);
    GFXMaterial *stone = NewMaterial("Stone");
    struct Case
    {
        const char *what;
        // Attributes added to the group itself, to its first child and to its second child.
        u32 groupExtra;
        u32 childExtra;
        u32 secondExtra;
        bool controller;
        // Asks for a mesh that is not temporary while the name passed stays empty.
        bool named;
        u32 targetID;
    };
    // Apart from the case about scene objects, the target could take a temporary mesh, so each
    // case has a single reason to be refused.
    const u32 runtime = Object::kRuntimeIDFlag | 1;
    const Case cases[] = {
        {"a light among the children", 0, 0, Object::kAttributeLight, false, false, runtime},
        {"a group that is also a shape", Object::kAttributeShape, 0, 0, false, false, runtime},
        {"only some children with colliders", 0, Object::kAttributeCollider, 0, false, false, runtime},
        {"a child with a controller", 0, 0, 0, true, false, runtime},
        {"a temporary mesh for a scene object", 0, 0, 0, false, false, 5},
        {"a named mesh without a name", 0, 0, 0, false, true, runtime},
    };
    for (const Case &c : cases)
    {
        Object *group = Group();
        if (c.groupExtra)
            group->CreateAttributes(c.groupExtra, true);
        ShapeChild(group, mesh, stone, {0, 0, 0}, c.childExtra);
        Object *second = ShapeChild(group, mesh, stone, {5, 0, 0}, c.secondExtra);
        if (c.controller)
        {
            ASSERT_TRUE(second->CreateAnimController());
        }
        Object *target = Target(c.targetID);
        EXPECT_FALSE(group->CombineChildMeshes(target, String(), !c.named)) << c.what;
        // The mask is still 0, so the refusal comes before any attribute is added to the target.
        EXPECT_EQ(target->attributeMask, 0u) << c.what;
    }

    // A skinned child mesh.
    GFXMesh *skinned = NewMesh(3);
    GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(Factory().CreateTemporaryResource(kResourceSkeleton));
    // One joint is enough for the mesh to count as skinned. The mesh keeps the skeleton, which is
    // why the creating reference can go right after.
    skeleton->AddJoint(String("Root"));
    skinned->SetSkeleton(skeleton);
    skeleton->Release();
    Object *group = Group();
    ShapeChild(group, skinned, stone, {0, 0, 0});
    // The target has a runtime ID and the mesh would be temporary, so the skeleton is the only
    // reason left for refusing.
    EXPECT_FALSE(group->CombineChildMeshes(Target(), String(), true));
    // An empty group.
    EXPECT_FALSE(Group()->CombineChildMeshes(Target(), String(), true));
}

TEST_F(ObjectCombineTest, ChildrenOfOneMaterialAndFormatShareASubset)
{
    GFXMaterial *stone = NewMaterial("Stone");
    GFXMaterial *wood = NewMaterial("Wood");
    Object *group = Group();
    // The group's own offset and scale must not end up in the vertices; they are there to be found
    // on the target instead.
    group->transform.SetTranslation({100, 0, 0}, Transform::kParentSpace);
    group->transform.scale = {2, 2, 2};
    ShapeChild(group, NewMesh(3), stone, {0, 0, 0});
    ShapeChild(group, NewMesh(6), stone, {0, 10, 0});
    ShapeChild(group, NewMesh(3), wood, {0, 20, 0});
    // Same material as the first two children, but without indices it cannot join their subset.
    ShapeChild(group, NewMesh(3, false), stone, {0, 30, 0});
    Object *target = Target();
    ASSERT_TRUE(group->CombineChildMeshes(target, String(), true));

    GFXMesh *mesh = CombinedMesh(target);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetSubsetCount(), 3u) << "stone indexed, wood, stone without indices";
    const GFXMeshSubset *shared = mesh->GetSubset(0);
    // 3 + 6 vertices, and as many indices because each vertex is used once.
    ASSERT_EQ(shared->GetVertexBuffer()->GetVertexCount(), 9u);
    ASSERT_EQ(shared->GetIndexBuffer()->GetIndexCount(), 9u);
    // The second child's indices are shifted by the 3 vertices before them: its index 0 becomes 3
    // and its index 5 becomes 8.
    EXPECT_EQ(IndexAt(shared, 3), 3u) << "the second child's indices follow the first's vertices";
    EXPECT_EQ(IndexAt(shared, 8), 8u);
    // Vertex 4 is the second child's vertex 1: (1, 0, 0) moved by (0, 10, 0) gives (1, 10, 0).
    // With the group's scale of 2 applied it would be x = 2 before the offset.
    EXPECT_EQ(VertexAt(shared, 4).position[1], 10.0f) << "carried into the group's space";
    EXPECT_EQ(VertexAt(shared, 4).position[0], 1.0f);
    const ObjectShapeAttributes *shape =
        static_cast<ObjectShapeAttributes *>(target->GetAttribute(Object::kKindShape));
    // Subsets stand in the order in which the children first need them, so wood comes second.
    EXPECT_EQ(shape->GetMeshInstance()->GetSubsetMaterial(1), wood);
    EXPECT_EQ(mesh->GetSubset(2)->GetIndexBuffer(), nullptr);

    // The target stands where the group stands.
    EXPECT_EQ(target->transform.GetGlobalTranslation().x, 100.0f);
    EXPECT_EQ(target->transform.scale.x, 2.0f);
    // No child had a collider, so the target gets none.
    EXPECT_FALSE(target->HasAttributes(Object::kAttributeCollider));
    EXPECT_EQ(group->GetGroupAttributes()->GetChildCount(), 4u) << "the group stays";
}

TEST_F(ObjectCombineTest, AFullSubsetOverflowsIntoANewOne)
{
    GFXMaterial *stone = NewMaterial("Stone");
    Object *group = Group();
    ShapeChild(group, NewMesh(40000), stone, {0, 0, 0});
    ShapeChild(group, NewMesh(25533), stone, {0, 0, 0});
    // The first two fill one subset with 40000 + 25533 = 65533 vertices. Another 30000 would make
    // 95533, more than two-byte indices can reach, so the third child starts a new subset of the
    // same material.
    ShapeChild(group, NewMesh(30000), stone, {0, 0, 0});
    Object *target = Target();
    ASSERT_TRUE(group->CombineChildMeshes(target, String(), true));
    GFXMesh *mesh = CombinedMesh(target);
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);
    EXPECT_EQ(mesh->GetSubset(0)->GetVertexBuffer()->GetVertexCount(), 65533u) << "still below 65535";
    EXPECT_EQ(mesh->GetSubset(1)->GetVertexBuffer()->GetVertexCount(), 30000u);
}

TEST_F(ObjectCombineTest, MirroredScaledAndTexturedChildren)
{
    GFXMaterial *stone = NewMaterial("Stone");
    Object *group = Group();
    Object *mirrored = ShapeChild(group, NewMesh(3), stone, {0, 0, 0});
    // One negative scale factor turns the triangles inside out, which the reversed indices below
    // make up for.
    mirrored->transform.scale = {-1, 1, 1};
    // Without indices this child gets its own subset, so the two children can be checked apart.
    Object *scaled = ShapeChild(group, NewMesh(3, false), stone, {0, 0, 0});
    scaled->transform.scale = {3, 3, 1};
    // A rotation by 0.4 radians about x: the quaternion holds the sine and cosine of half the
    // angle.
    scaled->transform.SetRotation({std::sin(0.2f), 0, 0, std::cos(0.2f)}, Transform::kParentSpace);
    ObjectShapeAttributes *shape =
        static_cast<ObjectShapeAttributes *>(scaled->GetAttribute(Object::kKindShape));
    const f32 offset[2] = {0.25f, 0.5f};
    const f32 scale[2] = {2.0f, 4.0f};
    shape->GetMeshInstance()->SetEffectMap0AdditionalUVOffset(0, offset);
    shape->GetMeshInstance()->SetEffectMap0AdditionalUVScale(0, scale);
    Object *target = Target();
    ASSERT_TRUE(group->CombineChildMeshes(target, String(), true));
    GFXMesh *mesh = CombinedMesh(target);
    ASSERT_EQ(mesh->GetSubsetCount(), 2u);

    const GFXMeshSubset *flipped = mesh->GetSubset(0);
    EXPECT_EQ(IndexAt(flipped, 0), 2u) << "the winding of a mirrored child is reversed";
    EXPECT_EQ(IndexAt(flipped, 2), 0u);
    // Vertices keep their places and only their positions are mirrored, x = 1 becoming -1; the
    // winding is changed through the indices alone.
    EXPECT_EQ(VertexAt(flipped, 1).position[0], -1.0f);

    const GFXMeshSubset *stretched = mesh->GetSubset(1);
    const Vertex v = VertexAt(stretched, 2);
    EXPECT_NEAR(std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]),
                1.0f, 1e-5f)
        << "normals of a scaled child are normalised again";
    // Vertex 2 has the coordinates (2, 0.5). The scale is applied before the offset: u = 2 * 2 +
    // 0.25 = 4.25 and v = 0.5 * 4 + 0.5 = 2.5. The other order would give u = 4.5.
    EXPECT_FLOAT_EQ(v.uv[0], 0.25f + 2.0f * 2.0f);
    EXPECT_FLOAT_EQ(v.uv[1], 0.5f + 0.5f * 4.0f);
}

TEST_F(ObjectCombineTest, SensorsAndCollidersFollowTheChildren)
{
    GFXMaterial *stone = NewMaterial("Stone");
    Object *group = Group();
    // Both children have a collider, since a mix of children with and without is refused. A sensor
    // on just one of them is allowed.
    ShapeChild(group, NewMesh(3), stone, {0, 0, 0}, Object::kAttributeCollider);
    Object *sensing = ShapeChild(group, NewMesh(3), stone, {4, 0, 0},
                                 Object::kAttributeCollider | Object::kAttributeSensor);
    ObjectSensorAttributes *sensors =
        static_cast<ObjectSensorAttributes *>(sensing->GetAttribute(Object::kKindSensor));
    s32 index = -1;
    sensors->AddSensor(index);
    sensors->SetSensorSphere(0, {{1, 0, 0}, 2});
    Object *target = Target();
    // With a name and the last argument false, the mesh is not temporary and can be looked up
    // afterwards.
    ASSERT_TRUE(group->CombineChildMeshes(target, String("Combined"), false));
    EXPECT_TRUE(target->HasAttributes(Object::kAttributeCollider));
    const ObjectSensorAttributes *copied =
        static_cast<ObjectSensorAttributes *>(target->GetAttribute(Object::kKindSensor));
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->GetSensorCount(), 1u);
    // A sphere sensor keeps its centre in `minimum`: 1 in the child's space plus the child's 4
    // gives 5. The child is not scaled, so the radius stays 2.
    EXPECT_EQ(copied->GetSensor(0).minimum.x, 5.0f) << "carried by the child's placement";
    EXPECT_EQ(copied->GetSensor(0).radius, 2.0f);
    EXPECT_NE(Factory().FindResource(kResourceMesh, String("Combined")), nullptr)
        << "a named mesh is registered";
}
