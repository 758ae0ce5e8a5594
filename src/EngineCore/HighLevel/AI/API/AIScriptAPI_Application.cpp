// The script package "application": the package object with its records and constants, and
// the functions on the game as a whole: its name and identifier, quitting and restarting,
// the options, frame timing, users, native plug-ins, model and resource residency and the
// overlay movie. The current user's scene, view and AI, and its environment, live in the
// files named after this one.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

using namespace AIScriptAPI;

// Asked anew on each call rather than kept, so a script never works on a game that has since been
// replaced. The result can be null, and the script functions below that need a game test it before
// use and fall back to a neutral result.
Game *AIScriptAPI::Application::CurrentGame()
{
    return GameContext::Get().GetCurrentGame();
}

// Null covers two cases, no game and a game without a current player, so callers need just one
// test.
GamePlayer *AIScriptAPI::Application::CurrentUser()
{
    Game *game = CurrentGame();
    return game ? game->GetCurrentPlayer() : nullptr;
}

bool AIScriptAPI::Application::GetNameArgument(lua_State *L, int index, String &out)
{
    // Emptied before the argument is looked at, so a failed read cannot leave text from an earlier
    // use in `out`.
    out.Clear();
    const char *text = GetStringArgument(L, index);
    if (!text)
        return false;
    // The length comes from Lua, not from a search for the final zero, so a string with zero bytes
    // inside is kept whole.
    out.AppendBytes(u32(lua_strlen(L, index)), text);
    return true;
}

// Needs a game, since the pointer is used without a test. The result of adding the reference is
// not looked at: the lookup that follows decides alone whether there is an entry.
Scene *AIScriptAPI::Application::FindSceneEntry(Game *game, const String &name)
{
    // The adding has to come before the lookup, or a name with a slash would not be found on its
    // first use. "Pack/Level" is added and then looked up, while "Level" goes straight to the
    // lookup.
    if (std::memchr(name.GetBuffer(), '/', name.GetCharCount()))
        game->AddSceneReference(name, Game::kSceneReferenceOptional | Game::kSceneReferenceRuntime);
    // Scenes are looked up by the CRC32 of the name's exact bytes, so a difference in a single
    // character gives another key.
    return game->FindScene(CRC32::Compute(name.GetCharCount(), name.GetBuffer()));
}

using namespace AIScriptAPI::Application;

namespace
{
// The option words that hold the bits of an f32, and the one that holds a signed integer;
// every other word holds an unsigned integer.
bool IsFloatOption(u32 id)
{
    // Both the reading and the writing of options ask here. A float option missing from this list
    // would have its bits taken as a whole number on reading and lose its fraction on writing.
    return id == kOptionTexturesMipmapBias || id == kOptionStereoscopic3DSeparation ||
           id == kOptionStereoscopic3DConvergence || id == kOptionDynamicShadowsDepthBias;
}
} // namespace

// Works on a length and a copy, so the game's own string stays as it is.
String AIScriptAPI::Application::GetPackDirectoryText(const Game &game)
{
    const String &directory = game.GetPackDirectory();
    u32 count = directory.GetCharCount();
    // Takes off the whole run of slashes at the end: "data//" gives "data" and "/" gives an empty
    // text. The count is tested first, so an empty folder name never reads the byte before the
    // buffer.
    while (count && directory.GetBuffer()[count - 1] == '/')
        --count;
    String trimmed;
    trimmed.AppendBytes(count, directory.GetBuffer());
    return trimmed;
}

