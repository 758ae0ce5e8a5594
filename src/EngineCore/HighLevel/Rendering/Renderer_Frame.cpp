// Renderer: the frame, a camera view, render maps, letterbox, full-screen textures, stereo
// frames and the capture helpers.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/RendererOverlayEffect.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionManager.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneObjectSet.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{

// Accepts null, so the result of GetActiveCamera can be passed straight in; callers test what
// comes back.
ObjectCameraAttributes *CameraOf(Object *object)
{
    return object ? static_cast<ObjectCameraAttributes *>(object->GetAttribute(Object::kKindCamera))
                  : nullptr;
}

// One untextured opaque quad of the 2D space.
void DrawBar(GFXDevice *device, const Vector2 &min, const Vector2 &max)
{
    // The 2D space runs from -1 to 1 on both axes, so corners of {-1, -1} and {1, 1} cover the
    // whole viewport.
    device->Draw2DQuad(&min, &max, 0.0f, true, 0x000000FFu, 0, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                       1.0f, 1.0f, false, false, true);
}
} // namespace

// Puts the fields that a view or a reflection pass may change back to their defaults. Clearing
// fogOverride matters most: while it is set, SetupFog leaves the fog alone. The height fog factor
// starts at 1, not 0.
void Renderer::ResetViewFields()
{
    distanceFogStart = 0.0f;
    heightFogLevel = 0.0f;
    heightFogDensityFactor = 1.0f;
    mirroredView = 0;
    refractionView = 0;
    fogOverride = 0;
    distanceFogOn = 0;
    heightFogOn = 0;
    fogFlag3 = 0;
}

// Reads the member, so it answers for the new frame only after RenderFrame has stored its scene.
// RenderStereoFrame clears before that point and therefore reads the scene it was given.
u32 Renderer::GetSceneBackgroundColor() const
{
    return scene ? scene->backgroundColor : defaultBackgroundColor;
}

namespace
{
// The terrain's visibility step, ahead of anything the frame draws of the scene.
void UpdateTerrainVisibility(Scene *scene)
{
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    if (!terrain)
        return;
    // An empty list sees through the current camera for this frame only: the list holds no
    // references, so a camera kept in it could be destroyed while it is still listed.
    Array<Object *> &viewpoints = scene->terrainViewpoints;
    Object *current = scene->GetActiveCamera();
    // True only if this call put the camera in. A list that already has viewpoints, a scene
    // without a camera and a failed Add all leave it false, and the list is then not emptied
    // afterwards.
    const bool borrowed = viewpoints.count == 0 && current && viewpoints.Add(current) != kNoIndex;
    terrain->UpdateVisibleChunks(viewpoints);
    if (borrowed)
        viewpoints.count = 0;
}
} // namespace

