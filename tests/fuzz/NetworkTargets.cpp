// Fuzz targets of the network's readers of outside bytes: the network environment document
// the authentication server answers (URL-decoded, logged without its session tokens,
// parsed and applied to the environment and the game), and HTTP response header blocks
// as the HTTP client splits and reads them.
#include <cstring>
#include <string>

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/HTTP/HTTPURL.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
void RunEnvironmentDocument(const uint8_t *data, size_t size)
{
    InitEngine();
    Game *game = Game::Create();
    GameManager *manager = new GameManager();
    NetworkManager *network = new NetworkManager();
    if (!game || !network->Init(Kernel::GetInstance(), manager))
        std::abort();
    manager->SetNetworkManager(network);
    manager->SetGame(game, String("file:///fuzz/QelMain.qmk"));
    network->GetEnvironment()->status = NetworkEnvironment::kStatusPending;
    // The whole answer at once, then the same bytes as a second answer over the first.
    for (int pass = 0; pass < 2; ++pass)
        NetworkManager::OnEnvironmentResponse(data, (s32)size, (u32)size, true, "", nullptr, network);
    delete manager;
    delete network;
    game->Release();
}

void RunHTTPResponse(const uint8_t *data, size_t size)
{
    u32 headerSize = 0;
    const bool complete = HTTPRequest::SplitResponse(data, (u32)size, headerSize);
    if (complete && (headerSize > size || headerSize == 0))
        __builtin_trap();
    String headers;
    headers.AppendBytes(complete ? headerSize : (u32)size, data);
    String text;
    u32 number = 0;
    for (u32 kind :
         {HTTPRequest::kHeaderStatus, HTTPRequest::kHeaderCookies, HTTPRequest::kHeaderContentLength,
          HTTPRequest::kHeaderLastModified, HTTPRequest::kHeaderETag, HTTPRequest::kHeaderTransferCoding})
        HTTPRequest::ParseResponseHeader(headers, kind, &text, &number);
    // A redirect's Location as the client follows it.
    String location, host;
    u32 port = 0;
    bool https = false;
    if (HTTPRequest::FindHeaderValue(headers, "Location", location))
        HTTPURL::Split(location, host, port, https);
    // Every value read stops before a line end: nothing read can start a header line.
    if (std::strpbrk(text.GetBuffer(), "\r\n") || std::strpbrk(location.GetBuffer(), "\r\n"))
        __builtin_trap();
}

void NetworkSeeds(SeedWriter seed)
{
    seed("EnvironmentDocument", "login.txt",
         "%3CR%3E%3CN%3E%3CSS+n%3D%22game%22+u%3D%22127.0.0.1%3A5354%22+s%3D%22room%22%2F%3E"
         "%3CES+u%3D%22http%3A%2F%2F127.0.0.1%2Fenv%22+m%3D%22POST%22+s%3D%22k%3D1%22%2F%3E"
         "%3CAS+u%3D%22http%3A%2F%2F127.0.0.1%2Fauth%22%2F%3E%3CDS+u%3D%22LOCAL%22%2F%3E%3C%2FN%3E"
         "%3CU%3E%3CL+idu%3D%2242%22%2F%3E%3C%2FU%3E%3CVE+i%3D%220%22+n%3D%22Cfg%22%3E%3CV+t%3D%221%22+"
         "n%3D%22lives%22%3E3%3C%2FV%3E%3C%2FVE%3E%3C%2FR%3E");
    seed("EnvironmentDocument", "plain.xml",
         "<Network><Network><QelServer name='a' url='h' session=\"x\" ids=y /><EnvServer url=LOCAL />"
         "</Network><Users><Local userId=\"INVALID\"/><Local userId=\"-1\"/></Users></Network>");
    seed("HTTPResponse", "ok.txt",
         "HTTP/1.0 200 OK\r\nContent-Length: 12\r\nLast-Modified: Tue, 01 Jan 2030 00:00:00 GMT\r\n"
         "ETag: \"abc\"\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n\r\nhello world!");
    seed("HTTPResponse", "redirect.txt",
         "HTTP/1.0 302 Found\nLocation: http://127.0.0.1:8080/next?x=1\ntransfer-coding: chunked\n\n");
}
} // namespace fuzz
