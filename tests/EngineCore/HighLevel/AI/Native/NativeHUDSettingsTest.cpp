// The native callbacks of the hud package that push action arguments, turn components, style
// lists and key a movie's colour: the stream bytes of each plug-in type beside the script
// twin's, the locked-action message, a pushed handle played by the interpreter, the rotation's
// turn, the colour and byte rules, the column bounds, the tolerance's 16 bits, and each
// setter beside its script twin from Lua.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "NativeHUDFixture.h"

// Drives native hud callbacks through the inherited Call and checks what they leave in the
// engine's own objects: an action's command stream, a component's fields or a movie's colour key.
// The static helpers build the expected stream bytes by hand, so a callback and its Lua twin are
// held to a layout written down independently of both. The tests share the fixture's tree, engine,
// kernel and log. Handles live in a table that a Lua run empties, so a test that mixes both makes
// its handles just before the native call. Movies made here are released by the test that made
// them, after the components using them are gone.
class NativeHUDSettingsTest : public NativeHUDFixture
{
  protected:
    typedef std::vector<u8> Bytes;

    // Copies the bytes out, so a later restart of the action does not alter what was read. An
    // empty stream gives an empty vector, which is what the locked-action check compares with.
    static Bytes StreamOf(const HUDAction *action)
    {
        return Bytes(action->commandStream.GetData(),
                     action->commandStream.GetData() + action->commandStream.GetSize());
    }
    // A handle argument as a stream holds it: tag 10, the kind, the address and the check.
    static Bytes ReferenceBytes(const HUDHandle &handle)
    {
        Bytes bytes = {kHUDTagHandle, handle.kind};
        // Address first, then check, both with the low byte first; with tag and kind the argument
        // takes 18 bytes.
        for (u64 value : {handle.address, handle.check})
            for (int i = 0; i < 8; ++i)
                bytes.push_back(u8(value >> (8 * i)));
        return bytes;
    }
    static Bytes NumberBytes(f32 number)
    {
        // The float's bits are copied unchanged and written low byte first: 3.0f is 0x40400000, so
        // the tag is followed by 00 00 40 40.
        u32 word;
        std::memcpy(&word, &number, 4);
        return {kHUDTagFloat, u8(word), u8(word >> 8), u8(word >> 16), u8(word >> 24)};
    }
    // Brings an action back to a stream holding just the command byte, with the command open for
    // arguments. The open mark has to be cleared by hand because the argument cases leave their
    // command open and do not call EndCommand.
    static void Restart(HUDAction *action)
    {
        action->commandStream.Empty(true);
        action->commandOpen = 0;
        action->BeginCommand(kHUDCommandSetVisible);
    }
    // The caller owns the movie and must release it. A null from the factory passes through the
    // cast unchanged, so callers assert on the result before using it.
    MOVMovie *NewMovie(const char *name)
    {
        return static_cast<MOVMovie *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMovie, String(name)));
    }
};

