// HUDAction: one action of a user's HUD tree: its call arguments and its running state.
// Not yet: no command stream, registers, timer or interpreter: a started action does nothing.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"

class HUDTree;

// Kinds of a call argument or register value.
enum HUDArgumentType : u8
{
    kHUDArgumentNone = 0,
    kHUDArgumentBoolean = 1,
    kHUDArgumentNumber = 2,
    kHUDArgumentString = 3,
    kHUDArgumentObject = 4,
};

// A value slot: its type and bytes (a boolean 1 byte, a number the 4-byte f32, a string
// the characters and the NUL).
struct HUDActionArgument
{
    u8 type = kHUDArgumentNone;
    Buffer value;
};

// Created and destroyed only by its tree. Main thread only.
class HUDAction
{
  public:
    static constexpr u32 kCallArgumentCount = 4;

    HUDAction() : callArgumentCount(0), owner(nullptr) {}
    HUDAction(const HUDAction &) = delete;
    HUDAction &operator=(const HUDAction &) = delete;

    // Clears the execution state; call arguments and their count stay.
    void Reset() {}
    // The action is in its owner's list of running actions.
    bool IsRunning() const;

    // Every call argument slot back to none, and the count to 0.
    void ResetCallArguments();
    // Fills the next free call argument slot; false when all four are taken or the value
    // cannot be stored.
    bool AddCallArgumentBoolean(bool value);
    bool AddCallArgumentNumber(f32 value);
    bool AddCallArgumentString(const char *text);
    const HUDActionArgument &GetCallArgument(u32 index) const { return callArguments[index]; }
    u8 GetCallArgumentCount() const { return callArgumentCount; }

    void SetOwner(HUDTree *tree) { owner = tree; }
    HUDTree *GetOwner() const { return owner; }

  private:
    bool AddCallArgument(u8 type, u32 length, const void *bytes);

    HUDActionArgument callArguments[kCallArgumentCount];
    u8 callArgumentCount;
    HUDTree *owner;
};
