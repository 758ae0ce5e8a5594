// The HTTP client against real servers on 127.0.0.1: python3's http.server for files, a
// raw recording server for everything else, and a SOCKS4 relay. Time-outs use the
// client's clock, advanced by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
// The log lines of the running case. They live as long as the program: a case that ends
// early (a failed assertion) leaves nothing for a later line to reach.
std::vector<std::string> warnings;
std::vector<std::string> messages;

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
    // Body bytes consumed over all calls, those of a body dropped at a restart included.
    size_t taken = 0;
    std::vector<u32> lengths;
    int calls = 0;
    int doneCalls = 0;
    int failedCalls = 0;
    // Calls that started the body again from its first byte.
    int restarts = 0;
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
        if (length == HTTPConnectionManager::kBodyRestarts)
        {
            // What was taken belongs to the old body.
            EXPECT_EQ(data, nullptr);
            ++r.restarts;
            r.body.clear();
            return 1;
        }
        // By default every piece is consumed and the last one finishes the request.
        const s32 result = r.answer ? r.answer(r, length, done) : done ? 0 : 1;
        if (result != -16 && result != -256 && result != -1 && data)
        {
            r.body.append(static_cast<const char *>(data), (size_t)length);
            r.taken += (size_t)length;
        }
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
// until the test clears it. With a `gate` (a file the raw server waits for before it sends
// more than the first 16384 bytes of a "?gate=" answer), the gate opens once `after` bytes are
// in: the request suspends in the middle of its body however late the frames come.
std::function<s32(Receiver &, s32, bool)> SuspendOnce(size_t after, bool pause, bool &suspended,
                                                      size_t &offset, const std::string &gate = "")
{
    return [after, pause, &suspended, &offset, gate](Receiver &r, s32 length, bool done) -> s32
    {
        if (!suspended && length > 0 && r.body.size() >= after)
        {
            suspended = true;
            offset = r.body.size();
            r.paused = pause;
            return -256;
        }
        if (!gate.empty() && length > 0 && r.body.size() + (size_t)length >= after)
            loopback::WriteFile(gate, "");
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
        Log::SetMessageCallback(nullptr);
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
    // Runs frames until the condition holds (false when it did not within the tests' bound).
    bool RunUntil(const std::function<bool()> &condition)
    {
        return testwait::Until(
            condition, [&] { http.Update(); }, testwait::kSeconds, 2000);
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
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL("/").GetBuffer()) +
                                                 " failed : status 404 'Not Found'"})
        << "the raw server answers \"/\" with 404";
}

