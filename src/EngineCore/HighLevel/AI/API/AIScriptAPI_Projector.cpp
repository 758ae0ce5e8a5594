// The script package "projector": scripts reach its functions and constants as
// projector.name. They read and change the colour, opacity, field of view, clip distances,
// map and clip mask of an object's projector, and play, pause and stop its map movie.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

using namespace AIScriptAPI;

namespace
{
const f32 kDegreesToRadians = 0.017453292f;
const f32 kRadiansToDegrees = 57.29578f;

// The projector of the object argument 1 names; null for a bad handle or an object without
// one.
ObjectProjectorAttributes *GetProjectorArgument(lua_State *L)
{
    Object *object = GetObjectWithAttribute(L, 1, Object::kKindProjector);
    return object ? static_cast<ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector))
                  : nullptr;
}

// The map movie of the projector argument 1 names; null when its map is not a movie.
MOVMovie *GetMapMovieArgument(lua_State *L)
{
    const ObjectProjectorAttributes *projector = GetProjectorArgument(L);
    if (!projector || projector->mapType != ObjectProjectorAttributes::kMapTypeMovie)
        return nullptr;
    return static_cast<MOVMovie *>(projector->GetMap());
}

// projector.setColor (hObject, nRed, nGreen, nBlue): the opacity stays.
int ProjectorSetColor(lua_State *L)
{
    if (ObjectProjectorAttributes *projector = GetProjectorArgument(L))
    {
        projector->SetColor(GetColorComponentArguments(L, 2) | (projector->color & 0xFFu));
    }
    return 0;
}

// projector.getColor (hObject) -> r, g, b; 0, 0, 0 for a bad handle.
int ProjectorGetColor(lua_State *L)
{
    const ObjectProjectorAttributes *projector = GetProjectorArgument(L);
    return PushColorComponents(L, projector ? projector->color : 0);
}

// projector.setOpacity (hObject, nOpacity): the colour stays.
int ProjectorSetOpacity(lua_State *L)
{
    if (ObjectProjectorAttributes *projector = GetProjectorArgument(L))
        projector->SetColor((projector->color & 0xFFFFFF00u) | ToColorByte(GetNumberArgument(L, 2)));
    return 0;
}

// projector.getOpacity (hObject) -> nOpacity
int ProjectorGetOpacity(lua_State *L)
{
    const ObjectProjectorAttributes *projector = GetProjectorArgument(L);
    return PushNumber(L, FromColorByte(projector ? projector->color : 0));
}

// projector.setFieldOfView (hObject, nAngle): degrees, kept within [0.001, 2 pi] radians.
int ProjectorSetFieldOfView(lua_State *L)
{
    if (ObjectProjectorAttributes *projector = GetProjectorArgument(L))
        projector->SetFieldOfView(GetNumberArgument(L, 2) * kDegreesToRadians);
    return 0;
}

// projector.getFieldOfView (hObject) -> nAngle
int ProjectorGetFieldOfView(lua_State *L)
{
    const ObjectProjectorAttributes *projector = GetProjectorArgument(L);
    return PushNumber(L, projector ? projector->fieldOfView * kRadiansToDegrees : 0.0f);
}

// projector.setMinClipDistance (hObject, nDistance): at least 0.001.
int ProjectorSetMinClipDistance(lua_State *L)
{
    if (ObjectProjectorAttributes *projector = GetProjectorArgument(L))
        projector->SetMinClipDistance(GetNumberArgument(L, 2));
    return 0;
}

// projector.getMinClipDistance (hObject) -> nDistance
int ProjectorGetMinClipDistance(lua_State *L)
{
    const ObjectProjectorAttributes *projector = GetProjectorArgument(L);
    return PushNumber(L, projector ? projector->minClipDistance : 0.0f);
}

// projector.setMaxClipDistance (hObject, nDistance): stored as given.
int ProjectorSetMaxClipDistance(lua_State *L)
{
    if (ObjectProjectorAttributes *projector = GetProjectorArgument(L))
        projector->SetMaxClipDistance(GetNumberArgument(L, 2));
    return 0;
}

// projector.getMaxClipDistance (hObject) -> nDistance
int ProjectorGetMaxClipDistance(lua_State *L)
{
    const ObjectProjectorAttributes *projector = GetProjectorArgument(L);
    return PushNumber(L, projector ? projector->maxClipDistance : 0.0f);
}

struct MapChoice
{
    ObjectProjectorAttributes *projector;
    u8 kind;
};

// Hands the found resource to the projector as the map of the chosen kind; the projector
// takes its own reference.
bool ReceiveMap(Resource *resource, void *context)
{
    const MapChoice *choice = static_cast<const MapChoice *>(context);
    ObjectProjectorAttributes *projector = choice->projector;
    switch (choice->kind)
    {
    case ObjectProjectorAttributes::kMapTypeTexture:
        projector->SetTextureMap(static_cast<GFXTexture *>(resource));
        break;
    case ObjectProjectorAttributes::kMapTypeTextureClip:
        projector->SetTextureClipMap(static_cast<GFXTextureClip *>(resource));
        break;
    case ObjectProjectorAttributes::kMapTypeRenderMap:
        projector->SetRenderMapMap(static_cast<GFXRenderMap *>(resource));
        break;
    case ObjectProjectorAttributes::kMapTypeMovie:
        projector->SetMovieMap(static_cast<MOVMovie *>(resource));
        break;
    default:
        projector->SetPixelMapMap(static_cast<GFXPixelMap *>(resource));
        break;
    }
    return true;
}

