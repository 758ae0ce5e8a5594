// HUD template files: the version-12 layout written and read back, older versions built byte
// by byte, bounded counts, missing resources and the save refusals.
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// Little-endian bytes of a template file.
struct Writer
{
    // A std::string serves as the byte buffer, since it can hold zero bytes and joins with +.
    std::string bytes;
    // The wider integers go through here one byte at a time, so the host's byte order never
    // matters for them. Returning the writer lets a record be written as one chain in file order.
    Writer &U8(u8 v)
    {
        bytes.push_back(char(v));
        return *this;
    }
    Writer &U16(u16 v) { return U8(u8(v)).U8(u8(v >> 8)); }
    // The low half goes first, and U16 puts its low byte first: 40 becomes 28 00 00 00 in hex.
    Writer &U32(u32 v) { return U16(u16(v)).U16(u16(v >> 16)); }
    Writer &F32(f32 v)
    {
        u32 bits;
        // The bits are copied, not the value converted: 0.5f is 0x3F000000 and is written as 00 00
        // 00 3F.
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    Writer &Str(const std::string &s)
    {
        // The length comes before the text and no terminator follows, so a name may hold a zero
        // byte. "b" takes five bytes.
        U32(u32(s.size()));
        bytes += s;
        return *this;
    }
    // The content as a chunk: its u32 length first.
    std::string Chunk() const
    {
        // A second writer takes the length, so the content stays unchanged and could be wrapped
        // again. The length counts the content alone, not its own four bytes.
        Writer w;
        w.U32(u32(bytes.size()));
        return w.bytes + bytes;
    }
};

// The common part of a component record of that version, before the kind's block.
Writer CommonPart(u8 version, const std::string &name, u8 kind, const std::string &parent = "")
{
    // The fields have no tags, so their order and the version tests below must match what the
    // loader reads. One field too many or too few would shift everything after it.
    Writer w;
    w.Str(name).U8(kind).Str(parent).U32(kHUDFlagVisible);
    if (version >= 5)
        w.U8(3);
    w.F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).F32(0.0f).F32(0.0f).U8(200).U8(0);
    if (version >= 7)
        w.U8(1);
    // The 9 is the z-order that the version 4 test reads back.
    w.U8(0).U8(9);
    if (version >= 4)
        w.F32(0.2f);
    w.U32(0x11223344u).U32(0xFFFFFFFFu).U32(0x000000FFu).Str("");
    // These values differ from the defaults the version 4 test expects (offset 0, scale 1,
    // addressing 1), so a loader that mixed up the two cases would show.
    if (version >= 11)
        w.F32(0.5f).F32(0.5f).F32(2.0f).F32(2.0f).U8(0).U8(0);
    // The four event action names start with version 2; a version 1 record ends before them.
    if (version >= 2)
        w.Str("").Str("").Str("").Str("");
    return w;
}

// A text block of that version (no font name before version 1 unless `check`).
void TextBlock(Writer &w, u8 version, const std::string &font = "", bool check = false)
{
    // The block grows with the version. With an empty font name it is 24 bytes in version 4: 9 for
    // the text, 8 for two floats, 3 single bytes and 4 for the name's length. Version 12 adds a
    // float and two bytes, making 30.
    w.Str("hello").F32(0.5f).F32(0.1f);
    // Line spacing is stored from version 8 on. Older files must come out with 0.05 instead, which
    // is why 0.3 is written here.
    if (version >= 8)
        w.F32(0.3f);
    w.U8(0);
    if (version >= 11)
        w.U8(1);
    if (version >= 12)
        w.U8(1);
    w.U8(1).U8(2);
    // For version 0 the block ends before this name, unless `check` asks for it.
    if (version >= 1 || check)
        w.Str(font);
}

