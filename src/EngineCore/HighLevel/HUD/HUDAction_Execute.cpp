// HUDAction: the frame step over the command stream and the commands that act at once.
// Not yet: the cursor commands (visible, position) read their arguments and change nothing.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDAction_Private.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

using namespace HUDCommands;

namespace
{
// Runs an action's command stream, one frame at a time. The loop in Execute starts at the saved
// read position and carries out command after command until one has to wait, a restart is met or
// the stream ends. Two frequent commands are decoded in the loop itself; the rest go through
// RunCommand to the call, event and interpolation runners or to RunImmediate. The handlers below
// share the read position as their cursor, so each reads all its arguments in stream order and
// skips the end byte before it tests its target; otherwise a missing target would leave the cursor
// inside the command.
constexpr f32 kVolumeScale = 0.003921569f;

// The component when it is of `kind`, else null.
HUDElement *OfKind(HUDElement *component, u8 kind)
{
    // Giving null for a wrong kind lets callers treat it just like a missing component.
    return component && component->GetType() == kind ? component : nullptr;
}

// Label, Button and Check texts: replaced only when they differ, which keeps the laid-out
// text of an unchanged one.
void SetKindText(HUDAction &action, u8 kind)
{
    HUDElement *component = OfKind(action.ReadComponentArgument(), kind);
    // Null text, from an argument that holds none, sets an empty text instead of keeping the old
    // one.
    const char *text = action.ReadTextArgument();
    SkipEndByte(action);
    if (component)
        component->SetText(String(text ? text : ""));
}

// The three color commands have the same arguments, a component and then a color, so one reader
// serves them. Whatever is neither background nor foreground sets the border, so only these three
// commands may be sent here.
void SetColor(HUDAction &action, u8 command)
{
    HUDElement *component = action.ReadComponentArgument();
    const u32 color = ReadColor(action);
    SkipEndByte(action);
    if (!component)
        return;
    if (command == kHUDCommandSetBackgroundColor)
        component->backgroundColor = color;
    else if (command == kHUDCommandSetForegroundColor)
        component->foregroundColor = color;
    else
        component->borderColor = color;
}

void MatchScreenSpace(HUDAction &action, u8 command)
{
    HUDElement *component = action.ReadComponentArgument();
    HUDElement *other = action.ReadComponentArgument();
    SkipEndByte(action);
    // Both references must resolve: the first component is the one the match is called on, the
    // second the one it is matched to.
    if (!component || !other)
        return;
    switch (command)
    {
    case kHUDCommandMatchScreenSpaceCenter:
        component->MatchScreenSpaceCenter(other);
        break;
    case kHUDCommandMatchScreenSpaceBottomLeftCorner:
        component->MatchScreenSpaceBottomLeftCorner(other);
        break;
    case kHUDCommandMatchScreenSpaceTopLeftCorner:
        component->MatchScreenSpaceTopLeftCorner(other);
        break;
    case kHUDCommandMatchScreenSpaceBottomRightCorner:
        component->MatchScreenSpaceBottomRightCorner(other);
        break;
    case kHUDCommandMatchScreenSpaceTopRightCorner:
        component->MatchScreenSpaceTopRightCorner(other);
        break;
    case kHUDCommandMatchScreenSpaceWidth:
        component->MatchScreenSpaceWidth(other);
        break;
    default:
        component->MatchScreenSpaceHeight(other);
        break;
    }
}

void RunMovie(HUDAction &action, u8 command)
{
    HUDElement *component = action.ReadComponentArgument();
    SkipEndByte(action);
    // A component without a movie is passed over in the same way as a missing component.
    MOVMovie *movie = component ? component->GetMovie() : nullptr;
    if (!movie)
        return;
    if (command == kHUDCommandPlayMovie)
        movie->Play();
    else if (command == kHUDCommandPauseMovie)
        movie->Pause();
    else
        movie->Stop();
}

void RunTimer(HUDAction &action, u8 command)
{
    // A timer destroyed since the command was written resolves to null, and the command then does
    // nothing.
    HUDTimer *timer = action.ReadTimerArgument();
    SkipEndByte(action);
    if (!timer)
        return;
    if (command == kHUDCommandStartTimer)
        timer->Start();
    else if (command == kHUDCommandPauseTimer)
        timer->Pause();
    else
        timer->Stop();
}

void RunSound(HUDAction &action, u8 command, HUDTree *tree)
{
    const u32 index = ReadIndex(action);
    // Only the two play commands carry a volume after the index. Reading one for stop, pause or
    // resume would run past the command's end and take bytes of the next command.
    const bool plays = command == kHUDCommandPlaySound || command == kHUDCommandPlaySoundLoop;
    // The scale is about 1/255: a volume of 255 becomes 1.0 and 128 about 0.5.
    const f32 volume = plays ? action.ReadNumberArgument() * kVolumeScale : 0.0f;
    SkipEndByte(action);
    if (!tree)
        return;
    switch (command)
    {
    case kHUDCommandPlaySound:
    case kHUDCommandPlaySoundLoop:
        tree->PlaySound(index, volume, command == kHUDCommandPlaySoundLoop);
        break;
    case kHUDCommandStopSound:
        tree->StopSound(index);
        break;
    case kHUDCommandPauseSound:
        tree->PauseSound(index);
        break;
    default:
        tree->ResumeSound(index);
        break;
    }
}

void SetBackgroundImage(HUDAction &action)
{
    HUDElement *component = action.ReadComponentArgument();
    const char *name = action.ReadTextArgument();
    SkipEndByte(action);
    if (!component)
        return;
    // An empty name or an argument without text removes the image.
    if (!name || !*name)
    {
        component->SetBackgroundImage(nullptr);
        return;
    }
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory)
        return;
    Resource *texture =
        factory->GetResource(kResourceTexture, String::Concat(ResourceContext::Get().GetFolder(), name));
    // A texture that cannot be had leaves the present image in place, unlike an empty name.
    if (!texture)
        return;
    // The component takes its own reference.
    component->SetBackgroundImage(static_cast<GFXTexture *>(texture));
    // Gives back the reference obtained from the factory; without this the texture would outlive
    // its last user.
    texture->Release();
}

