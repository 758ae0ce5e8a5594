// HUDAction: one action of a user's HUD tree: its command stream, read position, call
// arguments, registers and running state, and the frame step that walks the stream.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/Buffer.h"

class GamePlayer;
class HUDAction;
class HUDElement;
class HUDTimer;
class HUDTree;
class Object;

// Kinds of a call argument or register value.
enum HUDArgumentType : u8
{
    kHUDArgumentNone = 0,
    kHUDArgumentBoolean = 1,
    kHUDArgumentNumber = 2,
    kHUDArgumentString = 3,
    kHUDArgumentObject = 4,
};

// Tags of the stream arguments; each is followed by its value bytes (little-endian).
enum HUDArgumentTag : u8
{
    kHUDTagBoolean = 1,  // 1 byte
    kHUDTagInt8 = 2,     // 1 byte
    kHUDTagUInt8 = 3,    // 1 byte
    kHUDTagInt16 = 4,    // 2 bytes
    kHUDTagUInt16 = 5,   // 2 bytes
    kHUDTagInt32 = 6,    // 4 bytes
    kHUDTagUInt32 = 7,   // 4 bytes
    kHUDTagFloat = 8,    // 4 bytes
    kHUDTagString = 9,   // u32 length counting the NUL, then the bytes; a null string has length 0
    kHUDTagHandle = 10,  // a HUDHandle, HUDHandle::kSize bytes
    kHUDTagRuntime = 11, // 1 byte: a HUDRuntimeValue
};

// Ends every command of a stream; also what PeekArgumentType reports there.
static constexpr u8 kHUDCommandEnd = 255;

// Values resolved when a tag-11 argument is read (the script constants hud.kRuntimeValue*).
enum HUDRuntimeValue : u8
{
    kHUDRuntimeLastClickedZoneObject = 1,
    kHUDRuntimeLastClickedZoneID = 2,
    kHUDRuntimeLastClickedScreenPointX = 3,
    kHUDRuntimeLastClickedScreenPointY = 4,
    kHUDRuntimeCurrentUserMainObject = 5,
    kHUDRuntimeCurrentUserMainCamera = 6,
    kHUDRuntimeCallArgument0 = 7, // to 10
    kHUDRuntimeCurrentCursorScreenPointX = 11,
    kHUDRuntimeCurrentCursorScreenPointY = 12,
    kHUDRuntimeCurrentUser = 13,
    kHUDRuntimeRegister0 = 14, // to 17
};

// What a handle argument refers to.
enum HUDHandleKind : u8
{
    kHUDHandleNone = 0,
    kHUDHandleComponent = 1, // HUDElement of the action's tree
    kHUDHandleTimer = 2,     // HUDTimer of the action's tree
    kHUDHandleAction = 3,    // HUDAction of the action's tree
    kHUDHandleObject = 4,    // scene or runtime Object
    kHUDHandleUser = 5,      // GamePlayer
};

// The reference a handle argument stores: the object's kind, its 8-byte address and a check
// word (the creation serial of a HUD object, the ID of a scene object or a user). Streams
// live only in memory, but the address alone could name an object destroyed since: readers
// resolve a reference only to a live object of the expected kind with the same check word.
// Bytes in a stream: kind, address (u64), check (u64), little-endian.
struct HUDHandle
{
    static constexpr u32 kSize = 17;

    u8 kind = kHUDHandleNone;
    u64 address = 0;
    u64 check = 0;

    // Null pointers give the null handle (kind none).
    static HUDHandle FromComponent(const HUDElement *component);
    static HUDHandle FromTimer(const HUDTimer *timer);
    static HUDHandle FromAction(const HUDAction *action);
    static HUDHandle FromObject(const Object *object);
    static HUDHandle FromUser(const GamePlayer *user);
    bool IsNull() const { return kind == kHUDHandleNone; }
};

// A value handed to HUDAction::PushArgument; the kind given there picks the field.
struct HUDPushValue
{
    bool boolean = false;
    f32 number = 0.0f;
    const char *text = nullptr;
    HUDHandle handle;
};

