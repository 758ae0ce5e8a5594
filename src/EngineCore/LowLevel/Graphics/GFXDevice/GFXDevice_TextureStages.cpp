// GFXDevice: the material's maps on texture stages: which object feeds each stage and the
// texture it resolves to, sampling from the material's addressing and filtering modes, and
// the coordinate generation and animated texture transform of each stage.
#include <cmath>

#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_LitGeometry.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

using namespace GFXLitGeometry;

// Answers from the flag words alone whether a slot has a map: 0 and 1 are the effect maps, 2 the
// normal map, 3 the specular map. Any one source bit is enough, and a null material or another
// slot gives false. A true answer does not promise a texture, since ResolveStageMap can still fall
// back to the default one.
bool GFXLitGeometry::MaterialHasMap(const GFXMaterial *material, u32 slot)
{
    if (!material)
        return false;
    const u32 f = material->GetFlags1(), f2 = material->GetFlags2();
    switch (slot)
    {
    case 0:
        return (f & (kEffectMap0 | kEffectMap0Clip | kEffectMap0RenderMap | kEffectMap0Movie)) ||
               (f2 & (kEffectMap0PixelMap | kEffectMap0ScreenCopy));
    case 1:
        return (f & (kEffectMap1 | kEffectMap1Clip | kEffectMap1RenderMap)) ||
               (f2 & (kEffectMap1PixelMap | kEffectMap1Movie));
    case 2:
        return f & (kNormalMap | kNormalMapClip);
    case 3:
        return f & (kSpecularMap | kSpecularMapClip);
    default:
        return false;
    }
}

// Turns a map object into the texture to bind now. The casts are unchecked, so kind must describe
// the object's real type. noMipmaps is written only when a texture is found, so the caller must
// initialise it.
GFXTexture *GFXLitGeometry::ResolveMapObject(RefCounted *object, u8 kind, f32 time, bool firstFrame,
                                             bool *noMipmaps)
{
    if (!object)
        return nullptr;
    // Marks the kinds whose textures may carry mipmaps. Render maps, movies and pixel maps are
    // reported as having none.
    bool plain = false;
    GFXTexture *texture = nullptr;
    switch (kind)
    {
    case kMapTypeTexture:
        texture = static_cast<GFXTexture *>(object);
        plain = true;
        break;
    case kMapTypeTextureClip:
    {
        const GFXTextureClip *clip = static_cast<GFXTextureClip *>(object);
        // An empty clip leaves the texture null, which lets the caller fall back. With firstFrame
        // the time is ignored.
        if (clip->GetFrameCount())
            texture = firstFrame ? clip->GetFrame(0) : clip->GetFrameAt(time);
        plain = true;
        break;
    }
    case kMapTypeRenderMap:
        texture = static_cast<GFXRenderMap *>(object)->GetTexture();
        break;
    case kMapTypeMovie:
        texture = static_cast<MOVMovie *>(object)->GetTexture();
        break;
    case kMapTypePixelMap:
        texture = static_cast<GFXPixelMap *>(object)->GetTexture();
        break;
    default:
        return nullptr;
    }
    if (texture && noMipmaps)
        *noMipmaps = !plain;
    return texture;
}

void GFXLitGeometry::SetStageTexture(GFXDeviceState &state, u32 stage, u32 texture)
{
    if (stage >= GFXDeviceState::kStageCount)
        return;
    state.stages[stage].texture = texture;
    // The count only grows: setting stage 3 when one stage is in use makes it 4, and setting stage
    // 0 afterwards leaves it at 4.
    if (state.stageCount < stage + 1)
        state.stageCount = stage + 1;
}

