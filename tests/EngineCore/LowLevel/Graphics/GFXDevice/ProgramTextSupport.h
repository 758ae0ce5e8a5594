// Helpers of the program text tests: keys from descriptors, texts split into lines, and runs
// of consecutive lines looked up in a text.
#pragma once

#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramKeys.h"

namespace ProgramTextSupport
{
inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

inline std::string Join(const std::vector<std::string> &lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// Where `run` starts as consecutive lines of `text`, or -1.
inline int FindRun(const std::string &text, const std::vector<std::string> &run)
{
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i + run.size() <= lines.size(); ++i)
    {
        size_t k = 0;
        while (k < run.size() && lines[i + k] == run[k])
            ++k;
        if (k == run.size())
            return int(i);
    }
    return -1;
}

inline int CountLine(const std::string &text, const std::string &line)
{
    int count = 0;
    for (const std::string &candidate : Lines(text))
        count += candidate == line;
    return count;
}

inline bool HasLine(const std::string &text, const std::string &line)
{
    return CountLine(text, line) > 0;
}

inline u64 Key(const GFXVertexProgramDesc &desc)
{
    return GFXProgramKeyLayout::PackVertex(desc);
}

inline u64 Key(const GFXFragmentProgramDesc &desc)
{
    return GFXProgramKeyLayout::PackFragment(desc);
}
} // namespace ProgramTextSupport
