// The native callbacks of the input package: the joypads, multitouch and the virtual mouse of
// the kernel's one input device. Each gives what its script function of the same name gives,
// through the operations both share. The first argument is a user handle; it only gates the
// call: a handle that names no local user makes a getter write its neutral result and a
// setter change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"

using NativeCallback::Arguments;
namespace InputPackage = AIScriptAPI::InputPackage;

namespace
{
// The input device when the first argument names a local user; null otherwise.
InputDevice *InputDeviceFor(const Arguments &a)
{
    const GamePlayer *user = a.Handle<GamePlayer>(0, kAIHandleUser);
    return user && !user->IsRemote() ? DeviceContext::Get().inputDevice : nullptr;
}

// A joypad or button number: its low 8 bits.
u8 InputByteAt(const Arguments &a, u32 index)
{
    return AIScriptAPI::ToUnsigned8(a.Number(index));
}

int InputSetJoypadVibrationsMagnitude(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (InputDevice *device = InputDeviceFor(a))
        device->SetJoypadVibrationMagnitude(InputByteAt(a, 1),
                                            InputPackage::ClampVibrationMagnitude(a.Number(2)));
    return 0;
}

int InputGetJoypadType(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const InputDevice *device = InputDeviceFor(a);
    return NativeCallback::Number(results[0], device ? f32(device->GetJoypadType(InputByteAt(a, 1))) : 0.0f);
}

template <void (InputDevice::*enable)(u32, bool)>
int InputEnableJoypadSensors(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (InputDevice *device = InputDeviceFor(a))
        (device->*enable)(InputByteAt(a, 1), a.Boolean(2));
    return 0;
}

template <bool (*enable)(InputDevice &, bool)>
int InputEnableFeature(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    InputDevice *device = InputDeviceFor(a);
    return NativeCallback::Boolean(results[0], device && enable(*device, a.Boolean(1)));
}

int InputSetVirtualMousePosition(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (InputDevice *device = InputDeviceFor(a))
        device->SetVirtualMousePosition({a.Number(1), a.Number(2)});
    return 0;
}

int InputSetVirtualMouseButtonDown(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (InputDevice *device = InputDeviceFor(a))
        InputPackage::SetVirtualMouseButtonDown(*device, a.Unsigned(1), a.Boolean(2));
    return 0;
}

const NativeCallback::Registration kInputRegistrations[] = {
    {kNativeAPI_input_setJoypadVibrationsMagnitude, InputSetJoypadVibrationsMagnitude},
    {kNativeAPI_input_getJoypadType, InputGetJoypadType},
    {kNativeAPI_input_enableJoypadMotionSensors,
     InputEnableJoypadSensors<&InputDevice::EnableJoypadMotionSensors>},
    {kNativeAPI_input_enableJoypadIRMotionSensors,
     InputEnableJoypadSensors<&InputDevice::EnableJoypadIRMotionSensors>},
    {kNativeAPI_input_enableMultiTouch, InputEnableFeature<InputPackage::EnableMultiTouch>},
    {kNativeAPI_input_enableVirtualMouse, InputEnableFeature<InputPackage::EnableVirtualMouse>},
    {kNativeAPI_input_setVirtualMousePosition, InputSetVirtualMousePosition},
    {kNativeAPI_input_setVirtualMouseButtonDown, InputSetVirtualMouseButtonDown},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetInputRegistrations()
{
    return {kInputRegistrations, sizeof(kInputRegistrations) / sizeof(kInputRegistrations[0])};
}