// A post whose body opens with the caller's header lines sent them with their own bare line
// feeds, and a resume's range line ended with one: servers that hold to HTTP refuse such a
// request (lighttpd answers 400). Every line of every request the client builds ends with CR LF.
TEST_F(HTTPConnectionManagerTest, EveryLineOfEveryRequestEndsWithCarriageReturnAndLineFeed)
{
    Receiver get, post, crlfPost, upload, redirected, resumed;
    EXPECT_TRUE(http.CreateGetRequest(URL("/file/small.bin"), String("sid=7; lang=fr"), Receiver::OnData,
                                      &get, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    http.AddFormData(String("X-Caller: 1\nReferer: http://here/\n\nA=1&B=2"));
    EXPECT_TRUE(http.CreatePostRequest(URL("/upload"), String(), Receiver::OnData, &post, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr));
    http.AddFormData(String("X-Caller: 2\r\nX-Other: 3\n\n<soap>x</soap>"));
    EXPECT_TRUE(http.CreatePostRequest(URL("/upload"), String(), Receiver::OnData, &crlfPost, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    Buffer file;
    file.Append(11, "line\nfeeds\n");
    EXPECT_TRUE(http.CreateFilePostRequest(URL("/upload"), String(), file, String("a.txt"), Receiver::OnData,
                                           &upload, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr));
    Get(URL("/302"), redirected);
    bool suspended = false;
    size_t offset = 0;
    resumed.answer = SuspendOnce(8192, false, suspended, offset, folder + "/more");
    Get(URL("/slow/mid.bin?gate=more"), resumed);
    ASSERT_TRUE(RunUntil([&] { return resumed.finished; }));
    for (const Receiver *r : {&get, &post, &crlfPost, &upload, &redirected})
        EXPECT_TRUE(r->finished && r->failedCalls == 0);
    const std::vector<std::string> expected = {"GET /file/small.bin HTTP/1.0",
                                               "POST /upload HTTP/1.0",
                                               "POST /upload HTTP/1.0",
                                               "POST /upload HTTP/1.0",
                                               "GET /302 HTTP/1.0",
                                               "GET /slow/mid.bin?gate=more HTTP/1.0",
                                               "GET /file/small.bin HTTP/1.0",
                                               "GET /slow/mid.bin?gate=more HTTP/1.1"};
    for (size_t n = 0; n < expected.size(); ++n)
    {
        const std::string request = loopback::RecordedRequest(log, (int)n);
        const size_t end = request.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << request;
        EXPECT_EQ(request.substr(0, request.find("\r\n")), expected[n]);
        const std::string head = request.substr(0, end + 4);
        for (size_t at = head.find('\n'); at != std::string::npos; at = head.find('\n', at + 1))
            EXPECT_EQ(head[at - 1], '\r') << "a line feed alone in request " << n << ":\n" << head;
    }
    // The caller's lines went out as header lines, the rest as the body.
    EXPECT_NE(loopback::RecordedRequest(log, 1).find("\r\nX-Caller: 1\r\nReferer: http://here/\r\n"),
              std::string::npos);
    EXPECT_EQ(loopback::RecordedRequest(log, 1).substr(loopback::RecordedRequest(log, 1).size() - 11),
              "\r\n\r\nA=1&B=2");
    EXPECT_NE(loopback::RecordedRequest(log, 2).find("\r\nX-Caller: 2\r\nX-Other: 3\r\n"), std::string::npos);
    EXPECT_NE(loopback::RecordedRequest(log, 7).find("\r\nRange: bytes=" + std::to_string(offset) + "-\r\n"),
              std::string::npos);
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
    // Each answer holds the rest of its body until all eight have run together (or the
    // server tires of waiting): however slow the frames, none ends before the last starts.
    std::vector<Receiver> many(8);
    for (Receiver &r : many)
        Get(URL("/slow/mid.bin?gate=more"), r);
    u32 most = 0;
    ASSERT_TRUE(RunUntil(
        [&]
        {
            most = std::max(most, http.GetActiveRequestCount());
            if (most >= 8)
                loopback::WriteFile(folder + "/more", "");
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
        // The server holds all but the first 16384 bytes: a request the answer leaves open
        // cannot end for want of more body, however slow the frames.
        const String url = URL("/slow/mid.bin?gate=never");
        Get(url, receiver);
        ASSERT_TRUE(RunUntil([&] { return !receiver.body.empty() || receiver.finished; }));
        // A closing answer ends the request within frames; an open one leaves it active.
        if (c.closes)
            RunUntil([&] { return http.GetActiveRequestCount() == 0; });
        RunFrames(5);
        EXPECT_EQ(http.GetActiveRequestCount() == 0, c.closes) << c.answer;
        if (c.warning)
        {
            EXPECT_EQ(warnings, std::vector<std::string>{std::string(url.GetBuffer()) + " " + c.warning});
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
    // and the next frame hands over no more than that. A frame that found nothing held (a
    // loaded machine gave the transport or the server no time) is followed by another pause.
    const size_t before = receiver.body.size();
    size_t taken = 0;
    ASSERT_TRUE(testwait::Until([&] { return (taken = receiver.body.size() - before) > 0; },
                                [&]
                                {
                                    usleep(500 * 1000);
                                    http.Update();
                                }));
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
    EXPECT_EQ(warnings, std::vector<std::string>{
                            std::string(URL("/endless").GetBuffer()) +
                            " failed : the body passes 4194304 bytes before its caller takes any"});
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
    RunUntil([&] { return http.GetActiveRequestCount() == 0; });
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
    EXPECT_EQ(warnings,
              std::vector<std::string>{std::string(URL("/loop").GetBuffer()) +
                                       " failed : status 302 'Found' to '/loop' is not followed: the "
                                       "request was redirected 10 times already"});
}

// User information in a URL (a password, often) is never sent, never written to the log and
// names no host: a request's own URL goes to its host without it, with a warning; a redirect
// to a URL that holds it is refused with that reason. A fragment is never sent, in a
// request's URL or in a redirect's.
TEST_F(HTTPConnectionManagerTest, UserInformationAndFragmentsAreNeverSentOrLogged)
{
    const std::string port = std::to_string(raw.port);
    const auto secretLogged = [&]
    {
        for (const std::string &line : warnings)
            if (line.find("secret") != std::string::npos)
                return true;
        return false;
    };
    struct Case
    {
        const char *what;
        std::string url;
        // The request line the server got, and the warning.
        std::string line;
        std::string warning;
    };
    const Case cases[] = {
        {"a password and a fragment", "http://user:secret@127.0.0.1:" + port + "/file/small.bin#part",
         "GET /file/small.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n",
         "http://127.0.0.1:" + port + "/file/small.bin : the user information of its URL is not sent"},
        {"a user alone", "http://user@127.0.0.1:" + port + "/file/small.bin",
         "GET /file/small.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n",
         "http://127.0.0.1:" + port + "/file/small.bin : the user information of its URL is not sent"},
        {"a redirect to a fragment", "http://127.0.0.1:" + port + "/to/~file~small.bin!part",
         "GET /file/small.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n", ""},
    };
    u32 recorded = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        warnings.clear();
        Receiver receiver;
        Get(String(c.url.c_str()), receiver);
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
        ExpectSameBytes(receiver.body, loopback::ReadFile(folder + "/small.bin"));
        // A redirect's first request, then the one it names.
        recorded += c.warning.empty() ? 2 : 1;
        const std::string request = loopback::RecordedRequest(log, recorded - 1);
        EXPECT_EQ(request.substr(0, c.line.size()), c.line);
        EXPECT_EQ(request.find("secret"), std::string::npos);
        EXPECT_EQ(request.find('#'), std::string::npos);
        EXPECT_EQ(warnings,
                  c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        EXPECT_FALSE(secretLogged());
    }

    // A redirect whose Location holds user information leaves no password in the log, whatever
    // the form of the reference: one that names it is refused, saying so, the Location masked
    // before its resolution and the request's URL after it; one the resolver takes for a path
    // (backslashes, no scheme) loops until the redirects run out, masked all the same. The
    // server decodes "%73ecret" and "%5C" in the path it is asked for into the Location's
    // "secret" and "\\".
    messages.clear();
    Log::SetMessageCallback([](u32, const char *text) { messages.push_back(text); });
    const std::string here = "http://127.0.0.1:" + port + "/to/";
    const std::string at = "***@127.0.0.1:" + port;
    const std::string refused =
        " is not followed: it holds user information, which this player neither sends nor follows";
    const std::string looped = " is not followed: the request was redirected 10 times already";
    struct Redirect
    {
        const char *what;
        std::string to;
        // The whole warning; empty where the request's URL grows at each redirect.
        std::string warning;
        // The requests the server got: a refused redirect sends nothing to its target.
        int requests;
    };
    const Redirect redirects[] = {
        {"absolute", "http:~~user:%73ecret@127.0.0.1:" + port + "~file~small.bin",
         here + at + "~file~small.bin failed : status 301 'Moved Permanently' to 'http://" + at +
             "/file/small.bin'" + refused,
         1},
        {"scheme-relative", "~~user:%73ecret@127.0.0.1:" + port + "~file~small.bin",
         here + at + "~file~small.bin failed : status 301 'Moved Permanently' to '//" + at +
             "/file/small.bin'" + refused,
         1},
        {"backslashes", "%5C%5Cuser:%73ecret@127.0.0.1:" + port + "%5Cfile%5Csmall.bin",
         here + "\\\\" + at + "\\file\\small.bin failed : status 301 'Moved Permanently' to '\\\\" + at +
             "\\file\\small.bin'" + looped,
         11},
        {"no scheme", "user:%73ecret@127.0.0.1:" + port + "~file~small.bin", "", 11},
    };
    for (const Redirect &c : redirects)
    {
        SCOPED_TRACE(c.what);
        warnings.clear();
        Receiver receiver;
        Get(URL("/to/" + c.to), receiver);
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
        EXPECT_EQ(receiver.failedCalls, 1);
        ASSERT_EQ(warnings.size(), 1u);
        if (!c.warning.empty())
        {
            EXPECT_EQ(warnings[0], c.warning);
        }
        EXPECT_NE(warnings[0].find(at), std::string::npos) << warnings[0];
        EXPECT_FALSE(secretLogged());
        for (const std::string &line : messages)
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        recorded += c.requests;
        EXPECT_NE(loopback::RecordedRequest(log, recorded - 1), "");
        EXPECT_EQ(loopback::RecordedRequest(log, recorded), "") << "nothing went to the redirect's target";
    }
}

TEST_F(HTTPConnectionManagerTest, FailuresGiveMinusTwoWithTheirWarnings)
{
    // 404.
    Receiver missing;
    Get(URL("/nothing"), missing);
    ASSERT_TRUE(RunUntil([&] { return missing.finished; }));
    EXPECT_EQ(missing.failedCalls, 1);
    EXPECT_EQ(context.failures, 1) << "a pending network status returns to none";
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL("/nothing").GetBuffer()) +
                                                 " failed : status 404 'Not Found'"});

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
    warnings.clear();
    Get(URL("/x", refusedPort), refused);
    ASSERT_TRUE(RunUntil([&] { return refused.finished; }));
    EXPECT_EQ(refused.failedCalls, 1);
    EXPECT_EQ(context.connectionFailures, 1);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            std::string(URL("/x", refusedPort).GetBuffer()) +
                            " failed : cannot connect to 127.0.0.1:" + std::to_string(refusedPort) +
                            ": the connection could not be made (Connection refused)"});

    // No Content-Length: complete when the server closes, without a warning.
    warnings.clear();
    Receiver open;
    Get(URL("/nolength"), open);
    ASSERT_TRUE(RunUntil([&] { return open.finished; }));
    EXPECT_EQ(open.body, std::string(5000, 'x'));
    EXPECT_TRUE(warnings.empty());

    // No TLS: an https URL fails before any byte is sent.
    Receiver secure;
    const std::string secureURL = "https://127.0.0.1:" + std::to_string(raw.port) + "/file/small.bin";
    Get(String(secureURL.c_str()), secure);
    ASSERT_TRUE(RunUntil([&] { return secure.finished; }));
    EXPECT_EQ(secure.failedCalls, 1);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            secureURL + " failed : https needs TLS, which this player does not have"});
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
        const char *why;
    };
    for (const Case &c : {Case{"/silent", false, false, "no answer within 20 seconds"},
                          Case{"/stall", true, false, "no data for 20 seconds"},
                          Case{"/silent", false, true, "no answer within 20 seconds"}})
    {
        warnings.clear();
        Receiver receiver;
        if (c.waiting)
            receiver.answer = [](Receiver &, s32, bool done) { return done ? 0 : -16; };
        Get(URL(c.path), receiver);
        ASSERT_TRUE(RunUntil([&] { return http.GetActiveRequestCount() == 1; }));
        // The server holds the connection until the client ends it: nothing but the client's
        // time limit ends the request, however slow the frames.
        if (c.someBody)
        {
            ASSERT_TRUE(RunUntil([&] { return !receiver.body.empty() || receiver.finished; })) << c.path;
        }
        RunFrames(50);
        EXPECT_FALSE(receiver.finished) << c.path;
        EXPECT_EQ(!receiver.body.empty(), c.someBody) << c.path;
        HTTPConnectionManager::AdvanceClock(21.0);
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
        EXPECT_EQ(receiver.failedCalls, 1) << "a body cut short is not complete: " << c.path;
        EXPECT_EQ(warnings,
                  std::vector<std::string>{std::string(URL(c.path).GetBuffer()) + " timeout : " + c.why});
    }
}