// Prepares the scene, renders the off-screen images, then draws the main view with the HUD, the
// letterbox and the fade on top. False means that the frame could not start, for lack of a target
// with a size or because the engine is stopping. True does not promise a picture: a hiding fade or
// a refused BeginFrame returns true as well.
bool Renderer::RenderFrame(Scene *frameScene, bool clear)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    if (ResourceContext::Get().stopping || !target || target->GetWidth() == 0 || target->GetHeight() == 0)
        return false;
    // Comes before the terrain step and the views, which all work from object positions, the
    // camera's included.
    if (frameScene)
        frameScene->UpdateObjectTransforms();
    ResetViewFields();
    scene = frameScene;
    UpdateTerrainVisibility(scene);
    // Modes other than none and draw end the frame here. The transforms and the terrain's visible
    // chunks are already up to date by then, so the scene doesn't fall behind while nothing is
    // drawn.
    const u32 fadeMode = overlayEffect ? overlayEffect->GetFadeMode() : 0;
    if (fadeMode != RendererOverlayEffect::kFadeNone && fadeMode != RendererOverlayEffect::kFadeDraw)
        return true;

    device->clearColour = GetSceneBackgroundColor();
    // The off-screen work has to precede the main BeginFrame, because RenderCameraMaps opens and
    // closes a frame of its own for each map.
    RenderCameraMaps();
    if (hudManager)
        hudManager->RenderOffscreenOutputs();
    if (reflectionManager)
        reflectionManager->Render();
    // The passes above may have drawn with their own clear colours.
    device->clearColour = GetSceneBackgroundColor();
    if (!device->BeginFrame(clear, clear, clear))
        return true;

    Object *camera = scene ? scene->GetActiveCamera() : nullptr;
    // A HUD that covers the whole viewport would hide the scene, so the view is skipped; the HUD,
    // the bars and the fade are still drawn.
    if (camera && !(hudManager && hudManager->CoversViewport()))
        RenderView(camera, nullptr, nullptr);
    // The argument is true only outside a stereo frame, where the eye is 0; RenderStereoFrame
    // draws with eyes 1 and 2.
    if (hudManager)
        hudManager->Render(device->stereoEye == 0);
    if (overlayEffect && overlayEffect->GetLetterboxMode() != RendererOverlayEffect::kLetterboxNone)
        DrawLetterbox();
    // Drawn last, so it fades the HUD and the bars along with the scene.
    if (fadeMode == RendererOverlayEffect::kFadeDraw)
        device->DrawFade(overlayEffect->GetFadeColor(), overlayEffect->GetFadeFactor());
    device->EndFrame();
    return true;
}

// Draws one camera's view into whatever frame is open, so the caller must have had a successful
// BeginFrame. SetupView comes first and a failure there ends the view; then come the per-view
// setup, the backdrop, the passes in a fixed order and, for the editor, the helpers.
bool Renderer::RenderView(Object *camera, const Plane *nearPlane, const Plane *farPlane)
{
    if (!SetupView(camera, nearPlane, farPlane))
        return false;
    ObjectCameraAttributes *attributes = CameraOf(camera);
    // The camera decides this, not the caller: one that has a render map is a secondary view even
    // as the scene's active camera. Secondary views get no shadow casters, background picture,
    // post effects or editor helpers.
    const bool mainView = attributes->GetRenderMap() == nullptr;
    const bool editorPass =
        FileContext::Get().clientFlag == 0 && mainView && editorViewMode != kEditorViewNoHelpers;
    const bool postEffects = mainView && DrawsObjectPasses();
    if (scene && scene->GetSectorManager())
        scene->GetSectorManager()->StampVisibleSectors(viewFrustum);
    if (mainView)
        SetupShadowCasters(camera);
    if (postEffects)
        SetupPostEffects(camera);
    if (mainView && (stereoMode == kStereoInterlacedRows || stereoMode == kStereoInterlacedColumns))
    {
        // Each eye draws on its own rows or columns of the stencil pattern.
        if (GFXDeviceState *state = GFXDeviceState::GetCurrent())
        {
            // The pattern comes from BuildStereoStencilMask, which RenderStereoFrame calls before
            // either eye. A pixel passes where its lowest stencil bit equals the reference, 0 for
            // eye 1 and 1 for eye 2. All three operations keep the stencil, since the second eye
            // still needs the same pattern.
            state->Set(&GFXRenderStates::stencilEnable, 1u);
            state->Set(&GFXRenderStates::stencilFunc, u32(kGFXCompareEqual));
            state->Set(&GFXRenderStates::stencilRef, device->stereoEye == 2 ? 1u : 0u);
            state->Set(&GFXRenderStates::stencilMask, 1u);
            state->Set(&GFXRenderStates::stencilFailOp, u32(kGFXStencilKeep));
            state->Set(&GFXRenderStates::stencilDepthFailOp, u32(kGFXStencilKeep));
            state->Set(&GFXRenderStates::stencilPassOp, u32(kGFXStencilKeep));
        }
    }
    CollectVisibleObjects(camera, mainView);
    if (mainView)
        DrawBackground();
    // Follows the background because it covers it. It is drawn for render map views too, which
    // have no background picture.
    DrawSkyBox(camera);
    // Holds for the passes of this view only; it goes back to 0 after the last one.
    device->ambientColor = scene ? scene->ambientColor : 0x000000FFu;
    SetupFog(camera);
    // The editor pre-pass: the ground grid, drawn first so that the scene covers it.
    if (editorPass && editorHelpers)
        editorHelpers->DrawGrid(scene);

    // Each notice names the pass on the line below it, so a pass that is added or moved takes its
    // notice along.
    NotifyPass(kPassTerrain);
    RenderTerrain(camera, mainView);
    NotifyPass(kPassResetTerrainState);
    ResetTerrainState(camera, mainView);
    NotifyPass(kPassOpaque);
    DrawOpaqueList(camera, mainView);
    NotifyPass(kPassCaptureScreen);
    // Placed after the terrain and the opaque objects and before the ocean and the transparent
    // list, so the depth effects work on the solid part of the scene.
    CaptureScreenForEffects(camera, mainView);
    NotifyPass(kPassShadows);
    RenderShadows(camera, mainView);
    NotifyPass(kPassCurves);
    DrawCurves(camera);
    NotifyPass(kPassEffectsFirst);
    DrawEffectsFirst(camera, mainView);
    NotifyPass(kPassOcean);
    RenderOcean(camera, mainView);
    NotifyPass(kPassTransparent);
    DrawTransparentList(camera, mainView);
    NotifyPass(kPassVegetation);
    RenderVegetation(camera, mainView);
    NotifyPass(kPassEffectsLast);
    DrawEffectsLast(camera, mainView);
    NotifyPass(kPassPostEffects);
    // Runs when the scene is complete but ahead of the editor helpers, which therefore stay free
    // of bloom, blur and the like.
    RenderPostEffects(camera, mainView);
    device->ambientColor = 0;

    if (editorPass)
    {
        // The passes may leave other matrices on the device, so the camera's own are set again
        // before the helpers are drawn.
        device->SetViewProjection(attributes->viewMatrix, &attributes->inverseViewMatrix);
        device->projectionMatrix = attributes->projectionMatrix;
        RenderEditorHelpers(camera);
    }
    return true;
}

