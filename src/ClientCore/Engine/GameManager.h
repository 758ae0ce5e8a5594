// GameManager: the client's side of the running game: the pending environment document,
// the game's callbacks into the client, save folders and the network bookkeeping.
#pragma once

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class Game;
class GamePlayer;
class HUDAction;
class MessageQueue;
class NetworkManager;
class QMBINConnectionManager;
struct NetworkHost;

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

// One queued script call: its name and the argument texts joined by ",".
struct ScriptCallRequest
{
    String name;
    s16 argCount;
    String args;
};

// The base document is the pending environment: the client engine parses start-up and
// configuration texts into it, the network layer its environment replies; Update applies
// it to the bound game's users and empties it. The game, the network manager and the
// players are borrowed. Main thread only.
class GameManager : public XMLObject
{
  public:
    static constexpr u32 kFirstNetworkUserID = 5;
    // Stands in for the identifier of a game whose file stores none.
    static constexpr u32 kGameIdentifierSalt = 0x203C;
    // The remote-control game, which accepts players of every game.
    static constexpr u32 kRemoteControlGameIdentifier = 0x4E4EAF6A;
    static constexpr const char *kRemoteControlGameName = "VireoRemote";

    GameManager();
    ~GameManager() override;
    GameManager(const GameManager &) = delete;
    GameManager &operator=(const GameManager &) = delete;

    void SetNetworkManager(NetworkManager *manager);
    NetworkManager *GetNetworkManager() const { return network; }

    // Binds the game (null unbinds): its identifier, save folders and the seven callbacks
    // of the client; the game is stopped and started again with them in place.
    void SetGame(Game *game, const String &packURL);
    Game *GetGame() const { return game; }
    // Forgets the bound game without touching it (its callbacks stay): the client engine
    // releases it right after.
    void ClearGame();
    u32 GetGameIdentifier() const { return gameIdentifier; }
    const String &GetGameIdentifierText() const { return gameIdentifierText; }
    // The remote-control game serves players of any game.
    bool AcceptsAnyGame() const;
    const String &GetPackName() const { return packName; }
    const String &GetSaveRoot() const { return saveRoot; }
    const String &GetSaveFolder() const { return saveFolder; }
    u32 GetLastNetworkUserID() const { return lastNetworkUserID; }
    void SetLastNetworkUserID(u32 value) { lastNetworkUserID = value; }
    // How environments are posted to the environment server; other values post nothing.
    enum EnvironmentUploadMode : u32
    {
        kUploadXMLField = 0,
        kUploadFormFields = 1,
    };
    u32 GetEnvironmentUploadMode() const { return environmentUploadMode; }
    void SetEnvironmentUploadMode(u32 value) { environmentUploadMode = value; }

    // Once per client frame, in this order: destroys the next players that left with their
    // link (kPlayersRemovedPerUpdate at most), applies a pending environment document,
    // announces further local users (while authenticated), hands over posted events, runs
    // the queued script and action calls and sends the voice streams.
    void Update();
    void Disconnect(bool restarting);
    // Fetches an environment document into the pending one. A local file ("file://") is
    // read only when the host gave the URL (`fromHost`) or when it lies inside the data
    // directory; an unreadable or refused one is false, so the client goes on without
    // it. A remote URL is true at once (the reply arrives later).
    bool LoadEnvironmentFromURL(const String &url, bool fromHost);

    // The game's callbacks into the client. Environments go to the environment server
    // when the network environment names one with a host, else to local files
    // (save folder/name.qms). Variable names holding '*' select by wildcard. Environment
    // and user file names must be plain file names: one holding '/', '\\', "..", a NUL, a
    // line break or '"', or an empty one, is refused with a warning before anything is
    // read, written or requested.
    //
    // Saves every variable of the player (a player without variables deletes the file).
    bool SaveEnvironment(GamePlayer *player, const String &environmentName);
    // Replaces the player's variables by the stored ones (the single nil "__Dummy__" when
    // the file holds none), each with the status ready; from the server the reply arrives
    // later.
    bool LoadEnvironment(GamePlayer *player, const String &environmentName);
    // Merges the selected variables into the stored environment; each is ready once
    // written, saving while the server has it.
    bool SaveEnvironmentVariable(GamePlayer *player, const String &environmentName,
                                 const String &variableName);
    // The selected variables are loading, then ready when stored or none when not.
    bool LoadEnvironmentVariable(GamePlayer *player, const String &environmentName,
                                 const String &variableName);
    // Uploads the data to the file server, or writes it as save folder/fileName.
    bool WriteUserFile(GamePlayer *player, const String &fileName, Buffer &data);
    void OnPlayerSceneChanged(GamePlayer *player);

