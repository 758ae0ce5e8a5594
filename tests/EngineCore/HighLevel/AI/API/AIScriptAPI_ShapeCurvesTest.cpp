// The script package "shape": curves added (the shape made when missing) and removed, their
// points and colours, evaluation along the length with the colour blended, and the object
// bounds that point edits flag.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/AI/API/ShapeScriptFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"

namespace
{
// Runs Lua snippets against a fixture object and checks both the text they trace and the C++ state
// they leave. The expected strings join the values of one trace call with spaces and separate
// calls with bars, so one string covers a whole sequence. Snippets within a test build on the
// curves left by earlier ones, so their order matters. ClearBounds drops a bounds flag left by
// earlier edits and has to run before the edit whose effect BoundsDirty is to show.
class AIScriptAPI_ShapeCurvesTest : public ShapeScriptFixture
{
  protected:
    // Runs the code with b naming the object that had no shape.
    std::string OnBare(const std::string &code) { return RunOne("local b = tagged ( 'bare' ) " + code); }
    bool BoundsDirty() const { return (bare->state & Object::kStateBoundsDirty) != 0; }
    void ClearBounds() { bare->state &= ~Object::kStateBoundsDirty; }
};
} // namespace

TEST_F(AIScriptAPI_ShapeCurvesTest, CurvesAddedAndRemoved)
{
    EXPECT_EQ(
        OnBare("trace ( shape.addCurve ( b, shape.kCurveTypeBezier ) ) trace ( shape.getCurveCount ( b ), "
               "shape.getCurveStartColor ( b, 0 ) )"),
        "true | 1 1 1 1");
    ObjectShapeAttributes *shape = Shape(bare);
    ASSERT_NE(shape, nullptr);
    // A shape made to hold a curve has no mesh, so its mesh instance is null.
    EXPECT_EQ(shape->GetMeshInstance(), nullptr);
    EXPECT_EQ(shape->GetCurve(0)->curve.GetType(), kCurveTypeBezier);
    EXPECT_EQ(shape->GetCurve(0)->GetStartColor(), 0xFFFFFFFFu);
    // The type is kept in 8 bits: 7 is stored as given, while 256 (0x100) becomes 0.
    OnBare("shape.addCurve ( b, 7 ) shape.addCurve ( b, 256 )");
    ASSERT_EQ(shape->GetCurveCount(), 3u);
    EXPECT_EQ(shape->GetCurve(1)->curve.GetType(), 7);
    EXPECT_EQ(shape->GetCurve(2)->curve.GetType(), 0);

    // The later curves move down; whole curves flag no bounds.
    ClearBounds();
    // The types are Bezier, 7 and 0 before this. Removing index 0 leaves 7 and 0; index 5 is past
    // the end and is ignored, hence 2.
    EXPECT_EQ(
        OnBare("shape.removeCurve ( b, 0 ) shape.removeCurve ( b, 5 ) trace ( shape.getCurveCount ( b ) )"),
        "2");
    EXPECT_EQ(shape->GetCurve(0)->curve.GetType(), 7);
    EXPECT_FALSE(BoundsDirty());
    // The first zero is the count; the other seven are the position, colour and opacity read from
    // a curve that is no longer there.
    EXPECT_EQ(OnBare("shape.removeCurve ( b, 0 ) shape.removeCurve ( b, 0 ) "
                     "trace ( shape.getCurveCount ( b ), shape.evaluateCurve ( b, 0, 0.5 ) )"),
              "0 0 0 0 0 0 0 0");
    // Removing the last curve leaves kFlagCurves set, so the flag alone does not prove that a
    // curve exists.
    EXPECT_NE(shape->flags & ObjectShapeAttributes::kFlagCurves, 0);
    EXPECT_EQ(RunOne("trace ( shape.addCurve ( this.getUser ( ), 0 ), shape.addCurve ( nil, 0 ) )"),
              "false false");
}

