// HUDTree: the HUD of one user: its components, actions and timers with their tags, the
// z-ordered root list, focus and modal stack, viewport, sounds, offscreen outputs and the
// live instances of HUD templates.
#pragma once

#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDActionTargetIndex.h"
#include "EngineCore/HighLevel/HUD/HUDInputSnapshot.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/HashedStringTable.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/SortedPointerSet.h"
#include "EngineCore/LowLevel/Core/String.h"

class AIModel;
class GamePlayer;
class GFXFont;
class HUDElement;
class HUDOffscreenOutput;
class HUDTemplate;
class HUDTimer;
class InputDevice;
class MessageQueue;
class SNDDevice;
class SoundBank;
struct AIModelHandler;

// The part of a component under a point.
enum HUDHitPart : u32
{
    kHUDHitPartNone = 0,
    kHUDHitPartListRows = 1,
    kHUDHitPartListThumb = 2,
    kHUDHitPartListTopArrow = 3,
    kHUDHitPartListBottomArrow = 4,
    kHUDHitPartSliderThumb = 5,
};

// One input.bindEvent: the event type << 24 | its filter, where it goes and which AI model
// of that destination receives it.
struct HUDInputBinding
{
    u32 event;
    u32 destination;
    String model;
};

// A tree's tags of one kind of object, in tag order, found by hash.
template <typename T> using HUDTagTable = HashedStringTable<T *, kMemHUD>;

class HUDTree : public RefCounted
{
  public:
    HUDTree();
    ~HUDTree() override;
    void Release() override { ReleaseReference(this); }

    // Objects and tags. A tag in use, or no memory, logs a warning and gives null.
    HUDElement *CreateComponent(u8 kind, const char *tag);
    HUDAction *CreateAction(const char *tag);
    HUDTimer *CreateTimer(const char *tag);
    // Nothing for an object that is not this tree's.
    void DestroyComponent(HUDElement *component);
    void DestroyAction(HUDAction *action);
    void DestroyTimer(HUDTimer *timer);
    // By exact tag; null for none or a null tag.
    HUDElement *GetComponent(const char *tag) const;
    HUDAction *GetAction(const char *tag) const;
    HUDTimer *GetTimer(const char *tag) const;
    // The stored tag: "" for an empty tag, null for an untagged object.
    const char *GetComponentTag(const HUDElement *component) const;
    const char *GetActionTag(const HUDAction *action) const;
    // Membership: the pointer denotes a live object of this tree (constant time).
    bool HasComponent(const HUDElement *component) const { return componentIndex.Contains(component); }
    bool HasAction(const HUDAction *action) const { return actionIndex.Contains(action); }
    bool HasTimer(const HUDTimer *timer) const { return timerIndex.Contains(timer); }
    // The live object of this tree at `address` that was created with `serial`; null for
    // anything else, and nothing is read through the address (constant time).
    HUDElement *MatchComponent(u64 address, u64 serial) const
    {
        return static_cast<HUDElement *>(componentIndex.Match(address, serial));
    }
    HUDAction *MatchAction(u64 address, u64 serial) const
    {
        return static_cast<HUDAction *>(actionIndex.Match(address, serial));
    }
    HUDTimer *MatchTimer(u64 address, u64 serial) const
    {
        return static_cast<HUDTimer *>(timerIndex.Match(address, serial));
    }
    // The linked action when it is still the live action the link was set to; else null.
    HUDAction *ResolveAction(const HUDActionLink &link) const;
    u32 GetComponentCount() const { return components.GetCount(); }
    u32 GetActionCount() const { return actions.GetCount(); }
    u32 GetTimerCount() const { return timers.GetCount(); }
    // Entry `index` (below the count) of each set, ordered by the objects' addresses.
    HUDElement *GetComponentAt(u32 index) const { return components.GetAt(index); }
    HUDAction *GetActionAt(u32 index) const { return actions.GetAt(index); }
    HUDTimer *GetTimerAt(u32 index) const { return timers.GetAt(index); }
    // Logs every stale reference it finds (channel 1) and answers whether there was none.
    bool CheckValidity() const;
    // Destroys every object, empties every list and lets go of the font and sound bank.
    void Clear();

