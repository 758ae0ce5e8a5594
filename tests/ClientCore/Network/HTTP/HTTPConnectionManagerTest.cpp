// The HTTP client against real servers on 127.0.0.1: python3's http.server for files, a
// raw recording server for everything else, and a SOCKS4 relay. Time-outs use the
// client's clock, advanced by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ClientCore/Network/HTTP/BufferText.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/HTTP/LoopbackServer.h"
#include "ClientCore/Network/HTTP/SocketConnector.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
std::vector<std::string> warnings;

// The network manager's side, as the client reads it.
class Context : public HTTPNetworkContext
{
  public:
    const String &GetReferer() const override { return referer; }
    u32 GetClientMode() const override { return 1; }
    const String &GetSocksHost() const override { return socksHost; }
    u32 GetSocksPort() const override { return socksPort; }
    bool ConnectionFailed() override
    {
        ++connectionFailures;
        return retry;
    }
    void SetPendingWarning(const char *text) override { pendingWarning = text; }
    bool IsResetting() const override { return false; }
    bool GetCookies(const String &, String &, u32 &key) override
    {
        key = 0;
        return false;
    }
    void FileCookies(u32, const String &, const String &) override {}
    void OnRequestFailed() override { ++failures; }

    String referer = String("localhost");
    String socksHost;
    u32 socksPort = 1080;
    bool retry = false;
    int connectionFailures = 0;
    int failures = 0;
    std::string pendingWarning;
};

// What one request's data callback saw; `answer` decides each call's result.
struct Receiver
{
    std::string body;
    std::vector<u32> lengths;
    int calls = 0;
    int doneCalls = 0;
    int failedCalls = 0;
    bool finished = false;
    u32 lengthBeforeHeaders = 0;
    std::string headers;
    std::function<s32(Receiver &, s32, bool)> answer;
    bool paused = false;
    bool cancelled = false;

    static s32 OnData(const void *data, s32 length, u32 contentLength, bool done, const char *headers,
                      void *user1, void *)
    {
        Receiver &r = *static_cast<Receiver *>(user1);
        ++r.calls;
        if (!*headers && contentLength != 0)
            r.lengthBeforeHeaders = contentLength;
        r.headers = headers;
        r.lengths.push_back(contentLength);
        if (length == -2)
        {
            ++r.failedCalls;
            r.finished = true;
            return -2;
        }
        // By default every piece is consumed and the last one finishes the request.
        const s32 result = r.answer ? r.answer(r, length, done) : done ? 0 : 1;
        if (result != -16 && result != -256 && result != -1 && data)
            r.body.append(static_cast<const char *>(data), (size_t)length);
        if (result == 0 || result == -2)
            r.finished = true;
        if (done && result == 0)
            ++r.doneCalls;
        return result;
    }
    static bool IsPaused(void *user1, void *) { return static_cast<Receiver *>(user1)->paused; }
    static bool IsCancelled(void *user1, void *) { return static_cast<Receiver *>(user1)->cancelled; }
};

// An answer that consumes all it is given and, once at least `after` bytes are in, suspends the
// request once (`offset` = the bytes it took); with `pause` its pause test then answers true
// until the test clears it.
std::function<s32(Receiver &, s32, bool)> SuspendOnce(size_t after, bool pause, bool &suspended,
                                                      size_t &offset)
{
    return [after, pause, &suspended, &offset](Receiver &r, s32 length, bool done) -> s32
    {
        if (!suspended && length > 0 && r.body.size() >= after)
        {
            suspended = true;
            offset = r.body.size();
            r.paused = pause;
            return -256;
        }
        return done ? 0 : 1;
    };
}

// Compares without printing megabytes of binary on a mismatch.
void ExpectSameBytes(const std::string &got, const std::string &want)
{
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the bytes differ";
}

class HTTPConnectionManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        warnings.clear();
        Log::SetWarningCallback([](u32, const char *text) { warnings.push_back(text); });
        http.SetNetworkContext(&context);
        folder = loopback::MakeTempDir();
        log = folder + "/log";
        mkdir(log.c_str(), 0700);
        loopback::WriteFile(folder + "/small.bin", loopback::Pattern(3000, 1));
        loopback::WriteFile(folder + "/mid.bin", loopback::Pattern(64 * 1024, 3));
        loopback::WriteFile(folder + "/big.bin", loopback::Pattern(3 * 1024 * 1024 + 17, 2));
        ASSERT_TRUE(raw.Start("python3 -u " + loopback::Script(folder, "raw.py", loopback::kRawServer) + " " +
                              folder + " " + log));
    }
    void TearDown() override
    {
        http.Reset(false);
        Log::SetWarningCallback(nullptr);
        std::system(("rm -rf " + folder).c_str());
    }

    String URL(const std::string &path, int port = 0) const
    {
        return String(("http://127.0.0.1:" + std::to_string(port ? port : raw.port) + path).c_str());
    }
    void Get(const String &url, Receiver &receiver)
    {
        EXPECT_TRUE(http.CreateGetRequest(url, String(), Receiver::OnData, &receiver, nullptr,
                                          Receiver::IsPaused, &receiver, nullptr, Receiver::IsCancelled,
                                          &receiver, nullptr));
    }
    // Runs frames until the condition holds or 20 s of real time passed.
    bool RunUntil(const std::function<bool()> &condition)
    {
        for (int frame = 0; frame < 10000; ++frame)
        {
            http.Update();
            if (condition())
                return true;
            usleep(2000);
        }
        return false;
    }
    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            http.Update();
            usleep(2000);
        }
    }

    Context context;
    HTTPConnectionManager http;
    loopback::Process raw;
    std::string folder;
    std::string log;
};
} // namespace

