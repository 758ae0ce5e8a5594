// The generated Lua texts: exact bytes for plain names, and escaping that keeps any name
// from a pack or a plug-in from breaking a text or injecting code.
#include <gtest/gtest.h>

#include <string>

#include "AITestSupport.h"
#include "EngineCore/External/Lua/lualib.h"
#include "EngineCore/HighLevel/AI/AIScriptText.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Takes the length from the String's own character count, so the comparison covers exactly the
// bytes the builder wrote, the closing line feed included.
std::string ScriptText(const String &text)
{
    return std::string(text.GetBuffer(), text.GetCharCount());
}

// The full name goes in as a String and is split at its dots into nested tables, while the
// variable's name is a plain C string that stays one key, even when it holds a dot.
std::string Variable(const char *fullName, const char *name)
{
    String out;
    AIScriptText::BuildVariableAccessor(out, String(fullName), name);
    return ScriptText(out);
}

std::string State(const char *fullName, const char *name)
{
    String out;
    AIScriptText::BuildStateFunction(out, String(fullName), name);
    return ScriptText(out);
}

// The index picks one of the fixed functions, 0 to 6. Index 7 is past the last and leaves the text
// empty.
std::string Fixed(const char *fullName, u32 index)
{
    String out;
    AIScriptText::BuildFixedFunction(out, String(fullName), index);
    return ScriptText(out);
}

// Unlike a model's full name, the package name is not split at dots: "my.pkg" is one key in _G. A
// null package or function name gives the same text as an empty one.
std::string Plugin(const char *package, const char *function, u32 index)
{
    String out;
    AIScriptText::BuildPluginFunction(out, package, function, index);
    return ScriptText(out);
}

// A state with the base library and a recording `ai` package, as the generated texts
// expect to find it.
class TextState
{
  public:
    TextState()
    {
        L = lua_open();
        // The generated texts call unpack, which the base library supplies. No table library is
        // opened, so the recorder below joins its arguments with a helper of its own.
        luaopen_base(L);
        lua_settop(L, 0);
        // Each entry of ai is a closure that appends its own name and arguments to the global
        // calls: ai.setget("life", 7) adds "setget(life;7;)". The loop runs to t.n, the count Lua
        // keeps in a vararg function's arg, so a nil argument would show up too. The helper
        // table_concat may be defined after record because it is a global, looked up only when a
        // call is made.
        Run("ai = {}\n"
            "local function record(name) return function(...) calls = (calls or '') .. name .. '(' .. "
            "table_concat(arg) .. ')' return name end end\n"
            "function table_concat(t) local s = '' for i = 1, t.n do s = s .. tostring(t[i]) .. ';' end "
            "return s end\n"
            "ai.setget = record('setget') ai.sendStateChange = record('sendStateChange')\n"
            "ai.callNativePluginFunction = record('callNativePluginFunction')\n"
            "ai.getLinkedObject = record('getLinkedObject') ai.getLinkedUser = record('getLinkedUser')\n"
            "ai.sendEvent = record('sendEvent') ai.postEvent = record('postEvent')\n"
            "ai.postStateChange = record('postStateChange') ai.setBaseVariable = "
            "record('setBaseVariable')\n");
    }
    ~TextState() { lua_close(L); }
    // True when the text compiles and runs.
    bool Run(const std::string &text)
    {
        // The call runs only if the load succeeded. Either failure leaves an error message on the
        // stack, which the reset below removes, so a failed text does not disturb the next one.
        const bool ok =
            luaL_loadbuffer(L, text.data(), text.size(), "=text") == 0 && lua_pcall(L, 0, 0, 0) == 0;
        lua_settop(L, 0);
        return ok;
    }

    // Public so that a test can set globals directly and read the recorded calls back.
    lua_State *L;
};
} // namespace