// Tests here either save a template and read the file back, or build a file by hand and load it.
// Both ways use Resources/HUD/<template name>.hud, so the template's name decides which file it
// touches.
class HUDTemplateTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // Saving writes into an existing folder.
        ASSERT_TRUE(WriteData("Resources/HUD/placeholder", ""));
    }
    void TearDown() override
    {
        // The templates are released while the kernel fixture is still up; its own tear-down comes
        // last.
        for (HUDTemplate *t : made)
            t->Release();
        KernelFixture::TearDown();
    }
    // The fixture keeps the reference and releases it in TearDown, so a test must not release the
    // result itself. Two calls with one name give two separate templates that share a file.
    HUDTemplate *New(const char *name)
    {
        Resource *resource = nullptr;
        EXPECT_TRUE(HUDTemplate::Create(&resource));
        HUDTemplate *t = static_cast<HUDTemplate *>(resource);
        t->SetName(String(name));
        made.push_back(t);
        return t;
    }
    // Writes the file of that version and loads it into a new template.
    HUDTemplate *LoadFile(u8 version, const Writer &components, u32 count, const Writer &actions = Writer(),
                          const Writer &timers = Writer())
    {
        // The file is t.hud each time, so a later call overwrites it; templates loaded earlier
        // keep their records. A failed load is reported but the template is still returned, so
        // callers check the counts themselves.
        WriteFile(version, components, count, actions, timers);
        HUDTemplate *t = New("t");
        EXPECT_TRUE(t->Load());
        return t;
    }
    void WriteFile(u8 version, const Writer &components, u32 count, const Writer &actions = Writer(),
                   const Writer &timers = Writer())
    {
        Writer initial;
        initial.Str("");
        Writer componentChunk;
        // The count is given apart from the records, so a test can claim more than the chunk
        // holds. It is a u32 here, while actions and timers begin with a u16 count.
        componentChunk.U32(count);
        componentChunk.bytes += components.bytes;
        Writer actionChunk = actions;
        // Callers that pass actions write the count themselves. Without any, the chunk still needs
        // its count, so a zero is added and the chunk has two bytes of content.
        if (actionChunk.bytes.empty())
            actionChunk.U16(0);
        Writer timerChunk = timers;
        if (timerChunk.bytes.empty())
            timerChunk.U16(0);
        // The chunks carry no names: the loader knows them by their order, which is initial
        // action, components, actions, timers.
        const std::string file = Header("NcX", version) + initial.Chunk() + componentChunk.Chunk() +
                                 actionChunk.Chunk() + timerChunk.Chunk();
        EXPECT_TRUE(WriteData("Resources/HUD/t.hud", file));
    }
    std::vector<HUDTemplate *> made;
};