TEST_F(HTTPConnectionManagerTest, ASuspendedRequestWaitsForItsPauseTestAndResumesWithARange)
{
    Receiver receiver;
    bool suspended = false;
    size_t offset = 0;
    // Some pieces are consumed, then the request suspends.
    receiver.answer = SuspendOnce(8192, true, suspended, offset, folder + "/more");
    Get(URL("/slow/mid.bin?gate=more"), receiver);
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
    // The resumed request asked for the rest in HTTP/1.1, every line of it ending in CR LF as
    // the first request's do (a range line that ended in a line feed alone made lighttpd
    // answer 400).
    std::string resumed;
    for (int n = 0; n < 4; ++n)
        if (loopback::RecordedRequest(log, n).find("Range: bytes=") != std::string::npos)
            resumed = loopback::RecordedRequest(log, n);
    EXPECT_EQ(resumed.find("GET /slow/mid.bin?gate=more HTTP/1.1\r\n"), 0u) << resumed;
    EXPECT_NE(resumed.find("\r\nConnection: close\r\n"), std::string::npos) << resumed;
    // The range is of the version the first answer named.
    EXPECT_NE(resumed.find("\r\nRange: bytes=" + std::to_string(offset) + "-\r\nIf-Range: \""),
              std::string::npos)
        << resumed;
    for (size_t at = resumed.find('\n'); at != std::string::npos; at = resumed.find('\n', at + 1))
        EXPECT_EQ(resumed[at - 1], '\r') << "a line of the resume ends in a line feed alone: " << resumed;
}

