// The helpers of a selected object (bounding sphere and box, skeleton, sound range) and the
// navigation path of an object: the rims drawn at once and the lines and texts queued.
#include <algorithm>
#include <string>

#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersEditorFixture.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

namespace
{
class RendererHelpersSelectionTest : public RendererHelpersEditorFixture
{
  public:
    struct JointRow
    {
        const char *name;
        const char *parent;
        Vector3 translation;
    };
    // A visible shape whose mesh is skinned over a skeleton of the joints (translations
    // relative to their parents).
    Object *SkinnedShape(const Vector3 &position, const std::vector<JointRow> &joints)
    {
        GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceSkeleton));
        EXPECT_NE(skeleton, nullptr);
        owned.push_back(skeleton);
        for (const JointRow &joint : joints)
            EXPECT_TRUE(skeleton->AddJoint(String(joint.name)));
        for (const JointRow &joint : joints)
        {
            GFXSkeletonJoint &bone = skeleton->GetJoint(JointIndex(skeleton, joint.name));
            bone.translation = joint.translation;
            bone.parentKey = *joint.parent ? CRC32::ComputeString(joint.parent) : GFXSkeleton::kNoParent;
        }
        skeleton->ComputeBindPose();
        GFXMesh *mesh = NewBox(1.0f);
        mesh->SetMeshFlags(mesh->GetMeshFlags() | GFXMesh::kFlagSkinned);
        mesh->SetSkeleton(skeleton);
        return PlaceShape(position, nullptr, mesh);
    }
    static u32 JointIndex(const GFXSkeleton *skeleton, const char *name)
    {
        u32 index = 0;
        EXPECT_TRUE(skeleton->FindJoint(CRC32::ComputeString(name), index)) << name;
        return index;
    }
    std::vector<HelperPrimitive> LinesOf(u32 color) const
    {
        std::vector<HelperPrimitive> lines;
        for (const HelperPrimitive &line : Lines())
            if (line.color == color)
                lines.push_back(line);
        return lines;
    }
    void Forget()
    {
        helpers->FlushPrimitives();
        recorder->Clear();
    }
};
} // namespace

TEST_F(RendererHelpersSelectionTest, BoundingSphereRimsAndBoxEdges)
{
    Object *object = PlaceShape({1.0f, 2.0f, -1.0f}, nullptr, NewBox(2.0f));
    const BoundingSphere sphere = object->worldSphere;
    const BoundingBox box = object->worldBox;
    ASSERT_GT(sphere.radius, 1.0f);
    helpers->DrawBoundingSphere(object);
    helpers->DrawBoundingBox(object);

    // Three rims at once, of the sphere's radius about its centre.
    const std::vector<RecordedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    for (const RecordedCall &draw : draws)
    {
        EXPECT_EQ(draw.vertexBuffer, MeshBuffer(kHelperMeshCircle));
        EXPECT_EQ(draw.material, helpers->materials[kHelperMaterialBlueFlat]);
        EXPECT_EQ(draw.opacity, 255);
        EXPECT_FALSE(draw.depthWrite);
        EXPECT_TRUE(Near(Column(draw.model, 3), sphere.center));
        for (u32 c = 0; c < 3; ++c)
            EXPECT_NEAR(Column(draw.model, c).GetLength(), sphere.radius, 1e-4f);
    }
    // The twelve edges queued: around the bottom face, around the top face, then upright.
    const std::vector<HelperPrimitive> lines = Lines();
    ASSERT_EQ(lines.size(), 12u);
    for (u32 i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        const HelperPrimitive &line = lines[i];
        EXPECT_EQ(line.color, 0x008080FFu);
        auto either = [](f32 v, f32 low, f32 high)
        { return std::fabs(v - low) < 1e-5f || std::fabs(v - high) < 1e-5f; };
        EXPECT_NEAR(line.points[0].y, i < 4 ? box.min.y : i < 8 ? box.max.y : box.min.y, 1e-5f);
        EXPECT_NEAR(line.points[1].y, i < 4 ? box.min.y : box.max.y, 1e-5f);
        for (const Vector3 &end : {line.points[0], line.points[1]})
            EXPECT_TRUE(either(end.x, box.min.x, box.max.x) && either(end.z, box.min.z, box.max.z));
        // Each edge runs along one axis.
        const Vector3 d = line.points[1] - line.points[0];
        EXPECT_EQ((std::fabs(d.x) > 1e-5f) + (std::fabs(d.y) > 1e-5f) + (std::fabs(d.z) > 1e-5f), 1);
    }

    // A zero bounding sphere gets no rims, but still its box edges.
    Forget();
    object->worldSphere.radius = 0.0f;
    helpers->DrawBoundingSphere(object);
    helpers->DrawBoundingBox(object);
    EXPECT_EQ(Draws().size(), 0u);
    EXPECT_EQ(Lines().size(), 12u);
}

