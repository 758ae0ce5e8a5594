// The script package "object": scripts reach its functions and constants as object.name.
// Not yet: of its functions only the translation ones are written; of its constants the spaces.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"

using namespace AIScriptAPI;

namespace
{
Object *GetObjectArgument(lua_State *L)
{
    return static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject));
}

// object.getTranslation (hObject, kSpace) -> x, y, z; 0, 0, 0 for a bad handle.
int ObjectGetTranslation(lua_State *L)
{
    const Object *object = GetObjectArgument(L);
    if (!object)
        return PushVector(L, {0.0f, 0.0f, 0.0f});
    return PushVector(L, object->transform.GetTranslation(GetUnsignedArgument(L, 2)));
}

// object.setTranslation (hObject, nTx, nTy, nTz, kSpace)
int ObjectSetTranslation(lua_State *L)
{
    if (Object *object = GetObjectArgument(L))
    {
        object->transform.SetTranslation(GetVectorArgument(L, 2), GetUnsignedArgument(L, 5));
        SetObjectTransformDirty(object, true, true);
    }
    return 0;
}

// object.translate (hObject, nTx, nTy, nTz, kSpace)
int ObjectTranslate(lua_State *L)
{
    if (Object *object = GetObjectArgument(L))
    {
        object->transform.Translate(GetVectorArgument(L, 2), GetUnsignedArgument(L, 5));
        SetObjectTransformDirty(object, true, true);
    }
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"getTranslation", ObjectGetTranslation, "x, y, z", "hObject, kSpace", "", 0},
    {"setTranslation", ObjectSetTranslation, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translate", ObjectTranslate, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
};

const AIConstantRecord kConstants[] = {
    {"kGlobalSpace", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kParentSpace", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kLocalSpace", AIConstantRecord::kTypeNumber, 2.0f, 0},
};

class AIScriptAPI_Object final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "object"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Object package;
} // namespace

AIScriptPackage *AIScriptAPI::GetObjectPackage()
{
    return &package;
}