// Each plug-in value beside the same value pushed from Lua into a second action; a handle
// becomes the checked reference the stream stores, whatever handle number names it.
TEST_F(NativeHUDSettingsTest, PushedArgumentsMatchTheScriptTwinsStream)
{
    HUDAction *native = tree->CreateAction("native");
    HUDAction *script = tree->CreateAction("script");
    HUDAction *other = tree->CreateAction("other");
    HUDElement *label = New(kHUDComponentLabel, "C");
    HUDTimer *timer = tree->CreateTimer(nullptr);
    // Expected wherever no object can be named: nil, handle 0, a number past the table and a
    // handle of an unsupported kind.
    const Bytes null = ReferenceBytes(HUDHandle());
    // A handle case names its object and kind: its handle is made just before the call, since
    // every Lua run ends an AI call and so empties the handle table.
    const struct
    {
        const char *what;
        // Used when kind is 0; otherwise the handle made from kind and object takes its place.
        QelX::AIVariable value;
        u8 kind;
        void *object;
        const char *lua; // null: no twin in Lua
        // What follows the command byte. A string's length counts its closing zero, so "ab" is
        // stored as 3, 'a', 'b', 0 and an empty string as length 1 with one zero byte.
        Bytes bytes;
    } cases[] = {
        {"the number 3", NativeNumber(3), 0, nullptr, "3", NumberBytes(3.0f)},
        {"a number", NativeNumber(-1.5f), 0, nullptr, "-1.5", NumberBytes(-1.5f)},
        {"a string", NativeText("ab"), 0, nullptr, "'ab'", {kHUDTagString, 3, 0, 0, 0, 'a', 'b', 0}},
        {"a numeric string stays a string",
         NativeText("7"),
         0,
         nullptr,
         "'7'",
         {kHUDTagString, 2, 0, 0, 0, '7', 0}},
        {"a null string is empty", NativeText(nullptr), 0, nullptr, "''", {kHUDTagString, 1, 0, 0, 0, 0}},
        {"true", NativeBoolean(true), 0, nullptr, "true", {kHUDTagBoolean, 1}},
        {"false", NativeBoolean(false), 0, nullptr, "false", {kHUDTagBoolean, 0}},
        {"nil", NativeNil(), 0, nullptr, "nil", null},
        {"handle 0", NativeHandle(0), 0, nullptr, nullptr, null},
        {"a handle past the table", NativeHandle(1000000), 0, nullptr, nullptr, null},
        {"a component",
         {},
         kAIHandleHUDComponent,
         label,
         "C",
         ReferenceBytes(HUDHandle::FromComponent(label))},
        {"an action",
         {},
         kAIHandleHUDAction,
         other,
         "hud.getAction ( u, 'other' )",
         ReferenceBytes(HUDHandle::FromAction(other))},
        {"a timer", {}, kAIHandleHUDTimer, timer, nullptr, ReferenceBytes(HUDHandle::FromTimer(timer))},
        {"a user", {}, kAIHandleUser, user, "u", ReferenceBytes(HUDHandle::FromUser(user))},
        {"a scene object",
         {},
         kAIHandleObject,
         object,
         nullptr,
         ReferenceBytes(HUDHandle::FromObject(object))},
        {"a handle of a kind a stream cannot name", {}, kAIHandleScene, object, nullptr, null},
    };
    for (const auto &c : cases)
    {
        Restart(native);
        const QelX::AIVariable value =
            c.kind ? NativeHandle(engine->CreateHandle(c.kind, c.object, false)) : c.value;
        Call(kNativeAPI_hud_pushActionCommandArgument, {OnAction(native), value});
        // Restart has already written the command byte, so it leads the expected stream: pushing
        // true must give the command, the boolean tag and 1.
        Bytes expected = {kHUDCommandSetVisible};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(StreamOf(native), expected) << c.what;
        if (!c.lua)
            continue;
        Restart(script);
        Lua(std::string("hud.pushActionCommandArgument ( hud.getAction ( u, 'script' ), ") + c.lua + " )",
            {"C"});
        // Both sides are compared with the same expected bytes rather than with each other, so a
        // failure shows which of them strayed.
        EXPECT_EQ(StreamOf(script), expected) << c.what << " from Lua";
    }

    // Outside an open command: the message on the scripting channel, and nothing appended.
    const std::string message = "HUD : Trying to push an argument into a locked action...";
    // No command has been begun on this new action, so it is locked from the start.
    HUDAction *locked = tree->CreateAction(nullptr);
    // Earlier pushes share this log; clearing it lets the counts below be exact.
    log.Clear();
    Call(kNativeAPI_hud_pushActionCommandArgument, {OnAction(locked), NativeNumber(3)});
    EXPECT_EQ(StreamOf(locked), Bytes{}) << "before the command";
    EXPECT_EQ(log.Count(log.messages, message), 1u);
    EXPECT_TRUE(log.Logged(kLogScripting, message));
    // Opening and closing a command locks the action again, this time with two bytes in its stream
    // that must survive.
    locked->BeginCommand(kHUDCommandSetVisible);
    locked->EndCommand();
    // Nil would add a whole null reference to an open command, so the unchanged two bytes show
    // that the lock is tested for it too.
    Call(kNativeAPI_hud_pushActionCommandArgument, {OnAction(locked), NativeNil()});
    EXPECT_EQ(StreamOf(locked), (Bytes{kHUDCommandSetVisible, kHUDCommandEnd})) << "after it";
    EXPECT_EQ(log.Count(log.messages, message), 2u);
    // A bad action handle pushes nothing anywhere and says nothing.
    Call(kNativeAPI_hud_pushActionCommandArgument, {On(label), NativeNumber(3)});
    Call(kNativeAPI_hud_pushActionCommandArgument, {Bad(), NativeNumber(3)});
    EXPECT_EQ(log.Count(log.messages, message), 2u);
}

