// The fixture of the script package "hud" run from Lua: a game whose user instance runs
// scripts, a second user made remote, and the plug-in functions object ( i ), is ( h, i ) and
// destroy ( i ) that hand the script HUD objects the test makes in C++.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

class AIScriptAPI_HUDTest : public ScriptAPIFixture
{
  protected:
    typedef std::vector<std::string> Lines;

    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetHUDPackage()});
        InstallApiModel();
        tree = user->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        game->SetDefaultUserID(user->userID);
        ASSERT_EQ(game->GetCurrentPlayer(), user);
        remote = game->CreatePlayer(8, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        remote->flags |= kGamePlayerRemote;
        ASSERT_NE(remote->GetHUDTree(), nullptr);
        Handed().clear();
        lua_register(L, "object", PushObject);
        lua_register(L, "is", IsObject);
        lua_register(L, "destroy", Destroy);
        lua_register(L, "keep", Keep);
        Hand(kAIHandleUser, remote); // object ( 1 ) is the remote user
    }
    void TearDown() override
    {
        Handed().clear();
        ScriptAPIFixture::TearDown();
    }

    // What the script reaches as object ( i ), i from 1.
    struct Object
    {
        u8 kind;
        void *object;
    };
    static std::vector<Object> &Handed()
    {
        static std::vector<Object> objects;
        return objects;
    }
    int Hand(u8 kind, void *object)
    {
        Handed().push_back({kind, object});
        return int(Handed().size());
    }
    // object ( i ): a new handle on the i-th object.
    static int PushObject(lua_State *state)
    {
        const size_t i = size_t(lua_tonumber(state, 1));
        if (i < 1 || i > Handed().size())
            return 0;
        AIScriptAPI::PushHandle(state, Handed()[i - 1].kind, Handed()[i - 1].object);
        return 1;
    }
    // The script text of the i-th object's handle.
    static std::string ObjectArg(int i) { return "object ( " + std::to_string(i) + " )"; }
    // is ( h, i ): whether the handle names the i-th object with its kind.
    static int IsObject(lua_State *state)
    {
        const size_t i = size_t(lua_tonumber(state, 2));
        const bool same =
            i >= 1 && i <= Handed().size() &&
            AIScriptAPI::ResolveHandle(state, 1, Handed()[i - 1].kind) == Handed()[i - 1].object;
        lua_pushboolean(state, same);
        return 1;
    }
    // destroy ( i ): the HUD destroys the i-th object, a component or an action, in the middle
    // of a call.
    static int Destroy(lua_State *state)
    {
        const size_t i = size_t(lua_tonumber(state, 1));
        void *object = Handed()[i - 1].object;
        if (Handed()[i - 1].kind == kAIHandleHUDAction)
        {
            HUDAction *action = static_cast<HUDAction *>(object);
            action->GetOwner()->DestroyAction(action);
            return 0;
        }
        HUDElement *component = static_cast<HUDElement *>(object);
        component->GetTree()->DestroyComponent(component);
        return 0;
    }

    // keep ( ... ): one line of its arguments, numbers exact to f32 ("%.9g"), handles as
    // "handle".
    static Lines &Kept()
    {
        static Lines kept;
        return kept;
    }
    static int Keep(lua_State *state)
    {
        std::string line;
        for (int i = 1; i <= lua_gettop(state); ++i)
        {
            char number[32];
            std::snprintf(number, sizeof(number), "%.9g", double(lua_tonumber(state, i)));
            const int type = lua_type(state, i);
            line += i > 1 ? " " : "";
            line += type == LUA_TNUMBER          ? number
                    : type == LUA_TBOOLEAN       ? (lua_toboolean(state, i) ? "true" : "false")
                    : type == LUA_TNIL           ? "nil"
                    : type == LUA_TLIGHTUSERDATA ? "handle"
                                                 : "?";
        }
        Kept().push_back(line);
        return 0;
    }

    // What the code kept, then what it traced, then what was logged.
    Lines Lua(const std::string &code)
    {
        log.Clear();
        Kept().clear();
        Lines traced = Run(userInstance, code);
        Lines lines = Kept();
        lines.insert(lines.end(), traced.begin(), traced.end());
        for (const std::string &line : Logged())
            lines.push_back("log: " + line);
        return lines;
    }
    // Lua, with `u` the user, `r` the remote user and show ( ... ) tracing its arguments
    // through tostring, so that nil and booleans show.
    Lines Show(const std::string &code)
    {
        return Lua("local u, r = this.getUser ( ), object ( 1 )\n"
                   "local function show ( ... )\n"
                   "  for i = 1, arg.n do arg[i] = tostring ( arg[i] ) end\n"
                   "  trace ( unpack ( arg ) )\n"
                   "end\n" +
                   code);
    }
    HUDElement *Component(u8 kind, Vector2 position = {0, 0}, Vector2 size = {0.5f, 0.5f})
    {
        HUDElement *c = tree->CreateComponent(kind, nullptr);
        c->position = position;
        c->SetSize(size);
        return c;
    }

    HUDTree *tree = nullptr;
    GamePlayer *remote = nullptr;
};
