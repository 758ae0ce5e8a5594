// HUD action commands that reach past the tree: AI events through the game's message queue,
// sounds of the tree's bank, movies and background images from the resource factory.
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/HUD/HUDInterpreterFixture.h"
#include "EngineCore/HighLevel/HUD/RecordingSoundDevice.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace
{
// Runs HUD commands through an action's stream and checks what reaches the systems outside the
// tree. Each test appends commands with Cmd, executes the action for a step and then looks at the
// far side. An event command only puts a record in the game's message queue, so its handler runs
// at the later flush, while sound, movie and image commands show their effect right after the
// step. Several tests append a set-opacity command after the one under test: the label takes the
// new value only if the arguments before it were read exactly to their end.
const char kNotSent[] = "Could not send message to ai : \"%s\"";

// The format has 33 characters besides the name, so a model name of up to 94 characters fits the
// 128 bytes with the terminator; snprintf cuts a longer one.
std::string NotSent(const char *model)
{
    char line[128];
    std::snprintf(line, sizeof(line), kNotSent, model);
    return line;
}

// A user's tree in a current game, with an object and the user both running the model "Hud",
// whose handler onHud logs its four arguments through the log package.
class HUDActionGameTest : public ScriptAPIFixture
{
  protected:
    void SetUp() override
    {
        ScriptAPIFixture::SetUp();
        AIModel *model = NewModel("Hud");
        // The four arguments are logged with one blank between them, so 3, "s", false and true
        // give "3 s false true", and an argument that was not sent shows as nil.
        AddHandler(model, "onHud", "log.message ( a, ' ', b, ' ', c, ' ', d )", 0, "a, b, c, d");
        Install(model);
        model->Release();
        ASSERT_TRUE(user->Create());
        tree = user->GetHUDTree();
        action = tree->CreateAction("send");
        label = tree->CreateComponent(kHUDComponentLabel, "label");
        queue = game->GetMessageQueue();
        // Drops whatever the set-up logged, because the tests compare the whole list of warnings.
        log.Clear();
    }
    // Returns the finished flag of Execute: true means the stream was run to its end within this
    // step. The return value of Execute itself is checked here and not passed on.
    bool Step(f32 dt = 0.1f)
    {
        bool finished = false;
        EXPECT_TRUE(action->Execute(dt, finished));
        return finished;
    }
    // The stream and the read position have to be reset together. With the old position kept, the
    // next commands would be read from somewhere in their middle or not at all.
    void Restart()
    {
        action->commandStream.SetSize(0);
        action->readPosition = 0;
        log.Clear();
    }
    // Counts bytes and not messages; 0 means that nothing is queued.
    u32 QueuedBytes() { return queue->GetRecords().GetSize(); }

    HUDTree *tree = nullptr;
    HUDAction *action = nullptr;
    HUDElement *label = nullptr;
    MessageQueue *queue = nullptr;
};
// A tree whose textures the headless device can create.
class HUDBackgroundImageTest : public TextureFixture
{
  protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        action = tree.CreateAction("a");
        label = tree.CreateComponent(kHUDComponentLabel, nullptr);
    }
    void TearDown() override
    {
        // The tree is a member and is destroyed only after TearDown, so it is emptied here, while
        // what the base fixture set up for its textures still exists.
        tree.Clear();
        TextureFixture::TearDown();
    }
    void Step()
    {
        bool finished = false;
        EXPECT_TRUE(action->Execute(0.1f, finished));
    }
    void Restart()
    {
        action->commandStream.SetSize(0);
        action->readPosition = 0;
    }

    HUDTree tree;
    HUDAction *action = nullptr;
    HUDElement *label = nullptr;
};
} // namespace

TEST_F(HUDActionGameTest, AnEventToAnObjectRunsItsHandlerAtTheFlush)
{
    // The order of the arguments is fixed: target, model name, handler name, then the values for
    // the handler, here one for each of a, b, c and d.
    Cmd(action, kHUDCommandSendEventToObject)
        .H(HUDHandle::FromObject(object))
        .S("Hud")
        .S("onHud")
        .N(3.0f)
        .S("s")
        .B(false)
        .C(label)
        .End();
    Cmd(action, kHUDCommandSetOpacity).C(label).N(9.0f).End();
    EXPECT_TRUE(Step());
    EXPECT_EQ(label->opacity, 9) << "the command goes on";
    const Buffer &records = queue->GetRecords();
    // Guards the read of the third byte below, which holds the kind of the message.
    ASSERT_GT(records.GetSize(), 3u);
    EXPECT_EQ(records.GetData()[2], MessageQueue::kKindObjectEvent);
    EXPECT_TRUE(log.channels.empty()) << "nothing runs before the flush";

    queue->Flush();
    EXPECT_TRUE(log.Logged(kLogScripting, "3 s false true")) << "an object argument is a boolean";
    EXPECT_EQ(queue->GetRecords().GetSize(), 0u);
}

