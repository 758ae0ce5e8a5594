// What the native callbacks of the hud package share: the handle arguments by the kind their
// names imply, the local user's HUD, two-number results, and the lists of callbacks of each
// of their files, which the game layer registers.
#pragma once

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"

class HUDAction;
class HUDElement;
class HUDTree;

namespace HUDNative
{
// A component (kind 5) or action (kind 6) handle argument; null for anything else.
HUDElement *ComponentAt(const NativeCallback::Arguments &a, u32 index = 0);
HUDAction *ActionAt(const NativeCallback::Arguments &a, u32 index);
// The HUD of the user handle argument (kind 3); null for a bad handle and for a user added
// for a remote player.
HUDTree *LocalUserTreeAt(const NativeCallback::Arguments &a, u32 index = 0);
// Two numbers in results[0] and results[1]; returns 2.
inline int Pair(QelX::AIVariable *results, f32 first, f32 second)
{
    NativeCallback::Number(results[0], first);
    NativeCallback::Number(results[1], second);
    return 2;
}

// The callbacks of the user's HUD as a whole, of every component's properties, and of the
// text components.
NativeCallback::RegistrationList GetTreeRegistrations();
NativeCallback::RegistrationList GetComponentRegistrations();
NativeCallback::RegistrationList GetTextRegistrations();
} // namespace HUDNative
