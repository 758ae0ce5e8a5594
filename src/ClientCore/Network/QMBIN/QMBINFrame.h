// QMBINFrame: the frame format of the multiplayer protocol, its writer and the search for
// frames in a received byte stream.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Buffer;

// Frame (little-endian): 4-byte magic, u8 letter, u32 payload length L, u32 id1, u32 id2,
// then L payload bytes.
namespace QMBINFrame
{
constexpr u32 kHeaderSize = 17;
constexpr u32 kMagicSize = 4;
constexpr u8 kLetterSystem = 'S';
constexpr u8 kLetterRequest = 'T';
constexpr u8 kLetterRelay = 'Y';
constexpr u8 kLetterStream = 'N';
constexpr u8 kLetterMessage = 'M';
constexpr u8 kLetterSceneMessage = 'B';
constexpr u8 kLetterBroadcast = 'C';
// The magic of a player's frames, and of a kernel without the client flag.
constexpr const char *kClientMagic = "SMN3";
constexpr const char *kServerMagic = "SMS3";
// The kinds of system messages ('S', 'T' and 'Y' frames: id1 the user the message is
// about, id2 the kind).
enum SystemKind : u32
{
    kUserAnnounce = 1,
    kUserLeave = 2,
    kGameJoin = 4,
    kSceneJoin = 16,
    kSceneLeave = 32,
    kDiffusionList = 64,
    kHello = 256,
    kHelloAnswer = 512,
    kGameMismatch = 1024,
    kCreateConnection = 4096,
    kCreateUser = 16384,
};
// The byte before a user ID given by a server in kinds 4, 4096 and 16384.
constexpr u8 kGivenUserMark = 'U';
// The only session of a player's own server.
constexpr const char *kDefaultSession = "Default";
// The id that stands for the game's default user (0 without a game).
constexpr u32 kDefaultUser = 0xFFFFFFFFu;
// Whether an id received as a user's names one: kDefaultUser stands for its writer's own
// user, and a writer never sends it as such; the game reads it as a request for a fresh ID.
constexpr bool IsUserID(u32 id)
{
    return id != kDefaultUser;
}

// The longest payload accepted from a peer. A message record is at most 65,537 bytes and a
// voice block far less: a longer frame is a broken or hostile peer, never buffered.
constexpr u32 kMaxPayload = 1024 * 1024;

// One frame's header, where it begins and where it ends in the bytes searched.
struct Header
{
    u8 letter;
    u32 length;
    u32 id1;
    u32 id2;
    u32 start;
    u32 end;
};

enum FindResult : u32
{
    // A whole frame: `header` describes it.
    kFound,
    // A frame begins at header.start but has not fully arrived.
    kIncomplete,
    // No magic from the position on.
    kNoFrame,
    // A frame announces a payload longer than kMaxPayload: the stream cannot be trusted.
    kTooLong,
};

// Appends a frame's header (the 4-character magic, the letter, the payload length and both
// ids), then the payload when given; false, with `out` cut back, when it cannot grow.
bool AppendFrame(Buffer &out, const char *magic, u8 letter, u32 id1, u32 id2, u32 length,
                 const void *payload = nullptr);

// The next frame at or after `position`: the earliest "SMN3" or "SMS3", whatever the
// reader's own magic; the bytes before it are skipped.
FindResult FindFrame(const u8 *bytes, u32 size, u32 position, Header &header);

// Calls `handle` for each whole frame from the start of the bytes, in order. Answers the
// offset up to which the bytes are consumed (the end of the last whole frame, with the
// garbage before it; with no frame at all, everything but a tail that may begin a
// magic): the rest stays for the next bytes. `tooLong` is set when a frame was refused
// for its length; the search stops there.
typedef void (*FrameHandler)(const u8 *bytes, const Header &header, void *user);
u32 ReadFrames(const u8 *bytes, u32 size, FrameHandler handle, void *user, bool &tooLong);
} // namespace QMBINFrame
