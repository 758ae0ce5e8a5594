// GFXRenderTarget: the effect colour textures and the screen copy other passes sample.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

// Makes the two effect colour textures on first use and keeps the first one filled with the
// target's picture. GetColorCopy makes texture 0, then copies the target into it unless a bit in
// effectFlags says the copy still holds; code that draws over the target has to clear that bit.
bool GFXRenderTarget::CreateEffectColorTexture(u32 index)
{
    if (index >= 2)
        return false;
    if (effectColorTextures[index])
        return true;
    GFXTexture *texture = GFXTexture::CreateTemporary();
    if (!texture)
        return false;
    // A 16-bit surface copies into an opaque texture of its own format.
    const bool sixteenBits =
        device &&
        u32(device->caps.colorBitsRed) + device->caps.colorBitsGreen + device->caps.colorBitsBlue == 16;
    // Channels of 5, 6 and 5 bits add up to 16 and take CreateRGB; 8, 8 and 8 give 24 and take
    // CreateColor.
    const bool made = sixteenBits
                          ? texture->CreateRGB(GetWidth(), GetHeight(), GFXTexture::kUsageRenderTexture, 0, 0,
                                               nullptr, 0, 1)
                          : texture->CreateColor(GetWidth(), GetHeight(), GFXTexture::kUsageRenderTexture, 0,
                                                 0, nullptr, 0, 1);
    if (!made)
    {
        texture->Release();
        return false;
    }
    effectColorTextures[index] = texture;
    return true;
}

GFXTexture *GFXRenderTarget::GetColorCopy(bool force)
{
    if (!CreateEffectColorTexture(0))
        return nullptr;
    // A failed copy leaves the bit clear, so the next call tries again; the texture is returned
    // all the same.
    if ((force || !(effectFlags & kEffectColorCopyCurrent)) && CopyToTexture(effectColorTextures[0]))
        effectFlags |= kEffectColorCopyCurrent;
    return effectColorTextures[0];
}
