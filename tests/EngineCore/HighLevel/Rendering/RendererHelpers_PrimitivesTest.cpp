// The queued helper primitives: the records each enqueue makes, and what the flush draws.
#include <cmath>
#include <cstring>
#include <functional>

#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"

namespace
{
// Checks the helper primitives in two stages: what an Add call leaves in a queue, and what
// FlushPrimitives makes of the queued records. Two placed objects let a record name an end by
// object as well as by point. World records wait in primitives and screen records in
// overlayPrimitives, so the enqueue tests read those arrays directly. The drawing tests flush and
// then read the calls noted by the recorder, which Flush clears first so that only its own calls
// remain. The last test reads pixels of the headless frame instead.
class RendererHelpersPrimitivesTest : public RendererHelpersFixture
{
  public:
    void SetUp() override
    {
        // Place comes from the base fixture, so the base setup has to run before the two objects
        // are made.
        RendererHelpersFixture::SetUp();
        a = Place(Object::kAttributeCamera, {1.0f, 2.0f, 3.0f});
        b = Place(Object::kAttributeCamera, {-4.0f, 5.0f, 6.0f});
    }
    std::vector<RecordedCall> Flush()
    {
        // Drops whatever enqueuing or an earlier flush recorded. The calls are returned by value,
        // so a test can keep them across later clears.
        recorder->Clear();
        helpers->FlushPrimitives();
        return recorder->Of(kGFXCallDrawGeometry);
    }
    // The texts drawn by the flush, in order.
    std::vector<RecordedCall> FlushTexts()
    {
        // Flush's own result lists geometry only and is ignored; the recorder still holds the
        // other kinds of call, so the texts are read from the same flush.
        Flush();
        return recorder->Of(kGFXCallDraw2DText);
    }

    Object *a = nullptr;
    Object *b = nullptr;
};

// Compares field by field, since a byte comparison would also take in the text's address and any
// padding. Of the text only its presence counts here: the queue keeps its own copy at another
// address, so the caller compares the characters.
bool SamePrimitive(const HelperPrimitive &x, const HelperPrimitive &y)
{
    // Exact comparison is fine because these values are stored rather than computed. It also takes
    // -0 and 0 as equal, so a normalised (0, -3, 0) matches (0, -1, 0) whatever the sign of its
    // zeroes, while a NaN matches nothing.
    auto same3 = [](const Vector3 &p, const Vector3 &q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    for (u32 i = 0; i < 3; ++i)
        if (!same3(x.points[i], y.points[i]) || x.values[i] != y.values[i])
            return false;
    for (u32 i = 0; i < 2; ++i)
        if (x.objects[i] != y.objects[i] || x.corners[i].x != y.corners[i].x ||
            x.corners[i].y != y.corners[i].y)
            return false;
    return x.kind == y.kind && x.color == y.color && same3(x.axis, y.axis) && x.rotation.x == y.rotation.x &&
           x.rotation.y == y.rotation.y && x.rotation.z == y.rotation.z && x.rotation.w == y.rotation.w &&
           x.radius == y.radius && x.halfHeight == y.halfHeight && x.intValue == y.intValue &&
           (x.text == nullptr) == (y.text == nullptr);
}

// The record an enqueue should leave before its own arguments are filled in. Fields a table row
// does not touch are thereby checked too: a line that also set a radius would fail.
HelperPrimitive Expected(u32 kind, u32 color)
{
    HelperPrimitive record = {};
    record.kind = kind;
    record.color = color;
    // The identity turn, with w last. Kinds that take no rotation are expected to store this
    // rather than four zeroes.
    record.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    return record;
}

// Reads one axis of a placement: four floats make a column, so c = 2 gives m[8], m[9] and m[10].
// The column's length is the scale along that axis, and m[12] to m[14] hold the position.
Vector3 Column(const Matrix44 &m, u32 c)
{
    return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]};
}
} // namespace

