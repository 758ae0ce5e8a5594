// libFuzzer target: binary chunks (and, for inputs without the signature byte, source text).
#include "fuzz/LuaChunkHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::RunChunk(data, size);
    return 0;
}
