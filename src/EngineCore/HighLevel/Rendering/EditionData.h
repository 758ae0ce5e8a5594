// EditionData: the editor's typed key and value table attached to a resource (".edf" files).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

// Only an editor attaches one; the player never does. The table's entries belong to the
// editor support, which reads and writes its files.
class EditionData
{
  public:
    EditionData() = default;
    ~EditionData() = default;
    EditionData(const EditionData &) = delete;
    EditionData &operator=(const EditionData &) = delete;

    // The player carries no reader or writer for the editor's format: both refuse.
    bool Load(const String &path);
    bool Save(const String &path);

    u32 entryCount = 0;
};
