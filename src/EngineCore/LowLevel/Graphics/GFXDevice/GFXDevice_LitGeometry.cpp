// GFXDevice: the lit-geometry draw: the bound geometry once per light pass (the light lists
// split by the per-pass limits), then once per projector touching the object.
#include <cmath>

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_LitGeometry.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace GFXLitGeometry;

// Draws the same geometry over itself several times, so that more lights and projected textures
// can act on it than one pass holds. DrawGeometry works out the pass count and deals the device's
// light lists out to the pass lists. For each pass it then runs SetUpPass, DrawPrimitives and
// ResetDrawState in that order. DrawProjectorPasses repeats this cycle with a shared auxiliary
// material, which EnsureProjectorResources must have built first. The passes are steered through
// device members (overrides, pass lists, passDepthBias, subsequentPass), so these are written
// before set-up and put back or reset afterwards.
constexpr u32 GFXDevice::kPassLightLimits[2][4];

namespace
{
typedef Array<const GFXLight *, kMemMisc> LightList;

// Rounds up: 9 lights at a limit of 4 give (9 + 3) / 4 = 3 passes. An empty list still counts as
// one pass, and returns before the division, so a limit of 0 matters only for a list that has
// lights.
u32 PassesFor(u32 count, u32 limit)
{
    return count == 0 ? 1 : (count + limit - 1) / limit;
}

// Takes lights from `list` at its cursor while the list's and the pass's limits allow.
void TakeLights(const LightList &list, u32 &cursor, u32 limit, u32 passLimit, u32 &taken, LightList &pass)
{
    // `cursor` lives across passes, so the next pass resumes where this one stopped, while `taken`
    // is shared by the three lists of one pass. Lists taken first therefore use up the pass's
    // total first.
    for (u32 n = 0; n < limit && cursor < list.count && taken < passLimit; ++n, ++cursor, ++taken)
        pass.Add(list.items[cursor]);
}

// A 32 x 32 RGBA mask whose first and last rows are transparent, the others `rgba`.
GFXTexture *CreateRangeMask(const u8 rgba[4])
{
    u8 pixels[32 * 32 * 4];
    for (u32 y = 0; y < 32; ++y)
    {
        for (u32 x = 0; x < 32; ++x)
        {
            for (u32 c = 0; c < 4; ++c)
                pixels[4 * (32 * y + x) + c] = (y == 0 || y == 31) ? 0 : rgba[c];
        }
    }
    GFXTexture *texture = GFXTexture::CreateTemporary();
    // A failed upload releases the texture and yields null, so the caller's member stays empty and
    // a later call tries again.
    if (texture && !texture->CreateColor(32, 32, GFXTexture::kUsageStatic, 0, 0, pixels, 3, 1))
    {
        texture->Release();
        return nullptr;
    }
    return texture;
}

// Per projector kind: the projector material's blending mode, whether the emissive override
// takes the colour's own alpha as factor (else 255), and the fog colour of the pass (0 =
// the device's).
struct ProjectorKind
{
    u8 blendingMode;
    bool ownAlpha;
    u32 fogColor;
};
// Indexed by the projector's blendKind. Colours hold red in the top byte and alpha in the lowest,
// so 0x000000FF is opaque black and stays distinct from 0, which selects the device's fog colour.
const ProjectorKind kProjectorKinds[4] = {
    {8, false, 0}, {9, true, 0xFFFFFFFFu}, {2, false, 0x000000FFu}, {9, true, 0x7F7F7FFFu}};

// a x b x c x d into the stage's generation matrix, stored row by row.
void StoreGenerationMatrix(GFXDeviceState &state, u32 stage, const Matrix44 &a, const Matrix44 &b,
                           const Matrix44 &c, const Matrix44 &d)
{
    // The rightmost matrix acts first on a position: `d`, then `c`, `b` and `a`.
    Matrix44 ab, abc, product;
    ab.Multiply(a, b);
    abc.Multiply(ab, c);
    product.Multiply(abc, d);
    product.Transpose();
    state.stages[stage].texGenMatrix = product;
}
} // namespace

