// The flat client interface called back into from the sample game's own calls: the client
// destroyed from a log callback or a message handler, handlers that deliver or run a frame,
// callbacks that queue calls, set-up calls and frames asked for from inside, calls from
// another thread, two threads creating at once, and pixel maps given back.
#include "ClientAPI.h"

#include <csetjmp>
#include <cstring>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientFixtures.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

namespace
{
// Every log line the callbacks see, from any thread, and what a test does on each.
struct Line
{
    char level;
    u32 channel;
    std::string text;
};
std::recursive_mutex linesLock;
std::vector<Line> lines;
std::function<void(char level, u32 channel, const char *text)> onLine;

void Record(char level, u32 channel, const char *text)
{
    {
        std::lock_guard<std::recursive_mutex> hold(linesLock);
        lines.push_back({level, channel, text});
    }
    if (onLine)
        onLine(level, channel, text);
}
void OnMessage(u32 channel, const char *text)
{
    Record('m', channel, text);
}
void OnWarning(u32 channel, const char *text)
{
    Record('w', channel, text);
}
void OnError(u32 channel, const char *text)
{
    Record('e', channel, text);
}

// Lines that contain `part`.
size_t Count(const std::string &part)
{
    std::lock_guard<std::recursive_mutex> hold(linesLock);
    size_t n = 0;
    for (const Line &line : lines)
        n += line.text.find(part) != std::string::npos;
    return n;
}

// The host handler's own behaviour, set by each test.
std::function<void(u8 count, QelX::AIVariable *args)> onHandler;
u32 handlerCalls = 0;

void HostHandler(u8 count, QelX::AIVariable *args, void *)
{
    ++handlerCalls;
    if (onHandler)
        onHandler(count, args);
}

const char kDestroyDeferred[] =
    "Client_Destroy : called from inside another client call, the client ends when it returns";
const char kScriptClick[] = "SampleUser.onMouseButtonDown";

struct ClientAPICallbackTest : SamplePackFixture
{
    void SetUp() override
    {
        SamplePackFixture::SetUp();
        lines.clear();
        onLine = nullptr;
        onHandler = nullptr;
        handlerCalls = 0;
        Client_SetLogCallbacks(OnMessage, OnWarning, OnError);
    }
    void TearDown() override
    {
        onLine = nullptr;
        onHandler = nullptr;
        SamplePackFixture::TearDown();
    }
    // Frames until the sample's game runs (its frames answer 1 with a game): false when it
    // does not within 20 frames.
    static bool RunUntilTheGameRuns()
    {
        for (int frame = 0; frame < 20; ++frame)
        {
            const int result = Client_RunOneFrame();
            ClientEngine *engine = Client_GetEngine();
            if (result == 1 && engine && engine->GetGame() && engine->GetState() == u32(kClientStateRunning))
                return true;
        }
        return false;
    }
    // Posts one click to the user's AI model SampleUser, with `count` values.
    static bool PostClick(const QelX::AIVariable *args = nullptr, u32 count = 0)
    {
        QelX::AIVariable numbers[3] = {};
        for (QelX::AIVariable &number : numbers)
            number.SetNumberValue(1.0f);
        return Client_PostUserEvent("SampleUser", "onMouseButtonDown", args ? count : 3,
                                    args ? args : numbers) == 1;
    }
};
} // namespace