// Register numbers above 3 write nothing.
void StoreRegisterString(HUDAction &action, u8 reg, const char *text)
{
    action.SetRegisterString(reg, text ? text : "");
}

void CopyToRegister(HUDAction &action, u8 command)
{
    HUDElement *component = action.ReadComponentArgument();
    u32 row = 0;
    u32 column = 0;
    // Row and column stand between the component and the register number, and only in this
    // command, so they must be read exactly here to keep the register number in step.
    if (command == kHUDCommandCopyListItemTextToRegister)
    {
        row = ReadIndex(action);
        column = ReadIndex(action);
    }
    const u8 reg = ReadByte(action);
    SkipEndByte(action);
    HUDTree *tree = action.GetOwner();
    switch (command)
    {
    case kHUDCommandCopyEditTextToRegister:
        // A missing component or one of another kind does not skip the copy: the register is still
        // written, with an empty string, false, 0 or -1 depending on the command, so no value of
        // an earlier copy lingers in it.
        component = OfKind(component, kHUDComponentEdit);
        StoreRegisterString(action, reg, component ? component->GetText().GetBuffer() : "");
        break;
    case kHUDCommandCopyTagToRegister:
        StoreRegisterString(action, reg, component && tree ? tree->GetComponentTag(component) : "");
        break;
    case kHUDCommandCopyCheckStateToRegister:
        component = OfKind(component, kHUDComponentCheck);
        action.SetRegisterBoolean(reg, component && (component->kindFlags & kHUDCheckChecked));
        break;
    case kHUDCommandCopyListItemTextToRegister:
    {
        component = OfKind(component, kHUDComponentList);
        const char *text = "";
        // Row and column come from the stream and may lie outside the list as it is now; either
        // one out of range stores the empty string.
        if (component && row < component->GetListItemCount())
        {
            const HUDListItem &item = component->GetListItemAt(row);
            if (column < item.texts.count)
                text = item.texts.items[column].GetBuffer();
        }
        StoreRegisterString(action, reg, text);
        break;
    }
    case kHUDCommandCopyListLastSelectedItemToRegister:
    {
        component = OfKind(component, kHUDComponentList);
        const u32 count = component ? component->GetListSelectedItemCount() : 0;
        // Takes the last entry of the selection list, not the highest row: a selection held as 4,
        // 9, 2 stores 2. With nothing selected it stores -1, since 0 is a valid row.
        action.SetRegisterNumber(reg, count ? f32(component->GetListSelectedItemAt(count - 1)) : -1.0f);
        break;
    }
    case kHUDCommandCopyProgressValueToRegister:
        component = OfKind(component, kHUDComponentProgress);
        action.SetRegisterNumber(reg, component ? f32(component->progressValue) : 0.0f);
        break;
    default:
        component = OfKind(component, kHUDComponentSlider);
        action.SetRegisterNumber(reg, component ? f32(component->sliderValue) : 0.0f);
        break;
    }
}