// Creates only what is still missing, so after a partial failure the pieces already made are kept
// and the next call continues from there. True means that all three resources exist.
bool GFXDevice::EnsureProjectorResources()
{
    if (auxMaterial && auxTextureA && auxTextureB)
        return true;
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory)
        return false;
    if (!auxMaterial)
    {
        GFXMaterial *m = static_cast<GFXMaterial *>(factory->CreateTemporaryResource(kResourceMaterial));
        if (!m)
            return false;
        // Both generators must exist before GetTexGen(0) and GetTexGen(1) are dereferenced below.
        // The material reaches auxMaterial only once fully configured, so a half-built one is
        // never kept.
        if (!m->GetOrCreateTexGen() || !m->GetOrCreateTexGen1())
        {
            m->Release();
            return false;
        }
        m->emissive = 0x7F7F7FFFu;
        m->ambient = m->diffuse = m->specular = 0;
        m->SetDepthWrite(false);
        m->SetBlendingMode(2);
        m->SetAddressingMode(1);
        m->SetFilteringMode(4);
        m->GetTexGen(0)->mode = GFXTexGen::kModeScreenProjection;
        m->GetTexGen(1)->mode = 4;
        auxMaterial = m;
    }
    static const u8 kWhite[4] = {255, 255, 255, 255}, kGrey[4] = {127, 127, 127, 255};
    if (!auxTextureA)
        auxTextureA = CreateRangeMask(kWhite);
    if (!auxTextureB)
        auxTextureB = CreateRangeMask(kGrey);
    return auxTextureA && auxTextureB;
}

namespace
{
// The four set-up steps of one pass.
bool SetUpPass(GFXDevice &device)
{
    // Stops at the first step that fails, leaving the earlier ones applied. Callers therefore run
    // ResetDrawState after a failure as well as after a draw.
    return device.SetupDrawState() && device.SetupVertexProcessing() && device.SetupMaterial() &&
           device.SetupProgram();
}
} // namespace

// Returns false only when the set-up of a light pass fails. Having nothing to draw, or no
// projector resources, counts as success.
bool GFXDevice::DrawGeometry(bool wireframeDraw, bool invertCullingDraw, u32 unused, f32 drawOpacity,
                             f32 depthBias, f32 drawLineWidth)
{
    if (callTracer)
        TraceCall(
            {kGFXCallDrawGeometry,
             {f32(wireframeDraw), f32(invertCullingDraw), f32(unused), drawOpacity, depthBias, drawLineWidth},
             nullptr,
             0,
             nullptr,
             0,
             0,
             {0, 0},
             nullptr,
             nullptr});
    wireframe = wireframeDraw;
    invertCulling = invertCullingDraw;
    opacity = drawOpacity;
    lineWidth = drawLineWidth;
    // The width is clamped only if the device reports a usable range; otherwise the requested
    // width stands.
    if (caps.maxLineWidth >= caps.minLineWidth && caps.maxLineWidth > 0.0f)
        lineWidth = lineWidth < caps.minLineWidth
                        ? caps.minLineWidth
                        : (lineWidth > caps.maxLineWidth ? caps.maxLineWidth : lineWidth);
    UpdateViewport(1.0f);
    if (!vertexBuffer || !material)
        return true;
    const f32 drawn =
        Blend(overrides.opacityFactor, overrides.opacity, f32(material->opacity) / 255.0f) * drawOpacity;
    // Written as a negated comparison so that a NaN opacity also skips the draw.
    if (!(drawn > 1e-6f))
        return true;

    // Passes: one without lights, or the lists split by the limits of the lighting kind.
    const u32 nD = directionalLights.count, nP = pointLights.count, nF = secondPointLights.count;
    bool distribute = nD + nP + nF > 0;
    // With both diffuse and specular black the lights could add nothing, so a single pass with
    // empty light lists is enough.
    if (distribute && IsBlack(Overridden(material->diffuse, overrides.diffuse)) &&
        IsBlack(Overridden(material->specular, overrides.specular)))
        distribute = false;
    const bool perPixel =
        useFragmentPrograms && (material->GetFlags1() & kPerPixelLighting) && perPixelLightingAllowed;
    const u32 *limits = kPassLightLimits[perPixel ? 1 : 0];
    u32 passes = 1;
    if (distribute)
    {
        // The list needing the most passes decides, the total included. With a total limit of 4,
        // for example, ten lights need at least 3 passes even if each list alone would fit in
        // fewer.
        const u32 counts[4] = {PassesFor(nD + nP + nF, limits[3]), PassesFor(nD, limits[0]),
                               PassesFor(nP, limits[1]), PassesFor(nF, limits[2])};
        for (u32 c : counts)
            passes = c > passes ? c : passes;
    }

    // Later passes overwrite these two overrides, so both the failure exit and the normal one must
    // restore them.
    const u32 savedEmissive = overrides.emissive, savedAmbient = overrides.ambient;
    u32 cursors[3] = {0, 0, 0};
    for (u32 k = 0; k < passes; ++k)
    {
        passDirectionalLights.Clear(false);
        passPointLights.Clear(false);
        passSecondPointLights.Clear(false);
        // With a depthBias of 2 the first pass gets -2 and each later one -3.
        passDepthBias = k == 0 ? -depthBias : -depthBias - 1.0f;
        if (distribute)
        {
            u32 taken = 0;
            TakeLights(directionalLights, cursors[0], limits[0], limits[3], taken, passDirectionalLights);
            TakeLights(pointLights, cursors[1], limits[1], limits[3], taken, passPointLights);
            TakeLights(secondPointLights, cursors[2], limits[2], limits[3], taken, passSecondPointLights);
        }
        // Later passes add only their light terms.
        if (k > 0)
            overrides.emissive = overrides.ambient = 0x000000FFu;
        if (!SetUpPass(*this))
        {
            // The next draw starts from clear descriptors all the same.
            ResetDrawState();
            overrides.emissive = savedEmissive;
            overrides.ambient = savedAmbient;
            subsequentPass = 0;
            return false;
        }
        DrawPrimitives();
        ResetDrawState();
        // Raised only after the first pass has been drawn, so that pass is not set up as a
        // subsequent one.
        if (k + 1 < passes)
            subsequentPass = 1;
    }
    overrides.emissive = savedEmissive;
    overrides.ambient = savedAmbient;
    subsequentPass = 0;

    // The resource check comes last, so nothing is created until a projector pass is really
    // wanted.
    if (!projectorsEnabled || !caps.hasProjectorPasses || wireframe || !projectors.count ||
        !EnsureProjectorResources())
        return true;
    DrawProjectorPasses(depthBias);
    return true;
}

