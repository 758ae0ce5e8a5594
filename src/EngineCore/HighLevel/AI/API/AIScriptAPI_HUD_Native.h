// What the native callbacks of the hud package share: the handle arguments by the kind their
// names imply, the local user's HUD, two-number results, and the lists of callbacks of each
// of their files, which the game layer registers.
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"

class GamePlayer;
class HUDAction;
class HUDElement;
class HUDTimer;
class HUDTree;
class Resource;

namespace HUDNative
{
// A component (kind 5) or action (kind 6) handle argument; null for anything else.
HUDElement *ComponentAt(const NativeCallback::Arguments &a, u32 index = 0);
// The same for the first argument of a callback's raw argument list.
inline HUDElement *ComponentAt(int count, const QelX::AIVariable *arguments)
{
    return ComponentAt(NativeCallback::Arguments(count, arguments));
}
HUDAction *ActionAt(const NativeCallback::Arguments &a, u32 index);
// A timer (kind 7) handle argument; null for anything else.
HUDTimer *TimerAt(const NativeCallback::Arguments &a, u32 index);
// The user of the user handle argument (kind 3); null for anything else.
GamePlayer *UserAt(const NativeCallback::Arguments &a, u32 index = 0);
// The HUD of the user handle argument (kind 3); null for a bad handle and for a user added
// for a remote player. With the fallback, a bad handle means the current user.
HUDTree *LocalUserTreeAt(const NativeCallback::Arguments &a, u32 index = 0);
HUDTree *UserOrCurrentTreeAt(const NativeCallback::Arguments &a, u32 index = 0);
// Two numbers in results[0] and results[1]; returns 2.
inline int Pair(QelX::AIVariable *results, f32 first, f32 second)
{
    NativeCallback::Number(results[0], first);
    NativeCallback::Number(results[1], second);
    return 2;
}

// A percent field (text height, spacings, margins and the like) as its percent; 0 for a bad
// handle.
template <f32 HUDElement::*field>
int HUDGetMetric(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return NativeCallback::Number(results[0],
                                  component ? AIScriptAPI::HUD::MetricFromHUD(component->*field) : 0.0f);
}

// A byte or 16-bit field as a number; 0 for a bad handle.
template <typename T, T HUDElement::*field>
int HUDGetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return NativeCallback::Number(results[0], component ? f32(component->*field) : 0.0f);
}

// Stores the low 8 bits of the number after the handle into a byte field, as it is.
template <u8 HUDElement::*field>
int HUDSetByte(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const NativeCallback::Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->*field = u8(a.Unsigned(1));
    return 0;
}
// A colour word as four numbers 0 to 255 in results[0] to results[3], red first; returns 4.
int ColorResults(QelX::AIVariable *results, u32 color);

// Four numbers 0 to 255, red first; 0, 0, 0, 0 for a bad handle.
template <u32 HUDElement::*field>
int HUDGetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDElement *component = ComponentAt(count, arguments);
    return ColorResults(results, component ? component->*field : 0u);
}

// The four numbers after the handle, packed and stored without comparing.
template <u32 HUDElement::*field>
int HUDSetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const NativeCallback::Arguments a(count, arguments);
    if (HUDElement *component = ComponentAt(a))
        component->*field = AIScriptAPI::HUD::PackColor(a.Number(1), a.Number(2), a.Number(3), a.Number(4));
    return 0;
}

// The resource's name in results[0]; "" without resource or name. Returns 1.
int ResourceName(QelX::AIVariable *results, const Resource *resource);

// The component's font by its resource name; "" when it has none.
int HUDGetFontName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);

// The callbacks of the user's HUD as a whole, of every component's properties, and of the
// text components.
NativeCallback::RegistrationList GetTreeRegistrations();
NativeCallback::RegistrationList GetComponentRegistrations();
NativeCallback::RegistrationList GetTextRegistrations();
// The callbacks of lists: rows, columns, selection, scrolling and row styles.
NativeCallback::RegistrationList GetListRegistrations();
// The callbacks of sliders, progress bars, movies, pixel maps and render maps; and of
// building actions command by command, the HUD-wide action controls and timers.
NativeCallback::RegistrationList GetMediaRegistrations();
NativeCallback::RegistrationList GetActionRegistrations();
// The callbacks that find components, actions and timers by tag or position and make
// components and actions; and of action arguments, rotation, list styles and a movie's key.
NativeCallback::RegistrationList GetLookupRegistrations();
NativeCallback::RegistrationList GetSettingRegistrations();
// The callbacks that give a component its texts, fonts, images, icons, maps and movies by
// name, a list's rows their texts and icons, and a component an offscreen output.
NativeCallback::RegistrationList GetResourceRegistrations();
// List callbacks that no slot names, for direct calls: the row icons' height, and removing a
// column, which lists do not do (it logs so).
int HUDSetListIconsHeight(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int HUDRemoveListColumnAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
// The label icon by name and the HUD's default click actions, which no slot names, for
// direct calls.
int HUDSetLabelIcon(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int HUDSetDefaultOnClickAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int HUDSetDefaultOnClickedAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
} // namespace HUDNative
