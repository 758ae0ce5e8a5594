// The bytes of HTTP/1.0 requests against golden texts for both line-end settings, the
// multipart upload read back by Python's email parser, and the reading of response
// header blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ClientCore/Network/HTTP/BufferText.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "ClientCore/Network/HTTP/HTTPURL.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogURL.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"

namespace
{
Buffer *Bytes(Buffer &out, const std::string &text)
{
    out.Append((u32)text.size(), text.data());
    return &out;
}

// The whole request text of a GET.
std::string GetText(const char *url, const char *host, const char *cookies, const char *referer,
                    bool lineFeedOnly)
{
    String headers;
    HTTPRequest::BuildGetHeaders(headers, String(cookies), String(referer), lineFeedOnly);
    Buffer io;
    EXPECT_TRUE(HTTPRequest::BuildGetText(io, String(url), String(host), headers, String()));
    return Text(io);
}

// The whole request text of a form or SOAP post of `body`.
std::string PostText(const std::string &body, const char *cookies, const char *referer, bool lineFeedOnly)
{
    Buffer in, sent;
    String headers;
    EXPECT_TRUE(HTTPRequest::BuildPostHeaders(headers, sent, *Bytes(in, body), String(cookies),
                                              String(referer), lineFeedOnly));
    Buffer io;
    EXPECT_TRUE(
        HTTPRequest::BuildPostText(io, String("http://h/form.php"), String("h"), headers, String(), sent));
    return Text(io);
}
} // namespace