namespace
{
// The texture a stage binds, with how it is sampled, and the UV transform the screen copy
// adjusts for this one set-up.
struct StageMap
{
    GFXTexture *texture;
    bool noMipmaps;
    // Set for the screen copy; SetStageSampling then uses address value 21 in addressing modes 0
    // to 2.
    bool forceClamp;
    Vector2 offset;
    Vector2 scale;
};

// The map of slot 0 to 3 (effect maps 0 and 1, normal map, specular map): the override, else
// the material's own map, else the default texture.
StageMap ResolveStageMap(GFXDevice &device, u32 slot)
{
    StageMap map = {nullptr, false, false, {0.0f, 0.0f}, {1.0f, 1.0f}};
    // Just the two effect maps have coordinate overrides; slots 2 and 3 keep the identity
    // transform.
    if (slot < 2)
    {
        map.offset = device.overrides.uvOffset[slot];
        map.scale = device.overrides.uvScale[slot];
    }
    const GFXMapSlot &override = device.effectMaps[slot];
    map.texture = ResolveMapObject(override.object, override.kind, device.elapsedTime, false, &map.noMipmaps);
    const GFXMaterial *material = device.material;
    // The material is asked only if the override is absent or yields no texture, such as an empty
    // clip.
    if (!map.texture && material)
    {
        const u32 f = material->GetFlags1(), f2 = material->GetFlags2();
        if (slot == 0)
        {
            map.texture = material->GetEffectMap0(device.elapsedTime);
            // The material returns a bare texture, so whether its source lacks mipmaps has to be
            // read from the flags.
            map.noMipmaps = (f & (kEffectMap0RenderMap | kEffectMap0Movie)) || (f2 & kEffectMap0PixelMap);
            if (!map.texture && (f2 & kEffectMap0ScreenCopy))
            {
                map.forceClamp = true;
                u16 width, height;
                GFXRenderTarget *target = device.GetMainRenderTarget();
                // The copy is taken only if GetBoundTargetSize answers false and there is a main
                // target. Otherwise the texture stays null and the default is used below.
                if (!device.GetBoundTargetSize(width, height) && target)
                {
                    // The copy is taken again for every draw that samples it.
                    map.texture = target->GetColorCopy(true);
                    map.noMipmaps = true;
                    const GFXViewport &view = target->viewport;
                    // Narrows the coordinates to the viewport's part of the copy. With no
                    // overrides, a view at x 0.5 of width 0.5 maps u from 0..1 to 0.5..1.
                    map.scale.x *= view.width;
                    map.scale.y *= view.height;
                    map.offset.x += view.x;
                    map.offset.y += view.y;
                }
            }
        }
        else if (slot == 1)
        {
            map.texture = material->GetEffectMap1(device.elapsedTime);
            map.noMipmaps = (f & kEffectMap1RenderMap) || (f2 & (kEffectMap1PixelMap | kEffectMap1Movie));
        }
        else
            map.texture = slot == 2 ? material->GetNormalMap() : material->GetSpecularMap();
    }
    // Last resort, returned before the mip level test, so the default texture is sampled as if it
    // had mipmaps. If there is none either, BindStageMap binds 0.
    if (!map.texture)
    {
        map.texture = device.defaultTexture;
        map.noMipmaps = false;
        return map;
    }
    if (map.texture->GetMipLevels() < 2)
        map.noMipmaps = true;
    return map;
}

// Binds the resolved map with the material's sampling; answers the map for the caller's
// coordinates.
StageMap BindStageMap(GFXDevice &device, GFXDeviceState &state, u32 slot, u32 stage)
{
    const StageMap map = ResolveStageMap(device, slot);
    SetStageTexture(state, stage, map.texture ? map.texture->GetDeviceName() : 0);
    // Both are switched off first because SetupTexCoords only switches them on, and returns early
    // when no transform is needed. Without this reset a stage would keep the previous map's
    // generation or matrix.
    SetStage(state, stage, &GFXStageStates::texGenMode, GFXStageStates::kTexGenOff);
    SetStage(state, stage, &GFXStageStates::textureMatrixEnable, 0u);
    device.SetStageSampling(device.material, stage, map.noMipmaps, map.forceClamp);
    return map;
}

// Common path of both effect maps: resolve and bind the texture, set its sampling, then set up
// coordinates. The offset and scale come from the resolved map, not straight from the overrides,
// so that the screen copy's viewport adjustment is included. Without a current state it does
// nothing and still answers true.
bool SetupEffectMapStage(GFXDevice &device, u32 slot, u32 stage)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    const StageMap map = BindStageMap(device, *state, slot, stage);
    const f32 offset[2] = {map.offset.x, map.offset.y};
    const f32 scale[2] = {map.scale.x, map.scale.y};
    device.SetupTexCoords(device.material ? device.material->GetTexGen(slot) : nullptr, offset, scale,
                          device.overrides.uvRotation[slot], stage);
    return true;
}

