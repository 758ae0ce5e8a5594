// AIEngine: the scripting engine of one game: script state, handles and registered models.
// Not yet: opens no script state, so no AI model handler runs.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIEngine
{
  public:
    AIEngine();
    ~AIEngine();
    AIEngine(const AIEngine &) = delete;
    AIEngine &operator=(const AIEngine &) = delete;

    // Unregisters every AI model, clears the tables and rebuilds the script state.
    void Reset();
    // Collects script garbage; without `full` only when memory use calls for it.
    void CollectGarbage(bool full);

    u32 GetResetCount() const { return resetCount; }

  private:
    u32 resetCount;
};