// A request suspended at the call that handed over the end of its body (the transport had
// taken in the whole answer while the frames were held back) was called again at the next
// frame, paused or not, and ended without the range request: its caller got the body while
// it waited. It now waits for its pause test and asks for the rest, as any suspended request.
TEST_F(HTTPConnectionManagerTest, ARequestSuspendedAtTheEndOfItsBodyWaitsAndResumesWithARange)
{
    Receiver receiver;
    bool suspended = false;
    size_t offset = 0;
    receiver.answer = SuspendOnce(1, true, suspended, offset);
    Get(URL("/slow/mid.bin?gate=more"), receiver);
    ASSERT_TRUE(RunUntil([&] { return !receiver.body.empty(); }));
    // No frame until the whole answer went out and the transport took it in.
    loopback::WriteFile(folder + "/more", "");
    for (int wait = 0; wait < 1000 && access((folder + "/more.sent").c_str(), F_OK) != 0; ++wait)
        usleep(10000);
    usleep(300 * 1000);
    ASSERT_TRUE(RunUntil([&] { return suspended; }));
    EXPECT_GT(offset, 0u);
    const int calls = receiver.calls;
    RunFrames(20);
    EXPECT_EQ(receiver.calls, calls) << "no call while it is paused";
    EXPECT_FALSE(receiver.finished);
    receiver.paused = false;
    ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
    ExpectSameBytes(receiver.body, loopback::ReadFile(folder + "/mid.bin"));
    EXPECT_EQ(receiver.failedCalls, 0);
    EXPECT_NE(loopback::RecordedRequest(log, 1).find("\r\nRange: bytes=" + std::to_string(offset) + "-\r\n"),
              std::string::npos)
        << loopback::RecordedRequest(log, 1);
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
    warnings.clear();
    Get(URL("/file/small.bin", 1), denied);
    ASSERT_TRUE(RunUntil([&] { return denied.finished; }));
    EXPECT_EQ(denied.failedCalls, 1);
    EXPECT_EQ(context.pendingWarning, "Proxy NetworkRequest Denied");
    // The failure says both ways it tried.
    EXPECT_EQ(warnings,
              std::vector<std::string>{std::string(URL("/file/small.bin", 1).GetBuffer()) +
                                       " failed : cannot connect to 127.0.0.1:1: the connection could "
                                       "not be made (Connection refused), nor through the SOCKS4 proxy "
                                       "127.0.0.1:" +
                                       std::to_string(deny.port) + ": it refused the connection"});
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
        // Not a measure of speed (the frame budget is the benchmark's): a guard where the
        // blocking connect took minutes.
        EXPECT_LT(seconds(begin), testwait::kPromptSeconds) << (destroy ? "destruction" : "reset");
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
    RunUntil([&] { return http.GetPendingRequestCount() == 0 && http.GetActiveRequestCount() == 0; });
    RunFrames(20);
    EXPECT_EQ(first.calls, calls);
    EXPECT_EQ(queued.calls, 0);
    EXPECT_EQ(http.GetPendingRequestCount(), 0u);
    EXPECT_EQ(http.GetActiveRequestCount(), 0u);
}

