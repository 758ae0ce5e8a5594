// The script package "input": scripts configure the kernel's one input device for the local
// user (joypad type and vibration, motion sensors, multitouch, a virtual mouse the script
// drives) and, hidden, bind raw input events to one AI model of the current user. The user
// handle is checked but selects no device.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"

using namespace AIScriptAPI;

namespace
{
// The input device when argument 1 names a local user (a user handle of a user that did not
// join over the network); null otherwise.
InputDevice *DeviceForUser(lua_State *L)
{
    // The user only gates the call: each user that passes gets the same device. Null can mean a
    // refused user or a context without an input device, so callers test this one result and need
    // no second check.
    return User::GetUserArgument(L, true) ? DeviceContext::Get().inputDevice : nullptr;
}

// A joypad number: its low 8 bits.
u32 JoypadArgument(lua_State *L, int index)
{
    // The number is reduced before the device sees it, so 256 arrives as joypad 0 and 257 as
    // joypad 1. The virtual mouse buttons are handled the other way, with the whole number tested
    // first.
    return GetUnsigned8Argument(L, index);
}

// input.setJoypadVibrationsMagnitude ( hUser, nJoypad, nMagnitude ): clamped to [-1, 1]; the
// device refuses joypads that are not present.
int SetJoypadVibrationsMagnitude(lua_State *L)
{
    // Without a device the joypad and the magnitude are not even read, and the script is told
    // nothing.
    if (InputDevice *device = DeviceForUser(L))
    {
        // The magnitude is limited before the device gets it: 2.5 arrives as 1, -3 as -1 and 0.25
        // unchanged.
        device->SetJoypadVibrationMagnitude(JoypadArgument(L, 2),
                                            InputPackage::ClampVibrationMagnitude(GetNumberArgument(L, 3)));
    }
    // A Lua C function returns how many results it pushed, so 0 here means the script call yields
    // no value.
    return 0;
}

// input.getJoypadType ( hUser, nJoypad ) -> kType: the device's own type number, meant to be
// compared with the kJoypadType constants below.
int GetJoypadType(lua_State *L)
{
    const InputDevice *device = DeviceForUser(L);
    // The fallback 0 equals kJoypadTypeNone, so a script cannot tell a refused user from a joypad
    // that is not there.
    return PushNumber(L, device ? f32(device->GetJoypadType(JoypadArgument(L, 2))) : 0.0f);
}

// input.enableJoypadMotionSensors ( hUser, nJoypad, bEnable ): one function for both directions,
// with the flag handed to the device. It has no result, so a script does not learn whether the
// joypad took the setting.
int EnableJoypadMotionSensors(lua_State *L)
{
    if (InputDevice *device = DeviceForUser(L))
        device->EnableJoypadMotionSensors(JoypadArgument(L, 2), GetBooleanArgument(L, 3));
    return 0;
}

// input.enableJoypadIRMotionSensors ( hUser, nJoypad, bEnable ): takes the same path as the
// function above but reaches a separate call of the device. Neither function calls the other's, so
// a script that wants both kinds of sensors calls both.
int EnableJoypadIRMotionSensors(lua_State *L)
{
    if (InputDevice *device = DeviceForUser(L))
        device->EnableJoypadIRMotionSensors(JoypadArgument(L, 2), GetBooleanArgument(L, 3));
    return 0;
}

// input.enableMultiTouch ( hUser, bEnable ) -> bOK: true for a local user.
int EnableMultiTouch(lua_State *L)
{
    InputDevice *device = DeviceForUser(L);
    // The device test comes first and short-circuits, because the helper takes a reference and
    // must not be reached with null. Without a device the result is false; with one it is the
    // helper's: the device's answer when turning on, true when turning off.
    return PushBoolean(L, device && InputPackage::EnableMultiTouch(*device, GetBooleanArgument(L, 2)));
}

// input.enableVirtualMouse ( hUser, bEnable ) -> bOK: true for a local user.
int EnableVirtualMouse(lua_State *L)
{
    InputDevice *device = DeviceForUser(L);
    // Built like enableMultiTouch: null stops at the first operand and gives false, and only then
    // is the flag read and the device reached by reference.
    return PushBoolean(L, device && InputPackage::EnableVirtualMouse(*device, GetBooleanArgument(L, 2)));
}

// input.setVirtualMousePosition ( hUser, x, y ): in the HUD's pointer space, where the screen
// spans -1 to 1; stored as given.
int SetVirtualMousePosition(lua_State *L)
{
    // The coordinates are not the percent of the hud package: 0, 0 is the centre of the screen
    // here, where hud positions use 50, 50. Unlike the vibration magnitude, they are not limited
    // on the way, so a value beyond 1 is passed on.
    if (InputDevice *device = DeviceForUser(L))
        device->SetVirtualMousePosition({GetNumberArgument(L, 2), GetNumberArgument(L, 3)});
    return 0;
}

// Buttons from 8 up have no bit and change nothing.
int SetVirtualMouseButtonDown(lua_State *L)
{
    // The button is read as a full unsigned number, not through the 8-bit reader used for joypads,
    // because the range test in the helper needs all its bits to turn down a number such as 256.
    if (InputDevice *device = DeviceForUser(L))
        InputPackage::SetVirtualMouseButtonDown(*device, GetUnsignedArgument(L, 2), GetBooleanArgument(L, 3));
    return 0;
}

// input.bindEvent ( hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel ): appends
// a binding to the current user's HUD tree, whatever argument 1 is; from then on that tree
// sends its input events only to its bindings.
int BindEvent(lua_State *L)
{
    // All four arguments are read before it is known whether there is a tree to bind to. The
    // numbers go on as full 32-bit values with no check here against the kEventType or
    // kCurrentUser constants.
    const u32 type = GetUnsignedArgument(L, 2);
    const u32 filter = GetUnsignedArgument(L, 3);
    const u32 destination = GetUnsignedArgument(L, 4);
    // The text may be null, which is why the call below replaces null with "" before it builds the
    // String.
    const char *model = GetStringArgument(L, 5);
    // The tree is reached from the current game through its current player, not through the user
    // handle in argument 1, which this function never reads.
    Game *game = GameContext::Get().GetCurrentGame();
    GamePlayer *user = game ? game->GetCurrentPlayer() : nullptr;
    // Each step of the chain passes null on: no game gives no user, and no user gives no tree. The
    // binding is then dropped without an error.
    if (HUDTree *tree = user ? user->GetHUDTree() : nullptr)
        tree->BindInputEvent(type, filter, destination, String(model ? model : ""));
    // Nothing is returned in either case, so a script cannot see whether the binding was made.
    return 0;
}

// Each row pairs a script name with its function, followed by the texts for its result and its
// arguments. These texts are kept by hand, so a changed signature needs its row changed too. The
// last number is 1 only for bindEvent, the hidden function.
const AIFunctionRecord kFunctions[] = {
    {"setJoypadVibrationsMagnitude", SetJoypadVibrationsMagnitude, "", "hUser, nJoypad, nMagnitude", "", 0},
    {"getJoypadType", GetJoypadType, "kType", "hUser, nJoypad", "", 0},
    {"enableJoypadMotionSensors", EnableJoypadMotionSensors, "", "hUser, nJoypad, bEnable", "", 0},
    {"enableJoypadIRMotionSensors", EnableJoypadIRMotionSensors, "", "hUser, nJoypad, bEnable", "", 0},
    {"enableMultiTouch", EnableMultiTouch, "bOK", "hUser, bEnable", "", 0},
    {"enableVirtualMouse", EnableVirtualMouse, "bOK", "hUser, bEnable", "", 0},
    {"setVirtualMousePosition", SetVirtualMousePosition, "", "hUser, x, y", "", 0},
    {"setVirtualMouseButtonDown", SetVirtualMouseButtonDown, "", "hUser, nButton, bDown", "", 0},
    {"bindEvent", BindEvent, "", "hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel", "", 1},
};

// A constant's value is the number in its row, not its position: kKeySpace is 36 but stands before
// kKeyReturn with 35. Values are unique only within one group, and not always there:
// kJoypadTypeIPhone and kJoypadTypePhone are both 3, and kKeyA, kJoypadButtonPS3Cross and
// kEventTypeOnMouseMove are all 0. A number therefore has meaning only for the function it is
// passed to. Button 5 is named for the Wiimote alone; the other three families skip from 4 to 6.
const AIConstantRecord kConstants[] = {
    // Joypad types; the phone's own motion sensors are joypad 0.
    {"kJoypadTypeNone", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kJoypadTypeStandard", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kJoypadTypeWiimote", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kJoypadTypeIPhone", AIConstantRecord::kTypeNumber, 3.0f, 1},
    {"kJoypadTypePhone", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kJoypadTypePSP", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kJoypadTypePS3", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kJoypadTypeXbox360", AIConstantRecord::kTypeNumber, 6.0f, 0},
    // The four button families share one layout: face buttons 0 to 3, shoulders 4 and 6,
    // directions 7 to 10, select 11, start 12, second shoulders and stick clicks 13 to 16.
    {"kJoypadButtonWiimoteA", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kJoypadButtonWiimoteB", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kJoypadButtonWiimoteOne", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kJoypadButtonWiimoteTwo", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kJoypadButtonWiimoteMinus", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kJoypadButtonWiimoteHome", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kJoypadButtonWiimotePlus", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kJoypadButtonWiimoteUp", AIConstantRecord::kTypeNumber, 7.0f, 0},
    {"kJoypadButtonWiimoteDown", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kJoypadButtonWiimoteLeft", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kJoypadButtonWiimoteRight", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kJoypadButtonWiimoteZ", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kJoypadButtonWiimoteC", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kJoypadButtonPSPCross", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kJoypadButtonPSPCircle", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kJoypadButtonPSPTriangle", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kJoypadButtonPSPSquare", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kJoypadButtonPSPL", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kJoypadButtonPSPR", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kJoypadButtonPSPUp", AIConstantRecord::kTypeNumber, 7.0f, 0},
    {"kJoypadButtonPSPDown", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kJoypadButtonPSPLeft", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kJoypadButtonPSPRight", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kJoypadButtonPSPSelect", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kJoypadButtonPSPStart", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kJoypadButtonPS3Cross", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kJoypadButtonPS3Circle", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kJoypadButtonPS3Triangle", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kJoypadButtonPS3Square", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kJoypadButtonPS3L1", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kJoypadButtonPS3R1", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kJoypadButtonPS3Up", AIConstantRecord::kTypeNumber, 7.0f, 0},
    {"kJoypadButtonPS3Down", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kJoypadButtonPS3Left", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kJoypadButtonPS3Right", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kJoypadButtonPS3Select", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kJoypadButtonPS3Start", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kJoypadButtonPS3L2", AIConstantRecord::kTypeNumber, 13.0f, 0},
    {"kJoypadButtonPS3R2", AIConstantRecord::kTypeNumber, 14.0f, 0},
    {"kJoypadButtonPS3L3", AIConstantRecord::kTypeNumber, 15.0f, 0},
    {"kJoypadButtonPS3R3", AIConstantRecord::kTypeNumber, 16.0f, 0},
    {"kJoypadButtonXbox360A", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kJoypadButtonXbox360B", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kJoypadButtonXbox360Y", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kJoypadButtonXbox360X", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kJoypadButtonXbox360LShoulder", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kJoypadButtonXbox360RShoulder", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kJoypadButtonXbox360Up", AIConstantRecord::kTypeNumber, 7.0f, 0},
    {"kJoypadButtonXbox360Down", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kJoypadButtonXbox360Left", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kJoypadButtonXbox360Right", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kJoypadButtonXbox360Back", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kJoypadButtonXbox360Start", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kJoypadButtonXbox360LTrigger", AIConstantRecord::kTypeNumber, 13.0f, 0},
    {"kJoypadButtonXbox360RTrigger", AIConstantRecord::kTypeNumber, 14.0f, 0},
    {"kJoypadButtonXbox360LThumb", AIConstantRecord::kTypeNumber, 15.0f, 0},
    {"kJoypadButtonXbox360RThumb", AIConstantRecord::kTypeNumber, 16.0f, 0},
    // Event types of input.bindEvent (3 has no name).
    {"kEventTypeOnMouseMove", AIConstantRecord::kTypeNumber, 0.0f, 1},
    {"kEventTypeOnMouseButtonDown", AIConstantRecord::kTypeNumber, 1.0f, 1},
    {"kEventTypeOnMouseButtonUp", AIConstantRecord::kTypeNumber, 2.0f, 1},
    {"kEventTypeOnKeyboardKeyDown", AIConstantRecord::kTypeNumber, 4.0f, 1},
    {"kEventTypeOnKeyboardKeyUp", AIConstantRecord::kTypeNumber, 5.0f, 1},
    {"kEventTypeOnJoypadStickMove", AIConstantRecord::kTypeNumber, 6.0f, 1},
    {"kEventTypeOnJoypadButtonDown", AIConstantRecord::kTypeNumber, 7.0f, 1},
    {"kEventTypeOnJoypadButtonUp", AIConstantRecord::kTypeNumber, 8.0f, 1},
    // Binding destinations.
    {"kCurrentUserMainCamera", AIConstantRecord::kTypeNumber, 0.0f, 1},
    {"kCurrentUserMainObject", AIConstantRecord::kTypeNumber, 1.0f, 1},
    {"kCurrentUser", AIConstantRecord::kTypeNumber, 255.0f, 1},
    // Key codes.
    {"kKeyUp", AIConstantRecord::kTypeNumber, 30.0f, 0},
    {"kKeyDown", AIConstantRecord::kTypeNumber, 31.0f, 0},
    {"kKeyRight", AIConstantRecord::kTypeNumber, 32.0f, 0},
    {"kKeyLeft", AIConstantRecord::kTypeNumber, 33.0f, 0},
    {"kKeySpace", AIConstantRecord::kTypeNumber, 36.0f, 0},
    {"kKeyReturn", AIConstantRecord::kTypeNumber, 35.0f, 0},
    {"kKeyEscape", AIConstantRecord::kTypeNumber, 34.0f, 0},
    {"kKeyTab", AIConstantRecord::kTypeNumber, 43.0f, 0},
    {"kKeyLControl", AIConstantRecord::kTypeNumber, 26.0f, 0},
    {"kKeyRControl", AIConstantRecord::kTypeNumber, 27.0f, 0},
    {"kKeyLShift", AIConstantRecord::kTypeNumber, 28.0f, 0},
    {"kKeyRShift", AIConstantRecord::kTypeNumber, 29.0f, 0},
    {"kKeyLAlt", AIConstantRecord::kTypeNumber, 112.0f, 0},
    {"kKeyRAlt", AIConstantRecord::kTypeNumber, 113.0f, 0},
    {"kKeyPageUp", AIConstantRecord::kTypeNumber, 37.0f, 0},
    {"kKeyPageDown", AIConstantRecord::kTypeNumber, 38.0f, 0},
    {"kKeyHome", AIConstantRecord::kTypeNumber, 39.0f, 0},
    {"kKeyEnd", AIConstantRecord::kTypeNumber, 40.0f, 0},
    {"kKeyInsert", AIConstantRecord::kTypeNumber, 41.0f, 0},
    {"kKeyDelete", AIConstantRecord::kTypeNumber, 42.0f, 0},
    {"kKeyBackspace", AIConstantRecord::kTypeNumber, 76.0f, 0},
    {"kKeyA", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kKeyB", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kKeyC", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kKeyD", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kKeyE", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kKeyF", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kKeyG", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kKeyH", AIConstantRecord::kTypeNumber, 7.0f, 0},
    {"kKeyI", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kKeyJ", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kKeyK", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kKeyL", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kKeyM", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kKeyN", AIConstantRecord::kTypeNumber, 13.0f, 0},
    {"kKeyO", AIConstantRecord::kTypeNumber, 14.0f, 0},
    {"kKeyP", AIConstantRecord::kTypeNumber, 15.0f, 0},
    {"kKeyQ", AIConstantRecord::kTypeNumber, 16.0f, 0},
    {"kKeyR", AIConstantRecord::kTypeNumber, 17.0f, 0},
    {"kKeyS", AIConstantRecord::kTypeNumber, 18.0f, 0},
    {"kKeyT", AIConstantRecord::kTypeNumber, 19.0f, 0},
    {"kKeyU", AIConstantRecord::kTypeNumber, 20.0f, 0},
    {"kKeyV", AIConstantRecord::kTypeNumber, 21.0f, 0},
    {"kKeyW", AIConstantRecord::kTypeNumber, 22.0f, 0},
    {"kKeyX", AIConstantRecord::kTypeNumber, 23.0f, 0},
    {"kKeyY", AIConstantRecord::kTypeNumber, 24.0f, 0},
    {"kKeyZ", AIConstantRecord::kTypeNumber, 25.0f, 0},
    {"kKeyF1", AIConstantRecord::kTypeNumber, 44.0f, 0},
    {"kKeyF2", AIConstantRecord::kTypeNumber, 45.0f, 0},
    {"kKeyF3", AIConstantRecord::kTypeNumber, 46.0f, 0},
    {"kKeyF4", AIConstantRecord::kTypeNumber, 47.0f, 0},
    {"kKeyF5", AIConstantRecord::kTypeNumber, 48.0f, 0},
    {"kKeyF6", AIConstantRecord::kTypeNumber, 49.0f, 0},
    {"kKeyF7", AIConstantRecord::kTypeNumber, 50.0f, 0},
    {"kKeyF8", AIConstantRecord::kTypeNumber, 51.0f, 0},
    {"kKeyF9", AIConstantRecord::kTypeNumber, 52.0f, 0},
    {"kKeyF10", AIConstantRecord::kTypeNumber, 53.0f, 0},
    {"kKeyF11", AIConstantRecord::kTypeNumber, 54.0f, 0},
    {"kKeyF12", AIConstantRecord::kTypeNumber, 55.0f, 0},
    {"kKey0", AIConstantRecord::kTypeNumber, 56.0f, 0},
    {"kKey1", AIConstantRecord::kTypeNumber, 57.0f, 0},
    {"kKey2", AIConstantRecord::kTypeNumber, 58.0f, 0},
    {"kKey3", AIConstantRecord::kTypeNumber, 59.0f, 0},
    {"kKey4", AIConstantRecord::kTypeNumber, 60.0f, 0},
    {"kKey5", AIConstantRecord::kTypeNumber, 61.0f, 0},
    {"kKey6", AIConstantRecord::kTypeNumber, 62.0f, 0},
    {"kKey7", AIConstantRecord::kTypeNumber, 63.0f, 0},
    {"kKey8", AIConstantRecord::kTypeNumber, 64.0f, 0},
    {"kKey9", AIConstantRecord::kTypeNumber, 65.0f, 0},
    {"kKeyMenu", AIConstantRecord::kTypeNumber, 115.0f, 0},
};

// Presents the two tables above through the package interface. It has no state of its own, so
// everything it reports is fixed by the tables.
class AIScriptAPI_Input final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "input"; }
    // Both counts come from the array sizes, so a new row is reported without any other change.
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    // The index is not checked here or in GetConstant: callers must stay below the matching count.
    // The pointer leads into a static table and stays valid for the whole run.
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

// The one instance. The unnamed namespace keeps its name local to this source, so it does not
// clash with the `package` of the hashtable source.
AIScriptAPI_Input package;
} // namespace

// Limits a magnitude to -1 to 1 and always returns a number in that range: 7 gives 1, -7 gives -1,
// and NaN gives -1 as well.
f32 AIScriptAPI::InputPackage::ClampVibrationMagnitude(f32 magnitude)
{
    // The test is negated so that NaN, which fails every comparison, is caught here. Written as
    // magnitude <= -1 it would let NaN through both tests and on to the device.
    if (!(magnitude > -1.0f))
        return -1.0f;
    // What gets here is above -1 and not NaN, so only the upper end is left to limit.
    return magnitude >= 1.0f ? 1.0f : magnitude;
}

// The result means different things by direction: turning on reports what the device answers,
// while turning off always reports true.
bool AIScriptAPI::InputPackage::EnableMultiTouch(InputDevice &device, bool enable)
{
    if (enable)
        return device.EnableMultiTouch();
    // Turning off has no outcome to pass on, so the true below says only that the request was
    // carried to the device.
    device.DisableMultiTouch();
    return true;
}

// The narrowing to u8 loses nothing, since only 0 to 7 pass the test. A refused button leaves the
// device untouched and gives the caller no sign of it.
void AIScriptAPI::InputPackage::SetVirtualMouseButtonDown(InputDevice &device, u32 button, bool down)
{
    // Only the number as a whole says which button: its low 8 bits would make 256 button 0.
    if (button < 8)
        device.SetVirtualMouseButtonDown(u8(button), down);
}

// Follows the same pattern as EnableMultiTouch: only turning on can report false.
bool AIScriptAPI::InputPackage::EnableVirtualMouse(InputDevice &device, bool enable)
{
    if (enable)
        return device.EnableVirtualMouse();
    device.DisableVirtualMouse();
    return true;
}

// Gives the same static object on every call. It stays owned by this source, so the caller must
// not delete it.
AIScriptPackage *AIScriptAPI::GetInputPackage()
{
    return &package;
}