// A log callback or a message handler that destroys the client: the call it came from ends
// with everything it used, then the client is gone, and a new one can start.
TEST_F(ClientAPICallbackTest, DestroyFromInsideACallWaitsForTheCallToReturn)
{
    enum Where
    {
        kLogLine,
        kHandlerInAFrame,
        kHandlerInADelivery,
    };
    struct Case
    {
        const char *what;
        Where where;
        const char *line;
    };
    const Case cases[] = {
        {"the restart's line", kLogLine, "No Loading Pack"},
        {"the pack's loading line", kLogLine, "Loading "},
        {"the user script's onInit line", kLogLine, "SampleUser: run"},
        {"an onEnterFrame line of the running game", kLogLine, "SampleUser: music"},
        {"a host handler in the frame's delivery", kHandlerInAFrame, nullptr},
        {"a host handler in Client_DeliverQueuedMessages", kHandlerInADelivery, nullptr},
    };
    for (const Case &c : cases)
    {
        lines.clear();
        handlerCalls = 0;
        onLine = nullptr;
        onHandler = [](u8, QelX::AIVariable *) { Client_Destroy(); };
        if (c.line)
        {
            const std::string trigger = c.line;
            onLine = [trigger](char, u32, const char *text)
            {
                if (std::string(text).rfind(trigger, 0) == 0)
                    Client_Destroy();
            };
        }
        // The claim went with the last client: another one starts.
        ASSERT_TRUE(StartClient()) << c.what;
        int lastResult = 1;
        int frames = 0;
        if (c.where != kLogLine)
        {
            ASSERT_TRUE(RunUntilTheGameRuns()) << c.what;
            ASSERT_TRUE(Client_AddMessageHandler("SampleUser", "onMouseButtonDown", HostHandler, nullptr));
            ASSERT_TRUE(PostClick()) << c.what;
        }
        if (c.where == kHandlerInADelivery)
        {
            EXPECT_TRUE(Client_DeliverQueuedMessages()) << c.what;
            EXPECT_EQ(Client_GetEngine(), nullptr) << c.what << ": gone once the delivery returned";
        }
        for (; Client_GetEngine() && frames < 30; ++frames)
            lastResult = Client_RunOneFrame();
        EXPECT_EQ(Client_GetEngine(), nullptr) << c.what;
        if (c.where != kHandlerInADelivery)
        {
            EXPECT_EQ(lastResult, 0) << c.what << ": the frame that ended the client answers 0";
        }
        EXPECT_EQ(Count(kDestroyDeferred), 1u) << c.what;
        if (c.where != kLogLine)
        {
            EXPECT_EQ(handlerCalls, 1u) << c.what;
        }
        EXPECT_EQ(Client_RunOneFrame(), 0) << c.what;
    }
    onLine = nullptr;
    ASSERT_TRUE(StartClient());
    EXPECT_TRUE(RunUntilTheGameRuns());
}

// A host handler that delivers the queue again, or asks for a frame, sees its event once, and
// the script's handler still gets it once, whoever delivers it.
TEST_F(ClientAPICallbackTest, AHandlerThatReentersSeesItsEventOnceAndTheScriptToo)
{
    struct Case
    {
        const char *what;
        bool reenterWithFrame;
        bool deliverWithCall;
    };
    const Case cases[] = {
        {"delivering, from a frame", false, false},
        {"delivering, from a delivery", false, true},
        {"a frame, from a frame", true, false},
        {"a frame, from a delivery", true, true},
    };
    for (const Case &c : cases)
    {
        ASSERT_TRUE(StartClient()) << c.what;
        ASSERT_TRUE(RunUntilTheGameRuns()) << c.what;
        ASSERT_TRUE(Client_AddMessageHandler("SampleUser", "onMouseButtonDown", HostHandler, nullptr));
        int nested = -1;
        onHandler = [&c, &nested](u8, QelX::AIVariable *)
        {
            if (c.reenterWithFrame)
                nested = Client_RunOneFrame();
            else
                nested = Client_DeliverQueuedMessages() ? 1 : 0;
        };
        lines.clear();
        handlerCalls = 0;
        ASSERT_TRUE(PostClick()) << c.what;
        if (c.deliverWithCall)
        {
            EXPECT_TRUE(Client_DeliverQueuedMessages()) << c.what;
        }
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_EQ(Client_RunOneFrame(), 1) << c.what;
        EXPECT_EQ(handlerCalls, 1u) << c.what;
        EXPECT_EQ(Count(kScriptClick), 1u) << c.what;
        EXPECT_EQ(Count("Too many recursive events"), 0u) << c.what;
        // A frame asked for from inside is refused, and said once.
        EXPECT_EQ(nested, c.reenterWithFrame ? 0 : 1) << c.what;
        EXPECT_EQ(Count("Client_RunOneFrame : called from inside another client call, refused"),
                  c.reenterWithFrame ? 1u : 0u)
            << c.what;
        onHandler = nullptr;
        Client_Destroy();
    }
}