    // The local environment file: format byte 2, the body's size (u32) and the body
    // compressed with zlib. An empty body deletes the file: true only when none is left.
    bool WriteEnvironmentFile(const String &environmentName, const Buffer &body);
    // Reads the file, from the save folder or else from the older locations, into the
    // environment cache (replaced only when the file reads whole). Only a file that is not
    // there at all is looked for in the next place: one missing from a folder of this user's
    // or root's. A read that fails otherwise (an input/output error, no descriptor left, no
    // permission, a name that leads through another user's link out of the game's folder, a
    // file missing from another user's folder) is said in the log and on standard error with
    // the path and reason, and the environment is not written for the rest of the run: the
    // game, which then starts without those values, would replace the file. A save of the
    // save folder, read or found missing, is read and written for the rest of the run in the
    // folder the read looked in (held open, whatever its path names since). One found missing
    // is never written or deleted over a file that has appeared at its name since, until the
    // run writes it (and again once the run deleted it): that write fails and says so, and
    // the file stays as it is.
    bool ReadEnvironmentFile(const String &environmentName);
    // The values of the last environment file read, by name.
    const SortedHashTable<String, AIVariable, kMemAI> &GetEnvironmentCache() const
    {
        return environmentCache;
    }

    // Releases the player at `index` of the game's users: a remote player is destroyed; a
    // local one stays and its departure goes to the server, when there is one.
    void ReleasePlayerAt(u32 index);

    // Multiplayer: the network layer reports users joining and leaving, and the ID the
    // server gave the local user. A joining user becomes a remote player (a known remote
    // one only moves to `sceneID`, a known local one is left alone).
    void AddNewGamePlayer(u32 userID, u32 sceneID);
    // Remote players an update adds at most (a few milliseconds of work): a server that announces
    // more at once has the rest of its messages handled over the next updates, in order.
    static constexpr u32 kPlayersAddedPerUpdate = 512;
    // False once this update (since the last Update) has added kPlayersAddedPerUpdate
    // players: the network layer then leaves its remaining messages for the next update.
    bool MayAddPlayers() const { return playersAddedThisUpdate < kPlayersAddedPerUpdate; }
    // A remote player is destroyed; a local one's departure goes out on its connection.
    void RemoveGamePlayer(u32 userID);
    // The users of a link that went, its last user first: each remote player leaves the
    // game at once (Game::DestroyPlayersLater, in one walk of the table for those that stand
    // in it in their link's order; Game::DestroyPlayerLater for the others, from the last of
    // the table to the first: no longer found, counted, listed, messaged or announced) and is
    // destroyed by a later Update, kPlayersRemovedPerUpdate an update; a local one's
    // departure goes out as RemoveGamePlayer sends it. A link of 20,000 users leaves in one
    // update and its players are destroyed over the next 20.
    void RemoveGamePlayers(const Array<u32> &linkUserIDs);
    // Players that left with their link and an update destroys at most.
    static constexpr u32 kPlayersRemovedPerUpdate = 1024;
    // Drops the old ID's connection entries; with a different ID renames the user and
    // starts the save folder again from its root.
    void ChangeLocalUserID(u32 oldID, u32 newID);
    // Gives each local player other than the default one, that has no connection entry
    // yet, an empty one and announces it to the server.
    void AnnounceLocalUsers();
    // Sends each local player's recorded microphone data to the users of its diffusion
    // list as one stream frame.
    void SendPlayerStreams();

    // Host calls into the game. Posted events wait in one of two buffers until a flush
    // hands a buffer to the bound game's message queue (one buffer a call).
    static constexpr u32 kMaxHandlerArguments = 64;
    // Writes a user event record for `userID`'s AI model `model` and its handler; numbers,
    // strings and booleans are passed, other values left out. False, with a warning, when
    // the record would not fit its 16-bit size or more than 254 values would be passed.
    bool PostUserEvent(u32 userID, const char *model, const char *handler, u8 argCount,
                       const QelX::AIVariable *args);
    void FlushPostedEvents();
    u32 GetPostedEventBytes() const { return postedEventsA.GetSize() + postedEventsB.GetSize(); }
    // A native handler for model + handler; false when that pair already has one.
    bool AddMessageHandler(const char *model, const char *handler, MessageHandlerCallback function,
                           void *user);
    void RemoveMessageHandler(const char *model, const char *handler);
    // The message queue's record hook. While authenticated, a user event for a remote user
    // with a connection goes to that user and is consumed (1); a scene event goes to the
    // scene's users through the server and is also delivered here. Otherwise the native
    // handler of a user event, if any, is called, and the record goes on to the AI (0).
    // `record` is the record's position in the queue's records.
    int OnQueuedMessage(MessageQueue *queue, u32 record);
    // Queues a HUD action call with the first min(argCount, 4) texts; false for an empty
    // name. A queue that cannot grow drops the call and still answers true.
    bool QueueAction(const char *name, u32 argCount, const char *const args[4]);
    u32 GetQueuedActionCount() const { return actionCalls.count; }
    const ActionCallRequest &GetQueuedAction(u32 index) const { return actionCalls.items[index]; }
    // Runs the action calls queued before it starts on the default user's HUD actions, each
    // with its arguments; calls queued meanwhile (by a callback or an action) wait for the
    // next frame. A call for a running action waits, and holds back those behind it, until
    // the action ends. False without a game.
    bool ProcessActionCalls();
    // Queues a script call whose arguments are one text split at ","; false for an empty
    // name.
    bool QueueScriptCall(const String &name, u16 argCount, const String &args);
    u32 GetQueuedScriptCallCount() const { return scriptCalls.count; }
    // As ProcessActionCalls; a call of more than four arguments is dropped.
    bool ProcessScriptCalls();

