// The script package "hud": text properties run from Lua. Every kind shares the text
// fields, a compared setter stores and flags the text layout only when the value changes,
// each half of a two-value setter is compared on its own, the antialiasing switch, the bit a
// check's state and an edit's secure mode share, and bad handles.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/HUDComponentScriptFixture.h"

namespace
{
// The lines a script shows, in order. Comparing a whole vector checks the number of lines as well
// as their text, so a call that prints something extra fails too.
typedef std::vector<std::string> TextLines;

// A family of getters: the name pattern and the kinds that have one; what a new component
// reads, what a bad handle reads, and the setter (on a new component) after which every
// getter of the family reads `after`.
struct TextFamily
{
    // A printf format with one %s for the kind: "get%sTextHeight" and "Label" give
    // getLabelTextHeight.
    const char *pattern;
    std::vector<const char *> kinds;
    // Both readings are written as `show` prints them, with several results of one call joined by
    // a space, as in "0 65535".
    const char *initial;
    // Differs from `initial` where a new component does not hold the neutral value: a height reads
    // 50 on a new component but 0 through a bad handle.
    const char *neutral;
    // An empty string marks a family that has no setter to run here; `after` is then unused.
    const char *set;
    const char *after;
};

// Three tests walk this one table. A getter added here is therefore checked for its initial value,
// its bad-handle value and its function record, and it also changes the record count that the last
// test expects.
const std::vector<TextFamily> &TextFamilies()
{
    static const std::vector<TextFamily> families = {
        {"get%sTextHeight",
         {"Label", "Button", "Check", "Edit", "List"},
         "50",
         "0",
         "hud.setCheckTextHeight ( h, 20 )",
         "20"},
        {"get%sTextLetterSpacing",
         {"Label", "Button", "Check", "Edit", "List"},
         "5",
         "0",
         "hud.setEditTextLetterSpacing ( h, 12 )",
         "12"},
        {"get%sTextLineSpacing",
         {"Label", "Button", "Check", "Edit", "List"},
         "5",
         "0",
         "hud.setButtonTextLineSpacing ( h, 2.5 )",
         "2.5"},
        {"get%sTextAlignment",
         {"Label", "Button", "Check", "Edit"},
         "0 0",
         "0 0",
         "hud.setButtonTextAlignment ( h, hud.kAlignLeft, hud.kAlignTop )",
         "1 4"},
        {"get%sTextCase",
         {"Label", "Button", "Check", "Edit", "List"},
         "0",
         "0",
         "hud.setEditTextCase ( h, hud.kCaseFixed )",
         "1"},
        {"get%sTextEncoding",
         {"Label", "Button", "Check", "Edit", "List"},
         "0",
         "0",
         "hud.setCheckTextEncoding ( h, hud.kEncodingUTF8 )",
         "1"},
        {"get%sTextDirection",
         {"Label", "Button", "Check", "Edit", "List"},
         "0",
         "0",
         "hud.setLabelTextDirection ( h, hud.kDirectionRightToLeft )",
         "1"},
        {"get%sTextDisplayRange",
         {"Label", "Edit"},
         "0 65535",
         "0 65535",
         "hud.setEditTextDisplayRange ( h, 2, 9 )",
         "2 9"},
        {"get%sTextMaxLength", {"Edit"}, "1024", "0", "hud.setEditTextMaxLength ( h, 80 )", "80"},
        {"is%sTextAntialiasingEnabled",
         {"Label", "Button", "Check", "Edit", "List"},
         "false",
         "false",
         "hud.enableButtonTextAntialiasing ( h, true )",
         "true"},
        {"get%sState", {"Check"}, "false", "false", "", ""},
        {"is%sSecure", {"Edit"}, "false", "false", "", ""},
    };
    return families;
}

// The pattern is used as the format itself, so it must hold no other conversion. A name of 64
// characters or more would be cut without notice; the longest now,
// isButtonTextAntialiasingEnabled, has 31.
std::string TextFunction(const char *pattern, const char *kind)
{
    char name[64];
    std::snprintf(name, sizeof(name), pattern, kind);
    return name;
}

// Lua that shows what every getter of the family gives for `h`, one line each.
std::string ShowTextFamily(const TextFamily &family)
{
    // The lines follow the order of `kinds`, so a caller can expect one value repeated
    // kinds.size() times.
    std::string code;
    for (const char *kind : family.kinds)
        code += "show ( hud." + TextFunction(family.pattern, kind) + " ( h ) )\n";
    return code;
}

// Every stored text field of a component, in one line.
std::string TextFields(const HUDElement &c)
{
    char line[160];
    // %g rounds to six significant digits, so a stored 0.049999997 prints as 0.05. A change that
    // small shows only in the layout flag, not in this line.
    std::snprintf(line, sizeof(line), "%g %g %g | %u %u | %u %u %u | %u %u | %u", double(c.textHeight),
                  double(c.letterSpacing), double(c.lineSpacing), c.textHorizontalAlignment,
                  c.textVerticalAlignment, c.textCase, c.textEncoding, c.textDirection, c.displayRangeFirst,
                  c.displayRangeLast, c.maxTextLength);
    return line;
}

// In the order TextFields prints: height, letter and line spacing, then horizontal and vertical
// alignment, then case, encoding and direction, then the display range, then the maximum length.
// Lengths are stored as a hundredth of the script's number, so 0.5 here is the 50 a getter
// returns.
const char kNewTextFields[] = "0.5 0.05 0.05 | 0 0 | 0 0 0 | 0 65535 | 1024";

// Adds nothing to the base; it gives these tests a suite name of their own. From the base come
// Hand, which makes a component and leaves its handle in the script's `h`, Lua, which runs a chunk
// and returns its lines, and BadHandles.
class AIScriptAPI_HUDTextTest : public HUDComponentScriptTest
{
};
} // namespace