// Renders each visible camera that has a render map into that map's texture, through a framebuffer
// if one can be bound and otherwise through a corner of the window. Uses the device without a
// test, as RenderFrame has already made sure of it.
void Renderer::RenderCameraMaps()
{
    GFXRenderTarget *target = device->GetMainRenderTarget();
    if (!scene || !target || !device->renderToTextureSupported)
        return;
    const SceneObjectSet &cameras = scene->GetKindSet(Object::kKindCamera);
    for (u32 i = 0; i < cameras.GetCount(); ++i)
    {
        Object *camera = cameras.GetAt(i);
        ObjectCameraAttributes *attributes = CameraOf(camera);
        GFXRenderMap *map = attributes ? attributes->GetRenderMap() : nullptr;
        GFXTexture *texture = map ? map->GetTexture() : nullptr;
        if (!texture || !camera->IsVisible())
            continue;
        const GFXViewport savedViewport = target->viewport;
        const f32 savedAspectScale = attributes->aspectRatioScale;
        const f32 savedEyeOffset = attributes->stereoEyeOffset;
        // Maps are drawn without an eye shift. In stereo this method runs once per eye, as part of
        // each eye's RenderFrame.
        attributes->stereoEyeOffset = 0.0f;
        const f32 windowWidth = target->GetWidth(), windowHeight = target->GetHeight();
        map->Resize(target->GetWidth(), target->GetHeight());
        // Fetched again because Resize may have replaced the texture; the pointer from before is
        // not used past this point.
        texture = map->GetTexture();
        // Binding is the last condition, so it is tried only when the others hold, and a true
        // result means that EndMapView has something to unbind.
        const bool framebuffer = texture && map->GetFramebuffer() != 0 && device->caps.hasFramebuffers &&
                                 device->BindFramebuffer(map->GetFramebuffer());
        if (framebuffer)
        {
            target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
            // The aspect scale is multiplied by the window's width over height, so a window of
            // 1600 by 800 doubles it. A height near zero gives 0 instead of a division.
            attributes->aspectRatioScale *= windowHeight < 1e-6f ? 0.0f : windowWidth / windowHeight;
        }
        else if (texture)
        {
            // Without a framebuffer the view lands in the corner of the viewport and is copied.
            const f32 width = f32(texture->GetWidth()) / windowWidth;
            const f32 height = f32(texture->GetHeight()) / windowHeight;
            target->viewport.width = width < 1.0f ? width : 1.0f;
            target->viewport.height = height < 1.0f ? height : 1.0f;
        }
        const bool begun = texture && device->BeginFrame(true, true, true);
        if (begun)
        {
            // Set just around the view, so that the main view drawn later is not taken for a map.
            device->renderToTexture = device->renderMapValue;
            RenderView(camera, nullptr, nullptr);
            device->renderToTexture = 0;
        }
        EndMapView(begun, framebuffer, texture);
        // Restored on every path, also when no frame was begun: the main view uses the same
        // target, and this camera may be the active one too.
        target->viewport = savedViewport;
        attributes->aspectRatioScale = savedAspectScale;
        attributes->stereoEyeOffset = savedEyeOffset;
    }
}

