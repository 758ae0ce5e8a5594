// The script package "shape": the 3-D curves of a shape, their points in the object's local
// space, their start and end colours, and positions and colours evaluated along them.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Shape;

namespace
{
// The curve argument 2 numbers on the shape of the object argument 1 names; null when
// there is no such curve. With `flagged` the shape must also have had curves added.
ObjectShapeCurve *GetCurveArgument(lua_State *L, bool flagged = false, Object **object = nullptr)
{
    Object *found = GetShapeObjectArgument(L, 1);
    ObjectShapeCurve *curve = GetCurve(found, GetUnsignedArgument(L, 2), flagged);
    if (curve && object)
        *object = found;
    return curve;
}

// The colour word with red, green and blue from argument 3 on, its opacity byte kept.
u32 WithColorArguments(lua_State *L, u32 color)
{
    return WithCurveColor(color, GetNumberArgument(L, 3), GetNumberArgument(L, 4), GetNumberArgument(L, 5));
}

// The colour word with the opacity of argument 3, its red, green and blue kept.
u32 WithOpacityArgument(lua_State *L, u32 color)
{
    return WithCurveOpacity(color, GetNumberArgument(L, 3));
}

// A channel of the colour word blended from start to end by t.
f32 BlendChannel(u32 start, u32 end, u32 shift, f32 t)
{
    const f32 from = FromColorByte((start >> shift) & 0xFFu);
    return from + (FromColorByte((end >> shift) & 0xFFu) - from) * t;
}
} // namespace

ObjectShapeCurve *AIScriptAPI::Shape::GetCurve(Object *object, u32 index, bool flagged)
{
    const ObjectShapeAttributes *shape = GetShape(object);
    if (!shape || (flagged && !(shape->flags & ObjectShapeAttributes::kFlagCurves)))
        return nullptr;
    return shape->GetCurve(index);
}

bool AIScriptAPI::Shape::AddCurve(Object *object, u8 type)
{
    ObjectShapeAttributes *shape = GetOrCreateShape(object);
    ObjectShapeCurve *curve = shape ? shape->AddCurve() : nullptr;
    if (curve)
        curve->curve.SetType(type);
    return curve != nullptr;
}

// shape.addCurve (hObject, kCurveType) -> bOK: the type's low 8 bits; the object is given
// a shape first when it has none.
int AIScriptAPI::Shape::AddCurve(lua_State *L)
{
    return PushBoolean(
        L, AddCurve(static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)), GetUnsigned8Argument(L, 2)));
}

// shape.removeCurve (hObject, nCurveIndex): the later curves move down one place.
int AIScriptAPI::Shape::RemoveCurve(lua_State *L)
{
    ObjectShapeAttributes *shape = GetShapeArgument(L, 1);
    if (shape && (shape->flags & ObjectShapeAttributes::kFlagCurves))
        shape->RemoveCurve(GetUnsignedArgument(L, 2));
    return 0;
}

// shape.getCurveCount (hObject) -> nCount
int AIScriptAPI::Shape::GetCurveCount(lua_State *L)
{
    const ObjectShapeAttributes *shape = GetShapeArgument(L, 1);
    return PushNumber(L, f32(shape ? shape->GetCurveCount() : 0));
}

// shape.addCurvePoint (hObject, nCurveIndex, x, y, z): point edits flag the object's
// transform and its ancestors', so that their bounds are recomputed.
int AIScriptAPI::Shape::AddCurvePoint(lua_State *L)
{
    Object *object = nullptr;
    if (ObjectShapeCurve *curve = GetCurveArgument(L, false, &object))
    {
        curve->curve.AddPoint(GetVectorArgument(L, 3));
        SetObjectTransformDirty(object, true, false);
    }
    return 0;
}

// shape.removeCurvePoint (hObject, nCurveIndex, nPointIndex)
int AIScriptAPI::Shape::RemoveCurvePoint(lua_State *L)
{
    Object *object = nullptr;
    if (ObjectShapeCurve *curve = GetCurveArgument(L, true, &object))
    {
        curve->curve.RemovePoint(GetUnsignedArgument(L, 3));
        SetObjectTransformDirty(object, true, false);
    }
    return 0;
}

// shape.getCurvePointCount (hObject, nCurveIndex) -> nCount
int AIScriptAPI::Shape::GetCurvePointCount(lua_State *L)
{
    const ObjectShapeCurve *curve = GetCurveArgument(L);
    return PushNumber(L, f32(curve ? curve->curve.GetPointCount() : 0));
}