TEST_F(HTTPConnectionManagerTest, AFileFromHttpServerArrivesWholeInOrderAndItsRequestIsTheBuiltText)
{
    loopback::Process files;
    ASSERT_TRUE(
        files.Start("python3 -u -m http.server 0 --bind 127.0.0.1 --directory " + folder + " 2>/dev/null"));
    Receiver receiver;
    Get(URL("/big.bin", files.port), receiver);
    ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
    ExpectSameBytes(receiver.body, loopback::ReadFile(folder + "/big.bin"));
    EXPECT_EQ(receiver.doneCalls, 1);
    EXPECT_EQ(receiver.lengthBeforeHeaders, 0u) << "the content length waits for the headers";
    EXPECT_EQ(receiver.lengths.back(), 3u * 1024 * 1024 + 17);
    EXPECT_GT(receiver.calls, 2) << "the body comes in pieces";

    // The raw server records the exact bytes: the request line, the fixed lines and the
    // built extra lines; a URL without a path asks for "/".
    Receiver root;
    Get(URL(""), root);
    ASSERT_TRUE(RunUntil([&] { return root.finished; }));
    String extra;
    HTTPRequest::BuildGetHeaders(extra, String(), String("localhost"), false);
    Buffer text;
    HTTPRequest::BuildGetText(text, URL("/"), String("127.0.0.1"), extra, String());
    EXPECT_EQ(loopback::RecordedRequest(log, 0), std::string((const char *)text.GetData(), text.GetSize()));
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL("/").GetBuffer()) + " failed"})
        << "the raw server answers \"/\" with 404";
}

TEST_F(HTTPConnectionManagerTest, OneConnectionRunsRequestsInCreationOrderAndEightRunTogether)
{
    // The slow file takes a while; the second request starts only once it is done.
    Receiver first, second;
    Get(URL("/slow/mid.bin"), first);
    Get(URL("/file/small.bin"), second);
    ASSERT_TRUE(RunUntil([&] { return second.finished; }));
    EXPECT_TRUE(first.finished);
    EXPECT_EQ(loopback::RecordedRequest(log, 0).substr(0, 18), "GET /slow/mid.bin ");
    EXPECT_EQ(loopback::RecordedRequest(log, 1).substr(0, 20), "GET /file/small.bin ");

    http.SetMaxConnections(-12);
    EXPECT_EQ(http.GetMaxConnections(), 8);
    std::vector<Receiver> many(8);
    for (Receiver &r : many)
        Get(URL("/slow/mid.bin"), r);
    u32 most = 0;
    ASSERT_TRUE(RunUntil(
        [&]
        {
            most = std::max(most, http.GetActiveRequestCount());
            for (const Receiver &r : many)
                if (!r.finished)
                    return false;
            return true;
        }));
    EXPECT_EQ(most, 8u) << "one activation per frame, up to eight";
    for (const Receiver &r : many)
        ExpectSameBytes(r.body, loopback::ReadFile(folder + "/mid.bin"));
}

TEST_F(HTTPConnectionManagerTest, DataCallbackAnswersFinishFailWaitOrConsume)
{
    struct Case
    {
        s32 answer;
        bool closes;
        const char *warning;
    };
    for (const Case &c :
         {Case{0, true, nullptr}, Case{-2, true, "cannot be processed."}, Case{5, false, nullptr}})
    {
        warnings.clear();
        Receiver receiver;
        receiver.answer = [&](Receiver &, s32 length, bool) { return length > 0 ? c.answer : 1; };
        Get(URL("/slow/mid.bin"), receiver);
        ASSERT_TRUE(RunUntil([&] { return !receiver.body.empty() || receiver.finished; }));
        RunFrames(5);
        EXPECT_EQ(http.GetActiveRequestCount() == 0, c.closes) << c.answer;
        if (c.warning)
        {
            EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL("/slow/mid.bin").GetBuffer()) + " " +
                                                         c.warning});
        }
        http.Reset(true);
    }
    // -16 keeps the bytes: the next call gets them again with what came since.
    Receiver waiting;
    int waits = 3;
    waiting.answer = [&](Receiver &, s32 length, bool done) {
        return length > 0 && waits-- > 0 ? -16 : done ? 0 : 1;
    };
    Get(URL("/file/big.bin"), waiting);
    ASSERT_TRUE(RunUntil([&] { return waiting.finished; }));
    ExpectSameBytes(waiting.body, loopback::ReadFile(folder + "/big.bin"));
}

