// GameManager: the client's side of the running game (players, environments, queued calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class Game;
class MessageQueue;
class NetworkManager;

// A host function called with the arguments of every user event that reaches its AI model
// handler; the argument texts live only during the call.
typedef void (*MessageHandlerCallback)(u8 argCount, QelX::AIVariable *args, void *user);

// One queued HUD action call from the host: its name and up to four argument texts.
struct ActionCallRequest
{
    String name;
    u32 argCount;
    String args[4];
};

class GameManager
{
  public:
    GameManager();
    ~GameManager();
    GameManager(const GameManager &) = delete;
    GameManager &operator=(const GameManager &) = delete;

    void SetNetworkManager(NetworkManager *manager);
    NetworkManager *GetNetworkManager() const { return network; }
    // Binds the game (null unbinds) with its identifier.
    void SetGame(Game *game, const String &identifier);
    Game *GetGame() const { return game; }
    void Disconnect(bool restarting);
    void Update();

    // Host calls into the game. Posted events wait in one of two buffers until a flush
    // hands a buffer to the bound game's message queue (one buffer a call).
    static constexpr u32 kMaxHandlerArguments = 64;
    // Writes a user event record for `userID`'s AI model `model` and its handler; numbers,
    // strings and booleans are passed, other values left out. False when the record would
    // not fit its 16-bit size.
    bool PostUserEvent(u32 userID, const char *model, const char *handler, u8 argCount,
                       const QelX::AIVariable *args);
    void FlushPostedEvents();
    u32 GetPostedEventBytes() const { return postedEventsA.GetSize() + postedEventsB.GetSize(); }
    // A native handler for model + handler; false when that pair already has one.
    bool AddMessageHandler(const char *model, const char *handler, MessageHandlerCallback function, void *user);
    void RemoveMessageHandler(const char *model, const char *handler);
    // The message queue's record hook: calls the native handler of a user event, if any.
    // The record is never consumed, so the AI handlers still receive it.
    int OnQueuedMessage(MessageQueue *queue);
    // Queues a HUD action call with the first min(argCount, 4) texts; false for an empty
    // name. A queue that cannot grow drops the call and still answers true.
    bool QueueAction(const char *name, u32 argCount, const char *const args[4]);
    u32 GetQueuedActionCount() const { return actionCalls.count; }
    const ActionCallRequest &GetQueuedAction(u32 index) const { return actionCalls.items[index]; }

  private:
    NetworkManager *network;
    Game *game;
    String gameIdentifier;
    Array<ActionCallRequest> actionCalls;
    SortedHashTable<String, MessageHandlerCallback> messageHandlers;
    SortedHashTable<String, void *> messageHandlerUsers;
    QelX::AIVariable handlerArguments[kMaxHandlerArguments];
    Buffer eventArguments;
    Buffer postedEventsA;
    Buffer postedEventsB;
    u8 postedEventSelector;
};
