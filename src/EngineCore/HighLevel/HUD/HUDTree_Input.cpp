// HUDTree: the frame's input routing: the snapshot read, the focus check, the pick ray, and
// the pointer state machine over Buttons, Checks, Edits, Lists and Sliders (hover, enter and
// leave, press, drag, click, release). The actions it collects start at its end.
#include <cmath>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/InputDevice.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// A NaN fails both comparisons and comes back unchanged, so a caller that converts the result to
// an integer has to deal with NaN first.
f32 Clamp(f32 v, f32 low, f32 high)
{
    return v < low ? low : (v > high ? high : v);
}

bool IsListOrSlider(const HUDElement *c)
{
    return c->GetType() == kHUDComponentList || c->GetType() == kHUDComponentSlider;
}

// The viewport point of a corner given in the list's unit square (0 to 1).
Vector2 ListCorner(const HUDElement *list, const Vector2 &unit, f32 inverseAspect)
{
    // The component's own space runs from -1 to 1, so the unit corner (0, 1) becomes (-1, 1) and
    // (0.5, 0.5) becomes the centre (0, 0).
    Vector2 out;
    list->ComputeScreenSpacePoint(out, Vector2{2.0f * unit.x - 1.0f, 2.0f * unit.y - 1.0f}, inverseAspect);
    return out;
}
} // namespace

void HUDTree::SetCursorPosition(const Vector2 &position)
{
    InputDevice *device = DeviceContext::Get().inputDevice;
    // Without a ready device there is no pointer to move and programMove stays as it was, but the
    // stored position below is updated either way, so later hit tests use the new point.
    if (device && device->IsInitialized())
    {
        device->SetPointerPosition(position);
        input.programMove = 1;
    }
    input.cursorPosition = position;
}

// Needs both the active and the focusable flag, and, while a modal component exists, a component
// that passes the ancestry test against it. Null gives false, so callers may read the component's
// fields after a true result.
bool HUDTree::IsInteractive(const HUDElement *c) const
{
    const u32 wanted = kHUDFlagActive | kHUDFlagFocusable;
    if (!c || (c->flags & wanted) != wanted)
        return false;
    const HUDElement *top = GetModalComponent();
    return !top || c->IsSelfOrAncestor(top);
}

// Keeps each action once per frame, in the order of first collection. The pointer routing relies
// on this: the same leave action can be collected through both lastHovered and the old hovered
// component, yet it starts once. Null is ignored, so links that resolve to no action need no check
// by the caller.
void HUDTree::Collect(HUDAction *action)
{
    if (!action)
        return;
    for (u32 i = 0; i < collectedActions.count; ++i)
    {
        if (collectedActions.items[i] == action)
            return;
    }
    // Storage that cannot grow drops the action.
    if (collectedActions.Add(action) == kNoIndex)
        return;
}

void HUDTree::Collect(const HUDActionLink &link)
{
    Collect(ResolveAction(link));
}

// Runs one frame of input in a fixed order: focus check, device snapshot, routing, focus events,
// bound events. The focus is checked before the keys are read and routed, so a component that was
// hidden or deactivated since the last frame receives none of them.
void HUDTree::UpdateFromInput(bool overlayMovie)
{
    InputDevice *device = DeviceContext::Get().inputDevice;
    if (!device || !device->IsInitialized())
    {
        Log::Warning(kLogDebug, "HUDTree::UpdateFromInput ( ) : input device not initialized");
        return;
    }
    CheckFocus(overlayMovie);
    input.cursorShape = kHUDCursorShapeDefault;
    ReadInputDevice(device);
    RouteInputToComponents(overlayMovie);
    input.pointerInWindow = device->IsPointerInView();
    // Routing assigns focus directly on presses and drags, so the change is found by comparing
    // with the focus of the last dispatch. Several changes within one frame give a single pair of
    // events, the loss before the gain.
    if (previousFocus != focus)
    {
        if (previousFocus)
            CallAction(ResolveAction(previousFocus->eventActions[kHUDEventLooseFocus]));
        if (focus)
            CallAction(ResolveAction(focus->eventActions[kHUDEventGainFocus]));
        previousFocus = focus;
    }
    DispatchBoundInputEvents();
}

