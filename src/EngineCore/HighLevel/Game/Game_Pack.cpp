// Game: the path and directory of the application pack the game came from.
#include "EngineCore/HighLevel/Game/Game.h"

void Game::SetPackPath(const String &path)
{
    packPath.Assign(path);
    packPath.ReplaceChar('\\', '/');
    const s32 slash = packPath.FindLast("/", 0, 0xFFFFFFFFu, true, false);
    if (slash < 0)
        packDirectory.AssignText("./");
    else
        packDirectory = String::Left(packPath, static_cast<u32>(slash) + 1);
}