    // Running actions.
    bool CallAction(HUDAction *action);
    bool CallActionByTag(const char *tag) { return CallAction(GetAction(tag)); }
    bool SetInitialAction(HUDAction *action) { return CallAction(action); }
    // Deferred: the action leaves at the next update; immediate: at once.
    void StopAction(HUDAction *action, bool deferred);
    void StopActionByTag(const char *tag, bool deferred) { StopAction(GetAction(tag), deferred); }
    void StopAllActions(bool deferred);
    void PauseAllActions();
    void ResumeAllActions();
    bool IsActionRunning(const HUDAction *action) const;
    u32 GetRunningActionCount() const { return runningActions.count; }
    u32 GetStoppingActionCount() const { return stopList.count; }
    // The frame step: sound channels, timers, running actions, deferred stops. True.
    bool Update(f32 dt);
    // Routes the input device's state to the components and queues the user AI's input
    // handlers; `overlayMovie` is true while the game plays an overlay movie.
    void UpdateFromInput(bool overlayMovie);

    // Focus, modal stack and order.
    // A visible, active and focusable component of the tree becomes the focus (true); another
    // of the tree's components is refused (false); null or a foreign pointer clears it (true).
    bool SetFocus(HUDElement *component);
    HUDElement *GetFocus() const { return focus; }
    bool EnterModalMode(HUDElement *component);
    bool LeaveModalMode(HUDElement *component);
    HUDElement *GetModalComponent() const
    {
        return modalStack.count ? modalStack.items[modalStack.count - 1] : nullptr;
    }
    // Orders the root list and every container's children by z-order, keeping the previous
    // order among equals.
    void SortComponents();
    void SortContainerChildren(HUDElement *component);
    u32 GetRootCount() const { return rootList.count; }
    HUDElement *GetRootAt(u32 index) const { return rootList.items[index]; }
    // Root list membership as the children moves need it: appending skips a listed one.
    bool AppendRoot(HUDElement *component);
    void RemoveRoot(HUDElement *component);
    bool IsRoot(const HUDElement *component) const;

    // Look.
    void SetDefaultFont(GFXFont *font);
    GFXFont *GetDefaultFont() const { return defaultFont; }
    void SetDefaultTextShadowColor(u32 color) { defaultTextShadowColor = color; }
    u32 GetDefaultTextShadowColor() const { return defaultTextShadowColor; }
    void SetDefaultOnClickAction(HUDAction *action) { defaultOnClickAction.Set(action); }
    void SetDefaultOnClickedAction(HUDAction *action) { defaultOnClickedAction.Set(action); }
    const HUDActionLink &GetDefaultOnClickAction() const { return defaultOnClickAction; }
    const HUDActionLink &GetDefaultOnClickedAction() const { return defaultOnClickedAction; }
    // {x, y, width, height} of the user's view in 0..1 units of the main render target; the
    // aspect ratio follows from the target's pixels, turned with a 90-degree screen rotation.
    void SetViewport(const f32 rect[4]);
    const f32 *GetViewport() const { return viewport; }
    // The focus is an Edit and the first game asks for the automatic virtual keyboard.
    bool WantsVirtualKeyboard() const;

    // Sounds of the bank, by index (HUDTree_Sound.cpp).
    void SetSoundBank(SoundBank *bank);
    SoundBank *GetSoundBank() const { return soundBank; }
    void PlaySound(u32 index, f32 volume, bool loop);
    void StopSound(u32 index);
    void PauseSound(u32 index);
    void ResumeSound(u32 index);
    void SetSoundVolume(u32 index, f32 volume);
    void StopAllSounds();
    bool IsSoundPlaying(u32 index) const;
    bool IsSoundPaused(u32 index) const;
    f32 GetSoundPlaybackProgress(u32 index) const;
    // The device the sounds play on; null (the default) is the kernel's.
    void SetSoundDevice(SNDDevice *device) { soundDevice = device; }
    u32 GetSoundChannelCount() const { return soundChannels.count; }
    s32 GetSoundChannel(u32 index) const { return soundChannels.items[index]; }

    // Templates (HUDTree_Template.cpp). Instantiation makes the template's components, timers
    // and actions tagged prefix + "." + record name, parses its command texts into streams,
    // links the actions and starts the initial action; false for a null template or prefix.
    bool InstantiateTemplate(const HUDTemplate *hudTemplate, const char *prefix);
    // Destroys every component, action and timer whose tag begins with prefix + ".".
    void DestroyTemplateInstance(const char *prefix);

