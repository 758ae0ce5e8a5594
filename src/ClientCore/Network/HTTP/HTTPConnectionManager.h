// HTTPConnectionManager: the HTTP/1.0 client's requests, streams and the URL opener.
// Not yet: no HTTP client; every Get and Post fails with "HTTP client not available".
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

typedef int (*HTTPOpenURLCallback)(const char *url, const char *target, void *user);
// Called on the main thread for each block of a response: the bytes (length -2 when the
// request failed), the expected total (0 until known), whether the response is complete
// and its header text. Answers: 0 done, -2 failed, -16 deliver the block again, -256
// suspend; any other value consumes the block.
typedef s32 (*HTTPDataCallback)(const void *data, s32 length, u32 expected, bool finished,
                                const char *responseHeader, void *user1, void *user2);
// Polled while a request runs: paused (suspend while true) or cancelled (end it).
typedef bool (*HTTPRequestTest)(void *user1, void *user2);

class HTTPConnectionManager
{
  public:
    HTTPConnectionManager();
    ~HTTPConnectionManager();
    HTTPConnectionManager(const HTTPConnectionManager &) = delete;
    HTTPConnectionManager &operator=(const HTTPConnectionManager &) = delete;

    void SetOpenURLCallback(HTTPOpenURLCallback callback, void *user);
    // Opens the URL through the callback; nothing for an empty URL or without a callback.
    void OpenURL(const String &url, const String &target);

    // Queue a GET, or a POST of the pending post data (emptied by the call). False, with a
    // warning, when the request cannot be created: for now always, as there is no client.
    bool Get(const String &url, const String &referer, HTTPDataCallback callback, void *user1, void *user2,
             HTTPRequestTest pausedTest, void *pausedUser1, void *pausedUser2, HTTPRequestTest cancelledTest,
             void *cancelledUser1, void *cancelledUser2);
    bool Post(const String &url, const String &referer, HTTPDataCallback callback, void *user1, void *user2,
              HTTPRequestTest pausedTest, void *pausedUser1, void *pausedUser2, HTTPRequestTest cancelledTest,
              void *cancelledUser1, void *cancelledUser2);
    void ClearPostData() { postData.Clear(); }
    void AppendPostData(const String &text) { postData.Append(text); }
    const String &GetPostData() const { return postData; }
    // Ends every queued and active request.
    void CancelAllRequests(bool notify);

    // The source page's folder, against which relative URLs resolve; empty until set.
    void SetBaseURL(const String &url) { baseURL = url; }
    const String &GetBaseURL() const { return baseURL; }

    // 1 to 8 simultaneous streams.
    void SetMaxStreams(u16 count) { maxStreams = count; }
    u16 GetMaxStreams() const { return maxStreams; }
    void SetUseBrowser(bool value) { useBrowser = value; }
    bool GetUseBrowser() const { return useBrowser; }

  private:
    HTTPOpenURLCallback openURLCallback;
    void *openURLUser;
    String postData;
    String baseURL;
    u16 maxStreams;
    u8 useBrowser;
};
