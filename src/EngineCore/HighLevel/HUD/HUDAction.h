// HUDAction: one action of a user's HUD tree: its command stream, read position, call
// arguments, registers and running state, and the frame step that walks the stream.
// Not yet: no push operations or stream readers, and no command runs: Execute skips every byte.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"

class HUDAction;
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

// A stored action pointer with the creation serial of the action it was set to. Another
// action made later at the same address has another serial, so the tree's membership test
// (HUDTree::ResolveAction) rejects a link whose action was destroyed.
struct HUDActionLink
{
    HUDAction *action = nullptr;
    u64 serial = 0;

    void Set(HUDAction *value);
    void Clear() { Set(nullptr); }
};

// Created and destroyed only by its tree. Main thread only.
class HUDAction
{
  public:
    static constexpr u32 kCallArgumentCount = 4;
    static constexpr u32 kRegisterCount = 4;

    HUDAction();
    ~HUDAction();
    HUDAction(const HUDAction &) = delete;
    HUDAction &operator=(const HUDAction &) = delete;

    // Clears the execution state: timer, paused, read position and waiting. Call arguments,
    // their count, registers and the command-open flag stay.
    void Reset();
    // The action is in its owner's list of running actions.
    bool IsRunning() const;
    // One frame of the action; always true. `finished` tells the tree to drop it. An action at
    // the end of its stream is rewound for its next start.
    bool Execute(f32 dt, bool &finished);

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
    // Given by the tree at creation; unique among the actions of the process.
    void SetSerial(u64 value) { serial = value; }
    u64 GetSerial() const { return serial; }

    // Interpolation (HUDAction_Interpolate.cpp).
    // The easing curve e(t) of an interpolator kind for t in 0..1; 0 for a kind outside 1 to 13.
    static f32 Ease(u8 kind, f32 t);
    // The fraction of the distance still left that a step from oldTime to newTime moves, so
    // that the steps follow start + (target - start) x e(t / duration).
    static f32 Interpolate(u8 kind, f32 oldTime, f32 newTime, f32 duration);

    Buffer commandStream;
    u32 readPosition;
    HUDActionArgument registers[kRegisterCount];
    f32 timer;
    u8 waiting;
    u8 commandOpen;
    u8 paused;

  private:
    bool AddCallArgument(u8 type, u32 length, const void *bytes);

    HUDActionArgument callArguments[kCallArgumentCount];
    u8 callArgumentCount;
    HUDTree *owner;
    u64 serial;
};
