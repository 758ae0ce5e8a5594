// HTTPRequest: a request with no callbacks and nothing to send.
#include "ClientCore/Network/HTTP/HTTPRequest.h"

HTTPRequest::HTTPRequest()
    : kind(kKindGet), onData(nullptr), dataUser1(nullptr), dataUser2(nullptr), onPause(nullptr),
      pauseUser1(nullptr), pauseUser2(nullptr), onCancel(nullptr), cancelUser1(nullptr), cancelUser2(nullptr)
{
}
