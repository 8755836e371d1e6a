// The services program's request reader: what it takes, what it refuses and with which status,
// including the largest requests it must still take.
#include <gtest/gtest.h>

#include <string>

#include "ServicesHttp.h"

namespace {

using namespace quill::services;

std::string Post(const std::string& path, const std::string& body, const std::string& headers = "") {
  return "POST " + path + " HTTP/1.1\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

TEST(ServicesHttp, RequestsAreReadOrRefusedWithTheirStatus) {
  const std::string many = [] {
    std::string p;
    for (size_t i = 0; i <= kMaxSegments; ++i) p += "/s";
    return p;
  }();
  const std::string blanks = [] {
    std::string b;
    while (b.size() <= kMaxHeaderBytes) b += "\r\n";
    return b;
  }();
  struct {
    const char* what;
    std::string text;
    EHttpParse state;
    int status;
  } cases[] = {
      {"a GET", "GET /online/time HTTP/1.1\r\nHost: x\r\n\r\n", EHttpParse::Complete, 0},
      {"a GET cut short", "GET /online/time HTTP/1.1\r\nHost: x\r\n", EHttpParse::Incomplete, 0},
      {"a body still coming", "POST /telemetry/ HTTP/1.1\r\nContent-Length: 10\r\n\r\n[1,2", EHttpParse::Incomplete, 0},
      {"the largest body", Post("/telemetry/", std::string(kMaxBodyBytes, ' ')), EHttpParse::Complete, 0},
      {"a body past the bound", Post("/telemetry/", std::string(kMaxBodyBytes + 1, ' ')), EHttpParse::Bad, 413},
      {"a header past the bound", "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeaderBytes, 'a') + "\r\n\r\n",
       EHttpParse::Bad, 431},
      {"endless header bytes", "GET / HTTP/1.1\r\nX: " + std::string(kMaxHeaderBytes + 10, 'a'), EHttpParse::Bad, 431},
      {"endless blank lines", blanks, EHttpParse::Bad, 400},
      {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", EHttpParse::Bad, 501},
      {"a broken escape", "GET /online/profiles/%zz HTTP/1.1\r\n\r\n", EHttpParse::Bad, 400},
      {"an escaped NUL", "GET /online/profiles/a%00 HTTP/1.1\r\n\r\n", EHttpParse::Bad, 400},
      {"too many segments", "GET " + many + " HTTP/1.1\r\n\r\n", EHttpParse::Bad, 400},
      {"a full URL as target", "GET http://x/ HTTP/1.1\r\n\r\n", EHttpParse::Bad, 400},
      {"another protocol", "GET / SPDY/3\r\n\r\n", EHttpParse::Bad, 400},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nab", EHttpParse::Bad, 400},
      {"a signed length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", EHttpParse::Bad, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    THttpRequest r;
    const THttpParseResult p = ParseHttpRequest(c.text.data(), c.text.size(), r);
    EXPECT_EQ(p.state, c.state);
    if (c.state == EHttpParse::Bad) EXPECT_EQ(p.status, c.status) << p.error;
    if (c.state == EHttpParse::Complete) EXPECT_EQ(p.consumed, c.text.size());
  }
}

TEST(ServicesHttp, SegmentsAreSplitThenDecoded) {
  const std::string text = "\r\nGET /online//profiles/a%2Fb%20c?x=1 HTTP/1.0\r\nAuthorization: Bearer t\r\n\r\nGET";
  THttpRequest r;
  const THttpParseResult p = ParseHttpRequest(text.data(), text.size(), r);
  ASSERT_EQ(p.state, EHttpParse::Complete);
  EXPECT_EQ(p.consumed, text.size() - 3);
  ASSERT_EQ(r.segments.size(), 3u);
  EXPECT_EQ(r.segments[2], "a/b c");
  EXPECT_EQ(r.query, "x=1");
  EXPECT_EQ(r.Header("authorization"), "Bearer t");
  EXPECT_FALSE(r.keepAlive);
  EXPECT_EQ(PercentEncode("a/b c"), "a%2Fb%20c");
}

}  // namespace
