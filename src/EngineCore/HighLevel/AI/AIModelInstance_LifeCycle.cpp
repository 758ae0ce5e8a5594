// AIModelInstance: the order of the calls into Lua: initialisation, handlers, state changes,
// the frame, activation and deactivation.
#include "EngineCore/HighLevel/AI/AIModelInstance.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"

namespace
{
// The room for a state chunk's function name on the stack.
constexpr size_t kChunkNameBufferSize = 256;

// The engine events of the life cycle.
const char kOnInit[] = "onInit";
const char kOnActivate[] = "onActivate";
const char kOnDeactivate[] = "onDeactivate";
const char kOnEnterFrame[] = "onEnterFrame";

// The chunks of a state, by their empty bits.
enum StateChunk : u32
{
    kOnEnter = 0,
    kOnLoop = 1,
    kOnLeave = 2,
};
} // namespace

bool AIModelInstance::CallFunction(const char *functionName, u8 argumentCount, const AIVariable *arguments)
{
    if (!model || !Enter())
        return false;
    AIGameHooks *game = AIContext::Get().game;
    AIEngine *engine = game ? game->GetCurrentEngine() : nullptr;
    // The call makes this instance's model "this" as it starts.
    const bool result = engine && engine->CallInstanceFunction(this, functionName, argumentCount, arguments);
    Leave();
    return result;
}

bool AIModelInstance::CallHandler(const char *handlerName, u8 argumentCount, const AIVariable *arguments)
{
    if (!handlerName || !model)
        return false;
    Initialise();
    return CallFunction(handlerName, argumentCount, arguments);
}

bool AIModelInstance::CallStateChunk(const char *stateName, u32 which)
{
    if (!stateName)
        return false;
    // The usual name fits the stack buffer; a longer one is built whole in a String, so a
    // state name of any length finds its chunk and nothing is written past the buffer.
    const char *suffix = AIModelState::kChunkSuffixes[which];
    const size_t nameLength = std::strlen(stateName);
    const size_t suffixLength = std::strlen(suffix);
    char buffer[kChunkNameBufferSize];
    if (nameLength + suffixLength < sizeof(buffer))
    {
        std::memcpy(buffer, stateName, nameLength);
        std::memcpy(buffer + nameLength, suffix, suffixLength + 1);
        return CallFunction(buffer, 0, nullptr);
    }
    String functionName(stateName);
    functionName.AppendText(suffix);
    return CallFunction(functionName.GetBuffer(), 0, nullptr);
}

bool AIModelInstance::CallStateOnEnter(const char *stateName)
{
    return CallStateChunk(stateName, kOnEnter);
}

bool AIModelInstance::CallStateOnLoop(const char *stateName)
{
    return CallStateChunk(stateName, kOnLoop);
}

bool AIModelInstance::CallStateOnLeave(const char *stateName)
{
    return CallStateChunk(stateName, kOnLeave);
}

bool AIModelInstance::IsStateChunkCallable(s32 index, u32 which) const
{
    return model && index >= 0 && u32(index) < model->states.values.count &&
           (model->states.values.items[index].emptyFlags & (1u << which)) == 0;
}

bool AIModelInstance::Initialise()
{
    if (flags & kFlagInitialised)
        return true;
    // Set first: the handlers called below must not initialise again.
    flags |= kFlagInitialised;
    if (!model)
        return true;
    if (model->instanceHook && !companion)
        companion = model->instanceHook(this);
    // An instance reset while in a state leaves it before it starts again.
    if (state != -1 && !model->initialState.IsEmpty() && IsStateChunkCallable(state, kOnLeave))
        CallStateOnLeave(GetStateName());
    state = -1;
    if (model->HasEnabledHandler(kOnInit))
        CallHandler(kOnInit, 0, nullptr);
    if (object && model && model->HasEnabledHandler(kOnActivate))
        CallHandler(kOnActivate, 0, nullptr);
    if (model && !model->initialState.IsEmpty())
        ChangeState(model->initialState.GetBuffer());
    return true;
}

bool AIModelInstance::ChangeState(const char *stateName)
{
    u32 index;
    if (!stateName || !model || !model->states.Find(String(stateName), index))
        return false;
    Initialise();
    // The initialisation may have entered a state, or a handler changed the model's tables.
    if (!model || !model->states.Find(String(stateName), index))
        return false;
    if (s32(index) == state)
        return true;
    if (IsStateChunkCallable(state, kOnLeave) && !CallStateOnLeave(GetStateName()))
        return false;
    state = s32(index);
    if (IsStateChunkCallable(state, kOnEnter))
        return CallStateOnEnter(stateName);
    return true;
}

bool AIModelInstance::EnterFrame()
{
    if (!(flags & kFlagInitialised))
    {
        Initialise();
        return true;
    }
    if (model && model->HasEnabledHandler(kOnEnterFrame))
        CallHandler(kOnEnterFrame, 0, nullptr);
    // Read again: the handler may have changed the state.
    if (IsStateChunkCallable(state, kOnLoop))
        CallStateOnLoop(GetStateName());
    return true;
}

bool AIModelInstance::Activate()
{
    if (!(flags & kFlagInitialised))
        return Initialise();
    if (model && model->HasEnabledHandler(kOnActivate))
        return CallHandler(kOnActivate, 0, nullptr);
    return true;
}

bool AIModelInstance::Deactivate()
{
    if ((flags & kFlagInitialised) && model && model->HasEnabledHandler(kOnDeactivate))
        return CallHandler(kOnDeactivate, 0, nullptr);
    return true;
}
