// The native callbacks of the hud package that give one component its resources by name: the
// setters of each resource with found, missing, empty and bad-handle cases, the scroll bar
// images and check icons of several names, the compared texts, list rows, movies, offscreen
// output, names relative to the running model, and the script twins beside them.
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD_Native.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "NativeHUDFixture.h"

// Gives components their fonts, images, maps, movies, texts and list rows through native setters,
// then checks both the answer and what the component holds afterwards. The fixture creates one
// resource of each type under a known name, and the setters find it again by that name, so a test
// can compare the component's pointer with the fixture's. The made list keeps the creating
// references for the whole test, and the tree is emptied before they are released. Later tests run
// the same setters from Lua, where the running model's folder matters, and beside their script
// twins.
class NativeHUDResourcesTest : public NativeHUDFixture
{
  protected:
    // The base fixture comes first, because Make needs its kernel to reach the resource factory.
    void SetUp() override
    {
        NativeHUDFixture::SetUp();
        icon = Make(kResourceTexture, "Icons/On");
        font = Make(kResourceFont, "Fonts/Main");
        pixelMap = Make(kResourcePixelMap, "Maps/Paint");
        renderMap = Make(kResourceRenderMap, "Maps/Mirror");
        // Only the movie is kept by its own type, since a test reads its reference count. The
        // others are merely compared by address.
        movie = static_cast<MOVMovie *>(Make(kResourceMovie, "Movies/Intro"));
    }
    void TearDown() override
    {
        // Components let go of their resources before the fixture releases its own references, and
        // the base fixture is taken down last, after the resources are gone.
        tree->Clear();
        for (Resource *resource : made)
            resource->Release();
        NativeHUDFixture::TearDown();
    }
    // Registers the resource in made, so a test may make further ones, as the folder test does,
    // without releasing them itself.
    Resource *Make(u32 type, const char *name)
    {
        Resource *resource = kernel->GetResourceFactory()->CreateResource(type, String(name));
        EXPECT_NE(resource, nullptr) << name;
        made.push_back(resource);
        return resource;
    }

    Resource *icon = nullptr, *font = nullptr, *pixelMap = nullptr, *renderMap = nullptr;
    MOVMovie *movie = nullptr;
    // One creating reference for each entry, given back in TearDown.
    std::vector<Resource *> made;
};

