// RendererHUDManager: the registered trees and queued texts, the cover test, the HUD pass and
// the pre-pass into the offscreen outputs.
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"

#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOffscreenOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The device has no overlay scale of its own on this platform.
constexpr f32 kOverlayScaleFactor = 1.0f;

// Accepts only a component that surely hides everything behind it, judged from its stored fields
// alone. A refusal merely means the view is not known to be hidden, so each doubtful case returns
// false.
bool Covers(const HUDElement *c)
{
    if (!(c->flags & kHUDFlagVisible) || c->shapeType != 0)
        return false;
    // Colours keep alpha in the low byte, so both the component's opacity and the background's own
    // alpha must be at full 255.
    if (c->opacity != 255 || (c->backgroundColor & 0xFF) != 255)
        return false;
    if (GFXTexture::HasAlpha(c->GetBackgroundImage()))
        return false;
    // The test reads the plain opacity and size, so a component with an opacity wave or the
    // aspect-invariant flag is refused rather than evaluated.
    if (c->GetOpacityWave() || (c->flags & kHUDFlagAspectInvariant))
        return false;
    // The viewport runs from -1 to 1 on both axes, so full cover needs a size of 2; the thousandth
    // of slack absorbs rounding.
    if (c->size.x < 1.999f || c->size.y < 1.999f)
        return false;
    const f32 hx = c->size.x * 0.5f;
    const f32 hy = c->size.y * 0.5f;
    // Size alone is not enough: a component of width 2 centred at x 0.5 spans -0.5 to 1.5 and
    // leaves the left quarter of the view open.
    return c->position.x - hx <= -0.999f && c->position.x + hx >= 0.999f && c->position.y - hy <= -0.999f &&
           c->position.y + hy >= 0.999f;
}

bool IsDrawn(const HUDElement *c)
{
    return (c->flags & kHUDFlagVisible) && c->opacity != 0;
}
} // namespace

RendererHUDManager::RendererHUDManager()
    : renderer(nullptr), hudAspect(1.0f), inverseHUDAspect(1.0f), scale2D(1.0f), cursorClockStarted(false)
{
}

// Clear must run first, while the lists still hold the pointers whose references it gives back.
RendererHUDManager::~RendererHUDManager()
{
    Clear();
    texts.Clear(true);
    trees.Clear(true);
}

bool RendererHUDManager::AddTree(HUDTree *tree)
{
    if (!tree)
        return true;
    // One entry per tree keeps the references balanced, since Clear releases once per entry, and
    // keeps the pass from drawing a tree twice.
    for (u32 i = 0; i < trees.count; ++i)
    {
        if (trees.items[i] == tree)
            return true;
    }
    // The reference is taken only after the list has accepted the tree, so a failed Add leaves the
    // count untouched.
    if (trees.Add(tree) == kNoIndex)
        return false;
    tree->AddRef();
    return true;
}

bool RendererHUDManager::AddText(const Vector2 &min, const Vector2 &max, const char *text, GFXFont *font,
                                 u8 horizontalAlignment)
{
    HUDQueuedText record;
    record.font = font;
    record.text = String(text ? text : "");
    record.min = min;
    record.max = max;
    record.horizontalAlignment = horizontalAlignment;
    // As with trees, the font gains its reference only once the record is stored; a font may be
    // null.
    if (texts.Add(record) == kNoIndex)
        return false;
    if (font)
        font->AddRef();
    return true;
}

void RendererHUDManager::ReleaseTexts()
{
    for (u32 i = 0; i < texts.count; ++i)
    {
        // Fonts that DrawQueuedTexts has already let go are null here, so none is released twice.
        if (texts.items[i].font)
            texts.items[i].font->Release();
        texts.items[i].font = nullptr;
        texts.items[i].text.Clear();
    }
    texts.Clear(false);
}

void RendererHUDManager::Clear()
{
    ReleaseTexts();
    // No null test is needed because AddTree never stores a null tree.
    for (u32 i = 0; i < trees.count; ++i)
        trees.items[i]->Release();
    trees.Clear(false);
}

