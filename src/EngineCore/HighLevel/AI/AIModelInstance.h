// AIModelInstance: one AI model bound to an object or a user, with its state and flags.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIModel;
class GamePlayer;
class Object;

class AIModelInstance
{
  public:
    enum Flags : u32
    {
        kFlagActive = 2,
        // onInit runs again before the next update.
        kFlagNeedsInit = 4,
    };

    AIModelInstance() = default;
    ~AIModelInstance();
    AIModelInstance(const AIModelInstance &) = delete;
    AIModelInstance &operator=(const AIModelInstance &) = delete;

    // Takes a reference to the model (null drops the current one).
    void SetModel(AIModel *newModel);

    // The running-instance stack: the instance whose code runs is on top. One process-wide
    // stack, main thread only; calls nest, so it may hold several instances.
    static AIModelInstance *GetCurrent();
    // Pushes this instance; false without a current game or when the stack cannot grow.
    bool Enter();
    // Pops the top instance; nothing on an empty stack.
    static void Leave();
    // Empties the stack and frees its storage (kernel shutdown).
    static void ClearRunningStack();
    bool IsActive() const { return (flags & kFlagActive) != 0; }

    AIModel *model = nullptr;
    Object *ownerObject = nullptr;
    GamePlayer *ownerUser = nullptr;
    s32 currentState = -1;
    u32 flags = kFlagActive;
};
