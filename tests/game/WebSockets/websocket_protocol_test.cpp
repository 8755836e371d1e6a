// The WebSocket wire: the accept key of RFC 6455's example, the exact 101 answer, requests with
// fields missing or too long, the frames a client sends (lengths in all three forms, the 16 KiB
// cap, masking, fragments, control frames between them, reads cut anywhere) and the server's frame
// headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebSockets/WebSocketProtocol.h"

namespace {
using namespace qoz;
using namespace qoz::game;

std::string Request(const std::string& headers, const std::string& path = "/") {
  return "GET " + path + " HTTP/1.1\r\n" + headers + "\r\n";
}

const std::string kGoodHeaders =
    "Host: 127.0.0.1:5000\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: http://localhost\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";

// A client frame: masked with a fixed key unless told otherwise.
std::vector<u8> Frame(u8 first, const std::string& payload, bool masked = true, int lengthForm = 0) {
  std::vector<u8> f{first};
  const u64 n = payload.size();
  const u8 mask = masked ? 0x80 : 0;
  if ((n <= 125 && lengthForm == 0) || lengthForm == 7) {
    f.push_back(u8(mask | n));
  } else if ((n <= 0xFFFF && lengthForm == 0) || lengthForm == 16) {
    f.insert(f.end(), {u8(mask | 126), u8(n >> 8), u8(n)});
  } else {
    f.push_back(u8(mask | 127));
    for (int i = 7; i >= 0; --i) f.push_back(u8(n >> (8 * i)));
  }
  const u8 key[4] = {0x37, 0xFA, 0x21, 0x3D};
  if (masked) f.insert(f.end(), key, key + 4);
  for (size_t i = 0; i < payload.size(); ++i) f.push_back(u8(payload[i]) ^ (masked ? key[i & 3] : 0));
  return f;
}

struct TRead {
  std::vector<std::string> messages;
  std::vector<std::string> pings;
  int closes = 0;
  int errors = 0;
  u16 code = 0;
};

// Feeds the bytes in chunks of the given size and gathers every event.
TRead ReadAll(CWsFrameReader& reader, const std::vector<u8>& bytes, size_t chunk) {
  TRead r;
  for (size_t at = 0; at < bytes.size() && r.errors == 0 && r.closes == 0;) {
    const size_t n = std::min(chunk, bytes.size() - at);
    const u32 taken = reader.Feed(bytes.data() + at, u32(n));
    at += taken;
    for (;;) {
      const auto e = reader.Next();
      if (e == CWsFrameReader::eNeedMore) break;
      if (e == CWsFrameReader::eMessage) r.messages.emplace_back(reader.GetMessage(), reader.GetMessageLength());
      if (e == CWsFrameReader::ePing)
        r.pings.emplace_back(reinterpret_cast<const char*>(reader.GetControl()), reader.GetControlLength());
      if (e == CWsFrameReader::eClose) ++r.closes, r.code = reader.GetCloseCode();
      if (e == CWsFrameReader::eError) ++r.errors, r.code = reader.GetCloseCode();
      if (e == CWsFrameReader::eClose || e == CWsFrameReader::eError) break;
    }
    if (taken == 0 && r.errors == 0 && r.closes == 0) {
      ADD_FAILURE() << "a full reader gave no event";
      break;
    }
  }
  return r;
}

TEST(WebSocketHandshake, AcceptKeyOfTheRfcExampleAndTheExact101Answer) {
  char accept[29];
  ASSERT_TRUE(ws_accept_key("dGhlIHNhbXBsZSBub25jZQ==", accept));
  EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

  const std::string request = Request(kGoodHeaders, "/tools?token=abc");
  EXPECT_EQ(ws_request_length(request.data(), u32(request.size())), request.size());
  EXPECT_EQ(ws_request_length(request.data(), u32(request.size() - 1)), 0u);
  TWsHandshake h;
  ASSERT_EQ(ws_parse_handshake(request.data(), u32(request.size()), h), kWsOpeningFrame);
  EXPECT_STREQ(h.resource, "/tools?token=abc");
  EXPECT_STREQ(h.host, "127.0.0.1:5000");
  EXPECT_STREQ(h.origin, "http://localhost");
  EXPECT_STREQ(h.key1, "dGhlIHNhbXBsZSBub25jZQ==");
  char answer[256];
  u32 size = sizeof answer;
  ASSERT_EQ(ws_get_handshake_answer(h, answer, size), kWsOpeningFrame);
  EXPECT_EQ(std::string(answer, size),
            "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nServer: WebSocket++/0.2.0\r\n"
            "Upgrade: websocket\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
  // An answer that does not fit writes nothing.
  u32 small = 64;
  EXPECT_EQ(ws_get_handshake_answer(h, answer, small), 0);

  char token[16];
  EXPECT_TRUE(ws_query_value("/tools?x=1&token=abc", "token", token, sizeof token));
  EXPECT_STREQ(token, "abc");
  EXPECT_FALSE(ws_query_value("/tools?tokens=abc", "token", token, sizeof token));
  EXPECT_FALSE(ws_query_value("/tools", "token", token, sizeof token));
  EXPECT_FALSE(ws_query_value("/?token=0123456789abcdef", "token", token, sizeof token));
}

TEST(WebSocketHandshake, MissingMalformedOrOverlongFieldsAreRefused) {
  const std::string key91(91, 'k'), key92(92, 'k');
  struct TCase {
    const char* what;
    std::string request;
    int result;
  };
  const TCase cases[] = {
      {"all there", Request(kGoodHeaders), kWsOpeningFrame},
      {"header names in any case",
       Request("host: a\r\norigin: http://localhost\r\nsec-websocket-key: " + key91 + "\r\n"), kWsOpeningFrame},
      {"no Host", Request("Origin: http://localhost\r\nSec-WebSocket-Key: k\r\n"), 0},
      {"no Origin", Request("Host: a\r\nSec-WebSocket-Key: k\r\n"), 0},
      {"no key", Request("Host: a\r\nOrigin: http://localhost\r\n"), 0},
      {"a key of 92 characters", Request("Host: a\r\nOrigin: o\r\nSec-WebSocket-Key: " + key92 + "\r\n"), 0},
      {"a Host too long", Request("Host: " + std::string(300, 'h') + "\r\nOrigin: o\r\nSec-WebSocket-Key: k\r\n"), 0},
      {"not GET", "POST / HTTP/1.1\r\nHost: a\r\nOrigin: o\r\nSec-WebSocket-Key: k\r\n\r\n", 0},
      {"no version", "GET /\r\nHost: a\r\nOrigin: o\r\nSec-WebSocket-Key: k\r\n\r\n", 0},
      {"a space in the path", "GET / x HTTP/1.1\r\nHost: a\r\nOrigin: o\r\nSec-WebSocket-Key: k\r\n\r\n", 0},
      {"no line end at all", "GET / HTTP/1.1", 0},
      {"empty", "", 0},
  };
  for (const TCase& c : cases) {
    TWsHandshake h;
    EXPECT_EQ(ws_parse_handshake(c.request.data(), u32(c.request.size()), h), c.result) << c.what;
  }
  TWsHandshake h;
  char answer[256];
  u32 size = sizeof answer;
  EXPECT_EQ(ws_get_handshake_answer(h, answer, size), 0);
}

TEST(WebSocketFrames, LengthFormsUpToTheCapAndTheCapPlusOneClosesTooBig) {
  struct TCase {
    size_t length;
    bool accepted;
  };
  const TCase cases[] = {{0, true}, {125, true}, {126, true}, {200, true}, {16384, true}, {16385, false}};
  for (const TCase& c : cases) {
    std::string payload(c.length, 'x');
    for (size_t i = 0; i < c.length; ++i) payload[i] = char('a' + i % 26);
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096)}) {
      CWsFrameReader reader;
      const TRead r = ReadAll(reader, Frame(0x81, payload), chunk);
      if (c.accepted) {
        ASSERT_EQ(r.messages.size(), 1u) << c.length << " in chunks of " << chunk;
        EXPECT_EQ(r.messages[0], payload);
      } else {
        EXPECT_EQ(r.errors, 1) << c.length;
        EXPECT_EQ(r.code, kWsCloseTooBig);
      }
    }
  }
  // The 64-bit form is read too, and held to the same cap.
  CWsFrameReader reader;
  EXPECT_EQ(ReadAll(reader, Frame(0x81, "small", true, 64), 3).messages, std::vector<std::string>({"small"}));
  std::vector<u8> huge{0x81, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  reader.Reset();
  EXPECT_EQ(ReadAll(reader, huge, 10).code, kWsCloseTooBig);
  // A continuation whose length would wrap past zero when added to what is already joined.
  std::vector<u8> wrap = Frame(0x01, "frag");
  const std::vector<u8> top{0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4};
  wrap.insert(wrap.end(), top.begin(), top.end());
  reader.Reset();
  EXPECT_EQ(ReadAll(reader, wrap, 64).code, kWsCloseTooBig);
}