// The texts a handler is given stay its own while it delivers other events, whose records
// make the queue's bytes move.
TEST_F(ClientAPICallbackTest, AHandlersArgumentsStayItsOwnWhileItDelivers)
{
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(RunUntilTheGameRuns());
    ASSERT_TRUE(Client_AddMessageHandler("SampleUser", "onMouseButtonDown", HostHandler, nullptr));
    static const std::string big(20000, 'b');
    static std::vector<std::string> seen;
    seen.clear();
    onHandler = [](u8 count, QelX::AIVariable *args)
    {
        if (handlerCalls == 1)
        {
            QelX::AIVariable text = {};
            text.SetStringValue(big.c_str());
            ASSERT_TRUE(PostClick(&text, 1));
            ASSERT_TRUE(Client_DeliverQueuedMessages());
        }
        seen.push_back(count == 1 && args[0].type == QelX::AIVariable::kTypeString ? args[0].stringValue
                                                                                   : "?");
    };
    QelX::AIVariable first = {};
    first.SetStringValue("first");
    ASSERT_TRUE(PostClick(&first, 1));
    ASSERT_TRUE(Client_DeliverQueuedMessages());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], big) << "the nested call";
    EXPECT_EQ(seen[1], "first") << "the outer call, after its delivery";
    EXPECT_EQ(Count(kScriptClick), 2u);
}

// A callback that queues a call for every call it sees fail (as a warning callback answering
// "No Action found named ...") gets one a frame: the frames end.
TEST_F(ClientAPICallbackTest, ACallQueuedFromACallbackWaitsForTheNextFrame)
{
    struct Case
    {
        const char *what;
        const char *warning;
        std::function<void()> queue;
    };
    const Case cases[] = {
        {"an action call", "No Action found named noSuchAction",
         [] { Client_QueueAction("noSuchAction", 1, "x", nullptr, nullptr, nullptr); }},
        {"a script call", "No Action found named noSuchCall",
         [] { Client_GetEngine()->GetGameManager()->QueueScriptCall(String("noSuchCall"), 1, String("x")); }},
    };
    for (const Case &c : cases)
    {
        ASSERT_TRUE(StartClient()) << c.what;
        ASSERT_TRUE(RunUntilTheGameRuns()) << c.what;
        // Bounded, so that a frame that would take them all still ends.
        static u32 queued;
        queued = 0;
        const std::string warning = c.warning;
        const std::function<void()> queue = c.queue;
        onLine = [warning, queue](char level, u32, const char *text)
        {
            if (level == 'w' && warning == text && queued < 1000)
            {
                ++queued;
                queue();
            }
        };
        c.queue();
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(Client_RunOneFrame(), 1) << c.what;
        EXPECT_EQ(queued, 3u) << c.what << ": one call a frame";
        GameManager *manager = Client_GetEngine()->GetGameManager();
        EXPECT_EQ(manager->GetQueuedActionCount() + manager->GetQueuedScriptCallCount(), 1u) << c.what;
        onLine = nullptr;
        Client_Destroy();
    }
}

