// The script tests' own plug-in package "testPackage": its function "handle ( kind )" hands
// scripts a new handle of that kind on an object the test names (the object, the user, a HUD
// component, action or timer) or made for the call (a table, hash table or xml document
// owned by the handle table); nil for a kind it cannot make. The test's further records come first, "handle"
// last.
#pragma once

#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/TestNativePlugin.h"

class ScriptTestPackage
{
  public:
    ScriptTestPackage() { Current() = this; }
    ~ScriptTestPackage() { Current() = nullptr; }
    ScriptTestPackage(const ScriptTestPackage &) = delete;
    ScriptTestPackage &operator=(const ScriptTestPackage &) = delete;

    // Adds the plug-in to the engine with the given functions before "handle".
    bool Install(AIEngine *target, const std::vector<NativePluginFunction *> &functions = {})
    {
        engine = target;
        package.functions = functions;
        package.functions.push_back(&handleRecord);
        plugin.packages.push_back(&package);
        return engine->AddNativePlugin(&plugin);
    }

    // What handles of kinds 2, 3, 5, 6 and 7 name.
    void *object = nullptr;
    void *user = nullptr;
    void *component = nullptr;
    void *action = nullptr;
    void *timer = nullptr;

  private:
    static ScriptTestPackage *&Current()
    {
        static ScriptTestPackage *current = nullptr;
        return current;
    }
    static int MakeHandle(int argumentCount, const QelX::AIVariable *arguments, QelX::AIVariable *results)
    {
        ScriptTestPackage *self = Current();
        results[0].SetNil();
        if (!self || !self->engine || argumentCount < 1)
            return 1;
        const u32 kind = u32(arguments[0].ToNumber());
        void *target = nullptr;
        bool owned = true;
        switch (kind)
        {
        case kAIHandleObject:
            target = self->object;
            owned = false;
            break;
        case kAIHandleUser:
            target = self->user;
            owned = false;
            break;
        case kAIHandleHUDComponent:
        case kAIHandleHUDAction:
        case kAIHandleHUDTimer:
            target = self->LiveHUDObject(kind);
            owned = false;
            break;
        case kAIHandleTable:
            target = QEL_NEW(AIVariable::Table, kMemAI);
            break;
        case kAIHandleHashtable:
            target = QEL_NEW(AIVariable::Hashtable, kMemAI);
            break;
        case kAIHandleXML:
            target = QEL_NEW(XMLObject, kMemXML);
            break;
        default:
            return 1;
        }
        if (!target)
            return 1;
        results[0].type = QelX::AIVariable::kTypeHandle;
        results[0].handleValue = self->engine->CreateHandle(kind, target, owned);
        return 1;
    }

    // The HUD object of that kind; one a script destroyed is made again (a label, an action,
    // a timer) in the user's HUD, so that later calls get a live one.
    void *LiveHUDObject(u32 kind)
    {
        HUDTree *tree = user ? static_cast<GamePlayer *>(user)->GetHUDTree() : nullptr;
        if (kind == kAIHandleHUDComponent && tree && component &&
            !tree->HasComponent(static_cast<HUDElement *>(component)))
            component = tree->CreateComponent(kHUDComponentLabel, nullptr);
        if (kind == kAIHandleHUDAction && tree && action &&
            !tree->HasAction(static_cast<HUDAction *>(action)))
            action = tree->CreateAction(nullptr);
        if (kind == kAIHandleHUDTimer && tree && timer && !tree->HasTimer(static_cast<HUDTimer *>(timer)))
            timer = tree->CreateTimer(nullptr);
        return kind == kAIHandleHUDComponent ? component : (kind == kAIHandleHUDAction ? action : timer);
    }

    AIEngine *engine = nullptr;
    TestNativePlugin plugin;
    TestNativePluginPackage package;
    NativePluginFunction handleRecord = {"handle", MakeHandle};
};