// Undoes only what was started. The framebuffer is released even if the frame never began, while
// the copy needs a begun frame and no framebuffer, and it waits for EndFrame so that the picture
// is finished.
void Renderer::EndMapView(bool begun, bool framebuffer, GFXTexture *texture)
{
    if (begun)
        device->EndFrame();
    if (framebuffer)
        device->UnbindFramebuffer();
    else if (begun)
        device->GetMainRenderTarget()->CopyToTexture(texture);
}

void Renderer::DrawLetterbox()
{
    if (!device->Begin2D(false, 1.0f))
        return;
    const u32 mode = overlayEffect ? overlayEffect->GetLetterboxMode() : 0;
    if (mode == RendererOverlayEffect::kLetterboxTopBottom)
    {
        // Each bar takes 0.2 of a range that is 2 long, a tenth of the picture: 108 rows at a
        // height of 1080, which leaves 864 between the bars. The left and right bars use the same
        // share of the width.
        DrawBar(device, {-1.0f, 0.8f}, {1.0f, 1.0f});
        DrawBar(device, {-1.0f, -1.0f}, {1.0f, -0.8f});
    }
    else if (mode == RendererOverlayEffect::kLetterboxLeftRight)
    {
        DrawBar(device, {-1.0f, -1.0f}, {-0.8f, 1.0f});
        DrawBar(device, {0.8f, -1.0f}, {1.0f, 1.0f});
    }
    device->End2D();
}

namespace
{
// The black screen, then the texture letterboxed by its aspect (texture width over height).
void DrawFullScreen(GFXDevice *device, GFXTexture *texture, f32 aspect, const Vector2 &uvScale)
{
    GFXRenderTarget *target = device->GetMainRenderTarget();
    if (!target)
        return;
    const GFXViewport saved = target->viewport;
    target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    if (!device->Begin2D(false, 1.0f))
    {
        target->viewport = saved;
        return;
    }
    device->SetColorWriteEnable(true);
    device->SetDepthState(false, false);
    // Blackens the whole window first, so that nothing of an earlier picture shows beside the
    // texture.
    DrawBar(device, {-1.0f, -1.0f}, {1.0f, 1.0f});
    if (texture)
    {
        const f32 window = Math::SafeInverse(f32(target->GetHeight())) * f32(target->GetWidth());
        Vector2 extent = {1.0f, 1.0f};
        // The longer side fills the window and the other shrinks. In a 1600 by 1200 window with
        // square pixels, an aspect of 2 gives a height extent of 0.667 and bars above and below;
        // an aspect of 1 gives a width extent of 0.75 and bars at the sides. Equal aspects leave
        // both at 1.
        if (aspect > window)
            extent.y = window * Math::SafeInverse(aspect) * device->pixelAspectRatio;
        else if (aspect < window)
            extent.x = aspect * Math::SafeInverse(window) * Math::SafeInverse(device->pixelAspectRatio);
        const Vector2 min = {-extent.x, -extent.y}, max = {extent.x, extent.y};
        device->Draw2DQuad(&min, &max, 0.0f, true, 0x7F7F7FFFu, 0, texture, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                           0.0f, uvScale.x, uvScale.y, false, false, true);
    }
    device->End2D();
    target->viewport = saved;
}
} // namespace