TEST_F(HTTPConnectionManagerTest, ABodyTheMainThreadDoesNotTakeIsHeldBackBoundedAndArrivesWhole)
{
    // A body far larger than what the transport may hold for one request, on a server
    // that sends it as fast as the socket takes it.
    loopback::WriteFile(folder + "/huge.bin", loopback::Pattern(24 * 1024 * 1024, 4));
    Receiver receiver;
    Get(URL("/file/huge.bin"), receiver);
    ASSERT_TRUE(RunUntil([&] { return !receiver.body.empty() || receiver.finished; }));
    // Frames stop for a while: the transport holds at most its bound (plus one receive),
    // and the next frame hands over no more than that.
    const size_t before = receiver.body.size();
    usleep(500 * 1000);
    http.Update();
    const size_t taken = receiver.body.size() - before;
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, size_t(HTTPConnectionManager::kMaxHeldBody) + 65536);
    ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
    ExpectSameBytes(receiver.body, loopback::ReadFile(folder + "/huge.bin"));
    EXPECT_EQ(receiver.doneCalls, 1);
}

TEST_F(HTTPConnectionManagerTest, AnEndlessBodyACallerKeepsWaitingHoldsTheSocketNotMemory)
{
    // Each endless form: no length, chunked, and a length of 4,000,000,000.
    for (const char *path : {"/endless", "/endless-chunked", "/endless-long"})
    {
        // The caller takes pieces, then waits (its own room is full) for a second of frames,
        // then takes pieces again.
        bool waiting = false;
        Receiver receiver;
        receiver.answer = [&](Receiver &, s32, bool) { return waiting ? -16 : 1; };
        Get(URL(path), receiver);
        ASSERT_TRUE(RunUntil([&] { return receiver.body.size() > 2u * 1024 * 1024; })) << path;
        waiting = true;
        const u32 before = Memory::GetAllocatedBytes();
        u32 most = before;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        {
            http.Update();
            most = std::max(most, Memory::GetAllocatedBytes());
            usleep(2000);
        }
        // What the caller keeps, what the transport holds, and the blocks they change.
        EXPECT_LE(most - before,
                  2 * HTTPConnectionManager::kMaxWaitingBody + 2 * HTTPConnectionManager::kMaxHeldBody)
            << path;
        EXPECT_FALSE(receiver.finished) << path << ": a caller that took bytes before may wait";
        waiting = false;
        const size_t taken = receiver.body.size();
        ASSERT_TRUE(RunUntil([&] { return receiver.body.size() > taken + 8u * 1024 * 1024; })) << path;
        // Every byte in its place: none lost or repeated while the caller waited, and no
        // chunk framing among them.
        std::string cycle(65536, '\0');
        for (size_t i = 0; i < cycle.size(); ++i)
            cycle[i] = char(i & 255);
        size_t wrong = 0;
        for (size_t i = 0; i < receiver.body.size(); ++i)
            wrong += receiver.body[i] != cycle[i % cycle.size()] ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << path;
        http.Reset(false);
    }
}

TEST_F(HTTPConnectionManagerTest, ACallerThatGathersAnEndlessBodyFailsAtTheBound)
{
    // It keeps every byte until the body is done, which never comes.
    Receiver receiver;
    receiver.answer = [](Receiver &, s32, bool done) { return done ? 0 : -16; };
    const u32 before = Memory::GetAllocatedBytes();
    u32 most = before;
    Get(URL("/endless"), receiver);
    ASSERT_TRUE(RunUntil(
        [&]
        {
            most = std::max(most, Memory::GetAllocatedBytes());
            return receiver.finished || most - before > 64u * 1024 * 1024;
        }));
    EXPECT_EQ(receiver.failedCalls, 1);
    EXPECT_LE(most - before,
              2 * HTTPConnectionManager::kMaxWaitingBody + 2 * HTTPConnectionManager::kMaxHeldBody);
    EXPECT_EQ(warnings,
              std::vector<std::string>{std::string(URL("/endless").GetBuffer()) +
                                       " : the body passes 4194304 bytes before its caller takes any"});
    EXPECT_EQ(context.failures, 1);
}

