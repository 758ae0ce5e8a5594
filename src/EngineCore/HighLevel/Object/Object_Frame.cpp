// Object: the per-frame update, distance clipping, activation and reset.
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/ObjectAIController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"

namespace
{
// Below this a fade time counts as none: the factor switches at once.
const f32 kNoFadeTime = 1e-6f;

f32 Clamp(f32 value, f32 low, f32 high)
{
    return value < low ? low : value > high ? high : value;
}
} // namespace

void Object::Update(f32 seconds, Object *viewer)
{
    // The dynamics controller is stepped by the scene's physics world instead.
    if (navController)
        navController->Update(seconds);
    if (soundController)
        soundController->ForgetFinishedChannels();
    if (animController)
        animController->Update(seconds, viewer, false);
    if (aiController)
        aiController->Update();
    if (attributes[kKindSfx])
        attributes[kKindSfx]->Update(seconds);
}

// The fade timer runs from 0 (faded out, about to fade in) to +T (fully in), and from 0 to
// -T (fully out) while fading out; between the two distances a fade under way goes on.
void Object::UpdateDistanceClipping(f32 viewerDistance, f32 seconds)
{
    if (!(flags & kFlagDistanceClipping))
        return;
    const f32 fadeTime = clippingFadeTime;
    if (fadeTime <= kNoFadeTime)
    {
        if (viewerDistance <= clippingInDistance)
            clippingFadeFactor = 1.0f;
        else if (viewerDistance >= clippingOutDistance)
            clippingFadeFactor = 0.0f;
        return;
    }
    f32 timer = clippingFadeTimer;
    if (viewerDistance <= clippingInDistance)
    {
        if (timer >= fadeTime)
            return;
        timer = Clamp((timer > 0.0f ? timer : 0.0f) + seconds, -fadeTime, fadeTime);
    }
    else if (viewerDistance < clippingOutDistance)
    {
        if (timer > 0.0f && timer < fadeTime)
            timer = Clamp(timer + seconds, -fadeTime, fadeTime);
        else if (timer < 0.0f && timer > -fadeTime)
            timer = Clamp(timer - seconds, -fadeTime, fadeTime);
        else
            return;
    }
    else
    {
        if (timer <= -fadeTime)
            return;
        timer = Clamp((timer < 0.0f ? timer : 0.0f) - seconds, -fadeTime, fadeTime);
    }
    clippingFadeTimer = timer;
    clippingFadeFactor = timer >= 0.0f ? timer / fadeTime : (timer + fadeTime) / fadeTime;
}

void Object::OnActivate()
{
    if (aiController)
        aiController->Activate();
    if (attributes[kKindCollider])
        attributes[kKindCollider]->OnActivate();
}

void Object::OnDeactivate()
{
    if (aiController)
        aiController->Deactivate();
    if (attributes[kKindCollider])
        attributes[kKindCollider]->OnDeactivate();
}

void Object::SetForcedInactive(bool force, bool recursive)
{
    if (force)
        flags |= kFlagForcedInactive;
    else
        flags &= ~kFlagForcedInactive;
    if (!recursive)
        return;
    if (ObjectGroupAttributes *group = GetGroupAttributes())
    {
        for (u32 i = 0; i < group->GetChildCount(); ++i)
            group->GetChildAt(i)->SetForcedInactive(force, true);
    }
}

void Object::Reset()
{
    if (navController)
        navController->Reset();
    if (dynController)
        dynController->Reset();
    if (soundController)
        soundController->StopAll();
    if (animController)
        animController->Reset();
    if (aiController)
        aiController->Reset();
    NotifyAttributes(&ObjectAttribute::Reset);
}
