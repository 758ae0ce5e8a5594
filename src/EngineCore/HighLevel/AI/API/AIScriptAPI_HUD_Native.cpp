// The native callbacks of the hud package that act on a user's whole HUD: its integrity
// check and counts, destroying a component, focus and modal mode, what lies under the cursor
// or a point, the cursor, and the sounds of the HUD's sound bank. Each gives what its script
// function of the same name gives, through the same tree operations and units. A user handle
// that names no user, or a user added for a remote player, gives the neutral result and
// changes nothing; the callbacks that take a component work on the component's own tree.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::HUD;
using namespace HUDNative;

HUDElement *HUDNative::ComponentAt(const Arguments &a, u32 index)
{
    return a.Handle<HUDElement>(index, kAIHandleHUDComponent);
}

HUDAction *HUDNative::ActionAt(const Arguments &a, u32 index)
{
    return a.Handle<HUDAction>(index, kAIHandleHUDAction);
}

HUDTimer *HUDNative::TimerAt(const Arguments &a, u32 index)
{
    return a.Handle<HUDTimer>(index, kAIHandleHUDTimer);
}

int HUDNative::ResourceName(QelX::AIVariable *results, const Resource *resource)
{
    return NativeCallback::Text(results[0], resource ? resource->GetName().GetBuffer() : "");
}

HUDTree *HUDNative::LocalUserTreeAt(const Arguments &a, u32 index)
{
    const GamePlayer *user = a.Handle<GamePlayer>(index, kAIHandleUser);
    return user && !user->IsRemote() ? user->GetHUDTree() : nullptr;
}

namespace
{
HUDTree *TreeOf(int count, const QelX::AIVariable *arguments)
{
    return LocalUserTreeAt(Arguments(count, arguments));
}

// A point argument pair from `first`, in percent of the viewport, as the HUD's -1 to 1.
Vector2 PointAt(const Arguments &a, u32 first)
{
    return {PositionToHUD(a.Number(first)), PositionToHUD(a.Number(first + 1))};
}

int HUDCheckValidity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = TreeOf(count, arguments);
    return NativeCallback::Boolean(results[0], tree && tree->CheckValidity());
}

// A count of the user's HUD; 0 without one.
template <u32 (HUDTree::*counter)() const>
int HUDCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = TreeOf(count, arguments);
    return NativeCallback::Number(results[0], tree ? f32((tree->*counter)()) : 0.0f);
}

// The tree clears every handle on the component and its children as it frees them.
int HUDDestroyComponent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDElement *component = ComponentAt(Arguments(count, arguments)))
        component->GetTree()->DestroyComponent(component);
    return 0;
}

int HUDSetFocus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    HUDElement *component = ComponentAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], component && component->GetTree()->SetFocus(component));
}

// True even when nothing had the focus.
int HUDKillFocus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    HUDTree *tree = TreeOf(count, arguments);
    return NativeCallback::Boolean(results[0], tree && tree->SetFocus(nullptr));
}

int HUDGetFocusedComponent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = TreeOf(count, arguments);
    return NativeCallback::Handle(results[0], kAIHandleHUDComponent, tree ? tree->GetFocus() : nullptr);
}

int HUDGetUnderCursorComponent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = TreeOf(count, arguments);
    return NativeCallback::Handle(results[0], kAIHandleHUDComponent, tree ? tree->hovered : nullptr);
}

// The row of a List's rows area under the cursor; nil over any other part and over nothing.
int HUDGetUnderCursorListItem(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = TreeOf(count, arguments);
    if (!tree || !tree->hovered || tree->hovered->GetType() != kHUDComponentList ||
        tree->hitPart != kHUDHitPartListRows || tree->hitRow < 0)
        return NativeCallback::Nil(results[0]);
    return NativeCallback::Number(results[0], f32(tree->hitRow));
}

int HUDGetComponentAtPoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDTree *tree = LocalUserTreeAt(a);
    return NativeCallback::Handle(results[0], kAIHandleHUDComponent,
                                  tree ? tree->GetComponentAtPoint(PointAt(a, 1)) : nullptr);
}

int HUDEnterModalMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    HUDElement *component = ComponentAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], component && component->GetTree()->EnterModalMode(component));
}

int HUDLeaveModalMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDElement *component = ComponentAt(Arguments(count, arguments)))
        component->GetTree()->LeaveModalMode(component);
    return 0;
}

int HUDSetCursorVisible(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDTree *tree = LocalUserTreeAt(a))
        tree->SetCursorVisible(a.Boolean(1));
    return 0;
}

int HUDSetCursorPosition(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDTree *tree = LocalUserTreeAt(a))
        tree->SetCursorPosition(PointAt(a, 1));
    return 0;
}

// The centre, 50 and 50, without a user.
int HUDGetCursorPosition(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = TreeOf(count, arguments);
    const Vector2 position = tree ? tree->GetCursorPosition() : Vector2{0.0f, 0.0f};
    return Pair(results, PositionFromHUD(position.x), PositionFromHUD(position.y));
}

