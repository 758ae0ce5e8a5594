// The editing tool overlays: the status box and selection rectangle drawn at once, the
// measure line, brush and tag labels queued, and the status box read back headless.
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersEditorFixture.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace
{
class RendererHelpersOverlaysTest : public RendererHelpersEditorFixture
{
  public:
    // The tag labels and the overlays look through the scene's current camera.
    void SetUp() override
    {
        RendererHelpersEditorFixture::SetUp();
        cameraAttributes->UpdateProjection(1.0f, 0);
    }
    // The 2D calls of the recording, in order.
    std::vector<RecordedCall> Calls2D() const
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall &call : recorder->calls)
            if (call.kind >= kGFXCallBegin2D && call.kind <= kGFXCallDrawGrid)
                out.push_back(call);
        return out;
    }
    // A visible tagged object whose box spans `half` around `position`.
    Object *Tagged(const char *tag, const Vector3 &position, f32 half = 0.5f)
    {
        Object *object = Place(0, position);
        object->flags |= Object::kFlagVisible;
        object->worldBox.min = {position.x - half, position.y - half, position.z - half};
        object->worldBox.max = {position.x + half, position.y + half, position.z + half};
        EXPECT_TRUE(scene->SetObjectTag(String(tag), object->id));
        return object;
    }
};

void ExpectOverlayCallValues(const RecordedCall &call, std::vector<f32> expected, const char *what)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(call.values[i], expected[i]) << what << " value " << i;
}

