// A 3-D curve through a list of points: poly-line, uniform cubic B-spline, chained cubic
// Bezier or Catmull-Rom, evaluated by parameter or by arc length.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

enum CurveType : u8
{
    kCurveTypePolyLine = 0,
    kCurveTypeBSpline = 1,
    kCurveTypeBezier = 2,
    kCurveTypeCatmullRom = 3,
};

struct CurvePoint
{
    // The curve samples each segment in this many steps to measure its length.
    static const u32 kSegmentSamples = 31;

    Vector3 position;
    f32 lengthFromStart;      // arc length from the first point to this one
    Array<f32> sampleLengths; // for the segment starting here (smooth types): arc length
                              // from the first point at (k + 1) / 31 of the segment

    CurvePoint() : position{0.0f, 0.0f, 0.0f}, lengthFromStart(0.0f) {}
    CurvePoint(const CurvePoint &other) : CurvePoint() { *this = other; }
    CurvePoint &operator=(const CurvePoint &other);
};

class Curve
{
  public:
    Curve();
    // Copies are deep: every point with its samples.
    Curve(const Curve &other);
    Curve &operator=(const Curve &other);

    // Keeps the cached lengths: they stay in use until the next point edit or ComputeLengths.
    void SetType(u8 type) { m_type = type; }
    u8 GetType() const { return m_type; }
    u16 GetOwnerValue() const { return m_ownerValue; }
    void SetOwnerValue(u16 value) { m_ownerValue = value; }
    const BoundingBox &GetBounds() const { return m_bounds; }
    u32 GetPointCount() const { return m_points.count; }
    const CurvePoint &GetPoint(u32 index) const { return m_points.items[index]; }
    bool HasValidLengths() const { return (m_flags & kFlagLengthsValid) != 0; }

    // False only when the point array cannot grow; nothing changes then.
    bool AddPoint(const Vector3 &position);
    // An index past the end changes nothing.
    void SetPoint(u32 index, const Vector3 &position);
    // An index past the end only recomputes the bounds and invalidates the lengths.
    void RemovePoint(u32 index);
    void UpdateBounds();
    void ComputeLengths();
    f32 GetLength();
    // t is clamped to [0, 1] (NaN counts as 0); byLength measures t along the arc length.
    Vector3 Evaluate(f32 t, bool byLength);

  private:
    static const u8 kFlagLengthsValid = 1;

    f32 GlobalParameterByLength(f32 t);
    Vector3 EvaluateAt(f32 e) const;

    u8 m_type;
    u8 m_flags;
    u16 m_ownerValue;
    BoundingBox m_bounds;
    Array<CurvePoint> m_points;
};
