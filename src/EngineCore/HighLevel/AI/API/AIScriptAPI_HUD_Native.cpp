// The native callbacks of the hud package that act on a user's whole HUD: its integrity
// check and counts, destroying a component, focus and modal mode, what lies under the cursor
// or a point, the cursor, the sounds of the HUD's sound bank, and the HUD's defaults, sound
// bank and template instances. Each gives what its script function of the same name gives,
// through the same tree operations, units and rules. A user handle that names no user, or a
// user added for a remote player, gives the neutral result and changes nothing, except where
// a callback takes the current user for a bad handle as its script function does; the
// callbacks that take a component work on the component's own tree.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Rules.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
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

GamePlayer *HUDNative::UserAt(const Arguments &a, u32 index)
{
    return a.Handle<GamePlayer>(index, kAIHandleUser);
}

int HUDNative::ColorResults(QelX::AIVariable *results, u32 color)
{
    f32 channels[4];
    UnpackColor(color, channels);
    for (int i = 0; i < 4; ++i)
        NativeCallback::Number(results[i], channels[i]);
    return 4;
}

HUDTree *HUDNative::LocalUserTreeAt(const Arguments &a, u32 index)
{
    return LocalHUD(UserAt(a, index));
}

HUDTree *HUDNative::UserOrCurrentTreeAt(const Arguments &a, u32 index)
{
    return LocalHUD(UserOrCurrentUser(UserAt(a, index)));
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
    if (HUDElement *component = ComponentAt(count, arguments))
        component->GetTree()->DestroyComponent(component);
    return 0;
}

int HUDSetFocus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    HUDElement *component = ComponentAt(count, arguments);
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
    HUDElement *component = ComponentAt(count, arguments);
    return NativeCallback::Boolean(results[0], component && component->GetTree()->EnterModalMode(component));
}

int HUDLeaveModalMode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (HUDElement *component = ComponentAt(count, arguments))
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

// The default font of the user's HUD by name; "" or no name clears it. A user found through
// the handle need not be local; without any user nothing changes and the answer is false.
int HUDSetDefaultFont(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    GamePlayer *user = UserOrCurrentUser(UserAt(a));
    HUDTree *tree = user ? user->GetHUDTree() : nullptr;
    return NativeCallback::Boolean(results[0],
                                   tree && AssignNamedResource<GFXFont>(a.Text(1), kResourceFont,
                                                                        [tree](GFXFont *font)
                                                                        { tree->SetDefaultFont(font); }));
}

int HUDGetDefaultFontName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = UserOrCurrentTreeAt(Arguments(count, arguments));
    return ResourceName(results, tree ? tree->GetDefaultFont() : nullptr);
}

// Each channel keeps the low 8 bits of its unsigned number.
int HUDSetDefaultTextShadowColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const u32 color = PackColor(a.Number(1), a.Number(2), a.Number(3), a.Number(4));
    if (HUDTree *tree = UserOrCurrentTreeAt(a))
        tree->SetDefaultTextShadowColor(color);
    return 0;
}

// Four zeros without a local user.
int HUDGetDefaultTextShadowColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = UserOrCurrentTreeAt(Arguments(count, arguments));
    return ColorResults(results, tree ? tree->GetDefaultTextShadowColor() : 0u);
}

// "" or no name clears the bank; a bank that does not load keeps the old one.
int HUDSetSoundBank(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    return NativeCallback::Boolean(results[0],
                                   tree && AssignNamedResource<SoundBank>(a.Text(1), kResourceSoundBank,
                                                                          [tree](SoundBank *bank)
                                                                          { tree->SetSoundBank(bank); }));
}

int HUDGetSoundBankName(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const HUDTree *tree = UserOrCurrentTreeAt(Arguments(count, arguments));
    return ResourceName(results, tree ? tree->GetSoundBank() : nullptr);
}

// Templates need the user of the handle itself: a bad handle is no current user here.
int HUDNewTemplateInstance(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    HUDTree *tree = LocalUserTreeAt(a);
    return NativeCallback::Boolean(results[0], tree && InstantiateNamedTemplate(tree, a.Text(1), a.Text(2)));
}

// Removes what carries the prefix; an argument without a text removes nothing.
int HUDDestroyTemplateInstance(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (HUDTree *tree = LocalUserTreeAt(a))
        tree->DestroyTemplateInstance(a.Text(1));
    return 0;
}

// One of the HUD's default click actions; a bad action changes nothing.
template <void (HUDTree::*set)(HUDAction *)>
int HUDSetDefaultAction(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    HUDTree *tree = UserOrCurrentTreeAt(a);
    HUDAction *action = ActionAt(a, 1);
    if (tree && action)
        (tree->*set)(action);
    return 0;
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
    {kNativeAPI_hud_setDefaultFont, HUDSetDefaultFont},
    {kNativeAPI_hud_getDefaultFontName, HUDGetDefaultFontName},
    {kNativeAPI_hud_setDefaultTextShadowColor, HUDSetDefaultTextShadowColor},
    {kNativeAPI_hud_getDefaultTextShadowColor, HUDGetDefaultTextShadowColor},
    {kNativeAPI_hud_setSoundBank, HUDSetSoundBank},
    {kNativeAPI_hud_getSoundBankName, HUDGetSoundBankName},
    {kNativeAPI_hud_newTemplateInstance, HUDNewTemplateInstance},
    {kNativeAPI_hud_destroyTemplateInstance, HUDDestroyTemplateInstance},
};
} // namespace

// Not in the table: no slot names them.
int HUDNative::HUDSetDefaultOnClickAction(int count, const QelX::AIVariable *arguments,
                                          QelX::AIVariable *results)
{
    return HUDSetDefaultAction<&HUDTree::SetDefaultOnClickAction>(count, arguments, results);
}

int HUDNative::HUDSetDefaultOnClickedAction(int count, const QelX::AIVariable *arguments,
                                            QelX::AIVariable *results)
{
    return HUDSetDefaultAction<&HUDTree::SetDefaultOnClickedAction>(count, arguments, results);
}

NativeCallback::RegistrationList HUDNative::GetTreeRegistrations()
{
    return {kTreeRegistrations, sizeof(kTreeRegistrations) / sizeof(kTreeRegistrations[0])};
}
