// AIModelInstance: one AI model bound to an object or a user: its state, its variables and
// the order of its calls into Lua.
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/String.h"

class AIModel;
class AIModelInstanceCompanion;
class File;
class GamePlayer;
class Object;

// The life of an instance as its scripts see it: onInit, onActivate (objects only), the
// initial state's onEnter, then every frame onEnterFrame and the current state's onLoop;
// a state change runs the old state's onLeave, then the new one's onEnter. Handlers flagged
// custom or empty and state chunks flagged empty are never called by this life cycle.
// Main thread only: calls nest, and the running-instance stack says which one runs.
class AIModelInstance
{
  public:
    enum Flags : u32
    {
        // onInit has run since the last reset.
        kFlagInitialised = 1,
        // Takes part in the frame update and receives queued messages.
        kFlagActive = 2,
    };
    // The per-instance initial values, by variable name.
    typedef SortedHashTable<String, AIVariable, kMemAI> InitialValues;

    AIModelInstance() = default;
    // Destroys the companion and releases the model; runs no script.
    ~AIModelInstance();
    AIModelInstance(const AIModelInstance &) = delete;
    AIModelInstance &operator=(const AIModelInstance &) = delete;

    // The running-instance stack: the instance whose code runs is on top. One process-wide
    // stack, main thread only.
    static AIModelInstance *GetCurrent();
    // True while the instance is anywhere on the stack: its code runs, or waits for a call
    // it made to return.
    static bool IsRunning(const AIModelInstance *instance);
    // Pushes this instance and registers its model with the current game's AI engine when
    // it is not; the call that follows makes it the engine's "this". False without a current
    // game or when the stack cannot grow.
    bool Enter();
    // Pops the top instance; the new top becomes "this", or, when the stack empties, the
    // engine ends the outermost call (Lua stack and handles emptied).
    static void Leave();
    // Empties the stack and frees its storage (kernel shutdown).
    static void ClearRunningStack();

    // Takes a reference to the model (null drops the current one), picks the model's
    // initial state and rebuilds the variables. Nothing when the model is unchanged.
    void SetModel(AIModel *newModel);
    // Every variable from the instance's initial value of that name, else the model's.
    void ResetVariables();
    // Fresh variables, and onInit to run again at the next call; the state stays, so the
    // next initialisation leaves it first. Always true.
    bool Reset();
    // The first-call sequence: onLeave of a state kept by a reset, onInit, onActivate
    // (objects), the initial state. Nothing when initialised. Always true.
    bool Initialise();

    // Runs the model's handler with the arguments (numbers, strings, booleans and object
    // references); false for a null name, without a model, or when Lua failed.
    bool CallHandler(const char *handlerName, u8 argumentCount, const AIVariable *arguments);
    // Runs the state's chunk, named by the state name and "_onEnter", "_onLoop" or
    // "_onLeave"; these do not initialise the instance.
    bool CallStateOnEnter(const char *stateName);
    bool CallStateOnLoop(const char *stateName);
    bool CallStateOnLeave(const char *stateName);
    // Leaves the current state and enters the named one. False for an unknown state or
    // when the current state's onLeave fails; changing to the current state runs nothing.
    bool ChangeState(const char *stateName);
    // onActivate, or the initialisation when it has not run.
    bool Activate();
    // onDeactivate, for an initialised instance.
    bool Deactivate();
    // The frame: the initialisation alone when it has not run, otherwise onEnterFrame and
    // the current state's onLoop. Always true.
    bool EnterFrame();

    // Empties the variables' references to the object (the initial values keep theirs).
    void ClearObjectReferences(Object *object);
    // The initial values: a u8 count (at most 255, with a warning when more are held),
    // then each name and value in table order. Always true.
    bool SaveInitialValues(File &file) const;
    // Reads one list (blocks of version 3 on) or two (older ones) into the initial values.
    // False at a name that is not a variable of the model or is present already.
    bool LoadInitialValues(File &file, u8 blockVersion);
    // A deep copy of the source's initial values; false for a null source.
    bool CopyInitialValues(const AIModelInstance *source);

    bool IsActive() const { return (flags & kFlagActive) != 0; }
    bool IsInitialised() const { return (flags & kFlagInitialised) != 0; }
    // The name of the current state, null when there is none.
    const char *GetStateName() const;

    AIModel *model = nullptr;
    u32 flags = kFlagActive;
    Object *object = nullptr;
    GamePlayer *user = nullptr;
    // Index into the model's states, -1 for none.
    s32 state = -1;
    // Entry i belongs to entry i of the model's variables table.
    Array<AIVariable, kMemAI> variables;
    InitialValues initialValues;
    AIModelInstanceCompanion *companion = nullptr;

  private:
    // A state chunk by suffix, unless its empty bit is set: the call's result, true when
    // it is skipped.
    bool CallStateChunk(const char *stateName, u32 which);
    // Whether chunk `which` of state `index` runs (the state exists, its bit is clear).
    bool IsStateChunkCallable(s32 index, u32 which) const;
    // Calls the model's function (a handler, or a state chunk's name) between Enter and
    // Leave.
    bool CallFunction(const char *functionName, u8 argumentCount, const AIVariable *arguments);
};
