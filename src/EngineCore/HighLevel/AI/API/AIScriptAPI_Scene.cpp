// The script package "scene": the package object with its function and constant tables in
// their fixed order, the scene handle argument every function reads first, and the functions
// on the scene's objects, tags, runtime objects, users and events.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/Log.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::ScenePackage;

// Reads the handle in slot 1 and gives null when it does not resolve, which every caller has to
// test. The cast is valid only because the kind asked for matches the type: changing one without
// the other would treat some other class as a Scene.
Scene *AIScriptAPI::ScenePackage::SceneArgument(lua_State *L)
{
    return static_cast<Scene *>(ResolveHandle(L, 1, kAIHandleScene));
}

// The object version takes the slot as a parameter, since slot 1 belongs to the scene; the
// functions in this file read the object from slot 2.
Object *AIScriptAPI::ScenePackage::ObjectArgument(lua_State *L, int index)
{
    return static_cast<Object *>(ResolveHandle(L, index, kAIHandleObject));
}

// Turns a null object into nil, so a caller can pass on the result of a lookup or a creation
// untested. Either way one value is pushed, and the return value is the number of results the
// script function reports to Lua.
int AIScriptAPI::ScenePackage::PushObject(lua_State *L, Object *object)
{
    if (!object)
        return PushNil(L);
    PushHandle(L, kAIHandleObject, object);
    return 1;
}

// Sets, replaces or removes the tag of an object. False means that the object is not in this scene
// or that the scene refused the tag.
bool AIScriptAPI::ScenePackage::SetSceneObjectTag(Scene &scene, const Object &object, const char *tag)
{
    // Comes before the removal below, so even an empty tag gives false for an object of another
    // scene.
    if (object.GetScene() != &scene)
        return false;
    if (!tag || !*tag)
    {
        // The name is copied before the call because the pointer comes from the scene, and
        // removing the tag may destroy the string it points to. An object without a tag skips this
        // and still counts as a success.
        if (const String *current = scene.GetObjectTag(&object))
            scene.RemoveTag(String(*current));
        return true;
    }
    // The tag is bound to the object's ID and not to its address, so the scene finds the tagged
    // object again through that ID.
    return scene.SetObjectTag(String(tag), object.GetID());
}

// Makes a bare object for a missing model name and otherwise an object of the loaded model, then
// adds it to the scene. The result is null without a running game, when the model cannot be loaded
// or when the game creates nothing; in these cases the scene is left unchanged.
Object *AIScriptAPI::ScenePackage::CreateSceneRuntimeObject(Scene &scene, const char *modelName)
{
    Game *game = GameContext::Get().GetCurrentGame();
    if (!game)
        return nullptr;
    Object *object = nullptr;
    if (!modelName || !*modelName)
    {
        // No model is given here, so the visible flag is set by hand; the other branch leaves the
        // flags as the creation set them.
        object = game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag);
        if (object)
            object->flags |= Object::kFlagVisible;
    }
    else
    {
        ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
        String name;
        // The script's name is first turned into a resource name, as the factory loads by the full
        // name. The factory pointer is tested because it can be null, which then counts as a
        // failed load.
        MakeAIModelResourceName(name, String(modelName));
        ObjectModel *model = factory ? factory->LoadModel(name) : nullptr;
        if (model)
        {
            object = game->CreateRuntimeObject(model, Object::kRuntimeIDFlag);
            // Gives back the reference that LoadModel handed to this function, whether or not an
            // object was made. It has to follow the creation, which still uses the model; without
            // it each call would leave one more reference on the model.
            model->Release();
        }
    }
    // Both branches meet here, so only an object that was really created enters the scene.
    if (object)
        scene.AddObject(object);
    return object;
}

// Undoes what ties the object to others before the game destroys it: first its tag, then its place
// in the parent's group. The game comes last, because the earlier steps still read the object.
void AIScriptAPI::ScenePackage::DestroySceneRuntimeObject(Scene &scene, Object &object)
{
    Game *game = GameContext::Get().GetCurrentGame();
    // Objects that were not created at run time are left alone, with their tag and parent
    // untouched. The test therefore has to stay ahead of every change below.
    if (!game || !object.IsRuntimeObject())
        return;
    // Frees the name at once, so that a script can give the same tag to a new object without
    // waiting for this one to be gone. The string is copied for the same reason as in
    // SetSceneObjectTag.
    if (const String *tag = scene.GetObjectTag(&object))
        scene.RemoveTag(String(*tag));
    if (Object *parent = object.GetParent())
    {
        // Holds the parent while its child list and attributes change. Either step could drop the
        // last reference to it, and the parent is still used afterwards until the matching Release
        // below.
        parent->AddRef();
        auto *group = static_cast<ObjectGroupAttributes *>(parent->GetAttribute(Object::kKindGroup));
        if (group)
        {
            group->RemoveChild(&object);
            // A parent that has lost its last child stops being a group. With two children,
            // destroying the first leaves a count of 1 and the attribute stays; destroying the
            // second gives 0 and removes it. The group pointer must not be used after this.
            if (!group->GetChildCount())
                parent->DestroyAttributes(Object::kAttributeGroup, true);
        }
        parent->Release();
    }
    // Names the object by its ID, which is read before the call. Nothing may touch the object
    // after this line.
    game->DestroyRuntimeObject(object.GetID(), true, true);
}

