// HTTP requests while the player has no transfers: a GET is refused with its own warning,
// posts and uploads wait in the queue with their bodies until the next update fails them;
// the post data and its encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
std::vector<std::string> warnings;

s32 NeverCalled(const void *, s32, u32, bool, const char *, void *, void *)
{
    ADD_FAILURE() << "no response can arrive";
    return 0;
}

bool NeverTrue(void *, void *)
{
    return false;
}

std::string Text(const Buffer &buffer)
{
    return std::string((const char *)buffer.GetData(), buffer.GetSize());
}

class HTTPConnectionManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        warnings.clear();
        Log::SetWarningCallback([](u32, const char *text) { warnings.push_back(text); });
    }
    void TearDown() override { Log::SetWarningCallback(nullptr); }

    HTTPConnectionManager http;
    const String url = String("http://127.0.0.1/env.php");
};
} // namespace

TEST_F(HTTPConnectionManagerTest, GetFailsSayingThatNoClientIsThere)
{
    EXPECT_FALSE(http.Get(url, String(), NeverCalled, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr));
    EXPECT_EQ(http.GetPendingRequestCount(), 0u);
    // Not the allocation-failure text: nothing failed to be created.
    EXPECT_EQ(warnings, std::vector<std::string>{"HTTP client not available"});
}

TEST_F(HTTPConnectionManagerTest, PostsAndUploadsWaitInTheQueueWithTheirBodies)
{
    int user1 = 0, user2 = 0, user3 = 0;
    http.AppendPostData(String("a=1"));
    ASSERT_TRUE(http.Post(url, String(), NeverCalled, &user1, &user2, NeverTrue, &user2, &user3, NeverTrue,
                          &user3, &user1));
    EXPECT_EQ(http.GetPostData().GetSize(), 0u) << "the post data goes with the request";

    Buffer file;
    file.Append(4, "\x89PNG");
    ASSERT_TRUE(http.UploadFile(url, String(), file, String("shot.png"), nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(http.Post(url, String(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr));

    ASSERT_EQ(http.GetPendingRequestCount(), 3u);
    const HTTPRequest *post = http.GetPendingRequestAt(0);
    EXPECT_EQ(post->kind, (u32)HTTPRequest::kKindPost);
    EXPECT_STREQ(post->url.GetBuffer(), url.GetBuffer());
    EXPECT_EQ(Text(post->body), "a=1");
    EXPECT_EQ(post->onData, NeverCalled);
    EXPECT_EQ(post->dataUser1, &user1);
    EXPECT_EQ(post->dataUser2, &user2);
    EXPECT_EQ(post->pauseUser1, &user2);
    EXPECT_EQ(post->pauseUser2, &user3);
    EXPECT_EQ(post->onCancel, NeverTrue);
    EXPECT_EQ(post->cancelUser1, &user3);
    EXPECT_EQ(post->cancelUser2, &user1);

    const HTTPRequest *upload = http.GetPendingRequestAt(1);
    EXPECT_EQ(upload->kind, (u32)HTTPRequest::kKindFilePost);
    EXPECT_STREQ(upload->fileName.GetBuffer(), "shot.png");
    EXPECT_EQ(Text(upload->body), std::string("\x89PNG", 4));
    EXPECT_EQ(http.GetPendingRequestAt(2)->body.GetSize(), 0u) << "a post without data has an empty body";
    EXPECT_TRUE(warnings.empty());

    http.Reset(false);
    EXPECT_EQ(http.GetPendingRequestCount(), 0u);
}

namespace
{
struct Outcome
{
    int calls = 0;
    s32 length = 0;
    bool finished = false;
    HTTPConnectionManager *requeue = nullptr;
};

s32 RecordOutcome(const void *, s32 length, u32, bool finished, const char *, void *user1, void *)
{
    Outcome *outcome = static_cast<Outcome *>(user1);
    ++outcome->calls;
    outcome->length = length;
    outcome->finished = finished;
    if (outcome->requeue)
    {
        // A caller that tries again from its callback waits for the next update.
        outcome->requeue->Post(String("http://127.0.0.1/again"), String(), RecordOutcome, outcome, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        outcome->requeue = nullptr;
    }
    return 0;
}
} // namespace

TEST_F(HTTPConnectionManagerTest, QueuedRequestsFailAtTheNextUpdateInsteadOfWaitingForever)
{
    Outcome post, upload;
    post.requeue = &http;
    ASSERT_TRUE(http.Post(url, String(), RecordOutcome, &post, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr));
    ASSERT_TRUE(http.UploadFile(url, String(), Buffer(), String("a.txt"), RecordOutcome, &upload, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    http.Update();
    EXPECT_EQ(post.calls, 1);
    EXPECT_EQ(post.length, -2) << "the failure length";
    EXPECT_TRUE(post.finished);
    EXPECT_EQ(upload.calls, 1);
    EXPECT_EQ(upload.length, -2);
    EXPECT_EQ(warnings, std::vector<std::string>{"HTTP client not available"});
    ASSERT_EQ(http.GetPendingRequestCount(), 1u) << "the request made inside the callback waits";
    EXPECT_STREQ(http.GetPendingRequestAt(0)->url.GetBuffer(), "http://127.0.0.1/again");

    http.Update();
    EXPECT_EQ(post.calls, 2);
    EXPECT_EQ(http.GetPendingRequestCount(), 0u);
    http.Update();
    EXPECT_EQ(warnings.size(), 2u) << "nothing to fail, nothing said";
}

TEST_F(HTTPConnectionManagerTest, RequestsThatCannotBeCreatedAreRefusedWithTheirWarning)
{
    http.AddPostVariable(String("a"), String("1"), 0);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(http.Post(url, String(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr));
    EXPECT_EQ(http.GetPostData().GetSize(), 0u) << "the post data is used up either way";
    Buffer file;
    file.Append(1, "x");
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(http.UploadFile(url, String(), file, String("f"), nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(http.GetPendingRequestCount(), 0u);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Failed to create HTTP Post Request.",
                                                  "Failed to create HTTP File Post Request."}));
}

TEST_F(HTTPConnectionManagerTest, PostFieldsAreJoinedWithoutEncoding)
{
    // The first field has no "&"; an empty name adds nothing; values go in as given.
    EXPECT_TRUE(http.AddPostVariable(String("ENVNAME"), String("Slot+1"), 200));
    EXPECT_GE(http.GetPostData().GetCapacity(), 200u) << "room reserved first";
    EXPECT_TRUE(http.AddPostVariable(String(), String("lost"), 0));
    Buffer bytes;
    bytes.Append(3, "a%3");
    EXPECT_TRUE(http.AddPostField(String("qmm"), bytes, 0));
    EXPECT_TRUE(http.AddPostVariable(String("VAR"), String(), 0));
    EXPECT_EQ(Text(http.GetPostData()), "ENVNAME=Slot+1&qmm=a%3&VAR=");
    http.ClearPostData();
    EXPECT_EQ(http.GetPostData().GetSize(), 0u);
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