TEST_F(HUDActionGameTest, AnEventToTheUserGoesToTheUsersModels)
{
    // The target is a runtime value that the action resolves to the tree's user when the command
    // runs, not a handle stored in the stream.
    Cmd(action, kHUDCommandSendEventToUser)
        .R(kHUDRuntimeCurrentUser)
        .S("Hud")
        .S("onHud")
        .S("u")
        .N(1.5f)
        .B(true)
        .S(nullptr)
        .End();
    Step();
    ASSERT_GT(QueuedBytes(), 3u);
    EXPECT_EQ(queue->GetRecords().GetData()[2], MessageQueue::kKindUserEvent);
    queue->Flush();
    EXPECT_TRUE(log.Logged(kLogScripting, "u 1.5 true ")) << "a null text is the empty string";
}

TEST_F(HUDActionGameTest, EventsThatCannotBeSentLogAndLeaveNoArgumentBehind)
{
    GamePlayer *remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    Object *gone = NewObject();
    // The handle is taken while the object is alive. After the destruction only the handle is
    // used, and it must no longer resolve.
    const HUDHandle goneHandle = HUDHandle::FromObject(gone);
    ASSERT_TRUE(game->DestroyRuntimeObject(gone->GetID(), false, false));
    // With numberAsModel set, a number stands where the model name belongs, and the warning then
    // shows "nil" in its place.
    const struct
    {
        const char *name;
        u8 command;
        HUDHandle target;
        bool numberAsModel;
        const char *logged;
    } cases[] = {
        {"a number as the model name", kHUDCommandSendEventToObject, HUDHandle::FromObject(object), true,
         "nil"},
        {"a component as the object", kHUDCommandSendEventToObject, HUDHandle::FromComponent(label), false,
         "Hud"},
        {"a user as the object", kHUDCommandSendEventToObject, HUDHandle::FromUser(user), false, "Hud"},
        {"an object as the user", kHUDCommandSendEventToUser, HUDHandle::FromObject(object), false, "Hud"},
        {"a remote user", kHUDCommandSendEventToUser, HUDHandle::FromUser(remote), false, "Hud"},
        {"no target", kHUDCommandSendEventToObject, HUDHandle(), false, "Hud"},
        {"an object that no longer exists", kHUDCommandSendEventToObject, goneHandle, false, "Hud"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Restart();
        Cmd command(action, c.command);
        command.H(c.target);
        if (c.numberAsModel)
            command.N(1.0f);
        else
            command.S("Hud");
        // The number and "left over" are arguments of a message that is never sent. If they stayed
        // pending in the queue, the message sent after the loop would carry them.
        command.S("onHud").N(1.0f).S("left over").End();
        Cmd(action, kHUDCommandSetOpacity).C(label).N(1.0f).End();
        // Starts from 255 in each round, so the 1 checked below cannot come from the round before.
        label->SetOpacity(255);
        EXPECT_TRUE(Step());
        EXPECT_EQ(label->opacity, 1) << "the arguments were read to the end";
        // Comparing the whole list shows that a failed command warns exactly once.
        EXPECT_EQ(log.warnings, std::vector<std::string>{NotSent(c.logged)});
        EXPECT_TRUE(log.Logged(kLogScripting, NotSent(c.logged)));
        EXPECT_EQ(QueuedBytes(), 0u);
    }

    // The next message sent carries only its own arguments.
    queue->PushStringArgument("onHud");
    queue->PushStringArgument("own");
    ASSERT_TRUE(queue->SendMessage(object, "Hud", MessageQueue::kKindObjectEvent));
    log.Clear();
    queue->Flush();
    EXPECT_TRUE(log.Logged(kLogScripting, "own nil nil nil"));

    // Without a current game the warning names the model.
    Restart();
    // Only the step runs without a current game. The queue pointer was fetched in SetUp, so
    // QueuedBytes still looks at the same queue afterwards.
    GameContext::Get().SetCurrentGame(nullptr);
    Cmd(action, kHUDCommandSendEventToObject)
        .H(HUDHandle::FromObject(object))
        .S("Hud")
        .S("onHud")
        .N(2.0f)
        .End();
    Step();
    GameContext::Get().SetCurrentGame(game);
    EXPECT_EQ(log.warnings, std::vector<std::string>{NotSent("Hud")});
    EXPECT_EQ(QueuedBytes(), 0u);
}

TEST_F(HUDActionGameTest, SoundCommandsReachTheTreesSoundsWithTheirVolume)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    SoundBank *bank = static_cast<SoundBank *>(factory->CreateTemporaryResource(kResourceSoundBank));
    SNDSound *sound = static_cast<SNDSound *>(factory->CreateTemporaryResource(kResourceSound));
    // The sound sits under index 1, the first number of the commands below; index 0 stays empty
    // for the case without a sound.
    ASSERT_TRUE(bank->SetSound(1, sound));
    RecordingSoundDevice device;
    tree->SetSoundDevice(&device);
    tree->SetSoundBank(bank);

    // The volume is given from 0 to 255 and reaches the device scaled by 0.003921569, about 1/255:
    // 51 becomes 0.2 and 255 becomes 1.
    Cmd(action, kHUDCommandPlaySound).N(1.0f).N(51.0f).End();
    Cmd(action, kHUDCommandPauseSound).N(1.0f).End();
    Cmd(action, kHUDCommandResumeSound).N(1.0f).End();
    Cmd(action, kHUDCommandStopSound).N(1.0f).End();
    Cmd(action, kHUDCommandPlaySoundLoop).N(1.0f).N(255.0f).End();
    // No sound under index 0: nothing happens, and the arguments are still read.
    Cmd(action, kHUDCommandPlaySound).N(0.0f).N(255.0f).End();
    Cmd(action, kHUDCommandSetOpacity).C(label).N(5.0f).End();
    Step();
    EXPECT_EQ(label->opacity, 5);
    EXPECT_EQ(device.calls, (std::vector<std::string>{
                                "play " + std::to_string(51.0f * 0.003921569f), "pause 0", "resume 0",
                                "stop 0", "play " + std::to_string(255.0f * 0.003921569f) + " loop"}));
    // The tree is emptied while the local device still exists and before the test gives up its
    // references to the bank and the sound.
    tree->Clear();
    bank->Release();
    sound->Release();
}