// Creates an empty runtime object, merges the children's meshes into it and adds it to the scene
// only when that worked. This function itself removes neither the group nor its children, so a
// script that no longer wants them has to destroy them.
Object *AIScriptAPI::ScenePackage::CombineSceneRuntimeObjects(Scene &scene, Object &group)
{
    Game *game = GameContext::Get().GetCurrentGame();
    // The target must exist before the merge because the meshes are written into it. One test
    // covers both a missing game and a failed creation.
    Object *target = game ? game->CreateRuntimeObject(nullptr, Object::kRuntimeIDFlag) : nullptr;
    if (!target)
        return nullptr;
    if (!group.CombineChildMeshes(target, String(""), true))
    {
        // The target was never added to the scene, so destroying it in the game is all the
        // clean-up needed when the merge fails.
        game->DestroyRuntimeObject(target->GetID(), false, true);
        return nullptr;
    }
    scene.AddObject(target);
    return target;
}

// Sends one message to the scene and then one to each user present in it. The builder is a
// callback with an opaque context, so this function needs to know nothing about where the event's
// arguments come from. The game must have a message queue, which the caller checks, as it is
// dereferenced at once.
void AIScriptAPI::ScenePackage::SendSceneEventToAllUsers(Game &game, Scene &scene, const char *modelName,
                                                         EventMessageBuilder build, const void *context)
{
    MessageQueue &queue = *game.GetMessageQueue();
    // Arguments are pushed first and SendMessage then closes the message, so the builder runs
    // again before each send. With three users in the game of whom two are in the scene, it runs
    // three times: once for the scene and twice for users.
    build(queue, context);
    queue.SendMessage(&scene, modelName, MessageQueue::kKindSceneEvent);
    // Walks the users of the game and not those of the scene, which gives the game's order. Empty
    // slots and users outside the scene are skipped before anything is built, so no half-made
    // message is left in the queue.
    for (u32 i = 0; i < game.GetUserCount(); ++i)
    {
        GamePlayer *user = game.GetUserAt(i);
        if (!user || !scene.HasUser(user->GetUserID()))
            continue;
        build(queue, context);
        queue.SendMessage(user, modelName, MessageQueue::kKindUserEvent);
    }
}

namespace
{
// Whether the selection text ("*" or a model's resource name) picks the instance.
bool SelectsInstance(const AIModelInstance *instance, const char *selection, u32 selectionLength,
                     const String &event)
{
    // An instance without a model has neither a name nor handlers to compare, so no selection
    // picks it, not even "*".
    const AIModel *model = instance->model;
    if (!model)
        return false;
    // The wildcard picks only models that have a handler for this event, which saves messages that
    // nothing would receive. A model selected by its name is not asked whether it handles the
    // event.
    if (selectionLength == 1 && selection[0] == '*')
    {
        // Find needs somewhere to write the position, but only its yes or no counts here.
        u32 index;
        return model->handlers.Find(event, index);
    }
    // The lengths are compared first, so memcmp never reads past either text and a name that
    // merely starts with the selection does not match: "Main" does not pick "MainMenu". The
    // comparison respects case. An empty selection matches only an empty name and skips memcmp.
    const String &name = model->GetName();
    return name.GetCharCount() == selectionLength &&
           (!selectionLength || memcmp(name.GetBuffer(), selection, selectionLength) == 0);
}
} // namespace

// Each message names its instance's model by the short name the queue delivers by, so a
// model stored in a folder hears the events sent to it.
void AIScriptAPI::ScenePackage::SendSceneEventToAllObjects(MessageQueue &queue, Scene &scene,
                                                           const char *selection, u32 selectionLength,
                                                           const String &event, EventMessageBuilder build,
                                                           const void *context)
{
    // Goes through each object and then through each of its AI instances, sending one message per
    // match. An object with two matching instances therefore gets two messages, each with its own
    // model name.
    for (u32 i = 0; i < scene.GetObjectCount(); ++i)
    {
        Object *object = scene.GetObjectAt(i);
        const AIController *controller = AIController::Of(object);
        // Objects without an AI controller have no instances to search and are passed over.
        if (!controller)
            continue;
        for (u32 k = 0; k < controller->GetInstanceCount(); ++k)
        {
            const AIModelInstance *instance = controller->GetInstance(k);
            // The selection is matched against the full resource name, while the message below
            // carries the short one. The two must not be swapped, or a model in a folder would be
            // found but not reached.
            if (!instance || !SelectsInstance(instance, selection, selectionLength, event))
                continue;
            // Builds only after the instance has been accepted, since pushed arguments have to be
            // followed by a send.
            build(queue, context);
            queue.SendMessage(object, instance->model->GetModelName().GetBuffer(),
                              MessageQueue::kKindObjectEvent);
        }
    }
}

