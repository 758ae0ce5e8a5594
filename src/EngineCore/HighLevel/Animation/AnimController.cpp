// AnimController: the per-frame update and the hooks its object calls.
#include "EngineCore/HighLevel/Animation/AnimController.h"

#include "EngineCore/LowLevel/Core/File.h"

bool AnimController::Update(f32, Object *, bool)
{
    return true;
}

bool AnimController::Reset()
{
    return true;
}

bool AnimController::CopyFrom(const AnimController *source)
{
    // Without a bank or layers there is nothing else to take over.
    return source != nullptr;
}

bool AnimController::GetReferencedResources(u32, ResourceReferenceList &, bool)
{
    return false;
}

bool AnimController::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool AnimController::Load(File &file, u32)
{
    return file.SkipChunk();
}