TEST_F(AIScriptAPI_HUDTextTest, EveryKindReadsTheSameTextFields)
{
    for (const TextFamily &family : TextFamilies())
    {
        const TextLines initial(family.kinds.size(), family.initial);
        // A new label, a new list and a new picture read the initial values through every
        // kind's getter: no function tests the kind.
        for (u8 kind : {kHUDComponentLabel, kHUDComponentList, kHUDComponentPicture})
        {
            Hand(kind);
            EXPECT_EQ(Lua(ShowTextFamily(family)), initial) << family.pattern << " kind " << int(kind);
        }
        // The check state and the secure mode stop here; their shared bit has a test of its own.
        if (!*family.set)
            continue;
        // Set through one kind's setter, read through every kind's getter.
        Hand(kHUDComponentLabel);
        // The setter shows nothing, so the output still has exactly one line per getter. The
        // setter's kind often differs from the label it is given, as with setCheckTextHeight, so
        // this also shows that setters accept another kind.
        EXPECT_EQ(Lua(std::string(family.set) + "\n" + ShowTextFamily(family)),
                  TextLines(family.kinds.size(), family.after))
            << family.set;
    }
}

TEST_F(AIScriptAPI_HUDTextTest, ComparedSettersStoreAndFlagTheLayoutOnlyOnAChange)
{
    struct Case
    {
        const char *call;
        // What TextFields must print after the call, with the untouched fields spelled out so that
        // a write to the wrong field shows up.
        const char *fields;
        // True when the call must have invalidated the cached layout.
        bool flagged;
    };
    // Arguments are converted before the comparison: '12' counts as 12, 1.9 becomes 1, and nil or
    // a missing argument becomes 0. So 257 stores 257 - 256 = 1 in a byte, and 70000 stores 70000
    // - 65536 = 4464 in 16 bits, while a negative number gives 0 instead of wrapping. An alignment
    // is not checked against its axis: kAlignRight in the second place is stored there as 2.
    const Case cases[] = {
        {"hud.setLabelTextHeight ( h, 50 )", kNewTextFields, false},
        {"hud.setLabelTextHeight ( h, 20 )", "0.2 0.05 0.05 | 0 0 | 0 0 0 | 0 65535 | 1024", true},
        {"hud.setCheckTextHeight ( h, 20 )", "0.2 0.05 0.05 | 0 0 | 0 0 0 | 0 65535 | 1024", true},
        // In f32, 5 x 0.01 is 0.049999997, not the 0.05 a new component holds: a change.
        {"hud.setButtonTextLetterSpacing ( h, 5 )", kNewTextFields, true},
        {"hud.setEditTextLetterSpacing ( h, 12 )", "0.5 0.12 0.05 | 0 0 | 0 0 0 | 0 65535 | 1024", true},
        {"hud.setCheckTextLineSpacing ( h, '12' )", "0.5 0.05 0.12 | 0 0 | 0 0 0 | 0 65535 | 1024", true},
        {"hud.setLabelTextLineSpacing ( h, 1.5 )", "0.5 0.05 0.015 | 0 0 | 0 0 0 | 0 65535 | 1024", true},
        // Bytes keep the low 8 bits of the unsigned truncation: 256 and -3 are 0, as stored.
        {"hud.setEditTextCase ( h, hud.kCaseFixed )", "0.5 0.05 0.05 | 0 0 | 1 0 0 | 0 65535 | 1024", true},
        {"hud.setLabelTextCase ( h, 256 )", kNewTextFields, false},
        {"hud.setButtonTextEncoding ( h, 1.9 )", "0.5 0.05 0.05 | 0 0 | 0 1 0 | 0 65535 | 1024", true},
        {"hud.setCheckTextEncoding ( h, nil )", kNewTextFields, false},
        {"hud.setLabelTextDirection ( h, 257 )", "0.5 0.05 0.05 | 0 0 | 0 0 1 | 0 65535 | 1024", true},
        {"hud.setEditTextDirection ( h, -3 )", kNewTextFields, false},
        // 16-bit values keep the low 16 bits.
        {"hud.setEditTextMaxLength ( h, 70000 )", "0.5 0.05 0.05 | 0 0 | 0 0 0 | 0 65535 | 4464", true},
        {"hud.setEditTextMaxLength ( h, -5 )", "0.5 0.05 0.05 | 0 0 | 0 0 0 | 0 65535 | 0", true},
        {"hud.setEditTextMaxLength ( h, 1024 )", kNewTextFields, false},
        // Each half of a pair is compared on its own.
        {"hud.setButtonTextAlignment ( h, hud.kAlignLeft, hud.kAlignTop )",
         "0.5 0.05 0.05 | 1 4 | 0 0 0 | 0 65535 | 1024", true},
        {"hud.setLabelTextAlignment ( h, 0, 0 )", kNewTextFields, false},
        {"hud.setCheckTextAlignment ( h, 0, hud.kAlignRight )",
         "0.5 0.05 0.05 | 0 2 | 0 0 0 | 0 65535 | 1024", true},
        {"hud.setEditTextAlignment ( h, hud.kAlignJustify )", "0.5 0.05 0.05 | 3 0 | 0 0 0 | 0 65535 | 1024",
         true},
        {"hud.setLabelTextDisplayRange ( h, 0, 65535 )", kNewTextFields, false},
        {"hud.setLabelTextDisplayRange ( h, 3, 65535 )", "0.5 0.05 0.05 | 0 0 | 0 0 0 | 3 65535 | 1024",
         true},
        {"hud.setEditTextDisplayRange ( h, 0, 70000 )", "0.5 0.05 0.05 | 0 0 | 0 0 0 | 0 4464 | 1024", true},
        {"hud.setEditTextDisplayRange ( h, 65536, -1 )", "0.5 0.05 0.05 | 0 0 | 0 0 0 | 0 0 | 1024", true},
    };
    for (const Case &c : cases)
    {
        // A new label for every case, so each value is compared with the defaults and not with
        // what the case before it stored.
        HUDElement *label = Hand(kHUDComponentLabel);
        // The cache starts out valid, so a zero afterwards can only come from the call.
        HUDTextLayoutCache cache = {1};
        label->textLayoutCache = &cache;
        EXPECT_EQ(Lua(c.call), TextLines{}) << c.call;
        EXPECT_EQ(TextFields(*label), c.fields) << c.call;
        EXPECT_EQ(cache.valid == 0, c.flagged) << c.call;
        // The cache dies at the end of this pass while the label still exists, so the pointer must
        // go first. The checks above are EXPECT and not ASSERT, which lets a failed case still
        // reach this line.
        label->textLayoutCache = nullptr;
    }
}