namespace
{

// The event name (argument 3) and the arguments after it, each by its class, as the
// arguments of the message under construction. What a message cannot carry (a handle that
// names no object, a table, a function) is left out with a warning; the next argument
// follows directly.
void PushSceneEventArguments(MessageQueue &queue, const void *context)
{
    // The context is the Lua state that the script function passed in, and the cast only restores
    // its type. The arguments are read from the stack on each call, so the stack must stay
    // unchanged between the messages of one event.
    lua_State *L = static_cast<lua_State *>(const_cast<void *>(context));
    // The event name goes first and its arguments from slot 4 on follow it. This order is the same
    // for scene, user and object messages, as all of them use this builder.
    queue.PushStringArgument(lua_tostring(L, 3));
    PushEventArguments(L, 4, queue, "", true, true);
}

// Null both without a running game and for a game without a queue, so a single test is enough for
// the caller.
MessageQueue *CurrentMessageQueue()
{
    Game *game = GameContext::Get().GetCurrentGame();
    return game ? game->GetMessageQueue() : nullptr;
}

// scene.getName (hScene) -> sName
int GetName(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    // A bad scene handle gives an empty string and not nil, so a script can join or compare the
    // result without testing it.
    return scene ? PushString(L, scene->name) : PushText(L, "");
}

// scene.getUserCount (hScene) -> nCount
int GetUserCount(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    // The count becomes 0 for a bad scene, which makes a script loop over the users end at once.
    // The cast is there because script numbers are passed as f32.
    return PushNumber(L, f32(scene ? scene->GetUserCount() : 0));
}

// scene.getUserAt (hScene, nIndex) -> hUser; nil past the count or for an ID no user has.
int GetUserAt(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    const u32 index = GetUnsignedArgument(L, 2);
    Game *game = GameContext::Get().GetCurrentGame();
    // The scene keeps user IDs and the game turns an ID into a player. The index is tested before
    // GetUserAt reads the list. With two users, indices 0 and 1 are looked up and 2 gives nil; an
    // index below the count may also give nil when the game has no player with that ID.
    GamePlayer *user =
        scene && game && index < scene->GetUserCount() ? game->GetPlayer(scene->GetUserAt(index)) : nullptr;
    if (!user)
        return PushNil(L);
    PushHandle(L, kAIHandleUser, user);
    return 1;
}

// scene.sendEventToAllUsers (hScene, sAIModel, sEvent, ...): one scene-addressed message
// for the queue's hook, then a user event for each user in the scene, in the game's order.
int SendEventToAllUsers(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    Game *game = GameContext::Get().GetCurrentGame();
    // The queue is tested here because SendSceneEventToAllUsers dereferences it without a test of
    // its own.
    if (!scene || !game || !game->GetMessageQueue())
        return 0;
    // A nil model name travels as "", as the object event functions send it.
    const char *modelName = lua_isstring(L, 2) ? lua_tostring(L, 2) : "";
    // The Lua state is passed as the builder's context, so the event name and its arguments are
    // read straight from this call's stack.
    SendSceneEventToAllUsers(*game, *scene, modelName, PushSceneEventArguments, L);
    return 0;
}

// scene.sendEventToAllObjects (hScene, sAIModel, sEvent, ...): an object event for each
// selected AI model instance of the scene's objects, in ascending object ID order.
int SendEventToAllObjects(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    MessageQueue *queue = CurrentMessageQueue();
    // A missing model name stops the call here, unlike in SendEventToAllUsers, because the name is
    // what selects the instances. Lua also counts a number as a string in this test.
    if (!scene || !queue || !lua_isstring(L, 2))
        return 0;
    // The event is needed here as a String only for the "*" selection, which searches the handlers
    // by it; the builder reads the same slot again for the message. A null text becomes "" before
    // the String is made.
    const char *eventText = lua_tostring(L, 3);
    SendSceneEventToAllObjects(*queue, *scene, lua_tostring(L, 2), u32(lua_strlen(L, 2)),
                               String(eventText ? eventText : ""), PushSceneEventArguments, L);
    return 0;
}

// scene.getTaggedObjectCount (hScene) -> nCount
int GetTaggedObjectCount(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    // Counts tags and not objects, and serves as the bound for the two functions that take a tag
    // index.
    return PushNumber(L, f32(scene ? scene->GetTagCount() : 0));
}

// The tag entry argument 2 names; null past the count.
const Scene *TagEntryArgument(lua_State *L, u32 &index)
{
    // Returns the scene only when the index lies below the tag count, so a non-null result vouches
    // for both. The index is written in every case, but a caller may use it only together with a
    // non-null scene. With three tags, 2 passes and 3 gives null.
    const Scene *scene = SceneArgument(L);
    index = GetUnsignedArgument(L, 2);
    return scene && index < scene->GetTagCount() ? scene : nullptr;
}

// scene.getTaggedObjectAt (hScene, nIndex) -> hObject
int GetTaggedObjectAt(lua_State *L)
{
    // Left without a value because TagEntryArgument always fills it before returning.
    u32 index;
    const Scene *scene = TagEntryArgument(L, index);
    // PushObject turns a null into nil, which covers a bad scene or index as well as a tag whose
    // object the scene does not find.
    return PushObject(L, scene ? scene->GetTaggedObjectAt(index) : nullptr);
}

// scene.getTaggedObjectTagAt (hScene, nIndex) -> sTag
int GetTaggedObjectTagAt(lua_State *L)
{
    u32 index;
    const Scene *scene = TagEntryArgument(L, index);
    // Gives "" for a bad index, where the object getter gives nil. Scripts that walk the tags
    // should therefore be bounded by the count and not by an empty string.
    return scene ? PushString(L, scene->GetTagAt(index)) : PushText(L, "");
}

// scene.getTaggedObject (hScene, sTag) -> hObject: exact match, case included.
int GetTaggedObject(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    const char *tag = GetStringArgument(L, 2);
    // An unknown tag and a bad scene both end as nil, so a script cannot tell them apart from the
    // result.
    return PushObject(L, scene ? scene->GetTaggedObject(tag) : nullptr);
}

// scene.getObjectTag (hScene, hObject) -> sTag; "" for an object of another scene.
int GetObjectTag(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    const Object *object = ObjectArgument(L, 2);
    // Both handles have to resolve before the lookup. A null pointer then stands for no tag as
    // well as for a bad argument, and both give "".
    const String *tag = scene && object ? scene->GetObjectTag(object) : nullptr;
    return tag ? PushString(L, *tag) : PushText(L, "");
}

// scene.setObjectTag (hScene, hObject, sTag) -> bOK: nil or "" untags (true whether or
// not the object had a tag); a tag another object holds is refused with a warning.
int SetObjectTag(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    const Object *object = ObjectArgument(L, 2);
    // The order of the conditions matters: the references are formed only after both pointers have
    // proved non-null. The final value is the result of the tagging itself, so false can mean a
    // bad handle, an object of another scene or a refused tag.
    return PushBoolean(L, scene && object && SetSceneObjectTag(*scene, *object, GetStringArgument(L, 3)));
}

// scene.createRuntimeObject (hScene, sModel) -> hObject: an empty visible object for nil or
// "", otherwise one of the model named relative to the running AI model.
int CreateRuntimeObject(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    // A bad scene skips the creation altogether, so no object is made that would belong to no
    // scene.
    return PushObject(L, scene ? CreateSceneRuntimeObject(*scene, GetStringArgument(L, 2)) : nullptr);
}

// scene.destroyRuntimeObject (hScene, hObject): the object leaves its tag and its parent's
// group at once and the scene at the end of the frame. Not a runtime object: nothing.
int DestroyRuntimeObject(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    Object *object = ObjectArgument(L, 2);
    // Reports nothing to the script: a bad handle, a missing game and an object that is not a
    // runtime object all pass silently.
    if (scene && object)
        DestroySceneRuntimeObject(*scene, *object);
    return 0;
}

// scene.combineRuntimeObjectsGroup (hScene, hGroupObject) -> hObject: a new runtime object
// holding the merged meshes of the group's children; nil, leaving nothing behind, when the
// group does not qualify.
int CombineRuntimeObjectsGroup(lua_State *L)
{
    Scene *scene = SceneArgument(L);
    Object *group = ObjectArgument(L, 2);
    // Needs both the scene and the group. The result is the new object and not the group that was
    // passed in, so the script has to keep this handle to reach the merged meshes.
    return PushObject(L, scene && group ? CombineSceneRuntimeObjects(*scene, *group) : nullptr);
}

// scene.getObjectCount (hScene) -> nCount
int GetObjectCount(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    // The count is taken when the call is made, so a script that creates or destroys objects
    // inside its loop should not rely on an earlier value.
    return PushNumber(L, f32(scene ? scene->GetObjectCount() : 0));
}

// scene.getObjectAt (hScene, nIndex) -> hObject, in ascending ID order.
int GetObjectAt(lua_State *L)
{
    const Scene *scene = SceneArgument(L);
    const u32 index = GetUnsignedArgument(L, 2);
    // The index is tested before the scene is asked. Since objects are ordered by ID, adding or
    // removing one can shift the index of others; a script should hold on to handles and not to
    // indices.
    return PushObject(L, scene && index < scene->GetObjectCount() ? scene->GetObjectAt(index) : nullptr);
}

// Parameter and result texts shared by several rows of the table below, so functions of the same
// shape are described alike. They must match what the functions really read and push, as nothing
// here ties the text to the code.
const char kColor[] = "hScene, nRed, nGreen, nBlue";
const char kColorResults[] = "nRed, nGreen, nBlue";
// The ray is described by its position, direction and length, eight arguments together with the
// scene.
const char kRay[] = "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength";
// Adds the surface ID as the ninth argument; the sensor variants spell out their own lists because
// their last arguments differ.
const char kRayWithID[] =
    "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID";

// One row per script function: its name, its C function, then the texts for its results and
// parameters. GetFunction serves the rows by position, so the order is part of the interface and a
// row put in the middle moves all later ones. Many setters and getters are templates bound to one
// Scene field; where a row names a Scene method instead, as for contrast and bloom, the value goes
// through that method. Two names share SetObjectTag, and one of them carries 1 in the last column,
// as does launchRay.
const AIFunctionRecord kFunctions[] = {
    // Objects, users and events.
    {"getName", GetName, "sName", "hScene", "", 0},
    {"getUserCount", GetUserCount, "nCount", "hScene", "", 0},
    {"getUserAt", GetUserAt, "hUser", "hScene, nIndex", "", 0},
    {"sendEventToAllUsers", SendEventToAllUsers, "", "hScene, sAIModel, sEvent, ...", "", 0},
    {"sendEventToAllObjects", SendEventToAllObjects, "", "hScene, sAIModel, sEvent, ...", "", 0},
    {"getTaggedObjectCount", GetTaggedObjectCount, "nCount", "hScene", "", 0},
    {"getTaggedObjectAt", GetTaggedObjectAt, "hObject", "hScene, nIndex", "", 0},
    {"getTaggedObjectTagAt", GetTaggedObjectTagAt, "sTag", "hScene, nIndex", "", 0},
    {"getTaggedObject", GetTaggedObject, "hObject", "hScene, sTag", "", 0},
    {"getObjectTag", GetObjectTag, "sTag", "hScene, hObject", "", 0},
    {"setObjectTag", SetObjectTag, "bOK", "hScene, hObject, sTag", "", 0},
    {"setRuntimeObjectTag", SetObjectTag, "bOK", "hScene, hObject, sTag", "", 1},
    {"createRuntimeObject", CreateRuntimeObject, "hObject", "hScene, sModel", "", 0},
    {"destroyRuntimeObject", DestroyRuntimeObject, "", "hScene, hObject", "", 0},
    {"combineRuntimeObjectsGroup", CombineRuntimeObjectsGroup, "hObject", "hScene, hGroupObject", "", 0},
    // Background, sky box, ambient light and fog.
    {"setBackgroundColor", SetBackgroundColor, "", kColor, "", 0},
    {"getBackgroundColor", GetSceneColor<&Scene::backgroundColor>, kColorResults, "hScene", "", 0},
    {"setBackgroundOpacity", SetBackgroundOpacity, "", "hScene, nOpacity", "", 0},
    {"getBackgroundOpacity", GetBackgroundOpacity, "nOpacity", "hScene", "", 0},
    {"setBackgroundTexture", SetBackgroundTexture, "", "hScene, sTexture", "", 0},
    {"setBackgroundTextureUVOffset", SetBackgroundTextureUVOffset, "", "hScene, nOffsetU, nOffsetV", "", 0},
    {"setBackgroundTextureUVScale", SetBackgroundTextureUVScale, "", "hScene, nScaleU, nScaleV", "", 0},
    {"setBackgroundTextureAddressingMode", SetBackgroundTextureAddressingMode, "",
     "hScene, kAddressingModeU, kAddressingModeV", "", 0},
    {"setBackgroundTextureFilteringMode", SetBackgroundTextureFilteringMode, "", "hScene, kFilteringMode", "",
     0},
    {"setSkyBoxColor", SetSceneColor<&Scene::skyBoxColor>, "", kColor, "", 0},
    {"getSkyBoxColor", GetSceneColor<&Scene::skyBoxColor>, kColorResults, "hScene", "", 0},
    {"setSkyBoxFaceMap", SetSkyBoxFaceMap, "", "hScene, kFace, sMapName", "", 0},
    {"setAmbientColor", SetSceneColor<&Scene::ambientColor>, "", kColor, "", 0},
    {"getAmbientColor", GetSceneColor<&Scene::ambientColor>, kColorResults, "hScene", "", 0},
    {"setShadowAmbientColor", SetSceneColor<&Scene::shadowAmbientColor>, "", kColor, "", 0},
    {"getShadowAmbientColor", GetSceneColor<&Scene::shadowAmbientColor>, kColorResults, "hScene", "", 0},
    {"setFogDensity", SetSceneNumber<&Scene::fogDensity>, "", "hScene, nDensity", "", 0},
    {"getFogDensity", GetSceneNumber<&Scene::fogDensity>, "nDensity", "hScene", "", 0},
    {"setFogColor", SetSceneColor<&Scene::fogColor>, "", kColor, "", 0},
    {"getFogColor", GetSceneColor<&Scene::fogColor>, kColorResults, "hScene", "", 0},
    {"setDistanceFogStart", SetSceneNumber<&Scene::distanceFogStart>, "", "hScene, nStart", "", 0},
    {"getDistanceFogStart", GetSceneNumber<&Scene::distanceFogStart>, "nStart", "hScene", "", 0},
    {"setHeightFogLevel", SetSceneNumber<&Scene::heightFogLevel>, "", "hScene, nLevel", "", 0},
    {"getHeightFogLevel", GetSceneNumber<&Scene::heightFogLevel>, "nLevel", "hScene", "", 0},
    {"setHeightFogDensityFactor", SetSceneNumber<&Scene::heightFogDensityFactor>, "", "hScene, nFactor", "",
     0},
    {"getHeightFogDensityFactor", GetSceneNumber<&Scene::heightFogDensityFactor>, "nFactor", "hScene", "", 0},
    // The ocean.
    {"createOcean", CreateOcean, "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling", "", 0},
    {"destroyOcean", DestroyOcean, "", "hScene", "", 0},
    {"setOceanWavesAmplitude", SetOceanWavesAmplitude, "", "hScene, nAmplitude", "", 0},
    {"getOceanWavesAmplitude", GetSceneNumber<&Scene::oceanWavesAmplitude>, "nAmplitude", "hScene", "", 0},
    {"setOceanWavesMeanHeight", SetOceanWavesMeanHeight, "", "hScene, nHeight", "", 0},
    {"getOceanWavesMeanHeight", GetOceanWavesMeanHeight, "nHeight", "hScene", "", 0},
    {"setOceanWavesFrequency", SetSceneNumber<&Scene::oceanWavesFrequency>, "", "hScene, nFrequency", "", 0},
    {"getOceanWavesFrequency", GetSceneNumber<&Scene::oceanWavesFrequency>, "nFrequency", "hScene", "", 0},
    {"setOceanUnderwaterFogDensity", SetOceanUnderwaterFogDensity, "", "hScene, nDensity", "", 0},
    {"getOceanUnderwaterFogDensity", GetSceneNumber<&Scene::oceanUnderwaterFogDensity>, "nDensity", "hScene",
     "", 0},
    {"setOceanUnderwaterFogColor", SetOceanUnderwaterFogColor, "", kColor, "", 0},
    {"getOceanUnderwaterFogColor", GetSceneColor<&Scene::oceanUnderwaterFogColor>, kColorResults, "hScene",
     "", 0},
    {"setOceanSurfaceColor", SetOceanSurfaceColor, "", kColor, "", 0},
    {"getOceanSurfaceColor", GetOceanSurfaceColor, kColorResults, "hScene", "", 0},
    {"setOceanSurfaceColorFactor", SetOceanSurfaceColorFactor, "", "hScene, nFactor", "", 0},
    {"getOceanSurfaceColorFactor", GetOceanSurfaceColorFactor, "nFactor", "hScene", "", 0},
    {"setOceanSurfaceColorMaxDistance", SetOceanSurfaceColorMaxDistance, "", "hScene, nDistance", "", 0},
    {"getOceanSurfaceColorMaxDistance", GetOceanSurfaceColorMaxDistance, "nDistance", "hScene", "", 0},
    {"getOceanHeight", GetOceanHeight, "nHeight", "hScene, x, z", "", 0},
    {"getOceanNormal", GetOceanNormal, "i, j, k", "hScene, x, z", "", 0},
    {"setOceanFoamMap", SetOceanFoamMap, "", "hScene, sMapName", "", 0},
    {"setOceanFoamMapTiling", SetSceneNumber<&Scene::oceanFoamMapTiling>, "", "hScene, nValue", "", 0},
    {"getOceanFoamMapTiling", GetSceneNumber<&Scene::oceanFoamMapTiling>, "nValue", "hScene", "", 0},
    {"setOceanNormalMapTiling", SetSceneNumber<&Scene::oceanNormalMapTiling>, "", "hScene, nValue", "", 0},
    {"getOceanNormalMapTiling", GetSceneNumber<&Scene::oceanNormalMapTiling>, "nValue", "hScene", "", 0},
    {"setOceanReflectionNoiseScale", SetSceneNumber<&Scene::oceanReflectionNoiseScale>, "", "hScene, nScale",
     "", 0},
    {"getOceanReflectionNoiseScale", GetSceneNumber<&Scene::oceanReflectionNoiseScale>, "nScale", "hScene",
     "", 0},
    {"setOceanRefractionNoiseScale", SetSceneNumber<&Scene::oceanRefractionNoiseScale>, "", "hScene, nScale",
     "", 0},
    {"getOceanRefractionNoiseScale", GetSceneNumber<&Scene::oceanRefractionNoiseScale>, "nScale", "hScene",
     "", 0},
    {"setOceanFresnelPower", SetSceneNumber<&Scene::oceanFresnelPower>, "", "hScene, nPower", "", 0},
    {"getOceanFresnelPower", GetSceneNumber<&Scene::oceanFresnelPower>, "nPower", "hScene", "", 0},
    {"setOceanFresnelBias", SetSceneNumber<&Scene::oceanFresnelBias>, "", "hScene, nBias", "", 0},
    {"getOceanFresnelBias", GetSceneNumber<&Scene::oceanFresnelBias>, "nBias", "hScene", "", 0},
    {"setOceanReflectorBias", SetSceneNumber<&Scene::oceanReflectorBias>, "", "hScene, nBias", "", 0},
    {"getOceanReflectorBias", GetSceneNumber<&Scene::oceanReflectorBias>, "nBias", "hScene", "", 0},
    {"setOceanDepthAttenuationFactor", SetOceanDepthAttenuationFactor, "", "hScene, nFactor", "", 0},
    {"getOceanDepthAttenuationFactor", GetSceneNumber<&Scene::oceanDepthAttenuationFactor>, "nFactor",
     "hScene", "", 0},
    {"setOceanReflectedObjectsMaxSurfaceDistance",
     SetSceneNumber<&Scene::oceanReflectedObjectsMaxSurfaceDistance>, "", "hScene, nDistance", "", 0},
    {"getOceanReflectedObjectsMaxSurfaceDistance",
     GetSceneNumber<&Scene::oceanReflectedObjectsMaxSurfaceDistance, 9999>, "nDistance", "hScene", "", 0},
    {"setOceanFoamMapScrollingSpeed", SetOceanFoamMapScrollingSpeed, "", "hScene, x, z", "", 0},
    {"getOceanFoamMapScrollingSpeed", GetOceanFoamMapScrollingSpeed, "x, z", "hScene", "", 0},
    {"setOceanNormalMapScrollingSpeed", SetOceanNormalMapScrollingSpeed, "", "hScene, x, z", "", 0},
    {"getOceanNormalMapScrollingSpeed", GetOceanNormalMapScrollingSpeed, "x, z", "hScene", "", 0},
    {"setOceanUseFramebufferAsRefractionMap", SetOceanUseFramebufferAsRefractionMap, "", "hScene, bUse", "",
     0},
    {"getOceanUseFramebufferAsRefractionMap", GetOceanUseFramebufferAsRefractionMap, "bUse", "hScene", "", 0},
    // Colour and bloom effects.
    {"setColorLevels", SetColorLevels, "", "hScene, nRed, nGreen, nBlue, nFactor", "", 0},
    {"getColorLevels", GetColorLevels, "nRed, nGreen, nBlue, nFactor", "hScene", "", 0},
    {"setColorSaturation", SetColorSaturation, "", "hScene, nRed, nGreen, nBlue, nFactor", "", 0},
    {"getColorSaturation", GetColorSaturation, "nRed, nGreen, nBlue, nFactor", "hScene", "", 0},
    {"setColorContrast", SetSceneClamped<&Scene::SetColorContrast>, "", "hScene, nContrast", "", 0},
    {"getColorContrast", GetSceneNumber<&Scene::colorContrast>, "nContrast", "hScene", "", 0},
    {"setMonochromeFilter", SetMonochromeFilter, "", "hScene, nRed, nGreen, nBlue, nFactor", "", 0},
    {"getMonochromeFilter", GetMonochromeFilter, "nRed, nGreen, nBlue, nFactor", "hScene", "", 0},
    {"setBloomIntensity", SetSceneClamped<&Scene::SetBloomIntensity>, "", "hScene, nIntensity", "", 0},
    {"getBloomIntensity", GetSceneNumber<&Scene::bloomIntensity>, "nIntensity", "hScene", "", 0},
    {"setBloomThreshold", SetSceneClamped<&Scene::SetBloomThreshold>, "", "hScene, nThreshold", "", 0},
    {"getBloomThreshold", GetSceneNumber<&Scene::bloomThreshold>, "nThreshold", "hScene", "", 0},
    {"setBloomColoring", SetSceneClamped<&Scene::SetBloomColoring>, "", "hScene, nColoring", "", 0},
    {"getBloomColoring", GetSceneNumber<&Scene::bloomColoring>, "nColoring", "hScene", "", 0},
    {"setBloomMotionBlurFactor", SetSceneClamped<&Scene::SetBloomMotionBlurFactor>, "", "hScene, nFactor", "",
     0},
    {"getBloomMotionBlurFactor", GetSceneNumber<&Scene::bloomMotionBlurFactor>, "nFactor", "hScene", "", 0},
    // Objects by index.
    {"getObjectCount", GetObjectCount, "nCount", "hScene", "", 0},
    {"getObjectAt", GetObjectAt, "hObject", "hScene, nIndex", "", 0},
    // Ray casts.
    {"getFirstHitCollider", GetFirstHitCollider,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID", kRay, "", 0},
    {"getFirstHitColliderEx", GetFirstHitColliderEx,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID, x, y, z, i, j, k", kRay, "", 0},
    {"getFirstHitColliderWithID", GetFirstHitColliderWithID, "hHitColliderObject, nHitColliderDist",
     kRayWithID, "", 0},
    {"getFirstHitColliderWithIDEx", GetFirstHitColliderWithIDEx,
     "hHitColliderObject, nHitColliderDist, x, y, z, i, j, k", kRayWithID, "", 0},
    {"getFirstHitSensor", GetFirstHitSensor, "hHitSensorObject, nHitSensorDist, nHitSensorID", kRay, "", 0},
    {"getFirstHitSensorWithID", GetFirstHitSensorWithID, "hHitSensorObject, nHitSensorDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSensorID", "", 0},
    {"getFirstHitSensorWithIDInRange", GetFirstHitSensorWithIDInRange,
     "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nMinSensorID, "
     "nMaxSensorID",
     "", 0},
    {"getFirstHitTerrainChunk", GetFirstHitTerrainChunk, "nHitChunk, nHitChunkDist, nHitChunkSurfaceID", kRay,
     "", 0},
    // Terrain, physics and pausing.
    {"getTerrainHeight", GetTerrainHeight, "nHeight", "hScene, x, z", "", 0},
    {"getTerrainNormal", GetTerrainNormal, "i, j, k", "hScene, x, z", "", 0},
    {"getTerrainStatus", GetTerrainStatus, "nStatus", "hScene", "", 0},
    {"setTerrainTextureFilteringMode", SetTerrainTextureFilteringMode, "", "hScene, kFilteringMode", "", 0},
    {"setTerrainLODSwitchThreshold", SetTerrainLODSwitchThreshold, "", "hScene, nThreshold", "", 0},
    {"setTerrainVegetationLayerMaxVisibleInstances", SetTerrainVegetationLayerMaxVisibleInstances, "",
     "hScene, nLayer, nCount", "", 0},
    {"setTerrainVegetationLayerVisible", SetTerrainVegetationLayerVisible, "", "hScene, nLayer, bVisible", "",
     0},
    {"setTerrainVegetationLayerTextureFilteringMode", SetTerrainVegetationLayerTextureFilteringMode, "",
     "hScene, nLayer, kFilteringMode", "", 0},
    {"getTerrainVegetationLayerCount", GetTerrainVegetationLayerCount, "nCount", "hScene", "", 0},
    {"setDynamicsTimeStep", SetDynamicsTimeStep, "", "hScene, nTimeStep", "", 0},
    {"getDynamicsTimeStep", GetDynamicsTimeStep, "nTimeStep", "hScene", "", 0},
    {"setDynamicsIterationsPerStep", SetDynamicsIterationsPerStep, "", "hScene, nIterations", "", 0},
    {"getDynamicsIterationsPerStep", GetDynamicsIterationsPerStep, "nIterations", "hScene", "", 0},
    {"setDynamicsGravity", SetDynamicsGravity, "", "hScene, x, y, z", "", 0},
    {"getDynamicsGravity", GetDynamicsGravity, "x, y, z", "hScene", "", 0},
    {"setPaused", SetPaused, "", "hScene, bPaused", "", 0},
    // Lighting and shadow limits, stored without any check.
    {"setPerPixelLightingMinScreenSize", SetSceneNumber<&Scene::perPixelLightingMinScreenSize>, "",
     "hScene, nSize", "", 0},
    {"getPerPixelLightingMinScreenSize", GetSceneNumber<&Scene::perPixelLightingMinScreenSize>, "nSize",
     "hScene", "", 0},
    {"setNormalMappingMinScreenSize", SetSceneNumber<&Scene::normalMappingMinScreenSize>, "", "hScene, nSize",
     "", 0},
    {"getNormalMappingMinScreenSize", GetSceneNumber<&Scene::normalMappingMinScreenSize>, "nSize", "hScene",
     "", 0},
    {"setNormalMappingFadeScreenSize", SetSceneNumber<&Scene::normalMappingFadeScreenSize>, "",
     "hScene, nSize", "", 0},
    {"getNormalMappingFadeScreenSize", GetSceneNumber<&Scene::normalMappingFadeScreenSize>, "nSize", "hScene",
     "", 0},
    {"setSpecularLightingMinScreenSize", SetSceneNumber<&Scene::specularLightingMinScreenSize>, "",
     "hScene, nSize", "", 0},
    {"getSpecularLightingMinScreenSize", GetSceneNumber<&Scene::specularLightingMinScreenSize>, "nSize",
     "hScene", "", 0},
    {"setSpecularLightingFadeScreenSize", SetSceneNumber<&Scene::specularLightingFadeScreenSize>, "",
     "hScene, nSize", "", 0},
    {"getSpecularLightingFadeScreenSize", GetSceneNumber<&Scene::specularLightingFadeScreenSize>, "nSize",
     "hScene", "", 0},
    {"setDynamicShadowsFadeDistance", SetSceneNumber<&Scene::dynamicShadowsFadeDistance>, "",
     "hScene, nDistance", "", 0},
    {"getDynamicShadowsFadeDistance", GetSceneNumber<&Scene::dynamicShadowsFadeDistance, 9999>, "nDistance",
     "hScene", "", 0},
    {"setDynamicShadowsMaxDistance", SetSceneNumber<&Scene::dynamicShadowsMaxDistance>, "",
     "hScene, nDistance", "", 0},
    {"getDynamicShadowsMaxDistance", GetSceneNumber<&Scene::dynamicShadowsMaxDistance, 9999>, "nDistance",
     "hScene", "", 0},
    {"setPotentiallyOccludedObjectMaxSize", SetSceneNumber<&Scene::potentiallyOccludedObjectMaxSize>, "",
     "hScene, nSize", "", 0},
    {"getPotentiallyOccludedObjectMaxSize", GetSceneNumber<&Scene::potentiallyOccludedObjectMaxSize, 9999>,
     "nSize", "hScene", "", 0},
    // Hidden.
    {"launchRay", LaunchRay, "bHit, x, y, z, i, j, k, d", kRay, "", 1},
};

// Numbers that scripts pass for the parameters starting with "k". Values are unique only within a
// group: 1 means clamp for addressing, bilinear for filtering and the right face for the sky box.
// A constant therefore makes sense only with the functions of its own group.
const AIConstantRecord kConstants[] = {
    {"kAddressingModeClamp", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kAddressingModeRepeat", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kFilteringModeNearest", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kFilteringModeBilinear", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kFilteringModeTrilinear", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kSkyBoxFaceFront", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kSkyBoxFaceRight", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kSkyBoxFaceBack", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kSkyBoxFaceLeft", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kSkyBoxFaceTop", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kSkyBoxFaceBottom", AIConstantRecord::kTypeNumber, 5.0f, 0},
};

// Presents the two static tables through the package interface. It holds no data of its own, so
// one shared instance is enough.
class AIScriptAPI_Scene final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "scene"; }
    // Worked out from the array's size, so the count follows the table when a row is added or
    // removed.
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    // Does not test the index: the caller must keep it below GetFunctionCount. The pointer leads
    // into the static table and stays valid for the whole run.
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    // The same rule holds here with GetConstantCount as the limit.
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

// The only instance, hidden in the unnamed namespace and reachable from other files through
// GetScenePackage alone.
AIScriptAPI_Scene package;
} // namespace

// Returns the same pointer on every call. The object is static, so the caller does not own it and
// must not delete it.
AIScriptPackage *AIScriptAPI::GetScenePackage()
{
    return &package;
}
