// Script text operations: compaction, the empty-body test, return value counts, the header,
// declared names, and the identifiers and searches of compiled bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Scripting/Script.h"

namespace
{
// Feeds short pieces of script text and hand-made compiled bytes to Script and compares the
// results with tables of expected values. The text operations are mostly called as static
// functions on a String, so no kernel or file is needed; a few are repeated on a Script object to
// show that the member form works on the script's own source. Helpers copy engine strings and
// arrays into standard types, which compare by content. Outputs often start with a wrong value, so
// that a call which forgets to write its result is noticed.
std::string Compact(const std::string &text, bool dropStrings, bool joinLines)
{
    // Old text that must not survive: compaction replaces the output rather than appending to it.
    String out("stale");
    Script::CompactSource(out, String(text.c_str()), dropStrings, joinLines);
    return out.GetBuffer();
}

std::vector<std::string> Names(const Array<String> &names)
{
    std::vector<std::string> list;
    for (u32 i = 0; i < names.count; ++i)
        list.push_back(names.items[i].GetBuffer());
    return list;
}

// The shape the authoring templates give a handler, around `body`.
std::string Handler(const std::string &body)
{
    // With two dashes in front, a rule becomes a line of 82 dashes, which reads as a line comment.
    // All that Handler adds between the parameter list and the closing end is comment or white
    // space, so only the given body can hold code.
    const std::string rule(80, '-');
    return "--" + rule + "\n--  Handler.......... : onInit\n--" + rule + "\nfunction Hero.onInit (  )\n--" +
           rule + "\n\t\n" + body + "\t\n--" + rule + "\nend\n--" + rule + "\n";
}
} // namespace