TEST_F(HUDTemplateTest, Version12SavesAndLoadsTheSameRecords)
{
    // One component of each of several kinds gets values unlike the defaults, so a field that is
    // lost shows up as a difference.
    HUDTemplate *t = New("round");
    t->SetInitialAction(String("start"));
    HUDTemplateComponent *label = t->CreateComponent(String("label"), kHUDComponentLabel);
    label->text.text = String("Qel");
    label->text.lineSpacing = 0.25f;
    label->text.direction = 1;
    label->backgroundColor = 0x11223344u;
    label->eventActions[3] = String("leave");
    HUDTemplateComponent *list = t->CreateComponent(String("list"), kHUDComponentList);
    list->listColors[5] = 0xABCDEF01u;
    list->listBarWidth = 0.125f;
    list->listFlags = 0x21;
    HUDTemplateComponent *slider = t->CreateComponent(String("s"), kHUDComponentSlider);
    // A negative minimum checks that the sign survives the file.
    slider->sliderMinimum = -5;
    slider->sliderValue = 3;
    slider->firstAction = String("changed");
    HUDTemplateComponent *check = t->CreateComponent(String("c"), kHUDComponentCheck);
    check->kindFlags = 0x80;
    check->secondAction = String("off");
    HUDTemplateComponent *edit = t->CreateComponent(String("e"), kHUDComponentEdit);
    edit->kindFlags = 1;
    // No component has this name. Saving clears it in the live template as well as in the file, as
    // checked below.
    edit->parentName = String("nowhere");
    HUDTemplateAction *action = t->CreateAction(String("start"));
    action->commands.Add(String("<2>"));
    action->commands.Add(String("<4><4,5>label<3,1>1"));
    action->extra = String("kept");
    t->CreateTimer(String("tick"))->tickMilliseconds = 1500;
    ASSERT_TRUE(t->Save());
    EXPECT_FALSE(t->IsModified());
    EXPECT_TRUE(edit->parentName.IsEmpty()) << "a parent outside the template is cleared";
    // The first file is kept to compare with the second save, which overwrites it.
    const std::string first = ReadData("Resources/HUD/round.hud");
    // Colours are little-endian: 0x11223344 as 44 33 22 11.
    EXPECT_NE(first.find(std::string("\x44\x33\x22\x11", 4)), std::string::npos);
    EXPECT_EQ(first.substr(0, 8), Header("NcX", 12));

    // A new template has none of the records set above, so what it shows after Load comes from the
    // file.
    HUDTemplate *again = New("round");
    ASSERT_TRUE(again->Load());
    EXPECT_STREQ(again->GetInitialAction().GetBuffer(), "start");
    ASSERT_EQ(again->GetComponentCount(), 5u);
    const HUDTemplateComponent *l = again->GetComponent(String("label"));
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->text.text.GetBuffer(), "Qel");
    EXPECT_EQ(l->text.lineSpacing, 0.25f);
    EXPECT_EQ(l->text.direction, 1);
    EXPECT_STREQ(l->eventActions[3].GetBuffer(), "leave");
    EXPECT_EQ(again->GetComponent(String("list"))->listColors[5], 0xABCDEF01u);
    EXPECT_EQ(again->GetComponent(String("s"))->sliderMinimum, -5);
    EXPECT_EQ(again->GetComponent(String("c"))->kindFlags, 0x80);
    EXPECT_EQ(again->GetAction(String("start"))->commands.count, 2u);
    EXPECT_STREQ(again->GetAction(String("start"))->extra.GetBuffer(), "kept");
    EXPECT_EQ(again->GetTimerAt(0)->tickMilliseconds, 1500u);
    // Saved once more, the bytes are the same.
    ASSERT_TRUE(again->Save());
    // This also covers fields not checked one by one, such as the list's bar width of 0.125 and
    // the slider's first action: one that was written but lost on loading would change the second
    // file.
    EXPECT_EQ(ReadData("Resources/HUD/round.hud"), first);
}

TEST_F(HUDTemplateTest, Version4TextsAndComponentsTakeTheDefaults)
{
    Writer w;
    for (u8 kind : {kHUDComponentButton, kHUDComponentLabel, kHUDComponentEdit})
    {
        // The kind's digit makes the name: a button, kind 2, is "k2" and an edit, kind 6, is "k6".
        // This works for kinds below 10.
        Writer record = CommonPart(4, std::string("k") + char('0' + kind), kind);
        TextBlock(record, 4);
        // What follows the text depends on the kind: a button has two action names here, an edit
        // one and a label none.
        if (kind == kHUDComponentButton)
            record.Str("click").Str("clicked");
        if (kind == kHUDComponentEdit)
            record.Str("changed");
        w.bytes += record.bytes;
    }
    HUDTemplate *t = LoadFile(4, w, 3);
    ASSERT_EQ(t->GetComponentCount(), 3u);
    for (u32 i = 0; i < 3; ++i)
    {
        const HUDTemplateComponent *r = t->GetComponentAt(i);
        SCOPED_TRACE(int(r->kind));
        // Version 4 stores no line spacing, so the loader has to fill in 0.05.
        EXPECT_EQ(r->text.lineSpacing, 0.05f);
        EXPECT_EQ(r->text.encoding, 0);
        EXPECT_EQ(r->text.direction, 0);
        EXPECT_EQ(r->text.horizontalAlignment, 1);
        EXPECT_EQ(r->origin, 0);
        EXPECT_EQ(r->blendMode, 0);
        EXPECT_EQ(r->uvOffset.x, 0.0f);
        EXPECT_EQ(r->uvScale.y, 1.0f);
        EXPECT_EQ(r->addressingModeU, 1);
        EXPECT_EQ(r->addressingModeV, 1);
        // The corner radius, z-order and colour do come from the file. They follow places where
        // later versions have extra bytes, so a loader that read those bytes too early would get
        // wrong values here.
        EXPECT_EQ(r->cornerRadius, 0.2f);
        EXPECT_EQ(r->zOrder, 9);
        EXPECT_EQ(r->backgroundColor, 0x11223344u);
    }
    EXPECT_STREQ(t->GetComponent(String("k2"))->firstAction.GetBuffer(), "click");
    EXPECT_STREQ(t->GetComponent(String("k6"))->firstAction.GetBuffer(), "changed");
}