TEST(WebSocketFrames, SeveralFramesInOneReadFragmentsAndControlFramesBetweenThem) {
  std::vector<u8> bytes;
  auto add = [&](const std::vector<u8>& f) { bytes.insert(bytes.end(), f.begin(), f.end()); };
  add(Frame(0x81, R"({"command":"GetProducts"})"));
  add(Frame(0x01, "frag"));
  add(Frame(0x89, "are you there"));
  add(Frame(0x00, "men"));
  add(Frame(0x8A, "unasked pong"));
  add(Frame(0x80, "ted"));
  add(Frame(0x82, "binary as text"));
  add(Frame(0x88, std::string("\x03\xE8", 2)));
  add(Frame(0x81, "after the close"));
  for (size_t chunk : {size_t(1), size_t(5), size_t(1024)}) {
    CWsFrameReader reader;
    const TRead r = ReadAll(reader, bytes, chunk);
    EXPECT_EQ(r.messages, std::vector<std::string>({R"({"command":"GetProducts"})", "fragmented", "binary as text"}))
        << chunk;
    EXPECT_EQ(r.pings, std::vector<std::string>({"are you there"}));
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(r.code, 1000);
  }
}

TEST(WebSocketFrames, FramesTheServerDoesNotTakeEndTheConnection) {
  struct TCase {
    const char* what;
    std::vector<u8> bytes;
  };
  std::vector<u8> twoStarts = Frame(0x01, "a");
  const std::vector<u8> second = Frame(0x81, "b");
  twoStarts.insert(twoStarts.end(), second.begin(), second.end());
  const TCase cases[] = {
      {"unmasked", Frame(0x81, "hello", false)},
      {"a reserved bit", Frame(0xC1, "hello")},
      {"an unknown opcode", Frame(0x83, "hello")},
      {"a continuation without a start", Frame(0x80, "hello")},
      {"a new message inside a fragmented one", twoStarts},
      {"a fragmented ping", Frame(0x09, "hello")},
      {"a ping of 126 bytes", Frame(0x89, std::string(126, 'p'))},
  };
  for (const TCase& c : cases) {
    CWsFrameReader reader;
    const TRead r = ReadAll(reader, c.bytes, 3);
    EXPECT_EQ(r.errors, 1) << c.what;
    EXPECT_EQ(r.code, kWsCloseProtocolError) << c.what;
    EXPECT_EQ(reader.Feed(c.bytes.data(), 1), 0u) << c.what;
  }
}

