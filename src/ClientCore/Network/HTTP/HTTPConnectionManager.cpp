// HTTPConnectionManager: construction, the URL opener, the post data and the request queue.
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"

#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
bool IsFormPlain(u8 c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}
} // namespace

HTTPConnectionManager::HTTPConnectionManager()
    : openURLCallback(nullptr), openURLUser(nullptr), maxStreams(1), useBrowser(0)
{
}

HTTPConnectionManager::~HTTPConnectionManager()
{
    Reset(false);
}

void HTTPConnectionManager::SetOpenURLCallback(HTTPOpenURLCallback callback, void *user)
{
    openURLCallback = callback;
    openURLUser = user;
}

void HTTPConnectionManager::OpenURL(const String &url, const String &target)
{
    if (url.IsEmpty() || !openURLCallback)
        return;
    openURLCallback(url.GetBuffer(), target.GetBuffer(), openURLUser);
}

bool HTTPConnectionManager::QueueRequest(u32 kind, const String &url, const Buffer &body,
                                         const String &fileName, HTTPDataCallback callback, void *user1,
                                         void *user2, HTTPRequestTest pausedTest, void *pausedUser1,
                                         void *pausedUser2, HTTPRequestTest cancelledTest,
                                         void *cancelledUser1, void *cancelledUser2, const char *failure)
{
    HTTPRequest *request = QEL_NEW(HTTPRequest, kMemNetwork);
    if (!request || !request->body.Assign(body))
    {
        QEL_DELETE(request);
        Log::Warning(kLogNetwork, failure);
        return false;
    }
    request->kind = kind;
    request->url = url;
    request->fileName = fileName;
    request->onData = callback;
    request->dataUser1 = user1;
    request->dataUser2 = user2;
    request->onPause = pausedTest;
    request->pauseUser1 = pausedUser1;
    request->pauseUser2 = pausedUser2;
    request->onCancel = cancelledTest;
    request->cancelUser1 = cancelledUser1;
    request->cancelUser2 = cancelledUser2;
    if (pending.Add(request) == 0xFFFFFFFFu)
    {
        QEL_DELETE(request);
        Log::Warning(kLogNetwork, failure);
        return false;
    }
    return true;
}

bool HTTPConnectionManager::Get(const String &, const String &, HTTPDataCallback, void *, void *,
                                HTTPRequestTest, void *, void *, HTTPRequestTest, void *, void *)
{
    Log::Warning(kLogNetwork, "HTTP client not available");
    return false;
}

bool HTTPConnectionManager::Post(const String &url, const String &, HTTPDataCallback callback, void *user1,
                                 void *user2, HTTPRequestTest pausedTest, void *pausedUser1,
                                 void *pausedUser2, HTTPRequestTest cancelledTest, void *cancelledUser1,
                                 void *cancelledUser2)
{
    const bool queued = QueueRequest(HTTPRequest::kKindPost, url, postData, String(), callback, user1, user2,
                                     pausedTest, pausedUser1, pausedUser2, cancelledTest, cancelledUser1,
                                     cancelledUser2, "Failed to create HTTP Post Request.");
    postData.Empty(false);
    return queued;
}

bool HTTPConnectionManager::UploadFile(const String &url, const String &, const Buffer &data,
                                       const String &fileName, HTTPDataCallback callback, void *user1,
                                       void *user2, HTTPRequestTest pausedTest, void *pausedUser1,
                                       void *pausedUser2, HTTPRequestTest cancelledTest, void *cancelledUser1,
                                       void *cancelledUser2)
{
    return QueueRequest(HTTPRequest::kKindFilePost, url, data, fileName, callback, user1, user2, pausedTest,
                        pausedUser1, pausedUser2, cancelledTest, cancelledUser1, cancelledUser2,
                        "Failed to create HTTP File Post Request.");
}

bool HTTPConnectionManager::AppendPostData(const String &text)
{
    return postData.Append(text.GetCharCount(), text.GetBuffer());
}

bool HTTPConnectionManager::AppendField(const String &name, u32 length, const void *value, u32 reserve)
{
    if (name.IsEmpty())
        return true;
    const u64 needed =
        (u64)postData.GetSize() + (reserve > length ? reserve : length) + name.GetCharCount() + 2;
    if (needed > 0xFFFFFFFFull || !postData.Reserve((u32)needed))
        return false;
    if (postData.GetSize() != 0)
        postData.Append(1, "&");
    postData.Append(name.GetCharCount(), name.GetBuffer());
    postData.Append(1, "=");
    return postData.Append(length, value);
}

bool HTTPConnectionManager::AddPostVariable(const String &name, const String &value, u32 reserve)
{
    return AppendField(name, value.GetCharCount(), value.GetBuffer(), reserve);
}

bool HTTPConnectionManager::AddPostField(const String &name, const Buffer &value, u32 reserve)
{
    return AppendField(name, value.GetSize(), value.GetData(), reserve);
}

bool HTTPConnectionManager::AppendFormEncoded(Buffer &out, u32 length, const void *bytes)
{
    const u8 *in = static_cast<const u8 *>(bytes);
    u64 encoded = 0;
    for (u32 i = 0; i < length; ++i)
        encoded += IsFormPlain(in[i]) || in[i] == ' ' ? 1 : 3;
    const u64 needed = (u64)out.GetSize() + encoded;
    if (needed > 0xFFFFFFFFull || !out.Reserve((u32)needed))
        return false;
    const u32 start = out.GetSize();
    out.SetSize((u32)needed);
    u8 *write = out.GetData() + start;
    static const char kHex[] = "0123456789ABCDEF";
    for (u32 i = 0; i < length; ++i)
    {
        const u8 c = in[i];
        if (IsFormPlain(c))
        {
            *write++ = c;
        }
        else if (c == ' ')
        {
            *write++ = '+';
        }
        else
        {
            *write++ = '%';
            *write++ = (u8)kHex[c >> 4];
            *write++ = (u8)kHex[c & 15];
        }
    }
    return true;
}

void HTTPConnectionManager::Update()
{
    if (pending.count == 0)
        return;
    Log::Warning(kLogNetwork, "HTTP client not available");
    // The callbacks may queue new requests: end only the ones queued before this frame.
    const u32 count = pending.count;
    for (u32 i = 0; i < count; ++i)
    {
        HTTPRequest *request = pending.items[i];
        if (request->onData)
            request->onData(nullptr, -2, 0, true, "", request->dataUser1, request->dataUser2);
        QEL_DELETE(request);
    }
    for (u32 i = 0; i < count; ++i)
        pending.RemoveAt(0);
}

void HTTPConnectionManager::Reset(bool)
{
    for (u32 i = 0; i < pending.count; ++i)
        QEL_DELETE(pending.items[i]);
    pending.Clear(true);
}