void Renderer::DrawFullScreenTexture(GFXTexture *texture)
{
    const f32 aspect =
        texture ? f32(texture->GetWidth()) * Math::SafeInverse(f32(texture->GetHeight())) : 0.0f;
    // The negative V scale draws the texture upside down compared with the positive one used for
    // movies.
    DrawFullScreen(device, texture, aspect, {1.0f, -1.0f});
}

void Renderer::DrawFullScreenMovie(MOVMovie *movie)
{
    GFXTexture *texture = movie ? movie->GetTexture() : nullptr;
    if (!texture)
    {
        // A movie without a texture still blackens the screen, so the picture from before doesn't
        // stay visible.
        DrawFullScreen(device, nullptr, 0.0f, {1.0f, 1.0f});
        return;
    }
    // The movie's picture fills the lower left part of its texture, bottom row first.
    const f32 frameWidth = movie->GetFrameWidth(), frameHeight = movie->GetFrameHeight();
    // A frame of 640 by 480 in a texture of 1024 by 512 uses 0.625 of its width and 0.9375 of its
    // height. The aspect passed below is the frame's 1.333 and not the texture's 2, otherwise the
    // picture would be stretched.
    const Vector2 uvScale = {frameWidth * Math::SafeInverse(f32(texture->GetWidth())),
                             frameHeight * Math::SafeInverse(f32(texture->GetHeight()))};
    DrawFullScreen(device, texture, frameWidth * Math::SafeInverse(frameHeight), uvScale);
}

