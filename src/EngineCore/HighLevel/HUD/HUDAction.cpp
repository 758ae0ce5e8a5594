// HUDAction: the record, its reset, the running test and the call arguments.
#include "EngineCore/HighLevel/HUD/HUDAction.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

// Covers an action's lifetime, its reset and its call arguments. Whether it runs is not stored
// here: the owner tree's list of running actions answers that, so an action without an owner never
// counts as running. Call arguments pass through one shared routine that copies their bytes into
// the next of four slots, where they stay until ResetCallArguments; Reset leaves them alone.
void HUDActionLink::Set(HUDAction *value)
{
    action = value;
    serial = value ? value->GetSerial() : 0;
}

HUDAction::HUDAction()
    : readPosition(0), timer(0.0f), waiting(0), commandOpen(0), paused(0), callArgumentCount(0),
      owner(nullptr), serial(0)
{
}

HUDAction::~HUDAction()
{
    // Scripts' handles on the action read as bad from now on.
    AIScriptAPI::ForgetHandles(this);
    for (HUDActionArgument &slot : registers)
        slot.value.Empty(true);
    for (HUDActionArgument &slot : callArguments)
        slot.value.Empty(true);
    commandStream.Empty(true);
}

void HUDAction::Reset()
{
    timer = 0.0f;
    paused = 0;
    readPosition = 0;
    waiting = 0;
}

bool HUDAction::IsRunning() const
{
    return owner && owner->IsActionRunning(this);
}

void HUDAction::ResetCallArguments()
{
    for (HUDActionArgument &argument : callArguments)
    {
        argument.type = kHUDArgumentNone;
        argument.value.SetSize(0);
    }
    callArgumentCount = 0;
}

bool HUDAction::AddCallArgument(u8 type, u32 length, const void *bytes)
{
    if (callArgumentCount >= kCallArgumentCount)
        return false;
    HUDActionArgument &slot = callArguments[callArgumentCount];
    // The slot is emptied first because Append adds to what it holds. The type and the count are
    // set only after the copy succeeds, so after a failure the same slot is still the next free
    // one.
    slot.value.SetSize(0);
    if (!slot.value.Append(length, bytes))
    {
        slot.type = kHUDArgumentNone;
        return false;
    }
    slot.type = type;
    ++callArgumentCount;
    return true;
}

bool HUDAction::AddCallArgumentBoolean(bool value)
{
    const u8 byte = value ? 1 : 0;
    return AddCallArgument(kHUDArgumentBoolean, 1, &byte);
}

bool HUDAction::AddCallArgumentNumber(f32 value)
{
    return AddCallArgument(kHUDArgumentNumber, 4, &value);
}

bool HUDAction::AddCallArgumentString(const char *text)
{
    const char *characters = text ? text : "";
    // The NUL is stored too: "ok" takes 3 bytes, and null text is stored as an empty string of 1
    // byte.
    return AddCallArgument(kHUDArgumentString, static_cast<u32>(std::strlen(characters)) + 1, characters);
}
