// The stop of the engine's long loops from the code that called them: a scope on the thread
// whose check the loops ask as they go.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// While one lives on a thread, the long loops run there (pattern searches, the text codings
// and rewrites, plain searches, digests, splits, the XML parser) ask its check every so
// often, and a loop it ends gives up: its result is then not the work's (a search finds
// nothing, a rewrite leaves its text as it was), and the caller, who made the scope, looks
// at WasInterrupted. The script packages make one around such calls, which a script can
// make last for seconds, so that a stop of the scripts ends them. With no scope, a look is
// the load of one pointer. Scopes nest; the loops ask the innermost.
class InterruptScope
{
  public:
    // Answers non-zero to end the loops (the shape of the pattern matcher's hook).
    typedef int (*Check)(void *data);

    InterruptScope(Check check, void *data);
    ~InterruptScope();
    InterruptScope(const InterruptScope &) = delete;
    InterruptScope &operator=(const InterruptScope &) = delete;

    // Whether a loop run under this scope was ended by the check.
    bool WasInterrupted() const { return interrupted; }

    // The innermost scope of this thread; null when none lives.
    static InterruptScope *GetCurrent();
    // Asks the innermost scope's check (false when none lives); once it answered, the scope
    // is interrupted and every later look answers true without asking.
    static bool IsInterrupted();
    // IsInterrupted for a given scope, in the pattern matcher's hook shape.
    static int Ask(void *scope);

  private:
    Check check;
    void *data;
    bool interrupted;
    InterruptScope *outer;
};