TEST_F(HTTPConnectionManagerTest, CancelledRequestsEndWithoutAnotherCallback)
{
    Receiver pending, active;
    pending.cancelled = true;
    Get(URL("/file/small.bin"), pending);
    RunFrames(3);
    EXPECT_EQ(pending.calls, 0);
    EXPECT_EQ(http.GetPendingRequestCount(), 0u);

    Get(URL("/slow/mid.bin"), active);
    ASSERT_TRUE(RunUntil([&] { return !active.body.empty(); }));
    active.cancelled = true;
    const int calls = active.calls;
    RunFrames(5);
    EXPECT_EQ(active.calls, calls);
    EXPECT_EQ(http.GetActiveRequestCount(), 0u);
}

TEST_F(HTTPConnectionManagerTest, RedirectsMoveTheCallbacksToANewRequestAndLoopsEnd)
{
    Receiver receiver;
    Get(URL("/302"), receiver);
    ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
    ExpectSameBytes(receiver.body, loopback::ReadFile(folder + "/small.bin"));
    EXPECT_EQ(receiver.doneCalls, 1) << "the old channel closes without a final callback";
    EXPECT_EQ(loopback::RecordedRequest(log, 1).substr(0, 20), "GET /file/small.bin ");

    // 301 to another port (http.server) is followed too.
    loopback::Process files;
    ASSERT_TRUE(
        files.Start("python3 -u -m http.server 0 --bind 127.0.0.1 --directory " + folder + " 2>/dev/null"));
    Receiver moved;
    Get(URL("/to/http:~~127.0.0.1:" + std::to_string(files.port) + "~small.bin"), moved);
    ASSERT_TRUE(RunUntil([&] { return moved.finished; }));
    ExpectSameBytes(moved.body, loopback::ReadFile(folder + "/small.bin"));

    Receiver looping;
    warnings.clear();
    Get(URL("/loop"), looping);
    ASSERT_TRUE(RunUntil([&] { return looping.finished; }));
    EXPECT_EQ(looping.failedCalls, 1);
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL("/loop").GetBuffer()) + " failed"});
}

TEST_F(HTTPConnectionManagerTest, FailuresGiveMinusTwoWithTheirWarnings)
{
    // 404.
    Receiver missing;
    Get(URL("/nothing"), missing);
    ASSERT_TRUE(RunUntil([&] { return missing.finished; }));
    EXPECT_EQ(missing.failedCalls, 1);
    EXPECT_EQ(context.failures, 1) << "a pending network status returns to none";
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL("/nothing").GetBuffer()) + " failed"});

    // A refused connection, without a callback that asks to try again.
    loopback::Process closed;
    const int refusedPort = []
    {
        loopback::Process probe;
        return probe.Start("python3 -u -c \"import socket;s=socket.socket();s.bind(('127.0.0.1',0));"
                           "print('port',s.getsockname()[1],flush=True)\"")
                   ? probe.port
                   : 1;
    }();
    Receiver refused;
    Get(URL("/x", refusedPort), refused);
    ASSERT_TRUE(RunUntil([&] { return refused.finished; }));
    EXPECT_EQ(refused.failedCalls, 1);
    EXPECT_EQ(context.connectionFailures, 1);

    // No Content-Length: complete when the server closes, without a warning.
    warnings.clear();
    Receiver open;
    Get(URL("/nolength"), open);
    ASSERT_TRUE(RunUntil([&] { return open.finished; }));
    EXPECT_EQ(open.body, std::string(5000, 'x'));
    EXPECT_TRUE(warnings.empty());

    // No TLS: an https URL fails before any byte is sent.
    Receiver secure;
    Get(String(("https://127.0.0.1:" + std::to_string(raw.port) + "/file/small.bin").c_str()), secure);
    ASSERT_TRUE(RunUntil([&] { return secure.finished; }));
    EXPECT_EQ(secure.failedCalls, 1);
    EXPECT_EQ(loopback::RecordedRequest(log, 2), "")
        << "the raw server saw only the 404 and the no-length request";
}

TEST_F(HTTPConnectionManagerTest, SilenceTimesOutOnTheAdvancedClockAndCutBodiesFail)
{
    struct Case
    {
        const char *path;
        bool someBody;
        // The caller answers "keep waiting" until the request is done.
        bool waiting;
    };
    for (const Case &c :
         {Case{"/silent", false, false}, Case{"/stall", true, false}, Case{"/silent", false, true}})
    {
        warnings.clear();
        Receiver receiver;
        if (c.waiting)
            receiver.answer = [](Receiver &, s32, bool done) { return done ? 0 : -16; };
        Get(URL(c.path), receiver);
        ASSERT_TRUE(RunUntil([&] { return http.GetActiveRequestCount() == 1; }));
        RunFrames(50);
        EXPECT_FALSE(receiver.finished) << c.path;
        EXPECT_EQ(!receiver.body.empty(), c.someBody) << c.path;
        HTTPConnectionManager::AdvanceClock(21.0);
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
        EXPECT_EQ(receiver.failedCalls, 1) << "a body cut short is not complete: " << c.path;
        EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL(c.path).GetBuffer()) + " timeout"});
    }
}