// Commands that act at once; the loop goes on after each.
void RunImmediate(HUDAction &action, u8 command)
{
    // Null for an action without an owner. The commands that need the tree still read their
    // arguments and then do nothing.
    HUDTree *tree = action.GetOwner();
    switch (command)
    {
    case kHUDCommandSetVisible:
    case kHUDCommandSetActive:
    case kHUDCommandSetCheckState:
    {
        HUDElement *component = action.ReadComponentArgument();
        const bool value = action.ReadBooleanArgument();
        SkipEndByte(action);
        // Visibility and activity apply to a component of any kind, the check state only to a
        // check.
        if (command == kHUDCommandSetCheckState)
            component = OfKind(component, kHUDComponentCheck);
        if (!component)
            return;
        if (command == kHUDCommandSetVisible)
            component->SetVisible(value);
        else if (command == kHUDCommandSetActive)
            component->SetActive(value);
        else
            component->SetCheckState(value);
        return;
    }
    case kHUDCommandSetFocus:
    {
        // Anything but one of the tree's components clears the focus.
        HUDElement *component = action.ReadComponentArgument();
        SkipEndByte(action);
        if (tree)
            tree->SetFocus(component);
        return;
    }
    case kHUDCommandSetPosition:
    {
        HUDElement *component = action.ReadComponentArgument();
        // Both axes use the same conversion, so ReadX serves for y too. Execute repeats this
        // conversion in its loop for the usual form of the command; a change to one has to be made
        // in the other, or the result would depend on how the numbers were written.
        const f32 x = ReadX(action);
        const f32 y = ReadX(action);
        SkipEndByte(action);
        if (component)
            component->position = Vector2{x, y};
        return;
    }
    case kHUDCommandSetSize:
    {
        HUDElement *component = action.ReadComponentArgument();
        const f32 width = ReadSize(action);
        const f32 height = ReadSize(action);
        SkipEndByte(action);
        if (component)
            component->SetSize(Vector2{width, height});
        return;
    }
    case kHUDCommandSetWidth:
    case kHUDCommandSetHeight:
    {
        HUDElement *component = action.ReadComponentArgument();
        const f32 value = ReadSize(action);
        SkipEndByte(action);
        if (!component)
            return;
        // Starts from the present size so that the axis the command does not name keeps its value.
        Vector2 size = component->size;
        (command == kHUDCommandSetWidth ? size.x : size.y) = value;
        component->SetSize(size);
        return;
    }
    case kHUDCommandSetOpacity:
    {
        HUDElement *component = action.ReadComponentArgument();
        const u8 opacity = ReadByte(action);
        SkipEndByte(action);
        if (component)
            component->SetOpacity(opacity);
        return;
    }
    case kHUDCommandSetCursorVisible:
    {
        const bool visible = action.ReadBooleanArgument();
        SkipEndByte(action);
        if (tree)
            tree->SetCursorVisible(visible);
        return;
    }
    case kHUDCommandSetCursorPosition:
    {
        // Screen space, -1 to 1, taken as it stands.
        const f32 x = action.ReadNumberArgument();
        const f32 y = action.ReadNumberArgument();
        SkipEndByte(action);
        if (tree)
            tree->SetCursorPosition(Vector2{x, y});
        return;
    }
    case kHUDCommandStartTimer:
    case kHUDCommandPauseTimer:
    case kHUDCommandStopTimer:
        RunTimer(action, command);
        return;
    case kHUDCommandPlayMovie:
    case kHUDCommandPauseMovie:
    case kHUDCommandStopMovie:
        RunMovie(action, command);
        return;
    case kHUDCommandStopAction:
    {
        HUDAction *target = action.ReadActionArgument();
        SkipEndByte(action);
        if (target && tree)
            tree->StopAction(target, true);
        return;
    }
    case kHUDCommandPlaySound:
    case kHUDCommandPlaySoundLoop:
    case kHUDCommandStopSound:
    case kHUDCommandPauseSound:
    case kHUDCommandResumeSound:
        RunSound(action, command, tree);
        return;
    case kHUDCommandSetBackgroundColor:
    case kHUDCommandSetForegroundColor:
    case kHUDCommandSetBorderColor:
        SetColor(action, command);
        return;
    case kHUDCommandSetLabelText:
        SetKindText(action, kHUDComponentLabel);
        return;
    case kHUDCommandSetButtonText:
        SetKindText(action, kHUDComponentButton);
        return;
    case kHUDCommandSetCheckText:
        SetKindText(action, kHUDComponentCheck);
        return;
    case kHUDCommandSetEditText:
    {
        // Edits have their own setter, so they do not go through SetKindText like labels, buttons
        // and checks.
        HUDElement *component = OfKind(action.ReadComponentArgument(), kHUDComponentEdit);
        const char *text = action.ReadTextArgument();
        SkipEndByte(action);
        if (component)
            component->SetEditText(String(text ? text : ""));
        return;
    }
    case kHUDCommandSetBackgroundImage:
        SetBackgroundImage(action);
        return;
    case kHUDCommandEnterModalMode:
    case kHUDCommandLeaveModalMode:
    {
        HUDElement *component = action.ReadComponentArgument();
        SkipEndByte(action);
        if (!component || !tree)
            return;
        if (command == kHUDCommandEnterModalMode)
            tree->EnterModalMode(component);
        else
            tree->LeaveModalMode(component);
        return;
    }
    case kHUDCommandMatchScreenSpaceCenter:
    case kHUDCommandMatchScreenSpaceBottomLeftCorner:
    case kHUDCommandMatchScreenSpaceTopLeftCorner:
    case kHUDCommandMatchScreenSpaceBottomRightCorner:
    case kHUDCommandMatchScreenSpaceTopRightCorner:
    case kHUDCommandMatchScreenSpaceWidth:
    case kHUDCommandMatchScreenSpaceHeight:
        MatchScreenSpace(action, command);
        return;
    case kHUDCommandCopyEditTextToRegister:
    case kHUDCommandCopyTagToRegister:
    case kHUDCommandCopyCheckStateToRegister:
    case kHUDCommandCopyListItemTextToRegister:
    case kHUDCommandCopyListLastSelectedItemToRegister:
    case kHUDCommandCopyProgressValueToRegister:
    case kHUDCommandCopySliderValueToRegister:
        CopyToRegister(action, command);
        return;
    case kHUDCommandSetRotation:
    case kHUDCommandRotate:
    {
        HUDElement *component = action.ReadComponentArgument();
        const f32 radians = ReadRadians(action);
        SkipEndByte(action);
        if (component)
        {
            // Rotate adds to the present angle, while set-rotation replaces it.
            const f32 value = command == kHUDCommandRotate ? component->rotation + radians : radians;
            // Keeps repeated rotations from growing without bound: seven eighths of a turn plus a
            // quarter leaves one eighth. fmodf keeps the sign, so a negative angle stays negative,
            // above minus one full turn.
            component->rotation = fmodf(value, kFullTurn);
        }
        return;
    }
    case kHUDCommandSetBackgroundImageUVOffset:
    case kHUDCommandSetBackgroundImageUVScale:
    {
        HUDElement *component = action.ReadComponentArgument();
        const f32 u = action.ReadNumberArgument();
        const f32 v = action.ReadNumberArgument();
        SkipEndByte(action);
        // Offset and scale take the same two numbers, used without conversion; the command only
        // picks the field that receives them.
        if (component)
            (command == kHUDCommandSetBackgroundImageUVOffset ? component->backgroundUVOffset
                                                              : component->backgroundUVScale) = Vector2{u, v};
        return;
    }
    default:
        return;
    }
}
} // namespace

