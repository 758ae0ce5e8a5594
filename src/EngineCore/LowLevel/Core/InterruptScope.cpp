// The thread's chain of interrupt scopes.
#include "EngineCore/LowLevel/Core/InterruptScope.h"

namespace
{
// Keeps a per-thread stack of scopes, linked through `outer`, so that a query asks the innermost
// one.
thread_local InterruptScope *currentScope = nullptr;
} // namespace

InterruptScope::InterruptScope(Check check, void *data)
    : check(check), data(data), interrupted(false), outer(currentScope)
{
    currentScope = this;
}

InterruptScope::~InterruptScope()
{
    // Scopes must end in reverse order, on the thread that made them, or the chain breaks.
    currentScope = outer;
}

InterruptScope *InterruptScope::GetCurrent()
{
    return currentScope;
}

bool InterruptScope::IsInterrupted()
{
    return currentScope && Ask(currentScope);
}

int InterruptScope::Ask(void *scope)
{
    InterruptScope *self = static_cast<InterruptScope *>(scope);
    // Once true, the answer sticks and `check` is not called again.
    if (!self->interrupted && self->check(self->data))
        self->interrupted = true;
    return self->interrupted;
}
