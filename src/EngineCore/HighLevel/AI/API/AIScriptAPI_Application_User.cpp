// The script package "application", the current user's part: its scene, scene changes and
// preloading, its cameras and main object, the size and aspect ratio of its view, snapshots
// of it, and the AI models it runs.
#include <algorithm>
#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Application;

namespace
{
// Turns an object pointer into the one script value its callers return: nil for null, otherwise an
// object handle. The camera, main object and tagged object functions can therefore pass on a null
// without testing it.
int PushObject(lua_State *L, Object *object)
{
    if (!object)
        return PushNil(L);
    PushHandle(L, kAIHandleObject, object);
    return 1;
}

int GetCurrentUserScene(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    if (!user || !user->GetScene())
        return PushNil(L);
    PushHandle(L, kAIHandleScene, user->GetScene());
    return 1;
}

// Answers with an empty text, not nil, when there is no user or the user is in no scene.
int GetCurrentUserSceneName(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    return PushText(L, user && user->GetScene() ? user->GetScene()->name.GetBuffer() : "");
}

// application.setCurrentUserScene (sName, sStreamingURL = "") -> bOK: the current user
// changes scene; with exactly two arguments the second names the new scene's terrain's
// data folder.
int SetCurrentUserScene(lua_State *L)
{
    Game *game = CurrentGame();
    GamePlayer *user = CurrentUser();
    String sceneName;
    if (!user || !GetNameArgument(L, 1, sceneName))
        return PushBoolean(L, false);
    Scene *scene = FindSceneEntry(game, sceneName);
    Scene *current = user->GetScene();
    // Staying in the same scene has to be answered before MoveUserToScene, which begins by
    // scheduling the release of the scene the user is in.
    if (scene == current)
        return PushBoolean(L, true);
    Log::MessageF(kLogScripting, "Changing current user scene to : '%s'", sceneName.GetBuffer());
    String folder;
    const bool streaming = lua_gettop(L) == 2 && GetNameArgument(L, 2, folder);
    // The scene is handed on even when the name was not found. MoveUserToScene then takes the user
    // out of the current scene and the script gets false, whereas preloading under an unknown name
    // changes nothing.
    return PushBoolean(L, MoveUserToScene(game, user, scene, streaming ? &folder : nullptr));
}

int GetCurrentUserSceneTaggedObject(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    String tag;
    if (!user || !user->GetScene() || !GetNameArgument(L, 1, tag))
        return PushNil(L);
    return PushObject(L, user->GetScene()->GetTaggedObject(tag));
}

// Preloading starts for a scene the user is not in, with the string items of a table
// handle as further models (each once) and 1 to 255 files a frame.
int StartCurrentUserScenePreloading(lua_State *L)
{
    Game *game = CurrentGame();
    GamePlayer *user = CurrentUser();
    String sceneName;
    if (!user || !GetNameArgument(L, 1, sceneName))
        return PushBoolean(L, false);
    Scene *scene = FindSceneEntry(game, sceneName);
    if (!scene)
        return PushBoolean(L, false);
    if (scene == user->GetScene())
        return PushBoolean(L, true);
    // The 2 is the stack position of the models table; the files per frame are then looked for at
    // position 3.
    if (!StartUserScenePreloading(L, user, scene, 2))
        return PushBoolean(L, false);
    Log::MessageF(kLogScripting, "Preloading current user scene : '%s'", sceneName.GetBuffer());
    return PushBoolean(L, true);
}

// The status is -1 when there is no current user.
int GetCurrentUserScenePreloadingStatus(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    return PushNumber(L, user ? user->GetScenePreloadingStatus() : -1.0f);
}

int GetCurrentUserMainCamera(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    return PushObject(L, user ? user->GetMainCamera() : nullptr);
}

int GetCurrentUserActiveCamera(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    return PushObject(L, user ? user->GetViewCamera() : nullptr);
}

int SetCurrentUserActiveCamera(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    Object *camera = static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject));
    // An argument that resolves to no object, or to an object without the camera attribute, is
    // ignored: the active camera stays as it was and the script gets no value telling it so.
    if (user && camera && camera->HasAttributes(Object::kAttributeCamera))
        user->SetActiveCamera(camera);
    return 0;
}

// Passing null withdraws the camera set through setCurrentUserActiveCamera.
int ResetCurrentUserActiveCamera(lua_State *)
{
    if (GamePlayer *user = CurrentUser())
        user->SetActiveCamera(nullptr);
    return 0;
}