TEST_F(RendererHelpersSelectionTest, SkeletonBonesNamesAndAxes)
{
    // The current camera at (0, 0, 10) looks down -Z: the tail at z = 20 lies behind it.
    ASSERT_TRUE(editor->SetupView(camera, nullptr, nullptr));
    cameraAttributes->viewPlaneScale = 0.5f;
    const Vector3 at = {0.0f, 1.0f, 0.0f};
    Object *object = SkinnedShape(at, {{"Root", "", {0.0f, 0.0f, 0.0f}},
                                       {"Arm", "Root", {1.0f, 0.0f, 0.0f}},
                                       {"Tail", "Root", {0.0f, 0.0f, 20.0f}}});
    const Vector3 root = at, arm = at + Vector3{1.0f, 0.0f, 0.0f}, tail = at + Vector3{0.0f, 0.0f, 20.0f};
    GFXSkeletonInstance *pose = ShapeOf(object)->GetMeshInstance()->GetSkeletonInstance();
    ASSERT_NE(pose, nullptr);

    const struct
    {
        const char *name;
        u32 flags;
        bool bones;
        bool names;
    } rows[] = {
        {"bones", kEditorShowShapes | kEditorShowSkeletons, true, false},
        {"names", kEditorShowShapes | kEditorShowJointNames, false, true},
        {"both", kEditorShowShapes | kEditorShowSkeletons | kEditorShowJointNames, true, true},
        {"shapes not shown", kEditorShowSkeletons | kEditorShowJointNames, false, false},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        Forget();
        state->SetDisplayFlags(row.flags);
        helpers->DrawSkeleton(object);
        EXPECT_EQ(pose->GetEditMode(), GFXSkeletonInstance::kEditNone);

        // A bone from each joint with a parent to it; none from the root.
        const std::vector<HelperPrimitive> bones = LinesOf(0xFF00FFFFu);
        ASSERT_EQ(bones.size(), row.bones ? 2u : 0u);
        for (const HelperPrimitive &bone : bones)
        {
            EXPECT_TRUE(Near(bone.points[0], arm) || Near(bone.points[0], tail));
            EXPECT_TRUE(Near(bone.points[1], root));
        }
        // Names and axes for the root and the arm, not for the tail behind the camera.
        std::vector<std::string> names;
        for (const HelperPrimitive &text : Queued(kHelperPrimitiveText))
        {
            names.push_back(text.text);
            EXPECT_EQ(text.color, 0xFFFFFFFFu);
            EXPECT_EQ(text.halfHeight, 0.025f);
            const Vector3 projected = cameraAttributes->viewProjectionMatrix.TransformCoord(
                text.text == std::string("Root") ? root : arm);
            EXPECT_FLOAT_EQ(text.corners[0].x, projected.x);
            EXPECT_FLOAT_EQ(text.corners[0].y, projected.y);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, row.names ? std::vector<std::string>({"Arm", "Root"}) : std::vector<std::string>());
        const u32 colors[3] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
        const Vector3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        for (u32 a = 0; a < 3; ++a)
        {
            const std::vector<HelperPrimitive> lines = LinesOf(colors[a]);
            ASSERT_EQ(lines.size(), row.names ? 2u : 0u);
            for (const HelperPrimitive &line : lines)
            {
                const Vector3 origin = line.points[0];
                EXPECT_TRUE(Near(origin, root) || Near(origin, arm));
                // A tenth of the view's height at the joint's distance.
                const f32 size = 0.1f * 0.5f * (origin - Vector3{0.0f, 0.0f, 10.0f}).GetLength();
                EXPECT_TRUE(Near(line.points[1], origin + axes[a] * size));
            }
        }
    }

    // Nothing for a shape that is not skinned or not shown.
    Object *plain = PlaceShape({0.0f, 0.0f, 0.0f});
    state->SetDisplayFlags(0xFFFFFFFFu);
    Forget();
    helpers->DrawSkeleton(plain);
    object->flags &= ~Object::kFlagVisible;
    helpers->DrawSkeleton(object);
    EXPECT_EQ(helpers->primitives.count + helpers->overlayPrimitives.count, 0u);
}