TEST_F(HUDTemplateTest, Version1ReadsNoEventNamesAndButtonsWithoutOnClick)
{
    Writer record = CommonPart(1, "b", kHUDComponentButton);
    TextBlock(record, 1, "");
    // A version 1 button has one action name after its text. It belongs in secondAction, and
    // firstAction stays empty.
    record.Str("clicked");
    Writer second = CommonPart(1, "b", kHUDComponentLabel);
    TextBlock(second, 1);
    Writer third = CommonPart(1, "b", kHUDComponentLabel);
    TextBlock(third, 1);
    // All three records are called "b", so this file also tests the renaming of taken names.
    record.bytes += second.bytes + third.bytes;
    HUDTemplate *t = LoadFile(1, record, 3);
    ASSERT_EQ(t->GetComponentCount(), 3u);
    const HUDTemplateComponent *b = t->GetComponent(String("b"));
    ASSERT_NE(b, nullptr);
    // The first record keeps the plain name. The two after it are labels, so the kind shows which
    // one was found.
    EXPECT_EQ(b->kind, kHUDComponentButton);
    EXPECT_TRUE(b->firstAction.IsEmpty());
    EXPECT_STREQ(b->secondAction.GetBuffer(), "clicked");
    EXPECT_STREQ(b->text.text.GetBuffer(), "hello");
    // Same names: "0" appended once, then twice.
    EXPECT_NE(t->GetComponent(String("b0")), nullptr);
    // The third record finds both "b" and "b0" taken and so ends as "b00".
    EXPECT_NE(t->GetComponent(String("b00")), nullptr);
}

// The names the rule for empty and taken names gives: "0" appended, one at a time, until the
// name is free among the records read before and those the template held already.
std::vector<std::string> NamesOnLoading(HUDTemplate *t, const std::vector<std::string> &read)
{
    // Each record is known by its index in the file, written as its parent's name.
    std::vector<std::string> stored(read.size());
    for (u32 i = 0; i < t->GetComponentCount(); ++i)
    {
        // The length is passed along because a name may contain a zero byte, where a plain C
        // string would stop.
        const std::string name(t->GetComponentNameAt(i).GetBuffer(), t->GetComponentNameAt(i).GetCharCount());
        // Components the template held before loading have no parent name and are skipped. The
        // others go to their place in the file, whatever order the template keeps them in.
        const std::string label = t->GetComponentAt(i)->parentName.GetBuffer();
        if (!label.empty())
            stored.at(std::stoul(label)) = name;
    }
    // A record that was not loaded leaves an empty entry, which no expected list contains, so the
    // comparison fails.
    return stored;
}