f32 AIScriptAPI::Application::GetOptionNumber(const Game &game, u32 id)
{
    // The id comes straight from a script argument, so it is checked before it reaches the option
    // table. A script cannot tell this 0 from an option that holds 0.
    if (id >= Game::kOptionCount)
        return 0.0f;
    const u32 word = game.GetOption(id);
    if (IsFloatOption(id))
    {
        f32 value;
        // Copies the bits instead of converting the value: the word 0x3F800000 reads as 1.0, where
        // a plain cast would give 1065353216. Going through memcpy also keeps within the
        // language's aliasing rules.
        std::memcpy(&value, &word, sizeof(value));
        return value;
    }
    // The cast to signed must come before the one to float: the word 0xFFFFFFFF then reads as -1
    // and not as about 4294967296.
    if (id == kOptionNetworkStreams)
        return f32(s32(word));
    // An f32 holds whole numbers exactly up to 16777216; a larger word may come back rounded.
    return f32(word);
}

// The inverse of GetOptionNumber. The two must choose the same form for each id, or a script would
// read back something other than what it set.
void AIScriptAPI::Application::SetOptionNumber(Game &game, u32 id, f32 number)
{
    if (id >= Game::kOptionCount)
        return;
    u32 word;
    // The number's own bits become the word, so 1.5 is stored as 0x3FC00000 and keeps its
    // fraction. The other two branches convert to a whole number, and a signed -1 is stored as
    // 0xFFFFFFFF.
    if (IsFloatOption(id))
        std::memcpy(&word, &number, sizeof(word));
    else if (id == kOptionNetworkStreams)
        word = u32(ToSigned(number));
    else
        word = ToUnsigned(number);
    game.SetOption(id, word, true);
}