TEST(ScriptSource, Compaction)
{
    struct Case
    {
        const char *text;
        bool dropStrings;
        // Turns line breaks into spaces, which are then dropped like other spaces where no token
        // needs them.
        bool joinLines;
        const char *compacted;
    };
    // A space stays only where the tokens need it. In the first case the one after local is kept,
    // since "locala" would be a single name, while those around the equals sign go. A block
    // comment over three lines leaves its two line breaks, so the code after it keeps its line
    // number. A comment between return and x becomes a space. Closing up "- -" would start a
    // comment, and "1.." would be read as a malformed number, while "n.." is fine.
    const Case cases[] = {
        {"local  a   =  b", false, false, "local a=b"},
        {"\tif  a  then\n\t\tb ( )\n\tend\n", false, false, "if a then\nb()\nend\n"},
        // A comment goes; its line break stays unless lines are joined.
        {"x = 1 -- note\ny = 2", false, false, "x=1\ny=2"},
        {"x = 1 -- note\r\ny = 2", false, false, "x=1\ny=2"},
        {"x = 1 -- note\r\ny = 2", false, true, "x=1 y=2"},
        {"f ( a ) -- the end", false, false, "f(a)"},
        {"a --[[ one\r\ntwo\nthree ]] = 1", false, false, "a\n\n=1"},
        {"a --[[ one\ntwo ]] = 1", false, true, "a=1"},
        {"return--[[c]]x", false, false, "return x"},
        // Line breaks: CR LF keeps its LF, a lone CR stays, joined lines become spaces.
        {"x = 1\r\ny = 2", false, false, "x=1\ny=2"},
        {"x = 1\r\ny = 2", false, true, "x=1 y=2"},
        {"a\rb", false, false, "a\rb"},
        {"a\n\n  b", false, true, "a b"},
        // Strings keep what they hold, or become an empty pair of quotes.
        {"s = \"a -- b   c\"", false, false, "s=\"a -- b   c\""},
        {"s = \"a -- b   c\"", true, false, "s=\"\""},
        {"s = 'it''s'  ..  x", false, false, "s='it''s'..x"},
        {"s = \"say \\\"hi\\\" -- x\" y = 1", false, false, "s=\"say \\\"hi\\\" -- x\"y=1"},
        {"s = \"say \\\"hi\\\" -- x\" y = 1", true, false, "s=\"\"y=1"},
        {"s = 'c:\\\\' -- path", false, false, "s='c:\\\\'"},
        {"s = \"two\nlines\"", true, true, "s=\"\""},
        // White space stays where removing it would change the tokens.
        {"x = a - -b", false, false, "x=a- -b"},
        {"y = 1 .. 2", false, false, "y=1 ..2"},
        {"y = n .. 2", false, false, "y=n..2"},
        // Every character is examined, the last one included.
        {"x", false, false, "x"},
        {" ", false, false, ""},
        {"", false, false, ""},
        {"--", false, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Compact(c.text, c.dropStrings, c.joinLines), c.compacted)
            << "'" << c.text << "' drop " << c.dropStrings << " join " << c.joinLines;

    Script script;
    script.SetSource(String("local  a   =  'b'  -- c\n"));
    String out;
    // The member form keeps strings and line breaks, like the static call with both switches off.
    script.GetCompactSource(out);
    EXPECT_STREQ(out.GetBuffer(), "local a='b'\n");
}

TEST(ScriptSource, EmptyBodies)
{
    struct Case
    {
        std::string text;
        // The expected return value: false when the text lacks a header with parentheses or a
        // closing end, so there is no body to judge.
        bool judged;
        // The expected output, which is false whenever no body could be judged.
        bool empty;
    };
    // Comments and white space do not count as code, but an assignment of an empty string does. In
    // "end ( )" the words are there in the wrong order, so no body is found.
    const Case cases[] = {
        {Handler(""), true, true},
        {Handler("\t-- only a comment\n\t--[[ and a\n\tblock ]]\n"), true, true},
        {Handler("\tlocal s = \"\"\n"), true, false},
        {Handler("\tx = 1 -- set\n"), true, false},
        {"function Hero.run ( )\nend", true, true},
        {"function Hero.run ( a )\n\treturn a\nend", true, false},
        {"", false, false},
        {"function Hero.run\nend", false, false},
        {"end ( )", false, false},
        {"function Hero.run ( )", false, false},
    };
    for (const Case &c : cases)
    {
        // Starts as the opposite of the expected value, so the check also proves that the output
        // is written when the call returns false.
        bool empty = !c.empty;
        EXPECT_EQ(Script::IsBodyEmpty(String(c.text.c_str()), empty), c.judged) << c.text;
        EXPECT_EQ(empty, c.empty) << c.text;
    }
    Script script;
    script.SetSource(String(Handler("\t-- nothing\n").c_str()));
    bool empty = false;
    EXPECT_TRUE(script.IsBodyEmpty(empty));
    EXPECT_TRUE(empty);
}

TEST(ScriptSource, ReturnValueCounts)
{
    struct Case
    {
        const char *text;
        u32 count;
    };
    // Only commas at the top level of the list separate values: "{1, 2}, t[i], -1" has three, and
    // those inside brackets or quotes are skipped. A semicolon or end closes the list, so "return
    // x; y = 1, 2" counts one. The keyword must stand alone, so "returned" and "myreturn" do not
    // match. Of two return statements, the case with one and then three values gives 3, not 4.
    const Case cases[] = {
        {"function M.f ( )\n\treturn a, f(b, c)\nend\n", 2},
        {"function M.f ( )\n\tif x then return\n\tend\nend\n", 0},
        {"if a then return 1 end return 1, 2, 3", 3},
        {"return \"a, b\"", 1},
        {"return 'a', 'b'", 2},
        {"return {1, 2}, t[i], -1", 3},
        {"return x; y = 1, 2", 1},
        {"return -- nothing\n", 0},
        {"return end", 0},
        {"returned = 1, 2", 0},
        {"myreturn = 1, 2", 0},
        {"", 0},
    };
    for (const Case &c : cases)
    {
        // A stale count that must be overwritten, with 0 as well when nothing is returned. The
        // call itself returns true only for a count above 0.
        u32 count = 99;
        EXPECT_EQ(Script::CountReturnValues(String(c.text), count), c.count > 0) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
}

TEST(ScriptSource, HeaderPathAndName)
{
    struct Case
    {
        const char *text;
        const char *path; // null: GetFunctionPath fails
        const char *name; // null: GetFunctionName fails
    };
    // The path is the text before the dot and the name is the text between the dot and the opening
    // parenthesis. Each can fail without the other: "function Hero.run" has a path but no name
    // because the parenthesis is absent, and "function .run ( )" has a name but an empty path.
    const Case cases[] = {
        {"-- Function : run\nfunction Hero.run ( )\n\treturn 1\nend\n", "Hero", "run"},
        {"function Hero.run(a, b)\nend", "Hero", "run"},
        {"function Hero.run", "Hero", nullptr},
        {"function .run ( )", nullptr, "run"},
        {"function Hero.( )", "Hero", nullptr},
        {"function Hero", nullptr, nullptr},
        {"local x = 1", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case &c : cases)
    {
        String out;
        EXPECT_EQ(Script::GetFunctionPath(String(c.text), out), c.path != nullptr) << c.text;
        // The output is compared only after a success; a failing call promises nothing here about
        // its contents.
        if (c.path)
        {
            EXPECT_STREQ(out.GetBuffer(), c.path);
        }
        EXPECT_EQ(Script::GetFunctionName(String(c.text), out), c.name != nullptr) << c.text;
        if (c.name)
        {
            EXPECT_STREQ(out.GetBuffer(), c.name);
        }
    }

    Script script;
    script.SetSource(String("-- run\nfunction Hero.run ( )\nend\n"));
    // The new path is longer than the old one, so the text behind it has to move. The word "run"
    // in the comment line stays, because only the header is rewritten.
    EXPECT_TRUE(script.RenameFunctionPath(String("Monsters_Orc")));
    EXPECT_TRUE(script.RenameFunctionName(String("walk")));
    EXPECT_STREQ(script.GetSource().GetBuffer(), "-- run\nfunction Monsters_Orc.walk ( )\nend\n");
    String out;
    EXPECT_TRUE(script.GetFunctionName(out));
    EXPECT_STREQ(out.GetBuffer(), "walk");
    EXPECT_TRUE(script.GetFunctionPath(out));
    EXPECT_STREQ(out.GetBuffer(), "Monsters_Orc");

    // No space before the parenthesis: the name must end there and the parameter list must remain.
    String tight("function Hero.run(a)");
    EXPECT_TRUE(Script::RenameFunctionName(tight, String("jump")));
    EXPECT_STREQ(tight.GetBuffer(), "function Hero.jump(a)");
    // A header without its parts is left alone.
    for (const char *text : {"function Hero", "function Hero.run", "", "x = 1"})
    {
        String unchanged(text);
        // This text has a path and a dot but no parenthesis, so the path can be renamed while the
        // name cannot.
        const bool renamesPath = std::string(text) == "function Hero.run";
        EXPECT_EQ(Script::RenameFunctionPath(unchanged, String("Other")), renamesPath) << text;
        // A fresh copy, because the path rename above may have changed the other one.
        String name(text);
        EXPECT_FALSE(Script::RenameFunctionName(name, String("other"))) << text;
        EXPECT_STREQ(name.GetBuffer(), text);
        if (!renamesPath)
        {
            EXPECT_STREQ(unchanged.GetBuffer(), text);
        }
    }
}

TEST(ScriptSource, DeclaredNames)
{
    const std::string longName(70, 'p');
    Array<String> names;
    // Spaces around the commas are optional, and the comment line before the header is skipped.
    // The name of 70 characters comes back cut to 63.
    EXPECT_TRUE(Script::ListParameterNames(
        String(("-- f\nfunction Hero.onHit ( nDamage,sFrom , " + longName + " )\nend").c_str()), names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"nDamage", "sFrom", std::string(63, 'p')}));
    // The array still holds three names from the call before. A function without parameters
    // returns false and must empty it.
    EXPECT_FALSE(Script::ListParameterNames(String("function Hero.run ( )\nend"), names));
    EXPECT_EQ(names.count, 0u);
    EXPECT_FALSE(Script::ListParameterNames(String("function Hero.run"), names));

    // Names are listed in the order they first appear, and the second a is not listed again. Loop
    // variables and local functions count as locals. Words inside comments and strings do not, and
    // "locale" and "formula" must not be mistaken for the keywords local and for.
    const char *body = "function Hero.run ( )\n"
                       "\tlocal a , b = 1, 2\n"
                       "\tfor i = 1, 10 do local c end\n"
                       "\tfor k, v in pairs ( t ) do local a end\n"
                       "\tlocal function helper ( ) end\n"
                       "\t-- local commented\n"
                       "\ts = 'local quoted'\n"
                       "\tx = 1; local d\n"
                       "\tlocale = 1 formula = 2\n"
                       "end\n";
    EXPECT_TRUE(Script::ListLocalNames(String(body), names));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"a", "b", "i", "c", "k", "v", "helper", "d"}));
    EXPECT_FALSE(Script::ListLocalNames(String("x = 1"), names));
    EXPECT_EQ(names.count, 0u);
}

