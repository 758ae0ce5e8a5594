// The script package "application": what its files share (the current game and user, names
// read from arguments, the game's scene entries) and the records of each family, which the
// package object joins in their fixed order.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIVariable;
class Game;
class GamePlayer;
class Scene;
class String;
struct AIFunctionRecord;
struct lua_State;

namespace AIScriptAPI
{
namespace Application
{
// The kernel's current game, null without one; its default local user, null without one.
Game *CurrentGame();
GamePlayer *CurrentUser();
// The string argument (a number as its text) with all its bytes; false, leaving `out`
// empty, when the argument is no string.
bool GetNameArgument(lua_State *L, int index, String &out);
// The game's scene entry of that name: a name with "/" joins the game's scene table first
// (optional, added at run time); any other name must be referenced by the game already.
// Null when the game holds no entry of that name.
Scene *FindSceneEntry(Game *game, const String &name);
// Schedules the release of the user's scene and moves the user into `scene` when it loads;
// false, leaving the user without a scene, when there is none or it does not load. The
// application and user packages change scenes through this.
bool MoveUserToScene(Game *game, GamePlayer *user, Scene *scene);
// Starts the user's preloading of `scene` with the string items of the table handle at
// `modelsIndex` (each once, in order) as further models and, when an argument follows it
// and is above 1, its whole part (at most 255) as the files a frame, else 1. What the
// user's preloading answers.
bool StartUserScenePreloading(lua_State *L, GamePlayer *user, Scene *scene, int modelsIndex);
// Stores a number, string (all its bytes) or boolean argument into an environment
// variable; false, changing nothing, for any other value.
bool StoreEnvironmentValue(lua_State *L, int index, AIVariable &variable);

// The records of the game, users, options, resources and movies; of the current user's
// scene, cameras, viewport and AI; of the current user's environment.
extern const AIFunctionRecord kGameFunctions[];
extern const u32 kGameFunctionCount;
extern const AIFunctionRecord kUserFunctions[];
extern const u32 kUserFunctionCount;
extern const AIFunctionRecord kEnvironmentFunctions[];
extern const u32 kEnvironmentFunctionCount;
template <u32 N> constexpr u32 CountOf(const AIFunctionRecord (&)[N])
{
    return N;
}
} // namespace Application
} // namespace AIScriptAPI