// Takes each setter through one sequence: set, missing name, bad handle, nil, set again, empty
// name. A missing name fails and keeps the old resource, while nil and the empty string both clear
// it and count as success.
TEST_F(NativeHUDResourcesTest, EachResourceIsSetByNameOrClearedAndAMissingOneChangesNothing)
{
    struct Case
    {
        NativeAPIIdentifier identifier;
        const char *name;
        // The getters return different resource types. A lambda without captures converts to this
        // plain function pointer and brings them to one type for the table.
        const Resource *(*field)(const HUDElement *);
        // The script form answers bOK; these answer it too, the others nothing.
        bool answers;
    };
    // Five font setters end in the same GetFont, so on one component the last of them wins. The
    // list item images and the maps have a field each, and their setters give no result.
    const Case cases[] = {
        {kNativeAPI_hud_setComponentBackgroundImage, "Icons/On",
         [](const HUDElement *c) -> const Resource * { return c->GetBackgroundImage(); }, true},
        {kNativeAPI_hud_setLabelFont, "Fonts/Main",
         [](const HUDElement *c) -> const Resource * { return c->GetFont(); }, true},
        {kNativeAPI_hud_setButtonFont, "Fonts/Main",
         [](const HUDElement *c) -> const Resource * { return c->GetFont(); }, true},
        {kNativeAPI_hud_setCheckFont, "Fonts/Main",
         [](const HUDElement *c) -> const Resource * { return c->GetFont(); }, true},
        {kNativeAPI_hud_setEditFont, "Fonts/Main",
         [](const HUDElement *c) -> const Resource * { return c->GetFont(); }, true},
        {kNativeAPI_hud_setListTextFont, "Fonts/Main",
         [](const HUDElement *c) -> const Resource * { return c->GetFont(); }, true},
        {kNativeAPI_hud_setListItemsBackgroundImage, "Icons/On",
         [](const HUDElement *c) -> const Resource * { return c->GetListItemsBackgroundImage(); }, false},
        {kNativeAPI_hud_setListItemsBackgroundImageSelected, "Icons/On",
         [](const HUDElement *c) -> const Resource * { return c->GetListItemsBackgroundImageSelected(); },
         false},
        {kNativeAPI_hud_setPixelMap, "Maps/Paint",
         [](const HUDElement *c) -> const Resource * { return c->GetPixelMap(); }, false},
        {kNativeAPI_hud_setRenderMap, "Maps/Mirror",
         [](const HUDElement *c) -> const Resource * { return c->GetRenderMap(); }, false},
    };
    for (const Case &c : cases)
    {
        // Any kind takes them: a Button here.
        HUDElement *button = New(kHUDComponentButton);
        // The handle can be used throughout the sequence because no Lua run comes in between.
        const QelX::AIVariable h = On(button);
        // A setter without a result gives an empty text from Call, so "" is expected there for
        // success and failure alike, and only the field tells them apart.
        const std::string yes = c.answers ? "b1" : "", no = c.answers ? "b0" : "";
        const std::string what = Slot(c.identifier);
        EXPECT_EQ(Call(c.identifier, {h, NativeText(c.name)}), yes) << what;
        // Kept to compare with the field after the failed call. The name check below shows it is
        // the resource that was asked for.
        const Resource *found = c.field(button);
        ASSERT_NE(found, nullptr) << what;
        EXPECT_STREQ(found->GetName().GetBuffer(), c.name) << what;
        EXPECT_EQ(Call(c.identifier, {h, NativeText("Missing/Thing")}), no) << what;
        EXPECT_EQ(c.field(button), found) << what << ": a missing resource keeps the old one";
        // A bad handle fails even with a name that exists.
        EXPECT_EQ(Call(c.identifier, {Bad(), NativeText(c.name)}), no) << what;
        EXPECT_EQ(Call(c.identifier, {h, NativeNil()}), yes) << what << ": no name clears";
        EXPECT_EQ(c.field(button), nullptr) << what;
        // Set again, as the nil call has emptied the field and the empty name would otherwise have
        // nothing to clear.
        EXPECT_EQ(Call(c.identifier, {h, NativeText(c.name)}), yes) << what;
        EXPECT_EQ(Call(c.identifier, {h, NativeText("")}), yes) << what;
        EXPECT_EQ(c.field(button), nullptr) << what;
        tree->DestroyComponent(button);
    }

    // The slider's thumb alone tests the kind; the label icon has no slot.
    HUDElement *button = New(kHUDComponentButton), *slider = New(kHUDComponentSlider);
    // The same field, GetIconImage, serves as slider thumb here and as label icon below, but the
    // thumb setter refuses a Button while the label icon setter accepts it.
    EXPECT_EQ(Call(kNativeAPI_hud_setSliderThumbImage, {On(button), NativeText("Icons/On")}), "b0");
    EXPECT_EQ(button->GetIconImage(), nullptr);
    EXPECT_EQ(Call(kNativeAPI_hud_setSliderThumbImage, {On(slider), NativeText("Icons/On")}), "b1");
    EXPECT_EQ(slider->GetIconImage(), icon);
    // A missing thumb fails without losing the one set just before.
    EXPECT_EQ(Call(kNativeAPI_hud_setSliderThumbImage, {On(slider), NativeText("Icons/Missing")}), "b0");
    EXPECT_EQ(slider->GetIconImage(), icon);
    QelX::AIVariable results[1];
    const QelX::AIVariable labelIcon[] = {On(button), NativeText("Icons/On")};
    // Called by function, as there is no slot to go through Call. The return value is the number
    // of results written, here one boolean.
    ASSERT_EQ(HUDNative::HUDSetLabelIcon(2, labelIcon, results), 1);
    EXPECT_EQ(NativeDescribe(results[0]), "b1");
    EXPECT_EQ(button->GetIconImage(), icon);
    // The button still holds the icon from the call above, so the empty name has something to
    // clear, and clearing answers true.
    const QelX::AIVariable clearIcon[] = {On(button), NativeText("")};
    HUDNative::HUDSetLabelIcon(2, clearIcon, results);
    EXPECT_EQ(NativeDescribe(results[0]), "b1");
    EXPECT_EQ(button->GetIconImage(), nullptr);
    const QelX::AIVariable badIcon[] = {Bad(), NativeText("Icons/On")};
    HUDNative::HUDSetLabelIcon(2, badIcon, results);
    EXPECT_EQ(NativeDescribe(results[0]), "b0");
}

