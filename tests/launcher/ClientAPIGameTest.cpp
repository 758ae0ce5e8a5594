// The flat client interface over a running game: host events and their native handlers,
// queued actions, text entry into the focused Edit, pixel maps found among the loaded
// resources, and the reserved entry points.
#include "ClientAPI.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientFixtures.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace
{
// What OnHit was handed, as text: strings as they are, numbers cut to whole ones, so 3.0f is kept
// as "3". It stands at namespace scope because the handler is a plain function and can capture
// nothing; SetUp empties it so that no values carry over from an earlier test.
std::vector<std::string> seen;
void *seenUser = nullptr;

// Appends to seen without clearing it, so a second delivery would show up as extra entries. A
// value that is neither a string nor a number adds nothing.
void OnHit(u8 count, QelX::AIVariable *args, void *user)
{
    seenUser = user;
    for (u32 i = 0; i < count; ++i)
    {
        if (args[i].type == QelX::AIVariable::kTypeString)
            seen.push_back(args[i].stringValue);
        else if (args[i].type == QelX::AIVariable::kTypeNumber)
            seen.push_back(std::to_string(int(args[i].numberValue)));
    }
}

// The trailing comma lets the entry list expand straight into an array initializer, one function
// name for each number it passes.
#define QEL_RESERVED_ADDRESS(n) Client_Reserved##n,
void (*const kReserved[])(...) = {QEL_CLIENT_RESERVED_ENTRIES(QEL_RESERVED_ADDRESS)};
#undef QEL_RESERVED_ADDRESS

// A player started in a private working directory and HOME on a pack holding one game,
// written by the engine's own game and pack writers, and run until the game plays.
struct ClientAPIGameTest : ClientHomeFixture
{
    // Works in two stages under one client: a game is saved to disk and packed, then the client is
    // started on that pack. A failed ASSERT leaves SetUp at once, so the members set at the end
    // may still be null when TearDown runs.
    void SetUp() override
    {
        ClientHomeFixture::SetUp();
        seen.clear();
        seenUser = nullptr;

        // The game file is written into the data directory (HOME), then only the pack holds it.
        ASSERT_TRUE(Client_Create(""));
        // The save below puts its file at Games/Demo.gam under home, so the folder is made first.
        mkdir((home + "/Games").c_str(), 0755);
        // Content reaches no file while no game runs: the writer writes it as a game's own.
        FileContext::Get().SetContentRoot(String(home.c_str()));
        Game *written = Game::Create();
        written->name = "Demo";
        const bool saved = written->Save();
        written->Release();
        // The root is put back before the result of the save is checked: a failing ASSERT returns
        // here and would otherwise leave it set for later tests.
        FileContext::Get().SetContentRoot(String());
        ASSERT_TRUE(saved);
        // Read into memory before the file is deleted; from here on these bytes go into the pack
        // as its one entry.
        const std::string gameFile = TestTempDir::ReadFile(home + "/Games/Demo.gam");
        unlink((home + "/Games/Demo.gam").c_str());
        // rmdir removes empty directories only, hence the unlink first.
        rmdir((home + "/Games").c_str());

        PakFile pack;
        pack.SetPath(String("built"));
        Buffer bytes;
        bytes.Append(static_cast<u32>(gameFile.size()), gameFile.data());
        pack.AddSourceData(String("Games/Demo.gam"), bytes, false);
        String folder(work.c_str());
        // The pack's path "built" and the folder work together give work/built.qmk, the file
        // Client_Start is pointed at below.
        ASSERT_TRUE(pack.Build(String(), folder, false, true));

        Client_SetViewport(nullptr, 0, 0, 0, 0);
        Client_SetFullScreen(true);
        Client_SetMode(1);
        Client_Start(nullptr, ("file://" + work + "/built.qmk").c_str(), nullptr);
        // The first frame restarts the engine; the pack loads in one of the next.
        engine = Client_GetEngine();
        // Stops at the first frame that has a game. The bound of three turns a pack that does not
        // load into a failed ASSERT instead of an endless loop.
        for (int frame = 0; frame < 3 && !engine->GetGame(); ++frame)
            Client_RunOneFrame();
        game = engine->GetGame();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->GetCurrentPlayer(), nullptr);
        tree = game->GetCurrentPlayer()->GetHUDTree();
        ASSERT_NE(tree, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so tree can be null. The
        // focus is dropped while the client that owns the tree is still up.
        if (tree)
            tree->SetFocus(nullptr);
        ClientHomeFixture::TearDown();
    }

    // These three are borrowed from the running client and are not released by the fixture.
    ClientEngine *engine = nullptr;
    Game *game = nullptr;
    HUDTree *tree = nullptr;
};
} // namespace