// Needs a successful EnsureProjectorResources, as auxMaterial is used unchecked. The object's
// material is put back at the end, but the material overrides are reset rather than restored.
void GFXDevice::DrawProjectorPasses(f32 depthBias)
{
    subsequentPass = 1;
    passDepthBias = -1.0f - depthBias;
    passDirectionalLights.Clear(false);
    passPointLights.Clear(false);
    passSecondPointLights.Clear(false);
    GFXMaterial *ownMaterial = material;
    material = auxMaterial;
    ResetMaterialOverrides(this);

    Matrix44 viewProjection;
    viewProjection.Multiply(projectionMatrix, viewMatrix);
    for (u32 i = 0; i < projectors.count; ++i)
    {
        const GFXProjector &p = projectors.items[i];
        // A kind outside the table falls back to 0, which keeps the table lookup in range.
        const u32 kindIndex = p.blendKind < 4 ? p.blendKind : 0;
        const ProjectorKind &kind = kProjectorKinds[kindIndex];
        SetEffectMap0Override(p.map, p.mapKind);
        SetEffectMap1Override(kindIndex == 3 ? auxTextureB : auxTextureA, kMapTypeTexture);
        auxMaterial->SetBlendingMode(kind.blendingMode);
        // For a colour of 0x80402010, a kind without its own alpha gets emissive 0x804020FF. The
        // opacity comes from the low byte either way: 16 / 255, about 0.06.
        overrides.emissive = kind.ownAlpha ? p.color : (p.color | 0xFFu);
        overrides.opacity = f32(p.color & 0xFF) / 255.0f;
        overrides.opacityFactor = 1.0f;
        const u32 fog = kind.fogColor ? kind.fogColor : fogColor;
        GFXDeviceState *state = GFXDeviceState::GetCurrent();
        // A failure skips this projector alone, unlike in the light passes, where it ends the
        // draw.
        if (!state || !SetUpPass(*this))
        {
            ResetDrawState();
            continue;
        }
        // These states must follow SetUpPass, so that they replace what the set-up chose from the
        // material.
        state->Set(&GFXRenderStates::blendEnable, 1u);
        state->Set(&GFXRenderStates::alphaTestEnable, 1u);
        state->Set(&GFXRenderStates::alphaRef, 0.0f);
        state->Set(&GFXRenderStates::fogColor, fog);
        state->Set(&GFXRenderStates::depthWriteEnable, 0u);
        state->SetBlendPreset(kindIndex);
        // The programs read the fog colour from the fog constant: it takes the pass's too.
        const f32 *fogSlot = state->fragmentConstants.values[2];
        // Only red, green and blue change; the fourth component keeps the value it already had.
        state->SetFragmentConstant(2, 1, Channel(fog, 24), Channel(fog, 16), Channel(fog, 8), fogSlot[3]);

        // Scissor to the projector volume on screen.
        f32 minX = 1e6f, minY = 1e6f, maxX = -1e6f, maxY = -1e6f;
        bool behind = false;
        // The bits of `c` pick the box corner: 5 takes the maximum x, minimum y and maximum z.
        for (u32 c = 0; c < 8; ++c)
        {
            const Vector3 corner = {(c & 1) ? p.box.max.x : p.box.min.x, (c & 2) ? p.box.max.y : p.box.min.y,
                                    (c & 4) ? p.box.max.z : p.box.min.z};
            const Vector3 s = viewProjection.TransformCoord(corner);
            // A depth of 1 or more means the corner is beyond the far plane or behind the eye.
            // Behind the eye the divide mirrors x and y, so the corners no longer bound the volume
            // and the whole viewport is used.
            behind = behind || s.z >= 1.0f;
            minX = s.x < minX ? s.x : minX;
            minY = s.y < minY ? s.y : minY;
            maxX = s.x > maxX ? s.x : maxX;
            maxY = s.y > maxY ? s.y : maxY;
        }
        if (behind)
        {
            minX = minY = -1.0f;
            maxX = maxY = 1.0f;
        }
        auto clamp = [](f32 v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
        const f32 x0 = viewportX, y0 = viewportY, w = viewportWidth, h = viewportHeight;
        // In a viewport at 0 and 800 wide, minX = -0.5 gives left = 200, and maxX = 1.5 is clamped
        // to 1 and gives right = 800, so the scissor is 600 wide. A volume wholly off one side
        // clamps to zero size.
        const f32 left = x0 + (clamp(minX) + 1.0f) * 0.5f * w, bottom = y0 + (clamp(minY) + 1.0f) * 0.5f * h;
        const f32 right = x0 + (clamp(maxX) + 1.0f) * 0.5f * w, top = y0 + (clamp(maxY) + 1.0f) * 0.5f * h;
        state->Set(&GFXRenderStates::scissorX, Math::SaturateToInt(left));
        state->Set(&GFXRenderStates::scissorY, Math::SaturateToInt(bottom));
        state->Set(&GFXRenderStates::scissorWidth, Math::SaturateToInt(right - left));
        state->Set(&GFXRenderStates::scissorHeight, Math::SaturateToInt(top - bottom));

        // Stage 0: the projector's map, eye linear into the projector's biased projection.
        StoreGenerationMatrix(*state, 0, TextureBiasMatrix(), p.projection, p.view, viewMatrix2);
        SetStage(*state, 0, &GFXStageStates::texGenMode, 36u);
        SetStage(*state, 0, &GFXStageStates::addressU, 22u);
        SetStage(*state, 0, &GFXStageStates::addressV, 22u);

        // Stage 1: the range mask, object linear along the projector's depth.
        const f32 range = p.farDistance - p.nearDistance, margin = range / 32.0f;
        // The margins put the near and far distances within the mask's transparent edge rows. For
        // near 2 and far 34 the margin is 1 and the span 34, so the near distance maps to 1/34 and
        // the far one to 33/34, while an edge row covers 1/32.
        const f32 span = range + 2.0f * margin;
        Matrix44 depth, rotation;
        depth.SetIdentity();
        if (std::fabs(span) >= 1e-6f)
        {
            depth.m[5] = -1.0f / span;
            depth.m[13] = -(p.nearDistance - margin) / span;
        }
        else
            depth.m[5] = depth.m[13] = 0.0f;
        rotation.SetIdentity();
        Quaternion q;
        // A quarter turn about x brings the projector's depth onto y, the axis that `depth` scales
        // and along which the mask's rows vary.
        q.SetFromEulerAngles(Math::kHalfPi, 0.0f, 0.0f);
        rotation.Rotate(q);
        StoreGenerationMatrix(*state, 1, depth, rotation, p.view, modelMatrix);
        SetStage(*state, 1, &GFXStageStates::texGenMode, 35u);
        SetStage(*state, 1, &GFXStageStates::mipFilter, 23u);
        SetStage(*state, 1, &GFXStageStates::filter, 29u);

        DrawPrimitives();
        // Clears this projector's states before the next one is set up.
        ResetDrawState();
    }
    material = ownMaterial;
    subsequentPass = 0;
    ResetMaterialOverrides(this);
}
