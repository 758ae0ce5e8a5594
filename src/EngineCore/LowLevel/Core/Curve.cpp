// Curve evaluation by segment basis functions and the arc-length cache behind evaluation by
// length.
#include "EngineCore/LowLevel/Core/Curve.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"

// Evaluates a curve by turning a position in [0, 1] into a global parameter from 0 to n - 1, whose
// whole part picks a segment (for Bezier, a group of three) and whose rest runs along it.
// Evaluation by length first maps the position through arc lengths cached in the points.
// ComputeLengths builds that cache by calling Evaluate with byLength false, so the two never
// recurse. Point edits clear the valid flag, and a later query that needs lengths rebuilds them;
// such a query therefore writes to the curve.
CurvePoint &CurvePoint::operator=(const CurvePoint &other)
{
    position = other.position;
    lengthFromStart = other.lengthFromStart;
    sampleLengths.Copy(other.sampleLengths);
    return *this;
}

Curve::Curve() : m_type(kCurveTypePolyLine), m_flags(0), m_ownerValue(0), m_bounds{} {}

Curve::Curve(const Curve &other) : Curve()
{
    *this = other;
}

Curve &Curve::operator=(const Curve &other)
{
    if (&other == this)
        return *this;
    m_type = other.m_type;
    m_flags = other.m_flags;
    m_ownerValue = other.m_ownerValue;
    m_bounds = other.m_bounds;
    m_points.Copy(other.m_points);
    // A point left out for lack of memory makes the copied lengths meaningless.
    if (m_points.count != other.m_points.count)
    {
        m_flags &= (u8)~kFlagLengthsValid;
        // The bounds copied from the other curve still cover the points that were left out.
        UpdateBounds();
    }
    return *this;
}

bool Curve::AddPoint(const Vector3 &position)
{
    const u32 index = m_points.AddEmpty(true);
    if (index == kNoIndex)
        return false;
    m_points.items[index].position = position;
    if (index == 0)
    {
        // The first point replaces the box instead of growing it; otherwise whatever box the empty
        // curve held would stay included.
        m_bounds.min = m_bounds.max = position;
    }
    else
    {
        // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does not
        // wipe out a valid bound.
        m_bounds.min = {std::fmin(m_bounds.min.x, position.x), std::fmin(m_bounds.min.y, position.y),
                        std::fmin(m_bounds.min.z, position.z)};
        m_bounds.max = {std::fmax(m_bounds.max.x, position.x), std::fmax(m_bounds.max.y, position.y),
                        std::fmax(m_bounds.max.z, position.z)};
    }
    m_flags &= (u8)~kFlagLengthsValid;
    return true;
}

void Curve::SetPoint(u32 index, const Vector3 &position)
{
    if (index >= m_points.count)
        return;
    m_points.items[index].position = position;
    // A full pass is needed because moving a point inwards can shrink the box, which growing it as
    // AddPoint does cannot express.
    UpdateBounds();
    m_flags &= (u8)~kFlagLengthsValid;
}

void Curve::RemovePoint(u32 index)
{
    m_points.RemoveAt(index); // frees the point's samples; nothing for an index past the end
    UpdateBounds();
    m_flags &= (u8)~kFlagLengthsValid;
}

// The box covers the points, not the evaluated curve. A Catmull-Rom segment can leave it:
// neighbours 0, 1, 1, 0 give 1.125 at its middle.
void Curve::UpdateBounds()
{
    if (m_points.count == 0)
    {
        m_bounds = BoundingBox{};
        return;
    }
    m_bounds.min = m_bounds.max = m_points.items[0].position;
    for (u32 i = 1; i < m_points.count; ++i)
    {
        const Vector3 &p = m_points.items[i].position;
        m_bounds.min = {std::fmin(m_bounds.min.x, p.x), std::fmin(m_bounds.min.y, p.y),
                        std::fmin(m_bounds.min.z, p.z)};
        m_bounds.max = {std::fmax(m_bounds.max.x, p.x), std::fmax(m_bounds.max.y, p.y),
                        std::fmax(m_bounds.max.z, p.z)};
    }
}

// SetType accepts any byte; a value not listed here is measured as a poly-line, which matches the
// default branch of EvaluateAt.
static bool IsSmooth(u8 type)
{
    return type == kCurveTypeBSpline || type == kCurveTypeBezier || type == kCurveTypeCatmullRom;
}

