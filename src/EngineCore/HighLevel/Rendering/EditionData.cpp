// EditionData: the player keeps the editor's data opaque and never reads or writes it.
#include "EngineCore/HighLevel/Rendering/EditionData.h"

bool EditionData::Load(const String &)
{
    return false;
}

bool EditionData::Save(const String &)
{
    return false;
}