// One call sets several slots, and each name is handled on its own: found sets, empty clears,
// missing keeps. The scroll bar setters answer true if at least one name was found or was empty.
TEST_F(NativeHUDResourcesTest, SeveralImagesAtOnceAndTheCheckIcons)
{
    HUDElement *list = New(kHUDComponentList);
    const QelX::AIVariable h = On(list);
    // Rows run in order on one list. In the third row both names are missing, so the answer is
    // false and the "ii" of the second row stays. In the last row the empty name alone makes the
    // answer true, while the two missing names keep the icons of the row before: "-ii".
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<const char *> names;
        const char *answer;
        // The scroll bar image slots of the names afterwards: 'i' the icon, '-' none.
        u32 firstSlot;
        // Arrows use slots 0 and 1, backgrounds 2 to 4 and foregrounds 5 to 7, so the groups do
        // not overwrite one another.
        const char *slots;
    } cases[] = {
        {kNativeAPI_hud_setListScrollBarArrowImages, {"Icons/Missing", ""}, "b1", 0, "--"},
        {kNativeAPI_hud_setListScrollBarArrowImages, {"Icons/On", "Icons/On"}, "b1", 0, "ii"},
        {kNativeAPI_hud_setListScrollBarArrowImages, {"Icons/Missing", "Icons/Gone"}, "b0", 0, "ii"},
        {kNativeAPI_hud_setListScrollBarBackgroundImages, {"Icons/On", "", "Icons/Missing"}, "b1", 2, "i--"},
        {kNativeAPI_hud_setListScrollBarForegroundImages,
         {"Icons/Missing", "Icons/On", "Icons/On"},
         "b1",
         5,
         "-ii"},
        {kNativeAPI_hud_setListScrollBarForegroundImages,
         {"", "Icons/Missing", "Icons/Gone"},
         "b1",
         5,
         "-ii"},
    };
    for (const auto &c : cases)
    {
        // The list's handle is the first argument, and the names follow in slot order.
        std::vector<QelX::AIVariable> arguments = {h};
        for (const char *name : c.names)
            arguments.push_back(NativeText(name));
        EXPECT_EQ(Call(c.identifier, arguments), c.answer) << c.names[0];
        // Draws the slots as text, so that a failure shows at once which of them is wrong.
        std::string slots;
        for (u32 i = 0; i < c.names.size(); ++i)
            slots += list->GetListScrollBarImage(c.firstSlot + i) == icon ? 'i' : '-';
        EXPECT_EQ(slots, c.slots) << c.names[0];
    }
    // Empty names would succeed on a real list, so this false comes from the handle alone.
    EXPECT_EQ(Call(kNativeAPI_hud_setListScrollBarArrowImages, {Bad(), NativeText(""), NativeText("")}),
              "b0");

    // Check icons: clearing does not count as success.
    HUDElement *check = New(kHUDComponentCheck);
    const QelX::AIVariable c = On(check);
    // One found name is enough for true. The missing second name leaves the unchecked icon as it
    // was, which is still none.
    EXPECT_EQ(Call(kNativeAPI_hud_setCheckIcons, {c, NativeText("Icons/On"), NativeText("Icons/Missing")}),
              "b1");
    EXPECT_EQ(check->GetIconImage(), icon);
    EXPECT_EQ(check->GetUncheckedIcon(), nullptr);
    // The missing first name now keeps the icon from the call before, so after this call both
    // icons are set.
    EXPECT_EQ(Call(kNativeAPI_hud_setCheckIcons, {c, NativeText("Icons/Missing"), NativeText("Icons/On")}),
              "b1");
    EXPECT_EQ(check->GetIconImage(), icon);
    EXPECT_EQ(check->GetUncheckedIcon(), icon);
    // Both icons are cleared although the answer is false, so a caller cannot take false to mean
    // that nothing changed.
    EXPECT_EQ(Call(kNativeAPI_hud_setCheckIcons, {c, NativeText(""), NativeText("")}), "b0");
    EXPECT_EQ(check->GetIconImage(), nullptr);
    EXPECT_EQ(check->GetUncheckedIcon(), nullptr);
}