// Works front to back, since each segment's samples and end length build on the lengthFromStart of
// its first point. Smooth segments are measured as a sum of chords, an approximation of the true
// arc.
void Curve::ComputeLengths()
{
    m_flags &= (u8)~kFlagLengthsValid;
    const u32 n = m_points.count;
    if (n < 2)
    {
        m_flags |= kFlagLengthsValid;
        return;
    }
    CurvePoint *points = m_points.items;
    points[0].lengthFromStart = 0.0f;
    points[0].sampleLengths.Clear(false);
    const bool smooth = IsSmooth(m_type);
    const f32 steps = (f32)CurvePoint::kSegmentSamples;
    for (u32 i = 0; i + 1 < n; ++i)
    {
        // Clearing the next point here also empties the last point, which starts no segment, and
        // drops samples left from a smooth type after a change to poly-line.
        points[i + 1].sampleLengths.Clear(false);
        f32 segmentLength = 0.0f;
        if (!smooth)
        {
            segmentLength = (points[i + 1].position - points[i].position).GetLength();
        }
        else
        {
            // 31 chords along the segment; each running total is one sample.
            Vector3 previous = Evaluate((f32)i / (f32)(n - 1), false);
            for (u32 j = 1; j <= CurvePoint::kSegmentSamples; ++j)
            {
                // Evaluate takes a fraction of the whole curve, hence the division by n - 1. With
                // 4 points, i = 1 and j = 31 give (1 + 1) / 3, the end of segment 1.
                const Vector3 current = Evaluate(((f32)i + (f32)j / steps) / (f32)(n - 1), false);
                segmentLength += (current - previous).GetLength();
                points[i].sampleLengths.Add(points[i].lengthFromStart +
                                            segmentLength); // dropped if it cannot grow
                previous = current;
            }
        }
        // For a smooth segment this equals its 31st sample, so the lookup passes from one segment
        // to the next without a gap.
        points[i + 1].lengthFromStart = points[i].lengthFromStart + segmentLength;
    }
    m_flags |= kFlagLengthsValid;
}

f32 Curve::GetLength()
{
    if (m_points.count < 2)
        return 0.0f;
    if (!HasValidLengths())
        ComputeLengths();
    return m_points.items[m_points.count - 1].lengthFromStart;
}

// The global parameter (0 .. n - 1) of the point at t times the curve's length.
f32 Curve::GlobalParameterByLength(f32 t)
{
    if (!HasValidLengths())
        ComputeLengths();
    const CurvePoint *points = m_points.items;
    const u32 n = m_points.count;
    // Expects at least two points and t already clamped; Evaluate ensures both.
    const f32 target = t * points[n - 1].lengthFromStart;

    // Last point whose length from the start is <= target (point 0 always is).
    u32 low = 0;
    u32 high = n - 1;
    while (low < high)
    {
        // Rounds up because low = middle keeps the middle: with low 0 and high 1, rounding down
        // would pick 0 again and never end.
        const u32 middle = low + (high - low + 1) / 2;
        if (points[middle].lengthFromStart <= target)
            low = middle;
        else
            high = middle - 1;
    }
    const u32 s = low;
    // Reached at t = 1, and also when the curve has zero length, since every point then lies at or
    // below the target.
    if (s == n - 1)
        return (f32)(n - 1);

    const Array<f32> &samples = points[s].sampleLengths;
    // Poly-lines have no samples and use the linear step at the end, as does a segment whose
    // samples could not be stored.
    if (samples.count > 2)
    {
        // k = number of samples <= target.
        u32 first = 0;
        u32 last = samples.count;
        while (first < last)
        {
            const u32 middle = first + (last - first) / 2;
            if (samples.items[middle] <= target)
                first = middle + 1;
            else
                last = middle;
        }
        const u32 k = first;
        // In a full set the last sample equals the next point's length, which is above the target,
        // so this catches a list that was cut short.
        if (k >= samples.count)
            return (f32)(s + 1);
        const f32 l0 = k == 0 ? points[s].lengthFromStart : samples.items[k - 1];
        const f32 l1 = samples.items[k];
        // Sample k - 1 lies at k / 31 of the segment. With k = 3, l0 = 2.0, l1 = 2.5 and target
        // 2.25, f is 0.5 and the result is s + 3.5 / 31. Steps under 1e-6 count as empty, which
        // avoids a division by zero.
        const f32 f = std::fabs(l1 - l0) < 1e-6f ? 0.0f : (target - l0) / (l1 - l0);
        return (f32)s + ((f32)k + f) / (f32)CurvePoint::kSegmentSamples;
    }
    const f32 span = points[s + 1].lengthFromStart - points[s].lengthFromStart;
    const f32 f = std::fabs(span) < 1e-6f ? 0.0f : (target - points[s].lengthFromStart) / span;
    return (f32)s + f;
}

Vector3 Curve::Evaluate(f32 t, bool byLength)
{
    const u32 n = m_points.count;
    if (n == 0)
        return {0.0f, 0.0f, 0.0f};
    if (n == 1)
        return m_points.items[0].position;
    if (!(t > 0.0f)) // NaN counts as 0
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    // Two points form a straight line for every type. Length grows evenly with t there, so
    // byLength needs no cache.
    if (n == 2)
        return Math::Lerp(m_points.items[0].position, m_points.items[1].position, t);
    const f32 e = byLength ? GlobalParameterByLength(t) : (f32)(n - 1) * t;
    return EvaluateAt(e);
}

