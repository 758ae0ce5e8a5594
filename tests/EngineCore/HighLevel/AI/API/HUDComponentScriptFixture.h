// The hud package's component tests: the script fixture's game with the hud package
// registered whole, a component of the user's HUD that scripts receive as `h` through the
// fixture's plug-in function, and the bad handles every component function must refuse.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

class HUDComponentScriptTest : public ScriptAPIFixture
{
  protected:
    typedef std::vector<std::string> Lines;

    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        InstallTestPackage();
        RegisterPackages({AIScriptAPI::GetHUDPackage()});
        InstallApiModel();
        tree = user->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        lua_register(L, "destroyHanded", DestroyHanded);
        Handing() = &testPackage;
    }
    void TearDown() override
    {
        Handing() = nullptr;
        ScriptAPIFixture::TearDown();
    }

    // A new component of the user's HUD, the one scripts receive as `h` from now on.
    HUDElement *Hand(u8 kind)
    {
        HUDElement *component = tree->CreateComponent(kind, nullptr);
        EXPECT_NE(component, nullptr);
        testPackage.component = component;
        return component;
    }
    // Runs the text with `h` a handle on the handed component and `show ( ... )` tracing its
    // arguments as tostring gives them (so that booleans and nil show); what it traced, then
    // what was logged on the scripting channel, each line after "log: ".
    Lines Lua(const std::string &code)
    {
        log.Clear();
        Lines lines = Run(userInstance, "local h = testPackage.handle ( 5 )\n"
                                        "local function show ( ... )\n"
                                        "  for i = 1, arg.n do arg[i] = tostring ( arg[i] ) end\n"
                                        "  trace ( unpack ( arg ) )\n"
                                        "end\n" +
                                            code);
        for (const std::string &line : Logged())
            lines.push_back("log: " + line);
        return lines;
    }

    // Expressions that name no component: nothing, a number, handles of the user, an action
    // and a timer, and a handle whose component the HUD has destroyed during the call (the
    // handed component is then gone).
    static std::vector<std::string> BadHandles()
    {
        return {"nil",
                "0",
                "testPackage.handle ( 3 )",
                "testPackage.handle ( 6 )",
                "testPackage.handle ( 7 )",
                "( function ( ) local d = testPackage.handle ( 5 ) destroyHanded ( ) return d end ) ( )"};
    }

    HUDTree *tree = nullptr;

  private:
    // destroyHanded ( ): the HUD destroys the handed component in the middle of the call.
    static int DestroyHanded(lua_State *)
    {
        ScriptTestPackage *package = Handing();
        if (HUDElement *component = static_cast<HUDElement *>(package ? package->component : nullptr))
            component->GetTree()->DestroyComponent(component);
        if (package)
            package->component = nullptr;
        return 0;
    }
    // The test package whose component destroyHanded destroys.
    static ScriptTestPackage *&Handing()
    {
        static ScriptTestPackage *package = nullptr;
        return package;
    }
};