namespace
{
// The commands a running frame meets most, in the form the push operations write them: a
// set-position is the command byte, a handle argument (tag and HUDHandle::kSize bytes), two
// float arguments (tag and 4 bytes each) and the end byte; a sleep is the command byte, one
// float argument and the end byte. The end byte is skipped without being read, so it need not
// be in the stream.
constexpr u32 kHandleArgumentSize = 1 + HUDHandle::kSize;
// The tag byte and the 4 bytes of the float.
constexpr u32 kFloatArgumentSize = 5;
// 1 + 18 + 2 x 5 = 29 bytes, the end byte not counted.
constexpr u32 kSetPositionRead = 1 + kHandleArgumentSize + 2 * kFloatArgumentSize;
// 1 + 5 = 6 bytes, again without the end byte.
constexpr u32 kSleepRead = 1 + kFloatArgumentSize;

// fminf(timer + dt, duration) without the library call: a NaN sum gives the duration and a
// NaN duration the sum.
inline f32 Advance(f32 timer, f32 dt, f32 duration)
{
    // The sum is capped at the duration: 0.04 + 0.02 against 0.05 gives 0.05, which the next
    // frame's test accepts as done. Time beyond the duration is dropped, not carried into the next
    // command.
    const f32 next = timer + dt;
    return next < duration || duration != duration ? next : duration;
}
} // namespace

