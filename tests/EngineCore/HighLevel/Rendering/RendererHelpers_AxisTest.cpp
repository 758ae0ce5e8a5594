// The view axis indicator: when it is drawn, where its lines and labels go for an unrotated
// and a turned camera, and in which colours.
#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererHelpersEditorFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace
{
class RendererHelpersAxisTest : public RendererHelpersEditorFixture
{
  public:
    void SetUp() override
    {
        RendererHelpersEditorFixture::SetUp();
        cameraAttributes->UpdateProjection(1.0f, 0);
        ASSERT_TRUE(state->HasDisplayFlag(kEditorShowAxisIndicator)) << "shown by default";
    }
    // Turns the camera to `rotation` and rebuilds its view.
    void Turn(const Quaternion &rotation)
    {
        camera->transform.SetRotation(rotation, Transform::kParentSpace);
        camera->UpdateTransforms(true);
        cameraAttributes->UpdateProjection(1.0f, 0);
    }
    // The factor that scales the projected offsets: 1.5 times the camera's 2·tan factor.
    f32 Scale() const { return 1.5f * cameraAttributes->viewPlaneScale; }
};

constexpr f32 kAxisIndicatorCorner = -0.9f;
} // namespace

TEST_F(RendererHelpersAxisTest, NothingIsDrawnWithoutTheFlagAStateOrACamera)
{
    struct Case
    {
        const char *name;
        bool flag;
        bool editorState;
        bool activeCamera;
        bool scene;
    } cases[] = {
        {"flag clear", false, true, true, true},
        {"no editor state", true, false, true, true},
        {"no current camera", true, true, false, true},
        {"no scene", true, true, true, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.flag)
            state->RemoveDisplayFlags(kEditorShowAxisIndicator);
        scene->SetEditorState(c.editorState ? state : nullptr);
        scene->SetActiveCamera(c.activeCamera ? camera : nullptr);
        recorder->Clear();
        EXPECT_TRUE(helpers->DrawAxisIndicator(c.scene ? scene : nullptr));
        EXPECT_TRUE(recorder->calls.empty()) << "2D drawing is not even begun";
        state->AddDisplayFlags(kEditorShowAxisIndicator);
    }
    scene->SetEditorState(state);
    scene->SetActiveCamera(camera);
}

TEST_F(RendererHelpersAxisTest, AnUnrotatedCameraSeesXRightYUpAndZAlongTheViewAxis)
{
    EXPECT_TRUE(helpers->DrawAxisIndicator(scene));
    std::vector<u32> order;
    for (const RecordedCall &call : recorder->calls)
        if (call.kind != kGFXCallClearLights)
            order.push_back(call.kind);
    EXPECT_EQ(order,
              (std::vector<u32>{kGFXCallBegin2D, kGFXCallDraw2DLine, kGFXCallDraw2DLine, kGFXCallDraw2DLine,
                                kGFXCallDraw2DText, kGFXCallDraw2DText, kGFXCallDraw2DText, kGFXCallEnd2D}));
    const RecordedCall begin = recorder->Of(kGFXCallBegin2D)[0];
    EXPECT_EQ(begin.values[0], 0.0f);
    EXPECT_EQ(begin.values[1], 1.0f);

    // One unit across at 35 units in front of the camera, projected and scaled.
    const f32 unit = Scale() * cameraAttributes->projectionMatrix.m[0] / 35.0f;
    const f32 unitUp = Scale() * cameraAttributes->projectionMatrix.m[5] / 35.0f;
    const std::vector<RecordedCall> lines = recorder->Of(kGFXCallDraw2DLine);
    const u32 colours[3] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
    const f32 ends[3][2] = {{kAxisIndicatorCorner + unit, kAxisIndicatorCorner},
                            {kAxisIndicatorCorner, kAxisIndicatorCorner + unitUp},
                            {kAxisIndicatorCorner, kAxisIndicatorCorner}};
    for (u32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lines[i].values[0], kAxisIndicatorCorner, 1e-5f);
        EXPECT_NEAR(lines[i].values[1], kAxisIndicatorCorner, 1e-5f);
        EXPECT_NEAR(lines[i].values[2], ends[i][0], 1e-5f);
        EXPECT_NEAR(lines[i].values[3], ends[i][1], 1e-5f);
        EXPECT_EQ(lines[i].values[4], 0.0f) << "default blending";
        EXPECT_EQ(lines[i].colors[0], colours[i]);
    }
    EXPECT_GT(lines[0].values[2], kAxisIndicatorCorner + 0.01f) << "X points right";
    EXPECT_GT(lines[1].values[3], kAxisIndicatorCorner + 0.01f) << "Y points up";

    // The labels: squares of half size 0.025 around points 1.5 times as far out, the text
    // the whole square high, each in its axis colour.
    const std::vector<RecordedCall> labels = recorder->Of(kGFXCallDraw2DText);
    const char *names[3] = {"X", "Y", "Z"};
    for (u32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(labels[i].text, names[i]);
        EXPECT_EQ(labels[i].colors[0], colours[i]);
        EXPECT_EQ(labels[i].object, nullptr) << "the default font";
        EXPECT_NEAR(labels[i].values[2] - labels[i].values[0], 0.05f, 1e-6f);
        EXPECT_NEAR(labels[i].values[3] - labels[i].values[1], 0.05f, 1e-6f);
        EXPECT_EQ(labels[i].values[5], 1.0f);
        const f32 cx = 0.5f * (labels[i].values[0] + labels[i].values[2]);
        const f32 cy = 0.5f * (labels[i].values[1] + labels[i].values[3]);
        EXPECT_NEAR(cx - kAxisIndicatorCorner, 1.5f * (lines[i].values[2] - kAxisIndicatorCorner), 1e-5f);
        EXPECT_NEAR(cy - kAxisIndicatorCorner, 1.5f * (lines[i].values[3] - kAxisIndicatorCorner), 1e-5f);
    }
}

