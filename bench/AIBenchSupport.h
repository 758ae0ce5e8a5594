// What the AI benchmarks share: chunks of the model "Bench" compiled on load, and the run of
// the liblua5.1 program (CallLua51) they are measured against.
#pragma once

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/ResourceFactory.h"

// A compiled-on-load chunk holding one empty function of the model "Bench".
inline Script *NewChunk(ResourceFactory *factory, const char *name, const char *function,
                        const char *parameters)
{
    Script *chunk = static_cast<Script *>(factory->CreateResource(kResourceScript, String(name)));
    if (chunk)
        chunk->SetSource(
            String((std::string("function Bench.") + function + " ( " + parameters + " )\nend\n").c_str()));
    return chunk;
}

// What the liblua5.1 program prints for `count` in `mode` (nanoseconds per call, or with
// "frame" microseconds per frame), -1 when it cannot be run.
inline double RunOnLua51(long count, const char *mode = "")
{
    const std::string command =
        std::string(QEL_CALL_LUA51_PROGRAM) + " " + std::to_string(count) + " " + mode;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double result = -1;
    if (std::fscanf(pipe, "%lf", &result) != 1)
        result = -1;
    return pclose(pipe) == 0 ? result : -1;
}
