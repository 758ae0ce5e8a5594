// The native callbacks of the pixelmap package: size and brush counts, lock and unlock,
// single pixels and the whole image as one raw buffer, pens, fills and blending, points,
// lines and rectangles, brushes, the save as a texture file and the handle on a loaded map.
// Each gives what its script function of the same name gives, through the operations both
// share. Components are numbers 0 to 255; coordinates are cut to 16 bits.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

using NativeCallback::Arguments;
namespace PixelMap = AIScriptAPI::PixelMap;

namespace
{
GFXPixelMap *PixelMapAt(const Arguments &a)
{
    return a.Handle<GFXPixelMap>(0, kAIHandlePixelMap);
}

// Unsigned (negatives and NaN 0), cut to the low 16 bits.
u16 PixelMapCoordinate(const Arguments &a, u32 index)
{
    return u16(a.Unsigned(index));
}

// Four components from `first` on, each cut to its low 8 bits.
u32 PixelMapColor(const Arguments &a, u32 first)
{
    return PixelMap::PackColorBytes(u8(a.Unsigned(first)), u8(a.Unsigned(first + 1)),
                                    u8(a.Unsigned(first + 2)), u8(a.Unsigned(first + 3)));
}

// The brush the text argument names; null without the map or the brush.
const GFXPixelMapBrush *PixelMapBrushAt(const Arguments &a, u32 index)
{
    GFXPixelMap *map = PixelMapAt(a);
    return map ? map->FindBrush(String(a.Text(index))) : nullptr;
}

// getWidth and getHeight; nil for a bad handle.
template <u16 (GFXPixelMap::*side)() const>
int PixelMapGetSide(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXPixelMap *map = PixelMapAt(Arguments(count, arguments));
    return map ? NativeCallback::Number(results[0], f32((map->*side)())) : NativeCallback::Nil(results[0]);
}

int PixelMapGetBrushCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXPixelMap *map = PixelMapAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], map ? f32(map->GetBrushCount()) : 0.0f);
}

int PixelMapLock(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    GFXPixelMap *map = PixelMapAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], map && map->Lock());
}

// unlock, and the three filters, which are built but in no slot: an operation of the map
// alone.
template <void (GFXPixelMap::*operation)()>
int PixelMapApply(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (GFXPixelMap *map = PixelMapAt(Arguments(count, arguments)))
        (map->*operation)();
    return 0;
}

int PixelMapSetPixel(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        map->SetPixel(PixelMapCoordinate(a, 1), PixelMapCoordinate(a, 2), PixelMapColor(a, 3));
    return 0;
}

// Four results always: the bytes, or four nils for a bad handle or a position outside the
// map.
int PixelMapGetPixel(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const GFXPixelMap *map = PixelMapAt(a);
    u8 rgba[4];
    const bool read =
        map && PixelMap::ReadPixel(*map, PixelMapCoordinate(a, 1), PixelMapCoordinate(a, 2), rgba);
    for (u32 i = 0; i < 4; ++i)
    {
        if (read)
            NativeCallback::Number(results[i], rgba[i]);
        else
            NativeCallback::Nil(results[i]);
    }
    return 4;
}

// The address of the map's own image, rows of red, green, blue, alpha bytes without gaps; it
// stays valid while the map lives and keeps its size. Writes through it grow no dirty
// rectangle. No result at all for a bad handle.
int PixelMapGetPixels(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXPixelMap *map = PixelMapAt(Arguments(count, arguments));
    if (!map)
        return 0;
    results[0].SetNil();
    results[0].type = QelX::AIVariable::kTypeHandle;
    results[0].pointerValue = const_cast<u32 *>(map->GetPixels());
    return 1;
}

// Copies width x height pixels from the caller's buffer over the image, while locked; a
// second argument that carries no pointer copies nothing.
int PixelMapSetPixels(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    GFXPixelMap *map = PixelMapAt(a);
    const QelX::AIVariable &source = a.At(1);
    if (map && source.type == QelX::AIVariable::kTypeHandle)
        map->SetPixels(static_cast<const u32 *>(source.pointerValue));
    return 0;
}