TEST_F(AIScriptAPI_ShapeCurvesTest, PointsFlagTheBounds)
{
    OnBare("shape.addCurve ( b, 0 )");
    // The cases share curve 0 and must run in this order. Moving point 1 from (10, 0, 0) to (0, 4,
    // 0) cuts the length from 10 to 4. Index 2 is then one past the end and changes nothing.
    // Adding a third point and removing the first makes (0, 4, 0) point 0.
    const struct
    {
        const char *code;
        const char *traced;
        bool flags;
    } cases[] = {
        {"shape.addCurvePoint ( b, 0, 0, 0, 0 ) shape.addCurvePoint ( b, 0, 10, 0, 0 ) "
         "trace ( shape.getCurvePointCount ( b, 0 ), shape.getCurveLength ( b, 0 ), shape.getCurvePoint ( b, "
         "0, 1 ) )",
         "2 10 10 0 0", true},
        {"shape.setCurvePoint ( b, 0, 1, 0, 4, 0 ) trace ( shape.getCurveLength ( b, 0 ), "
         "shape.getCurvePoint ( b, 0, 1 ) )",
         "4 0 4 0", true},
        {"shape.setCurvePoint ( b, 0, 2, 9, 9, 9 ) trace ( shape.getCurvePointCount ( b, 0 ), "
         "shape.getCurvePointCount ( b, 1 ), shape.getCurvePoint ( b, 0, 99 ) )",
         "2 0 0 0 0", false},
        {"shape.addCurvePoint ( b, 0, 1, 1, 1 ) shape.removeCurvePoint ( b, 0, 0 ) "
         "trace ( shape.getCurvePointCount ( b, 0 ), shape.getCurvePoint ( b, 0, 0 ) )",
         "2 0 4 0", true},
        {"shape.addCurvePoint ( b, 1, 1, 1, 1 ) trace ( shape.getCurveCount ( b ) )", "1", false},
    };
    for (const auto &c : cases)
    {
        ClearBounds();
        EXPECT_EQ(OnBare(c.code), c.traced) << c.code;
        EXPECT_EQ(BoundsDirty(), c.flags) << c.code;
    }
}

TEST_F(AIScriptAPI_ShapeCurvesTest, ColoursAndEvaluation)
{
    OnBare("shape.addCurve ( b, 0 ) shape.addCurvePoint ( b, 0, 0, 0, 0 ) shape.addCurvePoint ( b, 0, 10, 0, "
           "0 ) "
           "shape.setCurveEndColor ( b, 0, 0, 0, 0 ) shape.setCurveEndOpacity ( b, 0, 0 )");
    ClearBounds();
    // The position along the curve is clamped to 0..1 and NaN counts as 0. At 0.5 the white start
    // and the zero end blend to 0.5 in all four channels.
    EXPECT_EQ(OnBare("trace ( shape.evaluateCurve ( b, 0, 2 ) ) trace ( shape.evaluateCurve ( b, 0, 0.5 ) ) "
                     "trace ( shape.evaluateCurve ( b, 0, 0/0 ) )"),
              "10 0 0 0 0 0 0 | 5 0 0 0.5 0.5 0.5 0.5 | 0 0 0 1 1 1 1");
    EXPECT_FALSE(BoundsDirty());

    // Opacity and colour bytes apart: each keeps the other.
    EXPECT_EQ(OnBare("shape.setCurveStartOpacity ( b, 0, 0 ) trace ( shape.getCurveStartColor ( b, 0 ) ) "
                     "trace ( shape.evaluateCurve ( b, 0, 0 ) )"),
              "1 1 1 | 0 0 0 1 1 1 0");
    // Channels are clamped and cut to bytes: 0.5 x 255 = 127.5 gives 127, read back as 127 / 255 =
    // 0.498039. The opacity is the lowest byte, so the start keeps its 0 there.
    EXPECT_EQ(OnBare("shape.setCurveStartColor ( b, 0, 0.5, 2, -1 ) shape.setCurveEndOpacity ( b, 0, 0.5 ) "
                     "trace ( shape.getCurveStartColor ( b, 0 ) ) trace ( shape.getCurveEndColor ( b, 0 ) )"),
              "0.498039 1 0 | 0 0 0");
    const ObjectShapeCurve *curve = Shape(bare)->GetCurve(0);
    EXPECT_EQ(curve->GetStartColor(), 0x7FFF0000u);
    EXPECT_EQ(curve->GetEndColor(), 0x0000007Fu);
    EXPECT_FALSE(BoundsDirty());
}