// The status and the fields were read anywhere in the header block, a 204's body and a
// chunked body's framing were kept: error answers were successes, and bodies were cut or
// framed. Each canned answer is what a hostile or broken server sends. A failure was said
// as "<url> failed" alone for most of them (a status not taken, a redirect not followed, a
// cut or overlong chunked body): each now says why, on one line.
TEST_F(HTTPConnectionManagerTest, AnswersAreJudgedByTheirStatusLineAndTheirOwnFields)
{
    const std::string start = loopback::Pattern(3000, 7);
    struct Case
    {
        const char *name;
        std::string answer;
        // Null: the request fails; else the body it gives (`start` for "start").
        const char *body;
        // Why it fails, as its one warning line says after "<url> failed : ".
        std::string why;
        // A body cut short may have handed over its first bytes before the cut arrived.
        bool cut;
    };
    const Case cases[] = {
        {"500", "HTTP/1.0 500 Internal Server Error\r\nX-Note: was 200 OK\r\nContent-Length: 5\r\n\r\nerror",
         nullptr, "status 500 'Internal Server Error'", false},
        {"404", "HTTP/1.0 404 Not Found\r\nX-Note: 200 OK\r\nContent-Length: 5\r\n\r\nerror", nullptr,
         "status 404 'Not Found'", false},
        {"503", "HTTP/1.0 503 Service Unavailable\r\nRetry-After: 200 OK\r\nContent-Length: 5\r\n\r\nerror",
         nullptr, "status 503 'Service Unavailable'", false},
        // What lighttpd answers a request line it cannot read.
        {"400",
         "HTTP/1.0 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 5\r\nConnection: "
         "close\r\n\r\nerror",
         nullptr, "status 400 'Bad Request'", false},
        {"reason", "HTTP/1.0 404 " + std::string(200, 'N') + "\r\n\r\n", nullptr,
         "status 404 '" + std::string(64, 'N') + "... (136 more bytes)'", false},
        {"control", "HTTP/1.0 404 Not\x01\x1b[2JFound\r\n\r\n", nullptr, "status 404 'Not\\x01\\x1b[2JFound'",
         false},
        {"nostatus", "X-Note: HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nerror", nullptr,
         "its answer does not begin with an HTTP status line: 'X-Note: HTTP/1.0 200 OK'", false},
        {"empty", "", nullptr, "the connection closed without an answer", false},
        {"halfheader", "HTTP/1.0 200 OK\r\nContent-Le", nullptr,
         "the connection closed inside the header block of its answer", false},
        {"original",
         "HTTP/1.0 200 OK\r\nX-Original-Content-Length: 1000\r\nContent-Length: 3000\r\n\r\n" + start,
         "start", "", false},
        {"lower", "HTTP/1.1 200 OK\r\ncontent-length: 10\r\n\r\n0123456789extra", "0123456789", "", false},
        {"twolengths", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 10\r\n\r\n0123456789",
         nullptr, "its Content-Length fields disagree (5 and 10)", false},
        {"lengthtext", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n0123456789", nullptr,
         "its Content-Length '12abc' is not a decimal number", false},
        {"length33", "HTTP/1.0 200 OK\r\nContent-Length: 4294967296\r\n\r\n0123456789", nullptr,
         "its Content-Length '4294967296' passes 32 bits", false},
        // The largest length of 32 bits is a length: the body is cut far before it.
        {"length32", "HTTP/1.0 200 OK\r\nContent-Length: 4294967295\r\n\r\nhello", nullptr,
         "the connection closed after 5 of the 4294967295 bytes of its body", true},
        {"cutbody", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nhello", nullptr,
         "the connection closed after 5 of the 100 bytes of its body", true},
        {"206ok", "HTTP/1.0 206 OK\r\nContent-Range: bytes 0-9/10\r\nContent-Length: 10\r\n\r\n0123456789",
         "0123456789", "", false},
        {"206half",
         "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 0-4/10\r\nContent-Length: 5\r\n\r\n01234",
         nullptr, "its Content-Range bytes 0-4/10 is not the rest from byte 0 to the end", false},
        // A 206 to a request that asked no range is the whole body it says it is, or nothing.
        {"206chunked",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\nTransfer-Encoding: "
         "chunked\r\n\r\na\r\n0123456789\r\n0\r\n\r\n",
         "0123456789", "", false},
        {"206later",
         "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 1-9/10\r\nContent-Length: 9\r\n\r\n123456789",
         nullptr, "its Content-Range bytes 1-9/10 is not the rest from byte 0 to the end", false},
        {"206unknown",
         "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 0-9/*\r\nContent-Length: 10\r\n\r\n0123456789",
         nullptr, "its Content-Range is missing, unreadable or without a total", false},
        {"206norange", "HTTP/1.0 206 Partial Content\r\nContent-Length: 10\r\n\r\n0123456789", nullptr,
         "its Content-Range is missing, unreadable or without a total", false},
        {"206longer",
         "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\nContent-Length: "
         "12\r\n\r\n0123456789ab",
         nullptr, "its Content-Length 12 differs from the 10 bytes of its Content-Range", false},
        {"204", "HTTP/1.0 204 No Content\r\nContent-Length: 5\r\n\r\nerror", "", "", false},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n5\r\nhello\r\n6;x=y\r\n "
         "world\r\n0\r\nX-Trailer: z\r\n\r\nignored",
         "hello world", "", false},
        {"chunkedcut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", nullptr,
         "the connection closed before the last chunk of its chunked body", true},
        {"chunkedmid", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nhello", nullptr,
         "the connection closed 11 bytes before the end of a chunk of its chunked body", true},
        // A chunk larger than the data: it takes in what would have been the last chunk.
        {"chunkedlarge", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffff\r\nhello\r\n0\r\n\r\n",
         nullptr, "the connection closed 65523 bytes before the end of a chunk of its chunked body", true},
        {"chunkedtrailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-T: 1\r\n", nullptr,
         "the connection closed inside the trailer of its chunked body", true},
        {"chunkedsize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
         nullptr, "a chunk size of its chunked body cannot be read", false},
        {"chunkedend", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n",
         nullptr, "a chunk of its chunked body does not end where its size says", false},
        {"gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         nullptr, "its transfer coding 'gzip, chunked' cannot be read", false},
        {"302", "HTTP/1.0 302 Found\r\nX-Location: /file/small.bin\r\nContent-Length: 5\r\n\r\nerror",
         nullptr, "status 302 'Found' names no Location", false},
        {"303", "HTTP/1.1 303 See Other\r\nLocation: /file/small.bin\r\nContent-Length: 0\r\n\r\n", nullptr,
         "status 303 'See Other': a redirect the client does not follow (it follows 301, 302 and 307)",
         false},
        {"308", "HTTP/1.1 308 Permanent Redirect\r\nLocation: /file/small.bin\r\nContent-Length: 0\r\n\r\n",
         nullptr,
         "status 308 'Permanent Redirect': a redirect the client does not follow (it follows 301, 302 and "
         "307)",
         false},
        {"tohttps", "HTTP/1.0 302 Found\r\nLocation: https://127.0.0.1/x\r\n\r\n", nullptr,
         "status 302 'Found' to 'https://127.0.0.1/x' is not followed: https needs TLS, which this player "
         "does "
         "not have",
         false},
        {"tonohost", "HTTP/1.0 301 Moved Permanently\r\nLocation: http:///x\r\n\r\n", nullptr,
         "status 301 'Moved Permanently' to 'http:///x' is not followed: it names no host", false},
        {"200note",
         "HTTP/1.0 200 OK\r\nX-Note: 302 Found\r\nLocation: /file/small.bin\r\nContent-Length: "
         "5\r\n\r\nright",
         "right", "", false},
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
        if (!c.cut)
        {
            EXPECT_EQ(receiver.body, "") << c.name << ": no byte of a refused answer reaches the caller";
        }
        EXPECT_EQ(warnings, std::vector<std::string>{std::string(url.GetBuffer()) + " failed : " + c.why})
            << c.name;
    }
}

