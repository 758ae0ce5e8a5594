// Game: the path and directory of the application pack the game came from, and the text
// that identifies the game.
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/MD5.h"

void Game::SetPackPath(const String &path)
{
    // A host path: only '/' parts its folders, a '\\' is a character of a name.
    packPath.Assign(path);
    const s32 slash = packPath.FindLast("/", 0, String::kEndOfText, true, false);
    if (slash < 0)
        packDirectory.AssignText("./");
    else
        packDirectory = String::Left(packPath, static_cast<u32>(slash) + 1);
}

String Game::GetUniqueIdentifier() const
{
    // The salt keeps the text from being the digest of the bare identifier. "%#.8x" writes
    // "0x" and eight digits, or the eight zeros alone for 0.
    String text;
    text.Format("%s%#.8x", "@Wn4#", identifier);
    return MD5::ComputeHexDigest(text);
}