// Row r of `m` as row r of the stored generation matrix (rows stored one after the other).
void StoreRow(Matrix44 &stored, u32 r, const Matrix44 &m, u32 sourceRow)
{
    // The source keeps its columns one after the other, so a row is gathered in steps of four: row
    // 0 is elements 0, 4, 8 and 12. StoreRow thereby transposes, and sourceRow lets the caller
    // reorder rows.
    for (u32 c = 0; c < 4; ++c)
        stored.m[4 * r + c] = m.m[4 * c + sourceRow];
}

Matrix44 Translation(f32 x, f32 y)
{
    Matrix44 m;
    m.SetIdentity();
    // Elements 12 and 13 are the x and y of the fourth column, where this matrix layout keeps its
    // translation.
    m.m[12] = x;
    m.m[13] = y;
    return m;
}
} // namespace

bool GFXDevice::SetupEffectMap0Stage(u32 stage)
{
    return SetupEffectMapStage(*this, 0, stage);
}

bool GFXDevice::SetupEffectMap1Stage(u32 stage)
{
    return SetupEffectMapStage(*this, 1, stage);
}

// Binds the normal map without calling SetupTexCoords, so generation and texture matrix stay off
// as BindStageMap left them.
bool GFXDevice::SetupNormalMapStage(u32 stage)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    const StageMap map = BindStageMap(*this, *state, 2, stage);
    // Normals are always sampled trilinearly when the map has mipmaps.
    if (!map.noMipmaps)
    {
        // Must come after BindStageMap, which has just written the material's own filters. The two
        // values are those of filtering mode 2; the material's anisotropy and bias remain.
        SetStage(*state, stage, &GFXStageStates::mipFilter, 28u);
        SetStage(*state, stage, &GFXStageStates::filter, 30u);
    }
    return true;
}

// Takes the material's sampling unchanged and, like the normal map, uses neither coordinate
// generation nor a texture matrix.
bool GFXDevice::SetupSpecularMapStage(u32 stage)
{
    if (GFXDeviceState *state = GFXDeviceState::GetCurrent())
        BindStageMap(*this, *state, 3, stage);
    return true;
}

// The lightmap belongs to the device rather than the material, so it bypasses ResolveStageMap and
// SetStageSampling and writes its sampling directly. A missing lightmap binds texture 0.
bool GFXDevice::SetupLightmapStage(u32 stage)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    SetStageTexture(*state, stage, lightmapTexture ? lightmapTexture->GetDeviceName() : 0);
    SetStage(*state, stage, &GFXStageStates::texGenMode, GFXStageStates::kTexGenOff);
    SetStage(*state, stage, &GFXStageStates::textureMatrixEnable, 0u);
    SetStage(*state, stage, &GFXStageStates::addressU, 21u);
    SetStage(*state, stage, &GFXStageStates::addressV, 21u);
    // These pairs match the entries without mipmaps of filtering modes 0 and 1 in
    // SetStageSampling.
    SetStage(*state, stage, &GFXStageStates::mipFilter, lightmapNearest ? 23u : 26u);
    SetStage(*state, stage, &GFXStageStates::filter, lightmapNearest ? 29u : 30u);
    const f32 offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f};
    // Offset, scale and rotation are neutral, so a texture matrix is set only when lightmapTexGen
    // animates something.
    SetupTexCoords(lightmapTexGen, offset, scale, GFXUVRotation{0.0f, 0.0f, 0.0f}, stage);
    return true;
}