  private:
    // The path of `name` in the save folder (created first), with the extension when one
    // is given; false, with a warning, for a refused name or without a save folder.
    bool GetSavePath(const String &name, const char *extension, String &path);
    // Keeps the save at `savePath` from being written for the rest of the run: the file at
    // `readPath` (it, or an older location's file) could not be read, for `reason`.
    void KeepSaveUnread(const String &savePath, const String &readPath, const String &reason);
    // A save of the save folder that the run has read, or found missing (ReadEnvironmentFile):
    // every later read and write of it in the run goes to its folder, held.
    struct HeldSave
    {
        String path;
        // Its folder (an index into heldSaveFolders) and its name there; kNoIndex while there
        // is none (the read found a folder on the way missing): the folder is then reached
        // (made) and held at the next write.
        u32 folder;
        String name;
        // The file at the name, if any, is one the run read or wrote there: a write may replace
        // it. Until then (a save found missing, or deleted by the run) a file that appears
        // there is never replaced or deleted.
        u8 known;
    };
    // The run's record of the save at `path`, or null.
    HeldSave *FindHeldSave(const String &path);
    // Records what a read of the save at `path` (`name` in its folder) found in `folder`
    // (empty when it found no folder): a file (`known`) or none. The folder is held from now
    // on; false when memory runs out.
    bool HoldSave(const String &path, const String &name, FilePlace &&folder, bool known);
    // Gives the save the folder, held (one descriptor for the saves of a folder); false when
    // memory runs out.
    bool HoldSaveFolder(HeldSave &save, FilePlace &&folder);
    // The save's place in its folder, reached (made) and held first when it has none yet:
    // false with errno, or with the reason in `refusal`.
    bool ReachHeldSave(HeldSave &save, FilePlace &place, String &refusal);
    // The save folder's file at `path` (`fileName` there), read whole into `file`: false when
    // it is not, `missing` saying that nothing is there, else `reason` why it could not be
    // read. The save is held from then on (HeldSave); one held is read in its folder.
    bool ReadSaveFolderFile(const String &path, const String &fileName, Buffer &file, bool &missing,
                            String &reason);
    // WriteEnvironmentFile's delete of a save without variables: true when nothing is left.
    bool DeleteEnvironmentFile(const String &path);
    void ClearEnvironmentCache();
    // Copies the cached values (all, or those `filter` selects) into the player, ready.
    void CopyCachedValues(GamePlayer *player, const String *filter);
    // The network environment's environment-server record (synchronised first), null when
    // there is none.
    NetworkHost *FindEnvironmentServer();
    // Posts the player's variables (all, or those `filter` selects) in the upload mode.
    bool PostEnvironment(GamePlayer *player, const String &environmentName, const String *filter);
    // Asks the server for the environment (or one variable); the reply arrives later.
    bool RequestEnvironment(GamePlayer *player, const String &environmentName, const String *variableName);
    // The HTTP client with its post data emptied, null (with a warning) without one.
    HTTPConnectionManager *StartEnvironmentPost();
    // Posts the fields to the environment server unless one could not be added.
    bool FinishEnvironmentPost(HTTPConnectionManager *http, bool added, HTTPDataCallback onReply);

    void InstallGameCallbacks(Game *target, bool install);
    void ReleasePlayers();
    // The multiplayer connections, null without a network manager.
    QMBINConnectionManager *GetConnections() const;
    // Sends the queued record on when it is addressed elsewhere; true when it was consumed.
    bool ForwardQueuedMessage(MessageQueue *queue, u32 at);
    void CallMessageHandler(MessageQueue *queue, u32 at);
    // The default user's HUD action of that name, ready to take call arguments: false, with
    // the call to be dropped, when there is none; `held` when it runs and the call waits.
    bool FindCallableAction(const String &name, HUDAction *&action, bool &held);

    Buffer outgoingFrame;
    Buffer streamBuffer;
    NetworkManager *network;
    Game *game;
    u32 gameIdentifier;
    u32 lastNetworkUserID;
    u32 environmentUploadMode;
    SortedHashTable<String, AIVariable, kMemAI> environmentCache;
    String saveRoot;
    String saveFolder;
    String gameIdentifierText;
    String packName;
    u8 saveFolderCreated;
    // Paths of the environment files that were there but could not be read in this run.
    Array<String> unreadSaves;
    // The saves of the save folder read or found missing in this run, and their folders.
    Array<HeldSave> heldSaves;
    Array<FilePlace> heldSaveFolders;
    Array<ScriptCallRequest> scriptCalls;
    Array<ActionCallRequest> actionCalls;
    SortedHashTable<String, MessageHandlerCallback> messageHandlers;
    SortedHashTable<String, void *> messageHandlerUsers;
    Buffer eventArguments;
    Buffer postedEventsA;
    Buffer postedEventsB;
    u8 postedEventSelector;
    u32 playersAddedThisUpdate;
};