void HUDTree::CheckFocus(bool overlayMovie)
{
    if (overlayMovie || !focus || !(focus->flags & kHUDFlagFocusable))
    {
        SetFocus(nullptr);
        return;
    }
    // The focus and every parent must be active, visible, sized and not transparent.
    const u32 wanted = kHUDFlagActive | kHUDFlagVisible;
    // The walk goes up to the root because hiding or deactivating a container leaves the flags of
    // its children untouched. A visible Edit inside a container of opacity 0 therefore loses the
    // focus too.
    for (const HUDElement *c = focus; c; c = c->GetParent())
    {
        if ((c->flags & wanted) != wanted || (c->size.x == 0.0f && c->size.y == 0.0f) || c->opacity == 0)
        {
            SetFocus(nullptr);
            return;
        }
    }
}

void HUDTree::ReadInputDevice(InputDevice *device)
{
    input.ReadKeys(*device);
    input.ReadPointer(*device, viewport);
    input.ReadJoypads(*device);
    input.ReadTouches(*device);
}

// Collects actions while the pointer state is being updated and starts them after that, so an
// action that changes the tree can't disturb the hover and capture decisions halfway. Keys go to
// the focus as it stood before this frame's press.
void HUDTree::RouteInputToComponents(bool overlayMovie)
{
    collectedActions.Clear(false);
    if (input.keyboardAvailable && focus)
        RouteKeysToFocus();
    AIGameHooks *game = AIContext::Get().game;
    if (input.pointerAvailable && game && game->HasCurrentGame())
    {
        UpdatePickRay();
        // HitTest leaves both outputs untouched when it finds nothing or ends on a container, so
        // they are reset here; otherwise the part and row of the last frame would survive.
        hitPart = kHUDHitPartNone;
        hitRow = -1;
        HUDElement *old = hovered;
        hovered = overlayMovie ? nullptr : HitTest(input.cursorPosition, hitPart, hitRow);
        const bool interactive = IsInteractive(hovered);
        UpdateCursorShape(interactive);
        if (interactive)
            RouteOverComponent(hovered);
        else
            RouteOverNothing(old);
    }
    // An action may destroy others: each is checked again as it starts.
    for (u32 i = 0; i < collectedActions.count; ++i)
        CallAction(collectedActions.items[i]);
}

// Builds the world space ray under the cursor from the user's view camera. Without a user, game or
// camera attributes the previous ray is kept.
void HUDTree::UpdatePickRay()
{
    HUDGameHooks *game = RenderingContext::Get().game;
    Object *camera = ownerUser && game ? game->GetUserViewCamera(ownerUser) : nullptr;
    ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    if (!attributes)
        return;
    // A cursor outside the viewport gives the ray through the nearest point of its edge.
    f32 x = Clamp(input.cursorPosition.x, -1.0f, 1.0f);
    f32 y = Clamp(input.cursorPosition.y, -1.0f, 1.0f);
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    const f32 cx = x, cy = y;
    // Turns the point to match the screen's rotation; cx and cy keep the original pair, since x is
    // overwritten before y is computed. At 90 the point (1, 0) becomes (0, -1), at -90 it becomes
    // (0, 1).
    switch (device ? device->screenRotation : 0)
    {
    case 90:
        x = cy;
        y = -cx;
        break;
    case 180:
        x = -cx;
        y = -cy;
        break;
    case -90:
        x = -cy;
        y = cx;
        break;
    default:
        break;
    }
    const f32 nearDistance = attributes->minViewDistance;
    const Vector3 q = attributes->inverseViewProjectionMatrix.TransformCoord(Vector3{x, y, -nearDistance});
    const Vector3 o = camera->transform.GetGlobalTranslation();
    Vector3 d = q - o;
    const f32 squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // A direction too short to normalize becomes zero, which puts both ends of the ray at the
    // camera's position instead of dividing by nearly zero.
    d = squared > 1e-10f ? d * (1.0f / std::sqrt(squared)) : Vector3{0.0f, 0.0f, 0.0f};
    pickRayStart = o + d * nearDistance;
    pickRayEnd = pickRayStart + d * 100.0f;
}