    // Offscreen outputs (HUDTree_Offscreen.cpp).
    // Routes a root component into the named render map, or back on screen for an empty name.
    bool SetComponentOffscreenOutput(HUDElement *component, const String &name);
    HUDOffscreenOutput *GetOrCreateOffscreenOutput(const String &name);
    void RemoveOffscreenOutputAt(u32 index);
    void RemoveOffscreenOutput(const String &name);
    void RemoveAllOffscreenOutputs();
    u32 GetOffscreenOutputCount() const { return offscreenOutputs.values.count; }
    HUDOffscreenOutput *GetOffscreenOutputAt(u32 index) const { return offscreenOutputs.values.items[index]; }

    GamePlayer *ownerUser;
    f32 aspectRatio;
    f32 inverseAspectRatio;
    // Time at which the opacity waves are evaluated.
    f32 waveTime;
    // Pointer and focus state of the input routing.
    HUDElement *lastHovered;
    HUDElement *previousFocus;
    HUDElement *pressed;
    HUDElement *captured;
    HUDElement *hovered;
    // Nearest integer with halves rounded down: floor(x) + 1 when the fraction is above 0.5.
    static f32 RoundToPixel(f32 x)
    {
        const f32 low = std::floor(x);
        return x - low > 0.5f ? low + 1.0f : low;
    }

    // Input: hit testing (HUDTree_HitTest.cpp), routing (HUDTree_Input.cpp,
    // HUDTree_InputTyping.cpp) and the AI input events (HUDTree_InputEvents.cpp).
    // The topmost candidate under a viewport point, through containers; part and row of a
    // found non-container (the caller's values stay otherwise); null when nothing is there.
    HUDElement *HitTest(const Vector2 &point, u32 &part, s32 &row) const;
    HUDElement *GetComponentAtPoint(const Vector2 &point) const;
    HUDElement *HitTestChildren(const Vector2 &point, HUDElement *container, f32 aspect, u32 &part,
                                s32 &row) const;
    u32 GetComponentPartAtPoint(const Vector2 &point, const HUDElement *component, f32 aspect) const;
    s32 GetListItemAtPoint(const Vector2 &point, const HUDElement *list, f32 aspect) const;
    // The point in the component's own space and the aspect factor accumulated down to it;
    // (0, 0) through a box of zero width or height.
    void GetLocalPoint(Vector2 &out, const Vector2 &point, const HUDElement *component, f32 &aspect) const;
    static bool IsPointInEllipse(const Vector2 &point, const Vector2 &center, const Vector2 &halfSize);
    // Direction 0 up, 1 down, 2 right, 3 left.
    HUDElement *FindNearestComponentInDirection(const HUDElement *reference, u32 direction) const;
    void ReadInputDevice(InputDevice *device);
    void RouteInputToComponents(bool overlayMovie);
    // The byte a key code types into an ASCII Edit, 0 for none.
    static u8 GetTypedByte(u32 key, bool shift);
    const Vector2 &GetCursorPosition() const { return input.cursorPosition; }
    // Moves the device's pointer too; the next read reports no pointer move.
    void SetCursorPosition(const Vector2 &position);
    void SetCursorShape(u8 shape) { input.cursorShape = shape; }
    void ForceCursorShape(u8 shape) { input.forcedCursorShape = shape; }
    void SetCursorVisible(bool visible) { input.cursorVisible = visible; }
    void BindInputEvent(u32 eventType, u32 filter, u32 destination, const String &model);
    u32 GetInputBindingCount() const { return inputBindings.count; }
    void DispatchBoundInputEvents();
    void SendInputEventsToUserAI();
    static const AIModelHandler *FindModelHandler(const AIModel *model, const char *handler);
    // (end - start) of the pick ray normalised, (0, 0, 0) when it is too short.
    void GetPickRayDirection(Vector3 &out) const;
    // The user's pick ray under the cursor.
    Vector3 pickRayStart;
    Vector3 pickRayEnd;
    HUDInputSnapshot input;
    u32 capturedPart;
    f32 dragOffset;
    u32 hitPart;
    s32 hitRow;