// The interpreter resolves the pushed reference back to the component and hides it.
TEST_F(NativeHUDSettingsTest, APushedHandleIsPlayedOnItsObject)
{
    // The second label is a control: it must stay visible, which shows that the reference picked
    // out one component.
    HUDElement *shown = New(kHUDComponentLabel), *kept = New(kHUDComponentLabel);
    // If the label started hidden, finding it hidden at the end would prove nothing.
    ASSERT_TRUE(shown->flags & kHUDFlagVisible);
    HUDAction *action = tree->CreateAction(nullptr);
    // One handle serves all four calls, since no Lua run comes between them to empty the table.
    const QelX::AIVariable a = OnAction(action);
    Call(kNativeAPI_hud_beginActionCommand, {a, NativeNumber(kHUDCommandSetVisible)});
    // Argument order matters: the component to act on comes first, then the visibility to give it.
    Call(kNativeAPI_hud_pushActionCommandArgument, {a, On(shown)});
    Call(kNativeAPI_hud_pushActionCommandArgument, {a, NativeBoolean(false)});
    Call(kNativeAPI_hud_endActionCommand, {a});
    ASSERT_TRUE(tree->CallAction(action));
    tree->Update(0.1f);
    EXPECT_FALSE(shown->flags & kHUDFlagVisible);
    EXPECT_TRUE(kept->flags & kHUDFlagVisible);
}

// Degrees go in and radians are stored, after whole turns are removed towards zero: 450 leaves 90,
// stored as pi/2, while -30 stays -pi/6 and does not become 330 degrees. Exact turns of either
// sign give 0.
TEST_F(NativeHUDSettingsTest, RotationIsKeptWithinOneTurnWithItsSign)
{
    HUDElement *component = New(kHUDComponentLabel);
    const f32 pi = 3.14159265f;
    const struct
    {
        f32 degrees, radians;
    } cases[] = {
        {360, 0}, {-30, -pi / 6}, {450, pi / 2}, {-90, -pi / 2}, {720 + 45, pi / 4}, {-360, 0}, {0, 0},
    };
    for (const auto &c : cases)
    {
        // A value that no case expects, so a call that did nothing would fail even where the
        // result is 0.
        component->rotation = 9.0f;
        Call(kNativeAPI_hud_setComponentRotation, {On(component), NativeNumber(c.degrees)});
        EXPECT_NEAR(component->rotation, c.radians, 2e-6f) << c.degrees;
    }
    Call(kNativeAPI_hud_setComponentRotation, {Bad(), NativeNumber(30)});
    // A valid handle of the wrong kind must be refused as well. The last case left 0, and 30
    // degrees would store about 0.52, far outside the tolerance.
    Call(kNativeAPI_hud_setComponentRotation, {OnUser(user), NativeNumber(30)});
    EXPECT_NEAR(component->rotation, 0.0f, 2e-6f) << "a bad handle changes nothing";
}

