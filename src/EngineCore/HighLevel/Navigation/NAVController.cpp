// NAVController: the per-frame step and the hooks its object calls.
#include "EngineCore/HighLevel/Navigation/NAVController.h"

#include "EngineCore/LowLevel/Core/File.h"

void NAVController::Update(f32) {}

void NAVController::Reset() {}

bool NAVController::CopyFrom(const NAVController *source)
{
    // No settings are held yet, so there is nothing else to take over.
    return source != nullptr;
}

bool NAVController::Save(File &file)
{
    return file.WriteEmptyChunk();
}

bool NAVController::Load(File &file)
{
    return file.SkipChunk();
}
