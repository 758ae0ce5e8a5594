// Game options: the table of 64 option words and what applying each one configures.
#include <cstring>

#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace
{
// Null while the rendering context has no renderer, so callers test the result; an option set that
// early is stored in the table but reaches no shadow manager.
RendererShadowManager *GetShadowManager()
{
    Renderer *renderer = RenderingContext::Get().GetRenderer();
    return renderer ? renderer->GetShadowManager() : nullptr;
}

// One row of the shadow quality presets: buffer count, screen-space blur, PCF samples and
// buffer size.
struct ShadowPreset
{
    // Goes to SetCascadeCount, not to SetBufferCount, which gets just 0 or 1 as an on/off switch.
    u16 bufferCount;
    // Used as a flag: nonzero turns the blur on.
    u16 screenSpaceBlur;
    u16 pcfSampleCount;
    u16 bufferSize;
};

// Row 0 is preset 1, since preset 0 means off and has no row. Rising presets first add blur, then
// a fourth cascade, then 4 and 8 PCF samples; the buffer size stays 1024.
const ShadowPreset kShadowPresets[5] = {
    {3, 0, 0, 1024}, {3, 1, 0, 1024}, {4, 1, 0, 1024}, {4, 1, 4, 1024}, {4, 1, 8, 1024},
};
} // namespace

// An ID past the table reads as 0, which a caller can't tell from a stored 0.
u32 Game::GetOption(u32 id) const
{
    return id < kOptionCount ? options[id] : 0;
}

// The word is stored first, then the host callback hears of it, then ApplyOption configures the
// engine. Both later steps can read the table, so they must find the new value there. With apply
// false just the word changes, which suits words such as the fullscreen width and height that are
// read when another option is applied.
void Game::SetOption(u32 id, u32 value, bool apply)
{
    // Scripts and native callers pass what content gives them: a word outside the table
    // would land in other fields.
    if (id >= kOptionCount)
        return;
    options[id] = value;
    if (!apply)
        return;
    if (optionCallback)
        optionCallback(this, id, value, optionCallbackUser);
    ApplyOption(id, value);
}

// Presets 1 to 5 overwrite the four detail words and push the same values to the shadow manager;
// preset 0 switches shadows off and leaves those words alone; a higher number is ignored. The
// words are written directly instead of through SetOption, so the option callback isn't called for
// them.
void Game::ApplyShadowPreset(u32 preset)
{
    RendererShadowManager *shadows = GetShadowManager();
    if (preset == 0)
    {
        if (shadows)
            shadows->SetBufferCount(0);
        return;
    }
    if (preset > 5)
        return;
    // Preset 4 takes row 3 and so writes 4 cascades, blur on, 4 samples and size 1024.
    const ShadowPreset &row = kShadowPresets[preset - 1];
    options[kOptionDynamicShadowsBufferCount] = row.bufferCount;
    options[kOptionDynamicShadowsScreenSpaceBlur] = row.screenSpaceBlur;
    options[kOptionDynamicShadowsPCFSampleCount] = row.pcfSampleCount;
    options[kOptionDynamicShadowsBufferSize] = row.bufferSize;
    // The words are filled before this test, so GetOption reports the preset even when there is no
    // shadow manager yet.
    if (!shadows)
        return;
    shadows->SetBufferCount(1);
    shadows->SetCascadeCount(row.bufferCount);
    shadows->SetScreenSpaceBlur(row.screenSpaceBlur != 0);
    shadows->SetPCFSampleCount(row.pcfSampleCount);
    shadows->SetBufferSize(row.bufferSize);
}