int GetCurrentUserMainObject(lua_State *L)
{
    GamePlayer *user = CurrentUser();
    return PushObject(L, user ? user->GetMainObject() : nullptr);
}

int ViewportScriptWidth(lua_State *L)
{
    return PushNumber(L, Application::GetCurrentUserViewportWidth());
}

int ViewportScriptHeight(lua_State *L)
{
    return PushNumber(L, Application::GetCurrentUserViewportHeight());
}

int ViewportScriptAspectRatio(lua_State *L)
{
    return PushNumber(L, Application::GetCurrentUserViewportAspectRatio());
}

// The size of arguments 2 and 3 (their low 16 bits); false without a game or a name.
bool SaveView(lua_State *L, bool toTexture)
{
    Game *game = CurrentGame();
    String name;
    if (!game || !GetNameArgument(L, 1, name))
        return false;
    return SaveCurrentUserView(*game, name, toTexture, GetUnsigned16Argument(L, 2),
                               GetUnsigned16Argument(L, 3));
}

int SaveCurrentUserViewportToTexture(lua_State *L)
{
    return PushBoolean(L, SaveView(L, true));
}

int SaveCurrentUserScreen(lua_State *L)
{
    // The outcome is dropped, so unlike the texture variant the script does not learn that a name
    // was missing or the saving failed.
    SaveView(L, false);
    return 0;
}

// The names are compared in place: this runs for every variable read, so nothing is copied.
AIModelInstance *FindUserInstance(lua_State *L)
{
    const char *modelName = GetStringArgument(L, 1);
    // The length comes from Lua and not from strlen, so a name with a NUL inside is compared
    // whole: "foo", NUL, "bar" counts 7 characters and does not match a model named "foo".
    return modelName ? FindCurrentUserInstance(modelName, u32(lua_strlen(L, 1))) : nullptr;
}

// The variable argument 2 names in the user's instance of the model argument 1 names; a
// name with a NUL inside names no variable.
AIVariable *FindUserVariable(lua_State *L)
{
    AIModelInstance *instance = FindUserInstance(L);
    const char *variableName = instance ? GetStringArgument(L, 2) : nullptr;
    u32 index;
    // The order of the tests matters. FindText gets a plain C string, so a text cut short by a NUL
    // must be refused first, and index has a value only once FindText has succeeded. The index
    // comes from the model's variable table while the items belong to the instance, hence the
    // separate check against the instance's own count.
    if (!variableName || std::strlen(variableName) != lua_strlen(L, 2) ||
        !instance->model->variables.FindText(variableName, index) || index >= instance->variables.count)
        return nullptr;
    // The pointer leads into the instance's own array, so what SetCurrentUserAIVariable writes
    // through it changes the running instance.
    return &instance->variables.items[index];
}

int GetCurrentUserAIState(lua_State *L)
{
    AIModelInstance *instance = FindUserInstance(L);
    return PushText(L, instance ? instance->GetStateName() : "");
}

int GetCurrentUserAIVariable(lua_State *L)
{
    AIVariable *variable = FindUserVariable(L);
    if (!variable)
        return PushNil(L);
    PushVariable(L, *variable);
    return 1;
}

int SetCurrentUserAIVariable(lua_State *L)
{
    AIVariable *variable = FindUserVariable(L);
    // Argument 3 is looked at only when the variable was found; an unknown model or variable gives
    // false and writes nothing.
    return PushBoolean(L, variable && WriteVariableArgument(L, 3, *variable));
}
} // namespace

