// DYNController: the hooks its object calls.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/LowLevel/Core/File.h"

void DYNController::OnTransformChanged()
{
    changes |= kDYNChangeTransform;
}

bool DYNController::Reset()
{
    changes = kDYNChangeAll;
    return true;
}

bool DYNController::CopyFrom(const DYNController *source)
{
    if (!source)
        return false;
    changes = kDYNChangeAll;
    return true;
}

bool DYNController::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool DYNController::Load(File &file, u32)
{
    return file.SkipChunk();
}