// Names that are valid Lua identifiers are written with dots and without brackets. The comparison
// is byte for byte, so a change in spacing or in the final line feed fails here.
TEST(AIScriptTextTest, PlainNamesGiveTheExactTexts)
{
    struct Case
    {
        std::string text;
        const char *expected;
    };
    const Case cases[] = {
        {Variable("Player", "life"), "Player.life=function(...)return ai.setget(\"life\",unpack(arg))end\n"},
        {Variable("Monsters.Orc", "score_2"),
         "Monsters.Orc.score_2=function(...)return ai.setget(\"score_2\",unpack(arg))end\n"},
        {State("Monsters.Orc", "Idle"),
         "Monsters.Orc.Idle=function(...)return ai.sendStateChange(\"Idle\",unpack(arg))end\n"},
        {Fixed("Player", 0), "Player.getObject=function()return ai.getLinkedObject()end\n"},
        {Fixed("Player", 1), "Player.getUser=function()return ai.getLinkedUser()end\n"},
        {Fixed("Player", 2), "Player.sendEvent=function(...)return ai.sendEvent(unpack(arg))end\n"},
        {Fixed("Player", 3), "Player.postEvent=function(...)return ai.postEvent(unpack(arg))end\n"},
        {Fixed("Player", 4),
         "Player.postStateChange=function(...)return ai.postStateChange(unpack(arg))end\n"},
        {Fixed("Player", 5),
         "Player.sendStateChange=function(...)return ai.sendStateChange(unpack(arg))end\n"},
        {Fixed("Monsters.Orc", 6),
         "Monsters.Orc.setBaseVariable=function(_a_,_b_)return ai.setBaseVariable(_a_,_b_)end\n"},
        {Fixed("Player", 7), ""},
        {Plugin("physx", "raycast", 0),
         "physx.raycast=function(...)return ai.callNativePluginFunction(0,unpack(arg))end\n"},
        {Plugin("physx", "sweep", 12),
         "physx.sweep=function(...)return ai.callNativePluginFunction(12,unpack(arg))end\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(AIScriptTextTest, OtherNamesAreReachedThroughEscapedLiterals)
{
    struct Case
    {
        std::string text;
        const char *expected;
    };
    // The expected texts are escaped twice, once for C++ and once for Lua. "Foo/Bar.Baz" splits
    // into "Foo/Bar", which is no identifier and so is reached through _G, and "Baz", which keeps
    // its dot. Control bytes need all three decimal digits: byte 1 followed by the character 9
    // becomes \0019, whereas \19 would be read by Lua as the single byte 19. The C++ input literal
    // is split before the 9 for a like reason, since a hex escape takes every hex digit that
    // follows.
    const Case cases[] = {
        // a folder with a slash, as the model Foo/Bar/Baz has
        {Variable("Foo/Bar.Baz", "life"),
         "_G[\"Foo/Bar\"].Baz.life=function(...)return ai.setget(\"life\",unpack(arg))end\n"},
        // reserved words, a leading digit, an empty part
        {Variable("Player", "end"),
         "Player[\"end\"]=function(...)return ai.setget(\"end\",unpack(arg))end\n"},
        {State("Player", "2nd"),
         "Player[\"2nd\"]=function(...)return ai.sendStateChange(\"2nd\",unpack(arg))end\n"},
        {Fixed("Hero.", 0), "Hero[\"\"].getObject=function()return ai.getLinkedObject()end\n"},
        // quotes, backslashes, line feeds and control bytes
        {Variable("Player", "a\"b"),
         "Player[\"a\\\"b\"]=function(...)return ai.setget(\"a\\\"b\",unpack(arg))end\n"},
        {Variable("Player", "a\\"),
         "Player[\"a\\\\\"]=function(...)return ai.setget(\"a\\\\\",unpack(arg))end\n"},
        {State("Player", "x\ny\r\x01"
                         "9"),
         "Player[\"x\\ny\\013\\0019\"]=function(...)return "
         "ai.sendStateChange(\"x\\ny\\013\\0019\",unpack(arg))end\n"},
        {Plugin("my.pkg", "do", 3),
         "_G[\"my.pkg\"][\"do\"]=function(...)return ai.callNativePluginFunction(3,unpack(arg))end\n"},
        {Plugin(nullptr, nullptr, 1),
         "_G[\"\"][\"\"]=function(...)return ai.callNativePluginFunction(1,unpack(arg))end\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(AIScriptTextTest, EscapedTextsRunAndPassTheNamesUnchanged)
{
    TextState state;
    // The generated texts only assign fields and never create the tables, so each table on the
    // path has to exist before they run.
    ASSERT_TRUE(state.Run("Player = {} _G['Foo/Bar'] = {Baz = {}} pkg = {}"));
    // Pasted in raw, the first name would close the string and the function and then run os=nil.
    // The others try long brackets, line feeds, quotes, a reserved word, control bytes and a dot
    // inside a single name.
    const char *const hostile[] = {
        "life\",unpack(arg))end os=nil--", "a]]..b", "x\ny", "\"\\", "end", "tab\there", "\x7f", "a.b",
    };
    for (const char *name : hostile)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(state.Run(Variable("Player", name)));
        ASSERT_TRUE(state.Run(Variable("Foo/Bar.Baz", name)));
        ASSERT_TRUE(state.Run(State("Player", name)));
        ASSERT_TRUE(state.Run(Plugin("pkg", name, 4)));
        // Each function landed under the name itself and passes the name itself on.
        lua_State *L = state.L;
        // The name reaches Lua as a value through the C API and not as source text, so the check
        // does not depend on the escaping it is testing.
        lua_pushstring(L, "name");
        lua_pushstring(L, name);
        lua_settable(L, LUA_GLOBALSINDEX);
        // Clearing calls drops what the previous name recorded. The arguments 7, 8 and 9 tell the
        // three calls apart.
        ASSERT_TRUE(state.Run("calls = nil Player[name](7) _G['Foo/Bar'].Baz[name](8) pkg[name](9)"));
        // The last definition under the name in Player is the state text.
        EXPECT_EQ(GlobalText(L, "calls"), "sendStateChange(" + std::string(name) + ";7;)setget(" + name +
                                              ";8;)callNativePluginFunction(4;9;)");
    }
}