TEST_F(AIScriptAPI_HUDTextTest, AnEditKeepsItsTextWhenItsMaximumLengthShrinks)
{
    HUDElement *edit = Hand(kHUDComponentEdit);
    edit->SetEditText(String("abcdef"));
    // The limit drops to 2 while the edit holds six characters: the setter stores the number and
    // does not cut the text.
    EXPECT_EQ(Lua("hud.setEditTextMaxLength ( h, 2 ) show ( hud.getEditTextMaxLength ( h ) )"),
              TextLines{"2"});
    EXPECT_STREQ(edit->GetText().GetBuffer(), "abcdef");
}

TEST_F(AIScriptAPI_HUDTextTest, AntialiasingTakesAnyTrueValueAndLeavesTheLayout)
{
    struct Case
    {
        // Lua source for the second argument; an empty string means the call passes only the
        // handle.
        const char *argument;
        bool on;
    };
    // Every value but nil and false is true, 0 included; a missing argument is false.
    const Case cases[] = {{"0", true},      {"nil", false}, {"'no'", true},
                          {"false", false}, {"{ }", true},  {"", false}};
    // One label serves all the cases, which alternate between true and false. Each call must
    // therefore flip the bit, and none can pass by doing nothing; keep that alternation when
    // adding a case.
    HUDElement *label = Hand(kHUDComponentLabel);
    HUDTextLayoutCache cache = {1};
    label->textLayoutCache = &cache;
    for (const Case &c : cases)
    {
        // The comma belongs to the argument, so the empty case becomes a call with `h` alone
        // instead of a syntax error.
        const std::string argument = *c.argument ? std::string(", ") + c.argument : std::string();
        const std::string value = c.on ? "true" : "false";
        EXPECT_EQ(
            Lua("hud.enableLabelTextAntialiasing ( h" + argument +
                " )\n"
                "show ( hud.isLabelTextAntialiasingEnabled ( h ), hud.isListTextAntialiasingEnabled ( h ) )"),
            TextLines{value + " " + value})
            << c.argument;
        EXPECT_EQ((label->flags & kHUDFlagTextAntialiasing) != 0, c.on) << c.argument;
    }
    // Still valid after six changes of the bit: unlike the compared setters, this switch does not
    // touch the layout.
    EXPECT_EQ(cache.valid, 1u);
    EXPECT_EQ(label->flags & ~u32(kHUDFlagTextAntialiasing), u32(kHUDFlagVisible)) << "no other flag";
    label->textLayoutCache = nullptr;
}

