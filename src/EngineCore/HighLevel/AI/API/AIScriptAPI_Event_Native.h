// What the native event callbacks share with each other: a plug-in's event arguments turned
// into the arguments of a queued message or into the values a handler receives at once.
#pragma once

#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"

class AIVariable;
class MessageQueue;

namespace NativeCallback
{
// The most values an event run at once receives.
constexpr u32 kImmediateEventArgumentCount = 64;

// How an event's arguments are read: the tail from `first` to the last argument, and the
// prefix and level of the warnings for a value a message cannot carry.
struct EventTail
{
    const Arguments *arguments;
    u32 first;
    const char *prefix;
    bool asWarnings;
};

// Appends the tail to the message under construction: nil as no object, numbers, strings
// ("" for a null text) and booleans as themselves, an object handle as its object. Any other
// handle, or one that names nothing, logs "Unsupported handle argument type : only use object
// handles", any other type "Unsupported argument : please contact support (because it should
// be)", each after the prefix on the scripting channel, and is left out.
void PushEventArguments(MessageQueue &queue, const EventTail &tail);

// Fills `slots` (kImmediateEventArgumentCount of them, nil on entry) with the tail as a
// handler receives it: nil as an empty object reference, an object handle as a reference to
// its object, numbers, strings and booleans as themselves; what a message could not carry is
// logged as by PushEventArguments and takes no slot. Values past the last slot are not read;
// `overflow` tells whether any were left. Returns the number of slots filled.
u32 FillImmediateEventArguments(const EventTail &tail, AIVariable *slots, bool &overflow);
} // namespace NativeCallback