bool HUDAction::Execute(f32 dt, bool &finished)
{
    // An action without commands finishes at once, even when it is paused.
    if (commandStream.GetSize() == 0)
    {
        finished = true;
        return true;
    }
    finished = false;
    // Neither the timer nor the read position moves while paused, and `finished` stays false, so
    // the tree keeps the action and a sleep later goes on with the time it had left.
    if (paused)
        return true;
    // This loop reads the commands a running frame meets most, in their usual form, in place
    // after one bounds test: the same bytes, conversions and reference check as the general
    // readers, which RunCommand uses for every other command and form. It keeps to few
    // registers, so that a frame of those commands costs little more than their reads.
    for (;;)
    {
        // Size and data pointer are fetched again on each pass, because a stream that grows may
        // move to the heap and leave an earlier pointer stale.
        const u32 size = commandStream.GetSize();
        const u32 start = readPosition;
        // The position may lie past the end and not just on it: skipping an end byte that the
        // stream lacks moves it one byte too far.
        if (start >= size)
        {
            // Rewound for the next start.
            finished = true;
            timer = 0.0f;
            readPosition = 0;
            return true;
        }
        const u8 *bytes = commandStream.GetData() + start;
        const u32 available = size - start;
        switch (bytes[0])
        {
        case kHUDCommandSetPosition:
            // The tags sit at offsets 1, 19 and 24. If the bytes are too few or a tag differs,
            // such as a number written as an integer, nothing has been consumed yet and RunCommand
            // reads the command again from `start`.
            if (available >= kSetPositionRead && bytes[1] == kHUDTagHandle &&
                bytes[1 + kHandleArgumentSize] == kHUDTagFloat &&
                bytes[1 + kHandleArgumentSize + kFloatArgumentSize] == kHUDTagFloat)
            {
                // The handle's kind is at offset 2, its address at 3 and its check word at 11. The
                // tree compares address and check word with its live components, so the address is
                // not followed before it is known to be current.
                HUDElement *component = bytes[2] == kHUDHandleComponent && owner
                                            ? owner->MatchComponent(LoadU64(bytes + 3), LoadU64(bytes + 11))
                                            : nullptr;
                // The position moves on 30 bytes, 29 read and the end byte, whether or not the
                // component was found; otherwise a destroyed component would hold the action on
                // this command forever.
                readPosition = start + kSetPositionRead + 1;
                if (component)
                    component->position = Vector2{
                        // The two floats start at offsets 20 and 25, just after their tags.
                        LoadFloat(bytes + 2 + kHandleArgumentSize) * kPercent - 1.0f,
                        LoadFloat(bytes + 2 + kHandleArgumentSize + kFloatArgumentSize) * kPercent - 1.0f};
                continue;
            }
            break;
        case kHUDCommandSleep:
            if (available >= kSleepRead && bytes[1] == kHUDTagFloat)
            {
                const f32 duration = LoadFloat(bytes + 2) * kSecondsPerMillisecond;
                // The test comes before time is added, so a duration of 0 passes in the same
                // frame. For 0.05 s at 0.02 s a frame, the timer reads 0.02, 0.04 and 0.05 after
                // three frames, and the fourth goes on to the next command.
                if (timer >= duration)
                {
                    // The timer is shared by the commands that take time, so it must be back at 0
                    // before the next one starts.
                    timer = 0.0f;
                    readPosition = start + kSleepRead + 1;
                    continue;
                }
                timer = Advance(timer, dt, duration);
                // The read position still points at the sleep command, which is therefore met
                // again in the next frame.
                return true;
            }
            break;
        case kHUDCommandRestart:
            // The end byte is skipped, then the action starts over in the next frame.
            timer = 0.0f;
            readPosition = 0;
            // Leaving the loop here is essential: a stream without a wait would otherwise start
            // over endlessly within one frame. `finished` is still false, so the action keeps
            // running.
            return true;
        default:
            break;
        }
        // False means that the command needs more frames or ends this one; `finished` stays false,
        // so the tree calls again.
        if (!RunCommand(start, dt))
            return true;
    }
}