TEST_F(HUDActionGameTest, MovieCommandsSetTheMoviesFlags)
{
    MOVMovie *movie =
        static_cast<MOVMovie *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMovie));
    ASSERT_NE(movie, nullptr);
    // Any kind of component with a movie will do.
    label->SetMovie(movie);
    // The flags carry over from step to step, so the order matters: play takes away the paused
    // flag but leaves the rewind flag, which is why the last play ends with rewind and the earlier
    // one with 0.
    const struct
    {
        u8 command;
        u8 flags;
    } steps[] = {
        {kHUDCommandPauseMovie, MOVMovie::kFlagPaused},
        {kHUDCommandPlayMovie, 0},
        {kHUDCommandStopMovie, MOVMovie::kFlagPaused | MOVMovie::kFlagRewind},
        {kHUDCommandPlayMovie, MOVMovie::kFlagRewind},
    };
    for (const auto &step : steps)
    {
        Restart();
        Cmd(action, step.command).C(label).End();
        Step();
        // The command is cast to int because a u8 would be printed as a character.
        EXPECT_EQ(movie->GetMovieFlags(), step.flags) << int(step.command);
    }
    EXPECT_TRUE(movie->Play());
    label->SetMovie(nullptr);
    movie->Release();
}

TEST_F(HUDBackgroundImageTest, TheBackgroundImageComesFromTheResourceFolderAndIsHeldByTheComponent)
{
    // An 18-byte TGA header for an uncompressed true-colour image of 1 by 1 pixel at 24 bits, so
    // the three bytes "abc" are all of its pixel data.
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
    ASSERT_TRUE(WriteData("Pack/Resources/Textures/Pic.tga", tga + "abc"));
    // With "Pack/" pushed, the bare name "Pic" is found as Resources/Textures/Pic.tga below that
    // folder.
    ASSERT_TRUE(kernel->PushResourceFolder(String("Pack/")));
    Cmd(action, kHUDCommandSetBackgroundImage).C(label).S("Pic").End();
    Step();
    GFXTexture *image = label->GetBackgroundImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetRefCount(), 1u) << "the component holds its own; the one handed out was released";

    Restart();
    Cmd(action, kHUDCommandSetBackgroundImage).C(label).S("Missing").End();
    Step();
    EXPECT_EQ(label->GetBackgroundImage(), image) << "a texture not found changes nothing";

    Restart();
    Cmd(action, kHUDCommandSetBackgroundImage).C(label).S("").End();
    Step();
    EXPECT_EQ(label->GetBackgroundImage(), nullptr);
    // Takes back the folder pushed above, which belongs to the kernel and not to the tree.
    kernel->PopResourceFolder();
}