// A forced shape wins, then the captured component while the button is held, then the hovered one.
// Using the capture keeps the shape steady when a drag leaves its component. This runs before the
// routing, so the capture seen here is the one earlier frames left.
void HUDTree::UpdateCursorShape(bool interactive)
{
    u8 shape = kHUDCursorShapeDefault;
    if (input.forcedCursorShape != kHUDCursorShapeNone)
        shape = input.forcedCursorShape;
    else if (input.IsButtonHeld(0))
    {
        if (captured && captured->GetType() == kHUDComponentEdit)
            shape = kHUDCursorShapeIBeam;
        else if (captured && IsListOrSlider(captured))
            shape = capturedPart != kHUDHitPartNone ? kHUDCursorShapeHandPointing : kHUDCursorShapeDefault;
        else if (captured)
            shape = kHUDCursorShapeHandPointing;
    }
    else if (interactive)
    {
        if (hovered->GetType() == kHUDComponentEdit)
            shape = kHUDCursorShapeIBeam;
        else if (IsListOrSlider(hovered))
            shape = hitPart == kHUDHitPartNone || (hitPart == kHUDHitPartListRows && hitRow == -1)
                        ? kHUDCursorShapeDefault
                        : kHUDCursorShapeHandPointing;
        else
            shape = kHUDCursorShapeHandPointing;
    }
    input.cursorShape = shape;
}

// Handles a pointer over nothing interactive. A thumb drag of a List or Slider goes on here, so
// the pointer may leave the component without ending it. A release here drops the capture without
// a click action for the captured component.
void HUDTree::RouteOverNothing(HUDElement *old)
{
    const bool held = input.IsButtonHeld(0);
    // While the button is held, the leave action is collected here just for the captured
    // component, at the moment the pointer slips off it.
    if (lastHovered != hovered && !(held && lastHovered != captured) && lastHovered)
        Collect(lastHovered->eventActions[kHUDEventMouseLeave]);
    if (held)
    {
        if (input.ButtonWentDown(0))
        {
            // A press outside the interactive components drops the focus.
            lastHovered = focus = pressed = captured = nullptr;
            capturedPart = kHUDHitPartNone;
        }
        else if (captured && captured->GetType() == kHUDComponentList && capturedPart == kHUDHitPartListThumb)
            FollowThumbDrag(captured);
        else if (captured && captured->GetType() == kHUDComponentSlider &&
                 capturedPart == kHUDHitPartSliderThumb)
            FollowSliderDrag(captured);
    }
    else
    {
        lastHovered = pressed = captured = nullptr;
        capturedPart = kHUDHitPartNone;
    }
    if (input.ButtonWentDown(0))
        Collect(defaultOnClickAction);
    else if (input.ButtonWentUp(0))
        Collect(defaultOnClickedAction);
    // Clearing this keeps the leave above from repeating during a long drag, and makes a return to
    // the captured component count as a new enter.
    lastHovered = nullptr;
    // The old pointer dates from the previous frame and its component may be gone, so membership
    // is tested before its flags are read.
    if (old && HasComponent(old) && (old->flags & kHUDFlagActive) && !held)
        Collect(old->eventActions[kHUDEventMouseLeave]);
}