TEST_F(HUDTemplateTest, EmptyAndTakenNamesTakeZerosUntilFree)
{
    struct Case
    {
        // `held` names are in the template before loading, `read` names are in the file, and
        // `stored` is what each read record must end up with, in file order.
        std::vector<std::string> held, read, stored;
    };
    // Names are settled in file order without looking ahead: in "a", "a", "a0" the second record
    // takes "a0", and the real "a0" becomes "a00". In the last case "b" and "b00" are held, so the
    // first "b" becomes "b0", the next passes "b0" and "b00" to "b000", the third gets "b0000",
    // and the file's "b0" ends as "b00000". The literal with a zero byte is split because \00
    // would be read as a single octal escape.
    const Case cases[] = {
        {{}, {"b", "b", "b"}, {"b", "b0", "b00"}},
        {{}, {"", "", ""}, {"0", "00", "000"}},
        {{}, {"0", "", "", "00"}, {"0", "00", "000", "0000"}},
        {{}, {"a0", "a", "a"}, {"a0", "a", "a00"}},
        {{}, {"a", "a0", "a"}, {"a", "a0", "a00"}},
        {{}, {"a", "a", "a0"}, {"a", "a0", "a00"}},
        {{}, {"a", "a00", "a", "a", "a"}, {"a", "a00", "a0", "a000", "a0000"}},
        {{}, {"10", "1", "1", "100"}, {"10", "1", "100", "1000"}},
        {{}, {"x", "y", "x", "y", "x0"}, {"x", "y", "x0", "y0", "x00"}},
        {{}, {"a0b", "a0b", "a0"}, {"a0b", "a0b0", "a0"}},
        {{},
         {std::string("n\0", 2), std::string("n\0", 2)},
         {std::string("n\0", 2), std::string("n\0"
                                             "0",
                                             3)}},
        {{"b", "b00"}, {"b", "b", "b", "b0"}, {"b0", "b000", "b0000", "b00000"}},
    };
    for (const Case &c : cases)
    {
        Writer records;
        // A picture has nothing after the common part, so these records can simply be joined.
        for (u32 i = 0; i < c.read.size(); ++i)
            records.bytes += CommonPart(12, c.read[i], kHUDComponentPicture, std::to_string(i)).bytes;
        WriteFile(12, records, u32(c.read.size()));
        HUDTemplate *t = New("t");
        // These must exist before Load, which adds the file's records to them instead of replacing
        // them.
        for (const std::string &name : c.held)
            t->CreateComponent(String(name.c_str()), kHUDComponentPicture);
        ASSERT_TRUE(t->Load());
        EXPECT_EQ(t->GetComponentCount(), c.held.size() + c.read.size());
        EXPECT_EQ(NamesOnLoading(t, c.read), c.stored) << c.read.size() << " names, the first " << c.read[0];
    }

    // Many records of a few stems, with and without zeros of their own, in a scrambled order,
    // against the rule applied one character at a time.
    const char *stems[] = {"", "a", "b0c", "x"};
    std::vector<std::string> read;
    u32 seed = 12345;
    for (u32 i = 0; i < 600; ++i)
    {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. The first seed
        // becomes 3554416254; shifted by 16 it is 54236, which picks stem 0, and shifted by 20 it
        // is 3389, which gives four zeros: the first name is "0000".
        seed = seed * 1103515245u + 12345u;
        // Four stems with zero to four zeros give at most 20 different names for 600 records, so
        // long chains of taken names are certain.
        read.push_back(stems[(seed >> 16) % 4] + std::string((seed >> 20) % 5, '0'));
    }
    std::set<std::string> taken;
    std::vector<std::string> expected;
    // The loop works on a copy, because `read` is still needed as written to build the file.
    for (std::string name : read)
    {
        while (name.empty() || taken.count(name))
            name += '0';
        taken.insert(name);
        expected.push_back(name);
    }
    Writer records;
    for (u32 i = 0; i < read.size(); ++i)
        records.bytes += CommonPart(12, read[i], kHUDComponentPicture, std::to_string(i)).bytes;
    HUDTemplate *t = LoadFile(12, records, u32(read.size()));
    ASSERT_EQ(t->GetComponentCount(), read.size());
    EXPECT_EQ(NamesOnLoading(t, read), expected);
}