TEST_F(RendererHelpersAxisTest, TheTripodTurnsWithTheCamera)
{
    // A quarter turn about Y: world X lies on the view axis and world Z across the view.
    const f32 s = std::sqrt(0.5f);
    Turn({0.0f, s, 0.0f, s});
    const Vector3 right = camera->transform.GetGlobalXAxis();
    ASSERT_NEAR(std::fabs(right.z), 1.0f, 1e-5f);
    // Moved away from the origin, the tripod still starts at the corner: it measures
    // directions, not positions.
    MoveTo(camera, {5.0f, -3.0f, 2.0f});
    cameraAttributes->UpdateProjection(1.0f, 0);
    helpers->DrawAxisIndicator(scene);
    const std::vector<RecordedCall> lines = recorder->Of(kGFXCallDraw2DLine);
    ASSERT_EQ(lines.size(), 3u);
    for (const RecordedCall &line : lines)
    {
        EXPECT_NEAR(line.values[0], kAxisIndicatorCorner, 1e-5f);
        EXPECT_NEAR(line.values[1], kAxisIndicatorCorner, 1e-5f);
    }
    const f32 unit = Scale() * cameraAttributes->projectionMatrix.m[0] / 35.0f;
    // X along the view axis: both ends at the corner.
    EXPECT_NEAR(lines[0].values[2], kAxisIndicatorCorner, 1e-5f);
    EXPECT_NEAR(lines[0].values[3], kAxisIndicatorCorner, 1e-5f);
    // Y still up.
    EXPECT_GT(lines[1].values[3], kAxisIndicatorCorner + 0.01f);
    EXPECT_NEAR(lines[1].values[2], kAxisIndicatorCorner, 1e-5f);
    // Z across the view, on the side where the camera's right points.
    EXPECT_NEAR(lines[2].values[2], kAxisIndicatorCorner + right.z * unit, 1e-5f);
    EXPECT_NEAR(lines[2].values[3], kAxisIndicatorCorner, 1e-5f);
}

TEST_F(RendererHelpersAxisTest, ATwoDModeThatCannotStartDrawsNothing)
{
    // Without a current render-state cache the 2D mode cannot start.
    GFXDeviceState *current = GFXDeviceState::GetCurrent();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(GFXDeviceState::MakeCurrent(nullptr));
    const bool drawn = helpers->DrawAxisIndicator(scene);
    ASSERT_TRUE(GFXDeviceState::MakeCurrent(current));
    EXPECT_TRUE(drawn);
    EXPECT_EQ(recorder->Count(kGFXCallBegin2D), 1u);
    EXPECT_EQ(recorder->DrawCount(), 0u);
    EXPECT_EQ(recorder->Count(kGFXCallEnd2D), 0u);
}
