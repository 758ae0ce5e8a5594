// The run of a Lua text on Debian's liblua5.1 by the program RunLua51, which the script
// package benchmarks are measured against.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

// Seconds Lua 5.1 takes to run the text, written to the file at `path` first; negative when
// it cannot run.
inline double RunOnLua51(const std::string &code, const std::string &path)
{
    {
        std::ofstream file(path);
        file << code;
    }
    FILE *pipe = popen((std::string(QEL_RUN_LUA51_PROGRAM) + " " + path).c_str(), "r");
    if (!pipe)
        return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = -1;
    return pclose(pipe) == 0 ? seconds : -1;
}