// After a pause the client asks "Range: bytes=N-". A "200" with another body had its first N
// bytes skipped and the rest appended, a "206" was taken whatever its end and total, and
// a real "206 OK" failed; then any answer but a checked 206 failed the download, so a server
// that does not honour ranges (Python's http.server) never let a paused download finish. A
// resumed download is now the whole file, or the whole body of a "200" taken again from its
// first byte (the caller told to drop what it took), or fails with its reason: never a mix.
TEST_F(HTTPConnectionManagerTest, AResumedDownloadIsTheRestOrTheWholeBodyAgainOrFails)
{
    const std::string file = loopback::ReadFile(folder + "/mid.bin");
    std::string other = file;
    for (char &c : other)
        c = char(255 - (unsigned char)c);
    struct Case
    {
        const char *kind;
        // The body the caller ends with: "file", "other" (the 200's other body), "half" (its
        // first half), "rest" (the file from the offset on, which a 200 gives as the whole),
        // or null when it fails.
        const char *ends;
        // What the failure's warning says after "<url> failed : ", or null.
        const char *why;
    };
    const Case cases[] = {
        {"good", "file", nullptr},
        {"206ok", "file", nullptr},
        {"nolength", "file", nullptr},
        {"chunked", "file", nullptr},
        {"redirect", "file", nullptr},
        {"interim", "file", nullptr},
        {"other200", "other", nullptr},
        {"short200", "half", nullptr},
        {"note206", "rest", nullptr},
        {"shortrange", nullptr, "its Content-Range bytes "},
        {"bigtotal", nullptr,
         "its Content-Range total 165536 differs from the 65536 bytes of the first answer"},
        {"elsewhere", nullptr, "its Content-Range bytes "},
        {"416", nullptr, "status 416 'Range Not Satisfiable' answers the request for the rest from byte "},
        {"204", nullptr, "status 204 'No Content' answers the request for the rest from byte "},
    };
    messages.clear();
    Log::SetMessageCallback([](u32, const char *text) { messages.push_back(text); });
    for (const Case &c : cases)
    {
        warnings.clear();
        messages.clear();
        Receiver receiver;
        bool suspended = false;
        size_t offset = 0;
        receiver.answer = SuspendOnce(8192, false, suspended, offset, folder + "/more-" + c.kind);
        const String url = URL(std::string("/resume/") + c.kind + "/mid.bin?gate=more-" + c.kind);
        Get(url, receiver);
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; })) << c.kind;
        ASSERT_TRUE(suspended) << c.kind;
        const std::string restarted = std::string(url.GetBuffer()) +
                                      " : status 200 answers the request for the rest from byte " +
                                      std::to_string(offset) + " : the body starts again from its first byte";
        const bool again = std::count(messages.begin(), messages.end(), restarted) == 1;
        if (c.ends)
        {
            const std::string ends = std::string(c.ends) == "file"    ? file
                                     : std::string(c.ends) == "other" ? other
                                     : std::string(c.ends) == "half"  ? other.substr(0, other.size() / 2)
                                                                      : file.substr(offset);
            const bool whole = std::string(c.ends) != "file";
            EXPECT_EQ(receiver.failedCalls, 0) << c.kind;
            EXPECT_EQ(receiver.doneCalls, 1) << c.kind;
            EXPECT_EQ(receiver.restarts, whole ? 1 : 0) << c.kind;
            EXPECT_EQ(again, whole) << c.kind << ": the log says the body starts again";
            ExpectSameBytes(receiver.body, ends);
            EXPECT_EQ(receiver.lengths.back(), ends.size()) << c.kind;
            EXPECT_TRUE(warnings.empty()) << c.kind << ": " << (warnings.empty() ? "" : warnings[0]);
            continue;
        }
        EXPECT_EQ(receiver.failedCalls, 1) << c.kind;
        EXPECT_EQ(receiver.doneCalls, 0) << c.kind;
        EXPECT_EQ(receiver.restarts, 0) << c.kind;
        EXPECT_EQ(receiver.body.size(), offset) << c.kind << ": nothing of the second answer is taken";
        EXPECT_TRUE(receiver.body == file.substr(0, offset)) << c.kind;
        ASSERT_EQ(warnings.size(), 1u) << c.kind;
        EXPECT_EQ(warnings[0].find(std::string(url.GetBuffer()) + " failed : " + c.why), 0u) << warnings[0];
    }
    Log::SetMessageCallback(nullptr);
}

// The value of a header field as the server sent it ("" when there is none).
std::string FieldValue(const std::string &headers, const std::string &name)
{
    const size_t at = headers.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    const size_t start = at + name.size() + 4;
    return headers.substr(start, headers.find("\r\n", start) - start);
}