// Commands of a stream (the script constants hud.kCommandType*); 1 is a view-mode byte that
// does nothing, and 3 is also the meta-event command.
enum HUDCommandType : u8
{
    kHUDCommandCallAction = 2,
    kHUDCommandSendEventToObject = 3,
    kHUDCommandSetVisible = 4,
    kHUDCommandSetActive = 5,
    kHUDCommandSetFocus = 6,
    kHUDCommandSetPosition = 7,
    kHUDCommandSetSize = 8,
    kHUDCommandSetOpacity = 9,
    kHUDCommandInterpolatePosition = 10,
    kHUDCommandInterpolateSize = 11,
    kHUDCommandInterpolateOpacity = 12,
    kHUDCommandSleep = 13,
    kHUDCommandSetCursorVisible = 14,
    kHUDCommandStartTimer = 15,
    kHUDCommandPauseTimer = 16,
    kHUDCommandStopTimer = 17,
    kHUDCommandSetCursorPosition = 18,
    kHUDCommandPlayMovie = 19,
    kHUDCommandPauseMovie = 20,
    kHUDCommandStopMovie = 21,
    kHUDCommandInterpolateProgressValue = 22,
    kHUDCommandSendEventToUser = 23,
    kHUDCommandStopAction = 24,
    kHUDCommandPlaySound = 25,
    kHUDCommandSetBackgroundColor = 26,
    kHUDCommandSetForegroundColor = 27,
    kHUDCommandSetBorderColor = 28,
    kHUDCommandSetLabelText = 29,
    kHUDCommandSetBackgroundImage = 30,
    kHUDCommandInterpolateBackgroundColor = 31,
    kHUDCommandInterpolateForegroundColor = 32,
    kHUDCommandInterpolateBorderColor = 33,
    kHUDCommandSetButtonText = 34,
    kHUDCommandSetEditText = 35,
    kHUDCommandEnterModalMode = 36,
    kHUDCommandLeaveModalMode = 37,
    kHUDCommandSetCheckText = 38,
    kHUDCommandSetCheckState = 39,
    kHUDCommandMatchScreenSpaceCenter = 40,
    kHUDCommandMatchScreenSpaceBottomLeftCorner = 41,
    kHUDCommandMatchScreenSpaceTopLeftCorner = 42,
    kHUDCommandMatchScreenSpaceBottomRightCorner = 43,
    kHUDCommandMatchScreenSpaceTopRightCorner = 44,
    kHUDCommandInterpolateWidth = 45,
    kHUDCommandInterpolateHeight = 46,
    kHUDCommandSetWidth = 47,
    kHUDCommandSetHeight = 48,
    kHUDCommandMatchScreenSpaceWidth = 49,
    kHUDCommandMatchScreenSpaceHeight = 50,
    kHUDCommandCopyEditTextToRegister = 51,
    kHUDCommandCopyTagToRegister = 52,
    kHUDCommandCopyCheckStateToRegister = 53,
    kHUDCommandCopyListItemTextToRegister = 54,
    kHUDCommandCopyListLastSelectedItemToRegister = 55,
    kHUDCommandCopyProgressValueToRegister = 56,
    kHUDCommandCopySliderValueToRegister = 57,
    kHUDCommandSetRotation = 58,
    kHUDCommandInterpolateRotation = 59,
    kHUDCommandSetBackgroundImageUVOffset = 60,
    kHUDCommandSetBackgroundImageUVScale = 61,
    kHUDCommandStopSound = 62,
    kHUDCommandPauseSound = 63,
    kHUDCommandResumeSound = 64,
    kHUDCommandPlaySoundLoop = 65,
    kHUDCommandRotate = 66,
    kHUDCommandRestart = 67,
};

// Easing curves of the interpolation commands (the script constants hud.kInterpolatorType*).
enum HUDInterpolatorType : u8
{
    kHUDInterpolatorLinear = 1,
    kHUDInterpolatorPower2 = 2,
    kHUDInterpolatorPower3 = 3,
    kHUDInterpolatorPower4 = 4,
    kHUDInterpolatorRoot2 = 5,
    kHUDInterpolatorRoot3 = 6,
    kHUDInterpolatorRoot4 = 7,
    // Springs overshoot the target and settle back: Spring1 to Spring6.
    kHUDInterpolatorSpring1 = 8,
    kHUDInterpolatorSpring2 = 9,
    kHUDInterpolatorSpring3 = 10,
    kHUDInterpolatorSpring4 = 11,
    kHUDInterpolatorSpring5 = 12,
    kHUDInterpolatorSpring6 = 13,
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

// The command stream of an action. The bytes of a short stream are kept inside the record,
// next to the read position, timer and owner that every frame reads with them, so a running
// frame of a short action reads one block of memory and not a second one behind a pointer. A
// longer stream moves to the heap, growing by doubling (streams are built a few bytes at a
// time). Operations that may allocate give false when they cannot, with nothing changed.
class HUDActionStream
{
  public:
    // With the action's execution state in front, the record's hot part is 80 bytes: at the
    // 16-byte alignment of the heap it always lies within two cache lines.
    static constexpr u32 kLocalCapacity = 40;