TEST(ScriptSource, IdentifiersOfTheCompiledBytes)
{
    Script names3;
    // The length 19 is 7 + 8 + 4: three names, each with its zero byte. The literal's own
    // terminator is not included.
    names3.GetCompiled().Append(19, "object\0getName\0hud\0");
    Script::IdentifierSet three;
    EXPECT_EQ(names3.CollectIdentifiers(three), 3u);
    EXPECT_STREQ(three.keys.items[0].GetBuffer(), "hud") << "shortest key first";
    EXPECT_STREQ(three.keys.items[1].GetBuffer(), "object");
    EXPECT_STREQ(three.keys.items[2].GetBuffer(), "getName");

    Script script;
    // The header's signature and version byte ('P') run into the first name.
    const std::string bytes =
        std::string("\x1bLua\x50\x01\x04", 7) + std::string("object\0getName\0hud\0", 19) +
        std::string("get_x\0\x01\x02\0object\0", 16) + std::string(600, 'a') + std::string("\0trailing", 9);
    // Names end at a zero byte, and other bytes that are not letters are dropped without ending
    // them, so "get_x" gives "getx". The two control bytes between zeros leave nothing and add no
    // key. The run of 600 letters is cut to 510.
    script.GetCompiled().Append((u32)bytes.size(), bytes.data());
    Script::IdentifierSet names;
    names.AddKey(String("before"));
    // The result is the size of the whole set: six different names from the bytes, with the
    // repeated "object" counted once, plus the key added before.
    EXPECT_EQ(script.CollectIdentifiers(names), 7u);
    for (const std::string &key :
         {std::string("LuaPobject"), std::string("object"), std::string("getName"), std::string("hud"),
          std::string("getx"), std::string(510, 'a'), std::string("before")})
    {
        u32 index;
        EXPECT_TRUE(names.Find(String(key.c_str()), index)) << key.substr(0, 16);
    }
    u32 index;
    EXPECT_FALSE(names.Find(String("trailing"), index)) << "bytes after the last zero byte";

    Script empty;
    Script::IdentifierSet none;
    EXPECT_EQ(empty.CollectIdentifiers(none), 0u);
}

TEST(ScriptSource, SearchesInTheCompiledBytes)
{
    Script script;
    script.GetCompiled().Append(6, "abcabc");
    struct Case
    {
        const char *pattern;
        u32 start;
        // Searched length in bytes, or -1 for no limit. A match must end within it: "c" at offset
        // 2 needs a limit of 3.
        s32 limit;
        // Counted from the start position, not from the beginning of the bytes; -1 when nothing is
        // found.
        s32 offset;
    };
    // From start 3, "c" is found at byte 5, which gives 2. "abca" occurs only at byte 0, so a
    // search from 1 misses it. A start at or past the end finds nothing, and an empty pattern
    // matches at once.
    const Case cases[] = {
        {"c", 0, -1, 2},  {"c", 3, -1, 2},     {"abc", 1, -1, 2}, {"c", 0, 2, -1},
        {"c", 0, 3, 2},   {"x", 0, -1, -1},    {"c", 6, -1, -1},  {"c", 99, -1, -1},
        {"bca", 0, 4, 1}, {"abca", 1, -1, -1}, {"", 2, -1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(script.FindInCompiled(String(c.pattern), c.start, c.limit), c.offset)
            << c.pattern << " from " << c.start << " limit " << c.limit;
}