// From inside a call, the calls that would change what it runs are refused, said once, and
// change nothing; the others act.
TEST_F(ClientAPICallbackTest, SetUpCallsFromInsideACallAreRefused)
{
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(RunUntilTheGameRuns());
    ClientEngine *engine = Client_GetEngine();
    const std::string pack = engine->GetPackURI().GetBuffer();
    ASSERT_TRUE(Client_AddMessageHandler("SampleUser", "onMouseButtonDown", HostHandler, nullptr));
    static int frame, queued;
    onHandler = [](u8, QelX::AIVariable *)
    {
        Client_Start(nullptr, "file:///elsewhere/QelMain.qmk", nullptr);
        Client_SetMode(2);
        Client_SetFullScreen(false);
        Client_SetViewportRotation(2);
        Client_SetGameOption(kOptionMaxEventBouncesPerFrame, 3.0f);
        Client_Pause(true);
        frame = Client_RunOneFrame();
        queued = Client_QueueAction("noSuchAction", 0, nullptr, nullptr, nullptr, nullptr);
    };
    ASSERT_TRUE(PostClick());
    ASSERT_TRUE(Client_DeliverQueuedMessages());
    EXPECT_EQ(handlerCalls, 1u);
    EXPECT_STREQ(engine->GetPackURI().GetBuffer(), pack.c_str());
    EXPECT_EQ(engine->GetState(), u32(kClientStateRunning));
    EXPECT_EQ(engine->GetMode(), u32(kClientModePlayer));
    EXPECT_TRUE(Client_IsFullScreen());
    EXPECT_EQ(Client_GetViewportRotation(), 0u);
    EXPECT_FALSE(engine->GetGame()->IsPaused());
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(Count("called from inside another client call, refused"), 1u);
    EXPECT_EQ(Client_RunOneFrame(), 1);
    EXPECT_EQ(Count("No Action found named noSuchAction"), 1u);
}

// A frame asked for while the pack loads (as the pack is opened, and once its game is loaded)
// is refused as such; the load goes on, the game runs and the pack is not blamed.
TEST_F(ClientAPICallbackTest, AFrameAskedForDuringTheLoadIsRefused)
{
    for (const char *line : {"Loading file://", "Application Pack Path"})
    {
        static std::string trigger;
        static std::vector<int> nested;
        trigger = line;
        nested.clear();
        lines.clear();
        onLine = [](char, u32, const char *text)
        {
            if (nested.empty() && std::string(text).rfind(trigger, 0) == 0)
                nested.push_back(Client_RunOneFrame());
        };
        ASSERT_TRUE(StartClient()) << line;
        EXPECT_TRUE(RunUntilTheGameRuns()) << line;
        onLine = nullptr;
        EXPECT_EQ(nested, std::vector<int>{0}) << line;
        EXPECT_EQ(Count("Client_RunOneFrame : called from inside another client call, refused"), 1u) << line;
        EXPECT_EQ(Count("failed to load"), 0u) << line;
        EXPECT_EQ(Client_RunOneFrame(), 1) << line;
        Client_Destroy();
    }
}

// Calls from a thread other than the client's are refused with the neutral answer, said
// once, while the client's thread runs frames.
TEST_F(ClientAPICallbackTest, CallsFromAnotherThreadAreRefused)
{
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(RunUntilTheGameRuns());
    std::atomic<bool> done{false};
    std::atomic<u32> answered{0};
    std::thread other(
        [&]
        {
            QelX::AIVariable number = {};
            number.SetNumberValue(1.0f);
            u32 neutral = 0;
            for (int round = 0; round < 300; ++round)
            {
                Client_MouseMove(0.1f, 0.2f);
                Client_MouseButtonDown();
                Client_MouseButtonUp();
                neutral += Client_PostUserEvent("SampleUser", "onMouseButtonDown", 1, &number) == 0;
                neutral += Client_QueueAction("noSuchAction", 0, nullptr, nullptr, nullptr, nullptr) == 0;
                neutral += !Client_DeliverQueuedMessages();
                neutral += !Client_HasEnded();
                neutral += Client_GetEngine() == nullptr;
                neutral += Client_FindPixelMap("SampleCanvas") == nullptr;
                neutral += Client_RunOneFrame() == 0;
                neutral += !Client_Create("");
                Client_Start(nullptr, "file:///elsewhere/QelMain.qmk", nullptr);
                Client_SetLogCallbacks(nullptr, nullptr, nullptr);
                Client_Stop();
                Client_Destroy();
            }
            answered = neutral;
            done = true;
        });
    int frames = 0;
    bool running = true;
    while (!done || frames < 10)
    {
        running = running && Client_RunOneFrame() == 1;
        ++frames;
    }
    other.join();
    EXPECT_EQ(answered.load(), 300u * 8u);
    EXPECT_TRUE(running) << "every frame ran";
    ClientEngine *engine = Client_GetEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetGameManager()->GetQueuedActionCount(), 0u);
    EXPECT_EQ(engine->GetGameManager()->GetPostedEventBytes(), 0u);
    EXPECT_EQ(Count("called from a thread other than the client's, refused"), 1u);
    EXPECT_EQ(Count(kScriptClick), 0u);
    EXPECT_EQ(Client_RunOneFrame(), 1);
}

