// What the benchmarks that read through packs share: one written file packed and opened.
#pragma once

#include <cstdio>
#include <string>

#include "EngineCore/LowLevel/Core/PakFile.h"

// Packs the file `entry` below the folder into "<folder>/<base>.qmk" with the engine's pack
// writer, removes the file, and opens the pack into `reader` (enabled) for entries of the
// extension; false when a step fails.
inline bool PackOneFile(const std::string &folder, const std::string &entry, const char *base,
                        const char *extension, PakFile &reader)
{
    PakFile writer;
    writer.SetPath(String(base));
    writer.AddSourceFile(String(entry.c_str()), String((folder + "/" + entry).c_str()), false);
    String output(folder.c_str());
    const bool built = writer.Build(String(), output, false, true);
    std::remove((folder + "/" + entry).c_str());
    if (!built || !reader.Open(String((folder + "/" + base + ".qmk").c_str()), false, nullptr,
                               String(extension), 0, nullptr, false))
        return false;
    reader.SetEnabled(true);
    return true;
}