    HUDActionStream() : data(local), size(0), capacity(kLocalCapacity) {}
    ~HUDActionStream() { Empty(true); }
    HUDActionStream(const HUDActionStream &) = delete;
    HUDActionStream &operator=(const HUDActionStream &) = delete;

    u8 *GetData() { return data; }
    const u8 *GetData() const { return data; }
    u32 GetSize() const { return size; }
    u32 GetCapacity() const { return capacity; }
    // Room for `newCapacity` bytes; never shrinks.
    bool Reserve(u32 newCapacity);
    // Appends `length` bytes; with null `bytes` the new bytes are left for the caller to fill.
    bool Append(u32 length, const void *bytes);
    bool AppendU8(u8 value) { return Append(1, &value); }
    // Refused beyond the capacity.
    bool SetSize(u32 newSize);
    // Size 0; `freeMemory` also gives back heap storage, returning to the local bytes.
    void Empty(bool freeMemory);

  private:
    u8 *data;
    u32 size;
    u32 capacity;
    u8 local[kLocalCapacity];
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

    // Building commands (HUDAction_Stream.cpp): BeginCommand, pushes, EndCommand, then
    // CommitCommand. Pushes made while no command is open append nothing, log and give false.
    bool BeginCommand(u8 commandType);
    // Kind 1 boolean, 2 number, 3 string (null allowed), 4 handle; another kind appends nothing
    // and gives true.
    bool PushArgument(u8 kind, const HUDPushValue &value);
    bool PushBooleanArgument(bool value);
    bool PushNumberArgument(f32 value);
    bool PushStringArgument(const char *text);
    bool PushHandleArgument(const HUDHandle &handle);
    bool PushRuntimeArgument(u8 runtimeValue);
    // Appends the end byte even without an open command; false only when the stream could not
    // grow.
    bool EndCommand();
    bool CommitCommand() { return true; }

    // Registers; an index above 3 is ignored.
    void SetRegisterString(u32 index, const char *text);
    void SetRegisterNumber(u32 index, f32 value);

    // Stream readers. Each advances the read position; a byte at or past the stream's end reads
    // as the stream's first byte (0 for an empty stream). The interpreter reads every argument
    // of every command on every frame, so the common cases are inline: an argument whose bytes
    // are all in the stream, a number written as a float and an object written as a handle.
    u8 ReadByte()
    {
        if (readPosition < commandStream.GetSize())
            return commandStream.GetData()[readPosition++];
        return ReadByteOutside();
    }
    u32 ReadUInt32();
    s32 ReadInt32() { return static_cast<s32>(ReadUInt32()); }
    f32 ReadFloat();
    HUDHandle ReadHandle();
    // The text inside the stream, valid while the stream is unchanged; null for a null string,
    // "" for one whose declared bytes run past the end or miss their NUL. The position moves
    // past the declared bytes either way.
    const char *ReadString();
    // One whole argument, tag and value.
    f32 ReadNumberArgument()
    {
        const u8 *bytes = PeekBytes(5);
        if (bytes && bytes[0] == kHUDTagFloat)
        {
            readPosition += 5;
            return LoadFloat(bytes + 1);
        }
        return ReadNumberArgumentOtherwise();
    }
    bool ReadBooleanArgument();
    // "" for a handle argument, null for the tags that hold no text.
    const char *ReadTextArgument();
    // The live object of `kind` the argument names, else null (strings never name one).
    void *ReadObjectArgument(u8 kind)
    {
        const u8 *bytes = PeekBytes(1 + HUDHandle::kSize);
        if (bytes && bytes[0] == kHUDTagHandle)
        {
            readPosition += 1 + HUDHandle::kSize;
            HUDHandle handle;
            handle.kind = bytes[1];
            handle.address = LoadU64(bytes + 2);
            handle.check = LoadU64(bytes + 10);
            return ResolveHandle(handle, kind);
        }
        return ReadObjectArgumentOtherwise(kind);
    }
    HUDElement *ReadComponentArgument()
    {
        return static_cast<HUDElement *>(ReadObjectArgument(kHUDHandleComponent));
    }
    HUDTimer *ReadTimerArgument() { return static_cast<HUDTimer *>(ReadObjectArgument(kHUDHandleTimer)); }
    HUDAction *ReadActionArgument() { return static_cast<HUDAction *>(ReadObjectArgument(kHUDHandleAction)); }
    Object *ReadSceneObjectArgument() { return static_cast<Object *>(ReadObjectArgument(kHUDHandleObject)); }
    GamePlayer *ReadUserArgument() { return static_cast<GamePlayer *>(ReadObjectArgument(kHUDHandleUser)); }
    // Runtime values: each reads the id byte (the tag already consumed) and resolves it.
    f32 ReadRuntimeNumber();
    bool ReadRuntimeBoolean();
    const char *ReadRuntimeString();
    void *ReadRuntimeObject(u8 kind);
    // The HUDArgumentType of the argument at the read position, kHUDCommandEnd at the end byte,
    // none for a tag or runtime id that gives no type; the position is kept.
    u8 PeekArgumentType();
    // The object the reference names when it is live and of `kind` (HUDAction_Handle.cpp):
    // HUD objects of the owner tree, objects of the owner user's game or scene, users of that
    // game. Null otherwise.
    void *ResolveHandle(const HUDHandle &handle, u8 kind) const;

