// The script package "object", its events and AI models: events to an object's models
// (queued, delayed or at once), models attached and detached, their variables and states.
// Models are found by model name (the resource name after its last '/'), except where a
// function says the resource name.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/ResourceFactory.h"

using namespace AIScriptAPI;
using AIScriptAPI::ObjectPackage::ObjectArgument;

namespace
{
const char *TextOrEmpty(const char *text)
{
    return text ? text : "";
}

// The object's AI controller; null for a bad handle or an object without AI.
AIController *ControllerOf(const Object *object)
{
    return object && (object->flags & Object::kFlagHasAIController) ? AIController::Of(object) : nullptr;
}

// The first instance whose model name is `name` (null matching only the empty name).
AIModelInstance *FindInstance(const AIController *controller, const char *name)
{
    if (!controller)
        return nullptr;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i)
    {
        AIModelInstance *instance = controller->GetInstance(i);
        if (instance->model && instance->model->GetModelName().Equals(name))
            return instance;
    }
    return nullptr;
}

// The instance of the model named by argument 2 on the object of argument 1.
AIModelInstance *InstanceArgument(lua_State *L)
{
    return FindInstance(ControllerOf(ObjectArgument(L)), GetStringArgument(L, 2));
}

// The variable named by argument 3 of that model; null when anything is missing.
AIVariable *VariableArgument(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return object ? ObjectPackage::FindObjectAIVariable(*object, GetStringArgument(L, 2),
                                                        GetStringArgument(L, 3))
                  : nullptr;
}

// sendEvent and postEvent: the event name at `nameIndex`, its arguments after it, for the
// model named at `nameIndex` - 1.
void QueueEvent(lua_State *L, int nameIndex, bool post, f32 delay, const char *prefix)
{
    Object *object = ObjectArgument(L);
    AIGameHooks *game = AIContext::Get().game;
    MessageQueue *queue = game ? game->GetCurrentMessageQueue() : nullptr;
    if (!object || !queue)
        return;
    queue->PushStringArgument(TextOrEmpty(GetStringArgument(L, nameIndex)));
    PushEventArguments(L, nameIndex + 1, *queue, prefix, true);
    const char *modelName = TextOrEmpty(GetStringArgument(L, nameIndex - 1));
    if (post)
        queue->PostMessage(object, modelName, MessageQueue::kKindObjectEvent, delay);
    else
        queue->SendMessage(object, modelName, MessageQueue::kKindObjectEvent);
}

bool AttachModel(Resource *resource, void *context)
{
    // A model the object has already stays as it is.
    static_cast<AIController *>(context)->AddInstance(static_cast<AIModel *>(resource));
    return true;
}
} // namespace