namespace
{
// Without a game the result is an empty string and not nil, so a script can join it to other text
// without a Lua error. The identifier and the pack folder below follow the same rule.
int GetName(lua_State *L)
{
    Game *game = CurrentGame();
    return PushText(L, game ? game->name.GetBuffer() : "");
}

int GetUniqueIdentifier(lua_State *L)
{
    Game *game = CurrentGame();
    return game ? PushString(L, game->GetUniqueIdentifier()) : PushText(L, "");
}

int GetPackDirectory(lua_State *L)
{
    Game *game = CurrentGame();
    // The trimmed text is a temporary that lives until PushString has returned, so no pointer into
    // it may be kept.
    return game ? PushString(L, GetPackDirectoryText(*game)) : PushText(L, "");
}

// The queue is tested apart from the game, as a game may have none. The returned 0 tells Lua that
// the function leaves no results; functions with a result return the count their push helper
// gives.
int FlushAIEvents(lua_State *)
{
    Game *game = CurrentGame();
    if (game && game->GetMessageQueue())
        game->GetMessageQueue()->Flush();
    return 0;
}

int Quit(lua_State *)
{
    if (Game *game = CurrentGame())
        game->Quit();
    return 0;
}

int Restart(lua_State *)
{
    if (Game *game = CurrentGame())
        game->Restart();
    return 0;
}

// The id is read only when there is a game. No game and an id past the table both answer 0.
int GetOption(lua_State *L)
{
    Game *game = CurrentGame();
    return PushNumber(L, game ? GetOptionNumber(*game, GetUnsignedArgument(L, 1)) : 0.0f);
}

int SetOption(lua_State *L)
{
    if (Game *game = CurrentGame())
        SetOptionNumber(*game, GetUnsignedArgument(L, 1), GetNumberArgument(L, 2));
    return 0;
}

int GetLastFrameTime(lua_State *L)
{
    Game *game = CurrentGame();
    return PushNumber(L, game ? game->GetLastFrameTime() : 0.0f);
}

int GetAverageFrameTime(lua_State *L)
{
    Game *game = CurrentGame();
    return PushNumber(L, game ? game->GetAverageFrameTime() : 0.0f);
}

// The total is converted to f32, which grows coarser as the value grows: from 131072 on,
// neighbouring values lie 1/64 apart. Scripts that subtract two large totals see such steps.
int GetTotalFrameTime(lua_State *L)
{
    Game *game = CurrentGame();
    return PushNumber(L, game ? f32(game->GetTotalFrameTime()) : 0.0f);
}

// The neutral value is 1 here and not 0, because a factor of 1 leaves a time unchanged when a
// script multiplies by it.
int GetFrameTimeFactor(lua_State *L)
{
    Game *game = CurrentGame();
    return PushNumber(L, game ? game->GetFrameTimeFactor() : 1.0f);
}

int SetMinFrameTime(lua_State *L)
{
    if (Game *game = CurrentGame())
        game->SetMinFrameTime(GetNumberArgument(L, 1));
    return 0;
}

int SetMaxFrameTime(lua_State *L)
{
    if (Game *game = CurrentGame())
        game->SetMaxFrameTime(GetNumberArgument(L, 1));
    return 0;
}

int ResetTotalFrameTime(lua_State *L)
{
    if (Game *game = CurrentGame())
        game->ResetTotalFrameTime(GetNumberArgument(L, 1));
    return 0;
}

// Takes a whole sample count, while ResetTotalFrameTime takes a number as the total's new starting
// value.
int ResetAverageFrameTime(lua_State *L)
{
    if (Game *game = CurrentGame())
        game->ResetAverageFrameTime(GetUnsignedArgument(L, 1));
    return 0;
}

int SetFrameTimeFactor(lua_State *L)
{
    if (Game *game = CurrentGame())
        game->SetFrameTimeFactor(GetNumberArgument(L, 1));
    return 0;
}

// A user handle, or nil for null.
int PushUser(lua_State *L, GamePlayer *user)
{
    // In Lua nil counts as false in a condition, so scripts can test the returned user directly.
    if (!user)
        return PushNil(L);
    // The handle carries the user kind, the same one DestroyUser asks for when it turns its
    // argument back into a pointer.
    PushHandle(L, kAIHandleUser, user);
    return 1;
}

int GetUserCount(lua_State *L)
{
    Game *game = CurrentGame();
    return PushNumber(L, game ? f32(game->GetUserCount()) : 0.0f);
}

// Counts from 0 by position: with two users, 0 and 1 give a handle and 2 gives nil. The bound is
// checked here, before the game is asked for the entry.
int GetUserAt(lua_State *L)
{
    Game *game = CurrentGame();
    const u32 index = GetUnsignedArgument(L, 1);
    return PushUser(L, game && index < game->GetUserCount() ? game->GetUserAt(index) : nullptr);
}

// Looks the user up by its identifier, not its position, so the number is not compared with the
// user count. A null answer becomes nil.
int GetUser(lua_State *L)
{
    Game *game = CurrentGame();
    return PushUser(L, game ? game->GetPlayer(GetUnsignedArgument(L, 1)) : nullptr);
}

int CreateUser(lua_State *L)
{
    Game *game = CurrentGame();
    return PushUser(L, game ? game->CreatePlayer(GamePlayer::kNoUser, 0x80000000u, 0x80000000u) : nullptr);
}

// Neither the game nor the resolved handle is tested here, because DestroyLocalUser holds all the
// conditions, null pointers included.
int DestroyUser(lua_State *L)
{
    DestroyLocalUser(CurrentGame(), static_cast<GamePlayer *>(ResolveHandle(L, 1, kAIHandleUser)));
    return 0;
}

int GetCurrentUser(lua_State *L)
{
    return PushUser(L, CurrentUser());
}

int IsPluginRegistered(lua_State *L)
{
    Game *game = CurrentGame();
    String name;
    // The order of the three operands matters: the game must exist before it is used, and `name`
    // is filled by the second operand before the third reads it. The name functions below chain
    // their tests the same way.
    return PushBoolean(L, game && GetNameArgument(L, 1, name) && game->IsNativePluginRegistered(name));
}

int RegisterNativePlugin(lua_State *L)
{
    Game *game = CurrentGame();
    String name;
    return PushBoolean(L, game && GetNameArgument(L, 1, name) && game->LoadNativePlugin(name));
}

// Read from the context on each call and possibly null, so the callers test it. The same holds for
// Resources below.
ObjectModelFactory *ModelFactory()
{
    return WorldContext::Get().objectModelFactory;
}

ResourceFactory *Resources()
{
    return ResourceContext::Get().factory;
}

int GetLoadedModelCount(lua_State *L)
{
    ObjectModelFactory *factory = ModelFactory();
    return PushNumber(L, factory ? f32(factory->GetModelCount()) : 0.0f);
}

// Asks the factory what is loaded now, while IsModelReferenced asks the game what it refers to.
// The two answers can differ for the same name.
int IsModelLoaded(lua_State *L)
{
    ObjectModelFactory *factory = ModelFactory();
    String name;
    return PushBoolean(L, factory && GetNameArgument(L, 1, name) && factory->FindModel(name));
}

int IsModelReferenced(lua_State *L)
{
    Game *game = CurrentGame();
    String name;
    return PushBoolean(L, game && GetNameArgument(L, 1, name) && game->IsModelReferenced(name));
}

// The boolean is passed on as it is, so one function serves both to set the hold on a model and to
// lift it.
int ForceModelToStayLoaded(lua_State *L)
{
    Game *game = CurrentGame();
    String name;
    if (game && GetNameArgument(L, 1, name))
        game->ForceModelToStayLoaded(name, GetBooleanArgument(L, 2));
    return 0;
}

// The resource type is the first argument here, but the second in the functions that also take a
// name.
int GetLoadedResourceCount(lua_State *L)
{
    ResourceFactory *factory = Resources();
    return PushNumber(L, factory ? f32(factory->GetResourceCount(GetUnsignedArgument(L, 1))) : 0.0f);
}

int IsResourceLoaded(lua_State *L)
{
    ResourceFactory *factory = Resources();
    String name;
    // Scripts give the name first and the type second, while the factory takes them the other way
    // round.
    return PushBoolean(L, factory && GetNameArgument(L, 1, name) &&
                              factory->FindResource(GetUnsignedArgument(L, 2), name));
}

int IsResourceReferenced(lua_State *L)
{
    Game *game = CurrentGame();
    String name;
    return PushBoolean(L, game && GetNameArgument(L, 1, name) &&
                              game->IsResourceReferenced(GetUnsignedArgument(L, 2), name));
}

int ForceResourceToStayLoaded(lua_State *L)
{
    Game *game = CurrentGame();
    String name;
    if (game && GetNameArgument(L, 1, name))
        game->ForceResourceToStayLoaded(GetUnsignedArgument(L, 2), name, GetBooleanArgument(L, 3));
    return 0;
}

// Always nil. A texture is first obtained by name (loaded when needed) and let go again.
int GetResourceProperty(lua_State *L)
{
    ResourceFactory *factory = Resources();
    String name;
    if (factory && GetNameArgument(L, 1, name) && GetUnsignedArgument(L, 2) == kResourceTexture)
    {
        // GetResource hands over a reference that belongs to this function. Without the Release,
        // each call would leave one more reference on the texture and it could not be unloaded. A
        // null result has nothing to release.
        if (Resource *texture = factory->GetResource(kResourceTexture, name))
            texture->Release();
    }
    return PushNil(L);
}

int PlayOverlayMovie(lua_State *L)
{
    Game *game = CurrentGame();
    String name;
    return PushBoolean(L, game && GetNameArgument(L, 1, name) && game->PlayOverlayMovie(name));
}

int PlayOverlayExternalMovie(lua_State *L)
{
    Game *game = CurrentGame();
    String path;
    return PushBoolean(L, game && GetNameArgument(L, 1, path) && game->PlayOverlayExternalMovie(path));
}

int StopOverlayMovie(lua_State *)
{
    if (Game *game = CurrentGame())
        game->StopOverlayMovie();
    return 0;
}

// Judged by the movie name the game holds, not by any playback state: a name that is not empty
// counts as playing.
int IsOverlayMoviePlaying(lua_State *L)
{
    Game *game = CurrentGame();
    return PushBoolean(L, game && !game->overlayMovieName.IsEmpty());
}

// Scripts hand these numbers back as arguments, so they must agree with the values the engine
// uses: the option ids index the game's option table, and the texture type is compared with
// kResourceTexture. The option ids have gaps, with no name for 3 or for 5 to 8, so a value must
// not be worked out from a record's place.
const AIConstantRecord kConstants[] = {
    {"kStatusSaving", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kStatusLoading", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kStatusReady", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kStatusNone", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kOptionFullscreen", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kOptionTexturesQuality", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kOptionDynamicShadowsQuality", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kOptionSwapInterval", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kOptionTerrainsQuality", AIConstantRecord::kTypeNumber, 9.0f, 0},
    {"kOptionNetworkStreams", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kOptionShadersQuality", AIConstantRecord::kTypeNumber, 11.0f, 0},
    {"kOptionViewportRotation", AIConstantRecord::kTypeNumber, 12.0f, 0},
    {"kOptionAutomaticVirtualKeyboard", AIConstantRecord::kTypeNumber, 13.0f, 0},
    {"kOptionFullscreenWidth", AIConstantRecord::kTypeNumber, 14.0f, 0},
    {"kOptionFullscreenHeight", AIConstantRecord::kTypeNumber, 15.0f, 0},
    {"kOptionDynamicShadowsBufferCount", AIConstantRecord::kTypeNumber, 16.0f, 0},
    {"kOptionDynamicShadowsBufferSize", AIConstantRecord::kTypeNumber, 17.0f, 0},
    {"kOptionDynamicShadowsScreenSpaceBlur", AIConstantRecord::kTypeNumber, 18.0f, 0},
    {"kOptionDynamicShadowsPCFSampleCount", AIConstantRecord::kTypeNumber, 19.0f, 0},
    {"kOptionDynamicShadowsConstantSampling", AIConstantRecord::kTypeNumber, 20.0f, 0},
    {"kOptionHardwareOcclusion", AIConstantRecord::kTypeNumber, 21.0f, 0},
    {"kOptionAudioMasterVolume", AIConstantRecord::kTypeNumber, 22.0f, 0},
    {"kOptionTexturesAnisotropyLevel", AIConstantRecord::kTypeNumber, 23.0f, 0},
    {"kOptionTexturesMipmapBias", AIConstantRecord::kTypeNumber, 24.0f, 0},
    {"kOptionRenderingEnabled", AIConstantRecord::kTypeNumber, 25.0f, 0},
    {"kOptionNetworkStreamsUseBrowser", AIConstantRecord::kTypeNumber, 26.0f, 0},
    {"kOptionMaxEventBouncesPerFrame", AIConstantRecord::kTypeNumber, 27.0f, 0},
    {"kOptionPrioritizeEventBounces", AIConstantRecord::kTypeNumber, 28.0f, 0},
    {"kOptionDumpShaders", AIConstantRecord::kTypeNumber, 29.0f, 1},
    {"kOptionStereoscopic3DMode", AIConstantRecord::kTypeNumber, 30.0f, 0},
    {"kOptionStereoscopic3DSeparation", AIConstantRecord::kTypeNumber, 31.0f, 0},
    {"kOptionStereoscopic3DConvergence", AIConstantRecord::kTypeNumber, 32.0f, 0},
    {"kOptionMaxLightmapSize", AIConstantRecord::kTypeNumber, 33.0f, 0},
    {"kOptionUseSoftParticles", AIConstantRecord::kTypeNumber, 34.0f, 0},
    {"kOptionUseAntialiasingFilter", AIConstantRecord::kTypeNumber, 35.0f, 0},
    {"kOptionDynamicShadowsDepthBias", AIConstantRecord::kTypeNumber, 36.0f, 0},
    {"kOptionDynamicShadowsScreenSpaceBlurPassCount", AIConstantRecord::kTypeNumber, 37.0f, 0},
    {"kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU", AIConstantRecord::kTypeNumber, 38.0f, 0},
    {"kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV", AIConstantRecord::kTypeNumber, 39.0f, 0},
    {"kOptionUseAutomaticRuntimeBatching", AIConstantRecord::kTypeNumber, 40.0f, 0},
    {"kOptionUseSlopeScaleDepthBias", AIConstantRecord::kTypeNumber, 41.0f, 0},
    {"kResourceTypeAIModel", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kResourceTypeAnimBank", AIConstantRecord::kTypeNumber, 10.0f, 0},
    {"kResourceTypeFont", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kResourceTypeHUD", AIConstantRecord::kTypeNumber, 19.0f, 0},
    {"kResourceTypeXML", AIConstantRecord::kTypeNumber, 6.0f, 0},
    {"kResourceTypeMaterial", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kResourceTypeMesh", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kResourceTypeMovie", AIConstantRecord::kTypeNumber, 16.0f, 0},
    {"kResourceTypeParticle", AIConstantRecord::kTypeNumber, 14.0f, 0},
    {"kResourceTypePixelMap", AIConstantRecord::kTypeNumber, 24.0f, 0},
    {"kResourceTypeSoundBank", AIConstantRecord::kTypeNumber, 18.0f, 0},
    {"kResourceTypeTexture", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kResourceTypeTextureClip", AIConstantRecord::kTypeNumber, 17.0f, 0},
    {"kResourceTypeTrail", AIConstantRecord::kTypeNumber, 20.0f, 0},
    {"kPropertyWidth", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kPropertyHeight", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kStereoscopic3DModeNone", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kStereoscopic3DModeSideBySide", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kStereoscopic3DModeOverUnder", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kStereoscopic3DModeRowInterleaved", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kStereoscopic3DModeColumnInterleaved", AIConstantRecord::kTypeNumber, 4.0f, 0},
};

// The three families in their fixed order.
class AIScriptAPI_Application final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "application"; }
    u32 GetFunctionCount() const override
    {
        // Has to be the sum of the same three counts, in step with GetFunction, which splits an
        // index by them.
        return kGameFunctionCount + kUserFunctionCount + kEnvironmentFunctionCount;
    }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    // Takes one running index across the three tables, subtracting the size of each table it
    // passes. With 38 game functions, index 37 is the last of them and index 38 becomes 0, the
    // first user function.
    const AIFunctionRecord *GetFunction(u32 index) const override
    {
        if (index < kGameFunctionCount)
            return &kGameFunctions[index];
        index -= kGameFunctionCount;
        if (index < kUserFunctionCount)
            return &kUserFunctions[index];
        // Whatever is left is taken as an environment function without a check, so the index must
        // be below GetFunctionCount.
        return &kEnvironmentFunctions[index - kUserFunctionCount];
    }
    // Not checked either: the index must be below GetConstantCount.
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

// The only instance, with static storage and no fields of its own. It must come after the class
// and before GetApplicationPackage, which gives out its address.
AIScriptAPI_Application package;
} // namespace

// A record's place here is its index in the package. The argument text has to follow the positions
// the function reads: forceResourceToStayLoaded lists name, type and flag, read as arguments 1, 2
// and 3.
const AIFunctionRecord AIScriptAPI::Application::kGameFunctions[] = {
    {"getName", GetName, "sName", "", "", 0},
    {"getUniqueIdentifier", GetUniqueIdentifier, "sIdentifier", "", "", 0},
    {"getPackDirectory", GetPackDirectory, "sDirectory", "", "", 0},
    {"flushAIEvents", FlushAIEvents, "", "", "", 0},
    {"quit", Quit, "", "", "", 0},
    {"restart", Restart, "", "", "", 0},
    {"getOption", GetOption, "nValue", "kOption", "", 0},
    {"setOption", SetOption, "", "kOption, nValue", "", 0},
    {"getLastFrameTime", GetLastFrameTime, "nTime", "", "", 0},
    {"getAverageFrameTime", GetAverageFrameTime, "nTime", "", "", 0},
    {"getTotalFrameTime", GetTotalFrameTime, "nTime", "", "", 0},
    {"getFrameTimeFactor", GetFrameTimeFactor, "nFactor", "", "", 0},
    {"setMinFrameTime", SetMinFrameTime, "", "nTime", "", 0},
    {"setMaxFrameTime", SetMaxFrameTime, "", "nTime", "", 0},
    {"resetTotalFrameTime", ResetTotalFrameTime, "", "nInitialTime", "", 0},
    {"resetAverageFrameTime", ResetAverageFrameTime, "", "nSampleCount", "", 0},
    {"setFrameTimeFactor", SetFrameTimeFactor, "", "nFactor", "", 0},
    {"getUserCount", GetUserCount, "nCount", "", "", 0},
    {"getUserAt", GetUserAt, "hUser", "nIndex", "", 0},
    {"getUser", GetUser, "hUser", "nID", "", 0},
    {"createUser", CreateUser, "hUser", "", "", 0},
    {"destroyUser", DestroyUser, "", "hUser", "", 0},
    {"getCurrentUser", GetCurrentUser, "hUser", "", "", 0},
    {"isPluginRegistered", IsPluginRegistered, "bYes", "sPluginName", "", 0},
    {"registerNativePlugin", RegisterNativePlugin, "bOK", "sFilePath", "", 1},
    {"getLoadedModelCount", GetLoadedModelCount, "nCount", "", "", 0},
    {"isModelLoaded", IsModelLoaded, "bLoaded", "sModelName", "", 0},
    {"isModelReferenced", IsModelReferenced, "bReferenced", "sModelName", "", 0},
    {"forceModelToStayLoaded", ForceModelToStayLoaded, "", "sModelName, bForce", "", 0},
    {"getLoadedResourceCount", GetLoadedResourceCount, "nCount", "kResourceType", "", 0},
    {"isResourceLoaded", IsResourceLoaded, "bLoaded", "sResourceName, kResourceType", "", 0},
    {"isResourceReferenced", IsResourceReferenced, "bReferenced", "sResourceName, kResourceType", "", 0},
    {"forceResourceToStayLoaded", ForceResourceToStayLoaded, "", "sResourceName, kResourceType, bForce", "",
     0},
    {"getResourceProperty", GetResourceProperty, "...", "sResourceName, kResourceType, kProperty", "", 0},
    {"playOverlayMovie", PlayOverlayMovie, "bOK", "sName", "", 0},
    {"playOverlayExternalMovie", PlayOverlayExternalMovie, "bOK", "sPath", "", 0},
    {"stopOverlayMovie", StopOverlayMovie, "", "", "", 0},
    {"isOverlayMoviePlaying", IsOverlayMoviePlaying, "bYes", "", "", 0},
};
// Must stand after the table, since the header declares the array without a size and CountOf needs
// the full type to deduce it. The value is a compile-time constant, 38 here, and follows the table
// when records are added.
const u32 AIScriptAPI::Application::kGameFunctionCount = CountOf(kGameFunctions);

// The object is static, so the caller must not delete it and always gets the same pointer.
AIScriptPackage *AIScriptAPI::GetApplicationPackage()
{
    return &package;
}

void AIScriptAPI::Application::DestroyLocalUser(Game *game, GamePlayer *user)
{
    // The null tests come first because the later ones use both pointers. A remote user and the
    // current user are left alone without any report to the script.
    if (!game || !user || user->IsRemote() || user == game->GetCurrentPlayer())
        return;
    // Outside a running script there is no current instance, and then this test does not hold the
    // destruction back. A script can therefore destroy other local users but not the one it runs
    // for.
    const AIModelInstance *running = AIModelInstance::GetCurrent();
    if (running && running->user == user)
        return;
    // The game is asked by identifier to remove the user. The caller's pointer must not be used
    // after this.
    game->DestroyPlayer(user->GetUserID());
}
