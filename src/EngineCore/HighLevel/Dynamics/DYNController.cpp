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

void DYNController::CreateBodyInWorld(dxWorld *, dxSpace *)
{
    // No body shape is held yet.
}

void DYNController::CreateJointsInWorld(dxWorld *)
{
    // No joint is held yet.
}

void DYNController::ApplyChanges(f32)
{
    // Without a body no change reaches the world; the bits stay.
}

void DYNController::PreStep(f32)
{
    stepContacts.Clear(false);
}

void DYNController::PostStep(f32) {}

void DYNController::EndFrame(f32) {}

void DYNController::AddStepContact(const Vector3 &position, const Vector3 &normal, Object *other)
{
    stepContacts.Add(DYNContact{position, normal, other});
    timeSinceLastCollision = 0.0f;
}
