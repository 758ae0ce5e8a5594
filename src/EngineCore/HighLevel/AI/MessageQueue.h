// MessageQueue: a game's queue of AI messages (events, state changes and variable sets)
// between scripts, immediate and delayed, flushed into the model instances once per frame.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

class AIController;
class AIModelInstance;
class AIVariable;
class Object;

// Records, as they sit in the buffers (little-endian): u16 size of the rest, u8 kind, the
// target (kinds 0 to 15: u32 scene ID of the object's scene or 0, then u32 object ID; kinds
// with bit 0x10: u32 user ID; kind 34: u32 scene ID; other kinds: a u32 value), the AI model
// name (u32 length counting the NUL, 0 for none, then the characters and the NUL), u8
// argument count and the tagged arguments, the handler, state or variable name first. A
// delayed record is an f32 of seconds left followed by a record. No record holds an address
// of this process: an object argument is a 32-bit token of this queue (0 for nil).
class MessageQueue
{
  public:
    enum Kind : u8
    {
        kKindObjectEvent = 1,
        kKindObjectStateChange = 2,
        kKindObjectVariableSet = 4,
        kKindUserEvent = 17,
        kKindUserStateChange = 18,
        kKindUserVariableSet = 20,
        kKindSceneEvent = 34,
    };
    enum Tag : u8
    {
        kTagBoolean = 1,
        kTagS8 = 2,
        kTagU8 = 3,
        kTagS16 = 4,
        kTagU16 = 5,
        kTagS32 = 6,
        kTagU32 = 7,
        kTagNumber = 8,
        kTagString = 9,
        kTagObject = 10,
    };
    // Sees every record before it is delivered, at `record` in GetRecords(); a non-zero
    // answer means it took the record, which then reaches no handler. The read position is
    // already past the record, so that what the hook sends or flushes comes behind it.
    typedef int (*Hook)(MessageQueue *queue, u32 record, void *userData);

    static constexpr u32 kDefaultMaxNewMessagesPerFlush = 512;
    static constexpr u32 kMaxArguments = 255;
    // Flushes nest at most this deep, each level with its own arguments and name.
    static constexpr u32 kFlushLevels = 8;
    // A level's name buffer: names of up to 254 characters and the NUL.
    static constexpr u32 kNameBufferSize = 255;

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    // Empties both queues and the message under construction; the flush flag is cleared.
    void Clear();

    // Arguments of the message under construction, in order: an event's handler name or a
    // state's name first. The 256th and later are dropped with a warning.
    bool PushBooleanArgument(bool value);
    bool PushNumberArgument(f32 value);
    // A null text is stored with length 0.
    bool PushStringArgument(const char *text);
    // The object's token, 0 for null.
    bool PushObjectArgument(Object *object);
    // Closes the message under construction into the immediate queue (right after the record
    // being delivered when a flush runs with prioritize set, in send order). The target is an
    // Object for kinds 0 to 15, a GamePlayer for kinds with bit 0x10 and a Scene for kind 34;
    // for other kinds its value is stored as given. False for a null model name or a record
    // longer than its u16 size can say (with a warning); the arguments are reset either way.
    bool SendMessage(const void *target, const char *modelName, u32 kind);
    // The same into the delayed queue, after `delay` seconds: before the first record due
    // later, after those due at the same time.
    bool PostMessage(const void *target, const char *modelName, u32 kind, f32 delay);

    // Takes `elapsed` seconds off every delayed record; those below 0 move to the immediate
    // queue in order. Always true.
    bool AdvanceDelayed(f32 elapsed);
    // Delivers the immediate records to their instances: as many records as were queued
    // when the outermost flush started and at most the per-flush limit more, counted once
    // for a flush and all the flushes its handlers run, so that it always ends. False when
    // nested too deep.
    bool Flush();

    // Records from outside this process (network peers, the host's posted events) enter
    // here: each is checked against the bytes given and refused with a warning when it is
    // malformed; object tokens in them become 0, since they name nothing here. Returns the
    // number of records appended to the immediate queue.
    u32 AppendOutsideRecords(const u8 *bytes, u32 size);