int HUDForceCursorShape(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDTree *tree = LocalUserTreeAt(a))
        tree->ForceCursorShape(u8(a.Unsigned(1)));
    return 0;
}

// (hUser, nSoundIndex, nVolume, bLoop): a paused sound resumes, a playing one goes on.
int HUDPlaySound(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDTree *tree = LocalUserTreeAt(a))
        tree->PlaySound(a.Unsigned(1), VolumeToHUD(a.Number(2)), a.Boolean(3));
    return 0;
}

// (hUser, nSoundIndex) through one of the tree's sound controls.
template <void (HUDTree::*control)(u32)>
int HUDSoundControl(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDTree *tree = LocalUserTreeAt(a))
        (tree->*control)(a.Unsigned(1));
    return 0;
}

int HUDStopAllSounds(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDTree *tree = TreeOf(count, arguments))
        tree->StopAllSounds();
    return 0;
}

int HUDSetSoundVolume(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDTree *tree = LocalUserTreeAt(a))
        tree->SetSoundVolume(a.Unsigned(1), VolumeToHUD(a.Number(2)));
    return 0;
}

// 0 to 255.
int HUDGetSoundPlaybackProgress(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDTree *tree = LocalUserTreeAt(a);
    return NativeCallback::Number(results[0],
                                  tree ? tree->GetSoundPlaybackProgress(a.Unsigned(1)) * 255.0f : 0.0f);
}

// A yes-or-no question of the tree about a sound index; false without a user.
template <bool (HUDTree::*question)(u32) const>
int HUDSoundQuestion(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDTree *tree = LocalUserTreeAt(a);
    return NativeCallback::Boolean(results[0], tree && (tree->*question)(a.Unsigned(1)));
}

// The bank's sound of that index by its resource name; "" without bank, sound or name.
int HUDGetSoundName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const HUDTree *tree = LocalUserTreeAt(a);
    const SoundBank *bank = tree ? tree->GetSoundBank() : nullptr;
    const SNDSound *sound = bank ? bank->GetSound(a.Unsigned(1)) : nullptr;
    return NativeCallback::Text(results[0], sound ? sound->GetName().GetBuffer() : "");
}

const NativeCallback::Registration kTreeRegistrations[] = {
    {kNativeAPI_hud_checkValidity, HUDCheckValidity},
    {kNativeAPI_hud_getComponentCount, HUDCount<&HUDTree::GetComponentCount>},
    {kNativeAPI_hud_getActionCount, HUDCount<&HUDTree::GetActionCount>},
    {kNativeAPI_hud_getTimerCount, HUDCount<&HUDTree::GetTimerCount>},
    {kNativeAPI_hud_destroyComponent, HUDDestroyComponent},
    {kNativeAPI_hud_setFocus, HUDSetFocus},
    {kNativeAPI_hud_killFocus, HUDKillFocus},
    {kNativeAPI_hud_getFocusedComponent, HUDGetFocusedComponent},
    {kNativeAPI_hud_getUnderCursorComponent, HUDGetUnderCursorComponent},
    {kNativeAPI_hud_getUnderCursorListItem, HUDGetUnderCursorListItem},
    {kNativeAPI_hud_getComponentAtPoint, HUDGetComponentAtPoint},
    {kNativeAPI_hud_enterModalMode, HUDEnterModalMode},
    {kNativeAPI_hud_leaveModalMode, HUDLeaveModalMode},
    {kNativeAPI_hud_setCursorVisible, HUDSetCursorVisible},
    {kNativeAPI_hud_setCursorPosition, HUDSetCursorPosition},
    {kNativeAPI_hud_getCursorPosition, HUDGetCursorPosition},
    {kNativeAPI_hud_forceCursorShape, HUDForceCursorShape},
    {kNativeAPI_hud_playSound, HUDPlaySound},
    {kNativeAPI_hud_pauseSound, HUDSoundControl<&HUDTree::PauseSound>},
    {kNativeAPI_hud_resumeSound, HUDSoundControl<&HUDTree::ResumeSound>},
    {kNativeAPI_hud_stopSound, HUDSoundControl<&HUDTree::StopSound>},
    {kNativeAPI_hud_stopAllSounds, HUDStopAllSounds},
    {kNativeAPI_hud_setSoundVolume, HUDSetSoundVolume},
    {kNativeAPI_hud_getSoundPlaybackProgress, HUDGetSoundPlaybackProgress},
    {kNativeAPI_hud_isSoundPlaying, HUDSoundQuestion<&HUDTree::IsSoundPlaying>},
    {kNativeAPI_hud_isSoundPaused, HUDSoundQuestion<&HUDTree::IsSoundPaused>},
    {kNativeAPI_hud_getSoundName, HUDGetSoundName},
};
} // namespace

NativeCallback::RegistrationList HUDNative::GetTreeRegistrations()
{
    return {kTreeRegistrations, sizeof(kTreeRegistrations) / sizeof(kTreeRegistrations[0])};
}
