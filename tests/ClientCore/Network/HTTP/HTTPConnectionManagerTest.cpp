// HTTP requests while the player has no HTTP client: refused with their own warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
std::vector<std::string> warnings;

s32 NeverCalled(const void *, s32, u32, bool, const char *, void *, void *)
{
    ADD_FAILURE() << "no response can arrive";
    return 0;
}
} // namespace

TEST(HTTPConnectionManager, RequestsFailSayingThatNoClientIsThere)
{
    Log::SetWarningCallback([](u32, const char *text) { warnings.push_back(text); });
    HTTPConnectionManager http;
    const String url("http://127.0.0.1/a.txt"), referer;
    EXPECT_FALSE(http.Get(url, referer, NeverCalled, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr));
    http.AppendPostData(String("a=1"));
    EXPECT_FALSE(http.Post(url, referer, NeverCalled, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr));
    EXPECT_TRUE(http.GetPostData().IsEmpty()) << "the post data is used up either way";
    Log::SetWarningCallback(nullptr);
    // Not the allocation-failure text: nothing failed to be created.
    EXPECT_EQ(warnings, (std::vector<std::string>{"HTTP client not available", "HTTP client not available"}));
}