TEST(WebSocketFrames, ATextThatIsNotUtf8ClosesWith1007AndBinaryIsNotJudged) {
  auto join = [](std::initializer_list<std::vector<u8>> frames) {
    std::vector<u8> bytes;
    for (const auto& f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<u8> bytes;
    const char* delivered;  // null: closed with 1007
  } cases[] = {
      {"plain ASCII", Frame(0x81, "{}"), "{}"},
      {"two, three and four bytes", Frame(0x81, "\xC3\xB1 \xE2\x82\xAC \xF0\x9F\x96\x8B"),
       "\xC3\xB1 \xE2\x82\xAC \xF0\x9F\x96\x8B"},
      {"a character cut between fragments", join({Frame(0x01, "\xE2\x82"), Frame(0x80, "\xAC")}), "\xE2\x82\xAC"},
      {"a lone continuation byte", Frame(0x81, "a\x80" "b"), nullptr},
      {"Latin-1", Frame(0x81, "caf\xE9"), nullptr},
      {"an overlong slash", Frame(0x81, "\xC0\xAF"), nullptr},
      {"a surrogate", Frame(0x81, "\xED\xA0\x80"), nullptr},
      {"past U+10FFFF", Frame(0x81, "\xF4\x90\x80\x80"), nullptr},
      {"cut at the end", join({Frame(0x01, "ok"), Frame(0x80, "\xF0\x9F\x96")}), nullptr},
      {"the same bytes as binary", Frame(0x82, "caf\xE9"), "caf\xE9"},
  };
  for (const auto& c : cases) {
    CWsFrameReader reader;
    const TRead r = ReadAll(reader, c.bytes, 2);
    if (c.delivered) {
      EXPECT_EQ(r.errors, 0) << c.what;
      EXPECT_EQ(r.messages, std::vector<std::string>({c.delivered})) << c.what;
    } else {
      EXPECT_TRUE(r.messages.empty()) << c.what;
      EXPECT_EQ(r.errors, 1) << c.what;
      EXPECT_EQ(r.code, kWsCloseInvalidData) << c.what;
    }
  }
}

TEST(WebSocketFrames, ServerHeadersUseTheShortestLengthForm) {
  struct TCase {
    u64 length;
    std::vector<u8> header;
  };
  const TCase cases[] = {
      {0, {0x81, 0x00}},
      {125, {0x81, 125}},
      {126, {0x81, 126, 0x00, 126}},
      {200, {0x81, 126, 0x00, 0xC8}},
      {65535, {0x81, 126, 0xFF, 0xFF}},
      {65536, {0x81, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
  };
  for (const TCase& c : cases) {
    u8 out[10];
    const u32 n = ws_frame_header(0x1, c.length, out);
    EXPECT_EQ(std::vector<u8>(out, out + n), c.header) << c.length;
  }
  u8 close[4];
  ASSERT_EQ(ws_close_frame(kWsCloseTooBig, close), 4u);
  EXPECT_EQ(std::vector<u8>(close, close + 4), std::vector<u8>({0x88, 0x02, 0x03, 0xF1}));
}

}  // namespace
