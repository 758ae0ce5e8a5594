// HTTPConnectionManager: the HTTP/1.0 client. The main thread queues requests; the
// manager's thread moves their bytes over TCP sockets (directly or through a SOCKS4
// proxy); once a frame the main thread activates, redirects, times out, fails and delivers
// them. No TLS: an "https" URL fails before any byte is sent.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Thread.h"

class HTTPRequest;

typedef int (*HTTPOpenURLCallback)(const char *url, const char *target, void *user);
// Called on the main thread with the body bytes buffered since the last consumed call
// (null when none; length -2 when the request failed), the whole body's length (0 until
// the headers arrive; for the rest that a range brings, the range's start plus its length),
// whether the response is complete and its header block ("" before it). A resumed request
// brings exactly the rest of the body the first answer began, of the same version of the
// file (its If-Range and the validators of a 206 say so); or, when the server answers the
// range with the whole body (status 200), or with a part of another version (which is not
// taken: the whole body is asked for again), one call with a null data pointer and length
// kBodyRestarts (-3) and the new whole body's header block first: the caller drops every
// byte it took, and the body follows from its first byte. Anything else fails it, as does
// a version that changes more than kMaxVersionChanges times in one download.
// Answers: 0 finished, -2 cannot be processed (closes it), -16 keep the bytes and wait,
// -256 suspend (resumed by a range request once the pause test answers false), any other
// value consumes the bytes. To kBodyRestarts: -2 fails the request, any other answer goes on.
typedef s32 (*HTTPDataCallback)(const void *data, s32 length, u32 contentLength, bool done,
                                const char *headers, void *user1, void *user2);
// Asked on the main thread: paused (a suspended request stays suspended while true) or
// cancelled (true ends the request without any further callback).
typedef bool (*HTTPRequestTest)(void *user1, void *user2);

// What the client reads from its owner, the network manager: the settings every request
// reads, the cookie table and the network status.
class HTTPNetworkContext
{
  public:
    virtual ~HTTPNetworkContext() = default;
    virtual const String &GetReferer() const = 0;
    // Nonzero turns the cookie table on.
    virtual u32 GetClientMode() const = 0;
    // A non-empty host makes connections that fail directly try the SOCKS4 proxy.
    virtual const String &GetSocksHost() const = 0;
    virtual u32 GetSocksPort() const = 0;
    // The host's answer to a connection that could not be made: true to try again.
    virtual bool ConnectionFailed() = 0;
    // Any thread: a warning for the main thread to log.
    virtual void SetPendingWarning(const char *text) = 0;
    // While set, every request in progress times out.
    virtual bool IsResetting() const = 0;
    // The cookie text stored for the host (its record is added when absent) and the
    // record's key; false when there is no record.
    virtual bool GetCookies(const String &host, String &cookies, u32 &key) = 0;
    // Files the cookies a response of `host` set into its record (`key`) and the records
    // of its domain.
    virtual void FileCookies(u32 key, const String &host, const String &cookies) = 0;
    // A request failed or timed out: a pending network status returns to none.
    virtual void OnRequestFailed() = 0;
};

