// HTTPConnectionManager: the HTTP/1.0 client's requests, streams and the URL opener.
// Not yet: no transfers. Every Get fails with "HTTP client not available"; posts and
// uploads are queued, then failed the same way at the next Update.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/String.h"

class HTTPRequest;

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

    // A GET: false, with a warning, as there is no client to carry it yet.
    bool Get(const String &url, const String &referer, HTTPDataCallback callback, void *user1, void *user2,
             HTTPRequestTest pausedTest, void *pausedUser1, void *pausedUser2, HTTPRequestTest cancelledTest,
             void *cancelledUser1, void *cancelledUser2);
    // Queues a POST whose body is the pending post data, which the call empties in any
    // case. False, with a warning, when the request cannot be created.
    bool Post(const String &url, const String &referer, HTTPDataCallback callback, void *user1, void *user2,
              HTTPRequestTest pausedTest, void *pausedUser1, void *pausedUser2, HTTPRequestTest cancelledTest,
              void *cancelledUser1, void *cancelledUser2);
    // Queues a multipart upload of `data` as the file `fileName`. False, with a warning,
    // when the request cannot be created.
    bool UploadFile(const String &url, const String &referer, const Buffer &data, const String &fileName,
                    HTTPDataCallback callback, void *user1, void *user2, HTTPRequestTest pausedTest,
                    void *pausedUser1, void *pausedUser2, HTTPRequestTest cancelledTest, void *cancelledUser1,
                    void *cancelledUser2);

    // The post data of the next Post. Fields are appended as they are given: callers pass
    // names and values already encoded (AppendFormEncoded). Each field first makes room
    // for `reserve` more bytes, then appends "&" when the data is not empty, the name, "="
    // and the value; an empty name adds nothing. False when memory runs out.
    void ClearPostData() { postData.Empty(false); }
    bool AppendPostData(const String &text);
    bool AddPostVariable(const String &name, const String &value, u32 reserve);
    bool AddPostField(const String &name, const Buffer &value, u32 reserve);
    const Buffer &GetPostData() const { return postData; }
    // Appends the bytes in the application/x-www-form-urlencoded form: letters, digits and
    // "*-._" as they are, a space as '+', every other byte as '%' and two upper-case hex
    // digits. False, with `out` as it was, when memory runs out.
    static bool AppendFormEncoded(Buffer &out, u32 length, const void *bytes);

    // The requests waiting for a connection, in the order they were made.
    u32 GetPendingRequestCount() const { return pending.count; }
    const HTTPRequest *GetPendingRequestAt(u32 index) const { return pending.items[index]; }
    // Ends every queued and active request.
    void Reset(bool notify);
    // Once a frame: with no transport yet, every queued request ends here as failed (its
    // data callback gets length -2), so no caller waits for a transfer that cannot come.
    void Update();

    // The folder of the page that runs the player, against which relative URLs resolve;
    // empty until the network manager sets it.
    void SetSourcePage(const String &url) { sourcePage = url; }
    const String &GetSourcePage() const { return sourcePage; }

    // 1 to 8 simultaneous streams.
    void SetMaxStreams(u16 count) { maxStreams = count; }
    u16 GetMaxStreams() const { return maxStreams; }
    void SetUseBrowser(bool value) { useBrowser = value; }
    bool GetUseBrowser() const { return useBrowser; }

  private:
    // Appends a request of that kind with a copy of the body and its callbacks to the
    // queue; false, logging `failure`, when it cannot be created.
    bool QueueRequest(u32 kind, const String &url, const Buffer &body, const String &fileName,
                      HTTPDataCallback callback, void *user1, void *user2, HTTPRequestTest pausedTest,
                      void *pausedUser1, void *pausedUser2, HTTPRequestTest cancelledTest,
                      void *cancelledUser1, void *cancelledUser2, const char *failure);
    bool AppendField(const String &name, u32 length, const void *value, u32 reserve);

    HTTPOpenURLCallback openURLCallback;
    void *openURLUser;
    Array<HTTPRequest *, kMemNetwork> pending;
    Buffer postData;
    String sourcePage;
    u16 maxStreams;
    u8 useBrowser;
};
