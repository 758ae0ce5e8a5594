// The "C" locale object and the scope that installs it on the calling thread.
#include "EngineCore/LowLevel/Core/CLocale.h"

locale_t CLocale::Get()
{
    // Created once (thread-safe static initialisation) and kept until the process ends.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

CLocale::Scope::Scope() : previous(static_cast<locale_t>(0))
{
    const locale_t c = Get();
    if (c)
        previous = uselocale(c);
}

CLocale::Scope::~Scope()
{
    if (previous)
        uselocale(previous);
}