TEST_F(AIScriptAPI_HUDTextTest, ACheckStateAndAnEditsSecureModeAreOneBit)
{
    const std::string both = "show ( hud.getCheckState ( h ), hud.isEditSecure ( h ) )";
    HUDElement *edit = Hand(kHUDComponentEdit);
    EXPECT_EQ(Lua(both), TextLines{"false false"});
    // Set through the native method, so both script getters are tested against the component and
    // not against a script setter.
    edit->SetEditSecure(true);
    EXPECT_EQ(Lua(both), TextLines{"true true"});
    // The same in the other direction, on a new component: setting the check state makes the
    // secure getter read true.
    Hand(kHUDComponentCheck)->SetCheckState(true);
    EXPECT_EQ(Lua(both), TextLines{"true true"});
}

TEST_F(AIScriptAPI_HUDTextTest, BadHandlesReadNeutralAndChangeNothing)
{
    std::string getters;
    TextLines neutral;
    for (const TextFamily &family : TextFamilies())
    {
        getters += ShowTextFamily(family);
        // Grows in step with `getters`, one neutral line for each getter line, so the two lists
        // stay in the same order.
        neutral.insert(neutral.end(), family.kinds.size(), family.neutral);
    }
    // Every setter with the handle and values that would change a new component.
    const std::string setters = "local function none ( ... ) if arg.n > 0 then trace ( 'results' ) end end\n"
                                "for _, kind in { 'Label', 'Button', 'Check', 'Edit' } do\n"
                                "  none ( hud['set' .. kind .. 'TextHeight'] ( h, 20 ) )\n"
                                "  none ( hud['set' .. kind .. 'TextLetterSpacing'] ( h, 20 ) )\n"
                                "  none ( hud['set' .. kind .. 'TextLineSpacing'] ( h, 20 ) )\n"
                                "  none ( hud['set' .. kind .. 'TextAlignment'] ( h, 1, 4 ) )\n"
                                "  none ( hud['set' .. kind .. 'TextCase'] ( h, 1 ) )\n"
                                "  none ( hud['set' .. kind .. 'TextDirection'] ( h, 1 ) )\n"
                                "  none ( hud['enable' .. kind .. 'TextAntialiasing'] ( h, true ) )\n"
                                "end\n"
                                "for _, kind in { 'Label', 'Button', 'Check' } do\n"
                                "  none ( hud['set' .. kind .. 'TextEncoding'] ( h, 1 ) )\n"
                                "end\n"
                                "none ( hud.setLabelTextDisplayRange ( h, 1, 2 ) )\n"
                                "none ( hud.setEditTextDisplayRange ( h, 1, 2 ) )\n"
                                "none ( hud.setEditTextMaxLength ( h, 3 ) )\n"
                                "none ( hud.enableListTextAntialiasing ( h, true ) )\n";
    // A component that a handle of the wrong kind or a stale one might reach instead.
    HUDElement *witness = tree->CreateComponent(kHUDComponentLabel, nullptr);
    for (const std::string &bad : BadHandles())
    {
        Hand(kHUDComponentLabel);
        // The local hides the good handle for the rest of the chunk. Setters run first, so the
        // getters would also show a value that one of them managed to store. `none` counts a
        // setter's results through arg.n and traces a line if there are any, which would break the
        // match.
        EXPECT_EQ(Lua("local h = " + bad + "\n" + setters + getters), neutral) << bad;
        // The witness is made once, before the loop, and must still look new after every bad
        // handle. Its flags are compared separately because TextFields does not include the
        // antialiasing bit.
        EXPECT_EQ(TextFields(*witness), kNewTextFields) << bad;
        EXPECT_EQ(witness->flags, u32(kHUDFlagVisible)) << bad;
    }
}