// shape.getCurvePoint (hObject, nCurveIndex, nPointIndex) -> x, y, z
int AIScriptAPI::Shape::GetCurvePoint(lua_State *L)
{
    const ObjectShapeCurve *curve = GetCurveArgument(L);
    const u32 point = GetUnsignedArgument(L, 3);
    if (!curve || point >= curve->curve.GetPointCount())
        return PushVector(L, {0.0f, 0.0f, 0.0f});
    return PushVector(L, curve->curve.GetPoint(point).position);
}

// shape.setCurvePoint (hObject, nCurveIndex, nPointIndex, x, y, z)
int AIScriptAPI::Shape::SetCurvePoint(lua_State *L)
{
    Object *object = nullptr;
    ObjectShapeCurve *curve = GetCurveArgument(L, false, &object);
    const u32 point = GetUnsignedArgument(L, 3);
    if (curve && point < curve->curve.GetPointCount())
    {
        curve->curve.SetPoint(point, GetVectorArgument(L, 4));
        SetObjectTransformDirty(object, true, false);
    }
    return 0;
}

// shape.setCurveStartColor (hObject, nCurveIndex, nRed, nGreen, nBlue): the opacity stays.
int AIScriptAPI::Shape::SetCurveStartColor(lua_State *L)
{
    if (ObjectShapeCurve *curve = GetCurveArgument(L))
        curve->SetStartColor(WithColorArguments(L, curve->GetStartColor()));
    return 0;
}

int AIScriptAPI::Shape::SetCurveEndColor(lua_State *L)
{
    if (ObjectShapeCurve *curve = GetCurveArgument(L))
        curve->SetEndColor(WithColorArguments(L, curve->GetEndColor()));
    return 0;
}

// shape.setCurveStartOpacity (hObject, nCurveIndex, nOpacity): the colour stays.
int AIScriptAPI::Shape::SetCurveStartOpacity(lua_State *L)
{
    if (ObjectShapeCurve *curve = GetCurveArgument(L))
        curve->SetStartColor(WithOpacityArgument(L, curve->GetStartColor()));
    return 0;
}

int AIScriptAPI::Shape::SetCurveEndOpacity(lua_State *L)
{
    if (ObjectShapeCurve *curve = GetCurveArgument(L))
        curve->SetEndColor(WithOpacityArgument(L, curve->GetEndColor()));
    return 0;
}

// shape.getCurveStartColor (hObject, nCurveIndex) -> r, g, b: the opacity is not given.
int AIScriptAPI::Shape::GetCurveStartColor(lua_State *L)
{
    const ObjectShapeCurve *curve = GetCurveArgument(L);
    return PushColorComponents(L, curve ? curve->GetStartColor() : 0);
}

int AIScriptAPI::Shape::GetCurveEndColor(lua_State *L)
{
    const ObjectShapeCurve *curve = GetCurveArgument(L);
    return PushColorComponents(L, curve ? curve->GetEndColor() : 0);
}

// shape.evaluateCurve (hObject, nCurveIndex, nFactor) -> x, y, z, r, g, b, a: the point at
// that fraction of the curve's length and the colour blended from start to end.
int AIScriptAPI::Shape::EvaluateCurve(lua_State *L)
{
    ObjectShapeCurve *curve = GetCurveArgument(L, true);
    if (!curve)
    {
        for (int i = 0; i < 7; ++i)
            PushNumber(L, 0.0f);
        return 7;
    }
    f32 color[4];
    PushVector(L, EvaluateCurve(*curve, GetNumberArgument(L, 3), color));
    for (const f32 channel : color)
        PushNumber(L, channel);
    return 7;
}

Vector3 AIScriptAPI::Shape::EvaluateCurve(ObjectShapeCurve &curve, f32 factor, f32 color[4])
{
    const f32 t = ClampUnit(factor);
    for (u32 i = 0; i < 4; ++i)
        color[i] = BlendChannel(curve.GetStartColor(), curve.GetEndColor(), 24 - 8 * i, t);
    return curve.curve.Evaluate(t, true);
}

u32 AIScriptAPI::Shape::WithCurveColor(u32 color, f32 red, f32 green, f32 blue)
{
    u32 word;
    PackColorRGBA(word, red, green, blue, 0.0f);
    return word | (color & 0xFFu);
}

u32 AIScriptAPI::Shape::WithCurveOpacity(u32 color, f32 opacity)
{
    return (color & 0xFFFFFF00u) | ToColorByte(opacity);
}

// shape.getCurveLength (hObject, nCurveIndex) -> nLength
int AIScriptAPI::Shape::GetCurveLength(lua_State *L)
{
    ObjectShapeCurve *curve = GetCurveArgument(L);
    return PushNumber(L, curve ? curve->curve.GetLength() : 0.0f);
}