// Setting a text makes the cached layout invalid, so the setters first compare the new text with
// the stored one and leave the cache alone if they are equal.
TEST_F(NativeHUDResourcesTest, TextsAreComparedBeforeTheyAreStored)
{
    // A cache of the test's own, hung on each label in turn, whose valid flag shows whether a
    // setter really stored something.
    HUDTextLayoutCache cache = {1};
    for (const NativeAPIIdentifier identifier :
         {kNativeAPI_hud_setLabelText, kNativeAPI_hud_setButtonText, kNativeAPI_hud_setCheckText})
    {
        // A Label serves for the button and check setters too, as neither tests the kind.
        HUDElement *label = New(kHUDComponentLabel);
        label->SetText(String("Hello"));
        label->textLayoutCache = &cache;
        // Set again in each round, because the round before ended with the flag at 0.
        cache.valid = 1;
        Call(identifier, {On(label), NativeText("Hello")});
        EXPECT_EQ(cache.valid, 1u) << Slot(identifier) << ": the same text keeps the layout";
        // A number is taken as its text, and as "2.5" differs from "Hello" the layout is dropped.
        Call(identifier, {On(label), NativeNumber(2.5f)});
        EXPECT_STREQ(label->GetText().GetBuffer(), "2.5");
        EXPECT_EQ(cache.valid, 0u) << Slot(identifier);
        Call(identifier, {On(label), NativeNil()});
        EXPECT_STREQ(label->GetText().GetBuffer(), "");
        // The cache is a local variable, while the label stays in the tree until TearDown, so the
        // label must not keep a pointer to it.
        label->textLayoutCache = nullptr;
    }
    HUDElement *edit = New(kHUDComponentEdit);
    // Set before the text, as the cut is made when the text is stored: seven letters become the
    // first four.
    edit->maxTextLength = 4;
    Call(kNativeAPI_hud_setEditText, {On(edit), NativeText("abcdefg")});
    EXPECT_STREQ(edit->GetText().GetBuffer(), "abcd") << "cut to the edit's length";
    // There is no result to check here: the call with a bad handle only has to return.
    Call(kNativeAPI_hud_setLabelText, {Bad(), NativeText("x")});
}