// Translates the material's addressing and filtering modes into stage state. Without a material
// the stage keeps whatever sampling it had.
void GFXDevice::SetStageSampling(const GFXMaterial *stageMaterial, u32 stage, bool noMipmaps, bool forceClamp)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || !stageMaterial)
        return;
    // Stays 0 for an unknown addressing mode, and the stage's addressing is then left alone.
    u32 address = 0;
    switch (stageMaterial->addressingMode)
    {
    case 0:
        address = forceClamp ? 21 : 19;
        break;
    case 1:
        address = 21;
        break;
    case 2:
        address = forceClamp ? 21 : 20;
        break;
    default:
        break;
    }
    if (address)
    {
        SetStage(*state, stage, &GFXStageStates::addressU, address);
        SetStage(*state, stage, &GFXStageStates::addressV, address);
    }
    // Per filtering mode: mip filter with and without mipmaps, filter, whether the device's
    // anisotropy and mipmap bias apply.
    struct Filtering
    {
        u32 mip, noMip, filter;
        bool anisotropic, bias;
    };
    // Indexed by filteringMode. Mode 1 with mipmaps gives mip filter 27, filter 30, the device's
    // anisotropy and its bias; without mipmaps the mip filter becomes 26 and the bias 0.
    static const Filtering kModes[5] = {
        {24, 23, 29, false, true},  {27, 26, 30, true, true},  {28, 26, 30, true, true},
        {23, 23, 29, false, false}, {26, 26, 30, true, false},
    };
    const u8 mode = stageMaterial->filteringMode;
    bool bias = true;
    u32 anisotropy = textureAnisotropy;
    // A mode past the table leaves both filters as they are, yet anisotropy and bias are still
    // written below from the device's values.
    if (mode < sizeof(kModes) / sizeof(kModes[0]))
    {
        const Filtering &f = kModes[mode];
        SetStage(*state, stage, &GFXStageStates::mipFilter, noMipmaps ? f.noMip : f.mip);
        SetStage(*state, stage, &GFXStageStates::filter, f.filter);
        bias = f.bias;
        // A maximum of 1 means no anisotropic filtering. It is written explicitly so that a higher
        // value from an earlier map does not linger.
        if (!f.anisotropic)
            anisotropy = 1;
    }
    SetStage(*state, stage, &GFXStageStates::maxAnisotropy, anisotropy);
    SetStage(*state, stage, &GFXStageStates::lodBias, bias && !noMipmaps ? mipmapBias : 0.0f);
}