TEST_F(RendererHelpersSelectionTest, SoundRangeRimsFadeWithTheAttenuation)
{
    const struct
    {
        const char *name;
        f32 reference;
        f32 rolloff;
        f32 radii[8];
        u8 opacities[8];
    } rows[] = {
        {"no rolloff", 2.0f, 0.0f, {2, 2, 2, 2, 2, 2, 2, 2}, {255, 255, 255, 255, 255, 255, 255, 255}},
        {"rolloff 1", 2.0f, 1.0f, {2, 4, 6, 8, 10, 12, 14, 16}, {255, 127, 85, 63, 51, 42, 36, 31}},
        {"rolloff 2", 2.0f, 2.0f, {2, 3, 4, 5, 6, 7, 8, 9}, {255, 127, 85, 63, 51, 42, 36, 31}},
        // 0 / 0 has no opacity: the rims are drawn full.
        {"reference 0", 0.0f, 1.0f, {0, 0, 0, 0, 0, 0, 0, 0}, {255, 255, 255, 255, 255, 255, 255, 255}},
    };
    const Vector3 position = {3.0f, 0.0f, -2.0f};
    Object *speaker = Visible(0, position);
    ASSERT_TRUE(speaker->CreateSoundController());
    SoundController *sound = speaker->GetSoundController();
    sound->EnableSpatialization(true);
    GFXMaterial *cyan = helpers->materials[kHelperMaterialCyanFlat];
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        recorder->Clear();
        sound->SetSpatializationReferenceDistance(row.reference);
        sound->SetSpatializationRolloffFactor(row.rolloff);
        helpers->DrawSoundRange(speaker);
        const std::vector<RecordedCall> draws = Draws();
        ASSERT_EQ(draws.size(), 24u);
        for (u32 i = 0; i < 24; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(draws[i].vertexBuffer, MeshBuffer(kHelperMeshCircle));
            EXPECT_EQ(draws[i].material, cyan);
            EXPECT_EQ(draws[i].opacity, row.opacities[i / 3]);
            EXPECT_TRUE(Near(Column(draws[i].model, 3), position));
            EXPECT_NEAR(Column(draws[i].model, 0).GetLength(), row.radii[i / 3], 1e-4f);
        }
        EXPECT_EQ(cyan->opacity, 255);
    }

    // Without spatialisation, or without a sound controller, nothing.
    recorder->Clear();
    sound->EnableSpatialization(false);
    helpers->DrawSoundRange(speaker);
    helpers->DrawSoundRange(Visible(0, position));
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(RendererHelpersSelectionTest, NavigationPathIsASmoothLineThroughItsNodes)
{
    SceneNavigationManager *graph = scene->GetNavigationManager();
    ASSERT_NE(graph, nullptr);
    const Vector3 nodes[4] = {
        {0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {10.0f, 2.0f, 10.0f}, {0.0f, 4.0f, 10.0f}};
    for (const Vector3 &node : nodes)
        ASSERT_TRUE(graph->AddNode(node));
    Object *walker = Visible(0, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(walker->CreateNAVController());
    NAVController *navigation = walker->GetNAVController();
    state->SetDisplayFlags(kEditorShowNavigation);

    const struct
    {
        const char *name;
        std::vector<u32> path;
        // The pairs drawn.
        u32 pairs;
    } rows[] = {
        {"one node", {0}, 0},
        {"two nodes", {0, 1}, 1},
        {"four nodes", {0, 1, 2, 3}, 3},
        // A path older than the graph ends at its first index the graph does not have.
        {"index past the graph", {0, 1, 99, 2}, 1},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.name);
        Forget();
        navigation->path.Clear(false);
        for (const u32 node : row.path)
            navigation->path.Add(node);
        helpers->DrawNavigationPath(walker, scene);
        const std::vector<HelperPrimitive> lines = Lines();
        ASSERT_EQ(lines.size(), row.pairs * 5u);
        for (u32 i = 0; i < lines.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(lines[i].color, 0xFF00FFFFu);
            // One unbroken line from the first node to the last drawn.
            if (i > 0)
            {
                EXPECT_TRUE(Near(lines[i].points[0], lines[i - 1].points[1]));
            }
            // The height changes linearly along each pair.
            const Vector3 &p1 = nodes[row.path[i / 5]], &p2 = nodes[row.path[i / 5 + 1]];
            const f32 t = 0.2f * f32(i % 5);
            EXPECT_NEAR(lines[i].points[0].y, p1.y + t * (p2.y - p1.y), 1e-5f);
        }
        if (row.pairs == 0)
            continue;
        EXPECT_TRUE(Near(lines.front().points[0], nodes[row.path[0]]));
        EXPECT_TRUE(Near(lines.back().points[1], nodes[row.path[row.pairs]]));
    }

    // Two nodes at one height: on the straight line between them, unevenly spaced.
    Forget();
    navigation->path.Clear(false);
    navigation->path.Add(0);
    navigation->path.Add(1);
    helpers->DrawNavigationPath(walker, scene);
    std::vector<HelperPrimitive> lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    for (const HelperPrimitive &line : lines)
        EXPECT_TRUE(line.points[0].y == 0.0f && line.points[0].z == 0.0f && line.points[1].z == 0.0f);
    EXPECT_GT(std::fabs((lines[0].points[1] - lines[0].points[0]).GetLength() -
                        (lines[2].points[1] - lines[2].points[0]).GetLength()),
              0.1f);

    // Three or more nodes: the line curves in x and z (the straight edge from node 1 to
    // node 2 stays at x = 10).
    Forget();
    for (const u32 node : {2u, 3u})
        navigation->path.Add(node);
    helpers->DrawNavigationPath(walker, scene);
    lines = Lines();
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_GT(std::fabs(lines[7].points[0].x - 10.0f), 1.0f);

    // Without the display flag, or without a navigation controller, nothing is queued.
    Forget();
    state->SetDisplayFlags(0xFFFFFFFFu & ~kEditorShowNavigation);
    helpers->DrawNavigationPath(walker, scene);
    state->SetDisplayFlags(0xFFFFFFFFu);
    helpers->DrawNavigationPath(Visible(0, {0.0f, 0.0f, 0.0f}), scene);
    EXPECT_EQ(helpers->primitives.count, 0u);
}
