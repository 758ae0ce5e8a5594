// The script package "hud": what its files share (the users' trees and the handle arguments
// by the class their names imply, the units scripts see, the records of each family).
#pragma once

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Rules.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Units.h"
#include "EngineCore/LowLevel/Core/Types.h"

class HUDAction;
class HUDElement;
class HUDTimer;
class HUDTree;
class Resource;
struct AIConstantRecord;
struct AIHandleEntry;
struct HUDHandle;
struct lua_State;

namespace AIScriptAPI
{
namespace HUD
{
// The HUD tree of the user handle at `index` (kind 3 only). A bad handle, or one of another
// kind, gives null, or with `fallback` the current user's tree; a remote user has no tree
// for scripts, also as the fallback.
HUDTree *UserTree(lua_State *L, int index, bool fallback);
// Handle arguments of kinds 5, 6 and 7; null for anything else.
HUDElement *ComponentArgument(lua_State *L, int index);
HUDAction *ActionArgument(lua_State *L, int index);
HUDTimer *TimerArgument(lua_State *L, int index);
// A new handle (not owned) of kind 5, 6 or 7, or nil for null; each returns 1.
int PushComponent(lua_State *L, HUDElement *component);
int PushAction(lua_State *L, HUDAction *action);
int PushTimer(lua_State *L, HUDTimer *timer);

// The colour of the four number arguments from `first`.
u32 GetColorArguments(lua_State *L, int first);
// Pushes the four channels, R first; returns 4.
int PushColor(lua_State *L, u32 color);

// The functions of the tree queries, focus, cursor and modal mode.
int GetComponentCount(lua_State *L);
int GetActionCount(lua_State *L);
int GetTimerCount(lua_State *L);
int GetComponentAt(lua_State *L);
int GetActionAt(lua_State *L);
int GetTimerAt(lua_State *L);
int GetDefaultTextShadowColor(lua_State *L);
int SetCursorVisible(lua_State *L);
int ForceCursorShape(lua_State *L);
int GetComponentAtPoint(lua_State *L);
int GetFocusedComponent(lua_State *L);
int GetUnderCursorComponent(lua_State *L);
int GetUnderCursorListItem(lua_State *L);
int EnterModalMode(lua_State *L);
int LeaveModalMode(lua_State *L);
int GetContainerChildCount(lua_State *L);
int GetContainerChildAt(lua_State *L);
int GetComponentContainer(lua_State *L);

// The functions of one component's properties: look, geometry, flags, event handlers,
// sliders and progress bars.
int SetComponentOrigin(lua_State *L);
int GetComponentOrigin(lua_State *L);
int SetComponentPosition(lua_State *L);
int GetComponentPosition(lua_State *L);
int GetComponentSize(lua_State *L);
int GetComponentRotation(lua_State *L);
int GetComponentOpacity(lua_State *L);
int GetComponentType(lua_State *L);
int GetComponentZOrder(lua_State *L);
int SetComponentBackgroundColor(lua_State *L);
int GetComponentBackgroundColor(lua_State *L);
int SetComponentForegroundColor(lua_State *L);
int GetComponentForegroundColor(lua_State *L);
int SetComponentBorderColor(lua_State *L);
int GetComponentBorderColor(lua_State *L);
int SetComponentFillMode(lua_State *L);
int GetComponentFillMode(lua_State *L);
int SetComponentBlendMode(lua_State *L);
int GetComponentBlendMode(lua_State *L);
int SetComponentShapeType(lua_State *L);
int GetComponentShapeType(lua_State *L);
int SetComponentShapeRoundRectangleCornerRadius(lua_State *L);
int GetComponentShapeRoundRectangleCornerRadius(lua_State *L);
int SetComponentShapeEllipseMinAngle(lua_State *L);
int GetComponentShapeEllipseMinAngle(lua_State *L);
int SetComponentShapeEllipseMaxAngle(lua_State *L);
int GetComponentShapeEllipseMaxAngle(lua_State *L);
int SetComponentBackgroundImageUVOffset(lua_State *L);
int GetComponentBackgroundImageUVOffset(lua_State *L);
int SetComponentBackgroundImageUVScale(lua_State *L);
int GetComponentBackgroundImageUVScale(lua_State *L);
int SetComponentBackgroundImageAddressingMode(lua_State *L);
int GetComponentBackgroundImageAddressingMode(lua_State *L);
int SetComponentAspectInvariant(lua_State *L);
int SetComponentIgnoredByMouse(lua_State *L);
int SetComponentAdjustedToNearestPixels(lua_State *L);
int IsComponentVisible(lua_State *L);
int IsComponentActive(lua_State *L);
int AddComponentEventHandler(lua_State *L);
int RemoveComponentEventHandler(lua_State *L);
int GetPixelMap(lua_State *L);
int SetSliderType(lua_State *L);
int GetSliderType(lua_State *L);
int SetSliderRange(lua_State *L);
int GetSliderRange(lua_State *L);
int SetSliderValue(lua_State *L);
int GetSliderValue(lua_State *L);
int SetProgressType(lua_State *L);
int GetProgressType(lua_State *L);
int SetProgressValue(lua_State *L);
int GetProgressValue(lua_State *L);

// The functions of timers, component actions, a user's running actions and command writing.
int StartTimer(lua_State *L);
int StopTimer(lua_State *L);
int SetTimerTickTime(lua_State *L);
int SetTimerOnTickAction(lua_State *L);
int SetButtonOnClickAction(lua_State *L);
int SetButtonOnClickedAction(lua_State *L);
int SetCheckOnCheckedAction(lua_State *L);
int SetCheckOnUncheckedAction(lua_State *L);
int SetEditOnChangedAction(lua_State *L);
int SetSliderOnChangedAction(lua_State *L);
int SetListOnSelectionChangedAction(lua_State *L);
int GetButtonOnClickAction(lua_State *L);
int GetButtonOnClickedAction(lua_State *L);
int StopAllActions(lua_State *L);
int PauseAllActions(lua_State *L);
int ResumeAllActions(lua_State *L);
int SetDefaultOnClickAction(lua_State *L);
int SetDefaultOnClickedAction(lua_State *L);
int BeginActionCommand(lua_State *L);
int PushActionCommandArgument(lua_State *L);
int PushActionCommandRuntimeArgument(lua_State *L);
int EndActionCommand(lua_State *L);
// The stream reference of the handle entry's object, whatever its kind among HUD objects,
// scene objects and users; the null reference for no entry, no object and any other kind.
HUDHandle ReferenceOf(const AIHandleEntry *entry);

// The text properties. Every component kind has the text fields: the kind in a name only
// says what the function is meant for, and each name has a function of its own (the
// antialiasing switch and its getter excepted, one each for all kinds).
int SetLabelTextHeight(lua_State *L);
int SetButtonTextHeight(lua_State *L);
int SetCheckTextHeight(lua_State *L);
int SetEditTextHeight(lua_State *L);
int GetLabelTextHeight(lua_State *L);
int GetButtonTextHeight(lua_State *L);
int GetCheckTextHeight(lua_State *L);
int GetEditTextHeight(lua_State *L);
int GetListTextHeight(lua_State *L);
int SetLabelTextLetterSpacing(lua_State *L);
int SetButtonTextLetterSpacing(lua_State *L);
int SetCheckTextLetterSpacing(lua_State *L);
int SetEditTextLetterSpacing(lua_State *L);
int GetLabelTextLetterSpacing(lua_State *L);
int GetButtonTextLetterSpacing(lua_State *L);
int GetCheckTextLetterSpacing(lua_State *L);
int GetEditTextLetterSpacing(lua_State *L);
int GetListTextLetterSpacing(lua_State *L);
int SetLabelTextLineSpacing(lua_State *L);
int SetButtonTextLineSpacing(lua_State *L);
int SetCheckTextLineSpacing(lua_State *L);
int SetEditTextLineSpacing(lua_State *L);
int GetLabelTextLineSpacing(lua_State *L);
int GetButtonTextLineSpacing(lua_State *L);
int GetCheckTextLineSpacing(lua_State *L);
int GetEditTextLineSpacing(lua_State *L);
int GetListTextLineSpacing(lua_State *L);
int SetLabelTextAlignment(lua_State *L);
int SetButtonTextAlignment(lua_State *L);
int SetCheckTextAlignment(lua_State *L);
int SetEditTextAlignment(lua_State *L);
int GetLabelTextAlignment(lua_State *L);
int GetButtonTextAlignment(lua_State *L);
int GetCheckTextAlignment(lua_State *L);
int GetEditTextAlignment(lua_State *L);
int SetLabelTextCase(lua_State *L);
int SetButtonTextCase(lua_State *L);
int SetCheckTextCase(lua_State *L);
int SetEditTextCase(lua_State *L);
int GetLabelTextCase(lua_State *L);
int GetButtonTextCase(lua_State *L);
int GetCheckTextCase(lua_State *L);
int GetEditTextCase(lua_State *L);
int GetListTextCase(lua_State *L);
int SetLabelTextEncoding(lua_State *L);
int SetButtonTextEncoding(lua_State *L);
int SetCheckTextEncoding(lua_State *L);
int GetLabelTextEncoding(lua_State *L);
int GetButtonTextEncoding(lua_State *L);
int GetCheckTextEncoding(lua_State *L);
int GetEditTextEncoding(lua_State *L);
int GetListTextEncoding(lua_State *L);
int SetLabelTextDirection(lua_State *L);
int SetButtonTextDirection(lua_State *L);
int SetCheckTextDirection(lua_State *L);
int SetEditTextDirection(lua_State *L);
int GetLabelTextDirection(lua_State *L);
int GetButtonTextDirection(lua_State *L);
int GetCheckTextDirection(lua_State *L);
int GetEditTextDirection(lua_State *L);
int GetListTextDirection(lua_State *L);
int SetLabelTextDisplayRange(lua_State *L);
int SetEditTextDisplayRange(lua_State *L);
int GetLabelTextDisplayRange(lua_State *L);
int GetEditTextDisplayRange(lua_State *L);
int SetEditTextMaxLength(lua_State *L);
int GetEditTextMaxLength(lua_State *L);
int EnableTextAntialiasing(lua_State *L);
int IsTextAntialiasingEnabled(lua_State *L);
int GetCheckState(lua_State *L);
int IsEditSecure(lua_State *L);
// Pushes a component's fraction field in percent; 0 for a bad handle. Returns 1.
int PushComponentMetric(lua_State *L, f32 HUDElement::*field);

// The list functions: rows, selection, columns, behaviours, scrolling and scroll bar. They
// act on a component of any kind, whose list fields exist but are drawn only for a List.
int GetListItemCount(lua_State *L);
int GetListItemsHeight(lua_State *L);
int GetListItemsBackgroundColorOdd(lua_State *L);
int GetListItemsBackgroundColorEven(lua_State *L);
int GetListItemsBackgroundColorSelected(lua_State *L);
int GetListItemsForegroundColorSelected(lua_State *L);
int GetListTextLeftMargin(lua_State *L);
int GetListTextRightMargin(lua_State *L);
int SetListIconsHeight(lua_State *L);
int GetListColumnCount(lua_State *L);
int AddListColumn(lua_State *L);
int RemoveListColumnAt(lua_State *L);
int SetListColumnTextAlignmentAt(lua_State *L);
int SetListColumnWidthAt(lua_State *L);
int EnableListSelection(lua_State *L);
int EnableListSingleSelection(lua_State *L);
int EnableListSingleSelectionToggling(lua_State *L);
int EnableListSmoothScrolling(lua_State *L);
int EnableListFingerScrolling(lua_State *L);
int EnableListMouseWheelHandling(lua_State *L);
int GetListSelectedItemCount(lua_State *L);
int GetListSelectedItemAt(lua_State *L);
int SetListVerticalScrollPos(lua_State *L);
int GetListVerticalScrollPos(lua_State *L);
int SetListVerticalScrollBarWidth(lua_State *L);
int SetListVerticalScrollBarArrowHeight(lua_State *L);
int SetListScrollBarBackgroundColor(lua_State *L);
int SetListScrollBarForegroundColor(lua_State *L);
int SetListScrollBarArrowColor(lua_State *L);

// A resource named by the text at `index`: true with null for an empty or nil name (the
// caller clears its field); true with the resource, holding a reference the caller drops
// with ReleaseResource once it has stored it, when the name relative to the running model
// loads as `type`; false when it does not (the factory logs why).
bool GetResourceArgument(lua_State *L, int index, u32 type, Resource *&resource);
// Sets or clears a field from the name at `index` through `store`, which receives the
// resource (null to clear) as a T *; false, storing nothing, when the name does not load.
template <typename T, typename Store>
bool AssignResourceArgument(lua_State *L, int index, u32 type, Store store)
{
    Resource *resource;
    if (!GetResourceArgument(L, index, type, resource))
        return false;
    store(static_cast<T *>(resource));
    ReleaseResource(resource);
    return true;
}
// Pushes a resource's name; "" without resource. Returns 1.
int PushResourceName(lua_State *L, const Resource *resource);
// A colour field as four numbers; 0, 0, 0, 0 for a bad handle.
int PushComponentColor(lua_State *L, u32 HUDElement::*field);
// (hComponent, nValue): the field = nValue percent as a fraction, unconditionally.
int SetComponentMetric(lua_State *L, f32 HUDElement::*field);

// Template instances, single components, actions and timers, lookup by tag, the default
// font and text shadow, focus and cursor.
int NewComponent(lua_State *L);
int NewAction(lua_State *L);
int NewTimer(lua_State *L);
int DestroyComponent(lua_State *L);
int DestroyAction(lua_State *L);
int DestroyTimer(lua_State *L);
int SetInitialAction(lua_State *L);
int SetDefaultFont(lua_State *L);
int GetDefaultFontName(lua_State *L);
int SetDefaultTextShadowColor(lua_State *L);
int GetComponent(lua_State *L);
int GetAction(lua_State *L);
int SetFocus(lua_State *L);
int KillFocus(lua_State *L);
int SetCursorPosition(lua_State *L);
int GetCursorPosition(lua_State *L);
int GetComponentTag(lua_State *L);
int GetActionTag(lua_State *L);

// Actions run by tag and the sounds of the HUD's sound bank.
int SetSoundBank(lua_State *L);
int GetSoundBankName(lua_State *L);
int PlaySound(lua_State *L);
int PauseSound(lua_State *L);
int ResumeSound(lua_State *L);
int StopSound(lua_State *L);
int StopAllSounds(lua_State *L);
int SetSoundVolume(lua_State *L);
int GetSoundPlaybackProgress(lua_State *L);
int IsSoundPlaying(lua_State *L);
int IsSoundPaused(lua_State *L);
int GetSoundName(lua_State *L);
int CallAction(lua_State *L);
int StopAction(lua_State *L);
int PauseAction(lua_State *L);
int ResumeAction(lua_State *L);
int IsActionRunning(lua_State *L);
int IsActionPaused(lua_State *L);

// A component's z-order, container, offscreen output, size, rotation, opacity, flags,
// background image and opacity wave, and its screen-space centre and corners.
int SetComponentZOrder(lua_State *L);
int SetComponentContainer(lua_State *L);
int SetComponentOffscreenOutput(lua_State *L);
int SetComponentSize(lua_State *L);
int SetComponentRotation(lua_State *L);
int SetComponentOpacity(lua_State *L);
int SetComponentVisible(lua_State *L);
int SetComponentActive(lua_State *L);
int SetComponentBackgroundImage(lua_State *L);
int GetComponentBackgroundImageName(lua_State *L);
int SetComponentOpacityWaveModifier(lua_State *L);
int GetComponentScreenSpaceCenter(lua_State *L);
int GetComponentScreenSpaceBottomLeftCorner(lua_State *L);
int GetComponentScreenSpaceTopLeftCorner(lua_State *L);
int GetComponentScreenSpaceBottomRightCorner(lua_State *L);
int GetComponentScreenSpaceTopRightCorner(lua_State *L);
int MatchComponentScreenSpaceCenter(lua_State *L);
int MatchComponentScreenSpaceBottomLeftCorner(lua_State *L);
int MatchComponentScreenSpaceTopLeftCorner(lua_State *L);
int MatchComponentScreenSpaceBottomRightCorner(lua_State *L);
int MatchComponentScreenSpaceTopRightCorner(lua_State *L);

// The text, font and icons of labels, edits, checks and buttons, their line count, an
// edit's text, encoding, secure mode and cursor, a check's state. The names of one field
// share a body but keep a function each, as every record but the line counts does.
int SetLabelText(lua_State *L);
int SetCheckText(lua_State *L);
int SetButtonText(lua_State *L);
int GetLabelText(lua_State *L);
int GetEditText(lua_State *L);
int GetCheckText(lua_State *L);
int GetButtonText(lua_State *L);
int SetLabelIcon(lua_State *L);
int SetLabelFont(lua_State *L);
int SetEditFont(lua_State *L);
int SetCheckFont(lua_State *L);
int SetButtonFont(lua_State *L);
int GetLabelFontName(lua_State *L);
int GetEditFontName(lua_State *L);
int GetCheckFontName(lua_State *L);
int GetButtonFontName(lua_State *L);
int GetTextTotalLineCount(lua_State *L);
int SetEditText(lua_State *L);
int SetEditTextEncoding(lua_State *L);
int SetEditSecure(lua_State *L);
int SetEditCursorPosition(lua_State *L);
int GetEditCursorPosition(lua_State *L);
int GetEditTextBeforeCursor(lua_State *L);
int GetEditTextAfterCursor(lua_State *L);
int SetCheckIcons(lua_State *L);
int SetCheckState(lua_State *L);

// Movies, render maps, pixel maps and a slider's thumb.
int SetMovieClip(lua_State *L);
int SetMovieExternalClip(lua_State *L);
int SetMovieOnStopAction(lua_State *L);
int GetMovieBufferingProgress(lua_State *L);
int GetMoviePlaybackProgress(lua_State *L);
int GetMoviePlaybackCursor(lua_State *L);
int SetMovieTransparentColor(lua_State *L);
int PlayMovie(lua_State *L);
int PauseMovie(lua_State *L);
int StopMovie(lua_State *L);
int SetRenderMap(lua_State *L);
int GetRenderMapName(lua_State *L);
int SetPixelMap(lua_State *L);
int GetPixelMapName(lua_State *L);
int SetSliderThumbImage(lua_State *L);

// A list's rows and cells and how its rows, texts and scroll bar look.
int AddListItem(lua_State *L);
int RemoveListItemAt(lua_State *L);
int SelectListItemAt(lua_State *L);
int RemoveListAllItems(lua_State *L);
int SelectListAllItems(lua_State *L);
int GetListItemTextAt(lua_State *L);
int GetListItemIconAt(lua_State *L);
int SetListItemTextAt(lua_State *L);
int SetListItemIconAt(lua_State *L);
int SetListItemsHeight(lua_State *L);
int SetListItemsBackgroundImage(lua_State *L);
int GetListItemsBackgroundImageName(lua_State *L);
int SetListItemsBackgroundColor(lua_State *L);
int SetListItemsBackgroundColorOdd(lua_State *L);
int SetListItemsBackgroundColorEven(lua_State *L);
int SetListItemsBackgroundImageSelected(lua_State *L);
int GetListItemsBackgroundImageSelectedName(lua_State *L);
int SetListItemsBackgroundColorSelected(lua_State *L);
int SetListItemsForegroundColorSelected(lua_State *L);
int SetListTextLeftMargin(lua_State *L);
int SetListTextRightMargin(lua_State *L);
int SetListTextHeight(lua_State *L);
int SetListTextLetterSpacing(lua_State *L);
int SetListTextLineSpacing(lua_State *L);
int SetListTextFont(lua_State *L);
int GetListTextFontName(lua_State *L);
int SetListTextCase(lua_State *L);
int SetListTextEncoding(lua_State *L);
int SetListTextDirection(lua_State *L);
int SetListScrollBarBackgroundImages(lua_State *L);
int SetListScrollBarForegroundImages(lua_State *L);
int SetListScrollBarArrowImages(lua_State *L);

// The constant table, in its fixed order.
const AIConstantRecord *GetConstants(u32 &count);
} // namespace HUD
} // namespace AIScriptAPI