TEST_F(NativeHUDSettingsTest, ListScrollBarColoursColumnsAndTextBytes)
{
    HUDElement *list = New(kHUDComponentList);
    // A new list already has one column, so the added one gets index 1. The bounds cases below
    // depend on there being exactly two.
    ASSERT_EQ(list->AddListColumn(), 1);
    ASSERT_EQ(list->GetListColumnCount(), 2u);
    const QelX::AIVariable h = On(list);

    // Each channel keeps the low 8 bits of its unsigned integer: 256 is 0, 300 is 44, -1 is 0.
    const struct
    {
        NativeAPIIdentifier identifier;
        u32 slot;
        f32 red, green, blue, alpha;
        // Red is the top byte and alpha the lowest. For 300, -1, 2.9 and 255 the channels become
        // 2C, 00, 02 and FF, giving 0x2C0002FF: fractions are dropped and negatives become 0.
        u32 stored;
    } colours[] = {
        {kNativeAPI_hud_setListScrollBarBackgroundColor, 0, 255, 128, 0, 256, 0xFF800000u},
        {kNativeAPI_hud_setListScrollBarForegroundColor, 1, 300, -1, 2.9f, 255, 0x2C0002FFu},
        {kNativeAPI_hud_setListScrollBarArrowColor, 2, 1, 2, 3, 4, 0x01020304u},
    };
    for (const auto &c : colours)
    {
        u32 before[3];
        // The three slots start with the same pattern, so a write to the wrong colour shows up as
        // well as a missing one.
        for (u32 i = 0; i < 3; ++i)
            before[i] = list->listScrollBarColors[i] = 0xA5A5A5A5u;
        Call(c.identifier,
             {h, NativeNumber(c.red), NativeNumber(c.green), NativeNumber(c.blue), NativeNumber(c.alpha)});
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(list->listScrollBarColors[i], i == c.slot ? c.stored : before[i]) << Slot(c.identifier);
    }

    // Columns at or past the count change nothing; the width is a percent stored as a fraction.
    const struct
    {
        // The column is converted like the other unsigned values, so -1 selects column 0 rather
        // than being rejected. The width keeps its sign: -20 is stored as -0.2.
        f32 column, horizontal, vertical, width;
        // Expected state of columns 0 and 1 after both setters; 9 and 0.25 mean untouched.
        // Alignments keep their low byte, so 257 becomes 1 and 300 becomes 44.
        u8 h0, v0, h1, v1;
        f32 w0, w1;
    } columns[] = {
        {0, 257, 2, 50, 1, 2, 9, 9, 0.5f, 0.25f},
        {1, 3, 300, -20, 9, 9, 3, 44, 0.25f, -0.2f},
        {2, 1, 1, 10, 9, 9, 9, 9, 0.25f, 0.25f}, // the column count
        {-1, 4, 4, 75, 4, 4, 9, 9, 0.75f, 0.25f},
    };
    for (const auto &c : columns)
    {
        // Both columns are reset for each case, since the cases share one list and would otherwise
        // see the previous case's values.
        for (u32 i = 0; i < 2; ++i)
        {
            list->SetListColumnTextHAlignmentAt(i, 9);
            list->SetListColumnTextVAlignmentAt(i, 9);
            list->SetListColumnWidthAt(i, 0.25f);
        }
        Call(kNativeAPI_hud_setListColumnTextAlignmentAt,
             {h, NativeNumber(c.column), NativeNumber(c.horizontal), NativeNumber(c.vertical)});
        Call(kNativeAPI_hud_setListColumnWidthAt, {h, NativeNumber(c.column), NativeNumber(c.width)});
        EXPECT_EQ(list->GetListColumnAt(0).horizontalAlignment, c.h0) << c.column;
        EXPECT_EQ(list->GetListColumnAt(0).verticalAlignment, c.v0) << c.column;
        EXPECT_EQ(list->GetListColumnAt(1).horizontalAlignment, c.h1) << c.column;
        EXPECT_EQ(list->GetListColumnAt(1).verticalAlignment, c.v1) << c.column;
        EXPECT_FLOAT_EQ(list->GetListColumnAt(0).width, c.w0) << c.column;
        EXPECT_FLOAT_EQ(list->GetListColumnAt(1).width, c.w1) << c.column;
    }

    const struct
    {
        NativeAPIIdentifier identifier;
        // A member pointer lets one loop check three different fields.
        u8 HUDElement::*field;
        f32 value;
        u8 stored;
    } bytes[] = {
        {kNativeAPI_hud_setListTextCase, &HUDElement::textCase, 257, 1},
        {kNativeAPI_hud_setListTextCase, &HUDElement::textCase, -3, 0},
        {kNativeAPI_hud_setListTextEncoding, &HUDElement::textEncoding, 2.9f, 2},
        {kNativeAPI_hud_setListTextDirection, &HUDElement::textDirection, 300, 44},
    };
    for (const auto &b : bytes)
    {
        // 0x77 is not a result of any case, so the setter must really have written the field.
        list->*b.field = 0x77;
        Call(b.identifier, {h, NativeNumber(b.value)});
        EXPECT_EQ(list->*b.field, b.stored) << Slot(b.identifier) << " " << b.value;
        // The handle is bad but the value is usable: a 5 in the field would mean the call got
        // through.
        Call(b.identifier, {Bad(), NativeNumber(5)});
        EXPECT_EQ(list->*b.field, b.stored) << Slot(b.identifier) << ": a bad handle";
    }
    // The kind is not tested: a label keeps a list's fields too.
    HUDElement *label = New(kHUDComponentLabel);
    Call(kNativeAPI_hud_setListTextCase, {On(label), NativeNumber(2)});
    EXPECT_EQ(label->textCase, 2);
}