    // Asks for the part of the record a frame reads (execution state, owner, a short stream)
    // ahead of the frame; only a hint, the record is not read.
    void PrefetchFrameState() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const u8 *>(&commandStream) + sizeof(HUDActionStream) - 1);
    }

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
    // Interpreter (HUDAction_Execute*.cpp).
    // Register type boolean; an index above 3 is ignored.
    void SetRegisterBoolean(u32 index, bool value);
    // Fills the next free call argument slot with an object; the address is kept only as the
    // value of the slot, which no runtime value reads back as an object.
    bool AddCallArgumentObject(const void *object);
    // One whole argument as any live object it names (a component, timer or action of the
    // tree, an object or a user of the game); null for anything else.
    void *ReadAnyObjectArgument();

    // What every frame reads comes first: the execution state, the owner and the stream with
    // the bytes of a short one.
    u32 readPosition;
    f32 timer;
    u8 waiting;
    u8 commandOpen;
    u8 paused;

  private:
    u8 callArgumentCount;
    HUDTree *owner;

  public:
    HUDActionStream commandStream;

  private:
    u64 serial;

  public:
    HUDActionArgument registers[kRegisterCount];

  private:
    // The next `count` bytes in place when the stream holds them all, else null; the read
    // position is kept. The readers' fast path: the byte-wise rule for bytes past the end is
    // needed only when this gives null.
    const u8 *PeekBytes(u32 count) const
    {
        return u64(readPosition) + count <= commandStream.GetSize() ? commandStream.GetData() + readPosition
                                                                    : nullptr;
    }
    // Little-endian values of the stream (single loads once compiled and inlined, which the
    // frame loop relies on).
    __attribute__((always_inline)) static u32 LoadU32(const u8 *in)
    {
        return u32(in[0]) | (u32(in[1]) << 8) | (u32(in[2]) << 16) | (u32(in[3]) << 24);
    }
    __attribute__((always_inline)) static u64 LoadU64(const u8 *in)
    {
        return u64(LoadU32(in)) | (u64(LoadU32(in + 4)) << 32);
    }
    // Objects and users: looked up in the owner user's game (ResolveHandle, off its fast path
    // for the tree's own objects, and kept apart from it). `handle` is of one of those kinds.
    void *ResolveGameHandle(const HUDHandle &handle) const;
    __attribute__((always_inline)) static f32 LoadFloat(const u8 *in)
    {
        const u32 bits = LoadU32(in);
        f32 value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // One command of any kind and form from its command byte at `start`, by the general
    // readers; false when the action's frame ends with it.
    bool RunCommand(u32 start, f32 dt);
    // The slow halves of the readers above.
    u8 ReadByteOutside();
    f32 ReadNumberArgumentOtherwise();
    void *ReadObjectArgumentOtherwise(u8 kind);
    bool IsCommandOpenForPush();
    // The slot of a call argument (7 to 10) or register (14 to 17) runtime id; null for others.
    const HUDActionArgument *GetRuntimeSlot(u8 runtimeValue) const;
    // A runtime value by id, its id byte already read.
    f32 RuntimeNumber(u8 id) const;
    bool RuntimeBoolean(u8 id) const;
    const char *RuntimeString(u8 id) const;
    void *RuntimeObject(u8 id, u8 kind) const;
    static bool SetSlot(HUDActionArgument &slot, u8 type, u32 length, const void *bytes);
    bool AddCallArgument(u8 type, u32 length, const void *bytes);

    HUDActionArgument callArguments[kCallArgumentCount];
};
