// HTTPRequest: one HTTP request of the connection manager: its kind, URL, body and the
// caller's callbacks. Not yet: no request text is built and nothing is ever sent.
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

    HTTPRequest();
    HTTPRequest(const HTTPRequest &) = delete;
    HTTPRequest &operator=(const HTTPRequest &) = delete;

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