// The general path, for any command in any argument form. It returns true when the loop may go on
// with the next command. `start` is kept so that a command needing more frames can set the read
// position back to its own command byte, as the sleep below does.
__attribute__((noinline)) bool HUDAction::RunCommand(u32 start, f32 dt)
{
    readPosition = start + 1;
    const u8 command = commandStream.GetData()[start];
    switch (command)
    {
    case kHUDCommandCallAction:
        return RunCallAction(*this, start);
    case kHUDCommandSendEventToObject:
    case kHUDCommandSendEventToUser:
        // Sending an event does not end the frame; the commands after it run at once.
        RunSendEvent(*this, command);
        return true;
    case kHUDCommandSleep:
    {
        // Reached when the duration is not written as a plain float, for example as an integer or
        // a runtime value. It is read again on every frame, so a runtime value that changes during
        // the sleep changes its length.
        const f32 duration = ReadSeconds(*this);
        SkipEndByte(*this);
        if (timer >= duration)
        {
            timer = 0.0f;
            return true;
        }
        timer = fminf(timer + dt, duration);
        // Reading the arguments has moved the position past the command, so it is put back;
        // without this the next frame would skip the rest of the sleep.
        readPosition = start;
        return false;
    }
    case kHUDCommandInterpolatePosition:
    case kHUDCommandInterpolateSize:
    case kHUDCommandInterpolateOpacity:
    case kHUDCommandInterpolateProgressValue:
    case kHUDCommandInterpolateBackgroundColor:
    case kHUDCommandInterpolateForegroundColor:
    case kHUDCommandInterpolateBorderColor:
    case kHUDCommandInterpolateWidth:
    case kHUDCommandInterpolateHeight:
    case kHUDCommandInterpolateRotation:
        return RunInterpolation(*this, command, start, dt);
    default:
        // Bytes outside the command range (a stray end byte among them) are skipped.
        if (command >= kHUDCommandCallAction && command <= kHUDCommandRestart)
            RunImmediate(*this, command);
        return true;
    }
}