// The two rows added first are used by all later steps, so valid row numbers are 0 and 1 and the
// count must stay at 2.
TEST_F(NativeHUDResourcesTest, ListRowsTakeTextsAndIcons)
{
    HUDElement *list = New(kHUDComponentList);
    const QelX::AIVariable h = On(list);
    // The answer is the index of the new row, counted from 0.
    EXPECT_EQ(Call(kNativeAPI_hud_addListItem, {h, NativeText("first")}), "n0");
    EXPECT_EQ(Call(kNativeAPI_hud_addListItem, {h, NativeNumber(7)}), "n1");
    EXPECT_EQ(Call(kNativeAPI_hud_addListItem, {Bad(), NativeText("x")}), "nil");
    ASSERT_EQ(list->GetListItemCount(), 2u);
    EXPECT_STREQ(list->GetListItemAt(1).texts.items[0].GetBuffer(), "7");

    // Row 2 equals the count, the first number past the end. The call neither adds a row nor
    // changes one.
    Call(kNativeAPI_hud_setListItemTextAt, {h, NativeNumber(2), NativeNumber(0), NativeText("past")});
    EXPECT_EQ(list->GetListItemCount(), 2u) << "a row equal to the count does nothing";
    // Columns, unlike rows, are added as needed: writing column 2 gives the row three texts, and
    // the skipped column 1 becomes an empty one.
    Call(kNativeAPI_hud_setListItemTextAt, {h, NativeNumber(1), NativeNumber(2), NativeText("c")});
    ASSERT_EQ(list->GetListItemAt(1).texts.count, 3u) << "the row grows its columns";
    EXPECT_STREQ(list->GetListItemAt(1).texts.items[2].GetBuffer(), "c");
    EXPECT_STREQ(list->GetListItemAt(1).texts.items[1].GetBuffer(), "");

    // A row may hold fewer icons than the column asked for, so that case is read as no icon
    // instead of indexing past the array.
    auto iconAt = [list](u32 row, u32 column) -> const GFXTexture *
    {
        const HUDListItem &item = list->GetListItemAt(row);
        return column < item.icons.count ? item.icons.items[column] : nullptr;
    };
    // Column 1 is written with column 0 never set, so the icons grow in the same way as the texts.
    Call(kNativeAPI_hud_setListItemIconAt, {h, NativeNumber(0), NativeNumber(1), NativeText("Icons/On")});
    EXPECT_EQ(iconAt(0, 1), icon);
    Call(kNativeAPI_hud_setListItemIconAt,
         {h, NativeNumber(0), NativeNumber(1), NativeText("Icons/Missing")});
    EXPECT_EQ(iconAt(0, 1), icon) << "a missing icon changes nothing";
    Call(kNativeAPI_hud_setListItemIconAt, {h, NativeNumber(2), NativeNumber(0), NativeText("Icons/On")});
    EXPECT_EQ(list->GetListItemCount(), 2u);
    // The empty name clears the icon, in contrast to the missing name above, which kept it.
    Call(kNativeAPI_hud_setListItemIconAt, {h, NativeNumber(0), NativeNumber(1), NativeText("")});
    EXPECT_EQ(iconAt(0, 1), nullptr);
}

