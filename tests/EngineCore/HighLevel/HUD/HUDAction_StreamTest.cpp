// Action command streams: the bytes the pushes write, their refusals, the readers of each tag,
// the runtime values and the checked object references of handle arguments.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDActionStreamFixture.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

// BeginCommand opens the action and EndCommand closes it; a push in between appends, and a push
// outside returns false, leaves the bytes alone and logs one line for each attempt.
TEST_F(HUDActionStreamTest, PushesOutsideAnOpenCommandAreRefusedAndLogged)
{
    const std::string line = "HUD : Trying to push an argument into a locked action...";
    EXPECT_FALSE(action->PushNumberArgument(1.0f));
    EXPECT_FALSE(action->PushRuntimeArgument(kHUDRuntimeRegister0));
    EXPECT_EQ(action->commandStream.GetSize(), 0u);
    EXPECT_EQ(LogCapture::Count(log.messages, line), 2u);
    EXPECT_TRUE(log.Logged(kLogScripting, line));

    ASSERT_TRUE(action->BeginCommand(2));
    ASSERT_TRUE(action->PushBooleanArgument(true));
    ASSERT_TRUE(action->EndCommand());
    const std::vector<u8> built = StreamBytes(action->commandStream);
    EXPECT_FALSE(action->PushStringArgument("x")) << "after the end byte";
    EXPECT_FALSE(action->PushRuntimeArgument(3));
    EXPECT_EQ(StreamBytes(action->commandStream), built);
    EXPECT_EQ(LogCapture::Count(log.messages, line), 4u);
    // The end byte is appended even without an open command, and other kinds append nothing.
    EXPECT_TRUE(action->EndCommand());
    EXPECT_EQ(action->commandStream.GetSize(), built.size() + 1);
    // The two extra bytes are the stray end byte and this command byte; argument kind 7 reports
    // success without adding one.
    ASSERT_TRUE(action->BeginCommand(2));
    EXPECT_TRUE(action->PushArgument(7, HUDPushValue()));
    EXPECT_EQ(action->commandStream.GetSize(), built.size() + 2);
}

