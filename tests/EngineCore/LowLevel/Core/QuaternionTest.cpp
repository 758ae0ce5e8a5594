/*
 * Pins down the conventions and edge cases of the quaternion code: the sense of rotation, the
 * order of composition, and the conversions from and to axis and angle, axes, Euler angles and
 * yaw, pitch and roll. The conversion tests compare a forward result with a reference matrix, then
 * convert back and compare either the rotation or the angles. Two tests read what is logged,
 * through a callback that fills lists shared by the file. The last ones check interpolation and
 * the raw product, the latter against a matrix composition worked out independently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "MathReferenceData.h"
#include "MathTestHelpers.h"

namespace
{
// Reads nine floats as three axes in a row, elements 0-2, 3-5 and 6-8, so that a reference matrix
// can be fed straight into the reverse conversions.
Quaternion FromColumns(const f32 *columns)
{
    Quaternion q;
    q.SetFromAxes(VectorFrom(columns), VectorFrom(columns + 3), VectorFrom(columns + 6));
    return q;
}
} // namespace

TEST(Quaternion, RotationConventionTurnsXTowardsZAboutY)
{
    Quaternion q;
    // A quarter turn about Y takes X to +Z and Z to -X, the opposite of the usual right-handed
    // sense, which would take X to -Z. A change of sign here would turn around every rotation
    // built from an axis and an angle.
    q.SetFromAxisAngle({0, 1, 0}, kPi / 2);
    const Matrix44 m = RotationMatrix(q);
    ExpectVectorNear(m.TransformPoint({1, 0, 0}), {0, 0, 1});
    ExpectVectorNear(m.TransformPoint({0, 0, 1}), {-1, 0, 0});
    ExpectVectorNear(q.ApplyRotation({1, 0, 0}), {0, 0, 1});
    // RotateVector turns the other way, R(q)ᵀ·v.
    ExpectVectorNear(q.RotateVector({1, 0, 0}), {0, 0, -1});
    ExpectVectorNear(q.ApplyInverseRotation({0, 0, 1}), {1, 0, 0});

    // Rotating by a then by b is a·b, and R(a·b) = R(b)·R(a).
    Quaternion a, b;
    a.SetFromAxisAngle({1, 0, 0}, 0.8f);
    b.SetFromAxisAngle({0.2f, 1, 0.5f}, -1.3f);
    Matrix44 expected;
    expected.Multiply(RotationMatrix(b), RotationMatrix(a));
    ExpectMatrixNear(RotationMatrix(a * b), expected.m, 1e-5f);
    const Vector3 v = {0.3f, -2, 1};
    ExpectVectorNear((a * b).ApplyRotation(v), b.ApplyRotation(a.ApplyRotation(v)));
}

TEST(Quaternion, AxisAngleMatchesRodrigues)
{
    for (const AxisAngleCase &c : kAxisAngleCases)
    {
        Quaternion q;
        q.SetFromAxisAngle(VectorFrom(c.axis), c.angle);
        EXPECT_NEAR(q.GetSquaredLength(), 1.0f, 1e-5f);
        ExpectRotationNear(RotationMatrix(q), c.rotation);

        Vector3 axis = {0, 0, 0};
        f32 angle = 0;
        ASSERT_TRUE(q.ToAxisAngle(axis, angle));
        Quaternion back;
        // Axis and angle may both come back negated, which is the same rotation, so the check goes
        // through a rebuilt quaternion and not through the two values.
        back.SetFromAxisAngle(axis, angle);
        ExpectSameRotation(back, q);
    }
}

TEST(Quaternion, AxisAngleEdgeCases)
{
    Quaternion q;
    // The squared length of this axis is 1e-7, which counts as no axis and gives the identity
    // despite the angle of 1. If it were normalised instead, x would be sin(0.5) = 0.479.
    q.SetFromAxisAngle({std::sqrt(1e-7f), 0, 0}, 1.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);

    Quaternion longAxis, unitAxis;
    // The axis is normalised first: used as it stands, a length of 2 would give z = 2·sin(0.45) =
    // 0.87 instead of 0.435.
    longAxis.SetFromAxisAngle({0, 0, 2}, 0.9f);
    unitAxis.SetFromAxisAngle({0, 0, 1}, 0.9f);
    EXPECT_FLOAT_EQ(longAxis.z, unitAxis.z);
    EXPECT_FLOAT_EQ(longAxis.w, unitAxis.w);

    // The identity has no axis of its own. The call returns false and sets the angle to 0, but
    // leaves a non-zero axis as the caller passed it, even one that is not of unit length; a zero
    // axis is replaced by Y.
    Vector3 axis = {3, 0, 0};
    f32 angle = 5;
    EXPECT_FALSE((Quaternion{0, 0, 0, 1}).ToAxisAngle(axis, angle));
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, (Vector3{3, 0, 0}));
    axis = {0, 0, 0};
    EXPECT_FALSE((Quaternion{0, 0, 0, 1}).ToAxisAngle(axis, angle));
    EXPECT_EQ(axis, (Vector3{0, 1, 0}));
}

TEST(Quaternion, SetFromAxesRecoversTheQuaternionForEveryTraceBranch)
{
    // Angles near π give negative traces and exercise each largest-diagonal branch.
    const struct
    {
        // The trace is 1 + 2·cos(angle): about 2.76 for 0.5, but -0.98 for 3.0. With a negative
        // trace the dominant component of the axis decides which diagonal is largest, here X, Y
        // and Z in turn. {1, 1, 1} at π is a tie, with all three diagonals at -1/3.
        Vector3 axis;
        f32 angle;
    } cases[] = {{{1, 2, 3}, 0.5f},         {{1, 0.1f, 0.1f}, 3.0f}, {{0.1f, 1, 0.2f}, 3.1f},
                 {{0.1f, -0.2f, 1}, -3.0f}, {{1, 1, 1}, kPi},        {{0, 1, 0}, kPi}};
    for (const auto &c : cases)
    {
        Quaternion q, back;
        q.SetFromAxisAngle(c.axis, c.angle);
        Vector3 x, y, z;
        q.GetRotationColumns(x, y, z);
        back.SetFromAxes(x, y, z);
        ExpectSameRotation(back, q);
    }
}

TEST(Quaternion, EulerAnglesMatchNumpyBothWays)
{
    for (const EulerCase &c : kEulerCases)
    {
        Quaternion q;
        q.SetFromEulerAngles(c.angles[0], c.angles[1], c.angles[2]);
        ExpectRotationNear(RotationMatrix(q), c.rotation);

        Vector3 angles;
        // Starts from the reference matrix and not from q, so an error in the forward conversion
        // cannot be cancelled by the same error in the reverse one.
        ASSERT_TRUE(FromColumns(c.rotation).ToEulerAngles(angles));
        // x and y are unique in (-π, π]; π and -π are the same angle.
        Quaternion back;
        back.SetFromEulerAngles(angles.x, angles.y, angles.z);
        ExpectSameRotation(back, q, 1e-4f);
        EXPECT_NEAR(angles.z, c.angles[2], 1e-4f);
        // Near ±π the x angle may return with the other sign, so x and y are not compared there;
        // the rotation check above still covers the case.
        if (std::fabs(std::fabs(c.angles[0]) - kPi) > 1e-3f)
        {
            EXPECT_NEAR(angles.x, c.angles[0], 1e-4f);
            EXPECT_NEAR(angles.y, c.angles[1], 1e-4f);
        }
    }
}

TEST(Quaternion, EulerAnglesAtThePoles)
{
    // x = y = 1, z = 0: t = xy = 0.4995·n when w² = 0.001/0.4995.
    const Quaternion q = {1, 1, 0, std::sqrt(0.001f / 0.4995f)};
    // Makes sure that the input reaches the pole case. The quaternion is not of unit length, so
    // the limit is scaled: n is about 2.002, and 1 / 2.002 = 0.4995 lies above 0.499.
    ASSERT_GT(q.x * q.y + q.z * q.w, 0.499f * q.GetSquaredLength());
    Vector3 angles;
    q.ToEulerAngles(angles);
    // At the pole the x and y angles turn about the same line and only their combination is
    // defined. x is set to 0 and y carries the whole turn, here 2·atan2(1, 0.0447), about 3.05.
    EXPECT_EQ(angles.x, 0.0f);
    EXPECT_FLOAT_EQ(angles.z, kPi / 2);
    EXPECT_FLOAT_EQ(angles.y, 2 * std::atan2(q.x, q.w));

    const Quaternion south = {1, -1, 0, q.w};
    south.ToEulerAngles(angles);
    EXPECT_EQ(angles.x, 0.0f);
    EXPECT_FLOAT_EQ(angles.z, -kPi / 2);
}

TEST(Quaternion, YawPitchRollMatchesNumpyBothWays)
{
    for (const YawPitchRollCase &c : kYawPitchRollCases)
    {
        Quaternion q;
        q.SetFromYawPitchRoll(c.angles[0], c.angles[1], c.angles[2]);
        ExpectRotationNear(RotationMatrix(q), c.rotation);

        f32 yaw, pitch, roll;
        ASSERT_TRUE(FromColumns(c.rotation).ToYawPitchRoll(yaw, pitch, roll));
        // The angles are compared directly, so a row added to the table needs angles that the
        // reverse conversion returns as they went in.
        EXPECT_NEAR(yaw, c.angles[0], 1e-3f);
        EXPECT_NEAR(pitch, c.angles[1], 1e-3f);
        EXPECT_NEAR(roll, c.angles[2], 1e-3f);
    }
}

TEST(Quaternion, YawPitchRollEdgeCases)
{
    Quaternion yawOnly, euler;
    yawOnly.SetFromYawPitchRoll(0.8f, 0, 0);
    euler.SetFromEulerAngles(0, 0.8f, 0);
    EXPECT_FLOAT_EQ(yawOnly.y, euler.y);
    EXPECT_FLOAT_EQ(yawOnly.w, euler.w);

    // So small a pitch is dropped altogether, which is why the comparison is exact: kept, it would
    // leave an x of about 4.6e-8 in size.
    Quaternion tinyPitch;
    tinyPitch.SetFromYawPitchRoll(0.8f, 1e-7f, 0);
    EXPECT_EQ(tinyPitch.x, yawOnly.x);
    EXPECT_EQ(tinyPitch.y, yawOnly.y);
    EXPECT_EQ(tinyPitch.w, yawOnly.w);

    // A half turn about X points the up axis downwards: all three are 0.
    Quaternion flipped;
    flipped.SetFromAxisAngle({1, 0, 0}, kPi);
    // Start at 1 so that the zeros below must have been written by the call.
    f32 yaw = 1, pitch = 1, roll = 1;
    EXPECT_TRUE(flipped.ToYawPitchRoll(yaw, pitch, roll));
    EXPECT_EQ(yaw, 0.0f);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(roll, 0.0f);

    // Straight up: the rounding of Z'.y above 1 must not give NaN.
    Quaternion up;
    up.SetFromYawPitchRoll(0.3f, kPi / 2, 0);
    up.ToYawPitchRoll(yaw, pitch, roll);
    EXPECT_FALSE(std::isnan(pitch));
    EXPECT_FALSE(std::isnan(roll));
}

namespace
{
// Kept at file level because the callback is a plain function that receives only the channel and
// the text.
std::vector<std::string> loggedLines;
std::vector<u32> loggedChannels;

void CaptureMessage(u32 channel, const char *text)
{
    loggedChannels.push_back(channel);
    loggedLines.push_back(text);
}

// Collects the log messages written during its lifetime.
struct MessageCapture
{
    // Clears the lists at the start, not at the end. The destructor removes the callback without
    // restoring an earlier one, so two captures must not overlap.
    MessageCapture()
    {
        loggedLines.clear();
        loggedChannels.clear();
        Log::SetMessageCallback(CaptureMessage);
    }
    ~MessageCapture() { Log::SetMessageCallback(nullptr); }
};
} // namespace

TEST(Quaternion, PrintLogsTheFourComponents)
{
    MessageCapture capture;
    (Quaternion{0.5f, -1, 0, 1e30f}).Print();
    ASSERT_EQ(loggedLines.size(), 1u);
    EXPECT_EQ(loggedChannels[0], 0u);
    // The 64-byte buffer cuts the 31-digit last component.
    EXPECT_EQ(loggedLines[0].substr(0, 28), "0.500000 -1.000000 0.000000 ");
    // The full text would need at least 28 + 31 + 7 = 66 characters; 63 and the NUL fill the
    // buffer.
    EXPECT_EQ(loggedLines[0].size(), 63u);
}

TEST(Quaternion, EulerRoundTripDiagnosticCountsAndLogsItsErrors)
{
    MessageCapture capture;
    const u32 errors = Quaternion::CheckEulerAngleRoundTrips();
    // One line for each error and a closing summary. Asserted, because the loop below indexes both
    // lists up to the error count.
    ASSERT_EQ(loggedLines.size(), errors + 1);
    // Angles past ±90° about Z come back as another triple for the same rotation.
    EXPECT_GT(errors, 0u);
    EXPECT_EQ(loggedLines.back(), "Errors : " + std::to_string(errors) + "/139968 ");
    for (u32 i = 0; i < errors; ++i)
    {
        EXPECT_EQ(loggedChannels[i], 1u);
        const std::string prefix = loggedLines[i].substr(0, 10);
        EXPECT_TRUE(prefix == "X Error : " || prefix == "Y Error : " || prefix == "Z Error : ")
            << loggedLines[i];
    }
}

TEST(Quaternion, MathSlerpFollowsTheShorterArc)
{
    Quaternion a, b, half;
    a.SetFromAxisAngle({0, 1, 0}, 0.0f);
    b.SetFromAxisAngle({0, 1, 0}, kPi / 2);
    half.SetFromAxisAngle({0, 1, 0}, kPi / 4);
    const Quaternion negatedB = -b;
    struct Case
    {
        const char *name;
        Quaternion from, to;
        f32 t;
        Quaternion expected;
    };
    // The dot product of a and b is cos(π/4) = 0.707, that of a and -b is -0.707, and the negative
    // sign is what calls for flipping an end. With equal ends the angle between them is 0, and
    // spherical weights would divide by its sine.
    const Case cases[] = {
        {"start", a, b, 0.0f, a},
        {"end", a, b, 1.0f, b},
        {"halfway keeps unit length", a, b, 0.5f, half},
        // -b is the same rotation: the far way round is not taken, and the result is b's sign.
        {"negated end", a, negatedB, 0.5f, half},
        {"negated end reached", a, negatedB, 1.0f, b},
        // Within 1e-6 of each other the two are mixed linearly.
        {"equal ends", b, b, 0.3f, b},
    };
    for (const Case &c : cases)
    {
        const Quaternion q = Math::Slerp(c.from, c.to, c.t);
        // Compared by component, since the sign of the result matters here and a comparison of
        // rotations would not see it.
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(q.y, c.expected.y, 1e-6f) << c.name;
        EXPECT_NEAR(q.z, c.expected.z, 1e-6f) << c.name;
        EXPECT_NEAR(q.w, c.expected.w, 1e-6f) << c.name;
    }
}

// The product against an independent composition: the textbook rotation matrix H(q), which
// turns v into q·v·conj(q), of b·a is H(b)·H(a), checked for pseudo-random unit quaternions.
TEST(Quaternion, MultiplyPutsTheSecondFactorOnTheLeft)
{
    // This matrix turns the opposite way to RotationMatrix: for a quarter turn about Y, y = w =
    // 0.7071 and m[2][0] = -1, so X goes to -Z. Double precision leaves the tolerance to the
    // rounding of the float product.
    const auto textbook = [](const Quaternion &q, double m[3][3])
    {
        const double x = q.x, y = q.y, z = q.z, w = q.w;
        const double rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                   {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                                   {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = rows[r][c];
    };
    u32 seed = 12345;
    const auto next = [&seed]()
    {
        // Unsigned overflow wraps, which the generator relies on; the fixed seed repeats the same
        // factors in each run.
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones, and keeps 24, which a float holds exactly.
        // The result lies in [-1, 1).
        return f32(seed >> 8) / f32(1u << 24) * 2.0f - 1.0f;
    };
    const auto unit = [&next]()
    {
        Quaternion q = {next(), next(), next(), next()};
        const f32 length = std::sqrt(q.GetSquaredLength());
        return Quaternion{q.x / length, q.y / length, q.z / length, q.w / length};
    };
    for (int i = 0; i < 64; ++i)
    {
        const Quaternion a = unit(), b = unit();
        Quaternion out;
        EXPECT_EQ(&QuaternionMultiply(out, a, b), &out);
        double ma[3][3], mb[3][3], mo[3][3];
        textbook(a, ma);
        textbook(b, mb);
        textbook(out, mo);
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
            {
                const double composed = mb[r][0] * ma[0][c] + mb[r][1] * ma[1][c] + mb[r][2] * ma[2][c];
                EXPECT_NEAR(mo[r][c], composed, 1e-5) << i << " " << r << c;
            }
        }
        // The same written into either factor.
        Quaternion intoA = a, intoB = b;
        // The output may be one of the factors, so no component may be stored while another still
        // needs the old value.
        QuaternionMultiply(intoA, intoA, b);
        QuaternionMultiply(intoB, a, intoB);
        EXPECT_EQ(intoA.x, out.x);
        EXPECT_EQ(intoA.w, out.w);
        EXPECT_EQ(intoB.y, out.y);
        EXPECT_EQ(intoB.z, out.z);
    }
    // The identity changes nothing, and each component is the product's own formula.
    const Quaternion a = {0.1f, 0.2f, 0.3f, 0.9f}, b = {-0.4f, 0.5f, 0.6f, 0.2f};
    Quaternion out;
    QuaternionMultiply(out, a, b);
    // With these numbers x = 0.02 - 0.36 + 0.15 - 0.12 = -0.31. Swapping the factors flips the
    // last two terms and gives -0.37, so the formula also fixes the order.
    EXPECT_FLOAT_EQ(out.x, b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y);
    EXPECT_FLOAT_EQ(out.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x);
    EXPECT_FLOAT_EQ(out.z, b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w);
    EXPECT_FLOAT_EQ(out.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z);
    QuaternionMultiply(out, a, {0, 0, 0, 1});
    EXPECT_EQ(out.x, a.x);
    EXPECT_EQ(out.w, a.w);
}