// One root must cover the view by itself: two opaque halves side by side do not count, and
// children of a root are not looked at.
bool RendererHUDManager::CoversViewport() const
{
    for (u32 t = 0; t < trees.count; ++t)
    {
        const HUDTree *tree = trees.items[t];
        for (u32 i = 0; i < tree->GetRootCount(); ++i)
        {
            if (Covers(tree->GetRootAt(i)))
                return true;
        }
    }
    return false;
}

void RendererHUDManager::DrawQueuedTexts(GFXDevice *device, bool releaseFonts)
{
    const Vector2 shadowOffset = {0.003f, -0.006f};
    for (u32 i = 0; i < texts.count; ++i)
    {
        HUDQueuedText &queued = texts.items[i];
        const char *text = queued.text.GetBuffer() ? queued.text.GetBuffer() : "";
        const Vector2 shadowMin = {queued.min.x + shadowOffset.x, queued.min.y + shadowOffset.y};
        const Vector2 shadowMax = {queued.max.x + shadowOffset.x, queued.max.y + shadowOffset.y};
        // Black at alpha 192 of 255 for the shadow, then opaque white. The shadow comes first so
        // that the text lands on top of it.
        const u32 colors[2] = {0x000000C0u, 0xFFFFFFFFu};
        const Vector2 *mins[2] = {&shadowMin, &queued.min};
        const Vector2 *maxs[2] = {&shadowMax, &queued.max};
        for (u32 k = 0; k < 2; ++k)
            device->Draw2DText(mins[k], maxs[k], 0.0f, text, false, false, queued.font, colors[k], 0, 1.0f,
                               queued.horizontalAlignment, false, false, 0.0f, 0.05f, 0xFFFF, 0xFFFFFFFFu, 0,
                               0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0.0f, 0.0f, true);
        // Nulling the pointer after the release lets the later ReleaseTexts skip it. When the
        // fonts are kept, the same queue can be drawn again, as for the second stereo eye.
        if (releaseFonts && queued.font)
        {
            queued.font->Release();
            queued.font = nullptr;
        }
    }
}

bool RendererHUDManager::Render(bool releaseTrees)
{
    GFXDevice *device = renderer ? renderer->GetDevice() : nullptr;
    if (!device)
        return true;
    // The pass saves the scene's matrices here and puts them back at the end, whether or not the
    // 2D mode started.
    const Matrix44 view = device->viewMatrix;
    const Matrix44 view2 = device->viewMatrix2;
    const Matrix44 projection = device->projectionMatrix;

    GFXRenderTarget *target = device->GetMainRenderTarget();
    if (target)
    {
        f32 width = target->GetWidth();
        f32 height = target->GetHeight();
        // On a screen turned by a quarter the target's sides are exchanged: 1080 x 1920 counts as
        // 1920 x 1080, giving an aspect of about 1.78 and an inverse of 0.5625.
        if (device->screenRotation == 90 || device->screenRotation == -90)
        {
            const f32 swap = width;
            width = height;
            height = swap;
        }
        hudAspect = height != 0.0f ? width / height * kOverlayScaleFactor : 0.0f;
        // A target of zero width or height gives 0 for the inverse instead of a division by zero.
        inverseHUDAspect = std::fabs(hudAspect) < 1e-6f ? 0.0f : 1.0f / hudAspect;
    }

    if (device->Begin2D(false, scale2D / kOverlayScaleFactor))
    {
        device->SetColorWriteEnable(true);
        device->SetDepthState(false, false);
        device->skinMatrices.Clear(false);
        // Depth testing is off, so drawing order decides what is on top: queued texts lie beneath
        // the trees, and later trees cover earlier ones.
        DrawQueuedTexts(device, releaseTrees);
        for (u32 t = 0; t < trees.count; ++t)
        {
            HUDTree *tree = trees.items[t];
            for (u32 i = 0; i < tree->GetRootCount(); ++i)
            {
                HUDElement *component = tree->GetRootAt(i);
                // Centre (0, 0) and half size (1, 1) make the whole viewport the parent box of a
                // root.
                if (IsDrawn(component))
                    DrawComponent(component, Vector2{0.0f, 0.0f}, Vector2{1.0f, 1.0f}, 1.0f);
            }
        }
        device->End2D();
    }
    if (releaseTrees)
        Clear();

    device->projectionMatrix = projection;
    device->SetViewProjection(view, &view2);
    return true;
}