// Handles a pointer over an interactive component in four steps: hover changes, then press, hold
// or release. Press and hold return early, so the code at the end, which clears the capture, is
// reached only with the button up.
void HUDTree::RouteOverComponent(HUDElement *h)
{
    const bool held = input.IsButtonHeld(0);
    if (lastHovered != h)
    {
        // During a hold the captured component alone gets an enter action. Another component under
        // the pointer gets its own when the button is released over it.
        if (held)
        {
            if (h == captured)
                Collect(h->eventActions[kHUDEventMouseEnter]);
            else if (lastHovered)
                Collect(lastHovered->eventActions[kHUDEventMouseLeave]);
        }
        else
        {
            if (lastHovered)
                Collect(lastHovered->eventActions[kHUDEventMouseLeave]);
            Collect(h->eventActions[kHUDEventMouseEnter]);
        }
    }

    if (input.ButtonWentDown(0))
    {
        // The capture set here lasts until the button is up and decides who receives the drag and
        // the click, whatever lies under the pointer by then.
        focus = pressed = captured = lastHovered = h;
        capturedPart = hitPart;
        switch (h->GetType())
        {
        case kHUDComponentButton:
            Collect(h->firstKindAction);
            break;
        case kHUDComponentEdit:
            h->SetEditCursorPosition(h->GetEditCursorAtPoint(input.cursorPosition), true);
            break;
        case kHUDComponentList:
            if (hitPart == kHUDHitPartListRows)
            {
                // dragOffset holds the scroll position at the press. Selection waits for the
                // release, since a press may turn out to be a scroll.
                if (h->kindFlags & kHUDListFingerScrolling)
                    dragOffset = h->GetListVerticalScrollPos();
                else if (hitRow >= 0 && h->ToggleListItemAt(u32(hitRow)))
                    Collect(h->firstKindAction);
            }
            else if (hitPart == kHUDHitPartListThumb)
            {
                Vector2 thumbMin, thumbMax;
                h->GetListScrollBarThumbMin(thumbMin);
                h->GetListScrollBarThumbMax(thumbMax);
                const Vector2 top = ListCorner(h, thumbMax, inverseAspectRatio);
                const Vector2 bottom = ListCorner(h, thumbMin, inverseAspectRatio);
                // Here dragOffset is the pointer's distance from the thumb's centre, so the thumb
                // doesn't jump when grabbed. With a thumb from 0.2 to 0.6 and the pointer at 0.5
                // it is 0.1.
                dragOffset = input.cursorPosition.y - (top.y + bottom.y) * 0.5f;
            }
            else if (hitPart == kHUDHitPartListTopArrow)
                h->ScrollListUp();
            else if (hitPart == kHUDHitPartListBottomArrow)
                h->ScrollListDown();
            break;
        case kHUDComponentSlider:
            // A press on the track moves the thumb under the pointer and starts a drag.
            dragOffset = 0.0f;
            if (hitPart != kHUDHitPartSliderThumb)
            {
                // Marking the thumb as captured lets the following held frames continue the drag.
                capturedPart = hitPart = kHUDHitPartSliderThumb;
                FollowSliderDrag(h);
            }
            break;
        default:
            break;
        }
        return;
    }
    if (held)
    {
        lastHovered = h;
        // The focus stays with the component that was pressed, even over another one. If the press
        // began over nothing, the capture is null and so is the focus.
        focus = pressed = captured;
        if (captured && captured->GetType() == kHUDComponentList)
        {
            if (capturedPart == kHUDHitPartListRows && (captured->kindFlags & kHUDListFingerScrolling))
                FollowFingerScroll(captured);
            else if (capturedPart == kHUDHitPartListThumb)
                FollowThumbDrag(captured);
        }
        else if (captured && captured->GetType() == kHUDComponentSlider &&
                 capturedPart == kHUDHitPartSliderThumb)
            FollowSliderDrag(captured);
        return;
    }
    if (input.ButtonWentUp(0) && captured)
    {
        // A click needs press and release on the same component. Otherwise the one under the
        // pointer gets the enter action withheld during the hold.
        if (captured == h)
        {
            switch (h->GetType())
            {
            case kHUDComponentButton:
                Collect(h->secondKindAction);
                break;
            case kHUDComponentCheck:
            {
                // A Check changes on release: its first action belongs to becoming checked, the
                // second to becoming unchecked.
                HUDElement *toggled = pressed ? pressed : h;
                if (toggled->kindFlags & kHUDCheckChecked)
                {
                    toggled->SetCheckState(false);
                    Collect(toggled->secondKindAction);
                }
                else
                {
                    toggled->SetCheckState(true);
                    Collect(toggled->firstKindAction);
                }
                break;
            }
            case kHUDComponentList:
                // Tells a tap from a scroll: the row toggles if the scroll position moved less
                // than 0.005 since the press. ToggleListItemAt stands last because it changes the
                // selection and must run only after the other tests pass.
                if (capturedPart == kHUDHitPartListRows && (h->kindFlags & kHUDListFingerScrolling) &&
                    !(h->kindFlags & kHUDListSelectionDisabled) &&
                    std::fabs(dragOffset - h->GetListVerticalScrollPos()) < 0.005f && hitRow >= 0 &&
                    h->ToggleListItemAt(u32(hitRow)))
                    Collect(h->firstKindAction);
                break;
            default:
                break;
            }
        }
        else
            Collect(h->eventActions[kHUDEventMouseEnter]);
    }
    lastHovered = h;
    capturedPart = kHUDHitPartNone;
    pressed = captured = nullptr;
}