// A callback left by longjmp ends the call it leaves: later calls are no calls from inside.
TEST_F(ClientAPICallbackTest, ACallbackLeftByLongjmpEndsTheCallItLeaves)
{
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(RunUntilTheGameRuns());
    static jmp_buf back;
    onLine = [](char level, u32, const char *text)
    {
        if (level == 'w' && std::strstr(text, "do not fit an event"))
            longjmp(back, 1);
    };
    std::vector<QelX::AIVariable> args(256);
    for (QelX::AIVariable &arg : args)
        arg.SetNumberValue(1.0f);
    int left = 0;
    if (setjmp(back) == 0)
        Client_PostUserEvent("SampleUser", "onMouseButtonDown", 256, args.data());
    else
        left = 1;
    onLine = nullptr;
    EXPECT_EQ(left, 1);
    EXPECT_EQ(Client_RunOneFrame(), 1);
    EXPECT_EQ(Count("refused"), 0u);
    Client_Destroy();
    EXPECT_EQ(Client_GetEngine(), nullptr);
    EXPECT_EQ(Count(kDestroyDeferred), 0u);
    ASSERT_TRUE(StartClient());
}

// Two threads creating a client at the same moment: one gets it, the other is refused.
TEST_F(ClientAPICallbackTest, OfTwoThreadsCreatingAtOnceOneGetsTheClient)
{
    Client_SetLogCallbacks(nullptr, nullptr, nullptr);
    for (int round = 0; round < 12; ++round)
    {
        std::atomic<int> ready{0};
        std::atomic<int> created{0};
        std::atomic<int> tried{0};
        const auto create = [&]
        {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            const bool mine = Client_Create("");
            created += mine;
            ++tried;
            // The other thread has tried before the client goes.
            while (tried.load() < 2)
                std::this_thread::yield();
            if (mine)
                Client_Destroy();
        };
        std::thread first(create), second(create);
        first.join();
        second.join();
        EXPECT_EQ(created.load(), 1) << "round " << round;
        EXPECT_EQ(Client_GetEngine(), nullptr);
    }
}

// A pixel map found by the host goes back through the interface.
TEST_F(ClientAPICallbackTest, AFoundPixelMapIsGivenBack)
{
    ASSERT_TRUE(StartClient());
    ASSERT_TRUE(RunUntilTheGameRuns());
    GFXPixelMap *map = Client_FindPixelMap("SampleCanvas");
    ASSERT_NE(map, nullptr);
    const u32 held = map->GetRefCount();
    GFXPixelMap *again = Client_FindPixelMap("SampleCanvas");
    ASSERT_EQ(again, map);
    EXPECT_EQ(map->GetRefCount(), held + 1);
    Client_ReleasePixelMap(again);
    EXPECT_EQ(map->GetRefCount(), held);
    EXPECT_EQ(Client_GetPixelMapWidth(map), 64);
    Client_ReleasePixelMap(map);
    Client_ReleasePixelMap(nullptr);
    EXPECT_EQ(Client_RunOneFrame(), 1);
}