// A plain TEST without the fixture, so no client has been created when the calls are made.
TEST(ClientAPIHostCalls, WithoutAnEngineEveryCallIsNeutral)
{
    QelX::AIVariable arg = {};
    arg.SetNumberValue(1.0f);
    EXPECT_EQ(Client_PostUserEvent("M", "onX", 1, &arg), 0);
    EXPECT_FALSE(Client_AddMessageHandler("M", "onX", OnHit, nullptr));
    Client_RemoveMessageHandler("M", "onX");
    EXPECT_EQ(Client_QueueAction("A", 0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(Client_DeliverQueuedMessages());
    EXPECT_STREQ(Client_GetFocusedEditText(), "");
    Client_ReleaseEditFocus();
    Client_SetFocusedEditText("text");
    EXPECT_FALSE(Client_WantsVirtualKeyboard());
    // The reserved entry points take whatever they are given and do nothing.
    EXPECT_EQ(sizeof(kReserved) / sizeof(kReserved[0]), 41u);
    // Mixed argument types go through the variadic signature; the test passes if the calls return
    // and no engine appears.
    for (auto entry : kReserved)
        entry(1, "two", 3.0, nullptr);
    EXPECT_EQ(Client_GetEngine(), nullptr);
}

TEST_F(ClientAPIGameTest, PostedEventsReachTheirNativeHandlerWhenDelivered)
{
    // Its address alone matters, as a token to recognise in seenUser; the value is not read.
    int user = 0;
    EXPECT_TRUE(Client_AddMessageHandler("Ship", "onHit", OnHit, &user));
    // A second handler for the same model and event is turned down and the first one stays: the
    // delivery below still reports &user, not the null given here.
    EXPECT_FALSE(Client_AddMessageHandler("Ship", "onHit", OnHit, nullptr));
    QelX::AIVariable args[2] = {};
    args[0].SetNumberValue(3.0f);
    args[1].SetStringValue("x");
    EXPECT_EQ(Client_PostUserEvent("Ship", "onHit", 2, args), 1);
    EXPECT_EQ(Client_PostUserEvent(nullptr, "onHit", 2, args), 0);
    EXPECT_TRUE(seen.empty()) << "nothing is delivered before the hand-over";

    EXPECT_TRUE(Client_DeliverQueuedMessages());
    EXPECT_EQ(seenUser, &user);
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "x"}));
    EXPECT_EQ(GameContext::Get().GetCurrentGame(), nullptr);

    Client_RemoveMessageHandler("Ship", "onHit");
    seen.clear();
    EXPECT_EQ(Client_PostUserEvent("Ship", "onHit", 2, args), 1);
    // Delivery answers true even though the event no longer has a native handler to run.
    EXPECT_TRUE(Client_DeliverQueuedMessages());
    EXPECT_TRUE(seen.empty());

    EXPECT_EQ(Client_QueueAction("Fire", 2, "a", "b", nullptr, nullptr), 1);
    EXPECT_EQ(Client_QueueAction("", 0, nullptr, nullptr, nullptr, nullptr), 0);
    // Still one: the action with the empty name was not queued.
    ASSERT_EQ(engine->GetGameManager()->GetQueuedActionCount(), 1u);
    EXPECT_STREQ(engine->GetGameManager()->GetQueuedAction(0).args[1].GetBuffer(), "b");
}

// The name takes one of the slots counted by the byte, whose largest value is 255. So 254 values
// and the name make 255 and fit, while 255 values make 256 and do not.
TEST_F(ClientAPIGameTest, AnEventOfMoreValuesThanItsCountByteHoldsIsRefused)
{
    std::vector<QelX::AIVariable> args(256);
    for (QelX::AIVariable &arg : args)
        arg.SetNumberValue(1.0f);
    EXPECT_EQ(Client_PostUserEvent("Ship", "onMany", 256, args.data()), 0);
    EXPECT_EQ(Client_PostUserEvent("Ship", "onMany", 255, args.data()), 0) << "255 values and the name";
    // Checked before the accepted post, so that zero proves the two refused events left nothing
    // behind in the queue.
    EXPECT_EQ(engine->GetGameManager()->GetPostedEventBytes(), 0u);
    EXPECT_EQ(Client_PostUserEvent("Ship", "onMany", 254, args.data()), 1);
}

TEST_F(ClientAPIGameTest, AQueuedActionStartsOnTheNextFrame)
{
    HUDAction *fire = tree->CreateAction("Fire");
    ASSERT_NE(fire, nullptr);
    // Arguments travel as text and are typed when the action starts: the quoted "go" arrives as a
    // string without its quotes, the bare 2.5 as a number.
    EXPECT_EQ(Client_QueueAction("Fire", 2, "\"go\"", "2.5", nullptr, nullptr), 1);
    EXPECT_FALSE(fire->IsRunning());
    // A start resets the action's timer; without commands it also ends in that frame.
    fire->timer = 5.0f;
    Client_RunOneFrame();
    EXPECT_EQ(fire->timer, 0.0f) << "started";
    // The arguments can still be read after the action has ended, which is what lets the test look
    // at them once the frame is over.
    ASSERT_EQ(fire->GetCallArgumentCount(), 2);
    EXPECT_STREQ(reinterpret_cast<const char *>(fire->GetCallArgument(0).value.GetData()), "go");
    EXPECT_EQ(fire->GetCallArgument(1).type, kHUDArgumentNumber);
    EXPECT_EQ(engine->GetGameManager()->GetQueuedActionCount(), 0u);
}

