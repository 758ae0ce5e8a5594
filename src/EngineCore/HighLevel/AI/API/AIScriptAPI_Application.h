// The script package "application": what its files share (the current game and user, names
// read from arguments, the game's scene entries) and the records of each family, which the
// package object joins in their fixed order.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"

class AIModelInstance;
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
// false, leaving the user without a scene, when there is none or it does not load. When the
// move succeeds, `streamingFolder` is given, the scene has a terrain and the folder is a
// safe relative path (no "..", not absolute), the folder becomes the terrain's data folder.
// The application and user packages, scripts and plug-ins alike, change scenes through this.
bool MoveUserToScene(Game *game, GamePlayer *user, Scene *scene, const String *streamingFolder = nullptr);
// Starts the user's preloading of `scene` with the string items of the table handle at
// `modelsIndex` (each once, in order) as further models and, when an argument follows it
// and is above 1, its whole part (at most 255) as the files a frame, else 1. What the
// user's preloading answers.
bool StartUserScenePreloading(lua_State *L, GamePlayer *user, Scene *scene, int modelsIndex);
// The same with the string items of `items` as further models (each once, in order) and
// `filesPerFrame` files a frame; the native callbacks start preloading through this.
bool StartUserScenePreloading(GamePlayer *user, Scene *scene, const AIVariable *items, u32 itemCount,
                              u32 filesPerFrame);
// The texts of the string items of `items`, each once, in the order each first appears, into
// `models` (emptied first); other items are left out. The items are sorted once by text, so
// the work grows as n log n with their number. False, with `models` empty, when memory for
// the sort runs out.
bool CollectPreloadModels(const AIVariable *items, u32 itemCount, Array<String> &models);
// The preloading that plug-ins start by scene name: false when the game holds no scene of
// that name or the preloading does not start; true, starting nothing, for the user's own
// scene; otherwise the start as above, logged on the scripting channel with `logFormat`
// and the name.
bool PreloadUserSceneByName(Game *game, GamePlayer *user, const String &name, const AIVariable *items,
                            u32 itemCount, u32 filesPerFrame, const char *logFormat);
// The files a frame a preloading number asks for: 1 unless it is above 1, else its whole
// part, at most 255.
u32 GetPreloadFilesPerFrame(f32 number);
// The option `id` as a number: the word's f32 bits for the float options, a signed integer
// for the network streams, an unsigned integer for the others; 0 for an id past the table.
f32 GetOptionNumber(const Game &game, u32 id);
// Stores a number into the option `id` by the same rule and applies it; an id past the
// table stores nothing.
void SetOptionNumber(Game &game, u32 id, f32 number);
// The game's pack folder as the host names it, without its final '/' (a '\\' is a character
// of a name).
String GetPackDirectoryText(const Game &game);
// The current user's viewport in pixels as the user sees it (a quarter turn of the output
// swaps its sides), 0 without a current user or an output surface; its aspect ratio, 1
// then.
f32 GetCurrentUserViewportWidth();
f32 GetCurrentUserViewportHeight();
f32 GetCurrentUserViewportAspectRatio();
// Game::SaveScreenshot of the current user's view, the width and height exchanged when the
// output is turned by a quarter.
bool SaveCurrentUserView(Game &game, const String &name, bool toTexture, u16 width, u16 height);
// Destroys a local user other than the current one, and not the user whose AI runs this
// call (that would free the running instance under it); anything else changes nothing.
void DestroyLocalUser(Game *game, GamePlayer *user);
// The current user's first instance of the model whose resource name is those `length`
// bytes; null without a game, a user or such an instance.
AIModelInstance *FindCurrentUserInstance(const char *modelName, u32 length);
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