TEST_F(HTTPConnectionManagerTest, ASuspendedRequestWaitsForItsPauseTestAndResumesWithARange)
{
    Receiver receiver;
    bool suspended = false;
    size_t offset = 0;
    // Some pieces are consumed, then the request suspends.
    receiver.answer = SuspendOnce(8192, true, suspended, offset);
    Get(URL("/slow/mid.bin"), receiver);
    ASSERT_TRUE(RunUntil([&] { return suspended; }));
    // While paused, a later request starts and finishes.
    Receiver later;
    Get(URL("/file/small.bin"), later);
    ASSERT_TRUE(RunUntil([&] { return later.finished; }));
    EXPECT_FALSE(receiver.finished);
    receiver.paused = false;
    ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
    ExpectSameBytes(receiver.body, loopback::ReadFile(folder + "/mid.bin"));
    // The length handed over is the whole body's, also while the range brings the rest.
    for (u32 length : receiver.lengths)
        if (length != 0)
        {
            EXPECT_EQ(length, receiver.body.size());
        }
    // The resumed request asked for the rest, its range line ending in a line feed alone.
    std::string resumed;
    for (int n = 0; n < 4; ++n)
        if (loopback::RecordedRequest(log, n).find("Range: bytes=") != std::string::npos)
            resumed = loopback::RecordedRequest(log, n);
    EXPECT_NE(resumed.find("Range: bytes=" + std::to_string(offset) + "-\n\r\n"), std::string::npos)
        << loopback::RecordedRequest(log, 0) << loopback::RecordedRequest(log, 1)
        << loopback::RecordedRequest(log, 2);
}

TEST_F(HTTPConnectionManagerTest, TheSocksRelayCarriesRefusedConnectionsOrDeniesThem)
{
    loopback::Process grant, deny;
    const std::string relay = loopback::Script(folder, "socks.py", loopback::kSocksRelay);
    ASSERT_TRUE(grant.Start("python3 -u " + relay + " " + std::to_string(raw.port) + " grant"));
    ASSERT_TRUE(deny.Start("python3 -u " + relay + " " + std::to_string(raw.port) + " deny"));
    // Port 1 on 127.0.0.1 refuses: the relay forwards to the raw server whatever the target.
    context.socksHost = String("127.0.0.1");
    context.socksPort = (u32)grant.port;
    Receiver relayed;
    Get(URL("/file/small.bin", 1), relayed);
    ASSERT_TRUE(RunUntil([&] { return relayed.finished; }));
    ExpectSameBytes(relayed.body, loopback::ReadFile(folder + "/small.bin"));

    context.socksPort = (u32)deny.port;
    Receiver denied;
    Get(URL("/file/small.bin", 1), denied);
    ASSERT_TRUE(RunUntil([&] { return denied.finished; }));
    EXPECT_EQ(denied.failedCalls, 1);
    EXPECT_EQ(context.pendingWarning, "Proxy NetworkRequest Denied");
}

