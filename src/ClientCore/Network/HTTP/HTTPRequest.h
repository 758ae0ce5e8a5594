// HTTPRequest: one HTTP request of the connection manager (its kind, URL, body, the
// caller's callbacks and its transfer state) and the exact bytes of its requests (HTTP/1.0,
// HTTP/1.1 for a resume) and responses.
#pragma once

#include <atomic>

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/SocketConnector.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/String.h"

// Owned by the connection manager; callers know a request only through their user words.
class HTTPRequest
{
  public:
    enum Kind : u32
    {
        kKindGet = 1,
        // A form post: the body is the collected post data.
        kKindPost = 2,
        // A multipart upload of the body as a file named `fileName`.
        kKindFilePost = 3,
    };

    // What ParseResponseHeader reads from a response's header block.
    enum HeaderKind : u32
    {
        kHeaderStatus = 1,
        kHeaderCookies = 2,
        kHeaderContentLength = 4,
        kHeaderLastModified = 16,
        kHeaderETag = 32,
        kHeaderTransferCoding = 64,
    };

    HTTPRequest();
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest &) = delete;
    HTTPRequest &operator=(const HTTPRequest &) = delete;

    // What the "Content-Length" fields of a header block say.
    enum LengthField : u32
    {
        kLengthAbsent,
        kLengthRead,
        // A value that is no decimal number or passes 32 bits, or two that disagree.
        kLengthUnreadable,
    };

    // Request texts. Every line ends with "\r\n", the range line and a post's caller lines
    // included; the lines that `lineFeedOnly` switches (an embedding host's, never set in
    // this player) end with "\n" when it is set. Each builder appends; the ones that fill a
    // Buffer answer false when it cannot grow (the output is then incomplete).
    //
    // The extra lines of a GET: content type and "Connection: close", then "Cookie: "
    // and "Referer: " when their texts are not empty.
    static void BuildGetHeaders(String &headers, const String &cookies, const String &referer,
                                bool lineFeedOnly);
    // The extra lines and the body sent of a form or SOAP post. A body that opens with a
    // block of "Name: value" lines and an empty line sends those lines as headers (each
    // ended as the request's own lines are) and the rest as the body; a "Referer:" in that
    // block replaces the request's own. A block with a control character inside a line is
    // no header block: the body goes whole.
    static bool BuildPostHeaders(String &headers, Buffer &bodySent, const Buffer &body, const String &cookies,
                                 const String &referer, bool lineFeedOnly);
    // The extra lines and the multipart body (boundary "QuillFile", one part "QMFile")
    // of a file upload.
    static bool BuildFilePostHeaders(String &headers, Buffer &bodySent, const Buffer &fileData,
                                     const String &fileName, const String &cookies, const String &referer,
                                     bool lineFeedOnly);
    // "GET "/"POST ", the path (from the first "/" at or after index 8 of the URL, else
    // the whole URL), " HTTP/1.0" (" HTTP/1.1" with a range line: a resume), the Host and
    // User-Agent lines, the extra lines, the range line and the empty line, appended to
    // `io`; a post's body follows.
    //
    // Nothing the engine writes can end a line early or start another: control characters
    // (and, in the path and the host, spaces) of the path, the host, the cookie text, the
    // referer and an upload's file name (and its double quotes) are sent percent-encoded.
    static bool BuildGetText(Buffer &io, const String &url, const String &host, const String &extraHeaders,
                             const String &rangeHeader);
    static bool BuildPostText(Buffer &io, const String &url, const String &host, const String &extraHeaders,
                              const String &rangeHeader, const Buffer &body);
    // The range line of a resume: "Range: bytes=N-\r\n".
    static void BuildRangeHeader(String &out, u32 offset);

    // What tells one version of a file from another: an answer's "ETag" and "Last-Modified"
    // values as the server sent them (an entity tag's quotes and "W/" included), empty where
    // the answer has none.
    struct Validators
    {
        String eTag;
        String lastModified;
    };
    // The values up to their line's end, without the spaces and tabs at both ends.
    static void ReadValidators(const String &headers, Validators &out);
    // Whether an answer is of the version the first answer gave: each validator the first
    // answer had is there, with the same bytes. When it is not, `why` (when given) says which
    // differs or is missing.
    static bool IsSameVersion(const Validators &first, const Validators &answer, String *why);
    // Whether an answer named its version at all: an ETag or a Last-Modified.
    static bool NamesVersion(const Validators &answer)
    {
        return !answer.eTag.IsEmpty() || !answer.lastModified.IsEmpty();
    }
    // Appends the If-Range line of a resume, which asks the server for the whole new body
    // (a 200) instead of the range when its file is no longer the first answer's: the first
    // answer's strong ETag, else its Last-Modified (a weak ETag "W/..." may not stand in
    // If-Range); nothing without either. Control characters of the value are sent
    // percent-encoded, as in any line the engine writes.
    static void AppendIfRange(String &out, const Validators &first);

    // The path of a request line, `length` bytes: from the end of the URL's authority to its
    // fragment (the query included; a fragment is never sent).
    static const char *FindPath(const String &url, u32 &length);
    // Whether any of these parts is sent percent-encoded (see above).
    static bool NeedsEscapes(const String &url, const String &host, const String &cookies,
                             const String &referer, const String &fileName);

    // Response reading. The header block ends with the first "\r\n\r\n", else the first
    // "\n\n" (both included in it); false while neither has arrived.
    static bool SplitResponse(const u8 *bytes, u32 size, u32 &headerSize);
    // The status code of the block's first line, "HTTP/" digits "." digits, a space, three
    // digits and a space or the line's end; false when the block does not open with one.
    // The reason text after the code says nothing: HTTP leaves it free.
    static bool ReadStatusCode(const String &headers, u32 &code);
    // The statuses the client takes: 200, 204, 206 and the redirects 301, 302 and 307.
    static bool IsAcceptedStatus(u32 code);
    static bool IsRedirectStatus(u32 code);
    // Appends "status 404 'Not Found'" for the block's status line (the reason text quoted
    // short), or what the first line is when it is no status line.
    static void DescribeStatus(const String &headers, String &out);
    // Reads one kind of value from the header block. A field is its name at the start of a
    // line after the status line, in any letter case, then ":" (spaces or tabs may come
    // between); a name anywhere else, inside another field's name or value, is no field.
    // - kHeaderStatus: whether the status line's code is accepted (IsAcceptedStatus);
    // - kHeaderCookies: appends the name and value of each "Set-Cookie", each followed by
    //   "; ", to `*text`; whether `*text` is not empty;
    // - kHeaderContentLength: `*number` = the value, 0xFFFFFFFF for one that is not a
    //   decimal number of 32 bits or that another "Content-Length" contradicts (and for the
    //   value 4294967295 itself: ReadContentLength tells them apart); whether the field is
    //   there;
    // - kHeaderLastModified, kHeaderETag: `*text` = the value; whether it is there;
    // - kHeaderTransferCoding: whether "Transfer-Encoding" is "chunked" (in any letter case).
    static bool ParseResponseHeader(const String &headers, u32 kind, String *text, u32 *number);
    // The value of the first field `name` (as above): after its ":", up to the first
    // carriage return, line feed or ";", without the spaces, tabs, double quotes and
    // semicolons at both ends. False when there is no such field or its value has no end.
    static bool FindHeaderValue(const String &headers, const char *name, String &value);
    // "Content-Range: bytes first-last/total" ("*" for an unknown total: `totalKnown`
    // false). False when the field is absent or not of that form, or a number passes 32 bits.
    static bool ReadContentRange(const String &headers, u32 &first, u32 &last, u32 &total, bool &totalKnown);
    // The "Content-Length" fields: `length` = their value when they are read; `why`, when
    // given, says what is wrong with unreadable ones.
    static LengthField ReadContentLength(const String &headers, u32 &length, String *why);

    // Builds the request text for its kind into `io` (GET text, or POST text with the
    // body sent) from `extraHeaders` and `rangeHeader`; hasDataToSend = 1. False when
    // memory runs out.
    bool BuildText();
    // Copies what a restarted request needs: the request, the callbacks, what was already
    // delivered, its range and the first answer's length and validators. The transfer state
    // starts anew.
    bool CopyFrom(const HTTPRequest &other);
    // The request asks for the whole body from its first byte, with no range: it knows no
    // first answer any more, and its answer is taken as a new one.
    void ForgetFirstAnswer();
    // rangeHeader for rangeStart: the Range line and the If-Range line of the first answer's
    // validators; empty for the whole body (rangeStart 0).
    void BuildResumeHeader();

    // Transport thread, manager's mutex held: connect (a step at a time, directly, else
    // through the SOCKS4 proxy: false while the attempt is under way), send the request
    // text, receive the answer, close.
    bool SocketConnect();
    bool IsConnecting() const { return connector.IsActive(); }
    s32 GetConnectingSocket(short &events) const { return connector.GetPollSocket(events); }
    bool Send();
    void Receive();
    // The transport holds as much of the body as the main thread may take at once: the
    // socket waits until it is taken.
    bool IsBodyHeld() const { return responseBody.GetSize() >= HTTPConnectionManager::kMaxHeldBody; }
    // Appends with room for more: a body that arrives in many pieces is copied a bounded
    // number of times, not once per piece.
    static bool AppendGrowing(Buffer &buffer, u32 length, const void *bytes);
    void SocketClose();

    // --- The request (main thread; read by the transport while the request is active).
    u32 kind;
    String url;
    String host;
    String extraHeaders;
    // "Range: bytes=N-\r\n" (and the If-Range line) after a resume, else empty.
    String rangeHeader;
    // The caller's body (form data or the file's bytes), kept for restarts and redirects.
    Buffer body;
    // The body as sent: without a caller header block, or the multipart form.
    Buffer sentBody;
    String fileName;
    HTTPDataCallback onData;
    void *dataUser1;
    void *dataUser2;
    HTTPRequestTest onPause;
    void *pauseUser1;
    void *pauseUser2;
    HTTPRequestTest onCancel;
    void *cancelUser1;
    void *cancelUser2;
    HTTPNetworkContext *context;
    String connectHost;
    u16 port;
    u8 https;
    u32 cookieKey;
    // Redirects followed to reach this request.
    u32 redirects;

    // --- Transfer state: written by the transport thread under the manager's mutex.
    Buffer io;
    u8 hasDataToSend;
    String responseHeaders;
    Buffer responseBody;
    u32 contentLength;
    u8 noContentLength;
    u8 statusOk;
    u8 hadTraffic;
    // Body bytes received after the headers (decoded ones for a chunked body).
    u32 transferred;
    // Where in the whole body a "206 Partial Content" answer starts (0 for a whole body).
    u32 bodyStart;
    // The status line's code (0 before the headers or without a status line).
    u32 statusCode;
    // Why the request failed, set wherever the transport fails it (a connection that cannot
    // be made, a status not taken, a broken answer): the main thread logs it with the URL.
    String problem;
    // The answer is a 200 to a resume: the whole body again, from its first byte.
    u8 restarted;
    // The answer is a 206 to a resume of another version of the file than the first answer's
    // (`problem` says which validator differs): none of its body is kept.
    u8 otherVersion;
    // Header bytes of interim (1xx) answers skipped before the final one.
    u32 interimBytes;
    // A chunked body: where the decoder stands, the data left in the current chunk, and
    // the line (chunk size, end of data, trailer) read so far.
    u8 chunked;
    u8 chunkState;
    u32 chunkLeft;
    u32 chunkLineLength;
    char chunkLine[64];
    // Bytes sent or received since `windowStart`; a window that reaches kMinProgressBytes
    // starts the next one.
    u32 windowBytes;
    std::atomic<f64> windowStart;
    s32 socket;
    // The connection attempt under way.
    SocketConnector connector;
    u8 transportError;
    // The server closed the connection.
    u8 ended;
    std::atomic<u8> done;
    // Connecting failed for good, or the request was cancelled.
    std::atomic<u8> failed;
    // Closed on its channel; freed by the next purge. The transport leaves it alone.
    std::atomic<u8> closed;
    // Seconds on the manager's clock of the last activity.
    std::atomic<f64> lastActivity;

    // --- Main thread only.
    // Body bytes taken from the transport, not yet consumed by the data callback.
    Buffer delivery;
    // The header block as the main thread last took it ("" before it arrived).
    String deliveredHeaders;
    // The transport's `problem` as the main thread last took it.
    String seenProblem;
    u32 deliveredContentLength;
    // Body bytes consumed by the data callback over all attempts: the start of a resume.
    u32 deliveredOffset;
    // The name and value of each cookie the response set, each followed by "; ".
    String cookies;
    s32 lastResult;
    s32 channel;
    u8 suspended;
    u8 redirectChecked;
    // What the main thread last took from the transport.
    u8 seenDone;
    u8 seenOk;
    u8 seenNoLength;
    u8 seenTraffic;
    // Body bytes stayed with the transport: the untaken ones already fill kMaxWaitingBody.
    u8 bodyWaiting;
    // The transport's answer restarts the body: the caller is told before any of its bytes.
    u8 restartPending;
    // The transport's `otherVersion` as the main thread took it with the headers.
    u8 seenOtherVersion;
    // Times this download (over its resumes, restarts and redirects) met another version of
    // its file than its first answer's: bounded, so that a server that changes it at every
    // request cannot restart the body for ever.
    u32 versionChanges;
    // The body offset a resumed request asks for (0 for the whole body). The transport
    // reads it and the three below under the mutex.
    u32 rangeStart;
    // The whole body's length as the first answer gave it (`wholeKnown` 0 when it gave
    // none): an answer to a resume must agree with it.
    u32 wholeLength;
    u8 wholeKnown;
    // The first answer's validators: a 206 to a resume must be of the same version, and the
    // resume's If-Range names it.
    Validators validators;
    // Seconds on the manager's clock when the answer's headers were taken (0 before).
    f64 answeredAt;

  private:
    // The header block has arrived: the status, length, coding and range it gives.
    void ReadHeaders();
    // Checks a "206 Partial Content": to a resume it must be of the first answer's version
    // and bring the rest asked for (from rangeStart) up to the end of the body the first
    // answer gave; without a range it must be the whole body it says it is.
    void CheckPartialContent();
    // Ends the answer as refused; `problem` says why.
    void Refuse();
    // Splits the answers that arrived in `io`: interim ones are skipped, the final one's
    // headers are read and the bytes after them start its body.
    void TakeHeaders();
    // Body bytes received: decoded when chunked, then kept.
    void TakeBody(const u8 *bytes, u32 size);
    // Body bytes, capped at the content length, appended for the main thread.
    void KeepBody(const u8 *bytes, u32 size);
    // The chunk-size, end-of-data and trailer lines of a chunked body.
    void DecodeChunks(const u8 *bytes, u32 size);
    void EndChunkLine();
    // Bytes moved on the socket: a request that moves too few in a window times out.
    void NoteProgress(u32 bytes);
    // The server closed the connection, or it broke (`error`: the errno of a failed call).
    void OnStreamEnd(int error);
    // A 1xx answer before the final one of a request asked in HTTP/1.1: skipped.
    bool IsInterim(const String &headers) const;
};