// projector.setMap (hObject, sMapName, kMapType): a nil or empty name drops the map; a type
// outside 1 to 5 or a name that finds nothing keeps the current one.
int ProjectorSetMap(lua_State *L)
{
    if (ObjectProjectorAttributes *projector = GetProjectorArgument(L))
        Projector::SetMap(*projector, GetStringArgument(L, 2), GetUnsigned8Argument(L, 3));
    return 0;
}

// projector.playMapMovie (hObject)
int ProjectorPlayMapMovie(lua_State *L)
{
    if (MOVMovie *movie = GetMapMovieArgument(L))
        movie->Play();
    return 0;
}

// projector.pauseMapMovie (hObject)
int ProjectorPauseMapMovie(lua_State *L)
{
    if (MOVMovie *movie = GetMapMovieArgument(L))
        movie->Pause();
    return 0;
}

// projector.stopMapMovie (hObject): paused, and rewound.
int ProjectorStopMapMovie(lua_State *L)
{
    if (MOVMovie *movie = GetMapMovieArgument(L))
        movie->Stop();
    return 0;
}

// projector.setClipMaskBit (hObject, nBit, bValue)
int ProjectorSetClipMaskBit(lua_State *L)
{
    if (ObjectProjectorAttributes *projector = GetProjectorArgument(L))
        projector->clipMask = WithBitArgument(projector->clipMask, L, 2, 3);
    return 0;
}

// projector.getClipMaskBit (hObject, nBit) -> bValue
int ProjectorGetClipMaskBit(lua_State *L)
{
    const ObjectProjectorAttributes *projector = GetProjectorArgument(L);
    return PushBoolean(L, projector && (projector->clipMask & GetBitMaskArgument(L, 2)));
}

const AIFunctionRecord kFunctions[] = {
    {"setColor", ProjectorSetColor, "", "hObject, nRed, nGreen, nBlue", "", 0},
    {"getColor", ProjectorGetColor, "r, g, b", "hObject", "", 0},
    {"setOpacity", ProjectorSetOpacity, "", "hObject, nOpacity", "", 0},
    {"getOpacity", ProjectorGetOpacity, "nOpacity", "hObject", "", 0},
    {"setFieldOfView", ProjectorSetFieldOfView, "", "hObject, nAngle", "", 0},
    {"getFieldOfView", ProjectorGetFieldOfView, "nAngle", "hObject", "", 0},
    {"setMinClipDistance", ProjectorSetMinClipDistance, "", "hObject, nDistance", "", 0},
    {"getMinClipDistance", ProjectorGetMinClipDistance, "nDistance", "hObject", "", 0},
    {"setMaxClipDistance", ProjectorSetMaxClipDistance, "", "hObject, nDistance", "", 0},
    {"getMaxClipDistance", ProjectorGetMaxClipDistance, "nDistance", "hObject", "", 0},
    {"setMap", ProjectorSetMap, "", "hObject, sMapName, kMapType", "", 0},
    {"playMapMovie", ProjectorPlayMapMovie, "", "hObject", "", 0},
    {"pauseMapMovie", ProjectorPauseMapMovie, "", "hObject", "", 0},
    {"stopMapMovie", ProjectorStopMapMovie, "", "hObject", "", 0},
    {"setClipMaskBit", ProjectorSetClipMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getClipMaskBit", ProjectorGetClipMaskBit, "bValue", "hObject, nBit", "", 0},
};

const AIConstantRecord kConstants[] = {
    {"kMapTypeTexture", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kMapTypeTextureClip", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kMapTypeRenderMap", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kMapTypePixelMap", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kMapTypeMovie", AIConstantRecord::kTypeNumber, 4.0f, 0},
};

class AIScriptAPI_Projector final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "projector"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Projector package;
} // namespace

void AIScriptAPI::Projector::SetMap(ObjectProjectorAttributes &projector, const char *name, u8 kind)
{
    if (!name || !*name)
    {
        projector.ClearMap();
        return;
    }
    const MapChoice choice = {&projector, kind};
    const u32 type = ObjectProjectorAttributes::GetMapResourceType(choice.kind);
    if (choice.kind >= ObjectProjectorAttributes::kMapTypeTexture &&
        choice.kind <= ObjectProjectorAttributes::kMapTypePixelMap && type)
        UseAIModelResource(type, name, ReceiveMap, const_cast<MapChoice *>(&choice));
}

AIScriptPackage *AIScriptAPI::GetProjectorPackage()
{
    return &package;
}