// A download paused and resumed after the server's file changed (same length) was kept as
// the first bytes of one version and the rest of the other: the resume asked "Range: bytes=N-"
// with no validator, and a 206 was checked for its start and total only. A resume now names
// the first answer's version in If-Range (its strong ETag, else its Last-Modified), a 206 of
// another version is not taken (the body is asked again from its first byte, the caller told
// first), and a 206 of the same version brings the rest.
TEST_F(HTTPConnectionManagerTest, AResumeAfterTheFileChangedEndsWithOneVersionWhole)
{
    struct Case
    {
        // The raw server's kind of /version/ answers.
        const char *kind;
        // The file changes while the download is paused.
        bool changes;
        // Bytes the caller takes before it suspends (0: before it takes any).
        size_t after;
        // The first answer's field the resume's If-Range carries, or null for no If-Range
        // (and no range: the caller holds no byte).
        const char *ifRange;
        // How the resume is answered: "200" (the whole new body), "other" (a 206 of another
        // version, not taken: the body is asked again), "rest" (a 206 that is appended),
        // "whole" (a request without a range: the whole body, a first answer) or "unnamed"
        // (the first answer named no version: no rest could be told to be of it, and the
        // whole body is asked again instead of a range).
        const char *answer;
        // What the log says differs, for "other".
        const char *differs;
    };
    const Case cases[] = {
        // The server honours If-Range: a changed file comes whole with status 200.
        {"etag-ifrange", true, 8192, "ETag", "200", nullptr},
        {"weak-ifrange", true, 8192, "Last-Modified", "200", nullptr},
        {"date-ifrange", true, 8192, "Last-Modified", "200", nullptr},
        // The server ignores If-Range: its 206 of the new file is not taken.
        {"etag-ignore", true, 8192, "ETag", "other", "its ETag '\""},
        {"weak-ignore", true, 8192, "Last-Modified", "other", "its ETag 'W/\""},
        {"date-ignore", true, 8192, "Last-Modified", "other", "its Last-Modified '"},
        {"etag-bare", true, 8192, "ETag", "other", "it has no ETag where the first answer had '\""},
        // The whole body asked again comes as a 206 of the whole file.
        {"etag-ignore-whole206", true, 8192, "ETag", "other", "its ETag '\""},
        // The same version: the rest is appended.
        {"etag-ignore", false, 8192, "ETag", "rest", nullptr},
        {"etag-ifrange", false, 8192, "ETag", "rest", nullptr},
        {"date-ifrange", false, 8192, "Last-Modified", "rest", nullptr},
        // No validator at all: the rest of a body whose version nothing names is never joined
        // to it, whether the file changed or not.
        {"none-ignore", false, 8192, nullptr, "unnamed", nullptr},
        {"none-ignore", true, 8192, nullptr, "unnamed", nullptr},
        // Suspended before the caller took a byte: the file is asked whole again, and a 206 of
        // the whole file of another length is that file.
        {"etag-ignore-whole206", true, 0, nullptr, "whole", nullptr},
    };
    messages.clear();
    Log::SetMessageCallback([](u32, const char *text) { messages.push_back(text); });
    int recorded = 0;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.kind) + (c.changes ? ", changed" : ", unchanged") + ", " + c.answer);
        warnings.clear();
        messages.clear();
        const std::string name = "v" + std::to_string(i) + ".bin";
        const std::string first = loopback::Pattern(64 * 1024, 40 + (unsigned)i);
        // The same length, unless the case says the length changes with the file.
        const std::string second =
            c.changes ? loopback::Pattern(c.after ? first.size() : first.size() + 1000, 80 + (unsigned)i)
                      : first;
        loopback::WriteFile(folder + "/" + name, first);
        Receiver receiver;
        bool suspended = false;
        size_t offset = 0;
        std::string firstHeaders;
        const auto suspendOnce = SuspendOnce(c.after, true, suspended, offset, folder + "/gate" + name);
        receiver.answer = [&](Receiver &r, s32 length, bool done)
        {
            if (firstHeaders.empty())
                firstHeaders = r.headers;
            return suspendOnce(r, length, done);
        };
        const String url = URL("/version/" + std::string(c.kind) + "/" + name + "?gate=gate" + name);
        Get(url, receiver);
        ASSERT_TRUE(RunUntil([&] { return suspended; }));
        loopback::WriteFile(folder + "/" + name, second);
        loopback::WriteFile(folder + "/gate" + name, "");
        receiver.paused = false;
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
        EXPECT_GE(offset, c.after);
        EXPECT_EQ(offset == 0, c.after == 0);
        EXPECT_LT(offset, first.size());

        const std::string answer = c.answer;
        const bool restarts = answer == "200" || answer == "other" || answer == "unnamed";
        EXPECT_EQ(receiver.failedCalls, 0);
        EXPECT_EQ(receiver.doneCalls, 1);
        EXPECT_EQ(receiver.restarts, restarts ? 1 : 0);
        ExpectSameBytes(receiver.body, second);
        EXPECT_EQ(receiver.lengths.back(), second.size());
        // Nothing of an answer that is not taken reached the caller.
        EXPECT_EQ(receiver.taken, offset + (restarts ? second.size() : second.size() - offset));
        EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? "" : warnings[0]);

        // The resume: its range and If-Range lines; the whole body asked again carries neither.
        const std::string resume = loopback::RecordedRequest(log, recorded + 1);
        const std::string range = "\r\nRange: bytes=" + std::to_string(offset) + "-\r\n";
        EXPECT_EQ(resume.find(range) != std::string::npos, offset != 0 && answer != "unnamed") << resume;
        if (c.ifRange)
        {
            const std::string value = FieldValue(firstHeaders, c.ifRange);
            ASSERT_FALSE(value.empty()) << firstHeaders;
            EXPECT_NE(resume.find(range + "If-Range: " + value + "\r\n\r\n"), std::string::npos) << resume;
        }
        else
        {
            EXPECT_EQ(resume.find("If-Range"), std::string::npos) << resume;
        }
        const int requests = answer == "other" ? 3 : 2;
        if (answer == "other")
        {
            const std::string again = loopback::RecordedRequest(log, recorded + 2);
            EXPECT_EQ(again.find("GET /version/"), 0u) << again;
            EXPECT_EQ(again.find("Range"), std::string::npos) << again;
        }
        EXPECT_NE(loopback::RecordedRequest(log, recorded + requests - 1), "");
        EXPECT_EQ(loopback::RecordedRequest(log, recorded + requests), "");
        recorded += requests;

        // The log says why the body starts again, in one line; nothing when it does not.
        const std::string from = std::string(url.GetBuffer()) + " : ";
        const std::string rest = "the request for the rest from byte " + std::to_string(offset);
        std::string said;
        if (answer == "200")
            said = from + "status 200 answers " + rest + " : the body starts again from its first byte";
        else if (answer == "other")
            said = from + "the answer to " + rest + " is of another version of the file (" + c.differs;
        else if (answer == "unnamed")
            said = from +
                   "the first answer named no version of the file (no ETag, no Last-Modified), so no " +
                   "rest from byte " + std::to_string(offset) +
                   " can be told to be of it : the body is asked again from its first byte";
        EXPECT_EQ(messages.size(), said.empty() ? 0u : 1u);
        const std::string line = messages.empty() ? "" : messages[0];
        EXPECT_EQ(line.substr(0, said.size()), said);
        const std::string tail = "'): the body is asked again from its first byte";
        if (answer == "other")
        {
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail.size())), tail);
        }
    }
    EXPECT_EQ(context.failures, 0);
    Log::SetMessageCallback(nullptr);
}