// Movie setters drop the old movie before they look for the new one, so a failed call leaves the
// component without a movie, unlike the image and font setters.
TEST_F(NativeHUDResourcesTest, MoviesAndTheOffscreenOutput)
{
    HUDElement *player = New(kHUDComponentMovie);
    const QelX::AIVariable h = On(player);
    // Put in directly, so that the empty name below has a movie to clear.
    player->SetMovie(movie);
    EXPECT_EQ(Call(kNativeAPI_hud_setMovieClip, {h, NativeText("")}), "b1");
    EXPECT_EQ(player->GetMovie(), nullptr);
    EXPECT_EQ(Call(kNativeAPI_hud_setMovieClip, {h, NativeText("Movies/Intro")}), "b1");
    EXPECT_EQ(player->GetMovie(), movie);
    EXPECT_EQ(Call(kNativeAPI_hud_setMovieClip, {h, NativeText("Movies/Missing")}), "b0");
    EXPECT_EQ(player->GetMovie(), nullptr) << "cleared first";
    // The failed call has removed the movie. It is put back so that the next call can show that an
    // empty path clears it too, although it answers false.
    player->SetMovie(movie);
    EXPECT_EQ(Call(kNativeAPI_hud_setMovieExternalClip, {h, NativeText("")}), "b0")
        << "an empty path opens nothing";
    EXPECT_EQ(player->GetMovie(), nullptr);
    EXPECT_EQ(Call(kNativeAPI_hud_setMovieClip, {Bad(), NativeText("Movies/Intro")}), "b0");
    // The player holds no movie at this point, so the one reference left is the fixture's. A
    // higher count would mean that a setter had kept one.
    EXPECT_EQ(movie->GetRefCount(), 1u) << "no reference left behind";

    // Output to a render map is refused for a component inside another, so the child gets false
    // and the container, which has no parent, gets true.
    HUDElement *box = New(kHUDComponentContainer), *child = New(kHUDComponentLabel);
    box->AddChild(child);
    EXPECT_EQ(Call(kNativeAPI_hud_setComponentOffscreenOutput, {On(child), NativeText("Maps/Mirror")}), "b0");
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u);
    const QelX::AIVariable b = On(box);
    // The same empty name is tried twice: it answers false while the container has no output, and
    // true once there is one to take away.
    EXPECT_EQ(Call(kNativeAPI_hud_setComponentOffscreenOutput, {b, NativeText("")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_hud_setComponentOffscreenOutput, {b, NativeText("Maps/Mirror")}), "b1");
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 1u);
    EXPECT_EQ(Call(kNativeAPI_hud_setComponentOffscreenOutput, {b, NativeText("")}), "b1")
        << "back on screen";
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u);
}

// Resources are looked up in the running model's folder; movies by their bare name.
TEST_F(NativeHUDResourcesTest, NamesAreRelativeToTheRunningModelButMovies)
{
    // The same bare name now exists twice, as Icons/On and Menus/Icons/On, so the pointer found
    // shows whether the folder was put in front.
    Resource *menuIcon = Make(kResourceTexture, "Menus/Icons/On");
    userInstance->model->folder.Add(String("Menus"));
    New(kHUDComponentMovie, "M");
    // The two calls are made from a script, so that there is a running model whose folder can
    // count.
    const std::vector<std::string> traced =
        Lua("trace ( qeltest.call ( " + Slot(kNativeAPI_hud_setComponentBackgroundImage) +
                ", M, 'Icons/On' ), qeltest.call ( " + Slot(kNativeAPI_hud_setMovieClip) +
                ", M, 'Movies/Intro' ) )",
            {"M"});
    // The folder is emptied before any check, so the names looked up afterwards are plain again.
    userInstance->model->folder.Clear(true);
    EXPECT_EQ(traced, std::vector<std::string>{"true true"});
    HUDElement *m = tree->GetComponent("M");
    // Compared with the resource under Menus: the fixture's own icon here would mean that the
    // folder was ignored.
    EXPECT_EQ(m->GetBackgroundImage(), menuIcon);
    // No Menus/Movies/Intro was made, so a lookup through the folder would have found nothing.
    EXPECT_EQ(m->GetMovie(), movie);
}

