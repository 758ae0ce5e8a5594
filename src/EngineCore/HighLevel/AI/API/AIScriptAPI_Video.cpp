// The script package "video": scripts list the cameras, choose one, set the capture size,
// rate and horizontal flip, and send the captured frames into a pixel map. Where the capture
// layer lists no camera the count is 0 and every start fails.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

using namespace AIScriptAPI;

namespace
{
VIDDevice *Device()
{
    return DeviceContext::Get().videoDevice;
}

// The number at `index` truncated toward zero and clamped to [0, limit].
u32 ClampedArgument(lua_State *L, int index, u32 limit)
{
    const u32 value = GetUnsignedArgument(L, index);
    return value < limit ? value : limit;
}

// video.getCaptureDeviceCount () -> nCount
int VideoGetCaptureDeviceCount(lua_State *L)
{
    const VIDDevice *device = Device();
    return PushNumber(L, device ? f32(device->GetCaptureDeviceList().count) : 0.0f);
}

// video.getCaptureDeviceNameAt (nIndex) -> sName: slot nIndex modulo 256, "" when empty; the
// count is not consulted.
int VideoGetCaptureDeviceNameAt(lua_State *L)
{
    char name[VIDDevice::kNameSize + 1];
    VideoPackage::GetCaptureDeviceName(GetUnsignedArgument(L, 1), name);
    return PushText(L, name);
}

// video.setActiveCaptureDevice (nIndex): ignored while a capture is open.
int VideoSetActiveCaptureDevice(lua_State *L)
{
    if (VIDDevice *device = Device())
        device->SetActiveCaptureDevice(u8(GetUnsignedArgument(L, 1) & 0xFF));
    return 0;
}

// video.startCaptureToPixelMap (sPixelMapName) -> bOK: the pixel map of exactly that name.
int VideoStartCaptureToPixelMap(lua_State *L)
{
    return PushBoolean(L, VideoPackage::StartCaptureToPixelMap(lua_tostring(L, 1)));
}

// video.stopCapture ()
int VideoStopCapture(lua_State *)
{
    if (VIDDevice *device = Device())
        device->StopCapture();
    return 0;
}

// video.getCaptureWidth () and video.getCaptureHeight (): the open capture's size, 0 while
// none is open.
template <bool width> int VideoGetCaptureSize(lua_State *L)
{
    u16 w = 0, h = 0;
    if (VIDDevice *device = Device())
        device->GetCaptureSize(w, h);
    return PushNumber(L, f32(width ? w : h));
}

// video.getCaptureHorizontalFlip () -> bFlip
int VideoGetCaptureHorizontalFlip(lua_State *L)
{
    const VIDDevice *device = Device();
    return PushBoolean(L, !device || device->GetCaptureHorizontalFlip());
}

// video.setCaptureWidth and video.setCaptureHeight (n): clamped to [0, 1024], used when a
// capture is next opened.
template <void (VIDDevice::*set)(u16)> int VideoSetCaptureSize(lua_State *L)
{
    if (VIDDevice *device = Device())
        (device->*set)(u16(ClampedArgument(L, 1, 1024)));
    return 0;
}

// video.setCaptureRate (nRate): clamped to [0, 60]; the device keeps 0 as 1.
int VideoSetCaptureRate(lua_State *L)
{
    if (VIDDevice *device = Device())
        device->SetCaptureRate(u8(ClampedArgument(L, 1, 60)));
    return 0;
}

// video.setCaptureHorizontalFlip (bFlip)
int VideoSetCaptureHorizontalFlip(lua_State *L)
{
    if (VIDDevice *device = Device())
        device->SetCaptureHorizontalFlip(lua_toboolean(L, 1) != 0);
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"getCaptureDeviceCount", VideoGetCaptureDeviceCount, "nCount", "", "", 0},
    {"getCaptureDeviceNameAt", VideoGetCaptureDeviceNameAt, "sName", "nIndex", "", 0},
    {"setActiveCaptureDevice", VideoSetActiveCaptureDevice, "", "nIndex", "", 0},
    {"startCaptureToPixelMap", VideoStartCaptureToPixelMap, "bOK", "sPixelMapName", "", 0},
    {"stopCapture", VideoStopCapture, "", "", "", 0},
    {"getCaptureWidth", VideoGetCaptureSize<true>, "nWidth", "", "", 0},
    {"getCaptureHeight", VideoGetCaptureSize<false>, "nHeight", "", "", 0},
    {"getCaptureHorizontalFlip", VideoGetCaptureHorizontalFlip, "bFlip", "", "", 0},
    {"setCaptureWidth", VideoSetCaptureSize<&VIDDevice::SetCaptureWidth>, "", "nWidth", "", 0},
    {"setCaptureHeight", VideoSetCaptureSize<&VIDDevice::SetCaptureHeight>, "", "nHeight", "", 0},
    {"setCaptureRate", VideoSetCaptureRate, "", "nRate", "", 0},
    {"setCaptureHorizontalFlip", VideoSetCaptureHorizontalFlip, "", "bFlip", "", 0},
};

class AIScriptAPI_Video final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "video"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Video package;
} // namespace

void AIScriptAPI::VideoPackage::GetCaptureDeviceName(u32 index, char (&name)[9])
{
    static_assert(sizeof(name) == VIDDevice::kNameSize + 1, "a slot and its NUL");
    const VIDDevice *device = Device();
    u32 length = 0;
    if (device)
    {
        const char *slot = device->GetCaptureDeviceList().names[index & 0xFF];
        while (length < VIDDevice::kNameSize && slot[length])
        {
            name[length] = slot[length];
            ++length;
        }
    }
    name[length] = '\0';
}

bool AIScriptAPI::VideoPackage::StartCaptureToPixelMap(const char *name)
{
    VIDDevice *device = Device();
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!device || !factory || !name || !*name)
        return false;
    GFXPixelMap *map = static_cast<GFXPixelMap *>(factory->GetResource(kResourcePixelMap, String(name)));
    if (!map)
        return false;
    const bool started = device->StartCaptureToPixelMap(map);
    map->Release();
    return started;
}

AIScriptPackage *AIScriptAPI::GetVideoPackage()
{
    return &package;
}