template <u32 GFXPixelMap::*field>
int PixelMapSetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        map->*field = PixelMapColor(a, 1);
    return 0;
}

// The low 8 bits; values without a constant keep the map's meaning for them.
template <u8 GFXPixelMap::*field>
int PixelMapSetMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        map->*field = u8(a.Unsigned(1));
    return 0;
}

// The pen and fill brush names: nil gives the empty name; the brush need not exist yet.
template <String GFXPixelMap::*field>
int PixelMapSetBrushName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        (map->*field).AssignText(a.Text(1));
    return 0;
}

int PixelMapDrawPoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        map->DrawPoint(PixelMapCoordinate(a, 1), PixelMapCoordinate(a, 2));
    return 0;
}

template <void (GFXPixelMap::*draw)(u16, u16, u16, u16)>
int PixelMapDrawShape(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        (map->*draw)(PixelMapCoordinate(a, 1), PixelMapCoordinate(a, 2), PixelMapCoordinate(a, 3),
                     PixelMapCoordinate(a, 4));
    return 0;
}

// A handle on the pixel map loaded under exactly the name; nil otherwise, and nothing is
// loaded. The handle holds no reference: whatever frees the map clears the handles on it.
int PixelMapGetResourceHandle(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return NativeCallback::Handle(results[0], kAIHandlePixelMap,
                                  AIScriptAPI::Mesh::FindLoadedResource(kResourcePixelMap, a.Text(0)));
}

int PixelMapCreateBrushFromTexture(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GFXPixelMap *map = PixelMapAt(a);
    return NativeCallback::Boolean(results[0],
                                   map && PixelMap::CreateBrushFromTexture(*map, a.Text(1), a.Text(2)));
}

// A brush of the pixels between two corners, both included, in either order.
int PixelMapCreateBrushFromRectangle(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GFXPixelMap *map = PixelMapAt(a);
    String name;
    return NativeCallback::Boolean(
        results[0], map && map->CreateBrushFromRectangle(NativeCallback::TextView(a, 1, name),
                                                         PixelMapCoordinate(a, 2), PixelMapCoordinate(a, 3),
                                                         PixelMapCoordinate(a, 4), PixelMapCoordinate(a, 5)));
}

int PixelMapDestroyBrush(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        map->DestroyBrush(String(a.Text(1)));
    return 0;
}

// getBrushWidth and getBrushHeight; nil without the brush.
template <u16 GFXPixelMapBrush::*side>
int PixelMapGetBrushSide(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXPixelMapBrush *brush = PixelMapBrushAt(Arguments(count, arguments), 1);
    return brush ? NativeCallback::Number(results[0], brush->*side) : NativeCallback::Nil(results[0]);
}

// Two results always; nil, nil without the brush.
int PixelMapGetBrushOrigin(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const GFXPixelMapBrush *brush = PixelMapBrushAt(Arguments(count, arguments), 1);
    if (!brush)
        return NativeCallback::Nil(results[0]) + NativeCallback::Nil(results[1]);
    return NativeCallback::Number(results[0], brush->originX) +
           NativeCallback::Number(results[1], brush->originY);
}

// The map keeps the origin within the brush.
int PixelMapSetBrushOrigin(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        map->SetBrushOrigin(String(a.Text(1)), PixelMapCoordinate(a, 2), PixelMapCoordinate(a, 3));
    return 0;
}

// A TGA or JPEG cache file under the name as given; the texture of that name without its
// extension reloads.
int PixelMapSaveToTexture(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GFXPixelMap *map = PixelMapAt(a);
    return NativeCallback::Boolean(results[0], map && map->SaveToTexture(String(a.Text(1))));
}

typedef GFXPixelMap M;

