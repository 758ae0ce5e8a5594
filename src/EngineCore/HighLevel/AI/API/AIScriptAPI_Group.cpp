// The script package "group": scripts walk the members of a group object as group.name.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

using namespace AIScriptAPI;

namespace
{
// The group attribute of the object the first argument names; null for a bad handle or an
// object that is not a group.
ObjectGroupAttributes *GetGroupArgument(lua_State *L)
{
    const Object *object = static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject));
    return object && object->HasAttributes(Object::kAttributeGroup) ? object->GetGroupAttributes() : nullptr;
}

// group.getSubObjectCount (hObject) -> nCount
int GroupGetSubObjectCount(lua_State *L)
{
    const ObjectGroupAttributes *group = GetGroupArgument(L);
    return PushNumber(L, group ? f32(group->GetChildCount()) : 0.0f);
}

// group.getSubObjectAt (hObject, nIndex) -> hObject; nil past the last member.
int GroupGetSubObjectAt(lua_State *L)
{
    const ObjectGroupAttributes *group = GetGroupArgument(L);
    Object *child = group ? group->GetChildAt(GetUnsignedArgument(L, 2)) : nullptr;
    if (!child)
        return PushNil(L);
    PushHandle(L, kAIHandleObject, child);
    return 1;
}

const AIFunctionRecord kFunctions[] = {
    {"getSubObjectCount", GroupGetSubObjectCount, "nCount", "hObject", "", 0},
    {"getSubObjectAt", GroupGetSubObjectAt, "hObject", "hObject, nIndex", "", 0},
};

class AIScriptAPI_Group final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "group"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Group package;
} // namespace

AIScriptPackage *AIScriptAPI::GetGroupPackage()
{
    return &package;
}