// A server whose file changes at every request, whether it honours If-Range (a 200 each
// time) or answers 206 parts of each new version, against a caller that suspends after every
// few bytes: the body would start again for ever. The download fails once the file has
// changed more times than the bound allows.
TEST_F(HTTPConnectionManagerTest, AFileThatChangesAtEveryRequestEndsTheDownloadAfterTheBound)
{
    struct Case
    {
        const char *kind;
        // Requests the server gets: the first, and per change a resume (and, for a 206, the
        // whole body asked again).
        int requests;
    };
    const u32 bound = HTTPConnectionManager::kMaxVersionChanges;
    const Case cases[] = {
        {"etag-ifrange-every", 1 + (int)bound + 1},
        {"etag-ignore-every", 1 + 2 * (int)bound + 1},
    };
    int recorded = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.kind);
        warnings.clear();
        Receiver receiver;
        int suspends = 0;
        // Each answer holds its body after its first 16384 bytes: the caller suspends in the
        // middle of every one, however late the frames come.
        receiver.answer = [&](Receiver &r, s32 length, bool done) -> s32
        {
            if (length > 0 && r.body.size() >= 8192)
            {
                ++suspends;
                return -256;
            }
            return done ? 0 : 1;
        };
        const String url = URL(std::string("/version/") + c.kind + "/mid.bin?gate=never");
        Get(url, receiver);
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; }));
        EXPECT_EQ(receiver.failedCalls, 1);
        EXPECT_EQ(receiver.doneCalls, 0);
        EXPECT_EQ(receiver.restarts, (int)bound);
        EXPECT_EQ(suspends, (int)bound + 1);
        EXPECT_EQ(warnings,
                  std::vector<std::string>{std::string(url.GetBuffer()) +
                                           " failed : the server answered with another version of the "
                                           "file " +
                                           std::to_string(bound + 1) + " times in one download"});
        EXPECT_NE(loopback::RecordedRequest(log, recorded + c.requests - 1), "");
        RunFrames(20);
        EXPECT_EQ(loopback::RecordedRequest(log, recorded + c.requests), "")
            << "no request after the failure";
        recorded += c.requests;
    }
}

// A paused download from the servers a user is most likely to try: lighttpd honoured the
// range only in an HTTP/1.1 request and answered the resume's bare line feed with 400;
// Python's http.server answers every range with the whole file. Each now ends with the
// whole file: lighttpd and a server of ours with the rest (206), http.server with the whole
// file again.
TEST_F(HTTPConnectionManagerTest, APausedDownloadFromLighttpdHttpServerOrA206ServerEndsWhole)
{
    loopback::WriteFile(folder + "/pack.bin", loopback::Pattern(3 * 1024 * 1024 + 5, 31));
    const std::string served = loopback::ReadFile(folder + "/pack.bin");
    loopback::Process files, lighttpd;
    ASSERT_TRUE(
        files.Start("python3 -u -m http.server 0 --bind 127.0.0.1 --directory " + folder + " 2>/dev/null"));
    const bool hasLighttpd = loopback::HasLighttpd();
    if (hasLighttpd)
    {
        ASSERT_TRUE(lighttpd.Start("python3 -u " +
                                   loopback::Script(folder, "lighttpd.py", loopback::kLighttpd) + " " +
                                   folder + " " + log));
    }
    else
    {
        std::printf(
            "lighttpd is not installed (scripts/install-deps.sh installs it): its case is left out\n");
    }
    struct Case
    {
        const char *server;
        String url;
        int restarts;
    };
    std::vector<Case> cases = {{"http.server", URL("/pack.bin", files.port), 1},
                               {"206 server", URL("/file/pack.bin"), 0}};
    if (hasLighttpd)
        cases.push_back({"lighttpd", URL("/pack.bin", lighttpd.port), 0});
    for (const Case &c : cases)
    {
        warnings.clear();
        Receiver receiver;
        bool suspended = false;
        size_t offset = 0;
        // Paused at once, while most of the file is still to come.
        receiver.answer = SuspendOnce(1, true, suspended, offset);
        Get(c.url, receiver);
        ASSERT_TRUE(RunUntil([&] { return suspended; })) << c.server;
        RunFrames(10);
        EXPECT_FALSE(receiver.finished) << c.server;
        receiver.paused = false;
        ASSERT_TRUE(RunUntil([&] { return receiver.finished; })) << c.server;
        EXPECT_GT(offset, 0u) << c.server;
        EXPECT_LT(offset, served.size()) << c.server;
        EXPECT_EQ(receiver.failedCalls, 0) << c.server;
        EXPECT_EQ(receiver.restarts, c.restarts) << c.server;
        ExpectSameBytes(receiver.body, served);
        EXPECT_EQ(receiver.lengths.back(), served.size()) << c.server;
        EXPECT_TRUE(warnings.empty()) << c.server << ": " << (warnings.empty() ? "" : warnings[0]);
        // The answer taken last is the one to the resume: the rest, or the whole file again.
        EXPECT_NE(receiver.headers.find(c.restarts ? " 200 " : " 206 "), std::string::npos)
            << c.server << ": " << receiver.headers;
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
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(URL("/endless").GetBuffer()) +
                                                 " failed : the answer nobody takes passes 4194304 bytes"});

    // Dripping: it ends some seconds after its headers (the clock is advanced).
    warnings.clear();
    untakenPost("/drip");
    Receiver second;
    Get(URL("/file/small.bin"), second);
    ASSERT_TRUE(RunUntil([&] { return http.GetActiveRequestCount() == 1; }));
    // Its headers went out (the limit counts from them), and frames take them in.
    ASSERT_TRUE(RunUntil([&] { return access((log + "/dripping").c_str(), F_OK) == 0; }));
    RunFrames(100);
    EXPECT_FALSE(second.finished);
    HTTPConnectionManager::AdvanceClock(HTTPConnectionManager::kUntakenSeconds + 1.0);
    ASSERT_TRUE(RunUntil([&] { return second.finished; }));
    EXPECT_EQ(second.failedCalls, 0);
    EXPECT_EQ(warnings,
              std::vector<std::string>{std::string(URL("/drip").GetBuffer()) +
                                       " failed : the answer nobody takes lasts more than 20 seconds"});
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
    EXPECT_EQ(warnings,
              (std::vector<std::string>{url + " timeout : fewer than 1024 bytes moved in 60 seconds"}));
}