// A host that drops connection attempts (a listener whose accept queue is full): a blocking
// connect held the transport's mutex, and every main-thread step that takes it, for about two
// minutes. The attempt now ends at its time limit on the client's clock, and a reset or the
// client's end meanwhile ends it at once.
TEST_F(HTTPConnectionManagerTest, AConnectionAttemptEndsAtItsTimeLimitAndNeverHoldsTheMainThread)
{
    loopback::FullListener dropping;
    ASSERT_TRUE(dropping.Open());
    const auto seconds = [](std::chrono::steady_clock::time_point since)
    { return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count(); };

    Receiver dropped;
    Get(URL("/x", dropping.port), dropped);
    RunFrames(20);
    EXPECT_FALSE(dropped.finished) << "still connecting";
    HTTPConnectionManager::AdvanceClock(SocketConnector::kConnectSeconds + 1.0);
    ASSERT_TRUE(RunUntil([&] { return dropped.finished; }));
    EXPECT_EQ(dropped.failedCalls, 1);
    EXPECT_EQ(context.connectionFailures, 1);

    // A reset, and the end of a client, while an attempt is under way.
    for (const bool destroy : {false, true})
    {
        HTTPConnectionManager *client = new HTTPConnectionManager();
        client->SetNetworkContext(&context);
        Receiver waiting;
        EXPECT_TRUE(client->CreateGetRequest(URL("/x", dropping.port), String(), Receiver::OnData, &waiting,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        for (int frame = 0; frame < 20; ++frame)
        {
            client->Update();
            usleep(2000);
        }
        ASSERT_TRUE(client->IsRunning()) << "the transport is connecting";
        const auto begin = std::chrono::steady_clock::now();
        if (destroy)
            delete client;
        else
            client->Reset(false);
        // Not a measure of speed (the frame budget is the benchmark's): a guard that fails
        // in seconds where the blocking connect took minutes.
        EXPECT_LT(seconds(begin), 2.0) << (destroy ? "destruction" : "reset");
        if (!destroy)
            delete client;
        EXPECT_FALSE(waiting.finished) << "no callback after a reset";
    }
}

TEST_F(HTTPConnectionManagerTest, RequestsThatCannotBeCreatedAreRefusedWithTheirWarning)
{
    // Everything the calls need is made first: the failure hits the request itself.
    const String url = URL("/");
    const String name("f");
    http.AddFormField(String("a"), String("1"), 0);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(http.CreatePostRequest(url, String(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr));
    EXPECT_EQ(http.GetFormData().GetSize(), 0u) << "the form data is used up either way";
    Buffer file;
    file.Append(1, "x");
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(http.CreateFilePostRequest(url, String(), file, name, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr));
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(http.CreateGetRequest(url, String(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(http.GetPendingRequestCount(), 0u);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Failed to create HTTP Post Request.",
                                                  "Failed to create HTTP File Post Request.",
                                                  "Failed to create HTTP Get Request."}));
}

TEST_F(HTTPConnectionManagerTest, FormFieldsAreJoinedWithoutEncoding)
{
    // The first field has no "&"; an empty name adds nothing; values go in as given.
    EXPECT_TRUE(http.AddFormField(String("ENVNAME"), String("Slot+1"), 200));
    EXPECT_TRUE(http.AddFormField(String(""), String("ignored"), 0));
    Buffer value;
    value.Append(3, "a%b");
    EXPECT_TRUE(http.AddFormField(String("qmm"), value, 0));
    EXPECT_EQ(std::string((const char *)http.GetFormData().GetData(), http.GetFormData().GetSize()),
              "ENVNAME=Slot+1&qmm=a%b");
    http.ClearFormData();
    EXPECT_EQ(http.GetFormData().GetSize(), 0u);
}

TEST_F(HTTPConnectionManagerTest, FormEncodingKeepsPlainTextAndEscapesTheRest)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"Level_1", "Level_1"},
        {"-1.500000", "-1.500000"},
        {"a*b", "a*b"},
        {"a b", "a+b"},
        {"x&SAVE_PLAYER=9", "x%26SAVE_PLAYER%3D9"},
        {"<VE n=\"e\">", "%3CVE+n%3D%22e%22%3E"},
        {"+%/~", "%2B%25%2F%7E"},
        {std::string("\0\xff\n", 3), "%00%FF%0A"},
        {"", ""},
    };
    for (const auto &c : cases)
    {
        Buffer out;
        out.Append(2, "[]");
        ASSERT_TRUE(HTTPConnectionManager::AppendFormEncoded(out, (u32)c.in.size(), c.in.data()));
        EXPECT_EQ(Text(out), "[]" + c.out) << c.in;
    }
}

TEST_F(HTTPConnectionManagerTest, AResetFromACallbackDropsEverythingWithoutAnotherCallback)
{
    Receiver first, queued;
    first.answer = [&](Receiver &, s32 length, bool)
    {
        if (length > 0)
            http.Reset(true);
        return 1;
    };
    Get(URL("/slow/mid.bin"), first);
    Get(URL("/file/small.bin"), queued);
    queued.cancelled = false;
    ASSERT_TRUE(RunUntil([&] { return !first.body.empty(); }));
    const int calls = first.calls;
    RunFrames(20);
    EXPECT_EQ(first.calls, calls);
    EXPECT_EQ(queued.calls, 0);
    EXPECT_EQ(http.GetPendingRequestCount(), 0u);
    EXPECT_EQ(http.GetActiveRequestCount(), 0u);
}