// Runs RenderFrame twice, eye 1 and then eye 2, with the active camera moved to either side, and
// puts camera, HUD scale, eye and viewport back afterwards. stereoMode stays set in between
// because RenderView reads it for the stencil test. The result is true only if both eyes returned
// true.
bool Renderer::RenderStereoFrame(Scene *frameScene, f32 separation, f32 convergence, u8 mode, bool clear)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    if (!target)
        return false;
    stereoMode = mode;
    const bool interlaced = mode == kStereoInterlacedRows || mode == kStereoInterlacedColumns;
    // Interlaced eyes share the full window. The clear happens once, here, and before the mask is
    // built; a clear inside the eyes' frames would wipe the mask and the first eye's picture,
    // which is why firstClear is false for these modes.
    if (interlaced)
    {
        if (clear)
        {
            device->clearColour = frameScene ? frameScene->backgroundColor : defaultBackgroundColor;
            device->Clear(true, true, true, true, device->clearColour, true, true, true, true);
        }
        device->BuildStereoStencilMask(mode == kStereoInterlacedRows);
    }
    const GFXViewport savedViewport = target->viewport;
    // Makes up for the shape of the halved viewport. Half of the height turns 1600 by 900 into
    // 1600 by 450, twice the aspect, so the factor is 2; half of the width halves the aspect, so
    // it is 0.5.
    const f32 factor = mode == kStereoTopBottom ? 2.0f : (mode == kStereoSideBySide ? 0.5f : 1.0f);
    Object *camera = frameScene ? frameScene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes *attributes = CameraOf(camera);
    Vector3 savedTranslation = {0.0f, 0.0f, 0.0f};
    f32 savedAspectScale = 1.0f;
    // Without a camera both eyes are still drawn, just without a shift, so that the HUD appears in
    // each half.
    if (attributes)
    {
        savedTranslation = camera->transform.translation;
        savedAspectScale = attributes->aspectRatioScale;
        attributes->aspectRatioScale *= factor;
        attributes->stereoConvergence = convergence;
    }
    if (hudManager)
        hudManager->SetScale2D(factor);

    const bool firstClear = clear && !interlaced;
    device->SetStereoEye(1);
    if (mode == kStereoTopBottom)
        target->viewport = {0.0f, 0.5f, 1.0f, 0.5f};
    else if (mode == kStereoSideBySide)
        target->viewport = {0.0f, 0.0f, 0.5f, 1.0f};
    if (attributes)
    {
        // The eye offset has the opposite sign to the camera's shift: a separation of 0.06 moves
        // the camera by -0.03 and sets the offset to 0.03.
        attributes->stereoEyeOffset = separation * 0.5f;
        camera->transform.Translate({-separation * 0.5f, 0.0f, 0.0f}, Transform::kLocalSpace);
        camera->OnTransformChanged();
    }
    // Kept in a variable of its own so that a failure of the first eye doesn't stop the second.
    const bool left = RenderFrame(frameScene, firstClear);

    if (attributes)
    {
        attributes->stereoEyeOffset = separation * -0.5f;
        // Moves by the full separation, since the camera still stands at the first eye: from -0.03
        // to 0.03 in the example above.
        camera->transform.Translate({separation, 0.0f, 0.0f}, Transform::kLocalSpace);
        camera->OnTransformChanged();
    }
    device->SetStereoEye(2);
    if (mode == kStereoTopBottom)
        target->viewport = {0.0f, 0.0f, 1.0f, 0.5f};
    else if (mode == kStereoSideBySide)
        target->viewport = {0.5f, 0.0f, 0.5f, 1.0f};
    const bool right = RenderFrame(frameScene, firstClear);

    if (attributes)
    {
        // The saved translation is written back instead of shifting by half again, so rounding
        // can't make the camera drift over many frames.
        camera->transform.SetTranslation(savedTranslation, Transform::kParentSpace);
        camera->OnTransformChanged();
        attributes->stereoEyeOffset = 0.0f;
        attributes->aspectRatioScale = savedAspectScale;
        attributes->stereoConvergence = 0.0f;
    }
    if (hudManager)
    {
        hudManager->SetScale2D(1.0f);
    }
    device->SetStereoEye(0);
    target->viewport = savedViewport;
    // Left until both eyes are done, because the second eye draws the same HUD content as the
    // first.
    if (hudManager)
        hudManager->Clear();
    stereoMode = kStereoNone;
    return left && right;
}

// Draws the part of the view between two corners, given as fractions from 0 to 1, enlarged to the
// whole target. RenderTiledCapture builds its large picture from such parts.
bool Renderer::RenderFrameRegion(Scene *frameScene, f32 x0, f32 y0, f32 x1, f32 y1, bool clear)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    if (!target)
        return false;
    const GFXViewport saved = target->viewport;
    // The device takes an origin and a size, the camera's window below two corners: the right half
    // is {0.5, 0} with {0.5, 1} here, but 0.5, 0, 1, 1 there.
    device->SetViewRect({x0, y0}, {x1 - x0, y1 - y0});
    target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    ObjectCameraAttributes *attributes = CameraOf(frameScene ? frameScene->GetActiveCamera() : nullptr);
    if (attributes)
    {
        attributes->subViewWindow[0] = x0;
        attributes->subViewWindow[1] = y0;
        attributes->subViewWindow[2] = x1;
        attributes->subViewWindow[3] = y1;
    }
    const bool drawn = RenderFrame(frameScene, clear);
    if (attributes)
    {
        // Put back to the full window and not to the values found on entry.
        const f32 full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        for (u32 i = 0; i < 4; ++i)
            attributes->subViewWindow[i] = full[i];
    }
    target->viewport = saved;
    device->SetViewRect({0.0f, 0.0f}, {1.0f, 1.0f});
    return drawn;
}