// Leaves the trees registered and their references held, so the HUD pass can still draw them
// afterwards.
bool RendererHUDManager::RenderOffscreenOutputs()
{
    for (u32 i = 0; i < trees.count; ++i)
    {
        if (trees.items[i])
            RenderOffscreenOutput(trees.items[i]);
    }
    return true;
}

// Renders each output as a device frame of its own, either straight into the map's framebuffer or,
// when none can be bound, through the back buffer and a copy.
void RendererHUDManager::RenderOffscreenOutput(HUDTree *tree)
{
    GFXDevice *device = renderer ? renderer->GetDevice() : nullptr;
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    if (!tree || !target)
        return;
    for (u32 o = 0; o < tree->GetOffscreenOutputCount(); ++o)
    {
        HUDOffscreenOutput *output = tree->GetOffscreenOutputAt(o);
        GFXRenderMap *map = output->GetRenderMap();
        if (!map || !map->GetTexture())
            continue;
        bool bound = false;
        if (device->caps.hasFramebuffers)
        {
            map->Recreate();
            // The texture is asked for again because Recreate may have changed what the map holds.
            if (map->GetTexture() && map->GetFramebuffer())
                bound = device->BindFramebuffer(map->GetFramebuffer());
        }
        const f32 savedWidth = target->viewport.width;
        const f32 savedHeight = target->viewport.height;
        if (!bound)
        {
            // Drawn into the corner of the back buffer that the texture can take, then copied.
            const u16 windowWidth = target->GetWidth();
            const u16 windowHeight = target->GetHeight();
            map->Resize(windowWidth, windowHeight);
            GFXTexture *texture = map->GetTexture();
            if (texture && windowWidth && windowHeight)
            {
                // The viewport is a fraction of the window: a 1024-wide texture in a 1920-wide
                // window gets 0.533. The cap at 1 keeps a larger texture from reaching past the
                // window.
                target->viewport.width = std::fmin(1.0f, f32(texture->GetWidth()) / windowWidth);
                target->viewport.height = std::fmin(1.0f, f32(texture->GetHeight()) / windowHeight);
            }
        }
        else
        {
            target->viewport.width = 1.0f;
            target->viewport.height = 1.0f;
        }
        if (device->BeginFrame(false, false, false))
        {
            if (device->Begin2D(true, 1.0f))
            {
                device->SetColorWriteEnable(true);
                device->SetDepthState(false, false);
                device->renderToTexture = device->renderMapValue;
                // Clears to zero alpha, so whatever the components leave uncovered stays
                // transparent in the map.
                device->Clear(true, false, false, true, 0x00000000u, true, true, true, true);
                for (u32 i = 0; i < output->GetComponentCount(); ++i)
                {
                    HUDElement *component = output->GetComponentAt(i);
                    if (IsDrawn(component))
                        DrawComponent(component, Vector2{0.0f, 0.0f}, Vector2{1.0f, 1.0f}, 1.0f);
                }
                device->renderToTexture = 0;
                device->End2D();
            }
            device->EndFrame();
        }
        // The copy waits until the frame has ended, and must precede the viewport's restoration
        // below, while the reduced size is still set.
        if (bound)
            device->UnbindFramebuffer();
        else if (map->GetTexture())
            target->CopyToTexture(map->GetTexture());
        // The main target is shared with the other passes, so its viewport is restored after each
        // output.
        target->viewport.width = savedWidth;
        target->viewport.height = savedHeight;
    }
}