TEST_F(NativeHUDResourcesTest, TwinsGiveTheSameResults)
{
    New(kHUDComponentLabel, "L");
    New(kHUDComponentSlider, "S");
    New(kHUDComponentList, "T");
    // The argument text includes the component, so the rows can cover nil and wrong kinds as well
    // as names that are found, missing or empty. Clearing both check icons is among them, where
    // both forms must answer false.
    ExpectTwinResults(
        {
            {"setLabelFont", kNativeAPI_hud_setLabelFont, "L, 'Fonts/Main'"},
            {"setEditFont", kNativeAPI_hud_setEditFont, "L, 'Fonts/Missing'"},
            {"setComponentBackgroundImage", kNativeAPI_hud_setComponentBackgroundImage, "nil, 'Icons/On'"},
            {"setSliderThumbImage", kNativeAPI_hud_setSliderThumbImage, "L, 'Icons/On'"},
            {"setSliderThumbImage", kNativeAPI_hud_setSliderThumbImage, "S, 'Icons/On'"},
            {"setCheckIcons", kNativeAPI_hud_setCheckIcons, "L, '', ''"},
            {"setCheckIcons", kNativeAPI_hud_setCheckIcons, "L, 'Icons/On', 'x'"},
            {"setListScrollBarArrowImages", kNativeAPI_hud_setListScrollBarArrowImages, "T, 'x', 'y'"},
            {"setListScrollBarBackgroundImages", kNativeAPI_hud_setListScrollBarBackgroundImages,
             "T, 'x', '', 'y'"},
            {"setMovieClip", kNativeAPI_hud_setMovieClip, "L, 'Movies/Missing'"},
            {"setMovieClip", kNativeAPI_hud_setMovieClip, "L, ''"},
            {"setMovieExternalClip", kNativeAPI_hud_setMovieExternalClip, "L, ''"},
            {"setComponentOffscreenOutput", kNativeAPI_hud_setComponentOffscreenOutput, "L, ''"},
            {"addListItem", kNativeAPI_hud_addListItem, "nil, 'x'"},
        },
        {"L", "S", "T"});
    // Setters whose results differ (the native ones answer nothing) leave the same state.
    const struct
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *arguments;
    } setters[] = {
        {"setListItemTextAt", kNativeAPI_hud_setListItemTextAt, "0, 3, 'cell'"},
        {"setListItemIconAt", kNativeAPI_hud_setListItemIconAt, "0, 1, 'Icons/On'"},
        {"setListItemsBackgroundImage", kNativeAPI_hud_setListItemsBackgroundImage, "'Icons/On'"},
        {"setPixelMap", kNativeAPI_hud_setPixelMap, "'Maps/Paint'"},
        {"setLabelText", kNativeAPI_hud_setLabelText, "'some text'"},
        {"setEditText", kNativeAPI_hud_setEditText, "12"},
    };
    // With no results to compare, the native form works on N and the script form on R, and the two
    // components are compared afterwards.
    for (const auto &s : setters)
    {
        // Both are lists, because the item setters need rows; the text and map setters take a list
        // as well.
        HUDElement *native = New(kHUDComponentList, "N"), *script = New(kHUDComponentList, "R");
        // Each gets one row, since the item setters address row 0 and do nothing for a row that
        // does not exist.
        native->AddListItem(String("row"), nullptr);
        script->AddListItem(String("row"), nullptr);
        Lua("qeltest.call ( " + Slot(s.identifier) + ", N, " + s.arguments + " )\nhud." + s.function +
                " ( R, " + s.arguments + " )",
            {"N", "R"});
        // Taken after the script has run, as the setters may have grown the row's texts and icons.
        const HUDListItem &n = native->GetListItemAt(0), &r = script->GetListItemAt(0);
        EXPECT_EQ(n.texts.count, r.texts.count) << s.function;
        EXPECT_EQ(n.icons.count, r.icons.count) << s.function;
        // Bounded by both counts, so that a difference reported above does not lead to reading
        // past the shorter array.
        for (u32 i = 0; i < n.icons.count && i < r.icons.count; ++i)
            EXPECT_EQ(n.icons.items[i], r.icons.items[i]) << s.function;
        // Text, list image and pixel map are compared after every setter, which also catches a
        // write to the wrong field.
        EXPECT_STREQ(native->GetText().GetBuffer(), script->GetText().GetBuffer()) << s.function;
        EXPECT_EQ(native->GetListItemsBackgroundImage(), script->GetListItemsBackgroundImage()) << s.function;
        EXPECT_EQ(native->GetPixelMap(), script->GetPixelMap()) << s.function;
        // Destroyed at the end of each round, as the next one makes new components under the names
        // N and R.
        tree->DestroyComponent(native);
        tree->DestroyComponent(script);
    }
}