    void SetMaxNewMessagesPerFlush(u32 count) { maxNewMessagesPerFlush = count; }
    u32 GetMaxNewMessagesPerFlush() const { return maxNewMessagesPerFlush; }
    void SetPrioritizeNewMessages(bool prioritize);
    bool GetPrioritizeNewMessages() const { return (queueFlags & kFlagPrioritize) != 0; }
    // Installs the hook, or with nulls removes it.
    void SetHook(Hook function, void *userData);

    // A paused scene parks the object messages (events, state changes, variable sets): they
    // leave both queues for `out`, emptied first, each as its f32 time left (0 for the
    // immediate ones) and its record. False, with nothing moved, while a flush runs.
    bool ExtractObjectMessages(Buffer &out);
    // Each parked {time left, record} goes into the delayed queue as a post would; then
    // `parked` is emptied.
    void PostRecords(Buffer &parked);
    // Retargets the queued user messages (kinds with bit 0x10) and kind-34 records of the
    // old ID to the new one, in both queues.
    void ReplaceUserID(u32 oldID, u32 newID);
    // Queued messages aimed at the object lose their target, in both queues, and its token
    // reads as nil from now on.
    void OnObjectDestroyed(Object *object);

    // For the hook: the immediate records.
    Buffer &GetRecords() { return immediate; }
    u32 GetDelayedMessageCount() const { return delayedCount; }
    bool IsFlushing() const { return (queueFlags & kFlagFlushing) != 0; }
    // The object a token names, null for 0, an unknown token or a forgotten object.
    Object *FindTokenObject(u32 token) const;

  private:
    enum QueueFlags : u8
    {
        kFlagFlushing = 1,
        kFlagPrioritize = 2,
    };

    // Bytes of the record head (size word to argument count) for the message under
    // construction, and the model name's length with its NUL; 0, with a warning, when the
    // record would not fit its size word.
    u32 MeasureHeader(const char *modelName, u32 kind, u32 &nameLength) const;
    // Writes that head, `headSize` bytes, at `out`.
    void WriteHeader(u8 *out, u32 headSize, const void *target, const char *modelName, u32 nameLength,
                     u32 kind) const;
    void ResetArguments();
    // Appends one argument of two parts; at 255 arguments it is dropped with a warning.
    bool PushArgument(u32 headLength, const void *head, u32 tailLength, const void *tail);
    // Inserts the delayed record (delay, then `head` and `rest`) at its place; false when the
    // delayed buffer cannot grow.
    bool InsertDelayed(f32 delay, u32 headSize, const u8 *head, u32 restSize, const u8 *rest);
    // Delivers the record at `at` with the level's name and argument buffers; the read
    // position is already past it.
    void DeliverRecord(u32 level, u32 at);
    // The whole records of the immediate queue.
    u32 CountImmediateRecords() const;
    AIModelInstance *FindObjectInstance(u32 sceneID, u32 objectID, const char *name, u32 nameLength) const;
    AIModelInstance *FindUserInstance(u32 userID, const char *name, u32 nameLength) const;
    static AIModelInstance *FindInstance(AIController *controller, const char *name, u32 nameLength);
    u32 GetObjectToken(Object *object);

    Buffer immediate;
    u32 readOffset;
    Buffer delayed;
    u32 delayedCount;
    Buffer argumentBytes;
    Buffer headerBytes;
    u32 maxNewMessagesPerFlush;
    // kFlushLevels × kMaxArguments values, one row per nesting level.
    AIVariable *flushArguments;
    char flushNames[kFlushLevels][kNameBufferSize];
    f32 maxDelay;
    u8 argumentCount;
    u8 queueFlags;
    s16 depth;
    u32 insertOffset;
    // Records the running outermost flush may still deliver, nested flushes included.
    u64 deliveriesLeft;
    // Whether the running outermost flush has logged reaching its limit.
    bool limitReported;
    Hook hook;
    void *hookUserData;
    // Object tokens: each names the scene ID (high word) and object ID (low word) of an
    // object passed as an argument. Tokens are never reused, so a record's token names
    // its object for as long as the record exists, wherever it is kept.
    SortedHashTable<u32, u64, kMemMessages> tokenObjects;
    SortedHashTable<u64, u32, kMemMessages> objectTokens;
    u32 lastToken;
};