namespace AIScriptAPI
{
namespace ObjectPackage
{
// object.sendEvent (hObject, sAIModelName, sEventName, ...): queued for this frame's flush.
int SendEvent(lua_State *L)
{
    QueueEvent(L, 3, false, 0.0f, "object.sendEvent: ");
    return 0;
}

// object.postEvent (hObject, nDelay, sAIModelName, sEventName, ...)
int PostEvent(lua_State *L)
{
    QueueEvent(L, 4, true, GetNumberArgument(L, 2), "");
    return 0;
}

// object.sendEventImmediate (hObject, sAIModelName, sEventName, ...): the handler runs before
// the call returns; what it returns is not passed on.
int SendEventImmediate(lua_State *L)
{
    Object *object = ObjectArgument(L);
    if (!object)
        return 0;
    CallHandlerFromArguments(L, FindInstance(AIController::Of(object), GetStringArgument(L, 2)), 3, 4,
                             "object.sendEventImmediate: ");
    return 0;
}

// object.addAIModel (hObject, sAIModel) -> bOK: also true when the object has the model.
int AddAIModel(lua_State *L)
{
    Object *object = ObjectArgument(L);
    return PushBoolean(L, object && ObjectAddAIModel(*object, GetStringArgument(L, 2)));
}

bool ObjectAddAIModel(Object &object, const char *name)
{
    if (!AIController::Of(&object) && !object.CreateAIController())
        return false;
    return UseAIModelResource(kResourceAIModel, name, AttachModel, AIController::Of(&object));
}

// object.removeAIModel (hObject, sAIModel): by resource name. The running instance stays, and
// so does every instance whose code waits for a call it made (an event sent at once), which
// would otherwise resume inside a freed instance. The instance's variables forget the
// handles scripts hold on their storage as they go.
int RemoveAIModel(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        ObjectRemoveAIModel(*object, GetStringArgument(L, 2));
    return 0;
}

void ObjectRemoveAIModel(Object &object, const char *name)
{
    AIController *controller = ControllerOf(&object);
    if (!controller)
        return;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i)
    {
        const AIModelInstance *instance = controller->GetInstance(i);
        if (instance->model && instance->model->GetName().Equals(name))
        {
            if (!AIModelInstance::IsRunning(instance))
                controller->RemoveInstanceAt(i);
            break;
        }
    }
}

// object.getAIModelCount (hObject) -> nCount
int GetAIModelCount(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushNumber(L, object ? f32(ObjectAIModelCount(*object)) : 0.0f);
}

u32 ObjectAIModelCount(const Object &object)
{
    return object.flags & Object::kFlagHasAIController ? AIController::Of(&object)->GetInstanceCount() : 0;
}

// object.getAIModelNameAt (hObject, nIndex) -> sName: the resource name, with its folder.
int GetAIModelNameAt(lua_State *L)
{
    const AIController *controller = ControllerOf(ObjectArgument(L));
    const AIModelInstance *instance =
        controller ? controller->GetInstance(GetUnsignedArgument(L, 2)) : nullptr;
    return instance && instance->model ? PushString(L, instance->model->GetName()) : PushText(L, "");
}

// object.hasAIModel (hObject, sAIModel) -> bYes
int HasAIModel(lua_State *L)
{
    return PushBoolean(L, InstanceArgument(L) != nullptr);
}

// object.hasAIEventHandler (hObject, sAIModel, sHandler) -> bYes
int HasAIEventHandler(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(
        L, object && ObjectHasAIEventHandler(*object, GetStringArgument(L, 2), GetStringArgument(L, 3)));
}

AIModelInstance *FindObjectAIModel(const Object &object, const char *name)
{
    return FindInstance(ControllerOf(&object), name);
}

AIVariable *FindObjectAIVariable(const Object &object, const char *model, const char *variable)
{
    AIModelInstance *instance = FindObjectAIModel(object, model);
    u32 index = 0;
    if (!instance || !variable || !instance->model->variables.Find(String(variable), index) ||
        index >= instance->variables.count)
        return nullptr;
    return &instance->variables.items[index];
}

bool ObjectHasAIEventHandler(const Object &object, const char *model, const char *handler)
{
    const AIModelInstance *instance = FindObjectAIModel(object, model);
    u32 index = 0;
    return instance && handler && instance->model->handlers.Find(String(handler), index);
}

const char *ObjectAIState(const Object &object, const char *model)
{
    const AIModelInstance *instance = FindObjectAIModel(object, model);
    const char *name = instance ? instance->GetStateName() : nullptr;
    return name ? name : "";
}

// object.getAIVariable (hObject, sAIModel, sVariable) -> vValue: tables, hash tables and
// xml values as handles on the variable's own storage.
int GetAIVariable(lua_State *L)
{
    const AIVariable *variable = VariableArgument(L);
    if (!variable)
        return PushNil(L);
    PushVariable(L, *variable);
    return 1;
}

// object.setAIVariable (hObject, sAIModel, sVariable, vValue) -> bOK: only a value that suits
// the variable's type is written.
int SetAIVariable(lua_State *L)
{
    AIVariable *variable = VariableArgument(L);
    return PushBoolean(L, variable && WriteVariableArgument(L, 4, *variable));
}

// object.getAIState (hObject, sAIModel) -> sState; "" in no state.
int GetAIState(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushText(L, object ? ObjectAIState(*object, GetStringArgument(L, 2)) : "");
}
} // namespace ObjectPackage
} // namespace AIScriptAPI