// The tolerance is read as a signed 32-bit integer whose low 16 bits, taken as signed, say
// whether keying is on; its low byte is the key's.
TEST_F(NativeHUDSettingsTest, MovieColourKeyFollowsTheToleranceSixteenBits)
{
    MOVMovie *movie = NewMovie("Movies/Key");
    ASSERT_NE(movie, nullptr);
    // Both components hold the same movie, so a picture that wrongly accepted the call would
    // change the very movie being checked.
    HUDElement *player = New(kHUDComponentMovie), *picture = New(kHUDComponentPicture);
    HUDElement *empty = New(kHUDComponentMovie);
    player->SetMovie(movie);
    picture->SetMovie(movie);
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const struct
    {
        HUDElement *component;
        f32 tolerance;
        bool keyed;
        // Red, green, blue and the tolerance's low byte, from the top down: 16, 288, 48 and 300
        // give 10, 20, 30 and 2C. It is not compared when keying is off.
        u32 color;
    } cases[] = {
        {player, -1, false, 0},
        {player, 300, true, 0x1020302Cu},
        {player, 40000, false, 0},               // negative as 16 bits
        {player, 65536 + 10, true, 0x1020300Au}, // the high bits are dropped
        {player, 255.9f, true, 0x102030FFu},
        {player, nan, true, 0x10203000u},
        {player, 1e10f, false, 0},           // 0x7FFFFFFF: -1 as 16 bits
        {player, -1e10f, true, 0x10203000u}, // 0x80000000: 0 as 16 bits
        {picture, 300, true, 0xDEADBEEFu},   // not a Movie: unchanged
        {empty, 300, true, 0xDEADBEEFu},
    };
    for (const auto &c : cases)
    {
        // Setting a colour also turns keying on. The off cases therefore show that the callback
        // cleared the flag, and the refused cases must keep both the flag and this colour.
        movie->SetTransparentColor(0xDEADBEEFu);
        Call(kNativeAPI_hud_setMovieTransparentColor,
             {On(c.component), NativeNumber(16), NativeNumber(256 + 32), NativeNumber(48),
              NativeNumber(c.tolerance)});
        EXPECT_EQ(movie->HasFlag(MOVMovie::kFlagTransparentColor), c.keyed) << c.tolerance;
        if (c.keyed)
        {
            EXPECT_EQ(movie->GetTransparentColor(), c.color) << c.tolerance;
        }
    }
    // The components go first, so that none still points at the movie when the test gives up its
    // reference.
    tree->Clear();
    movie->Release();
}