// The status and the fields were read anywhere in the header block, a 204's body and a
// chunked body's framing were kept: error answers were successes, and bodies were cut or
// framed. Each canned answer is what a hostile or broken server sends.
TEST_F(HTTPConnectionManagerTest, AnswersAreJudgedByTheirStatusLineAndTheirOwnFields)
{
    const std::string start = loopback::Pattern(3000, 7);
    struct Case
    {
        const char *name;
        std::string answer;
        // Null: the request fails; else the body it gives (`start` for "start").
        const char *body;
        // A warning that says why (beside "%s failed"), or null.
        const char *why;
    };
    const Case cases[] = {
        {"500", "HTTP/1.0 500 Internal Server Error\r\nX-Note: was 200 OK\r\nContent-Length: 5\r\n\r\nerror",
         nullptr, nullptr},
        {"404", "HTTP/1.0 404 Not Found\r\nX-Note: 200 OK\r\nContent-Length: 5\r\n\r\nerror", nullptr,
         nullptr},
        {"503", "HTTP/1.0 503 Service Unavailable\r\nRetry-After: 200 OK\r\nContent-Length: 5\r\n\r\nerror",
         nullptr, nullptr},
        {"nostatus", "X-Note: HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nerror", nullptr, nullptr},
        {"original",
         "HTTP/1.0 200 OK\r\nX-Original-Content-Length: 1000\r\nContent-Length: 3000\r\n\r\n" + start,
         "start", nullptr},
        {"lower", "HTTP/1.1 200 OK\r\ncontent-length: 10\r\n\r\n0123456789extra", "0123456789", nullptr},
        {"twolengths", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 10\r\n\r\n0123456789",
         nullptr, "its Content-Length cannot be read"},
        {"206ok", "HTTP/1.0 206 OK\r\nContent-Range: bytes 0-9/10\r\nContent-Length: 10\r\n\r\n0123456789",
         "0123456789", nullptr},
        {"206half",
         "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 0-4/10\r\nContent-Length: 5\r\n\r\n01234",
         nullptr, "its Content-Range bytes 0-4/10 is not the rest from byte 0 to the end"},
        {"204", "HTTP/1.0 204 No Content\r\nContent-Length: 5\r\n\r\nerror", "", nullptr},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n5\r\nhello\r\n6;x=y\r\n "
         "world\r\n0\r\nX-Trailer: z\r\n\r\nignored",
         "hello world", nullptr},
        {"chunkedcut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", nullptr,
         nullptr},
        {"chunkedsize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
         nullptr, "a chunk size of its chunked body cannot be read"},
        {"chunkedend", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n",
         nullptr, "a chunk of its chunked body does not end where its size says"},
        {"gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         nullptr, "its transfer coding 'gzip, chunked' cannot be read"},
        {"302", "HTTP/1.0 302 Found\r\nX-Location: /file/small.bin\r\nContent-Length: 5\r\n\r\nerror",
         nullptr, "its redirect names no Location"},
        {"200note",
         "HTTP/1.0 200 OK\r\nX-Note: 302 Found\r\nLocation: /file/small.bin\r\nContent-Length: "
         "5\r\n\r\nright",
         "right", nullptr},
    };
    mkdir((folder + "/say").c_str(), 0700);
    for (const Case &c : cases)
    {
        loopback::WriteFile(folder + "/say/" + c.name, c.answer);
        warnings.clear();
        Receiver receiver;
        const String url = URL(std::string("/say/") + c.name);
        Get(url, receiver);
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; })) << c.name;
        if (c.body)
        {
            EXPECT_EQ(receiver.failedCalls, 0) << c.name;
            EXPECT_EQ(receiver.doneCalls, 1) << c.name;
            const std::string body = std::string(c.body) == "start" ? start : c.body;
            EXPECT_TRUE(receiver.body == body) << c.name << ": " << receiver.body.size() << " bytes";
            EXPECT_TRUE(warnings.empty()) << c.name << ": " << (warnings.empty() ? "" : warnings[0]);
            continue;
        }
        EXPECT_EQ(receiver.failedCalls, 1) << c.name;
        // A body cut short may have handed over its first bytes before the cut arrived.
        if (std::string(c.name) != "chunkedcut")
        {
            EXPECT_EQ(receiver.body, "") << c.name << ": no byte of a refused answer reaches the caller";
        }
        std::vector<std::string> expected;
        if (c.why)
            expected.push_back(std::string(url.GetBuffer()) + " : " + c.why);
        expected.push_back(std::string(url.GetBuffer()) + " failed");
        EXPECT_EQ(warnings, expected) << c.name;
    }
}

