// The script package "light": scripts reach its functions and constants as light.name.
// Every function reads or changes the light attribute of the object its first argument names.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

using namespace AIScriptAPI;

namespace
{
// The light of the object argument 1 names; null for a bad handle or an object without one.
ObjectLightAttributes *GetLightArgument(lua_State *L)
{
    Object *object = GetObjectWithAttribute(L, 1, Object::kKindLight);
    return object ? static_cast<ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight)) : nullptr;
}

// light.getType (hObject) -> kType; nil for a bad handle.
int LightGetType(lua_State *L)
{
    const ObjectLightAttributes *light = GetLightArgument(L);
    return light ? PushNumber(L, light->type) : PushNil(L);
}

// light.isDynamic (hObject) -> bYes
int LightIsDynamic(lua_State *L)
{
    const ObjectLightAttributes *light = GetLightArgument(L);
    return PushBoolean(L, light && (light->flags & ObjectLightAttributes::kFlagDynamic));
}

// light.isActive (hObject) -> bYes
int LightIsActive(lua_State *L)
{
    const ObjectLightAttributes *light = GetLightArgument(L);
    return PushBoolean(L, light && (light->flags & ObjectLightAttributes::kFlagActive));
}

// light.setActive (hObject, bActive)
int LightSetActive(lua_State *L)
{
    if (ObjectLightAttributes *light = GetLightArgument(L))
    {
        if (GetBooleanArgument(L, 2))
            light->flags |= ObjectLightAttributes::kFlagActive;
        else
            light->flags &= ~u32(ObjectLightAttributes::kFlagActive);
    }
    return 0;
}

// light.setColor (hObject, nRed, nGreen, nBlue): the alpha byte becomes 255.
int LightSetColor(lua_State *L)
{
    if (ObjectLightAttributes *light = GetLightArgument(L))
    {
        light->color = GetColorComponentArguments(L, 2) | 0xFFu;
    }
    return 0;
}

// light.getColor (hObject) -> nRed, nGreen, nBlue; 0, 0, 0 for a bad handle.
int LightGetColor(lua_State *L)
{
    const ObjectLightAttributes *light = GetLightArgument(L);
    return PushColorComponents(L, light ? light->color : 0);
}

// light.setClipMaskBit (hObject, nBit, bValue)
int LightSetClipMaskBit(lua_State *L)
{
    if (ObjectLightAttributes *light = GetLightArgument(L))
    {
        light->clipMaskBits = WithBitArgument(light->clipMaskBits, L, 2, 3);
    }
    return 0;
}

// light.getClipMaskBit (hObject, nBit) -> bValue
int LightGetClipMaskBit(lua_State *L)
{
    const ObjectLightAttributes *light = GetLightArgument(L);
    return PushBoolean(L, light && (light->clipMaskBits & GetBitMaskArgument(L, 2)));
}

const AIFunctionRecord kFunctions[] = {
    {"getType", LightGetType, "kType", "hObject", "", 0},
    {"isDynamic", LightIsDynamic, "bYes", "hObject", "", 0},
    {"isActive", LightIsActive, "bYes", "hObject", "", 0},
    {"setActive", LightSetActive, "", "hObject, bActive", "", 0},
    {"setColor", LightSetColor, "", "hObject, nRed, nGreen, nBlue", "", 0},
    {"getColor", LightGetColor, "nRed, nGreen, nBlue", "hObject", "", 0},
    {"setClipMaskBit", LightSetClipMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getClipMaskBit", LightGetClipMaskBit, "bValue", "hObject, nBit", "", 0},
};

const AIConstantRecord kConstants[] = {
    {"kTypePoint", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kTypeDirectional", AIConstantRecord::kTypeNumber, 2.0f, 0},
};

class AIScriptAPI_Light final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "light"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Light package;
} // namespace

AIScriptPackage *AIScriptAPI::GetLightPackage()
{
    return &package;
}
