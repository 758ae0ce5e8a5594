// RendererHUDManager: draws the users' HUD trees in 2D over the scene, their offscreen outputs
// into render maps before it, and tells the frame when an opaque component hides the view.
// Not yet: a camera capture view draws nothing (the video device has no capture texture).
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Vector2.h"

class GFXDevice;
class GFXFont;
class GFXTexture;
class HUDElement;
class HUDTree;
class Renderer;

// A text queued for the next pass; holds one reference to its font.
struct HUDQueuedText
{
    GFXFont *font;
    String text;
    Vector2 min;
    Vector2 max;
    u8 horizontalAlignment;
};

// The kernel registers every drawn user's tree before each frame; the HUD pass lets go of
// them, so the list holds each live tree at most once and only for the frame being drawn.
// Every registered tree holds one reference, so a user destroyed meanwhile leaves no
// dangling entry: its tree lives on until the pass or Clear releases it.
class RendererHUDManager
{
  public:
    RendererHUDManager();
    ~RendererHUDManager();
    RendererHUDManager(const RendererHUDManager &) = delete;
    RendererHUDManager &operator=(const RendererHUDManager &) = delete;

    void SetRenderer(Renderer *owner) { renderer = owner; }
    // Registers the tree for this frame and takes a reference; a tree already registered,
    // or null, changes nothing. False only when the list cannot grow.
    bool AddTree(HUDTree *tree);
    // The HUD pass; with releaseTrees (every frame but a stereo eye) the registered trees
    // and queued texts are released and the lists emptied, also when the 2D mode cannot
    // start. Nothing happens without a renderer or device.
    bool Render(bool releaseTrees);
    // Releases every registered tree and queued text and empties both lists.
    void Clear();
    u32 GetTreeCount() const { return trees.count; }
    HUDTree *GetTreeAt(u32 index) const { return trees.items[index]; }
    // The HUD pre-pass into the trees' offscreen outputs.
    bool RenderOffscreenOutputs();
    void RenderOffscreenOutput(HUDTree *tree);
    // Whether an opaque root component hides the whole viewport.
    bool CoversViewport() const;
    // Handed to the 2D overlay start; the stereo frame halves or doubles it.
    void SetScale2D(f32 scale) { scale2D = scale; }
    f32 GetScale2D() const { return scale2D; }
    // Queues a text drawn white with a dark shadow by the next pass.
    bool AddText(const Vector2 &min, const Vector2 &max, const char *text, GFXFont *font,
                 u8 horizontalAlignment);
    u32 GetQueuedTextCount() const { return texts.count; }
    // Draws one component and, for a Container, its children (RendererHUDManager_Component.cpp).
    void DrawComponent(HUDElement *component, const Vector2 &parentCentre, const Vector2 &parentHalfSize,
                       f32 opacityFactor);
    f32 GetHUDAspect() const { return hudAspect; }
    f32 GetInverseHUDAspect() const { return inverseHUDAspect; }

    // What DrawComponent derives for one component; exposed for the checks of the pass.
    struct ComponentBox
    {
        // Effective opacity, 0 when nothing is drawn.
        f32 opacity;
        Vector2 min;
        Vector2 max;
        Vector2 centre;
        f32 width;
        f32 height;
    };
    // False when the component is not drawn (too transparent, or outside the viewport).
    // `viewportPixels` snaps the edges of pixel-adjusted components.
    bool ComputeComponentBox(const HUDElement *component, const Vector2 &parentCentre,
                             const Vector2 &parentHalfSize, f32 opacityFactor, const Vector2 &viewportPixels,
                             ComponentBox &out) const;
    // 255 x o x (a/255)^2 for a colour of alpha a, truncated and clamped.
    static u32 ScaleColorAlpha(u32 color, f32 opacity);
    // Of the shadow: 255 x o x (fa/255) x (s/255)^2.
    static u32 ScaleShadowAlpha(u32 shadowColor, u32 foregroundColor, f32 opacity);
    // The Edit cursor's alpha for a blink clock reading and a foreground drawing alpha.
    static u8 ComputeCursorAlpha(f32 seconds, u32 foregroundAlpha);
    // Tests: the blink clock reads `seconds` in every later frame instead of the wall clock,
    // so a frame shows a known phase of the blink however long it takes to draw.
    void FreezeCursorClock(f32 seconds)
    {
        cursorClockFrozen = true;
        frozenCursorSeconds = seconds;
    }
    // The slider thumb's box inside the slider's box.
    static void ComputeSliderThumb(const HUDElement *slider, const ComponentBox &box, f32 inverseAspect,
                                   Vector2 &min, Vector2 &max);
    // The background cut fractions (left, right, top, bottom) of a component.
    static void ComputeBackgroundCuts(const HUDElement *component, f32 cuts[4]);

  private:
    void DrawText(GFXDevice *device, HUDElement *c, const ComponentBox &box, const Vector2 &min,
                  const Vector2 &max, f32 opacity);
    void DrawEditText(GFXDevice *device, HUDElement *c, const ComponentBox &box, f32 opacity);
    void DrawShape(GFXDevice *device, const HUDElement *c, const Vector2 &min, const Vector2 &max,
                   f32 rotation, bool filled, u32 color, GFXTexture *texture, const f32 cuts[4],
                   const Vector2 &uvOffset, const Vector2 &uvScale, bool clampU, bool clampV);
    void DrawContentQuad(GFXDevice *device, const HUDElement *c, const ComponentBox &box, u32 color,
                         GFXTexture *texture, const Vector2 &uvScale);
    void DrawQueuedTexts(GFXDevice *device, bool releaseFonts);
    // A List's scroll bar, rows and cells (RendererHUDManager_List.cpp).
    void DrawListContent(GFXDevice *device, HUDElement *c, const ComponentBox &box, f32 opacity);
    void DrawListQuad(GFXDevice *device, const HUDElement *c, const Vector2 &min, const Vector2 &max,
                      u32 color, GFXTexture *texture, f32 cutTop, f32 cutBottom);
    void ReleaseTexts();

    Renderer *renderer;
    Array<HUDQueuedText> texts;
    Array<HUDTree *> trees;
    f32 hudAspect;
    f32 inverseHUDAspect;
    f32 scale2D;
    // The Edit cursor's blink clock, started with the first Edit drawn.
    Timer cursorClock;
    bool cursorClockStarted;
    bool cursorClockFrozen = false;
    f32 frozenCursorSeconds = 0.0f;
};