enum BasisKind
{
    kBasisBSpline,
    kBasisBezier,
    kBasisCatmullRom,
};

static f32 Basis(BasisKind kind, f32 p0, f32 p1, f32 p2, f32 p3, f32 u)
{
    const f32 u2 = u * u;
    const f32 u3 = u2 * u;
    // The three bases share this u cubed coefficient and differ in the lower terms and the final
    // factor.
    const f32 cubic = -p0 + 3.0f * p1 - 3.0f * p2 + p3;
    switch (kind)
    {
    case kBasisBSpline:
        return ((p0 + 4.0f * p1 + p2) + (3.0f * p2 - 3.0f * p0) * u +
                (3.0f * p0 - 6.0f * p1 + 3.0f * p2) * u2 + cubic * u3) /
               6.0f;
    case kBasisBezier:
        return p0 + (3.0f * p1 - 3.0f * p0) * u + (3.0f * p0 - 6.0f * p1 + 3.0f * p2) * u2 + cubic * u3;
    default:
        return 0.5f *
               (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 + cubic * u3);
    }
}

static Vector3 EvaluateSegment(BasisKind kind, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2,
                               const Vector3 &p3, f32 u)
{
    if (!(u > 0.0f)) // NaN counts as 0
        u = 0.0f;
    else if (u > 1.0f)
        u = 1.0f;
    return {Basis(kind, p0.x, p1.x, p2.x, p3.x, u), Basis(kind, p0.y, p1.y, p2.y, p3.y, u),
            Basis(kind, p0.z, p1.z, p2.z, p3.z, u)};
}

// Needs at least one point, as n - 1 would wrap around for none.
Vector3 Curve::EvaluateAt(f32 e) const
{
    const CurvePoint *points = m_points.items;
    const u32 n = m_points.count;
    if (!(e > 0.0f)) // lengths made of non-finite positions can give NaN
        e = 0.0f;
    // Comparing before the cast keeps an oversized or infinite e from being converted to an
    // integer. With 4 points, e = 2.25 gives m = 2, m1 = 3, u = 0.25, while e = 3 gives m = m1 =
    // 3, the last point.
    u32 m = e < (f32)(n - 1) ? (u32)std::floor(e) : n - 1;
    const u32 m1 = m + 1 < n - 1 ? m + 1 : n - 1;
    const f32 u = e - (f32)m;

    switch (m_type)
    {
    case kCurveTypeBSpline:
    {
        if (m == m1)
            return points[m].position;
        const Vector3 &p1 = points[m].position;
        const Vector3 &p2 = points[m1].position;
        // Mirrored end points make the spline start and end on the first and last points.
        const Vector3 p0 = m > 0 ? points[m - 1].position : p1 * 2.0f - p2;
        // With p1 = 2 and p2 = 5 the mirrored p3 is 8, and at u = 1 the basis gives (2 + 20 + 8) /
        // 6 = 5, exactly p2.
        const Vector3 p3 = m1 + 1 < n ? points[m1 + 1].position : p2 * 2.0f - p1;
        return EvaluateSegment(kBasisBSpline, p0, p1, p2, p3, u);
    }
    case kCurveTypeBezier:
    {
        // Groups of three segments share their end points; a last, shorter group spans the
        // segments that remain.
        const u32 o = 3 * (m / 3);
        Vector3 control[4];
        // Slots past the last point repeat the previous one. Slot 0 always exists because o <= m <
        // n, so control[c - 1] never reads before the array.
        for (u32 c = 0; c < 4; ++c)
            control[c] = o + c < n ? points[o + c].position : control[c - 1];
        const u32 remaining = n - 1 - o;
        const u32 span = remaining < 3 ? remaining : 3;
        // With 6 points and e = 4, o is 3 and two segments remain, so local is (4 - 3) / 2 = 0.5.
        // When the last point starts a group, span is 0 and all four controls equal that point.
        const f32 local = span ? (e - (f32)o) / (f32)span : 0.0f;
        return EvaluateSegment(kBasisBezier, control[0], control[1], control[2], control[3], local);
    }
    case kCurveTypeCatmullRom:
    {
        if (m == m1)
            return points[m].position;
        const Vector3 &p1 = points[m].position;
        const Vector3 &p2 = points[m1].position;
        // End points are repeated, not mirrored; the curve still passes through p1 and p2, and
        // only the end tangents depend on this choice.
        const Vector3 &p0 = m > 0 ? points[m - 1].position : p1;
        const Vector3 &p3 = m1 + 1 < n ? points[m1 + 1].position : p2;
        return EvaluateSegment(kBasisCatmullRom, p0, p1, p2, p3, u);
    }
    default:
        if (m == m1)
            return points[m].position;
        return Math::Lerp(points[m].position, points[m1].position, u);
    }
}