  private:
    // Allocates an action or timer owned by this tree, with its serial, in its set and index
    // and under its tag.
    template <typename T>
    T *CreateOwned(SortedPointerSet<T, kMemHUD> &set, HUDActionTargetIndex &index, HUDTagTable<T> &tags,
                   const char *tag, const char *what);
    template <typename T> static void RemoveTag(HUDTagTable<T> &tags, const T *object);
    template <typename T> static const char *FindTag(const HUDTagTable<T> &tags, const T *object);
    static int CompareZOrder(const void *a, const void *b);
    static void SortList(HUDElement **items, u32 count);
    // While a template instance is built, the sorts and root-list removals that each new
    // component, z-order and child would cause are only noted, and done once at the end:
    // the lists end in the order the one-by-one work leaves, in linear time.
    void BeginDeferredOrdering();
    // Orders the roots from `firstNewRoot` on (appended since BeginDeferredOrdering, each at
    // the default z-order and then given its own) among the others, and runs the noted sorts.
    void EndDeferredOrdering(u32 firstNewRoot);
    void ApplyRootRemovals();
    // The removal of a template instance: the collected components with their descendants,
    // the actions and the timers, each set let go of in one pass over every list instead of
    // one search per object. False, with nothing done, when the scratch lists cannot be had.
    bool DestroyComponentsAtOnce(const Array<HUDElement *, kMemHUD> &collected);
    bool DestroyActionsAtOnce(const Array<HUDAction *, kMemHUD> &collected);
    bool DestroyTimersAtOnce(const Array<HUDTimer *, kMemHUD> &collected);
    bool IsStopping(const HUDAction *action) const;
    void ForgetComponent(HUDElement *component);
    void DeleteAllComponents();
    SNDDevice *GetSoundDevice() const;
    // Channels whose sound has ended become -1 (not while the device is suspended).
    void ForgetStoppedSounds();
    bool IsSoundIndexValid(u32 index) const;
    bool GrowSoundChannels(u32 index);
    bool IsActionLinkValid(const HUDActionLink &link) const;
    void CheckComponentActions(bool &valid) const;
    // Input routing helpers (HUDTree_Input*.cpp).
    bool IsInteractive(const HUDElement *component) const;
    bool ChooseCandidate(const HUDElement *c, const Vector2 &point, f32 aspect, bool child) const;
    HUDElement *ChooseAmong(HUDElement *const *items, u32 count, const Vector2 &point, f32 aspect,
                            bool children) const;
    void CheckFocus(bool overlayMovie);
    void UpdatePickRay();
    void Collect(const HUDActionLink &link);
    void Collect(HUDAction *action);
    void RouteKeysToFocus();
    void TypeIntoEdit(HUDElement *edit);
    void ApplyEditKey(HUDElement *edit, u32 key, u16 character, bool utf8Queue);
    void RouteOverNothing(HUDElement *old);
    void RouteOverComponent(HUDElement *h);
    void UpdateCursorShape(bool interactive);
    void FollowFingerScroll(HUDElement *list);
    void FollowThumbDrag(HUDElement *list);
    void FollowSliderDrag(HUDElement *slider);
    void SendInputEvent(MessageQueue *queue, const char *handler, const f32 *arguments, u32 count);
    bool SendBoundEvent(const HUDInputBinding &binding, void *target, AIModel *model, u32 kind);
    u32 GetPointerArguments(f32 *out, bool move, u32 button) const;
    u32 GetTouchArguments(f32 *out) const;
    Array<HUDAction *, kMemHUD> collectedActions;
    Array<HUDInputBinding, kMemHUD> inputBindings;

    HUDTagTable<HUDElement> componentTags;
    HUDTagTable<HUDAction> actionTags;
    HUDTagTable<HUDTimer> timerTags;
    SortedPointerSet<HUDElement, kMemHUD> components;
    SortedPointerSet<HUDAction, kMemHUD> actions;
    SortedPointerSet<HUDTimer, kMemHUD> timers;
    // The same objects by address with their serials, for the constant-time checks.
    HUDActionTargetIndex componentIndex;
    HUDActionTargetIndex actionIndex;
    HUDActionTargetIndex timerIndex;
    Array<HUDElement *, kMemHUD> modalStack;
    Array<HUDElement *, kMemHUD> rootList;
    Array<HUDAction *, kMemHUD> runningActions;
    Array<HUDAction *, kMemHUD> stopList;
    StringHashTable<HUDOffscreenOutput *, kMemHUD> offscreenOutputs;
    f32 viewport[4];
    HUDElement *focus;
    GFXFont *defaultFont;
    u32 defaultTextShadowColor;
    SoundBank *soundBank;
    SNDDevice *soundDevice;
    Array<s32, kMemHUD> soundChannels;
    HUDActionLink defaultOnClickAction;
    HUDActionLink defaultOnClickedAction;
    struct DeferredOrdering
    {
        bool active = false;
        // A whole-tree sort was asked for.
        bool wholeTree = false;
        // Containers whose children (and their containers' children) are to be sorted.
        Array<HUDElement *, kMemHUD> containers;
        // Components that have left the root list.
        Array<HUDElement *, kMemHUD> leavingRoot;
    };
    DeferredOrdering deferred;
};