bool SameOverlayPoint(const Vector3 &a, const Vector3 &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

TEST_F(RendererHelpersOverlaysTest, TheStatusTextShowsARoundedBoxAndTheText)
{
    state->SetStatusText(String("A"));
    helpers->DrawStatusText();
    const std::vector<RecordedCall> calls = Calls2D();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, kGFXCallBegin2D);
    ExpectOverlayCallValues(calls[0], {0.0f, 1.0f}, "viewport rotation kept, factor 1");
    // Filled in translucent black, then outlined in light grey, the same rounded box.
    for (u32 i = 1; i <= 2; ++i)
    {
        EXPECT_EQ(calls[i].kind, kGFXCallDraw2DRoundedQuad);
        ExpectOverlayCallValues(
            calls[i], {-0.75f, -0.8f, 0.75f, -0.6f, 0.0f, i == 1 ? 1.0f : 0.0f, 0.0f, 0.05f}, "box");
    }
    EXPECT_EQ(calls[1].colors[0], 0x00000080u);
    EXPECT_EQ(calls[2].colors[0], 0xCCCCCCFFu);
    EXPECT_EQ(calls[3].kind, kGFXCallDraw2DText);
    EXPECT_EQ(calls[3].text, "A");
    EXPECT_EQ(calls[3].colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(calls[3].object, nullptr) << "the default font";
    ExpectOverlayCallValues(calls[3], {-0.6f, -0.8f, 0.6f, -0.6f, 0.0f, 0.45f}, "text");
    EXPECT_EQ(calls[4].kind, kGFXCallEnd2D);

    // An empty text, whether never set or cleared to "", shows nothing at all.
    const char *const empties[] = {"", nullptr};
    for (const char *empty : empties)
    {
        state->SetStatusText(empty ? String(empty) : String());
        recorder->Clear();
        helpers->DrawStatusText();
        EXPECT_TRUE(recorder->calls.empty()) << (empty ? "\"\"" : "null");
    }
}

TEST_F(RendererHelpersOverlaysTest, TheSelectionRectangleIsDrawnOnlyInStateOne)
{
    state->SetRectangleStart({-0.5f, 0.25f});
    state->SetRectangleEnd({0.3f, -0.4f});
    for (u32 value : {0u, 1u, 2u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(value);
        state->SetRectangleSelectState(value);
        recorder->Clear();
        helpers->DrawSelectionRectangle();
        const std::vector<RecordedCall> calls = Calls2D();
        if (value != 1)
        {
            EXPECT_TRUE(recorder->calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].kind, kGFXCallBegin2D);
        for (u32 i = 1; i <= 2; ++i)
        {
            EXPECT_EQ(calls[i].kind, kGFXCallDraw2DQuad);
            ExpectOverlayCallValues(calls[i], {-0.5f, 0.25f, 0.3f, -0.4f, 0.0f, i == 1 ? 1.0f : 0.0f},
                                    "quad");
        }
        EXPECT_EQ(calls[1].colors[0], 0x22222244u);
        EXPECT_EQ(calls[2].colors[0], 0xCCCCCCFFu);
        EXPECT_EQ(calls[3].kind, kGFXCallEnd2D);
    }
}

TEST_F(RendererHelpersOverlaysTest, TheMeasureQueuesItsLineAndItsLength)
{
    // Not shown: nothing queued.
    state->SetMeasureStart({1.0f, 2.0f, 3.0f});
    state->SetMeasureEnd({4.0f, 6.0f, 3.0f});
    for (u32 value : {0u, 2u})
    {
        state->SetMeasureState(value);
        helpers->DrawMeasure();
        EXPECT_EQ(helpers->primitives.count + helpers->overlayPrimitives.count, 0u) << value;
    }

    state->SetMeasureState(1);
    helpers->DrawMeasure();
    ASSERT_EQ(helpers->primitives.count, 1u);
    ASSERT_EQ(helpers->overlayPrimitives.count, 1u);
    const HelperPrimitive &line = helpers->primitives.items[0];
    EXPECT_EQ(line.kind, kHelperPrimitiveLine);
    EXPECT_EQ(line.color, 0x808022FFu);
    EXPECT_TRUE(SameOverlayPoint(line.points[0], {1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(SameOverlayPoint(line.points[1], {4.0f, 6.0f, 3.0f}));
    const HelperPrimitive &label = helpers->overlayPrimitives.items[0];
    EXPECT_EQ(label.kind, kHelperPrimitiveFloatLabel);
    EXPECT_EQ(label.color, 0x808022FFu);
    EXPECT_FLOAT_EQ(label.values[0], 5.0f);
    EXPECT_EQ(label.corners[0].x, 0.0f);
    EXPECT_EQ(label.corners[0].y, -0.75f);
    EXPECT_EQ(label.halfHeight, 0.05f);
    helpers->FlushPrimitives();

    // Two equal ends: the degenerate line draws nothing, the label reads 0.00.
    state->SetMeasureEnd({1.0f, 2.0f, 3.0f});
    helpers->DrawMeasure();
    EXPECT_EQ(helpers->primitives.count, 1u);
    recorder->Clear();
    helpers->FlushPrimitives();
    EXPECT_EQ(recorder->Count(kGFXCallDrawGeometry), 0u);
    const std::vector<RecordedCall> texts = recorder->Of(kGFXCallDraw2DText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "0.00");
    ExpectOverlayCallValues(texts[0], {-1.0f, -0.8f, 1.0f, -0.7f}, "label box");
}

TEST_F(RendererHelpersOverlaysTest, TheCircleBrushQueuesABallAndItsRim)
{
    state->SetBrushShape(1);
    state->SetBrushCenter({2.0f, 0.0f, -1.0f});
    state->SetBrushNormal({0.0f, 0.0f, 3.0f});
    state->SetBrushRadius(4.0f);
    helpers->DrawBrush();
    ASSERT_EQ(helpers->primitives.count, 2u);
    EXPECT_EQ(helpers->overlayPrimitives.count, 0u);
    const HelperPrimitive &ball = helpers->primitives.items[0];
    EXPECT_EQ(ball.kind, kHelperPrimitiveSphere);
    EXPECT_EQ(ball.color, 0x80802244u);
    EXPECT_TRUE(SameOverlayPoint(ball.points[0], {2.0f, 0.0f, -1.0f}));
    EXPECT_EQ(ball.radius, 4.0f);
    const HelperPrimitive &rim = helpers->primitives.items[1];
    EXPECT_EQ(rim.kind, kHelperPrimitiveCircle);
    EXPECT_EQ(rim.color, 0x808022FFu);
    EXPECT_TRUE(SameOverlayPoint(rim.points[0], {2.0f, 0.0f, -1.0f}));
    EXPECT_TRUE(SameOverlayPoint(rim.axis, {0.0f, 0.0f, 1.0f})) << "around the brush normal";
    EXPECT_EQ(rim.radius, 4.0f);
}

TEST_F(RendererHelpersOverlaysTest, OutlineBrushesCloseOutlinesOfThreePointsOrMore)
{
    const Vector3 outer[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
    const Vector3 inner[] = {{0.2f, 0.0f, 0.2f}, {0.8f, 0.0f, 0.2f}, {0.5f, 0.0f, 0.8f}};
    struct Case
    {
        u32 shape;
        u32 outerPoints;
        u32 innerPoints;
        u32 lines;
    } cases[] = {
        {2, 2, 0, 0},
        {2, 3, 0, 3},
        {3, 4, 3, 7},
        {4, 2, 3, 3},
        {4, 0, 2, 0},
        // The object brush and unknown shapes draw nothing, whatever the outlines hold.
        {5, 4, 3, 0},
        {0, 4, 3, 0},
        {6, 4, 3, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "shape " << c.shape << ", " << c.outerPoints << " + " << c.innerPoints);
        state->SetBrushShape(c.shape);
        state->brushOutline.Clear(false);
        state->ClearBrushInnerOutline();
        for (u32 i = 0; i < c.outerPoints; ++i)
            state->brushOutline.Add(outer[i]);
        for (u32 i = 0; i < c.innerPoints; ++i)
            state->brushInnerOutline.Add(inner[i]);
        helpers->DrawBrush();
        ASSERT_EQ(helpers->primitives.count, c.lines);
        EXPECT_EQ(helpers->overlayPrimitives.count, 0u);
        // Each point to the next, the last back to the first: the outer outline, then the inner.
        u32 at = 0;
        for (const auto &outline : {std::vector<Vector3>(outer, outer + c.outerPoints),
                                    std::vector<Vector3>(inner, inner + c.innerPoints)})
        {
            if (c.lines == 0 || outline.size() < 3)
                continue;
            for (size_t i = 0; i < outline.size(); ++i, ++at)
            {
                const HelperPrimitive &line = helpers->primitives.items[at];
                EXPECT_EQ(line.kind, kHelperPrimitiveLine);
                EXPECT_EQ(line.color, 0x808022FFu);
                EXPECT_TRUE(SameOverlayPoint(line.points[0], outline[i])) << at;
                EXPECT_TRUE(SameOverlayPoint(line.points[1], outline[(i + 1) % outline.size()])) << at;
            }
        }
        EXPECT_EQ(at, c.lines);
        helpers->primitives.Clear(false);
    }
}

TEST_F(RendererHelpersOverlaysTest, TagLabelsShowTheTagsOfShownObjectsWhoseCentreIsInView)
{
    // In front of the camera, on its view axis and off to the right.
    Tagged("centre", {0.0f, 0.0f, 0.0f});
    Tagged("right", {2.0f, 1.0f, 0.0f});
    // Behind the camera with a box that reaches far into the view: no label.
    Tagged("behind", {0.0f, 0.0f, 15.0f}, 20.0f);
    // Hidden: no label.
    Tagged("hidden", {0.0f, 0.0f, 0.0f})->flags &= ~Object::kFlagVisible;

    helpers->DrawTagLabels();
    EXPECT_EQ(helpers->primitives.count, 0u);
    ASSERT_EQ(helpers->overlayPrimitives.count, 2u);
    std::vector<std::string> tags;
    for (u32 i = 0; i < helpers->overlayPrimitives.count; ++i)
    {
        const HelperPrimitive &label = helpers->overlayPrimitives.items[i];
        EXPECT_EQ(label.kind, kHelperPrimitiveText);
        EXPECT_EQ(label.color, 0xFFFFFFFFu);
        EXPECT_EQ(label.halfHeight, 0.025f);
        tags.push_back(label.text);
        const Vector3 centre =
            std::string(label.text) == "right" ? Vector3{2.0f, 1.0f, 0.0f} : Vector3{0.0f, 0.0f, 0.0f};
        const Vector3 projected = cameraAttributes->viewProjectionMatrix.TransformCoord(centre);
        EXPECT_FLOAT_EQ(label.corners[0].x, projected.x) << label.text;
        EXPECT_FLOAT_EQ(label.corners[0].y, projected.y) << label.text;
    }
    // The tag table's order: shorter tags first.
    EXPECT_EQ(tags, (std::vector<std::string>{"right", "centre"}));
    const HelperPrimitive &onRight = helpers->overlayPrimitives.items[0];
    EXPECT_GT(onRight.corners[0].x, 0.0f);
    EXPECT_GT(onRight.corners[0].y, 0.0f);

    // A tag removed before the flush still shows as it was: the queue holds its own copy.
    ASSERT_TRUE(scene->RemoveTag(String("right")));
    helpers->FlushPrimitives();
    const std::vector<RecordedCall> texts = recorder->Of(kGFXCallDraw2DText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "right");
}

TEST_F(RendererHelpersOverlaysTest, ObjectsTheDisplayFlagsHideGetNoTag)
{
    Tagged("a", {0.0f, 0.0f, 0.0f});
    state->RemoveDisplayFlags(kEditorShowDummies);
    helpers->DrawTagLabels();
    EXPECT_EQ(helpers->overlayPrimitives.count, 0u);
    state->AddDisplayFlags(kEditorShowDummies);
    helpers->DrawTagLabels();
    EXPECT_EQ(helpers->overlayPrimitives.count, 1u);
}

TEST_F(RendererHelpersOverlaysTest, WithoutAnEditorStateOrCameraNothingIsDrawnOrQueued)
{
    state->SetStatusText(String("busy"));
    state->SetRectangleSelectState(1);
    state->SetMeasureState(1);
    state->SetBrushShape(1);
    Tagged("t", {0.0f, 0.0f, 0.0f});
    auto drawAll = [&]
    {
        recorder->Clear();
        helpers->DrawStatusText();
        helpers->DrawSelectionRectangle();
        helpers->DrawMeasure();
        helpers->DrawBrush();
        helpers->DrawTagLabels();
    };
    // Without a camera only the tag labels, which need its view, have nothing to show.
    scene->SetActiveCamera(nullptr);
    drawAll();
    EXPECT_EQ(helpers->overlayPrimitives.count, 1u) << "the measure's label only";
    helpers->primitives.Clear(false);
    helpers->overlayPrimitives.Clear(false);
    scene->SetActiveCamera(camera);

    scene->SetEditorState(nullptr);
    drawAll();
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(helpers->primitives.count + helpers->overlayPrimitives.count, 0u);
    helpers->scene = nullptr;
    drawAll();
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(helpers->primitives.count + helpers->overlayPrimitives.count, 0u);
}

TEST_F(RendererHelpersOverlaysTest, ABoxOrRectangleWhoseTwoDModeCannotStartDrawsNothing)
{
    state->SetStatusText(String("busy"));
    state->SetRectangleSelectState(1);
    // Without a current render-state cache the 2D mode cannot start.
    GFXDeviceState *current = GFXDeviceState::GetCurrent();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(GFXDeviceState::MakeCurrent(nullptr));
    helpers->DrawStatusText();
    helpers->DrawSelectionRectangle();
    ASSERT_TRUE(GFXDeviceState::MakeCurrent(current));
    EXPECT_EQ(recorder->Count(kGFXCallBegin2D), 2u);
    EXPECT_EQ(recorder->DrawCount(), 0u);
    EXPECT_EQ(recorder->Count(kGFXCallEnd2D), 0u);
}

// Every operation of the tool overlays and the axis indicator, under its name and with its
// arguments, checked when the tests are built.
namespace RendererHelpersOverlaysOperations
{
using H = RendererHelpers;
QEL_EXPECT_OPERATION(&H::DrawStatusText, void (H::*)());
QEL_EXPECT_OPERATION(&H::DrawSelectionRectangle, void (H::*)());
QEL_EXPECT_OPERATION(&H::DrawMeasure, void (H::*)());
QEL_EXPECT_OPERATION(&H::DrawBrush, void (H::*)());
QEL_EXPECT_OPERATION(&H::DrawTagLabels, void (H::*)());
QEL_EXPECT_OPERATION(&H::DrawAxisIndicator, bool (H::*)(Scene *));
} // namespace RendererHelpersOverlaysOperations

// The status box on the headless device: translucent black over the view inside, a light
// grey outline around it, rounded corners, and the view untouched outside.
class RendererHelpersStatusPixelsTest : public RendererHelpersOverlaysTest
{
  protected:
    u32 FrameSize() const override { return 256; }
    u8 Grey(u32 x, u32 y)
    {
        const std::vector<u8> p = Pixel(x, y);
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << " " << y;
        return p[0];
    }
};

TEST_F(RendererHelpersStatusPixelsTest, TheStatusBoxIsFilledAndOutlined)
{
    state->SetStatusText(String("Status"));
    device->Clear(true, true, false, true, 0x808080FFu, true, true, true, true);
    helpers->DrawStatusText();
    // The box spans x 32..224 and y 25.6..51.2 of the 256 pixels (row 0 at the bottom); the
    // text keeps to x 51..205 and its middle band.
    // Inside, left and right of the text: 0x80 under black of alpha 0x80, about half.
    const int fill = 0x80 * (255 - 0x80) / 255;
    EXPECT_NEAR(Grey(40, 38), fill, 2);
    EXPECT_NEAR(Grey(215, 30), fill, 2);
    EXPECT_NEAR(Grey(128, 28), fill, 2);
    // Outside: the cleared view.
    for (const auto &p : {std::pair<u32, u32>{128, 60}, {128, 15}, {20, 38}, {236, 38}})
        EXPECT_EQ(Grey(p.first, p.second), 0x80) << p.first << " " << p.second;
    // The outline on each of the four edges, opaque: the overlay programs double a colour,
    // so 0xCC shows at full brightness.
    const u8 outline = 0xFF;
    auto outlineWithin = [&](u32 x0, u32 x1, u32 y0, u32 y1)
    {
        for (u32 y = y0; y <= y1; ++y)
            for (u32 x = x0; x <= x1; ++x)
                if (Grey(x, y) == outline)
                    return true;
        return false;
    };
    EXPECT_TRUE(outlineWithin(128, 128, 23, 28)) << "bottom";
    EXPECT_TRUE(outlineWithin(128, 128, 49, 53)) << "top";
    EXPECT_TRUE(outlineWithin(29, 35, 38, 38)) << "left";
    EXPECT_TRUE(outlineWithin(221, 227, 38, 38)) << "right";
    // The corner of a square box lies outside the rounded one.
    EXPECT_EQ(Grey(32, 26), 0x80);
}
