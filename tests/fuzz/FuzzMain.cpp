// A libFuzzer program for one target, named at build time.
#include <cstdlib>

#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fuzz::Target *target = fuzz::FindTarget(QEL_FUZZ_TARGET);
    if (!target)
        std::abort();
    if (size <= target->maxLength)
        target->run(data, size);
    return 0;
}
