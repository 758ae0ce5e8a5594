// RendererOverlayEffect: the stored overlay values.
#include "EngineCore/HighLevel/Rendering/RendererOverlayEffect.h"

RendererOverlayEffect::RendererOverlayEffect()
    : renderer(nullptr), fadeMode(kFadeNone), letterboxMode(kLetterboxNone), fadeColor(0), fadeFactor(0.0f)
{
}

bool RendererOverlayEffect::SetFadeMode(u32 mode)
{
    // The value is stored unchecked, so a mode outside the enum is kept as given and the call
    // still returns true.
    fadeMode = mode;
    return true;
}

bool RendererOverlayEffect::SetFadeColor(u32 rgba)
{
    fadeColor = rgba;
    return true;
}

bool RendererOverlayEffect::SetFadeFactor(f32 factor)
{
    // No clamp to 0..1 is applied: GetFadeFactor returns exactly what was passed.
    fadeFactor = factor;
    return true;
}

bool RendererOverlayEffect::SetLetterboxMode(u32 mode)
{
    letterboxMode = mode;
    return true;
}