// Some cases read or write other option words, so SetOption stores the new word before calling.
// Where a case checks its range, a value outside it leaves the engine's setting as it was, and
// calls on a missing device, renderer or queue are skipped.
void Game::ApplyOption(u32 id, u32 value)
{
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    switch (id)
    {
    case kOptionFullscreen:
        // A host with an option callback switches the display itself.
        if (optionCallback || !device)
            break;
        // Width and height come from their own words, which must be set before this option is
        // applied; both are cut to 16 bits.
        if (value)
            device->SwitchToFullScreen((u16)options[kOptionFullscreenWidth],
                                       (u16)options[kOptionFullscreenHeight]);
        else
            device->SwitchToWindowed();
        break;
    case kOptionTexturesQuality:
        if (value <= 4)
        {
            // The quality is an exponent: 0 to 4 give 1, 2, 4, 8 and 16. Quality 3 on a device
            // limited to 4 sets the device to 4.
            const u32 level = 1u << value;
            if (device)
                device->textureAnisotropy =
                    level < device->caps.maxAnisotropy ? level : device->caps.maxAnisotropy;
            // The word keeps the level before the device limit, 8 in that example, just as it does
            // when the anisotropy option is set directly.
            options[kOptionTexturesAnisotropyLevel] = level;
        }
        break;
    case kOptionDynamicShadowsQuality:
        ApplyShadowPreset(value);
        break;
    case kOptionSwapInterval:
        if (value <= 4 && device)
            device->SetSwapInterval(value);
        break;
    case kOptionShadersQuality:
        if (!device || value > 2)
            break;
        // Quality 0 sets both switches to !capabilityA. Quality 1 takes capabilityB for the first
        // and keeps !capabilityA for the second. Quality 2 takes capabilityB and capabilityC.
        device->shaderSwitch1 = value == 0 ? !device->capabilityA : device->capabilityB;
        device->shaderSwitch2 = value == 2 ? device->capabilityC : !device->capabilityA;
        break;
    case kOptionViewportRotation:
        if (value <= 3)
        {
            // The value is an index, not a count of quarter turns in one direction: 1 is -90 and 3
            // is 90. Display and input get the same angle so that input positions stay in line
            // with the picture.
            static const s16 kDegrees[4] = {0, -90, 180, 90};
            if (device)
                device->screenRotation = kDegrees[value];
            if (DeviceContext::Get().inputDevice)
                DeviceContext::Get().inputDevice->SetScreenRotation(kDegrees[value]);
        }
        break;
    case kOptionDynamicShadowsBufferCount:
        if (value > 4)
        {
            Log::Warning(kLogNone,
                         "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)");
        }
        else if (RendererShadowManager *shadows = GetShadowManager())
        {
            // The count is split in two: 3 switches the buffer on and sets 3 cascades, while 0
            // switches it off and leaves the last cascade count in the manager.
            shadows->SetBufferCount(value ? 1 : 0);
            if (value)
                shadows->SetCascadeCount((u16)value);
        }
        break;
    case kOptionDynamicShadowsBufferSize:
        if (value != 128 && value != 256 && value != 512 && value != 1024 && value != 2048 && value != 4096)
        {
            Log::Warning(kLogNone,
                         "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, "
                         "2048 or 4096)");
        }
        else if (RendererShadowManager *shadows = GetShadowManager())
        {
            // The accepted sizes end at 4096, so the cast to 16 bits loses nothing.
            shadows->SetBufferSize((u16)value);
        }
        break;
    case kOptionDynamicShadowsScreenSpaceBlur:
        if (RendererShadowManager *shadows = GetShadowManager())
            shadows->SetScreenSpaceBlur(value != 0);
        break;
    case kOptionDynamicShadowsPCFSampleCount:
        // Other counts are dropped without a warning, unlike a bad buffer count or size.
        if (value == 0 || value == 4 || value == 8)
        {
            if (RendererShadowManager *shadows = GetShadowManager())
                shadows->SetPCFSampleCount(value);
        }
        break;
    case kOptionDynamicShadowsConstantSampling:
        if (RendererShadowManager *shadows = GetShadowManager())
            shadows->SetConstantSampling(value != 0);
        break;
    case kOptionHardwareOcclusion:
        if (Renderer *renderer = RenderingContext::Get().GetRenderer())
        {
            if (RendererOcclusionManager *occlusion = renderer->GetOcclusionManager())
                occlusion->SetQueriesEnabled(value != 0);
        }
        break;
    case kOptionAudioMasterVolume:
        // The word is a percentage: 75 becomes 0.75.
        if (SNDDevice *sound = DeviceContext::Get().soundDevice)
            sound->SetMasterVolume((f32)value * 0.01f);
        break;
    case kOptionTexturesAnisotropyLevel:
        // Just these powers of two are taken, then limited by the device: 16 on a device that
        // allows 8 sets 8.
        if (device && (value == 1 || value == 2 || value == 4 || value == 8 || value == 16))
            device->textureAnisotropy =
                value < device->caps.maxAnisotropy ? value : device->caps.maxAnisotropy;
        break;
    case kOptionTexturesMipmapBias:
        if (device)
        {
            // The word carries the bits of a float, not a whole number: 0x3F800000 is 1.0. The
            // bias is held between -most and most, so -4.0 with a limit of 2.5 becomes -2.5.
            const f32 bias = Math::BitsToFloat(value);
            const f32 most = device->caps.maxMipmapBias;
            device->mipmapBias = bias < -most ? -most : (bias > most ? most : bias);
        }
        break;
    case kOptionRenderingEnabled:
        if (device)
            device->SetRenderingEnabled(value == 0);
        break;
    case kOptionMaxEventBouncesPerFrame:
        if (messageQueue)
            messageQueue->SetMaxNewMessagesPerFlush(value);
        break;
    case kOptionPrioritizeEventBounces:
        if (messageQueue)
            messageQueue->SetPrioritizeNewMessages(value != 0);
        break;
    case kOptionDumpShaders:
        if (device)
            device->SetDumpShaders(value != 0);
        break;
    case kOptionUseSoftParticles:
        if (Renderer *renderer = RenderingContext::Get().GetRenderer())
            renderer->SetSoftParticlesEnabled(value != 0);
        break;
    case kOptionDynamicShadowsDepthBias:
        if (RendererShadowManager *shadows = GetShadowManager())
            shadows->SetDepthBias(value);
        break;
    case kOptionDynamicShadowsScreenSpaceBlurPassCount:
        if (value <= 4)
        {
            if (RendererShadowManager *shadows = GetShadowManager())
                shadows->SetBlurPassCount(value);
        }
        break;
    case kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU:
    case kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV:
        if (value <= 3)
        {
            if (RendererShadowManager *shadows = GetShadowManager())
            {
                // Both axes share the range check, so the ID decides which one is set.
                if (id == kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU)
                    shadows->SetBlurDownScaleU(value);
                else
                    shadows->SetBlurDownScaleV(value);
            }
        }
        break;
    case kOptionUseAutomaticRuntimeBatching:
        if (Renderer *renderer = RenderingContext::Get().GetRenderer())
            renderer->SetAutomaticBatchingEnabled(value != 0);
        break;
    case kOptionUseSlopeScaleDepthBias:
        if (device)
            device->slopeScaleDepthBias = value != 0;
        break;
    default:
        // The others are read where they matter (terrain, HUD, lightmaps, the kernel's
        // render) or carry nothing.
        break;
    }
}