TEST_F(HUDTemplateTest, NamingRecordsWithoutMemoryEndsTheLoading)
{
    // Every allocation of the loading fails in turn: it ends each time, with at most the
    // records of the file; once no allocation fails, all five are read under their names.
    const std::vector<std::string> read = {"", "", "b", "b", "b0"};
    const std::vector<std::string> stored = {"0", "00", "b", "b0", "b00"};
    Writer records;
    for (u32 i = 0; i < read.size(); ++i)
        records.bytes += CommonPart(12, read[i], kHUDComponentPicture, std::to_string(i)).bytes;
    WriteFile(12, records, u32(read.size()));
    bool complete = false;
    // The loop stops at the first load that gives all the names. If 1000 rounds are not enough,
    // the check after it fails.
    for (u32 skip = 0; !complete && skip < 1000; ++skip)
    {
        // The template is made before the failure is armed, so that the failure falls in the
        // loading and not in Create.
        HUDTemplate *t = New("t");
        Memory::FailNextAllocations(1, skip);
        // The result is not checked, since a load cut short may fail; what matters is that it
        // returns and leaves a sound count.
        t->Load();
        // A load with fewer allocations than `skip` leaves the failure pending. It is cancelled
        // here so that it cannot hit the checks or the next template.
        Memory::FailNextAllocations(0);
        EXPECT_LE(t->GetComponentCount(), read.size()) << "allocation " << skip;
        complete = NamesOnLoading(t, read) == stored;
    }
    EXPECT_TRUE(complete);
}

TEST_F(HUDTemplateTest, ListsOfOlderVersionsKeepTheDefaults)
{
    // Version 5 lies before both changes to the list block, at 6 and 8, and version 9 after both.
    for (u8 version : {u8(5), u8(9)})
    {
        SCOPED_TRACE(int(version));
        Writer record = CommonPart(version, "list", kHUDComponentList);
        record.U8(1).F32(0.5f).F32(0.1f);
        if (version >= 8)
            record.F32(0.2f);
        record.U8(0).F32(0.01f).F32(0.02f).Str("").Str("sel").F32(0.1f);
        if (version >= 6)
        {
            record.Str("").Str("");
            // Each colour has its own repeated byte, from 0x01010101 up to 0x07070707, so a
            // shifted or swapped colour would be noticed.
            for (u32 i = 0; i < 7; ++i)
                record.U32(0x01010101u * (i + 1));
            for (u32 i = 0; i < 8; ++i)
                record.Str("");
        }
        HUDTemplate *t = LoadFile(version, record, 1);
        const HUDTemplateComponent *list = t->GetComponent(String("list"));
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->firstAction.GetBuffer(), "sel");
        // Neither version stores the bar width or the arrow height, so both must be 0.05.
        EXPECT_EQ(list->listBarWidth, 0.05f);
        EXPECT_EQ(list->listArrowHeight, 0.05f);
        EXPECT_EQ(list->listColors[0], version >= 6 ? 0x01010101u : 0x444444ccu);
        EXPECT_EQ(list->listColors[6], version >= 6 ? 0x07070707u : 0x555555ffu);
        EXPECT_EQ(list->listLineSpacing, version >= 8 ? 0.2f : 0.05f);
    }
}

TEST_F(HUDTemplateTest, MissingResourcesWarnAndTheTemplateStillLoads)
{
    Writer record = CommonPart(12, "l", kHUDComponentLabel);
    // The background image name is the last String of the common part before the UV values.
    Writer label;
    // This record is written out by hand because CommonPart cannot take an image name. It has to
    // follow the same version 12 order, field for field.
    label.Str("l").U8(kHUDComponentLabel).Str("").U32(1).U8(0);
    label.F32(0).F32(0).F32(1).F32(1).F32(0).F32(0).U8(255).U8(0).U8(0).U8(0).U8(0).F32(0.05f);
    label.U32(0).U32(0).U32(0).Str("nosuchimage").F32(0).F32(0).F32(1).F32(1).U8(1).U8(1);
    label.Str("").Str("").Str("").Str("");
    TextBlock(label, 12, "nosuchfont");
    Writer movie;
    movie.bytes = CommonPart(12, "m", kHUDComponentMovie).bytes;
    // Movies, render maps and pixel maps each add a single resource name to the common part.
    movie.Str("nosuchmovie");
    Writer map;
    map.bytes = CommonPart(12, "r", kHUDComponentRenderMap).bytes;
    map.Str("nosuchmap");
    Writer pixels;
    pixels.bytes = CommonPart(12, "p", kHUDComponentPixelMap).bytes;
    pixels.Str("nosuchpixels");
    label.bytes += movie.bytes + map.bytes + pixels.bytes;
    HUDTemplate *t = LoadFile(12, label, 4);
    EXPECT_EQ(t->GetComponentCount(), 4u);
    for (const char *line : {"Could not load texture : 'nosuchimage'", "Could not load font : 'nosuchfont'",
                             "Could not load movie : 'nosuchmovie'", "Could not load rendermap : 'nosuchmap'",
                             "Could not load pixelmap : 'nosuchpixels'"})
        EXPECT_TRUE(log.Logged(kLogLoadSave, line)) << line;
    ResourceReferenceList references;
    // None of the five names led to a resource, so there is nothing to list and the call returns
    // false.
    EXPECT_FALSE(t->ListReferencedResources(Resource::kAllTypes, references, false));
    EXPECT_EQ(references.count, 0u);
    (void)record;
}