TEST(HTTPRequestTextTest, GetIsExactlyTheRequestLineTheFixedLinesAndTheSwitchableOnes)
{
    EXPECT_EQ(GetText("http://h/p?q=1", "h", "a=1; b=2; ", "http://r/dir/", false),
              "GET /p?q=1 HTTP/1.0\r\nHost: h\r\nUser-Agent: Kalvex WebPlayer\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
              "Cookie: a=1; b=2; \r\nReferer: http://r/dir/\r\n\r\n");
    EXPECT_EQ(GetText("http://h/p?q=1", "h", "a=1; b=2; ", "http://r/dir/", true),
              "GET /p?q=1 HTTP/1.0\r\nHost: h\r\nUser-Agent: Kalvex WebPlayer\r\n"
              "Content-Type: application/x-www-form-urlencoded\nConnection: close\n"
              "Cookie: a=1; b=2; \nReferer: http://r/dir/\n\r\n");
    // Empty cookie text and referer: no such lines.
    EXPECT_EQ(GetText("http://h:8080/", "h", "", "", false),
              "GET / HTTP/1.0\r\nHost: h\r\nUser-Agent: Kalvex WebPlayer\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n\r\n");

    // A fragment is never sent.
    EXPECT_EQ(GetText("http://h/p?q=1#part", "h", "", "", false).substr(0, 20), "GET /p?q=1 HTTP/1.0\r");

    // A URL without a path: the split says so, and with the "/" the client appends the
    // request line asks for "/".
    String url("http://h"), host;
    u32 port = 0;
    bool https = true;
    ASSERT_TRUE(HTTPURL::Split(url, host, port, https));
    url.AppendChar('/');
    EXPECT_EQ(GetText(url.GetBuffer(), "h", "", "", false).substr(0, 19), "GET / HTTP/1.0\r\nHos");

    // After a resume the range line follows the extra lines, ended as they are, and the
    // request is asked in HTTP/1.1 (some servers honour a range only there).
    String headers, range;
    HTTPRequest::BuildGetHeaders(headers, String(), String(), false);
    HTTPRequest::BuildRangeHeader(range, 4294967295u);
    EXPECT_STREQ(range.GetBuffer(), "Range: bytes=4294967295-\r\n");
    HTTPRequest::BuildRangeHeader(range, 10);
    Buffer io;
    ASSERT_TRUE(HTTPRequest::BuildGetText(io, String("http://h/f"), String("h"), headers, range));
    EXPECT_EQ(Text(io), "GET /f HTTP/1.1\r\nHost: h\r\nUser-Agent: Kalvex WebPlayer\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                        "Range: bytes=10-\r\n\r\n");
}

// A resume named no version of the file: a server whose file had changed answered the range
// from the new one. Its If-Range line now names the first answer's strong ETag as the server
// sent it (quotes included), else its Last-Modified (a weak ETag may not stand there); and an
// answer is of the first answer's version when each validator the first had is the same.
TEST(HTTPRequestTextTest, AResumeNamesTheFirstAnswersVersionAndAnswersAreComparedWithIt)
{
    struct Case
    {
        const char *what;
        // The first answer's fields and the answer's fields, after the status line.
        const char *first;
        const char *answer;
        // The If-Range line a resume sends ("" for none), and what the answer's comparison
        // says ("" when it is of the same version).
        const char *ifRange;
        const char *differs;
    };
    const Case cases[] = {
        {"both", "ETag: \"v1\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n",
         "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\netag:  \"v1\" \r\n", "If-Range: \"v1\"\r\n", ""},
        {"a new ETag", "ETag: \"v1\"\r\n", "ETag: \"v2\"\r\n", "If-Range: \"v1\"\r\n",
         "its ETag '\"v2\"' differs from the first answer's '\"v1\"'"},
        {"no ETag", "ETag: \"a;b\"\r\n", "X-ETag: \"a;b\"\r\n", "If-Range: \"a;b\"\r\n",
         "it has no ETag where the first answer had '\"a;b\"'"},
        {"weak", "ETag: W/\"v1\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n",
         "ETag: W/\"v1\"\r\nLast-Modified: Tue, 02 Jan 2024 00:00:00 GMT\r\n",
         "If-Range: Mon, 01 Jan 2024 00:00:00 GMT\r\n",
         "its Last-Modified 'Tue, 02 Jan 2024 00:00:00 GMT' differs from the first answer's 'Mon, 01 Jan "
         "2024 "
         "00:00:00 GMT'"},
        {"a weak ETag alone", "ETag: W/\"v1\"\r\n", "ETag: \"v1\"\r\n", "",
         "its ETag '\"v1\"' differs from the first answer's 'W/\"v1\"'"},
        {"a date alone", "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n", "ETag: \"new\"\r\n",
         "If-Range: Mon, 01 Jan 2024 00:00:00 GMT\r\n",
         "it has no Last-Modified where the first answer had 'Mon, 01 Jan 2024 00:00:00 GMT'"},
        // Nothing to name or compare: a validator only the answer has says nothing.
        {"none", "Content-Length: 10\r\n", "ETag: \"v1\"\r\n", "", ""},
        // A control character goes out percent-encoded: it cannot start a line.
        {"control", "ETag: \"v\x01\"\r\n", "ETag: \"v\x01\"\r\n", "If-Range: \"v%01\"\r\n", ""},
    };
    for (const Case &c : cases)
    {
        HTTPRequest::Validators first, answer;
        HTTPRequest::ReadValidators(String(("HTTP/1.0 200 OK\r\n" + std::string(c.first) + "\r\n").c_str()),
                                    first);
        HTTPRequest::ReadValidators(
            String(("HTTP/1.0 206 Partial Content\r\n" + std::string(c.answer) + "\r\n").c_str()), answer);
        String ifRange;
        HTTPRequest::AppendIfRange(ifRange, first);
        EXPECT_STREQ(ifRange.GetBuffer(), c.ifRange) << c.what;
        String why;
        EXPECT_EQ(HTTPRequest::IsSameVersion(first, answer, &why), !*c.differs) << c.what;
        EXPECT_STREQ(why.GetBuffer(), c.differs) << c.what;
    }
}

// URLs come from scripts and packs, cookies from servers, the referer from the pack's page:
// none of them may end a line of the request and start one of its own.
TEST(HTTPRequestTextTest, NothingTheEngineWritesStartsALineOfItsOwn)
{
    const char *injected = "http://h/a?x=1 HTTP/1.0\r\nX-Injected: yes\r\nY:";
    const struct
    {
        const char *what;
        std::string text;
        std::string line;
    } cases[] = {
        {"a path", GetText(injected, "h", "", "", false),
         "GET /a?x=1%20HTTP/1.0%0D%0AX-Injected:%20yes%0D%0AY: HTTP/1.0\r\n"},
        {"a host", GetText("http://h/", "h\r\nX-Injected: yes", "", "", false),
         "Host: h%0D%0AX-Injected:%20yes\r\n"},
        {"a cookie", GetText("http://h/", "h", "a=1\nX-Injected: yes", "", false),
         "Cookie: a=1%0AX-Injected: yes\r\n"},
        {"a referer", GetText("http://h/", "h", "", "http://r/\x01\x7f", true), "Referer: http://r/%01%7F\n"},
    };
    for (const auto &c : cases)
    {
        EXPECT_NE(c.text.find(c.line), std::string::npos) << c.what << ": " << c.text;
        EXPECT_EQ(c.text.find("\nX-Injected"), std::string::npos) << c.what;
    }

    // An upload's file name stays inside its quotes and its line.
    Buffer file, sent;
    file.Append(1, "x");
    String headers;
    ASSERT_TRUE(HTTPRequest::BuildFilePostHeaders(headers, sent, file, String("f\"\r\nX-Injected: yes"),
                                                  String(), String(), false));
    EXPECT_NE(Text(sent).find("filename=\"f%22%0D%0AX-Injected: yes\"\r\n"), std::string::npos) << Text(sent);

    // The client says so once when it creates such a request.
    static std::vector<std::string> warnings;
    warnings.clear();
    Log::SetWarningCallback([](u32, const char *text) { warnings.push_back(text); });
    HTTPConnectionManager http;
    EXPECT_TRUE(http.CreateGetRequest(String(injected), String(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(http.CreateGetRequest(String("http://h/plain?x=1"), String(), nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    Log::SetWarningCallback(nullptr);
    EXPECT_EQ(warnings,
              std::vector<std::string>{"http://h/a?x=1%20HTTP/1.0%0D%0AX-Injected:%20yes%0D%0AY: : "
                                       "control characters or spaces of the request sent percent-encoded"});
    ASSERT_EQ(http.GetPendingRequestCount(), 2u);
    EXPECT_EQ(Text(http.GetPendingRequestAt(0)->io).find("\nX-Injected"), std::string::npos);
}

TEST(HTTPRequestTextTest, PostsCarryTheirContentTypeLengthAndCallerHeaderBlock)
{
    const std::string head = "POST /form.php HTTP/1.0\r\nHost: h\r\nUser-Agent: Kalvex WebPlayer\r\n";
    EXPECT_EQ(PostText("a=1&b=2", "s=9; ", "http://r/", false),
              head + "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                     "Referer: http://r/\r\nContent-Length: 7\r\nCookie: s=9; \r\n\r\na=1&b=2");
    EXPECT_EQ(PostText("a=1&b=2", "s=9; ", "http://r/", true),
              head + "Content-Type: application/x-www-form-urlencoded\nConnection: close\n"
                     "Referer: http://r/\nContent-Length: 7\nCookie: s=9; \n\r\na=1&b=2");
    // A SOAP body goes as XML.
    const std::string soap = "<soap:Envelope/>";
    EXPECT_EQ(PostText(soap, "", "", false),
              head +
                  "Content-Type: text/xml; charset=utf-8\r\nConnection: close\r\n"
                  "Content-Length: 16\r\n\r\n" +
                  soap);

    // Two valid caller lines, one a Referer: they follow "Connection: close", each ended as
    // the request's own lines are (a line that ends in CR LF already keeps one CR), the
    // request's own Referer is left out, and only the form text is the body.
    const std::string block = "X-Token: 7\r\nReferer: http://caller/\n";
    EXPECT_EQ(PostText(block + "\nname=v", "", "http://r/", false),
              head + "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                     "X-Token: 7\r\nReferer: http://caller/\r\nContent-Length: 6\r\n\r\nname=v");
    EXPECT_EQ(PostText(block + "\nname=v", "", "http://r/", true),
              head + "Content-Type: application/x-www-form-urlencoded\nConnection: close\n"
                     "X-Token: 7\nReferer: http://caller/\nContent-Length: 6\n\r\nname=v");
    // A control character inside a caller line (a carriage return that is no line end) would
    // start another line on the wire: the block is refused and the body goes whole.
    EXPECT_EQ(PostText("X-Token: 7\rX-Injected: yes\n\nname=v", "", "", false),
              head + "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                     "Content-Length: 34\r\n\r\nX-Token: 7\rX-Injected: yes\n\nname=v");
    // A body that begins with an empty line and another line feed goes whole.
    EXPECT_EQ(PostText("\n\nname=v", "", "", false),
              head + "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                     "Content-Length: 8\r\n\r\n\n\nname=v");
    // A line without ":" refuses the block; the body goes whole.
    EXPECT_EQ(PostText("X-Token 7\n\nname=v", "", "", false),
              head + "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                     "Content-Length: 17\r\n\r\nX-Token 7\n\nname=v");
}

TEST(HTTPRequestTextTest, FileUploadIsOneMultipartPartThatPythonsEmailParserReadsBack)
{
    std::string bytes;
    for (int i = 0; i < 1024; ++i)
        bytes.push_back((char)(i * 7));
    bytes += "\r\n--Quill\r\n\n"; // line ends and dashes inside the data stay data
    TestTempDir dir;
    for (bool lineFeedOnly : {false, true})
    {
        Buffer file, body;
        String headers;
        ASSERT_TRUE(HTTPRequest::BuildFilePostHeaders(headers, body, *Bytes(file, bytes),
                                                      String("shot 1.png"), String("k=v; "),
                                                      String("http://r/"), lineFeedOnly));
        const char *eol = lineFeedOnly ? "\n" : "\r\n";
        const std::string expectedBody = std::string("--QuillFile") + eol +
                                         "Content-Disposition: form-data; name=\"QMFile\"; "
                                         "filename=\"shot 1.png\"" +
                                         eol + "Content-Type: application/octet-stream" + eol +
                                         "Content-Transfer-Encoding: binary" + eol + eol + bytes + eol +
                                         "--QuillFile--" + eol;
        EXPECT_EQ(Text(body), expectedBody);
        EXPECT_EQ(std::string(headers.GetBuffer()),
                  std::string("Content-Type: multipart/form-data; boundary=QuillFile") + eol +
                      "Connection: close" + eol + "Referer: http://r/" + eol +
                      "Content-Length: " + std::to_string(expectedBody.size()) + eol + "Cookie: k=v; " + eol);

        ASSERT_TRUE(
            TestTempDir::WriteFile(dir / "message", "MIME-Version: 1.0\r\nContent-Type: multipart/form-data; "
                                                    "boundary=QuillFile\r\n\r\n" +
                                                        Text(body)));
        const std::string command = "/usr/bin/python3 -c 'import email,sys\n"
                                    "m=email.message_from_bytes(open(sys.argv[1],\"rb\").read())\n"
                                    "p=m.get_payload()\n"
                                    "assert len(p)==1\n"
                                    "open(sys.argv[2],\"wb\").write(p[0].get_payload(decode=True))\n"
                                    "print(p[0].get_param(\"name\",header=\"content-disposition\"),"
                                    "p[0].get_filename(),sep=\"|\")' " +
                                    dir / "message" + " " + dir / "part";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
        ASSERT_EQ(pclose(pipe), 0) << "python3 could not read the upload";
        ASSERT_TRUE(read);
        EXPECT_STREQ(line, "QMFile|shot 1.png\n");
        EXPECT_EQ(TestTempDir::ReadFile(dir / "part"), bytes);
    }
}

TEST(HTTPRequestTextTest, HeaderBlockEndsAtTheFirstBlankLine)
{
    struct Case
    {
        std::string received;
        bool complete;
        u32 headerSize;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nA: 1\r\n\r\nbody\n\nmore", true, 25},
        {"HTTP/1.0 200 OK\nA: 1\n\nbody", true, 22},
        // "\r\n\r\n" is looked for first, wherever a "\n\n" lies.
        {"HTTP/1.0 200 OK\nA: 1\n\nb\r\n\r\n", true, 27},
        {"HTTP/1.0 200 OK\r\nA: 1\r\n", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases)
    {
        u32 size = 0;
        EXPECT_EQ(HTTPRequest::SplitResponse((const u8 *)c.received.data(), (u32)c.received.size(), size),
                  c.complete)
            << c.received;
        if (c.complete)
        {
            EXPECT_EQ(size, c.headerSize) << c.received;
        }
    }
}

TEST(HTTPRequestTextTest, StatusesAndHeaderValuesReadAsTheClientReadsThem)
{
    const char *accepted[] = {
        "200 OK",    "204 No Content",        "206 Partial Content", "301 Moved Permanently",
        "302 Found", "307 Temporary Redirect"};
    for (const char *status : accepted)
        EXPECT_TRUE(
            HTTPRequest::ParseResponseHeader(String((std::string("HTTP/1.0 ") + status + "\r\n\r\n").c_str()),
                                             HTTPRequest::kHeaderStatus, nullptr, nullptr))
            << status;
    for (const char *status : {"HTTP/1.0 404 Not Found\r\n\r\n", "HTTP/1.1 500 Boom\r\n\r\n"})
        EXPECT_FALSE(
            HTTPRequest::ParseResponseHeader(String(status), HTTPRequest::kHeaderStatus, nullptr, nullptr))
            << status;

    const String headers("HTTP/1.0 200 OK\r\nContent-Length:    1234\r\nETag: \"abc-9\"\r\n"
                         "Last-Modified: Tue, 01 Jan 2030 10:00:00 GMT\r\nTransfer-Encoding: chunked\r\n"
                         "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n\r\n");
    u32 length = 0;
    String text;
    ASSERT_TRUE(
        HTTPRequest::ParseResponseHeader(headers, HTTPRequest::kHeaderContentLength, nullptr, &length));
    EXPECT_EQ(length, 1234u);
    ASSERT_TRUE(HTTPRequest::ParseResponseHeader(headers, HTTPRequest::kHeaderETag, &text, nullptr));
    EXPECT_STREQ(text.GetBuffer(), "abc-9");
    ASSERT_TRUE(HTTPRequest::ParseResponseHeader(headers, HTTPRequest::kHeaderLastModified, &text, nullptr));
    EXPECT_STREQ(text.GetBuffer(), "Tue, 01 Jan 2030 10:00:00 GMT");
    EXPECT_TRUE(
        HTTPRequest::ParseResponseHeader(headers, HTTPRequest::kHeaderTransferCoding, nullptr, nullptr));
    text.Clear();
    ASSERT_TRUE(HTTPRequest::ParseResponseHeader(headers, HTTPRequest::kHeaderCookies, &text, nullptr));
    EXPECT_STREQ(text.GetBuffer(), "a=1; b=2; ");

    // Absent fields, a value without an end, and lengths past 32 bits.
    const String bare("HTTP/1.0 200 OK\r\nContent-Length: 12");
    EXPECT_FALSE(HTTPRequest::ParseResponseHeader(bare, HTTPRequest::kHeaderContentLength, nullptr, &length));
    EXPECT_FALSE(HTTPRequest::ParseResponseHeader(bare, HTTPRequest::kHeaderETag, &text, nullptr));
    text.Clear();
    EXPECT_FALSE(HTTPRequest::ParseResponseHeader(bare, HTTPRequest::kHeaderCookies, &text, nullptr));
    for (const char *big : {"4294967296", "-1", "99999999999999999999"})
    {
        const String block((std::string("HTTP/1.0 200 OK\r\nContent-Length: ") + big + "\r\n\r\n").c_str());
        ASSERT_TRUE(
            HTTPRequest::ParseResponseHeader(block, HTTPRequest::kHeaderContentLength, nullptr, &length));
        EXPECT_EQ(length, 0xFFFFFFFFu) << big;
    }
}

// "Content-Length: 4294967295" fits in 32 bits but read as the mark of an unreadable length,
// and every unreadable one was "its Content-Length cannot be read": what was wrong is said.
TEST(HTTPRequestTextTest, ContentLengthsReadOrSayWhatIsWrongWithThem)
{
    const struct
    {
        const char *fields;
        HTTPRequest::LengthField field;
        u32 length;
        const char *why;
    } cases[] = {
        {"Content-Length: 4294967295\r\n", HTTPRequest::kLengthRead, 4294967295u, ""},
        {"Content-Length: 0\r\n", HTTPRequest::kLengthRead, 0, ""},
        {"X-Content-Length: 5\r\n", HTTPRequest::kLengthAbsent, 0, ""},
        {"Content-Length: 4294967296\r\n", HTTPRequest::kLengthUnreadable, 0,
         "its Content-Length '4294967296' passes 32 bits"},
        {"Content-Length: 18abc\r\n", HTTPRequest::kLengthUnreadable, 0,
         "its Content-Length '18abc' is not a decimal number"},
        {"Content-Length: -1\r\n", HTTPRequest::kLengthUnreadable, 0,
         "its Content-Length '-1' is not a decimal number"},
        {"Content-Length: \r\n", HTTPRequest::kLengthUnreadable, 0,
         "its Content-Length '' is not a decimal number"},
        {"Content-Length: 5\r\nContent-Length: 6\r\n", HTTPRequest::kLengthUnreadable, 0,
         "its Content-Length fields disagree (5 and 6)"},
        {"Content-Length: 12\x01\x02\r\n", HTTPRequest::kLengthUnreadable, 0,
         "its Content-Length '12\\x01\\x02' is not a decimal number"},
    };
    for (const auto &c : cases)
    {
        const String block((std::string("HTTP/1.0 200 OK\r\n") + c.fields + "\r\n").c_str());
        u32 length = 0;
        String why;
        EXPECT_EQ(HTTPRequest::ReadContentLength(block, length, &why), c.field) << c.fields;
        if (c.field == HTTPRequest::kLengthRead)
        {
            EXPECT_EQ(length, c.length) << c.fields;
        }
        EXPECT_STREQ(why.GetBuffer(), c.why) << c.fields;
    }
    // A value past what a quote shows is cut short: the line stays short.
    const String block(("HTTP/1.0 200 OK\r\nContent-Length: " + std::string(200, '9') + "\r\n\r\n").c_str());
    u32 length = 0;
    String why;
    EXPECT_EQ(HTTPRequest::ReadContentLength(block, length, &why), HTTPRequest::kLengthUnreadable);
    EXPECT_EQ(std::string(why.GetBuffer()), "its Content-Length '" + std::string(HTTPURL::kQuoteLimit, '9') +
                                                "... (136 more bytes)' passes 32 bits");
}

// The status was any accepted text anywhere in the block: a "500" whose header line said
// "was 200 OK" was a success, and a real "HTTP/1.0 206 OK" was none. It is the code of the
// status line; its reason text is free, as HTTP says.
TEST(HTTPRequestTextTest, TheStatusIsTheCodeOfTheStatusLine)
{
    const struct
    {
        const char *block;
        bool line;
        u32 code;
        bool accepted;
    } cases[] = {
        {"HTTP/1.0 500 Internal Server Error\r\nX-Note: was 200 OK\r\n\r\n", true, 500, false},
        {"HTTP/1.0 404 Not Found\r\nX-Note: 200 OK\r\n\r\n", true, 404, false},
        {"HTTP/1.0 503 Service Unavailable\r\nRetry-After: 200 OK\r\n\r\n", true, 503, false},
        {"HTTP/1.0 200 OK\r\nX-Note: 404 Not Found\r\n\r\n", true, 200, true},
        {"HTTP/1.0 206 OK\r\n\r\n", true, 206, true},
        {"HTTP/1.1 200 OK\r\n\r\n", true, 200, true},
        {"HTTP/1.0 200 ok\r\n\r\n", true, 200, true},
        {"HTTP/1.0 200\r\n\r\n", true, 200, true},
        {"HTTP/1.0 204 No Content\n\n", true, 204, true},
        {"HTTP/1.0 307 Temporary Redirect\r\n\r\n", true, 307, true},
        {"HTTP/1.0 304 Not Modified\r\n\r\n", true, 304, false},
        // No status line: a field, another protocol, a malformed code.
        {"X-Note: HTTP/1.0 200 OK\r\n\r\n", false, 0, false},
        {"ICY 200 OK\r\n\r\n", false, 0, false},
        {"http/1.0 200 OK\r\n\r\n", false, 0, false},
        {"HTTP/1.0 2000 OK\r\n\r\n", false, 0, false},
        {"HTTP/1.0  200 OK\r\n\r\n", false, 0, false},
        {"HTTP/ 200 OK\r\n\r\n", false, 0, false},
        {"HTTP/1.0 20x OK\r\n\r\n", false, 0, false},
        {"", false, 0, false},
    };
    for (const auto &c : cases)
    {
        u32 code = 0;
        EXPECT_EQ(HTTPRequest::ReadStatusCode(String(c.block), code), c.line) << c.block;
        if (c.line)
        {
            EXPECT_EQ(code, c.code) << c.block;
        }
        EXPECT_EQ(
            HTTPRequest::ParseResponseHeader(String(c.block), HTTPRequest::kHeaderStatus, nullptr, nullptr),
            c.accepted)
            << c.block;
    }
}

// Fields were found anywhere in the block: "X-Original-Content-Length: 184409" before the
// real length made half a file whole. A field is its name at the start of a line, in any
// letter case, then ":".
TEST(HTTPRequestTextTest, AFieldIsItsNameAtTheStartOfALineInAnyLetterCase)
{
    const struct
    {
        const char *block;
        const char *name;
        // Null: no such field.
        const char *value;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nX-Original-Content-Length: 184409\r\nContent-Length: 368873\r\n\r\n",
         "Content-Length", "368873"},
        {"HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\n", "Content-Length", "5"},
        {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH : 6\r\n\r\n", "Content-Length", "6"},
        {"HTTP/1.0 200 OK\r\nX-Note: Content-Length: 7\r\n\r\n", "Content-Length", nullptr},
        {"HTTP/1.0 200 Content-Length: 9\r\n\r\n", "Content-Length", nullptr},
        {"HTTP/1.0 200 OK\r\nContent-Lengthy: 9\r\n\r\n", "Content-Length", nullptr},
        {"HTTP/1.0 200 OK\r\n Content-Length: 9\r\n\r\n", "Content-Length", nullptr},
        {"HTTP/1.0 302 Found\r\nX-Location: /a\r\nlocation: /b\r\n\r\n", "Location", "/b"},
        {"HTTP/1.0 200 OK\r\nX-ETag: \"x\"\r\netag:\t\"y\"\r\n\r\n", "ETag", "y"},
        {"HTTP/1.0 200 OK\nLast-Modified: Mon\nX: 1\n\n", "Last-Modified", "Mon"},
        {"HTTP/1.0 200 OK\r\nX-Transfer-Encoding: chunked\r\n\r\n", "Transfer-Encoding", nullptr},
    };
    for (const auto &c : cases)
    {
        String value;
        EXPECT_EQ(HTTPRequest::FindHeaderValue(String(c.block), c.name, value), c.value != nullptr)
            << c.block;
        if (c.value)
        {
            EXPECT_STREQ(value.GetBuffer(), c.value) << c.block;
        }
    }

    // The length, the coding and the cookies read the same way. A length that is no
    // number, or two that disagree, is one the client cannot honour.
    const struct
    {
        const char *fields;
        bool found;
        u32 length;
    } lengths[] = {
        {"X-Original-Content-Length: 184409\r\nContent-Length: 368873\r\n", true, 368873},
        {"Content-Length: 5\r\nContent-Length: 5\r\n", true, 5},
        {"Content-Length: 184409\r\nContent-Length: 368873\r\n", true, 0xFFFFFFFFu},
        {"Content-Length: 18abc\r\n", true, 0xFFFFFFFFu},
        {"Content-Length: \r\n", true, 0xFFFFFFFFu},
        {"X-Content-Length: 5\r\n", false, 0},
    };
    for (const auto &c : lengths)
    {
        u32 length = 0;
        const String block((std::string("HTTP/1.0 200 OK\r\n") + c.fields + "\r\n").c_str());
        EXPECT_EQ(
            HTTPRequest::ParseResponseHeader(block, HTTPRequest::kHeaderContentLength, nullptr, &length),
            c.found)
            << c.fields;
        if (c.found)
        {
            EXPECT_EQ(length, c.length) << c.fields;
        }
    }
    EXPECT_TRUE(
        HTTPRequest::ParseResponseHeader(String("HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"),
                                         HTTPRequest::kHeaderTransferCoding, nullptr, nullptr));
    String cookies;
    EXPECT_TRUE(HTTPRequest::ParseResponseHeader(
        String("HTTP/1.0 200 OK\r\nX-Note: Set-Cookie: evil=1\r\nset-cookie: a=1; Path=/\r\n\r\n"),
        HTTPRequest::kHeaderCookies, &cookies, nullptr));
    EXPECT_STREQ(cookies.GetBuffer(), "a=1; ");
}

TEST(HTTPRequestTextTest, ContentRangesGiveTheirFirstLastAndTotal)
{
    const struct
    {
        const char *field;
        bool read;
        u32 first, last, total;
        bool totalKnown;
    } cases[] = {
        {"Content-Range: bytes 65536-262143/262144", true, 65536, 262143, 262144, true},
        {"content-range: Bytes 0-0/1", true, 0, 0, 1, true},
        {"Content-Range: bytes 10-19/*", true, 10, 19, 0, false},
        {"Content-Range: bytes 20-19/40", false, 0, 0, 0, false},
        {"Content-Range: bytes 10-19", false, 0, 0, 0, false},
        {"Content-Range: items 10-19/40", false, 0, 0, 0, false},
        {"Content-Range: bytes -19/40", false, 0, 0, 0, false},
        {"Content-Range: bytes 1-4294967296/4294967297", false, 0, 0, 0, false},
        {"X-Content-Range: bytes 0-9/10", false, 0, 0, 0, false},
    };
    for (const auto &c : cases)
    {
        u32 first = 0, last = 0, total = 0;
        bool totalKnown = false;
        const String block((std::string("HTTP/1.0 206 Partial Content\r\n") + c.field + "\r\n\r\n").c_str());
        EXPECT_EQ(HTTPRequest::ReadContentRange(block, first, last, total, totalKnown), c.read) << c.field;
        if (!c.read)
            continue;
        EXPECT_EQ(first, c.first) << c.field;
        EXPECT_EQ(last, c.last) << c.field;
        EXPECT_EQ(totalKnown, c.totalKnown) << c.field;
        if (c.totalKnown)
        {
            EXPECT_EQ(total, c.total) << c.field;
        }
    }
}

TEST(HTTPRequestTextTest, URLsSplitIntoHostPortAndScheme)
{
    struct Case
    {
        const char *url;
        const char *host;
        u32 port;
        bool https;
        bool noPath;
    };
    const Case cases[] = {
        {"a:81", "a", 81, false, true},
        {"HTTPS://h/x", "h", 443, true, false},
        {"http://h:8080", "h", 8080, false, true},
        {"http://h/x?u=https", "h", 80, false, false},
        {"xhttps://h/", "h", 80, false, false},
        {"http://h:abc/", "h", 0, false, false},
        {"http://h:99999999999/", "h", 0xFFFFFFFFu, false, false},
        {"http:///x", "", 80, false, false},
        // User information names no host; a query or a fragment ends the host too.
        {"http://user:secret@127.0.0.1:8080/x", "127.0.0.1", 8080, false, false},
        {"http://user@h", "h", 80, false, true},
        {"https://a@b@h:444/", "h", 444, true, false},
        {"http://h?q=a:1@b", "h", 80, false, true},
        {"http://h#a@b:9", "h", 80, false, true},
        {"http://h/x?u=http://y:9/", "h", 80, false, false},
        {"h/x://y:9", "h", 80, false, false},
    };
    for (const Case &c : cases)
    {
        String host("old");
        u32 port = 1;
        bool https = !c.https;
        EXPECT_EQ(HTTPURL::Split(String(c.url), host, port, https), c.noPath) << c.url;
        EXPECT_STREQ(host.GetBuffer(), c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(https, c.https) << c.url;
    }
}

// The URL a request sends: no user information, no fragment, a path; and the URL a log line
// shows (LogURL), whose user information reads "***", as does what a run of its path holds
// before an "@", which a resolver may read as one.
TEST(HTTPRequestTextTest, RequestURLsLeaveOutUserInformationAndFragments)
{
    struct Case
    {
        const char *url;
        const char *sent;
        const char *shown;
    };
    const Case cases[] = {
        {"http://h/x", "http://h/x", "http://h/x"},
        {"http://h", "http://h/", "http://h"},
        {"http://h?q=1", "http://h/?q=1", "http://h?q=1"},
        {"http://h#top", "http://h/", "http://h#top"},
        {"http://user:secret@h:81/x?q#f", "http://h:81/x?q", "http://***@h:81/x?q#f"},
        {"http://a@b@h/", "http://h/", "http://***@h/"},
        {"http://h/x@y", "http://h/x@y", "http://h/***@y"},
        {"a:81", "a:81/", "a:81"},
        {"user@127.0.0.1:5355", "127.0.0.1:5355/", "***@127.0.0.1:5355"},
    };
    for (const Case &c : cases)
    {
        EXPECT_STREQ(HTTPURL::RequestURL(String(c.url)).GetBuffer(), c.sent) << c.url;
        EXPECT_STREQ(LogURL(String(c.url)).GetText(), c.shown) << c.url;
    }
}