TEST_F(ClientAPIGameTest, TextEntryGoesToTheFocusedEdit)
{
    HUDElement *labelComponent = tree->CreateComponent(kHUDComponentLabel, nullptr);
    HUDElement *editComponent = tree->CreateComponent(kHUDComponentEdit, nullptr);
    ASSERT_NE(labelComponent, nullptr);
    ASSERT_NE(editComponent, nullptr);
    HUDElement &label = *labelComponent, &edit = *editComponent;
    // A label the focus can reach, to show that only an Edit takes text.
    label.flags |= kHUDFlagActive | kHUDFlagFocusable;
    // Five characters, so that "hello world" is cut to "hello" and the cursor ends at 5, behind
    // the last one.
    edit.SetEditMaxLength(5);

    // Only an Edit takes text.
    tree->SetFocus(&label);
    Client_SetFocusedEditText("ignored");
    EXPECT_STREQ(Client_GetFocusedEditText(), "");
    EXPECT_TRUE(label.GetText().IsEmpty());
    EXPECT_FALSE(Client_WantsVirtualKeyboard());
    // Releasing acts on a focused Edit; with the label focused it leaves the focus where it was.
    Client_ReleaseEditFocus();
    EXPECT_EQ(tree->GetFocus(), &label);

    tree->SetFocus(&edit);
    // An empty Edit answers the same "" as no Edit at all, so it takes the text set next to tell
    // the two apart.
    EXPECT_STREQ(Client_GetFocusedEditText(), "");
    Client_SetFocusedEditText("hello world");
    EXPECT_STREQ(Client_GetFocusedEditText(), "hello") << "cut to the maximum length";
    EXPECT_EQ(edit.GetEditCursor(), 5u);

    // The virtual keyboard is wanted only when the game asks for it.
    EXPECT_FALSE(Client_WantsVirtualKeyboard());
    game->SetOption(kOptionAutomaticVirtualKeyboard, 1, false);
    EXPECT_TRUE(Client_WantsVirtualKeyboard());

    Client_ReleaseEditFocus();
    EXPECT_EQ(tree->GetFocus(), nullptr);
    // The option is still on here; the answer turns false because no Edit has the focus any more.
    EXPECT_FALSE(Client_WantsVirtualKeyboard());
}

TEST_F(ClientAPIGameTest, PixelMapsAreFoundAmongLoadedResourcesOnly)
{
    // Looking up a name that is not loaded answers null and does not create the resource.
    EXPECT_EQ(Client_FindPixelMap("Canvas"), nullptr);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *created = factory->CreateResource(kResourcePixelMap, String("Canvas"));
    ASSERT_NE(created, nullptr);
    GFXPixelMap *found = Client_FindPixelMap("Canvas");
    ASSERT_EQ(found, created);
    // One reference from CreateResource and one added by the lookup; the two releases at the end
    // give back one each.
    EXPECT_EQ(found->GetRefCount(), 2u) << "the caller's reference";
    EXPECT_EQ(Client_FindPixelMap("Other"), nullptr);
    EXPECT_EQ(Client_FindPixelMap(nullptr), nullptr);
    found->Release();
    created->Release();
}

TEST_F(ClientAPIGameTest, PixelMapAccessStaysInsideTheMap)
{
    GFXPixelMap *map = static_cast<GFXPixelMap *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourcePixelMap));
    // Two by two, so valid coordinates are 0 and 1 in both directions.
    ASSERT_TRUE(map->Resize(2, 2));
    EXPECT_TRUE(Client_LockPixelMap(map));
    EXPECT_FALSE(Client_LockPixelMap(nullptr));
    Client_SetPixelMapPixel(map, 1, 1, 10, 20, 30, 40);
    Client_SetPixelMapPixel(map, 2, 0, 1, 1, 1, 1);
    u8 r = 0, g = 0, b = 0, a = 0;
    Client_GetPixelMapPixel(map, 1, 1, &r, &g, &b, &a);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(a, 40);
    // A marker that differs from the 10 stored at (1, 1), so a read that wrongly delivered a pixel
    // would overwrite it.
    r = 99;
    Client_GetPixelMapPixel(map, 2, 1, &r, &g, &b, &a);
    Client_GetPixelMapPixel(map, 0, 7, &r, &g, &b, &a);
    EXPECT_EQ(r, 99) << "reads outside the map read nothing";
    Client_GetPixelMapPixel(nullptr, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(Client_GetPixelMapWidth(map), 2);
    EXPECT_EQ(Client_GetPixelMapHeight(nullptr), 0);
    // Four pixels of four bytes, row by row. Pixel (1, 0) is the second one and starts at byte 4,
    // so its red is 5 and its alpha 8.
    const u8 rgba[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Client_SetPixelMapPixels(map, rgba);
    Client_GetPixelMapPixel(map, 1, 0, &r, &g, &b, &a);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(a, 8);
    EXPECT_TRUE(Client_UnlockPixelMap(map));
    // One unlock is enough, as the map was locked once; the lock on null did not count.
    EXPECT_FALSE(map->IsLocked());
    EXPECT_FALSE(Client_UnlockPixelMap(nullptr));
    map->Release();
}
