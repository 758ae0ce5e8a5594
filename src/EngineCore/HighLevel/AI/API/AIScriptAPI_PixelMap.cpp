// The script package "pixelmap": scripts paint into pixel map resources as pixelmap.name:
// single pixels, points, lines and rectangles drawn with a pen and a fill through a blend
// mode, named brushes, the upload to the map's texture and the save as an image file that
// the texture of the same name reloads.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

using namespace AIScriptAPI;

namespace
{
// The pixel map the first argument names; null for a bad handle or one of another kind.
GFXPixelMap *GetPixelMapArgument(lua_State *L)
{
    return static_cast<GFXPixelMap *>(ResolveHandle(L, 1, kAIHandlePixelMap));
}

// Coordinates: truncated, negatives and NaN 0, kept to their low 16 bits, so nothing that
// reaches the map is negative.
u16 GetCoordinateArgument(lua_State *L, int index)
{
    return GetUnsigned16Argument(L, index);
}

// Four components from `first` on, each truncated to its low 8 bits (negatives 0), packed
// as 0xRRGGBBAA.
u32 GetColorBytesArgument(lua_State *L, int first)
{
    return PixelMap::PackColorBytes(GetUnsigned8Argument(L, first), GetUnsigned8Argument(L, first + 1),
                                    GetUnsigned8Argument(L, first + 2), GetUnsigned8Argument(L, first + 3));
}

// A brush of the map named by the argument at `index`; null when the map or brush is absent.
const GFXPixelMapBrush *GetBrushArgument(lua_State *L, int index)
{
    GFXPixelMap *map = GetPixelMapArgument(L);
    return map ? map->FindBrush(String(GetStringArgument(L, index))) : nullptr;
}

// pixelmap.getWidth (hPixelMap) -> nWidth; nil for a bad handle.
int PixelMapGetWidth(lua_State *L)
{
    const GFXPixelMap *map = GetPixelMapArgument(L);
    return map ? PushNumber(L, map->GetWidth()) : PushNil(L);
}

// pixelmap.getHeight (hPixelMap) -> nHeight; nil for a bad handle.
int PixelMapGetHeight(lua_State *L)
{
    const GFXPixelMap *map = GetPixelMapArgument(L);
    return map ? PushNumber(L, map->GetHeight()) : PushNil(L);
}

// pixelmap.lock (hPixelMap) -> bOK: true when the map has a texture of its own size.
int PixelMapLock(lua_State *L)
{
    GFXPixelMap *map = GetPixelMapArgument(L);
    return PushBoolean(L, map && map->Lock());
}

// pixelmap.unlock (hPixelMap): uploads what was drawn since the last upload, ends the lock.
int PixelMapUnlock(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        map->Unlock();
    return 0;
}

// pixelmap.setPixel (hPixelMap, x, y, r, g, b, a): stored unblended while locked; a position
// outside the map writes nothing.
int PixelMapSetPixel(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        map->SetPixel(GetCoordinateArgument(L, 2), GetCoordinateArgument(L, 3), GetColorBytesArgument(L, 4));
    return 0;
}

// pixelmap.getPixel (hPixelMap, x, y) -> r, g, b, a: the bytes 0 to 255, locked or not;
// four nils for a bad handle or a position outside the map.
int PixelMapGetPixel(lua_State *L)
{
    const GFXPixelMap *map = GetPixelMapArgument(L);
    u8 rgba[4];
    if (!map || !PixelMap::ReadPixel(*map, GetCoordinateArgument(L, 2), GetCoordinateArgument(L, 3), rgba))
        return PushNils(L, 4);
    for (const u8 byte : rgba)
        PushNumber(L, byte);
    return 4;
}

// pixelmap.createBrushFromTexture (hPixelMap, sBrush, sTexture) -> bOK: the brush of a
// texture's image file, named as given; false at once without a texture name.
int PixelMapCreateBrushFromTexture(lua_State *L)
{
    GFXPixelMap *map = GetPixelMapArgument(L);
    return PushBoolean(
        L, map && PixelMap::CreateBrushFromTexture(*map, GetStringArgument(L, 2), GetStringArgument(L, 3)));
}

// pixelmap.createBrushFromRectangle (hPixelMap, sBrush, x1, y1, x2, y2) -> bOK
int PixelMapCreateBrushFromRectangle(lua_State *L)
{
    GFXPixelMap *map = GetPixelMapArgument(L);
    return PushBoolean(
        L, map && map->CreateBrushFromRectangle(String(GetStringArgument(L, 2)), GetCoordinateArgument(L, 3),
                                                GetCoordinateArgument(L, 4), GetCoordinateArgument(L, 5),
                                                GetCoordinateArgument(L, 6)));
}

// pixelmap.destroyBrush (hPixelMap, sBrush)
int PixelMapDestroyBrush(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        map->DestroyBrush(String(GetStringArgument(L, 2)));
    return 0;
}

// pixelmap.getBrushCount (hPixelMap) -> nCount; the number 0 for a bad handle.
int PixelMapGetBrushCount(lua_State *L)
{
    const GFXPixelMap *map = GetPixelMapArgument(L);
    return PushNumber(L, map ? f32(map->GetBrushCount()) : 0.0f);
}

// pixelmap.getBrushOrigin (hPixelMap, sBrush) -> x, y; nil, nil without the brush.
int PixelMapGetBrushOrigin(lua_State *L)
{
    const GFXPixelMapBrush *brush = GetBrushArgument(L, 2);
    if (!brush)
        return PushNils(L, 2);
    PushNumber(L, brush->originX);
    return 1 + PushNumber(L, brush->originY);
}

// pixelmap.setBrushOrigin (hPixelMap, sBrush, x, y)
int PixelMapSetBrushOrigin(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        map->SetBrushOrigin(String(GetStringArgument(L, 2)), GetCoordinateArgument(L, 3),
                            GetCoordinateArgument(L, 4));
    return 0;
}

// pixelmap.getBrushWidth (hPixelMap, sBrush) -> nWidth; nil without the brush.
int PixelMapGetBrushWidth(lua_State *L)
{
    const GFXPixelMapBrush *brush = GetBrushArgument(L, 2);
    return brush ? PushNumber(L, brush->width) : PushNil(L);
}

// pixelmap.getBrushHeight (hPixelMap, sBrush) -> nHeight; nil without the brush.
int PixelMapGetBrushHeight(lua_State *L)
{
    const GFXPixelMapBrush *brush = GetBrushArgument(L, 2);
    return brush ? PushNumber(L, brush->height) : PushNil(L);
}

// pixelmap.setPenColor and setFillColor (hPixelMap, r, g, b, a)
template <u32 GFXPixelMap::*field> int PixelMapSetColor(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        map->*field = GetColorBytesArgument(L, 2);
    return 0;
}

// pixelmap.setPenBrush and setFillBrush (hPixelMap, sBrush): nil gives an empty name; the
// brush need not exist yet.
template <String GFXPixelMap::*field> int PixelMapSetBrushName(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        (map->*field).AssignText(GetStringArgument(L, 2));
    return 0;
}

// pixelmap.setPenMode, setFillMode and setBlendMode (hPixelMap, kMode): the low 8 bits;
// values without a constant keep the map's meaning for them.
template <u8 GFXPixelMap::*field> int PixelMapSetMode(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        map->*field = GetUnsigned8Argument(L, 2);
    return 0;
}

// pixelmap.drawPoint (hPixelMap, x, y)
int PixelMapDrawPoint(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        map->DrawPoint(GetCoordinateArgument(L, 2), GetCoordinateArgument(L, 3));
    return 0;
}

// pixelmap.drawLine and drawRectangle (hPixelMap, x1, y1, x2, y2)
template <void (GFXPixelMap::*draw)(u16, u16, u16, u16)> int PixelMapDrawShape(lua_State *L)
{
    if (GFXPixelMap *map = GetPixelMapArgument(L))
        (map->*draw)(GetCoordinateArgument(L, 2), GetCoordinateArgument(L, 3), GetCoordinateArgument(L, 4),
                     GetCoordinateArgument(L, 5));
    return 0;
}

// pixelmap.saveToTexture (hPixelMap, sName) -> bOK: a TGA or JPEG cache file, the name
// taken as given; the texture of that name without its extension reloads.
int PixelMapSaveToTexture(lua_State *L)
{
    GFXPixelMap *map = GetPixelMapArgument(L);
    return PushBoolean(L, map && map->SaveToTexture(String(GetStringArgument(L, 2))));
}

// pixelmap.getResourceHandle (sName) -> hPixelMap: a handle on the pixel map of exactly that
// name when something has loaded it already; nil otherwise, and nothing is loaded. The
// handle holds no reference: whatever frees the map clears the handles on it.
int PixelMapGetResourceHandle(lua_State *L)
{
    Resource *map = Mesh::FindLoadedResource(kResourcePixelMap, GetStringArgument(L, 1));
    if (!map)
        return PushNil(L);
    PushHandle(L, kAIHandlePixelMap, map);
    return 1;
}

typedef GFXPixelMap M;

const AIFunctionRecord kFunctions[] = {
    {"getWidth", PixelMapGetWidth, "nWidth", "hPixelMap", "", 0},
    {"getHeight", PixelMapGetHeight, "nHeight", "hPixelMap", "", 0},
    {"lock", PixelMapLock, "bOK", "hPixelMap", "", 0},
    {"unlock", PixelMapUnlock, "", "hPixelMap", "", 0},
    {"setPixel", PixelMapSetPixel, "", "hPixelMap, x, y, r, g, b, a", "", 0},
    {"getPixel", PixelMapGetPixel, "r, g, b, a", "hPixelMap, x, y", "", 0},
    {"createBrushFromTexture", PixelMapCreateBrushFromTexture, "bOK", "hPixelMap, sBrush, sTexture", "", 0},
    {"createBrushFromRectangle", PixelMapCreateBrushFromRectangle, "bOK", "hPixelMap, sBrush, x1, y1, x2, y2",
     "", 0},
    {"destroyBrush", PixelMapDestroyBrush, "", "hPixelMap, sBrush", "", 0},
    {"getBrushCount", PixelMapGetBrushCount, "nCount", "hPixelMap", "", 0},
    {"getBrushOrigin", PixelMapGetBrushOrigin, "x, y", "hPixelMap, sBrush", "", 0},
    {"setBrushOrigin", PixelMapSetBrushOrigin, "", "hPixelMap, sBrush, x, y", "", 0},
    {"getBrushWidth", PixelMapGetBrushWidth, "nWidth", "hPixelMap, sBrush", "", 0},
    {"getBrushHeight", PixelMapGetBrushHeight, "nHeight", "hPixelMap, sBrush", "", 0},
    {"setPenColor", PixelMapSetColor<&M::penColor>, "", "hPixelMap, r, g, b, a", "", 0},
    {"setPenBrush", PixelMapSetBrushName<&M::penBrush>, "", "hPixelMap, sBrush", "", 0},
    {"setPenMode", PixelMapSetMode<&M::penMode>, "", "hPixelMap, kPenMode", "", 0},
    {"setFillColor", PixelMapSetColor<&M::fillColor>, "", "hPixelMap, r, g, b, a", "", 0},
    {"setFillBrush", PixelMapSetBrushName<&M::fillBrush>, "", "hPixelMap, sBrush", "", 0},
    {"setFillMode", PixelMapSetMode<&M::fillMode>, "", "hPixelMap, kFillMode", "", 0},
    {"setBlendMode", PixelMapSetMode<&M::blendMode>, "", "hPixelMap, kBlendMode", "", 0},
    {"drawPoint", PixelMapDrawPoint, "", "hPixelMap, x, y", "", 0},
    {"drawLine", PixelMapDrawShape<&M::DrawLine>, "", "hPixelMap, x1, y1, x2, y2", "", 0},
    {"drawRectangle", PixelMapDrawShape<&M::DrawRectangle>, "", "hPixelMap, x1, y1, x2, y2", "", 0},
    {"saveToTexture", PixelMapSaveToTexture, "bOK", "hPixelMap, sName", "", 0},
    {"getResourceHandle", PixelMapGetResourceHandle, "hPixelMap", "sName", "", 0},
};

const AIConstantRecord kConstants[] = {
    {"kPenModeNone", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kPenModeSolid", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kPenModeBrush", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kFillModeNone", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kFillModeSolid", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kFillModeBrush", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kBlendModeDecal", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kBlendModeReplace", AIConstantRecord::kTypeNumber, 1.0f, 0},
};

class AIScriptAPI_PixelMap final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "pixelmap"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_PixelMap package;
} // namespace

AIScriptPackage *AIScriptAPI::GetPixelMapPackage()
{
    return &package;
}

bool AIScriptAPI::PixelMap::ReadPixel(const GFXPixelMap &map, u16 x, u16 y, u8 rgba[4])
{
    if (x >= map.GetWidth() || y >= map.GetHeight())
        return false;
    const u32 color = map.GetPixel(x, y);
    for (u32 i = 0; i < 4; ++i)
        rgba[i] = u8(color >> (24 - 8 * i));
    return true;
}

bool AIScriptAPI::PixelMap::CreateBrushFromTexture(GFXPixelMap &map, const char *brush, const char *texture)
{
    return texture && *texture && map.CreateBrushFromTexture(String(brush), String(texture));
}