// After a pause the client asks "Range: bytes=N-". A "200" with another body had its first N
// bytes skipped and the rest appended, a "206" was taken whatever its end and total, and
// a real "206 OK" failed. A resumed download is now the whole file or fails, never a mix.
TEST_F(HTTPConnectionManagerTest, AResumedDownloadIsTheWholeFileOrFails)
{
    const std::string file = loopback::ReadFile(folder + "/mid.bin");
    struct Case
    {
        const char *kind;
        bool whole;
        // What the failure's warning says after the URL, or null.
        const char *why;
    };
    const Case cases[] = {
        {"good", true, nullptr},
        {"206ok", true, nullptr},
        {"nolength", true, nullptr},
        {"chunked", true, nullptr},
        {"redirect", true, nullptr},
        {"other200", false, "status 200 answers the request for the rest from byte "},
        {"short200", false, "status 200 answers the request for the rest from byte "},
        {"note206", false, "status 200 answers the request for the rest from byte "},
        {"shortrange", false, "its Content-Range bytes "},
        {"bigtotal", false,
         "its Content-Range total 165536 differs from the 65536 bytes of the first answer"},
        {"elsewhere", false, "its Content-Range bytes "},
    };
    for (const Case &c : cases)
    {
        warnings.clear();
        Receiver receiver;
        bool suspended = false;
        size_t offset = 0;
        receiver.answer = SuspendOnce(8192, false, suspended, offset);
        const String url = URL(std::string("/resume/") + c.kind + "/mid.bin");
        Get(url, receiver);
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; })) << c.kind;
        ASSERT_TRUE(suspended) << c.kind;
        if (c.whole)
        {
            EXPECT_EQ(receiver.failedCalls, 0) << c.kind;
            ExpectSameBytes(receiver.body, file);
            EXPECT_EQ(receiver.lengths.back(), file.size()) << c.kind;
            continue;
        }
        EXPECT_EQ(receiver.failedCalls, 1) << c.kind;
        EXPECT_EQ(receiver.doneCalls, 0) << c.kind;
        EXPECT_EQ(receiver.body.size(), offset) << c.kind << ": nothing of the second answer is taken";
        EXPECT_TRUE(receiver.body == file.substr(0, offset)) << c.kind;
        ASSERT_EQ(warnings.size(), 2u) << c.kind;
        EXPECT_EQ(warnings[0].find(std::string(url.GetBuffer()) + " : " + c.why), 0u) << warnings[0];
        EXPECT_EQ(warnings[1], std::string(url.GetBuffer()) + " failed");
    }
}

// A post whose answer nobody takes (the environment save) was not held to any bound: an
// endless answer ran for ever, a dripping one too, and every request queued behind it waited.
TEST_F(HTTPConnectionManagerTest, AnAnswerNobodyTakesIsBoundedAndTheRequestsBehindItGoOut)
{
    const auto untakenPost = [&](const char *path)
    {
        http.AddFormField(String("ENVNAME"), String("Slot"), 0);
        EXPECT_TRUE(http.CreatePostRequest(URL(path), String(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr));
    };
    // Endless and fast: it ends once its body passes the bound a taken answer has.
    untakenPost("/endless");
    Receiver behind;
    Get(URL("/file/small.bin"), behind);
    ASSERT_TRUE(RunUntil([&] { return behind.finished; }));
    ExpectSameBytes(behind.body, loopback::ReadFile(folder + "/small.bin"));
    EXPECT_EQ(warnings,
              std::vector<std::string>{std::string(URL("/endless").GetBuffer()) +
                                       " : the answer nobody takes passes 4194304 bytes; the request ends"});

    // Dripping: it ends some seconds after its headers (the clock is advanced).
    warnings.clear();
    untakenPost("/drip");
    Receiver second;
    Get(URL("/file/small.bin"), second);
    ASSERT_TRUE(RunUntil([&] { return http.GetActiveRequestCount() == 1; }));
    RunFrames(100);
    EXPECT_FALSE(second.finished);
    HTTPConnectionManager::AdvanceClock(HTTPConnectionManager::kUntakenSeconds + 1.0);
    ASSERT_TRUE(RunUntil([&] { return second.finished; }));
    EXPECT_EQ(second.failedCalls, 0);
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL("/drip").GetBuffer()) +
                                                 " : the answer nobody takes lasts more than 20 seconds; the "
                                                 "request ends"});
}

// A byte every 50 ms never let the 20 s idle limit run out: an answer that is taken could
// hold the queue for days. One that moves fewer than 1,024 bytes in 60 s now times out.
TEST_F(HTTPConnectionManagerTest, AnAnswerThatMovesTooFewBytesInAMinuteTimesOut)
{
    Receiver dripping;
    Get(URL("/drip"), dripping);
    ASSERT_TRUE(RunUntil([&] { return dripping.body.size() >= 2; }));
    // The clock moves 15 s at a time, bytes keep coming in between: never 20 s of silence.
    for (int step = 0; step < 5 && !dripping.finished; ++step)
    {
        HTTPConnectionManager::AdvanceClock(15.0);
        const size_t before = dripping.body.size();
        ASSERT_TRUE(RunUntil([&] { return dripping.finished || dripping.body.size() > before; }));
    }
    ASSERT_TRUE(RunUntil([&] { return dripping.finished; }));
    EXPECT_EQ(dripping.failedCalls, 1);
    const std::string url = URL("/drip").GetBuffer();
    EXPECT_EQ(warnings, (std::vector<std::string>{url + " : fewer than 1024 bytes moved in 60 seconds",
                                                  url + " timeout"}));
}