class HTTPConnectionManager : public Thread
{
  public:
    static constexpr u32 kChannelCount = 32;
    // The length a data callback gets when the body starts again from its first byte.
    static constexpr s32 kBodyRestarts = -3;
    // Redirects followed for one request before it fails.
    static constexpr u32 kMaxRedirects = 10;
    // Times one download may start again because its server answered a resume with another
    // version of the file (a 200 with other validators, or a 206 of another version): the
    // next time fails it, so that a file that changes at every request cannot restart the
    // body for ever.
    static constexpr u32 kMaxVersionChanges = 3;
    // Seconds without activity: before the headers, and while the body runs.
    static constexpr f64 kIdleLimit = 20.0;
    // Seconds a complete response waits for its data callback to finish it.
    static constexpr f64 kDoneLimit = 2.0;
    // Bytes a response's header block may take.
    static constexpr u32 kMaxHeaderBytes = 64 * 1024;
    // Body bytes the transport holds for one request until the main thread takes them:
    // past it the socket is left unread, and TCP holds the sender back.
    static constexpr u32 kMaxHeldBody = 1024 * 1024;
    // Body bytes a data callback may leave untaken (answers -16 and -1 keep them for its
    // next call): past it the transport keeps what arrives, and once that is full too the
    // socket waits. A caller that has taken nothing yet when it is reached gathers a body
    // larger than it can hold: the request fails.
    static constexpr u32 kMaxWaitingBody = 4 * 1024 * 1024;
    // A request that moves fewer than kMinProgressBytes (sent or received) in
    // kProgressSeconds times out, however often a byte comes: a slow answer holds the
    // requests queued behind it for a bounded time. Bytes the client holds back do not count.
    static constexpr f64 kProgressSeconds = 60.0;
    static constexpr u32 kMinProgressBytes = 1024;
    // An answer that no data callback takes (a post whose reply nobody reads) ends once
    // its body passes kMaxWaitingBody, or kUntakenSeconds after its headers.
    static constexpr f64 kUntakenSeconds = 20.0;

    HTTPConnectionManager();
    ~HTTPConnectionManager() override;
    HTTPConnectionManager(const HTTPConnectionManager &) = delete;
    HTTPConnectionManager &operator=(const HTTPConnectionManager &) = delete;

    void SetNetworkContext(HTTPNetworkContext *value) { context = value; }

    void SetOpenURLCallback(HTTPOpenURLCallback callback, void *user);
    // Opens the URL through the callback ("_self" for an empty target); nothing for an
    // empty URL, a "file://" URL of a player (client mode not 0), or without a callback.
    void OpenURL(const String &url, const String &target);

    // Queue a request. `cookies`, when not empty, replaces the cookie text of the host
    // (client mode not 0; with mode 0 no cookie is ever sent). A URL without a path gets
    // "/". False, logging "Failed to create HTTP Get Request." (Post, File Post) on
    // channel 116, when it cannot be created. Every callback may be null.
    bool CreateGetRequest(const String &url, const String &cookies, HTTPDataCallback onData, void *dataUser1,
                          void *dataUser2, HTTPRequestTest onPause, void *pauseUser1, void *pauseUser2,
                          HTTPRequestTest onCancel, void *cancelUser1, void *cancelUser2);
    // The body is the collected form data, which is emptied in any case.
    bool CreatePostRequest(const String &url, const String &cookies, HTTPDataCallback onData, void *dataUser1,
                           void *dataUser2, HTTPRequestTest onPause, void *pauseUser1, void *pauseUser2,
                           HTTPRequestTest onCancel, void *cancelUser1, void *cancelUser2);
    // A multipart upload of `fileData` as the file `fileName`.
    bool CreateFilePostRequest(const String &url, const String &cookies, const Buffer &fileData,
                               const String &fileName, HTTPDataCallback onData, void *dataUser1,
                               void *dataUser2, HTTPRequestTest onPause, void *pauseUser1, void *pauseUser2,
                               HTTPRequestTest onCancel, void *cancelUser1, void *cancelUser2);

    // The form data of the next post. Fields are appended as they are given: callers pass
    // names and values already encoded (AppendFormEncoded). Each field first makes room
    // for `reserve` more bytes, then appends "&" when the data is not empty, the name, "="
    // and the value; an empty name adds nothing. False when memory runs out.
    void ClearFormData() { formData.Empty(false); }
    bool AddFormData(const String &text);
    bool AddFormField(const String &name, const String &value, u32 reserve);
    bool AddFormField(const String &name, const Buffer &value, u32 reserve);
    const Buffer &GetFormData() const { return formData; }
    // Appends the bytes in the application/x-www-form-urlencoded form: letters, digits and
    // "*-._" as they are, a space as '+', every other byte as '%' and two upper-case hex
    // digits. False, with `out` as it was, when memory runs out.
    static bool AppendFormEncoded(Buffer &out, u32 length, const void *bytes);