TEST_F(AIScriptAPI_HUDTextTest, OnlyTheAntialiasingRecordsShareAFunction)
{
    const AIScriptPackage *package = AIScriptAPI::GetHUDPackage();
    // Finds a record by name. A missing one fails the test but returns null, so the remaining
    // names are still looked up.
    auto function = [package](const std::string &name) -> lua_CFunction
    {
        for (u32 i = 0; i < package->GetFunctionCount(); ++i)
        {
            if (name == package->GetFunction(i)->name)
                return package->GetFunction(i)->function;
        }
        ADD_FAILURE() << name << " has no record";
        return nullptr;
    };
    // Setters that exist only for some kinds are listed by name; the loops below add the regular
    // ones and the getters.
    std::vector<std::string> own = {"setLabelTextDisplayRange", "setEditTextDisplayRange",
                                    "setEditTextMaxLength",     "setLabelTextEncoding",
                                    "setButtonTextEncoding",    "setCheckTextEncoding"};
    for (const char *kind : {"Label", "Button", "Check", "Edit"})
    {
        for (const char *property :
             {"Height", "LetterSpacing", "LineSpacing", "Alignment", "Case", "Direction"})
            own.push_back(std::string("set") + kind + "Text" + property);
    }
    // Sets of function pointers: names that share a function collapse into one entry, so comparing
    // sizes reveals sharing.
    std::set<lua_CFunction> enable, enabled, functions;
    for (const TextFamily &family : TextFamilies())
    {
        for (const char *kind : family.kinds)
        {
            const std::string getter = TextFunction(family.pattern, kind);
            if (getter.find("Antialiasing") == std::string::npos)
                own.push_back(getter);
            else
            {
                enabled.insert(function(getter));
                enable.insert(function(std::string("enable") + kind + "TextAntialiasing"));
            }
        }
    }
    for (const std::string &name : own)
        functions.insert(function(name));
    // 6 named setters, 4 kinds x 6 properties = 24 more, and 39 getters outside antialiasing.
    // Adding a kind or a family changes this number.
    EXPECT_EQ(own.size(), 69u);
    EXPECT_EQ(functions.size(), own.size()) << "each of these records has a function of its own";
    // ASSERT, because the lines below dereference begin(), which an empty set does not allow.
    ASSERT_EQ(enable.size(), 1u) << "the five antialiasing switches are one function";
    ASSERT_EQ(enabled.size(), 1u) << "and so are their five getters";
    EXPECT_NE(*enable.begin(), *enabled.begin());
    // Neither shared function may also serve one of the 69 other records.
    EXPECT_EQ(functions.count(*enable.begin()) + functions.count(*enabled.begin()), 0u);
}