// Each argument is a tag byte followed by its value, least significant byte first. 3.5 is
// 0x40600000 as a float, hence 0, 0, 96, 64 behind tag 8. A string's length counts the terminating
// NUL, so "hi" has length 3 and the empty string 1, which keeps it apart from a null string of
// length 0.
TEST_F(HUDActionStreamTest, PushesWriteTheirTaggedBytes)
{
    struct Case
    {
        const char *name;
        bool (*push)(HUDAction &);
        std::vector<u8> bytes;
    };
    const Case cases[] = {
        {"number 3.5", [](HUDAction &a) { return a.PushNumberArgument(3.5f); }, {8, 0, 0, 96, 64}},
        {"two characters",
         [](HUDAction &a) { return a.PushStringArgument("hi"); },
         {9, 3, 0, 0, 0, 'h', 'i', 0}},
        {"null string", [](HUDAction &a) { return a.PushStringArgument(nullptr); }, {9, 0, 0, 0, 0}},
        {"empty string", [](HUDAction &a) { return a.PushStringArgument(""); }, {9, 1, 0, 0, 0, 0}},
        {"true", [](HUDAction &a) { return a.PushBooleanArgument(true); }, {1, 1}},
        {"false", [](HUDAction &a) { return a.PushBooleanArgument(false); }, {1, 0}},
        {"runtime id", [](HUDAction &a) { return a.PushRuntimeArgument(200); }, {11, 200}},
        {"null handle",
         [](HUDAction &a) { return a.PushHandleArgument(HUDHandle()); },
         {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        action->commandStream.SetSize(0);
        ASSERT_TRUE(action->BeginCommand(5));
        EXPECT_TRUE(c.push(*action));
        std::vector<u8> expected = {5};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(StreamBytes(action->commandStream), expected);
        EXPECT_TRUE(action->EndCommand());
    }
}

// The stream holds the command byte, tag 10 with the reference, tag 1 with the value, and the end
// byte 255. Arguments carry no names, so the reads below have to follow the order of the pushes.
TEST_F(HUDActionStreamTest, SetVisibleCommandCarriesACheckedReference)
{
    HUDElement *component = tree.CreateComponent(kHUDComponentLabel, "label");
    ASSERT_NE(component, nullptr);
    const HUDHandle handle = HUDHandle::FromComponent(component);
    ASSERT_TRUE(action->BeginCommand(4));
    ASSERT_TRUE(action->PushHandleArgument(handle));
    ASSERT_TRUE(action->PushBooleanArgument(true));
    ASSERT_TRUE(action->EndCommand());
    std::vector<u8> expected = {4, 10};
    const std::vector<u8> reference = HandleBytes(handle);
    expected.insert(expected.end(), reference.begin(), reference.end());
    expected.insert(expected.end(), {1, 1, 255});
    EXPECT_EQ(StreamBytes(action->commandStream), expected);
    EXPECT_EQ(reference[0], kHUDHandleComponent);

    // Read back: only a live component of the tree, asked for as a component, comes out.
    EXPECT_EQ(action->ReadByte(), 4);
    EXPECT_EQ(action->ReadComponentArgument(), component);
    EXPECT_TRUE(action->ReadBooleanArgument());
    EXPECT_EQ(action->PeekArgumentType(), kHUDCommandEnd);
    // Position 1 is the tag of the reference, just behind the command byte. Consumed whole, the
    // reference leaves the position at 1 + 1 + kSize even when the kind is wrong, so the boolean
    // behind it can still be read.
    action->readPosition = 1;
    EXPECT_EQ(action->ReadActionArgument(), nullptr) << "a component is not an action";
    EXPECT_EQ(action->readPosition, 2 + HUDHandle::kSize) << "the reference is consumed all the same";
    tree.DestroyComponent(component);
    action->readPosition = 1;
    EXPECT_EQ(action->ReadComponentArgument(), nullptr) << "destroyed";
}

// A reference resolves only if the object is alive, belongs to the action's tree, is of the kind
// asked for and carries the same serial. The foreign component, the action asked for as a timer
// and the changed serial each fail one of these alone.
TEST_F(HUDActionStreamTest, ReferencesResolveOnlyToLiveObjectsOfTheirKindAndTree)
{
    HUDTree other;
    HUDElement *foreign = other.CreateComponent(kHUDComponentLabel, nullptr);
    HUDTimer *timer = tree.CreateTimer("t");
    HUDAction *target = tree.CreateAction("b");
    ASSERT_TRUE(foreign && timer && target);
    EXPECT_EQ(action->ResolveHandle(HUDHandle::FromTimer(timer), kHUDHandleTimer), timer);
    EXPECT_EQ(action->ResolveHandle(HUDHandle::FromAction(target), kHUDHandleAction), target);
    EXPECT_EQ(action->ResolveHandle(HUDHandle::FromComponent(foreign), kHUDHandleComponent), nullptr)
        << "another tree's component";
    EXPECT_EQ(action->ResolveHandle(HUDHandle::FromAction(target), kHUDHandleTimer), nullptr);
    // A serial that does not match is refused even at a live address.
    HUDHandle stale = HUDHandle::FromAction(target);
    // The address still points to the live action, so only the serial can refuse it. This is what
    // tells a new object from a destroyed one that had the same address.
    stale.check += 1;
    EXPECT_EQ(action->ResolveHandle(stale, kHUDHandleAction), nullptr);
    EXPECT_TRUE(HUDHandle::FromComponent(nullptr).IsNull());
    EXPECT_EQ(action->ResolveHandle(HUDHandle(), kHUDHandleNone), nullptr);
    // Objects and users need a user to look them up; the tree has none.
    EXPECT_EQ(action->ResolveHandle(HUDHandle::FromUser(nullptr), kHUDHandleUser), nullptr);
}

// Whatever type a reader asks for, it consumes the same bytes for a given tag, so the next
// argument is found even after a mismatch. The table is therefore run through the number, boolean,
// text and object readers, with the position set back in between.
TEST_F(HUDActionStreamTest, ArgumentReadersFollowTheTagTable)
{
    struct Case
    {
        const char *name;
        std::vector<u8> bytes;
        f32 number;
        bool boolean;
        u8 type;
        // Counts the tag byte too. A byte that is no tag is consumed alone, because nothing tells
        // how long its value would be.
        u32 consumed;
    };
    // Bytes are least significant first: 0xD4, 0xFE is 0xFED4, which is 65236 - 65536 = -300 as an
    // int16. As booleans, int32 -1 is true but float -1 is false. The string "1" is not parsed: it
    // reads as 0 and false.
    const Case cases[] = {
        {"boolean", {1, 1}, 1.0f, true, kHUDArgumentBoolean, 2},
        {"int8 -2", {2, 0xFE}, -2.0f, true, kHUDArgumentNumber, 2},
        {"uint8 1", {3, 1}, 1.0f, true, kHUDArgumentNumber, 2},
        {"uint8 0", {3, 0}, 0.0f, false, kHUDArgumentNumber, 2},
        {"int16 -300", {4, 0xD4, 0xFE}, -300.0f, true, kHUDArgumentNumber, 3},
        {"uint16 65535", {5, 0xFF, 0xFF}, 65535.0f, true, kHUDArgumentNumber, 3},
        {"int32 -1", {6, 0xFF, 0xFF, 0xFF, 0xFF}, -1.0f, true, kHUDArgumentNumber, 5},
        {"uint32 7", {7, 7, 0, 0, 0}, 7.0f, true, kHUDArgumentNumber, 5},
        {"float -1", {8, 0, 0, 0x80, 0xBF}, -1.0f, false, kHUDArgumentNumber, 5},
        {"float 3.5", {8, 0, 0, 96, 64}, 3.5f, true, kHUDArgumentNumber, 5},
        {"string", {9, 2, 0, 0, 0, '1', 0}, 0.0f, false, kHUDArgumentString, 7},
        {"not a tag", {12, 1}, 0.0f, false, kHUDArgumentNone, 1},
        {"tag 0", {0, 1}, 0.0f, false, kHUDArgumentNone, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetStream(*action, c.bytes);
        EXPECT_EQ(action->PeekArgumentType(), c.type);
        EXPECT_EQ(action->readPosition, 0u) << "peeking keeps the position";
        EXPECT_EQ(action->ReadNumberArgument(), c.number);
        EXPECT_EQ(action->readPosition, c.consumed);
        action->readPosition = 0;
        EXPECT_EQ(action->ReadBooleanArgument(), c.boolean);
        EXPECT_EQ(action->readPosition, c.consumed);
        action->readPosition = 0;
        const char *text = action->ReadTextArgument();
        if (c.type == kHUDArgumentString)
            EXPECT_STREQ(text, "1");
        else
            EXPECT_EQ(text, nullptr);
        EXPECT_EQ(action->readPosition, c.consumed);
        action->readPosition = 0;
        EXPECT_EQ(action->ReadObjectArgument(kHUDHandleComponent), nullptr) << "nothing here names an object";
        EXPECT_EQ(action->readPosition, c.consumed);
    }
    // A handle where a text is expected reads as the empty text.
    std::vector<u8> handle = {10};
    handle.resize(1 + HUDHandle::kSize, 0);
    SetStream(*action, handle);
    EXPECT_STREQ(action->ReadTextArgument(), "");
    EXPECT_EQ(action->readPosition, 1 + HUDHandle::kSize);
}

// ReadString starts at the length, behind the tag. The position moves by 4 plus the declared
// length even when the text is refused: 4 + 9 = 13 in a stream of 6 bytes. A length of 0xFFFFFFFF
// would wrap that sum to 3, back inside the stream, so the position stops at 0xFFFFFFFF instead.
TEST_F(HUDActionStreamTest, StringsNeverRunPastTheStream)
{
    struct Case
    {
        const char *name;
        std::vector<u8> bytes;
        const char *text; // null for a null text
        u32 position;
    };
    // A text without its NUL inside the declared length reads as empty, since a C string handed
    // out from the stream would run on into whatever follows.
    const Case cases[] = {
        {"whole", {3, 0, 0, 0, 'a', 'b', 0}, "ab", 7},
        {"null", {0, 0, 0, 0}, nullptr, 4},
        {"declared past the end", {9, 0, 0, 0, 'a', 0}, "", 13},
        {"no terminating NUL", {2, 0, 0, 0, 'a', 'b'}, "", 6},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "", 0xFFFFFFFFu},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetStream(*action, c.bytes);
        const char *text = action->ReadString();
        if (c.text)
            EXPECT_STREQ(text, c.text);
        else
            EXPECT_EQ(text, nullptr);
        EXPECT_EQ(action->readPosition, c.position);
    }
}

// From position 1 the bytes are 0x22 and then three times the first byte, 0x11, which makes
// 0x11111122 with the lowest byte first. The position moves on by 4 all the same and ends beyond
// the size of 2.
TEST_F(HUDActionStreamTest, ReadingPastTheEndReadsTheFirstByte)
{
    SetStream(*action, {0x11, 0x22});
    action->readPosition = 1;
    EXPECT_EQ(action->ReadUInt32(), 0x11111122u);
    EXPECT_EQ(action->readPosition, 5u);
    action->commandStream.SetSize(0);
    action->readPosition = 0;
    EXPECT_EQ(action->ReadByte(), 0) << "an empty stream reads zeros";
    EXPECT_EQ(action->ReadFloat(), 0.0f);
}

// The readers take a whole argument in place; one cut by the stream's end goes byte by byte,
// each missing byte reading as the stream's first.
TEST_F(HUDActionStreamTest, ArgumentsCutByTheStreamsEndReadTheFirstByteForWhatIsMissing)
{
    // The float lacks its last byte, so the tag 8 at the start of the stream takes its place and
    // the bits are 0x08800000. The position still advances by the full 5.
    SetStream(*action, {8, 0, 0, 0x80});
    const u8 bits[4] = {0, 0, 0x80, 8};
    f32 expected;
    std::memcpy(&expected, bits, 4);
    EXPECT_EQ(action->ReadNumberArgument(), expected);
    EXPECT_EQ(action->readPosition, 5u);

    HUDElement *component = tree.CreateComponent(kHUDComponentLabel, nullptr);
    ASSERT_NE(component, nullptr);
    std::vector<u8> whole = {10};
    const std::vector<u8> reference = HandleBytes(HUDHandle::FromComponent(component));
    whole.insert(whole.end(), reference.begin(), reference.end());
    SetStream(*action, whole);
    EXPECT_EQ(action->ReadComponentArgument(), component);
    EXPECT_EQ(action->readPosition, 1 + HUDHandle::kSize);
    // The serial's last byte (0 here) reads as the tag, 10: another serial.
    ASSERT_EQ(whole.back(), 0);
    whole.pop_back();
    SetStream(*action, whole);
    EXPECT_EQ(action->ReadComponentArgument(), nullptr);
    EXPECT_EQ(action->readPosition, 1 + HUDHandle::kSize);
    // A handle starting at the very end reads every byte as the tag.
    SetStream(*action, {10});
    EXPECT_EQ(action->ReadComponentArgument(), nullptr);
    EXPECT_EQ(action->readPosition, 1 + HUDHandle::kSize);
}

TEST_F(HUDActionStreamTest, RuntimeValuesReadSlotsAndTheInputSnapshot)
{
    action->SetRegisterString(2, "hello");
    action->SetRegisterNumber(1, 2.5f);
    action->SetRegisterNumber(9, 1.0f); // ignored
    ASSERT_TRUE(action->AddCallArgumentBoolean(true));
    // The two points are on different scales when read: the press position comes out times 1000,
    // 0.25 as 250, and the cursor position as stored.
    tree.input.buttonPressPositions[0] = {0.25f, -0.5f};
    tree.input.cursorPosition = {0.125f, 0.75f};

    struct Case
    {
        u8 id;
        u8 type;
        f32 number;
        bool boolean;
        const char *text;
    };
    // Values do not convert between types here: a true call argument reads as number 0, where a
    // boolean stored with tag 1 reads as 1, and the register number 2.5 reads as false. An unset
    // register, a call argument past the count and the ids 0 and 18 have no type.
    const Case cases[] = {
        {kHUDRuntimeRegister0 + 2, kHUDArgumentString, 0.0f, false, "hello"},
        {kHUDRuntimeRegister0 + 1, kHUDArgumentNumber, 2.5f, false, nullptr},
        {kHUDRuntimeRegister0 + 3, kHUDArgumentNone, 0.0f, false, nullptr},
        {kHUDRuntimeCallArgument0, kHUDArgumentBoolean, 0.0f, true, nullptr},
        {kHUDRuntimeCallArgument0 + 1, kHUDArgumentNone, 0.0f, false, nullptr},
        {kHUDRuntimeLastClickedScreenPointX, kHUDArgumentNumber, 250.0f, false, nullptr},
        {kHUDRuntimeLastClickedScreenPointY, kHUDArgumentNumber, -500.0f, false, nullptr},
        {kHUDRuntimeCurrentCursorScreenPointX, kHUDArgumentNumber, 0.125f, false, nullptr},
        {kHUDRuntimeCurrentCursorScreenPointY, kHUDArgumentNumber, 0.75f, false, nullptr},
        {kHUDRuntimeLastClickedZoneObject, kHUDArgumentNone, 0.0f, false, nullptr},
        {kHUDRuntimeLastClickedZoneID, kHUDArgumentNone, 0.0f, false, nullptr},
        {0, kHUDArgumentNone, 0.0f, false, nullptr},
        {18, kHUDArgumentNone, 0.0f, false, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.id));
        SetStream(*action, {kHUDTagRuntime, c.id});
        EXPECT_EQ(action->PeekArgumentType(), c.type);
        EXPECT_EQ(action->ReadNumberArgument(), c.number);
        EXPECT_EQ(action->readPosition, 2u);
        action->readPosition = 0;
        EXPECT_EQ(action->ReadBooleanArgument(), c.boolean);
        action->readPosition = 0;
        const char *text = action->ReadTextArgument();
        if (c.text)
            EXPECT_STREQ(text, c.text);
        else
            EXPECT_EQ(text, nullptr);
        action->readPosition = 0;
        EXPECT_EQ(action->ReadObjectArgument(kHUDHandleObject), nullptr);
    }
    // Reset keeps the call arguments, their count and the registers.
    action->readPosition = 1;
    action->timer = 1.0f;
    action->Reset();
    EXPECT_EQ(action->GetCallArgumentCount(), 1u);
    EXPECT_EQ(action->GetCallArgument(0).type, kHUDArgumentBoolean);
    EXPECT_EQ(action->registers[2].type, kHUDArgumentString);
    EXPECT_EQ(action->readPosition, 0u);
    EXPECT_EQ(action->timer, 0.0f);
}

TEST_F(HUDActionStreamTest, AStreamKeepsItsBytesWhenItOutgrowsTheRecordAndWhenItCannotGrow)
{
    HUDActionStream &stream = action->commandStream;
    const u32 local = stream.GetCapacity();
    std::vector<u8> expected;
    // Up to the local capacity, then across it and through two more doublings.
    for (u32 i = 0; i < 5 * local; ++i)
    {
        const u8 byte = static_cast<u8>(i * 7 + 1);
        ASSERT_TRUE(stream.AppendU8(byte)) << i;
        expected.push_back(byte);
        ASSERT_EQ(StreamBytes(stream), expected) << i;
    }
    EXPECT_GE(stream.GetCapacity(), 5 * local);

    // A growth that fails leaves the bytes and the capacity, and EndCommand reports it.
    const u32 full = stream.GetCapacity();
    // The stream is filled to its capacity so that the end byte below finds no room and has to
    // allocate.
    while (stream.GetSize() < full)
    {
        ASSERT_TRUE(stream.AppendU8(0));
        expected.push_back(0);
    }
    // One failure is armed for the end byte, and the count is then set back to 0 so that later
    // allocations are not affected. No command is open, but EndCommand appends its byte
    // regardless.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(action->EndCommand());
    Memory::FailNextAllocations(0);
    EXPECT_EQ(stream.GetCapacity(), full);
    EXPECT_EQ(StreamBytes(stream), expected);
    EXPECT_FALSE(stream.SetSize(full + 1)) << "never beyond the capacity";

    // Emptied with its memory, it is back in the record and builds and runs a command again.
    stream.Empty(true);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetCapacity(), local);
    HUDElement *component = tree.CreateComponent(kHUDComponentLabel, nullptr);
    ASSERT_TRUE(action->BeginCommand(kHUDCommandSetOpacity));
    ASSERT_TRUE(action->PushHandleArgument(HUDHandle::FromComponent(component)));
    ASSERT_TRUE(action->PushNumberArgument(40.0f));
    ASSERT_TRUE(action->EndCommand());
    bool finished = false;
    // Execution starts at the read position, which has to be on the command byte; finished begins
    // as false so that the true checked below comes from this run.
    action->readPosition = 0;
    EXPECT_TRUE(action->Execute(0.1f, finished));
    EXPECT_TRUE(finished);
    EXPECT_EQ(component->opacity, 40);
}
