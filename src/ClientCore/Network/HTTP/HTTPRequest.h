// HTTPRequest: one HTTP request of the connection manager: its kind, URL, body and the
// caller's callbacks, and the exact bytes of HTTP/1.0 requests and responses.
// Not yet: nothing is ever sent.
#pragma once

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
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
    HTTPRequest(const HTTPRequest &) = delete;
    HTTPRequest &operator=(const HTTPRequest &) = delete;

    // Request texts. The request line and the fixed lines end with "\r\n"; the lines that
    // `lineFeedOnly` switches end with "\n" when it is set. Each builder appends; the ones
    // that fill a Buffer answer false when it cannot grow (the output is then incomplete).
    //
    // The extra lines of a GET: content type and "Connection: close", then "Cookie: "
    // and "Referer: " when their texts are not empty.
    static void BuildGetHeaders(String &headers, const String &cookies, const String &referer,
                                bool lineFeedOnly);
    // The extra lines and the body sent of a form or SOAP post. A body that opens with a
    // block of "Name: value" lines and an empty line sends those lines as headers and the
    // rest as the body; a "Referer:" in that block replaces the request's own.
    static bool BuildPostHeaders(String &headers, Buffer &bodySent, const Buffer &body, const String &cookies,
                                 const String &referer, bool lineFeedOnly);
    // The extra lines and the multipart body (boundary "QuillFile", one part "QMFile")
    // of a file upload.
    static bool BuildFilePostHeaders(String &headers, Buffer &bodySent, const Buffer &fileData,
                                     const String &fileName, const String &cookies, const String &referer,
                                     bool lineFeedOnly);
    // "GET "/"POST ", the path (from the first "/" at or after index 8 of the URL, else
    // the whole URL), " HTTP/1.0", the Host and User-Agent lines, the extra lines, the
    // range line and the empty line, appended to `io`; a post's body follows.
    static bool BuildGetText(Buffer &io, const String &url, const String &host, const String &extraHeaders,
                             const String &rangeHeader);
    static bool BuildPostText(Buffer &io, const String &url, const String &host, const String &extraHeaders,
                              const String &rangeHeader, const Buffer &body);

    // Response reading. The header block ends with the first "\r\n\r\n", else the first
    // "\n\n" (both included in it); false while neither has arrived.
    static bool SplitResponse(const u8 *bytes, u32 size, u32 &headerSize);
    // Reads one kind of value from the header block (searches are case-sensitive):
    // - kHeaderStatus: whether one of the accepted statuses ("200 OK", "204 No Content",
    //   "206 Partial Content", "301 Moved Permanently", "302 Found", "307 Temporary
    //   Redirect") occurs;
    // - kHeaderCookies: appends the name and value of each "Set-Cookie", each followed by
    //   "; ", to `*text`; whether `*text` is not empty;
    // - kHeaderContentLength: `*number` = the value read as atoi reads it, 0xFFFFFFFF for
    //   one that does not fit a u32; whether the field is there;
    // - kHeaderLastModified, kHeaderETag: `*text` = the value; whether it is there;
    // - kHeaderTransferCoding: whether "transfer-coding" is "chunked".
    static bool ParseResponseHeader(const String &headers, u32 kind, String *text, u32 *number);
    // The value of the first field `name` in the block: after the first ":" that follows
    // the name, up to the first carriage return, line feed or ";", without the spaces,
    // double quotes and semicolons at both ends. False when the name is absent or the
    // value has no end.
    static bool FindHeaderValue(const String &headers, const char *name, String &value);

    u32 kind;
    String url;
    Buffer body;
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
};