// A capture that fits the window is drawn once and read directly. A larger one is drawn tile by
// tile, each as large as the window, and copied row by row into the output.
bool Renderer::RenderTiledCapture(Scene *frameScene, u32 width, u32 height, GFXPixelBuffer *out)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    if (!target || !out || width == 0 || height == 0)
        return false;
    const u32 windowWidth = target->GetWidth(), windowHeight = target->GetHeight();
    if (windowWidth == 0 || windowHeight == 0)
        return false;
    const u32 bytesPerPixel = GFXPixelBuffer::GetBytesPerPixel(out->format);
    // The output must hold the whole capture before any tile is copied into it.
    const u64 needed = u64(width) * height * bytesPerPixel;
    if (bytesPerPixel == 0 || u64(out->count) * out->bytesPerPixel < needed)
    {
        Log::Warning(kLogRendering, "RenderTiledCapture: the output buffer is too small");
        return false;
    }
    const GFXViewport saved = target->viewport;
    if (windowWidth >= width && windowHeight >= height)
    {
        // The viewport shrinks to the capture's share of the window, so 800 of 1600 columns give
        // 0.5, and the pixels are read from the corner at 0, 0.
        target->viewport = {0.0f, 0.0f, f32(width) / f32(windowWidth), f32(height) / f32(windowHeight)};
        RenderFrame(frameScene, true);
        const bool read = target->ReadPixels(out, 0, 0, u16(width), u16(height));
        target->viewport = saved;
        return read;
    }
    GFXPixelBuffer *tile = nullptr;
    // Holds a whole window of pixels, since even a tile on the edge is read in full and trimmed
    // afterwards.
    if (!GFXPixelBuffer::Create(windowWidth * windowHeight, out->format, &tile) || !tile || !tile->data)
    {
        if (tile)
            tile->Release();
        target->viewport = saved;
        return false;
    }
    // Rounded up: a width of 2500 and a window of 1000 need three columns, the last one partly
    // used.
    const u32 columns = (width + windowWidth - 1) / windowWidth;
    const u32 rows = (height + windowHeight - 1) / windowHeight;
    // An output without memory skips both loops, so the tile is still released and false is
    // returned.
    bool ok = out->data != nullptr;
    for (u32 j = 0; j < rows && ok; ++j)
    {
        for (u32 i = 0; i < columns && ok; ++i)
        {
            if (frameScene && frameScene->bloomIntensity > 1e-6f)
                target->ResetPostEffects(true);
            target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
            RenderFrameRegion(frameScene, f32(i) / f32(columns), f32(j) / f32(rows),
                              f32(i + 1) / f32(columns), f32(j + 1) / f32(rows), true);
            ok = target->ReadPixels(tile, 0, 0, u16(windowWidth), u16(windowHeight));
            // Pixels beyond the capture's width or height are skipped; no row reaches past it.
            const u64 outX = u64(i) * windowWidth;
            // Can't wrap below zero, because rounding up keeps the start of the last column under
            // the width. In the example the third column starts at 2000 and copies 500 pixels per
            // row instead of 1000.
            const u64 columnsLeft = width - outX;
            const u64 rowBytes = (columnsLeft < windowWidth ? columnsLeft : windowWidth) * bytesPerPixel;
            for (u32 y = 0; ok && y < windowHeight; ++y)
            {
                const u64 outY = u64(j) * windowHeight + y;
                if (outY >= height)
                    break;
                const u64 offset = (outY * width + outX) * bytesPerPixel;
                if (offset + rowBytes > needed)
                    break;
                // The two sides have different row lengths: the output steps by the capture's
                // width and the tile by the window's.
                std::memcpy(out->data + offset, tile->data + u64(y) * windowWidth * bytesPerPixel, rowBytes);
            }
        }
    }
    tile->Release();
    target->viewport = saved;
    return ok;
}