    // The requests waiting for a channel, in the order they were made.
    u32 GetPendingRequestCount() const { return pending.count; }
    const HTTPRequest *GetPendingRequestAt(u32 index) const { return pending.items[index]; }
    // Channels holding a request that is not closed.
    u32 GetActiveRequestCount() const;
    // Drops every pending and active request without any callback.
    void Reset(bool notify);
    // Once a frame, on the main thread: purge, then per channel cancel, redirect, fail,
    // deliver, suspend and time out; then, in a frame in which nothing changed, activate
    // at most one pending request.
    void Update();
    // Closes the request of the channel (filing its cookies); freed by the next purge.
    void CancelConnection(u32 channel);

    // The folder of the page that runs the player, against which relative URLs resolve;
    // empty until the network manager sets it.
    void SetSourcePage(const String &url) { sourcePage = url; }
    const String &GetSourcePage() const { return sourcePage; }

    // Simultaneous requests, 1 to 8.
    void SetMaxConnections(s32 count);
    u16 GetMaxConnections() const { return maxConnections; }
    void SetPreferHostTransport(bool value) { preferHostTransport = value; }
    bool GetPreferHostTransport() const { return preferHostTransport; }

    // The clock of the time-outs, in seconds: monotonic, plus what tests advanced it by.
    static f64 Now();
    // Test seam: moves the clock forward.
    static void AdvanceClock(f64 seconds);

  protected:
    void Run() override;

  private:
    bool CreateRequest(u32 kind, const String &url, const String &cookies, const Buffer &body,
                       const String &fileName, HTTPDataCallback onData, void *dataUser1, void *dataUser2,
                       HTTPRequestTest onPause, void *pauseUser1, void *pauseUser2, HTTPRequestTest onCancel,
                       void *cancelUser1, void *cancelUser2, u32 redirects, const char *failure);
    bool AppendField(const String &name, u32 length, const void *value, u32 reserve);
    // Takes the transport's new bytes and state of every active request (mutex held).
    void TakeTransfers();
    // The body bytes the transport received, as far as the caller's untaken ones leave room.
    void TakeArrivedBody(HTTPRequest &request);
    // One channel's step on the main thread; true when something changed.
    bool ServiceChannel(u32 channel);
    // False when the redirect is not followed: `why` then says why.
    bool FollowRedirect(u32 channel, HTTPRequest &request, String &why);
    // Tells the caller that the body starts again from its first byte; false when it
    // cannot take it again (the request then ended).
    bool RestartBody(u32 channel, HTTPRequest &request);
    // The request goes back to the pending queue: a suspended one asks for the rest of the
    // first answer's version; with `wholeAgain` (an answer of another version came) it asks
    // for the whole body, whose answer is a new first answer.
    bool Requeue(HTTPRequest &request, bool wholeAgain);
    // Calls the data callback with the bytes taken and applies its answer; true when the
    // request ended (answers 0 and -2).
    bool Deliver(HTTPRequest &request, bool done, bool ok);
    // Ends the request: the last data callback (length -2 unless `ok`), and one warning line
    // "<url> failed : <why>" (or "timeout"), when `outcome` is given.
    void Finish(u32 channel, HTTPRequest &request, bool ok, const char *outcome, const String &why);
    void ActivateOne();
    void DestroyAll();
    // The pending requests a Reset from a callback left for the end of Update.
    void DropPendingAfterReset();
    void StopThread();
    void RunSocketTransport();

    HTTPNetworkContext *context;
    HTTPOpenURLCallback openURLCallback;
    void *openURLUser;
    // Active requests by channel; guarded by the mutex.
    HTTPRequest *channels[kChannelCount];
    // Main thread only.
    Array<HTTPRequest *, kMemNetwork> pending;
    Buffer formData;
    String sourcePage;
    u16 maxConnections;
    u16 nextChannel;
    u8 preferHostTransport;
    // Set while Update runs the callbacks: a Reset from one of them defers the frees.
    u8 servicing;
    u8 resetRequested;
    std::atomic<u8> stopRequested;
    std::atomic<s32> idleSleepMs;
    // Ends the transport thread's poll when the main thread asks it to stop.
    s32 wakeEvent;
    Mutex mutex;
};
