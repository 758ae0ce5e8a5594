// The script package "user", the user's AI models: counting and naming them, testing for a
// model and a handler, adding and removing models, and the variables and state of the
// user's instance of a model.
#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/ResourceFactory.h"

using namespace AIScriptAPI;
using AIScriptAPI::Application::GetNameArgument;

namespace
{
// Lets scripts inspect and change the AI models of a local user; a remote user is treated like a
// bad handle throughout. The bindings resolve the handle to the user's controller or to one model
// instance, then push a neutral value if that fails. Adding and removing are split in two: the
// script overload unpacks the arguments and the plain overload works on a user pointer. Instances
// are looked up by the model's short name, but listing and removing use the full resource name.
AIController *GetController(lua_State *L)
{
    GamePlayer *user = User::GetUserArgument(L, true);
    return user ? user->GetAIController() : nullptr;
}

AIModelInstance *GetInstance(lua_State *L)
{
    return User::FindInstance(L, User::GetUserArgument(L, true), 2);
}

// The variable argument 3 names in the instance of the model argument 2 names; null when
// either is absent.
AIVariable *FindVariable(lua_State *L)
{
    String name;
    // The name is read first; without one, no instance is looked up.
    return GetNameArgument(L, 3, name) ? User::FindInstanceVariable(GetInstance(L), name) : nullptr;
}

// Callback for UseAIModelResource. Both casts rely on AddAIModel, which asks for the AI model kind
// and passes a controller as context. It returns true whatever AddInstance did.
bool AddInstance(Resource *model, void *controller)
{
    static_cast<AIController *>(controller)->AddInstance(static_cast<AIModel *>(model));
    return true;
}
} // namespace

AIVariable *AIScriptAPI::User::FindInstanceVariable(AIModelInstance *instance, const String &name)
{
    u32 index;
    // The model maps the name to an index and the instance holds the value at that index. `index`
    // is set only once Find succeeds, so the range test must come last; it guards against an
    // instance with fewer values than its model has names.
    if (!instance || !instance->model->variables.Find(name, index) || index >= instance->variables.count)
        return nullptr;
    return &instance->variables.items[index];
}

int AIScriptAPI::User::GetAIModelCount(lua_State *L)
{
    AIController *controller = GetController(L);
    return PushNumber(L, controller ? f32(controller->GetInstanceCount()) : 0.0f);
}

// The resource name, folders included.
int AIScriptAPI::User::GetAIModelNameAt(lua_State *L)
{
    AIController *controller = GetController(L);
    const u32 index = GetUnsignedArgument(L, 2);
    // Indices start at 0: with 3 instances, 0 to 2 are valid and 3 gives the empty text. The range
    // is tested before the instance is fetched.
    AIModelInstance *instance =
        controller && index < controller->GetInstanceCount() ? controller->GetInstance(index) : nullptr;
    return PushText(L, instance && instance->model ? instance->model->GetName().GetBuffer() : "");
}

int AIScriptAPI::User::HasAIModel(lua_State *L)
{
    return PushBoolean(L, GetInstance(L) != nullptr);
}

int AIScriptAPI::User::HasAIEventHandler(lua_State *L)
{
    AIModelInstance *instance = GetInstance(L);
    String handler;
    u32 index;
    // `index` only satisfies Find; the answer is whether the handler exists.
    return PushBoolean(L, instance && GetNameArgument(L, 3, handler) &&
                              instance->model->handlers.Find(handler, index));
}

int AIScriptAPI::User::AddAIModel(lua_State *L)
{
    return PushBoolean(L, AddAIModel(User::GetUserArgument(L, true), GetStringArgument(L, 2)));
}

int AIScriptAPI::User::RemoveAIModel(lua_State *L)
{
    String name;
    // Without a usable name nothing is removed, and the script is not told.
    if (GetNameArgument(L, 2, name))
        RemoveAIModel(User::GetUserArgument(L, true), name.GetBuffer(), name.GetCharCount());
    return 0;
}

bool AIScriptAPI::User::AddAIModel(GamePlayer *user, const char *name)
{
    AIController *controller = user ? user->GetAIController() : nullptr;
    return controller && UseAIModelResource(kResourceAIModel, name, AddInstance, controller);
}

void AIScriptAPI::User::RemoveAIModel(GamePlayer *user, const char *name, u32 length)
{
    AIController *controller = user ? user->GetAIController() : nullptr;
    if (!controller)
        return;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i)
    {
        AIModelInstance *instance = controller->GetInstance(i);
        if (!instance || !instance->model)
            continue;
        const String &resourceName = instance->model->GetName();
        if (resourceName.GetCharCount() != length || std::memcmp(resourceName.GetBuffer(), name, length) != 0)
            continue;
        // The function returns after the first match, removed or not, so the loop never continues
        // over a list that has just shifted, and a later duplicate stays.
        if (!AIModelInstance::IsRunning(instance))
            controller->RemoveInstanceAt(i);
        return;
    }
}

int AIScriptAPI::User::GetAIVariable(lua_State *L)
{
    const AIVariable *variable = FindVariable(L);
    if (!variable)
        return PushNil(L);
    PushVariable(L, *variable);
    return 1;
}

int AIScriptAPI::User::SetAIVariable(lua_State *L)
{
    AIVariable *variable = FindVariable(L);
    // A missing variable gives false before argument 4 is read; otherwise the value is written in
    // place in the instance.
    return PushBoolean(L, variable && WriteVariableArgument(L, 4, *variable));
}

int AIScriptAPI::User::GetAIState(lua_State *L)
{
    AIModelInstance *instance = GetInstance(L);
    return PushText(L, instance ? instance->GetStateName() : "");
}
