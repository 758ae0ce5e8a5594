// RendererOverlayEffect: the letterbox bars and the colour fade drawn over a whole frame.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Renderer;

// Only stores its values; the renderer's frame reads them. Nothing in the player calls the
// setters, so both overlays stay off unless a caller switches them on.
class RendererOverlayEffect
{
  public:
    enum FadeMode : u32
    {
        kFadeNone = 0,
        kFadeDraw = 1,
        // Any other value suppresses every draw of the frame.
    };
    enum LetterboxMode : u32
    {
        kLetterboxNone = 0,
        kLetterboxTopBottom = 1,
        kLetterboxLeftRight = 2,
    };

    // Every mode, the colour and the factor 0.
    RendererOverlayEffect();
    ~RendererOverlayEffect() = default;
    RendererOverlayEffect(const RendererOverlayEffect &) = delete;
    RendererOverlayEffect &operator=(const RendererOverlayEffect &) = delete;

    void SetRenderer(Renderer *owner) { renderer = owner; }
    bool SetFadeMode(u32 mode);
    bool SetFadeColor(u32 rgba);
    bool SetFadeFactor(f32 factor);
    bool SetLetterboxMode(u32 mode);
    // Four further operations that change nothing.
    bool Update() { return true; }
    bool Begin() { return true; }
    bool End() { return true; }
    bool Reset() { return true; }

    u32 GetFadeMode() const { return fadeMode; }
    u32 GetLetterboxMode() const { return letterboxMode; }
    u32 GetFadeColor() const { return fadeColor; }
    f32 GetFadeFactor() const { return fadeFactor; }

  private:
    Renderer *renderer;
    u32 fadeMode;
    u32 letterboxMode;
    u32 fadeColor;
    f32 fadeFactor;
};