TEST_F(HUDTemplateTest, CountsStopAtTheEndOfTheirChunkAndEmptyTextsAreDropped)
{
    Writer actions;
    // The chunk claims two actions. "a" announces three commands and keeps two, since the empty
    // one is dropped, and "x" is the text that follows an action's commands.
    actions.U16(2).Str("a").U16(3).Str("<2>").Str("").Str("<3>").Str("x");
    actions.Str("").U16(1).Str("<9>").Str("dropped");
    Writer timers;
    // The count says 60000 but one timer follows: its name, 40 milliseconds and an action name.
    // Reading must stop there and keep that timer.
    timers.U16(60000).Str("t").U32(40).Str("a");
    Writer none;
    // The component chunk holds nothing but its count. The loader must give up at the chunk's end
    // and still find the actions and timers behind it.
    HUDTemplate *t = LoadFile(12, none, 0xFFFFFFFFu, actions, timers);
    EXPECT_EQ(t->GetComponentCount(), 0u) << "a huge count in an empty chunk";
    ASSERT_EQ(t->GetActionCount(), 1u) << "an action without a name is dropped";
    EXPECT_EQ(t->GetAction(String("a"))->commands.count, 2u);
    EXPECT_EQ(t->GetTimerCount(), 1u);
    EXPECT_EQ(t->GetTimerAt(0)->tickMilliseconds, 40u);
}

TEST_F(HUDTemplateTest, SavingRefusesCountsTheFileCannotHold)
{
    HUDTemplate *t = New("big");
    HUDTemplateAction *action = t->CreateAction(String("a"));
    // The file stores the number of commands as a u16, which ends at 65535. One more would wrap to
    // 0, so Save has to refuse.
    for (u32 i = 0; i < 65536; ++i)
        action->commands.Add(String());
    EXPECT_FALSE(t->Save());
    EXPECT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(ReadData("Resources/HUD/big.hud"), "");
}

TEST_F(HUDTemplateTest, RemovingAComponentRemovesItsChildren)
{
    HUDTemplate *t = New("tree");
    t->CreateComponent(String("root"), kHUDComponentContainer);
    t->CreateComponent(String("child"), kHUDComponentContainer)->parentName = String("root");
    t->CreateComponent(String("grandchild"), kHUDComponentLabel)->parentName = String("child");
    t->CreateComponent(String("other"), kHUDComponentLabel);
    // Creating by hand refuses a taken or empty name with null, whereas loading a file renames
    // such records.
    EXPECT_EQ(t->CreateComponent(String("other"), kHUDComponentLabel), nullptr);
    EXPECT_EQ(t->CreateComponent(String(""), kHUDComponentLabel), nullptr);
    // Only "child" names "root" as its parent. "grandchild" has to go too, so the removal must
    // follow the parent names down through the levels.
    t->RemoveComponent(String("root"));
    ASSERT_EQ(t->GetComponentCount(), 1u);
    EXPECT_STREQ(t->GetComponentNameAt(0).GetBuffer(), "other");
}
} // namespace