const NativeCallback::Registration kPixelMapRegistrations[] = {
    {kNativeAPI_pixelmap_getResourceHandle, PixelMapGetResourceHandle},
    {kNativeAPI_pixelmap_getWidth, PixelMapGetSide<&M::GetWidth>},
    {kNativeAPI_pixelmap_getHeight, PixelMapGetSide<&M::GetHeight>},
    {kNativeAPI_pixelmap_lock, PixelMapLock},
    {kNativeAPI_pixelmap_unlock, PixelMapApply<&M::Unlock>},
    {kNativeAPI_pixelmap_setPixel, PixelMapSetPixel},
    {kNativeAPI_pixelmap_getPixel, PixelMapGetPixel},
    {kNativeAPI_pixelmap_setPixels, PixelMapSetPixels},
    {kNativeAPI_pixelmap_getPixels, PixelMapGetPixels},
    {kNativeAPI_pixelmap_createBrushFromTexture, PixelMapCreateBrushFromTexture},
    {kNativeAPI_pixelmap_createBrushFromRectangle, PixelMapCreateBrushFromRectangle},
    {kNativeAPI_pixelmap_destroyBrush, PixelMapDestroyBrush},
    {kNativeAPI_pixelmap_getBrushCount, PixelMapGetBrushCount},
    {kNativeAPI_pixelmap_getBrushOrigin, PixelMapGetBrushOrigin},
    {kNativeAPI_pixelmap_setBrushOrigin, PixelMapSetBrushOrigin},
    {kNativeAPI_pixelmap_getBrushWidth, PixelMapGetBrushSide<&GFXPixelMapBrush::width>},
    {kNativeAPI_pixelmap_getBrushHeight, PixelMapGetBrushSide<&GFXPixelMapBrush::height>},
    {kNativeAPI_pixelmap_setPenColor, PixelMapSetColor<&M::penColor>},
    {kNativeAPI_pixelmap_setPenBrush, PixelMapSetBrushName<&M::penBrush>},
    {kNativeAPI_pixelmap_setPenMode, PixelMapSetMode<&M::penMode>},
    {kNativeAPI_pixelmap_setFillColor, PixelMapSetColor<&M::fillColor>},
    {kNativeAPI_pixelmap_setFillBrush, PixelMapSetBrushName<&M::fillBrush>},
    {kNativeAPI_pixelmap_setFillMode, PixelMapSetMode<&M::fillMode>},
    {kNativeAPI_pixelmap_setBlendMode, PixelMapSetMode<&M::blendMode>},
    {kNativeAPI_pixelmap_drawPoint, PixelMapDrawPoint},
    {kNativeAPI_pixelmap_drawLine, PixelMapDrawShape<&M::DrawLine>},
    {kNativeAPI_pixelmap_drawRectangle, PixelMapDrawShape<&M::DrawRectangle>},
    {kNativeAPI_pixelmap_saveToTexture, PixelMapSaveToTexture},
};
} // namespace

int NativeCallback::PixelMapApplyEdgeDetectFilter(int count, const QelX::AIVariable *arguments,
                                                  QelX::AIVariable *results)
{
    return PixelMapApply<&GFXPixelMap::DetectEdges>(count, arguments, results);
}

int NativeCallback::PixelMapApplySharpenFilter(int count, const QelX::AIVariable *arguments,
                                               QelX::AIVariable *results)
{
    return PixelMapApply<&GFXPixelMap::Sharpen>(count, arguments, results);
}

// The radius cut to 16 bits; 0 does nothing.
int NativeCallback::PixelMapApplyBlurFilter(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (GFXPixelMap *map = PixelMapAt(a))
        map->Blur(u16(a.Unsigned(1)));
    return 0;
}

NativeCallback::RegistrationList NativeCallback::GetPixelMapRegistrations()
{
    return {kPixelMapRegistrations, sizeof(kPixelMapRegistrations) / sizeof(kPixelMapRegistrations[0])};
}