// The same arguments go to component N through the native callback and to component S through the
// script function, and the two must end in the same state. This checks agreement alone; the actual
// stored values are fixed by the tests above.
TEST_F(NativeHUDSettingsTest, SettersMatchTheirScriptTwins)
{
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        // Lua source pasted into both calls, so '90' reaches both sides as a string and tests
        // number conversion too.
        const char *arguments;
    } setters[] = {
        {"setComponentRotation", kNativeAPI_hud_setComponentRotation, "-405"},
        {"setComponentRotation", kNativeAPI_hud_setComponentRotation, "'90'"},
        {"setListScrollBarBackgroundColor", kNativeAPI_hud_setListScrollBarBackgroundColor,
         "255, 128, 0, 256"},
        {"setListScrollBarForegroundColor", kNativeAPI_hud_setListScrollBarForegroundColor,
         "300, -1, 2.9, 7"},
        {"setListScrollBarArrowColor", kNativeAPI_hud_setListScrollBarArrowColor, "1, 2, 3, 4"},
        {"setListColumnTextAlignmentAt", kNativeAPI_hud_setListColumnTextAlignmentAt, "1, 257, 3"},
        {"setListColumnTextAlignmentAt", kNativeAPI_hud_setListColumnTextAlignmentAt, "2, 1, 1"},
        {"setListColumnWidthAt", kNativeAPI_hud_setListColumnWidthAt, "0, 50"},
        {"setListColumnWidthAt", kNativeAPI_hud_setListColumnWidthAt, "2, 50"},
        {"setListTextDirection", kNativeAPI_hud_setListTextDirection, "300"},
        {"setListTextEncoding", kNativeAPI_hud_setListTextEncoding, "2"},
        {"setListTextCase", kNativeAPI_hud_setListTextCase, "257"},
        {"setMovieTransparentColor", kNativeAPI_hud_setMovieTransparentColor, "1, 2, 3, 300"},
        {"setMovieTransparentColor", kNativeAPI_hud_setMovieTransparentColor, "1, 2, 3, 40000"},
    };
    // One movie per side: with a shared one, both snapshots would read the same key and could not
    // differ.
    MOVMovie *movies[2] = {NewMovie("Movies/N"), NewMovie("Movies/S")};
    ASSERT_TRUE(movies[0] && movies[1]);
    // Prints the fields that the setters in the table can change, whichever one ran, so a stray
    // write to another field is caught too. The component must have a movie, as the pointer is
    // used without a test.
    const auto snapshot = [](const HUDElement *c)
    {
        char text[512];
        const MOVMovie *movie = c->GetMovie();
        std::snprintf(text, sizeof(text),
                      "rotation %.7g scroll bar %x %x %x bytes %u %u %u key %d %x columns", c->rotation,
                      c->listScrollBarColors[0], c->listScrollBarColors[1], c->listScrollBarColors[2],
                      c->textDirection, c->textEncoding, c->textCase,
                      movie->HasFlag(MOVMovie::kFlagTransparentColor), movie->GetTransparentColor());
        std::string written = text;
        // Columns are appended one by one, reusing the buffer once its text has been copied into
        // the string.
        for (u32 i = 0; i < c->GetListColumnCount(); ++i)
        {
            const HUDListColumn &column = c->GetListColumnAt(i);
            std::snprintf(text, sizeof(text), " %g %u %u", column.width, column.horizontalAlignment,
                          column.verticalAlignment);
            written += text;
        }
        return written;
    };
    for (const auto &s : setters)
    {
        // Movie components, whose list fields a list's setters reach as well; two columns each.
        HUDElement *pair[2] = {New(kHUDComponentMovie, "N"), New(kHUDComponentMovie, "S")};
        for (u32 i = 0; i < 2; ++i)
        {
            // Unlike a list, a movie component starts without columns, so two are added to reach
            // the same count of 2. Index 2 in the table is then just past the end.
            pair[i]->AddListColumn();
            pair[i]->AddListColumn();
            ASSERT_EQ(pair[i]->GetListColumnCount(), 2u);
            pair[i]->SetMovie(movies[i]);
            // The movies outlive each pair and would carry over the key left by the previous
            // setter; this gives both the same start, with keying on.
            movies[i]->SetTransparentColor(0x11223344u);
        }
        // One chunk makes both calls, the native one first. The callback is chosen by its slot
        // number, written into the source as text.
        Lua("qeltest.call ( " + Slot(s.identifier) + ", N, " + s.arguments + " )\nhud." + s.function +
                " ( S, " + s.arguments + " )",
            {"N", "S"});
        EXPECT_EQ(snapshot(pair[0]), snapshot(pair[1])) << s.function << " ( " << s.arguments << " )";
        // The next round creates components with the same names, so this pair is removed before N
        // and S are used again.
        for (HUDElement *c : pair)
            tree->DestroyComponent(c);
    }
    // Released after the loop, when no component made here still uses them.
    for (MOVMovie *movie : movies)
        movie->Release();
}