TEST_F(RendererHelpersPrimitivesTest, EachEnqueueQueuesTheRecordOfItsKind)
{
    // The nine coordinates all differ, so swapped points or components show up. Object a stands at
    // the same place as p, yet the object rows expect points to stay unset: the record must hold
    // the object, not its position.
    const Vector3 p = {1.0f, 2.0f, 3.0f}, q = {4.0f, 5.0f, 6.0f}, r = {7.0f, 8.0f, 9.0f};
    // A unit quaternion, as 0.36 + 0.64 = 1, so normalising it would not be needed to match.
    const Quaternion turn = {0.0f, 0.6f, 0.0f, 0.8f};
    const Vector2 at = {0.25f, -0.5f}, to = {0.75f, 0.5f};
    // Four different bytes, so a reordered or dropped channel cannot go unnoticed.
    const u32 c = 0x11223344u;
    struct Row
    {
        const char *name;
        std::function<void(RendererHelpers &)> enqueue;
        // Sets only the fields in which this record differs from Expected; kind and colour are
        // already there.
        std::function<void(HelperPrimitive &)> fill;
        // Given to Expected, and also used to tell which of the two queues the record belongs in.
        u32 kind;
    };
    // The lambdas capture the locals by reference and reach a and b through the test object. That
    // holds because the rows are used up before this function returns.
    const std::vector<Row> rows = {
        {"AddLine", [&](RendererHelpers &h) { h.AddLine(p, q, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.points[1] = q; }, kHelperPrimitiveLine},
        {"AddLineToObject", [&](RendererHelpers &h) { h.AddLineToObject(p, b, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.objects[1] = b; }, kHelperPrimitiveLine},
        {"AddLineFromObject", [&](RendererHelpers &h) { h.AddLineFromObject(a, q, c); },
         [&](HelperPrimitive &e) { e.objects[0] = a, e.points[1] = q; }, kHelperPrimitiveLine},
        {"AddLineBetweenObjects", [&](RendererHelpers &h) { h.AddLineBetweenObjects(a, b, c); },
         [&](HelperPrimitive &e) { e.objects[0] = a, e.objects[1] = b; }, kHelperPrimitiveLine},
        {"AddTriangle", [&](RendererHelpers &h) { h.AddTriangle(p, q, r, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.points[1] = q, e.points[2] = r; },
         kHelperPrimitiveTriangle},
        {"AddCircle",
         [&](RendererHelpers &h) {
             // The axis is given with length 2 and expected with length 1: it is normalised when
             // queued, and the radius of 1.5 is not scaled along with it.
             h.AddCircle(p, {0.0f, 0.0f, 2.0f}, 1.5f, c);
         },
         [&](HelperPrimitive &e) {
             e.points[0] = p, e.axis = {0.0f, 0.0f, 1.0f}, e.radius = 1.5f;
         },
         kHelperPrimitiveCircle},
        {"AddCircleAtObject",
         [&](RendererHelpers &h) {
             // Normalising keeps the direction's sign: -3 becomes -1.
             h.AddCircleAtObject(a, {0.0f, -3.0f, 0.0f}, 2.5f, c);
         },
         [&](HelperPrimitive &e) {
             e.objects[0] = a, e.axis = {0.0f, -1.0f, 0.0f}, e.radius = 2.5f;
         },
         kHelperPrimitiveCircle},
        {"AddCircle zero axis",
         [&](RendererHelpers &h) {
             // A zero axis has no direction to normalise. The expected axis stays zero, and a
             // division by its length would give NaN, which fails the comparison.
             h.AddCircle(p, {0.0f, 0.0f, 0.0f}, 1.0f, c);
         },
         [&](HelperPrimitive &e) { e.points[0] = p, e.radius = 1.0f; }, kHelperPrimitiveCircle},
        {"AddSphere", [&](RendererHelpers &h) { h.AddSphere(q, 0.5f, c); },
         [&](HelperPrimitive &e) { e.points[0] = q, e.radius = 0.5f; }, kHelperPrimitiveSphere},
        {"AddSphereAtObject", [&](RendererHelpers &h) { h.AddSphereAtObject(b, 0.25f, c); },
         [&](HelperPrimitive &e) { e.objects[0] = b, e.radius = 0.25f; }, kHelperPrimitiveSphere},
        {"AddTube", [&](RendererHelpers &h) { h.AddTube(p, q, 0.1f, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.points[1] = q, e.radius = 0.1f; },
         kHelperPrimitiveTube},
        {"AddTubeToObject", [&](RendererHelpers &h) { h.AddTubeToObject(p, b, 0.2f, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.objects[1] = b, e.radius = 0.2f; },
         kHelperPrimitiveTube},
        {"AddTubeFromObject", [&](RendererHelpers &h) { h.AddTubeFromObject(a, q, 0.3f, c); },
         [&](HelperPrimitive &e) { e.objects[0] = a, e.points[1] = q, e.radius = 0.3f; },
         kHelperPrimitiveTube},
        {"AddTubeBetweenObjects", [&](RendererHelpers &h) { h.AddTubeBetweenObjects(a, b, 0.4f, c); },
         [&](HelperPrimitive &e) { e.objects[0] = a, e.objects[1] = b, e.radius = 0.4f; },
         kHelperPrimitiveTube},
        {"AddBox", [&](RendererHelpers &h) { h.AddBox(p, turn, q, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.points[1] = q, e.rotation = turn; },
         kHelperPrimitiveBox},
        {"AddBoxCorners", [&](RendererHelpers &h) { h.AddBoxCorners(p, turn, q, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.points[1] = q, e.rotation = turn; },
         kHelperPrimitiveBoxCorners},
        {"AddAlignedBox", [&](RendererHelpers &h) { h.AddAlignedBox(p, q, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.points[1] = q; }, kHelperPrimitiveAlignedBox},
        {"AddAlignedBoxCorners", [&](RendererHelpers &h) { h.AddAlignedBoxCorners(p, q, c); },
         [&](HelperPrimitive &e) { e.points[0] = p, e.points[1] = q; }, kHelperPrimitiveAlignedBoxCorners},
        {"AddRect", [&](RendererHelpers &h) { h.AddRect(at, to, c); },
         [&](HelperPrimitive &e) { e.corners[0] = at, e.corners[1] = to; }, kHelperPrimitiveRect},
        {"AddText", [&](RendererHelpers &h) { h.AddText("tag", at, 0.05f, c); },
         [&](HelperPrimitive &e) { e.corners[0] = at, e.halfHeight = 0.05f, e.text = "tag"; },
         kHelperPrimitiveText},
        {"AddFloatLabel", [&](RendererHelpers &h) { h.AddFloatLabel(2.5f, at, 0.1f, c); },
         [&](HelperPrimitive &e) { e.values[0] = 2.5f, e.corners[0] = at, e.halfHeight = 0.1f; },
         kHelperPrimitiveFloatLabel},
        {"AddIntLabel", [&](RendererHelpers &h) { h.AddIntLabel(-12, at, 0.1f, c); },
         [&](HelperPrimitive &e) { e.intValue = -12, e.corners[0] = at, e.halfHeight = 0.1f; },
         kHelperPrimitiveIntLabel},
        {"AddIntLabel2", [&](RendererHelpers &h) { h.AddIntLabel2(7, at, 0.2f, c); },
         [&](HelperPrimitive &e) { e.intValue = 7, e.corners[0] = at, e.halfHeight = 0.2f; },
         kHelperPrimitiveIntLabel2},
        {"AddVector2Label",
         [&](RendererHelpers &h) {
             h.AddVector2Label({1.0f, 2.0f}, at, 0.1f, c);
         },
         [&](HelperPrimitive &e)
         { e.values[0] = 1.0f, e.values[1] = 2.0f, e.corners[0] = at, e.halfHeight = 0.1f; },
         kHelperPrimitiveVector2Label},
        {"AddVector3Label", [&](RendererHelpers &h) { h.AddVector3Label(p, at, 0.1f, c); },
         [&](HelperPrimitive &e) {
             // The components of p go into values, the numbers to be printed. The points stay
             // unset, because a label is placed by its screen corner.
             e.values[0] = 1.0f, e.values[1] = 2.0f, e.values[2] = 3.0f, e.corners[0] = at,
             e.halfHeight = 0.1f;
         },
         kHelperPrimitiveVector3Label},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.name);
        row.enqueue(*helpers);
        // Relies on the order of the kinds: the rectangle, text and label kinds come from
        // kHelperPrimitiveRect upwards, the world kinds below it. A new kind has to be put on the
        // right side of that line.
        const bool screen = row.kind >= kHelperPrimitiveRect;
        const Array<HelperPrimitive> &queue = screen ? helpers->overlayPrimitives : helpers->primitives;
        // Stops the test here if nothing was queued, since items[0] is read below.
        ASSERT_EQ(queue.count, 1u);
        EXPECT_EQ((screen ? helpers->primitives : helpers->overlayPrimitives).count, 0u);
        HelperPrimitive expected = Expected(row.kind, c);
        row.fill(expected);
        EXPECT_TRUE(SamePrimitive(queue.items[0], expected));
        if (expected.text)
        {
            EXPECT_STREQ(queue.items[0].text, expected.text);
        }
        // Nothing is flushed in this test, so both queues are emptied by hand; otherwise the next
        // row would find a count of 2.
        helpers->primitives.Clear(false);
        helpers->overlayPrimitives.Clear(false);
    }
}

TEST_F(RendererHelpersPrimitivesTest, WorldPrimitivesArePlacedAtTheFlush)
{
    // A line from an object follows it when it moves before the flush.
    helpers->AddLineFromObject(a, {5.0f, 2.0f, 3.0f}, 0xFF0000FFu);
    // The line was queued with a at x = 1. Moving it to x = 2 before the flush tells a late lookup
    // from an early one.
    MoveTo(a, {2.0f, 2.0f, 3.0f});
    // A degenerate line draws nothing.
    helpers->AddLine({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0x00FF0080u);
    helpers->AddTube({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}, 0.5f, 0x0000FFFFu);
    helpers->AddAlignedBox({0.0f, 0.0f, 0.0f}, {2.0f, 4.0f, 6.0f}, 0xFFFFFFFFu);
    helpers->AddCircle({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 3.0f, 0xFFFFFF40u);
    const std::vector<RecordedCall> draws = Flush();
    // Five records give four draws, as the degenerate line is skipped. The rest keep their order
    // within the queue, so the indexes below rely on this count.
    ASSERT_EQ(draws.size(), 4u);

    const RecordedCall &line = draws[0];
    // One diagonal mesh serves for any line: the model matrix scales it by end minus start and
    // moves it to the start.
    EXPECT_EQ(line.vertexBuffer, helpers->meshes[kHelperMeshDiagonal]->GetSubset(0)->GetVertexBuffer());
    EXPECT_EQ(line.primitiveType, kGFXPrimitiveLines);
    EXPECT_FALSE(line.depthTest);
    // Start 2 and length 5 - 2 = 3 come from the moved object; its place when queued would have
    // given 1 and 4. The line is level, so its Y scale is 0.
    EXPECT_EQ(line.model.m[12], 2.0f);
    EXPECT_EQ(line.model.m[0], 3.0f);
    EXPECT_EQ(line.model.m[5], 0.0f);
    EXPECT_EQ(line.emissive, 0xFF0000FFu);

    const RecordedCall &tube = draws[1];
    EXPECT_EQ(tube.vertexBuffer, helpers->meshes[kHelperMeshCylinder]->GetSubset(0)->GetVertexBuffer());
    // Unlike the line above, a tube is hidden by nearer things, but it leaves no depth of its own
    // to hide what is drawn later.
    EXPECT_TRUE(tube.depthTest);
    EXPECT_FALSE(tube.depthWrite);
    // The cylinder's Z axis carries the whole length from end to end, 4, while its X axis carries
    // the radius. The comparison allows a small error because the axes come from a computed
    // rotation.
    EXPECT_NEAR(Column(tube.model, 2).GetLength(), 4.0f, 1e-5f);
    EXPECT_NEAR(Column(tube.model, 2).z, 4.0f, 1e-5f);
    EXPECT_NEAR(Column(tube.model, 0).GetLength(), 0.5f, 1e-6f);

    const RecordedCall &box = draws[2];
    EXPECT_EQ(box.vertexBuffer, helpers->meshes[kHelperMeshCube3]->GetSubset(0)->GetVertexBuffer());
    // The scale is the difference of the corners, (2, 4, 6), and the position is their midpoint,
    // (1, 2, 3).
    const f32 boxExpected[] = {2.0f, 4.0f, 6.0f, 1.0f, 2.0f, 3.0f};
    const f32 boxActual[] = {box.model.m[0],  box.model.m[5],  box.model.m[10],
                             box.model.m[12], box.model.m[13], box.model.m[14]};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(boxActual[i], boxExpected[i]) << i;

    // A circle about the Y axis lies horizontal: its Z axis is Y, its X and Y axes are level.
    const RecordedCall &circle = draws[3];
    EXPECT_EQ(circle.primitiveType, kGFXPrimitiveLineStrip);
    EXPECT_NEAR(Column(circle.model, 2).y, 3.0f, 1e-5f);
    EXPECT_NEAR(Column(circle.model, 0).y, 0.0f, 1e-6f);
    EXPECT_NEAR(Column(circle.model, 1).y, 0.0f, 1e-6f);
    EXPECT_NEAR(Column(circle.model, 1).z, 3.0f, 1e-5f) << "up vector (0, 0, 1)";
    // The colour's low byte becomes the opacity. It is set on a material shared by these draws, so
    // the next line checks that the flush puts 255 back.
    EXPECT_EQ(circle.opacity, 0x40);
    EXPECT_EQ(helpers->materials[kHelperMaterialPrimitive]->opacity, 255);
}

TEST_F(RendererHelpersPrimitivesTest, EachPrimitiveDrawsWithItsOwnColourAndOpacity)
{
    helpers->AddSphere({0.0f, 0.0f, 0.0f}, 2.0f, 0xFF000080u);
    helpers->AddSphereAtObject(b, 1.0f, 0x00FF00FFu);
    const std::vector<RecordedCall> draws = Flush();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].material, helpers->materials[kHelperMaterialPrimitive]);
    EXPECT_EQ(draws[0].emissive, 0xFF000080u);
    // Diffuse and ambient are black, so the colour comes from the emissive part alone and does not
    // depend on lights.
    EXPECT_EQ(draws[0].diffuse, 0x000000FFu);
    EXPECT_EQ(draws[0].ambient, 0x000000FFu);
    // 0x80 is 128. Each recorded call holds the look at its own draw, so the second sphere's
    // colour does not show in the first although both use one material.
    EXPECT_EQ(draws[0].opacity, 128);
    EXPECT_EQ(draws[0].model.m[0], 2.0f);
    EXPECT_EQ(draws[1].emissive, 0x00FF00FFu);
    EXPECT_EQ(draws[1].opacity, 255);
    // The second sphere sits at b, whose x is -4, and its scale is its radius.
    EXPECT_EQ(draws[1].model.m[12], -4.0f);
    EXPECT_EQ(draws[1].model.m[0], 1.0f);
    EXPECT_EQ(helpers->materials[kHelperMaterialPrimitive]->opacity, 255);
}

TEST_F(RendererHelpersPrimitivesTest, LabelsAndTextsShowTheirFormattedValues)
{
    char text[8] = "abc";
    helpers->AddText(text, {0.5f, 0.25f}, 0.1f, 0x112233FFu);
    // The block keeps its own copy: a text changed before the flush is not read.
    std::strcpy(text, "xyz");
    helpers->AddFloatLabel(3.14159f, {0.0f, 0.0f}, 0.1f, 0xFFFFFFFFu);
    helpers->AddVector2Label({1.0f, 2.0f}, {0.0f, 0.0f}, 0.1f, 0xFFFFFFFFu);
    helpers->AddVector3Label({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f}, 0.1f, 0xFFFFFFFFu);
    helpers->AddIntLabel(-42, {0.0f, 0.0f}, 0.1f, 0xFFFFFFFFu);
    helpers->AddIntLabel2(7, {0.0f, 0.0f}, 0.1f, 0xFFFFFFFFu);
    const std::vector<RecordedCall> texts = FlushTexts();
    // In the order of queuing. Floats show two decimals, so 3.14159 becomes 3.14, and integers
    // keep their sign.
    const std::vector<std::string> expected = {"abc", "3.14", "[1.00,2.00]", "[1.00,2.00,3.00]", "-42", "7"};
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].text, expected[i]);
    // The rectangle (x - 1, y - h) to (x + 1, y + h), the whole of it high, in the record's colour.
    const f32 box[] = {-0.5f, 0.15f, 1.5f, 0.35f};
    // For the text at (0.5, 0.25) with half-height 0.1: x runs from 0.5 - 1 to 0.5 + 1, y from
    // 0.25 - 0.1 to 0.25 + 0.1.
    for (u32 i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(texts[0].values[i], box[i]) << i;
    // The text height is a fraction of the rectangle: the whole of it.
    EXPECT_FLOAT_EQ(texts[0].values[5], 1.0f);
    EXPECT_EQ(texts[0].colors[0], 0x112233FFu);
    // Each of the six texts opens and closes its own 2D block.
    EXPECT_EQ(recorder->Count(kGFXCallBegin2D), 6u);
    EXPECT_EQ(recorder->Count(kGFXCallEnd2D), 6u);
}

TEST_F(RendererHelpersPrimitivesTest, RectanglesAreFilledQuadsInTheOverlay)
{
    helpers->AddRect({-0.5f, -0.25f}, {0.5f, 0.75f}, 0x80808040u);
    Flush();
    const std::vector<RecordedCall> quads = recorder->Of(kGFXCallDraw2DQuad);
    ASSERT_EQ(quads.size(), 1u);
    // The first four numbers are the two corners just as they were queued, with no scaling on the
    // way.
    const f32 expected[] = {-0.5f, -0.25f, 0.5f, 0.75f, 0.0f, 1.0f};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(quads[0].values[i], expected[i]) << i;
    EXPECT_EQ(quads[0].colors[0], 0x80808040u);
    // Begin2D, the quad, End2D.
    std::vector<u32> order;
    // Other calls may be recorded around these three, so only the kinds whose order matters are
    // kept.
    for (const RecordedCall &call : recorder->calls)
        if (call.kind == kGFXCallBegin2D || call.kind == kGFXCallDraw2DQuad || call.kind == kGFXCallEnd2D)
            order.push_back(call.kind);
    EXPECT_EQ(order, (std::vector<u32>{kGFXCallBegin2D, kGFXCallDraw2DQuad, kGFXCallEnd2D}));
}

TEST_F(RendererHelpersPrimitivesTest, TheFlushEmptiesBothQueuesAndUnknownKindsDrawNothing)
{
    helpers->AddLine({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0xFFFFFFFFu);
    helpers->AddText("x", {0.0f, 0.0f}, 0.1f, 0xFFFFFFFFu);
    // The triangle is accepted into the queue like any other record; it is the drawing that has no
    // case for it.
    helpers->AddTriangle({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0xFFFFFFFFu);
    Flush();
    EXPECT_EQ(recorder->DrawCount(), 2u) << "the line and the text; the triangle draws nothing";
    EXPECT_EQ(helpers->primitives.count, 0u);
    EXPECT_EQ(helpers->overlayPrimitives.count, 0u);
    // With both queues empty a flush makes no device call at all, not even a change of state.
    Flush();
    EXPECT_TRUE(recorder->calls.empty());
    // A known kind without a drawing, the count that ends the list of kinds, and a number far
    // outside it. They go straight to DrawPrimitive, past the queues.
    for (u32 kind : {u32(kHelperPrimitiveTriangle), u32(kHelperPrimitiveKindCount), 1000u})
    {
        // The alpha of 0x80 matters: an opacity set and not put back would read 128 below instead
        // of 255.
        HelperPrimitive record = Expected(kind, 0xFF00FF80u);
        recorder->Clear();
        helpers->DrawPrimitive(record);
        EXPECT_EQ(recorder->DrawCount(), 0u) << kind;
        EXPECT_EQ(helpers->materials[kHelperMaterialPrimitive]->opacity, 255) << kind;
    }
}

// Both queues grow by doubling, so a frame that queues many records reserves a few times their
// size in all, not a block per thousand records each copying all the ones before.
TEST_F(RendererHelpersPrimitivesTest, QueuesGrowByDoubling)
{
    const u32 records = 100000;
    for (Array<HelperPrimitive> *queue : {&helpers->primitives, &helpers->overlayPrimitives})
    {
        queue->Clear(true);
        Memory::TrackRequestedBytes(true);
        for (u32 i = 0; i < records; ++i)
        {
            // Picks an enqueue that feeds the queue under test: lines go to the world queue,
            // integer labels to the overlay.
            if (queue == &helpers->primitives)
                helpers->AddLine({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0xFFFFFFFFu);
            else
                helpers->AddIntLabel(s32(i), {0.0f, 0.0f}, 0.1f, 0xFFFFFFFFu);
        }
        // Read while tracking is still on, so the sum covers just the enqueues of this loop.
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        EXPECT_EQ(queue->count, records);
        // Doubling ends below twice the count, and all the blocks together stay below twice the
        // last one, hence 4. From one record up to 131072 the sum is 262143, under the 400000
        // allowed; growing by 1000 at a time would request 5050000.
        EXPECT_LE(requested, 4u * records * sizeof(HelperPrimitive));
        queue->Clear(true);
    }
}

TEST_F(RendererHelpersPrimitivesTest, AMissingHelperMeshOrMaterialDrawsNothing)
{
    // The helpers' reference is given up before the slot is nulled, so the mesh is not leaked.
    helpers->meshes[kHelperMeshSphere]->Release();
    helpers->meshes[kHelperMeshSphere] = nullptr;
    helpers->AddSphere({0.0f, 0.0f, 0.0f}, 1.0f, 0xFFFFFFFFu);
    helpers->AddBox({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu);
    // The missing sphere costs only its own draw; the box queued after it is still drawn.
    EXPECT_EQ(Flush().size(), 1u);
    helpers->materials[kHelperMaterialPrimitive]->Release();
    helpers->materials[kHelperMaterialPrimitive] = nullptr;
    // The cube is still there, so it is the missing material alone that stops this box. The
    // rectangle stops with it.
    helpers->AddBox({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu);
    helpers->AddRect({0.0f, 0.0f}, {1.0f, 1.0f}, 0xFFFFFFFFu);
    Flush();
    EXPECT_EQ(recorder->DrawCount(), 0u);
    EXPECT_EQ(recorder->Count(kGFXCallSetMaterial), 0u);
}

TEST_F(RendererHelpersPrimitivesTest, ASpherePrimitiveShowsItsColourOnTheHeadlessDevice)
{
    Matrix44 view;
    view.SetIdentity();
    // Puts the world's origin 5 units in front of a view that looks along -Z, between the near
    // plane at 0.1 and the far plane at 10.
    view.m[14] = -5.0f;
    device->SetViewProjection(view, nullptr);
    // The frame spans -1 to 1 both ways, so the sphere of radius 0.5 covers the middle pixel and
    // stays well clear of the corners.
    device->projectionMatrix.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, 0.1f, 10.0f, false);
    device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
    helpers->AddSphere({0.0f, 0.0f, 0.0f}, 0.5f, 0xFF0000FFu);
    helpers->FlushPrimitives();
    const std::vector<u8> centre = Pixel(kSize / 2, kSize / 2);
    // The bounds are wide so that rounding and shading do not matter, only that the pixel is
    // plainly red.
    EXPECT_GT(centre[0], 200) << "red";
    EXPECT_LT(centre[1], 40);
    EXPECT_LT(centre[2], 40);
    // Outside the radius the clear colour stays.
    const std::vector<u8> corner = Pixel(2, 2);
    EXPECT_LT(corner[0], 10);
}
