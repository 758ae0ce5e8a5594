// MessageQueue: a game's queue of AI events and state changes, immediate and delayed.
#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"

class Object;

// Records, as they sit in the record buffer (little-endian): u16 size of the rest, u8 kind,
// u32 target (a user ID for user messages, an object ID for object messages), the AI model
// name (u32 length counting the NUL, the characters, the NUL), u8 number of tagged
// arguments (the handler or state name first, as a string) and the tagged arguments.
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
        kKindSceneEvent = 34,
    };
    enum Tag : u8
    {
        kTagBoolean = 1,
        kTagNumber = 8,
        kTagString = 9,
        kTagObject = 10,
    };
    // Sees every record at the read position before it is delivered; a non-zero answer
    // means it consumed the record and moved the read position past it.
    typedef int (*RecordHook)(MessageQueue *queue, void *user);

    static constexpr u32 kDefaultMaxMessagesPerFrame = 512;

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    // Drops both queues and the message being built, and resets the flush state.
    void Clear();

    // Arguments of the message being built, in order; the handler name comes first.
    bool PushStringArgument(const char *text);
    bool PushNumberArgument(f32 value);
    bool PushBooleanArgument(bool value);
    // Four bytes naming the object: for now its ID, 0 for none.
    bool PushObjectArgument(Object *object);
    // Queues the built message now, or after `delay` seconds.
    bool SendMessage(u32 target, const char *modelName, u32 kind);
    bool PostMessage(u32 target, const char *modelName, u32 kind, f32 delay);

    // Delayed messages whose time falls below 0 move to the immediate queue.
    void AdvanceDelayedMessages(f32 dt);
    // Hands at most the per-frame cap of immediate records to the hook and to delivery.
    void Flush();

    // Retargets the queued user messages (kinds with bit 0x10) and scene messages of the old
    // user ID to the new one, in both queues.
    void ReplaceUserID(u32 oldID, u32 newID);
    // Queued object messages aimed at the object lose their target, in both queues, so
    // that the flush skips them.
    void OnObjectDestroyed(Object *object);

    // A paused scene parks the object messages (events, state changes, variable sets): they
    // leave both queues for `out`, emptied first, each as its f32 time left (0 for the
    // immediate ones) and its record. False, with nothing moved, while a flush runs.
    bool ExtractObjectMessages(Buffer &out);
    // Each parked {time left, record} goes into the delayed queue before the first record
    // due later (after those due at the same time); then `parked` is emptied.
    void PostRecords(Buffer &parked);

    void SetRecordHook(RecordHook hook, void *user);
    void SetMaxMessagesPerFrame(u32 count) { maxMessagesPerFrame = count; }
    u32 GetMaxMessagesPerFrame() const { return maxMessagesPerFrame; }
    void SetPrioritizeBounces(bool prioritize) { prioritizeBounces = prioritize; }
    bool GetPrioritizeBounces() const { return prioritizeBounces; }

    Buffer &GetRecords() { return records; }
    u32 GetReadPosition() const { return readPosition; }
    void SetReadPosition(u32 position) { readPosition = position; }
    // Size of the record at the read position, 0 when none is left.
    u32 GetRecordSizeAtReadPosition() const;
    u32 GetDelayedMessageCount() const { return delayedCount; }

  private:
    bool BuildRecord(Buffer &out, u32 target, const char *modelName, u32 kind);
    // Calls `visit` with the kind byte and the target word of every record of a queue;
    // delayed records sit behind their f32 of time left.
    template <typename Visit> static void VisitRecords(Buffer &buffer, u32 start, u32 lead, Visit visit);

    // Immediate records; the first member, as the record hook's users expect.
    Buffer records;
    u32 readPosition;
    // Delayed records, each behind an f32 of the time left.
    Buffer delayed;
    u32 delayedCount;
    Buffer arguments;
    u32 argumentCount;
    u32 maxMessagesPerFrame;
    bool prioritizeBounces;
    bool flushing;
    RecordHook recordHook;
    void *recordHookUser;
};