// Works in two independent steps: first the generated coordinates, if the mode asks for them, then
// a texture matrix built from offset, scale, rotation and the animation waves. Either is recorded
// both in the stage state and in vertexProgramDesc. Callers must have switched both off for the
// stage beforehand, as neither is cleared here. A null texGen means no generation and no
// animation.
void GFXDevice::SetupTexCoords(const GFXTexGen *texGen, const f32 offset[2], const f32 scale[2],
                               const GFXUVRotation &rotation, u32 stage)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || stage >= GFXDeviceState::kStageCount)
        return;
    GFXTextureStage &record = state->stages[stage];
    const u8 mode = texGen ? texGen->mode : GFXTexGen::kModeNone;
    if (mode >= GFXTexGen::kModeSphereMap && mode <= GFXTexGen::kModeObjectRowsLast)
    {
        // Texture-coordinate rows of modes 2 to 8: which rows of the model matrix (2 to 4) or
        // of object space (6 to 8) give s and t, then the rows completing the matrix.
        static const u8 kRows[3][4] = {{0, 1, 2, 3}, {1, 2, 0, 3}, {0, 2, 1, 3}};
        u32 genMode = GFXStageStates::kTexGenObjectLinear, genByte = 2;
        // Sphere mapping needs no rows, so texGenMatrix is left untouched in this case.
        if (mode == GFXTexGen::kModeSphereMap)
        {
            genMode = GFXStageStates::kTexGenSphereMap;
            genByte = 1;
        }
        else if (mode == GFXTexGen::kModeScreenProjection)
        {
            genMode = GFXStageStates::kTexGenEyeLinear;
            genByte = 3;
            // Screen projection: view rectangle x bias x projection, applied to eye space.
            Matrix44 a, ab, g;
            a.SetIdentity();
            // Scales by the view rectangle's size, then moves by its position: size 0.5 at 0.25
            // takes 0..1 to 0.25..0.75.
            a.m[0] = viewRectSize.x;
            a.m[5] = viewRectSize.y;
            a.m[12] = viewRectPosition.x;
            a.m[13] = viewRectPosition.y;
            ab.Multiply(a, TextureBiasMatrix());
            g.Multiply(ab, projectionMatrix);
            for (u32 r = 0; r < 4; ++r)
                StoreRow(record.texGenMatrix, r, g, r);
        }
        else
        {
            Matrix44 source;
            if (mode <= GFXTexGen::kModeModelRowsLast)
                source = modelMatrix;
            else
                source.SetIdentity();
            // The mode's distance from the first of its group, 0 to 2, picks the row set. The
            // second object mode uses {1, 2, 0, 3}, so s is the object's y and t its z.
            const u8 *rows =
                kRows[mode <= GFXTexGen::kModeModelRowsLast ? mode - GFXTexGen::kModeModelRowsFirst
                                                            : mode - GFXTexGen::kModeObjectRowsFirst];
            for (u32 r = 0; r < 4; ++r)
                StoreRow(record.texGenMatrix, r, source, rows[r]);
        }
        SetStage(*state, stage, &GFXStageStates::texGenMode, genMode);
        vertexProgramDesc.texGen[stage] = u8(genByte);
    }

    const f32 seconds = frameTimer.elapsed;
    const u8 animation = texGen ? texGen->animationBits : 0;
    // Animated scales multiply the given scale and animated offsets add to the given offset, hence
    // the neutral values 1 and 0. A scale of 2 with a wave at 1.5 gives 3.
    const f32 uScale = scale[0] * ((animation & GFXTexGen::kAnimateScaleU)
                                       ? texGen->waves[GFXTexGen::kScaleU].Evaluate(seconds)
                                       : 1.0f);
    const f32 vScale = scale[1] * ((animation & GFXTexGen::kAnimateScaleV)
                                       ? texGen->waves[GFXTexGen::kScaleV].Evaluate(seconds)
                                       : 1.0f);
    const f32 uOffset = offset[0] + ((animation & GFXTexGen::kAnimateOffsetU)
                                         ? texGen->waves[GFXTexGen::kOffsetU].Evaluate(seconds)
                                         : 0.0f);
    const f32 vOffset = offset[1] + ((animation & GFXTexGen::kAnimateOffsetV)
                                         ? texGen->waves[GFXTexGen::kOffsetV].Evaluate(seconds)
                                         : 0.0f);
    const bool rotated = std::fabs(rotation.angle) >= 1e-6f;
    // Nothing to transform, so the matrix stays disabled. Any animation bit prevents this exit,
    // even while its wave happens to be neutral.
    if (!animation && offset[0] == 0.0f && offset[1] == 0.0f && scale[0] == 1.0f && scale[1] == 1.0f &&
        !rotated)
        return;

    Matrix44 m;
    if (!rotated)
    {
        m.SetIdentity();
        // Gives u * uScale + uOffset, so the offset is not scaled here: u 0.5, scale 2 and offset
        // 0.1 give 1.1.
        m.m[0] = uScale;
        m.m[5] = vScale;
        m.m[12] = uOffset;
        m.m[13] = vOffset;
    }
    else
    {
        // The offset first, then scale and rotation about the pivot.
        Matrix44 s, r, a, b;
        s.SetIdentity();
        s.m[0] = uScale;
        s.m[5] = vScale;
        r.SetIdentity();
        Quaternion q;
        q.SetFromEulerAngles(0.0f, 0.0f, rotation.angle);
        r.Rotate(q);
        // The factors apply from right to left: offset, pivot to the origin, rotation, scale,
        // pivot back. The offset is therefore scaled and rotated as well, unlike in the branch
        // above. a and b take turns so that no product overwrites its own operand.
        a.Multiply(Translation(rotation.pivotU, rotation.pivotV), s);
        b.Multiply(a, r);
        a.Multiply(b, Translation(-rotation.pivotU, -rotation.pivotV));
        m.Multiply(a, Translation(uOffset, vOffset));
    }
    record.textureMatrix = m;
    // The stage switch and the program description are set together, so that both ways of
    // transforming vertices know about the matrix.
    SetStage(*state, stage, &GFXStageStates::textureMatrixEnable, 1u);
    vertexProgramDesc.texMatrix[stage] = 1;
}
