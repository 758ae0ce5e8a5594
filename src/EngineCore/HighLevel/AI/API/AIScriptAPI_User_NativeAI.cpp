// The native callbacks that read the AI side of a user or an object: a variable and the
// current state of a user's instance of a model, found by the model's short name, and the
// resource names of the models a user or an object runs. A remote user's AI is not readable.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;
namespace User = AIScriptAPI::User;

namespace
{
GamePlayer *LocalUserAt(const Arguments &a)
{
    GamePlayer *user = a.Handle<GamePlayer>(0, kAIHandleUser);
    return user && !user->IsRemote() ? user : nullptr;
}

// The user's first instance, in the controller's order, of the model whose short name the
// second argument gives.
AIModelInstance *UserInstanceAt(const Arguments &a)
{
    const char *name = a.Text(1);
    return name ? User::FindInstance(LocalUserAt(a), name, u32(std::strlen(name))) : nullptr;
}

// The resource name, folder included, of the controller's model at the index of the second
// argument; "" past the count.
int ModelNameAt(QelX::AIVariable &result, const AIController *controller, const Arguments &a)
{
    const u32 index = a.Unsigned(1);
    const AIModelInstance *instance =
        controller && index < controller->GetInstanceCount() ? controller->GetInstance(index) : nullptr;
    return instance && instance->model ? NativeCallback::Text(result, instance->model->GetName())
                                       : NativeCallback::Text(result, "");
}

// A table, hash table or xml variable comes as a handle on the variable's own value, so a
// change through it changes the variable.
int UserGetAIVariable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    String name;
    const char *text = a.Text(2);
    const AIVariable *variable =
        text ? User::FindInstanceVariable(UserInstanceAt(a), String::Borrow(name, text)) : nullptr;
    if (!variable)
        return NativeCallback::Nil(results[0]);
    NativeResultFromAIVariable(results[0], *variable);
    return 1;
}

int UserGetAIState(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const AIModelInstance *instance = UserInstanceAt(Arguments(count, arguments));
    return NativeCallback::Text(results[0], instance ? instance->GetStateName() : nullptr);
}

int UserGetAIModelNameAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const GamePlayer *user = LocalUserAt(a);
    return ModelNameAt(results[0], user ? user->GetAIController() : nullptr, a);
}

// Only an object that carries the AI flag has a controller to read.
int ObjectGetAIModelNameAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Object *object = a.Handle<Object>(0, kAIHandleObject);
    const bool hasAI = object && (object->flags & Object::kFlagHasAIController);
    return ModelNameAt(results[0], hasAI ? AIController::Of(object) : nullptr, a);
}

const NativeCallback::Registration kUserAIRegistrations[] = {
    {kNativeAPI_user_getAIVariable, UserGetAIVariable},
    {kNativeAPI_user_getAIState, UserGetAIState},
    {kNativeAPI_user_getAIModelNameAt, UserGetAIModelNameAt},
    {kNativeAPI_object_getAIModelNameAt, ObjectGetAIModelNameAt},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetUserAIRegistrations()
{
    return {kUserAIRegistrations, sizeof(kUserAIRegistrations) / sizeof(kUserAIRegistrations[0])};
}