// Scrolls from the position at the press by the pointer's whole travel since then, so errors don't
// add up over frames. With 20 rows of height 0.1 the rows take 2 list heights, 1 of them hidden; a
// drag up by half the list's height then adds half of the maximum scroll.
void HUDTree::FollowFingerScroll(HUDElement *list)
{
    const f32 m = list->GetListMaxVerticalScrollPos();
    if (m <= 1e-6f)
        return;
    Vector2 top, bottom;
    list->ComputeScreenSpacePoint(top, Vector2{1.0f, 1.0f}, inverseAspectRatio);
    list->ComputeScreenSpacePoint(bottom, Vector2{-1.0f, -1.0f}, inverseAspectRatio);
    const f32 rowsHeight = f32(list->GetListItemCount()) * list->listRowHeight;
    const f32 dy = input.cursorPosition.y - input.buttonPressPositions[0].y;
    list->SetListVerticalScrollPos(dragOffset + m * (dy * Math::SafeInverse(top.y - bottom.y)) *
                                                    Math::SafeInverse(rowsHeight - 1.0f));
}

void HUDTree::FollowThumbDrag(HUDElement *list)
{
    const f32 m = list->GetListMaxVerticalScrollPos();
    Vector2 trackMin, trackMax, thumbMin, thumbMax;
    list->GetListScrollBarTrackMin(trackMin);
    list->GetListScrollBarTrackMax(trackMax);
    list->GetListScrollBarThumbMin(thumbMin);
    list->GetListScrollBarThumbMax(thumbMax);
    const f32 trackTop = ListCorner(list, trackMax, inverseAspectRatio).y;
    const f32 trackBottom = ListCorner(list, trackMin, inverseAspectRatio).y;
    const f32 thumbLength =
        ListCorner(list, thumbMax, inverseAspectRatio).y - ListCorner(list, thumbMin, inverseAspectRatio).y;
    // The thumb's centre can travel from half a thumb below the track's top to half a thumb above
    // its bottom. For a track from 0.8 to -0.8 and a thumb of 0.4 that is 0.6 to -0.6, so a centre
    // at 0 gives half of the maximum scroll.
    const f32 up = trackTop - thumbLength * 0.5f;
    const f32 down = trackBottom + thumbLength * 0.5f;
    list->SetListVerticalScrollPos(m * (up - input.cursorPosition.y + dragOffset) *
                                   Math::SafeInverse(up - down));
}

void HUDTree::FollowSliderDrag(HUDElement *slider)
{
    // GetLocalPoint starts from this factor and multiplies it through the parents, leaving the
    // slider's own aspect for the thumb queries below.
    f32 aspect = 1.0f;
    Vector2 local;
    GetLocalPoint(local, input.cursorPosition, slider, aspect);
    const f32 u = 0.5f + 0.5f * local.x, v = 0.5f + 0.5f * local.y;
    Vector2 thumbMin, thumbMax;
    slider->GetSliderThumbMin(thumbMin, aspect);
    slider->GetSliderThumbMax(thumbMax, aspect);
    const f32 w = thumbMax.x - thumbMin.x, h = thumbMax.y - thumbMin.y;
    const f32 minimum = slider->sliderMinimum, maximum = slider->sliderMaximum;
    const f32 range = maximum - minimum;
    f32 value;
    // Each case maps the thumb's centre to the value along one axis, and cases 1 and 3 run
    // backwards. In the default case, with a range of 0 to 100 and a thumb width of 0.2, u = 0.1
    // gives 0, 0.5 gives 50 and 0.9 gives 100.
    switch (slider->progressType)
    {
    case 1:
        value = maximum - (u + dragOffset - w * 0.5f) * range * Math::SafeInverse(1.0f - w);
        break;
    case 2:
        value = minimum + (v + dragOffset - h * 0.5f) * range * Math::SafeInverse(1.0f - h);
        break;
    case 3:
        value = maximum - (v + dragOffset - h * 0.5f) * range * Math::SafeInverse(1.0f - h);
        break;
    default:
        value = minimum + (u + dragOffset - w * 0.5f) * range * Math::SafeInverse(1.0f - w);
        break;
    }
    value = RoundToPixel(value);
    // The conversion to 16 bits comes last, on a value known to be in range.
    if (std::isnan(value))
        value = minimum;
    // The minimum may be greater than the maximum, so the limits are sorted before clamping.
    const f32 low = minimum < maximum ? minimum : maximum, high = minimum < maximum ? maximum : minimum;
    const s16 result = s16(Clamp(value, low, high));
    // The comparison uses the final whole value, so pointer moves too small to change it collect
    // no action.
    if (result != slider->sliderValue)
    {
        slider->sliderValue = result;
        Collect(slider->secondKindAction);
    }
}
