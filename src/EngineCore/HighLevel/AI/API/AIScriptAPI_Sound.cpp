// The script package "sound": scripts play the sounds of an object's sound bank through its
// sound controller, as sound.name.
// Not yet: of its functions only play is written.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"

using namespace AIScriptAPI;

namespace
{
// The sound controller of the object handle at argument 1; null for a handle of another
// kind, an object gone, or an object without a controller.
SoundController *GetControllerArgument(lua_State *L)
{
    const Object *object = static_cast<const Object *>(ResolveHandle(L, 1, kAIHandleObject));
    return object ? object->GetSoundController() : nullptr;
}

// sound.play (hObject, nSoundIndex, nVolume, bLoop, nPriority)
int SoundPlay(lua_State *L)
{
    if (SoundController *controller = GetControllerArgument(L))
        controller->Play(GetUnsignedArgument(L, 2), (f32)lua_tonumber(L, 3), lua_toboolean(L, 4) != 0,
                         (f32)lua_tonumber(L, 5));
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"play", SoundPlay, "", "hObject, nSoundIndex, nVolume, bLoop, nPriority", "", 0},
};

class AIScriptAPI_Sound final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "sound"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Sound package;
} // namespace

AIScriptPackage *AIScriptAPI::GetSoundPackage()
{
    return &package;
}