namespace
{
// The characters of a string item, without the NUL its stored length counts.
u32 CharacterCount(const AIVariable &item)
{
    // A stored length of 4 gives 3 characters, while 1 and 0 both give 0. Without the test a
    // stored length of 0 would wrap around to the largest u32.
    return item.stringLength > 1 ? item.stringLength - 1 : 0;
}

// Orders string items by length, then bytes, then position: equal texts sit together, their
// first appearance first.
int CompareItems(const AIVariable *items, u32 a, u32 b)
{
    const u32 lengthA = CharacterCount(items[a]), lengthB = CharacterCount(items[b]);
    // Deciding by length first means the byte comparison below runs on texts of equal length and
    // cannot read past the shorter one.
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    // Empty texts skip memcmp, since their buffer may be null.
    if (const int bytes = lengthA ? std::memcmp(items[a].stringBuffer, items[b].stringBuffer, lengthA) : 0)
        return bytes;
    // std::sort does not keep equal elements in their order, so the position has to break the tie.
    // CollectPreloadModels relies on this to keep the first appearance of a text.
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

// Picks the distinct string items in the order the script gave them, using a sorted list of
// positions to find repeats. For the items "b", 7, "a", "b" the order list holds 0, 2, 3 and sorts
// to 2, 0, 3; position 3 equals its neighbour 0 and is marked, so the models become "b", "a".
// False means that memory could not be reserved.
bool AIScriptAPI::Application::CollectPreloadModels(const AIVariable *items, u32 itemCount,
                                                    Array<String> &models)
{
    models.Clear(false);
    Array<u32, kMemAI> order;
    Array<u8, kMemAI> repeated;
    // Leaving here keeps items untouched, so a null pointer is fine together with a count of 0.
    // That is what a missing table handle leads to.
    if (itemCount == 0)
        return true;
    // Both lists get their full room up front because the results of the Add calls below are not
    // checked.
    if (!order.SetCapacity(itemCount) || !repeated.SetCapacity(itemCount))
        return false;
    for (u32 i = 0; i < itemCount; ++i)
    {
        // Every item gets a mark, strings or not, so that repeated can be indexed by the item's
        // position and not by its place in the sorted list.
        repeated.Add(0);
        if (items[i].type == AIVariable::kTypeString)
            order.Add(i);
    }
    // One sort instead of a search of the names kept so far for every name.
    std::sort(order.items, order.items + order.count,
              [items](u32 a, u32 b) { return CompareItems(items, a, b) < 0; });
    u32 kept = order.count;
    for (u32 k = 1; k < order.count; ++k)
    {
        // Comparing neighbours is enough because sorting put equal texts side by side. In a run of
        // three equal texts the second and third are each marked against their predecessor and the
        // first stays.
        const AIVariable &previous = items[order.items[k - 1]], &item = items[order.items[k]];
        const u32 length = CharacterCount(item);
        if (length == CharacterCount(previous) &&
            (length == 0 || std::memcmp(item.stringBuffer, previous.stringBuffer, length) == 0))
        {
            repeated.items[order.items[k]] = 1;
            --kept;
        }
    }
    // One block for the names: past 1024 items the growth rule would copy the list over and
    // over.
    if (kept && !models.SetCapacity(kept))
        return false;
    // This pass goes over the items themselves and not over the sorted list, which would hand out
    // the names by length and bytes.
    for (u32 i = 0; i < itemCount; ++i)
    {
        const AIVariable &item = items[i];
        if (item.type != AIVariable::kTypeString || repeated.items[i])
            continue;
        String name;
        name.AppendBytes(CharacterCount(item), item.stringBuffer ? item.stringBuffer : "");
        models.Add(name);
    }
    return true;
}

// The caller must rule out that scene is already the user's scene, and user must not be null.
bool AIScriptAPI::Application::MoveUserToScene(Game *game, GamePlayer *user, Scene *scene,
                                               const String *streamingFolder)
{
    // The old scene is given up before the new one is tried, so a failed change does not bring the
    // user back to it.
    if (Scene *current = user->GetScene())
        game->ScheduleSceneRelease(current->GetID());
    if (!scene || !scene->Load())
    {
        // An unknown scene and one that fails to load end alike: the user is in no scene, because
        // the previous one is already scheduled for release.
        user->SetScene(nullptr);
        return false;
    }
    user->SetScene(scene);
    // The folder is optional in effect too: without a terrain, or when the path check refuses it,
    // it is passed over and the change of scene still counts as successful.
    if (streamingFolder && scene->GetTerrain() && FileUtils::IsSafeRelativePath(streamingFolder->GetBuffer()))
        scene->GetTerrain()->SetDataFolder(*streamingFolder);
    return true;
}

bool AIScriptAPI::Application::StartUserScenePreloading(lua_State *L, GamePlayer *user, Scene *scene,
                                                        int modelsIndex)
{
    // When the argument resolves to no table, the preloading goes ahead without further models.
    const AIVariable::Table *items =
        static_cast<AIVariable::Table *>(ResolveHandle(L, modelsIndex, kAIHandleTable));
    // The count is taken from the position right after the table. If the script passed nothing
    // there, one file a frame is used.
    const bool hasCount = lua_gettop(L) > modelsIndex;
    return StartUserScenePreloading(user, scene, items ? items->items : nullptr, items ? items->count : 0,
                                    hasCount ? GetPreloadFilesPerFrame(GetNumberArgument(L, modelsIndex + 1))
                                             : 1);
}

bool AIScriptAPI::Application::StartUserScenePreloading(GamePlayer *user, Scene *scene,
                                                        const AIVariable *items, u32 itemCount,
                                                        u32 filesPerFrame)
{
    Array<String> models;
    // Preloading is not started with an incomplete list: if the names cannot be collected, the
    // user is left as before.
    if (!CollectPreloadModels(items, itemCount, models))
        return false;
    return user->StartScenePreloading(scene, models, filesPerFrame);
}

// The same steps as the script function takes, for callers that hold plain items instead of a Lua
// stack. The logFormat must have exactly one string placeholder, which receives the scene's name,
// and it is logged only when a preloading was really started.
bool AIScriptAPI::Application::PreloadUserSceneByName(Game *game, GamePlayer *user, const String &name,
                                                      const AIVariable *items, u32 itemCount,
                                                      u32 filesPerFrame, const char *logFormat)
{
    Scene *scene = FindSceneEntry(game, name);
    if (!scene)
        return false;
    if (scene == user->GetScene())
        return true;
    if (!StartUserScenePreloading(user, scene, items, itemCount, filesPerFrame))
        return false;
    Log::MessageF(kLogScripting, logFormat, name.GetBuffer());
    return true;
}

u32 AIScriptAPI::Application::GetPreloadFilesPerFrame(f32 number)
{
    // Written as a negated comparison so that NaN ends here as well, along with zero, negative
    // numbers and 1 itself; only numbers above 1 reach the conversion.
    if (!(number > 1.0f))
        return 1;
    const u32 files = ToUnsigned(number);
    // A request for 300 files a frame becomes 255.
    return files > 255 ? 255 : files;
}

namespace
{
// What the view is drawn into: the output surface's size, the viewport's fractions of it,
// the device's aspect correction and whether the output is turned by a quarter.
struct View
{
    f32 surfaceWidth = 0.0f;
    f32 surfaceHeight = 0.0f;
    f32 widthFraction = 0.0f;
    f32 heightFraction = 0.0f;
    f32 aspectCorrection = 1.0f;
    bool quarterTurn = false;

    // The viewport's size in pixels as the user sees it: a quarter turn swaps its sides.
    f32 PixelWidth() const { return quarterTurn ? PixelHeightUnturned() : PixelWidthUnturned(); }
    // On a surface of 1920 by 1080 with fractions 0.5 and 1, the unturned viewport is 960 by 1080
    // pixels; after a quarter turn the user sees 1080 by 960.
    f32 PixelHeight() const { return quarterTurn ? PixelWidthUnturned() : PixelHeightUnturned(); }
    f32 PixelWidthUnturned() const { return surfaceWidth * widthFraction; }
    f32 PixelHeightUnturned() const { return surfaceHeight * heightFraction; }
};

bool IsQuarterTurn(const GFXDevice *device)
{
    // A half turn leaves width and height in place and does not count, and neither does a missing
    // device.
    return device && (device->screenRotation == 90 || device->screenRotation == -90);
}

// False without a current user or an output surface.
bool GetView(View &view)
{
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    GFXRenderTarget *target = DeviceContext::Get().GetMainRenderTarget();
    // Nothing is written to the view before this test, so on false it still holds its defaults.
    // The user is asked for only as a condition; no number comes from it.
    if (!CurrentUser() || !device || !target)
        return false;
    view.surfaceWidth = f32(target->GetWidth());
    view.surfaceHeight = f32(target->GetHeight());
    view.widthFraction = target->viewport.width;
    view.heightFraction = target->viewport.height;
    view.aspectCorrection = device->pixelAspectRatio;
    view.quarterTurn = IsQuarterTurn(device);
    return true;
}
} // namespace

f32 AIScriptAPI::Application::GetCurrentUserViewportWidth()
{
    View view;
    return GetView(view) ? view.PixelWidth() : 0.0f;
}

f32 AIScriptAPI::Application::GetCurrentUserViewportHeight()
{
    View view;
    return GetView(view) ? view.PixelHeight() : 0.0f;
}

f32 AIScriptAPI::Application::GetCurrentUserViewportAspectRatio()
{
    View view;
    // Ruling out an empty surface here leaves the height fraction as the only other factor that
    // could make the divisor below zero.
    if (!GetView(view) || view.surfaceWidth == 0.0f || view.surfaceHeight == 0.0f)
        return 1.0f;
    f32 ratio = view.heightFraction > 0.0f ? view.PixelWidthUnturned() / view.PixelHeightUnturned() : 1.0f;
    ratio *= view.aspectCorrection;
    // The inversion comes after the correction, so a turned view yields the inverse of the
    // corrected ratio. A full 1920 by 1080 view with correction 1 has 1.778 and turned 0.5625. A
    // ratio within a millionth of zero, as a viewport of no width gives, becomes 0 instead of
    // being divided by.
    if (view.quarterTurn)
        ratio = (ratio < 1e-6f && ratio > -1e-6f) ? 0.0f : 1.0f / ratio;
    return ratio;
}

bool AIScriptAPI::Application::SaveCurrentUserView(Game &game, const String &name, bool toTexture, u16 width,
                                                   u16 height)
{
    // The caller gives the size as the user sees it, matching PixelWidth and PixelHeight, so a
    // quarter turn swaps it back to the surface's sides: 1080 by 1920 is saved as 1920 by 1080.
    if (IsQuarterTurn(DeviceContext::Get().graphicsDevice))
        return game.SaveScreenshot(name, toTexture, height, width);
    return game.SaveScreenshot(name, toTexture, width, height);
}

// Searches the user's instances in order and gives the first whose model has exactly this name, or
// null without a user, controller or name. The length is the number of characters without a
// closing NUL.
AIModelInstance *AIScriptAPI::Application::FindCurrentUserInstance(const char *modelName, u32 length)
{
    GamePlayer *user = CurrentUser();
    AIController *controller = user ? user->GetAIController() : nullptr;
    if (!controller || !modelName)
        return nullptr;
    for (u32 i = 0; i < controller->GetInstanceCount(); ++i)
    {
        AIModelInstance *instance = controller->GetInstance(i);
        if (!instance || !instance->model)
            continue;
        const String &name = instance->model->GetName();
        // The lengths must agree before memcmp runs, which keeps it inside both texts.
        if (name.GetCharCount() == length && std::memcmp(name.GetBuffer(), modelName, length) == 0)
            return instance;
    }
    return nullptr;
}

// Ties each script name to its callback, with texts for its results and parameters. The callbacks
// read their arguments by stack position, so a change to a parameter text needs the same change in
// the function.
const AIFunctionRecord AIScriptAPI::Application::kUserFunctions[] = {
    {"getCurrentUserScene", GetCurrentUserScene, "hScene", "", "", 0},
    {"getCurrentUserSceneName", GetCurrentUserSceneName, "sName", "", "", 0},
    {"setCurrentUserScene", SetCurrentUserScene, "bOK", "sName, sStreamingURL = \"\"", "", 0},
    {"getCurrentUserSceneTaggedObject", GetCurrentUserSceneTaggedObject, "hObject", "sObjectTag", "", 0},
    {"startCurrentUserScenePreloading", StartCurrentUserScenePreloading, "bOK",
     "sName, tAdditionalModelsNames = nil, nMaxFilesPerFrame = 1", "", 0},
    {"getCurrentUserScenePreloadingStatus", GetCurrentUserScenePreloadingStatus, "nStatus", "", "", 0},
    {"getCurrentUserMainCamera", GetCurrentUserMainCamera, "hObject", "", "", 0},
    {"getCurrentUserActiveCamera", GetCurrentUserActiveCamera, "hObject", "", "", 0},
    {"setCurrentUserActiveCamera", SetCurrentUserActiveCamera, "", "hCamera", "", 0},
    {"resetCurrentUserActiveCamera", ResetCurrentUserActiveCamera, "", "", "", 0},
    {"getCurrentUserMainObject", GetCurrentUserMainObject, "hObject", "", "", 1},
    {"getCurrentUserViewportWidth", ViewportScriptWidth, "nValue", "", "", 0},
    {"getCurrentUserViewportHeight", ViewportScriptHeight, "nValue", "", "", 0},
    {"getCurrentUserViewportAspectRatio", ViewportScriptAspectRatio, "nValue", "", "", 0},
    {"saveCurrentUserViewportToTexture", SaveCurrentUserViewportToTexture, "bOK",
     "sTextureName, nWidth, nHeight", "", 0},
    {"saveCurrentUserScreen", SaveCurrentUserScreen, "", "sFileName, nWidth, nHeight", "", 1},
    {"getCurrentUserAIState", GetCurrentUserAIState, "sState", "sAIModel", "", 0},
    {"getCurrentUserAIVariable", GetCurrentUserAIVariable, "vValue", "sAIModel, sVariable", "", 0},
    {"setCurrentUserAIVariable", SetCurrentUserAIVariable, "bOK", "sAIModel, sVariable, vValue", "", 0},
};
const u32 AIScriptAPI::Application::kUserFunctionCount = CountOf(kUserFunctions);