// Turns the active camera toward one face, draws a frame and restores the rotation and field of
// view. Without an active camera there is nothing to turn, and it returns false.
bool Renderer::RenderCubeFace(Scene *frameScene, u32 face, bool clear)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    Object *camera = frameScene ? frameScene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes *attributes = CameraOf(camera);
    if (!target || !attributes)
        return false;
    const GFXViewport saved = target->viewport;
    const Quaternion savedRotation = camera->transform.rotation;
    const f32 savedFieldOfView = attributes->fieldOfView;
    target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    // Yaw first, then pitch, in radians. Faces 0 to 3 go round the horizon in quarter turns, and 4
    // and 5 pitch by a quarter turn either way.
    static const f32 kYawPitch[6][2] = {{0.0f, 0.0f},
                                        {Math::kPi * 0.5f, 0.0f},
                                        {Math::kPi, 0.0f},
                                        {-Math::kPi * 0.5f, 0.0f},
                                        {0.0f, Math::kPi * 0.5f},
                                        {0.0f, -Math::kPi * 0.5f}};
    Quaternion rotation;
    // SetFromEulerAngles gets the pitch first, hence the swapped columns. A face number above 5
    // gives the same direction as face 0.
    rotation.SetFromEulerAngles(face < 6 ? kYawPitch[face][1] : 0.0f, face < 6 ? kYawPitch[face][0] : 0.0f,
                                0.0f);
    // Replaces the camera's rotation instead of adding to it, so the faces line up with the
    // parent's axes wherever the camera was looking.
    camera->transform.SetRotation(rotation, Transform::kParentSpace);
    // A quarter of pi, 45 degrees from the view axis to the edge, so that a face spans 90 degrees
    // and meets its neighbours.
    attributes->fieldOfView = 0.7853982f;
    camera->OnTransformChanged();
    const bool drawn = RenderFrame(frameScene, clear);
    camera->transform.SetRotation(savedRotation, Transform::kParentSpace);
    attributes->fieldOfView = savedFieldOfView;
    camera->OnTransformChanged();
    target->viewport = saved;
    return drawn;
}

// Fills the window with four upright strips, each a quarter of its width and a quarter turn
// further round, which makes 360 degrees together.
bool Renderer::RenderPanorama(Scene *frameScene)
{
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    Object *camera = frameScene ? frameScene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes *attributes = CameraOf(camera);
    if (!target || !attributes)
        return false;
    const GFXViewport saved = target->viewport;
    const Quaternion savedRotation = camera->transform.rotation;
    const f32 savedFieldOfView = attributes->fieldOfView;
    // Only the yaw of the camera is kept.
    Quaternion yaw = savedRotation;
    yaw.x = 0.0f;
    yaw.z = 0.0f;
    // Dropping x and z shortens the quaternion, so it is brought back to length 1: components of
    // 0.5 each leave y and w with a length of 0.707, and both become 0.707, a yaw of 90 degrees.
    // The test avoids dividing by a length of about zero.
    const f32 length = std::sqrt(yaw.x * yaw.x + yaw.y * yaw.y + yaw.z * yaw.z + yaw.w * yaw.w);
    if (length > 1e-6f)
    {
        yaw.y /= length;
        yaw.w /= length;
    }
    bool any = false;
    for (u32 i = 0; i < 4; ++i)
    {
        target->viewport = {f32(i) * 0.25f, 0.0f, 0.25f, 1.0f};
        Quaternion strip;
        strip.SetFromEulerAngles(0.0f, f32(i) * Math::kPi * 0.5f, 0.0f);
        camera->transform.SetRotation(strip * yaw, Transform::kParentSpace);
        // The angle that makes a strip 90 degrees wide. In a window of 1600 by 900 a strip is 400
        // by 900, so its height is 2.25 times its width, and the arc tangent of 2.25 is about 66
        // degrees from the axis to the upper edge.
        attributes->fieldOfView =
            std::atan(4.0f * f32(target->GetHeight()) * Math::SafeInverse(f32(target->GetWidth())));
        camera->OnTransformChanged();
        // Only the first strip clears, so that later ones don't wipe their neighbours. RenderFrame
        // stands before the || because the other order would skip the drawing once a strip had
        // succeeded.
        any = RenderFrame(frameScene, i == 0) || any;
    }
    camera->transform.SetRotation(savedRotation, Transform::kParentSpace);
    attributes->fieldOfView = savedFieldOfView;
    // Called after both values are back, so that the camera's update sees the restored state.
    camera->OnTransformChanged();
    target->viewport = saved;
    return any;
}
