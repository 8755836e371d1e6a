// Engine sockets, HTTP requests and the HTTP connection against servers started here on 127.0.0.1.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/net/qotNetSocket.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "sal/net/tls.h"
#include "support/HttpTestServer.h"
#include "support/NetPumpTest.h"
#include "support/PythonHttpServer.h"
#include "support/TlsTestContext.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

struct NetHttpTest : test::NetPumpTest {
  void TearDown() override {
    test::NetPumpTest::TearDown();
    SetHttpLimits(THttpLimits());
  }
};

// What a connection reported, in order.
struct TLog {
  std::vector<int> results;
  std::string body, error;
  bool startOnConnect = true;
  void On(qotNetConnectionHttp& c, qotNetConnectionHttp::EResult r, qotHttpResult* result, void*) {
    results.push_back(r);
    if (r == qotNetConnectionHttp::eResult_Connected && startOnConnect) c.Start();
    if (result && result->IsValid()) {
      u32 n = 0;
      const u8* b = result->GetBody(n);
      body.assign(reinterpret_cast<const char*>(b ? b : reinterpret_cast<const u8*>("")), n);
      error = result->GetError();
    }
  }
  qotNetConnectionHttp::TResultDelegate Delegate() { return {this, &TLog::On}; }
  bool Ended() const {
    for (int r : results)
      if (r == 1 || r == 3 || r == 5) return true;
    return false;
  }
  bool Has(int code) const { return std::find(results.begin(), results.end(), code) != results.end(); }
};

THttpRequestDesc Desc(u16 port = 0) {
  THttpRequestDesc d;
  d.mPort = port;
  d.mMaxAttempts = 1;
  d.mTimeOut = 3000;
  return d;
}

// ---------------------------------------------------------------------------------------------
// URLs and request texts

TEST(HttpRequestUrl, ParsesAsTheTable) {
  CHStrMgr::Init();
  struct TCase {
    const char* url;
    u16 descPort;
    bool descSecure;
    const char* host;
    u16 port;
    const char* path;
    const char* query;
    bool secure;
  } cases[] = {
      {"http://example.org/path?x=1", 0, false, "example.org", 80, "/path", "x=1", false},
      {"HTTPS://Example.org/A", 0, false, "Example.org", 443, "/A", "", true},
      {"https://h/", 8443, false, "h", 8443, "", "", true},
      {"http://h:8080/p", 0, false, "h", 8080, "/p", "", false},
      {"http://h:8080/p", 9000, false, "h", 8080, "/p", "", false},
      {"h:81", 0, true, "h", 81, "", "", true},
      {"host/only/path", 0, false, "host", 80, "/only/path", "", false},
      {"http://h?u=http://x:9/y", 0, false, "h", 80, "", "u=http://x:9/y", false},
      {"http://h:99999999999/", 0, false, "h", 0, "", "", false},
      {"http://h:65535", 0, false, "h", 65535, "", "", false},
  };
  for (const TCase& c : cases) {
    qotHttpRequest r;
    THttpRequestDesc d = Desc(c.descPort);
    d.mSecure = c.descSecure;
    ASSERT_TRUE(StartHttpRequest(r, c.url, d)) << c.url;
    EXPECT_STREQ(r.GetHost(), c.host) << c.url;
    EXPECT_EQ(r.GetPort(), c.port) << c.url;
    EXPECT_STREQ(r.GetPath(), c.path) << c.url;
    EXPECT_STREQ(r.GetQuery(), c.query) << c.url;
    EXPECT_EQ(r.IsSecure(), c.secure) << c.url;
    EXPECT_EQ(r.GetMethod(), 0);
  }
  CHStrMgr::Shutdown();
}

TEST_F(NetHttpTest, RequestTextsByteForByte) {
  qotNetConnectionHttp c;
  dtl::vector<u8> text;
  auto Text = [&](const qotHttpRequest& r) {
    EXPECT_TRUE(c.Request(r, {}, 0, nullptr, 0));
    EXPECT_TRUE(c.Get()->BuildRequestText(text));
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
  };
  qotHttpRequest get;
  THttpRequestDesc d = Desc();
  ASSERT_TRUE(StartHttpRequest(get, "http://h/path?x=1", d));
  EXPECT_EQ(Text(get), "GET /path?x=1 HTTP/1.1\r\nHost: h:80\r\n\r\n");
  for (const char* root : {"http://example.com/", "http://example.com", "http://example.com?q=1"}) {
    ASSERT_TRUE(StartHttpRequest(get, root, d));
    EXPECT_EQ(Text(get).substr(0, 5), "GET /") << root;
  }
  d.mBearer = "5ecret";
  ASSERT_TRUE(StartHttpRequest(get, "http://h/p", d));
  EXPECT_EQ(Text(get), "GET /p HTTP/1.1\r\nHost: h:80\r\nAuthorization: Bearer 5ecret\r\n\r\n");
  d.mBearer = "";
  ASSERT_TRUE(StartHttpRequest(get, "http://h/p", d));
  EXPECT_EQ(Text(get), "GET /p HTTP/1.1\r\nHost: h:80\r\n\r\n");

  d.mUserAgent = "qoz/1";
  d.mContentType = "text/xml";
  d.mSOAPAction = "urn:x#Go";
  d.mConnection = "close";
  d.mPragma = "no-cache";
  CDynamicMemOutputStream body;
  body.Write("<a/>\0tail", 9);
  qotHttpRequest post;
  ASSERT_TRUE(StartHttpPOSTRequest(post, "http://10.0.0.1:49152/ctl", body, d));
  EXPECT_EQ(Text(post),
            "POST /ctl HTTP/1.1\r\nHost: 10.0.0.1:49152\r\nUser-Agent: qoz/1\r\nContent-type: text/xml\r\n"
            "SOAPAction: \"urn:x#Go\"\r\nConnection: close\r\nPragma: no-cache\r\nContent-Length: 4\r\n\r\n<a/>\r\n");

  THttpRequestDesc m = Desc(1900);
  m.mST = "ssdp:all";
  m.mMAN = "ssdp:discover";
  m.mMX = 3;
  qotHttpRequest search;
  ASSERT_TRUE(StartHttpMCASTRequest(search, "239.255.255.250", m));
  EXPECT_EQ(Text(search),
            "M-SEARCH * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\nST: ssdp:all\r\nMAN: \"ssdp:discover\"\r\nMX: 3\r\n\r\n");
  c.Reset();
}

TEST(HttpRequestText, ControlCharactersAreRefused) {
  CHStrMgr::Init();
  qotHttpRequest r;
  EXPECT_FALSE(StartHttpRequest(r, "http://h/a\r\nX-Evil: 1", Desc()));
  EXPECT_FALSE(r.IsValid());
  EXPECT_FALSE(StartHttpRequest(r, "http://h/a?q=1\nHost: other", Desc()));
  THttpRequestDesc d = Desc();
  d.mUserAgent = "agent\r\nCookie: stolen";
  EXPECT_FALSE(StartHttpRequest(r, "http://h/a", d));
  d = Desc();
  d.mBearer = "s\r\nX-Admin: 1";
  EXPECT_FALSE(StartHttpRequest(r, "http://h/a", d));
  d = Desc();
  d.mPragma = "x\r\n\r\nGET /admin HTTP/1.1";
  CDynamicMemOutputStream body;
  EXPECT_FALSE(StartHttpPOSTRequest(r, "http://h/a", body, d));
  // Texts that are merely unusual still go.
  EXPECT_TRUE(StartHttpRequest(r, "http://h/a%0D%0A?q=a b&c=\"d\"", Desc()));
  CHStrMgr::Shutdown();
}

// ---------------------------------------------------------------------------------------------
// Engine sockets

struct TSocketLog {
  std::vector<int> results;
  std::vector<qotNetSocket> accepted;
  void On(qotNetSocket&, qotNetSocket& other, qotNetSocket::EResult r, unsigned) {
    results.push_back(r);
    if (r == qotNetSocket::eResult_Accepted) accepted.push_back(other);
  }
  qotNetSocket::TEventDelegate Delegate() { return {this, &TSocketLog::On}; }
  bool Has(int code) const { return std::find(results.begin(), results.end(), code) != results.end(); }
};

TEST_F(NetHttpTest, SingleSocketDeliversQueuedBytesBeforeItReportsReady) {
  std::deque<TSocketLog> logs(3);
  qotNetSocket listener, talker;
  ASSERT_TRUE(listener.CreateTcp("", 0, 0, logs[0].Delegate(), logs[1].Delegate(), false));
  ASSERT_NE(listener.GetPort(), 0u);
  ASSERT_TRUE(talker.CreateTcp("127.0.0.1", listener.GetPort(), 1, logs[2].Delegate(), {}, false));
  EXPECT_EQ(talker.Send("early", 5, 0), 5);
  EXPECT_EQ(talker.Send("", 0, 0), 0);
  ASSERT_TRUE(Pump([&] { return logs[2].Has(0) && !logs[0].accepted.empty(); }));
  qotNetSocket server = logs[0].accepted[0];
  char buffer[16] = {};
  ASSERT_TRUE(Pump([&] { return server.GetState() == eNetSocket_Ready && server.GetPending(0) >= 5; }));
  EXPECT_TRUE(server.ReceiveAll(0, buffer, 5, 0));
  EXPECT_EQ(std::string(buffer, 5), "early");
  // A reader waiting for more than comes gives up once the socket is gone.
  talker.Reset();
  ASSERT_TRUE(Pump([&] { return server.GetState() == eNetSocket_Closed; }));
  EXPECT_FALSE(server.ReceiveAll(0, buffer, 4, 0));
  EXPECT_TRUE(logs[1].Has(qotNetSocket::eResult_Closed));
  qotNetSocket empty;
  EXPECT_EQ(empty.GetState(), -1);
  EXPECT_EQ(empty.GetPort(), 0u);
  EXPECT_STREQ(empty.GetAddress(), "");
}

// Buffered mode keeps the rest of a block the stream could not take, whatever its size, and refuses
// (-1, nothing sent) a block that would wait behind a full queue: the stream never loses bytes from
// the middle of a block.
TEST_F(NetHttpTest, BufferedSocketKeepsBigBlocksWholeAndRefusesWhatWouldPassTheCap) {
  std::deque<TSocketLog> logs(3);
  qotNetSocket listener, talker;
  ASSERT_TRUE(listener.CreateTcp("", 0, 0, logs[0].Delegate(), logs[1].Delegate(), false));
  ASSERT_TRUE(talker.CreateTcp("127.0.0.1", listener.GetPort(), 1, logs[2].Delegate(), {}, true));
  ASSERT_TRUE(Pump([&] { return logs[2].Has(0) && !logs[0].accepted.empty(); }));
  qotNetSocket server = logs[0].accepted[0];
  ASSERT_TRUE(Pump([&] { return server.GetState() == eNetSocket_Ready; }));

  // Far more than the kernel takes while nobody reads, and more than the cap.
  const s32 big = 24 << 20;
  std::vector<u8> block(static_cast<size_t>(big));
  for (s32 i = 0; i < big; ++i) block[size_t(i)] = u8(i * 7 + (i >> 13));
  EXPECT_GE(talker.Send(block.data(), big, 0), 0);
  EXPECT_EQ(talker.Send("x", 1, 0), -1);

  std::vector<u8> got;
  got.reserve(size_t(big) + 1);
  ASSERT_TRUE(Pump(
      [&] {
        u8 chunk[65536];
        for (s32 n; (n = server.Receive(0, chunk, sizeof chunk)) > 0;) got.insert(got.end(), chunk, chunk + n);
        return got.size() >= size_t(big);
      },
      20000));
  EXPECT_TRUE(got == block);
  EXPECT_GE(talker.Send("y", 1, 0), 0);
  ASSERT_TRUE(Pump([&] { return server.GetPending(0) > 0; }));
  u8 last = 0;
  EXPECT_EQ(server.Receive(0, &last, 1), 1);
  EXPECT_EQ(last, 'y');
}

TEST_F(NetHttpTest, ConnectFailureIsReportedOnce) {
  TSocketLog log;
  qotNetSocket listener;
  ASSERT_TRUE(listener.CreateTcp("", 0, 0, {}, {}, false));
  const u32 port = listener.GetPort();
  listener.Reset();
  Pump([] { return false; }, 20);
  qotNetSocket talker;
  ASSERT_TRUE(talker.CreateTcp("127.0.0.1", port, 1, log.Delegate(), {}, false));
  ASSERT_TRUE(Pump([&] { return log.Has(qotNetSocket::eResult_ConnectFailed); }));
  Pump([] { return false; }, 50);
  EXPECT_EQ(log.results, std::vector<int>{qotNetSocket::eResult_ConnectFailed});
  EXPECT_EQ(talker.GetState(), eNetSocket_ConnectFailed);
}

// ---------------------------------------------------------------------------------------------
// Answers

struct TAnswerCase {
  const char* name;
  std::vector<std::string> pieces;
  bool keepOpen;
  int last;  // the final result
  std::string body;
  std::string error;
};

TEST_F(NetHttpTest, AnswersAsTheServerSendsThem) {
  const std::string big(100000, 'z');
  std::vector<TAnswerCase> cases = {
      {"plain", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, true, 5, "hello", ""},
      {"split header", {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 3\r", "\n\r", "\nabc"}, true, 5, "abc", ""},
      {"status line only", {"HTTP/1.1 200 OK\r\n\r\n"}, false, 5, "", ""},
      {"zero length", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, true, 5, "", ""},
      {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"},
       true, 5, "hello world", ""},
      {"chunked in pieces",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "5", "\r\nhe", "llo\r", "\na;ext=1\r\n", "0123456789",
        "\r\n0\r\n\r\n"},
       true, 5, "hello0123456789", ""},
      {"large", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + big}, true, 5, big, ""},
      {"bytes past the length", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", "EXTRA"}, true, 5, "abc", ""},
      {"bytes past the length at once", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcEXTRA"}, true, 5, "abc", ""},
      {"last chunk spelled 000", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n000\r\n\r\n"}, true,
       5, "ok", ""},
      {"last chunk with an extension",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0;name=v\r\n\r\n"}, true, 5, "ok", ""},
      {"last chunk with blanks", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n 0 \r\n\r\n"}, true,
       5, "ok", ""},
      {"closing without a length", {"HTTP/1.0 200 OK\r\n\r\nuntil ", "the end"}, false, 5, "until the end", ""},
      {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}, true, 5, "nope", "404 not found"},
      {"huge length", {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\n"}, true, 6, "",
       "response body too large"},
      {"broken chunk size", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n"}, true, 6, "",
       "bad chunk size"},
      {"oversize header", {"HTTP/1.1 200 OK\r\nX: " + std::string(2000, 'h') + "\r\n\r\n"}, true, 6, "",
       "response header too large"},
  };
  THttpLimits limits;
  limits.mMaxHeaderBytes = 1024;
  limits.mMaxBodyBytes = 1 << 20;
  SetHttpLimits(limits);
  for (const TAnswerCase& c : cases) {
    test::THttpTestServer server;
    server.pieces = c.pieces;
    server.keepOpen = c.keepOpen;
    ASSERT_TRUE(server.Start());
    qotHttpRequest request;
    ASSERT_TRUE(StartHttpRequest(request, ("http://127.0.0.1:" + std::to_string(server.port) + "/q?a=1").c_str(), Desc()));
    TLog log;
    qotNetConnectionHttp connection;
    ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
    Pump([&] { return log.Ended() || (c.last == 6 && log.Has(6)); });
    ASSERT_FALSE(log.results.empty()) << c.name;
    EXPECT_EQ(log.results.front(), 0) << c.name;
    EXPECT_EQ(log.results.back(), c.last) << c.name;
    EXPECT_EQ(log.body, c.body) << c.name;
    EXPECT_EQ(log.error, c.error) << c.name;
    EXPECT_EQ(server.Request(0), "GET /q?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n\r\n")
        << c.name;
  }
}

// A response cut short by the server is tried again; the body is the second response's alone.
TEST_F(NetHttpTest, ARetryAfterACutResponseReadsTheNewResponseAlone) {
  std::string whole;
  for (int i = 0; i < 100000; ++i) whole.push_back(char('a' + i % 26));
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  test::THttpTestServer server;
  server.answers = {{header + whole.substr(0, 40000)}, {header + whole}};
  ASSERT_TRUE(server.Start());
  THttpRequestDesc d = Desc();
  d.mMaxAttempts = 2;
  qotHttpRequest request;
  ASSERT_TRUE(StartHttpRequest(request, ("http://127.0.0.1:" + std::to_string(server.port) + "/big").c_str(), d));
  TLog log;
  qotNetConnectionHttp connection;
  ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
  ASSERT_TRUE(Pump([&] { return log.Ended(); }));
  EXPECT_EQ(log.results.back(), qotNetConnectionHttp::eResult_Complete);
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(log.body.size(), whole.size());
  EXPECT_TRUE(log.body == whole);
}

// A big response is read a budget at a time: no update takes more than that from the socket, and
// the whole body still arrives.
TEST_F(NetHttpTest, EachUpdateReadsNoMoreThanTheBudget) {
  std::string whole;
  for (int i = 0; i < 3 << 20; ++i) whole.push_back(char('a' + i % 26));
  test::THttpTestServer server;
  server.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(whole.size()) + "\r\n\r\n" + whole};
  server.keepOpen = true;
  ASSERT_TRUE(server.Start());
  THttpLimits limits;
  limits.mMaxReadBytesPerUpdate = 64 * 1024;
  SetHttpLimits(limits);
  qotHttpRequest request;
  ASSERT_TRUE(StartHttpRequest(request, ("http://127.0.0.1:" + std::to_string(server.port) + "/big").c_str(), Desc()));
  TLog log;
  qotNetConnectionHttp connection;
  ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
  size_t before = 0, most = 0;
  ASSERT_TRUE(Pump([&] {
    most = std::max(most, log.body.size() - before);
    before = log.body.size();
    return log.Ended();
  }));
  EXPECT_EQ(log.results.back(), qotNetConnectionHttp::eResult_Complete);
  EXPECT_TRUE(log.body == whole);
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, limits.mMaxReadBytesPerUpdate);
}

// A server that never ends its reply: once the owner lets the connection go, nothing more is read,
// even within the update that let it go.
TEST_F(NetHttpTest, AConnectionLetGoStopsReadingAnEndlessReply) {
  test::THttpTestServer server;
  server.pieces = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"};
  server.repeat = "4000\r\n" + std::string(0x4000, 'x') + "\r\n";
  ASSERT_TRUE(server.Start());
  // Without a budget to hide behind: only letting go can stop the reading short of the body's bound.
  THttpLimits limits;
  limits.mMaxBodyBytes = 16 << 20;
  limits.mMaxReadBytesPerUpdate = limits.mMaxBodyBytes;
  SetHttpLimits(limits);
  qotHttpRequest request;
  ASSERT_TRUE(StartHttpRequest(request, ("http://127.0.0.1:" + std::to_string(server.port) + "/").c_str(), Desc()));
  qotNetConnectionHttp connection;
  struct TOwner {
    qotNetConnectionHttp* connection;
    std::vector<int> results;
    void On(qotNetConnectionHttp& c, qotNetConnectionHttp::EResult r, qotHttpResult* result, void*) {
      results.push_back(r);
      if (r == qotNetConnectionHttp::eResult_Connected) c.Start();
      if (r == qotNetConnectionHttp::eResult_MoreData && result && result->GetReceived() > 64 * 1024)
        connection->Reset();
    }
  } owner{&connection, {}};
  ASSERT_TRUE(connection.Request(request, {&owner, &TOwner::On}, 0, nullptr, 0));
  ASSERT_TRUE(Pump([&] { return !connection.IsValid(); }));
  Run(50);
  EXPECT_EQ(owner.results.back(), qotNetConnectionHttp::eResult_MoreData);
  // What the server got out is what was read before letting go plus what the system buffers hold.
  EXPECT_LT(server.repeated.load(), size_t(limits.mMaxBodyBytes));
}

// Handles kept across a stop of the network (and its start again) see their sockets gone; letting
// them go then touches nothing the stop freed.
TEST_F(NetHttpTest, HandlesReleasedAfterTheNetworkStopsTouchNothingFreed) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "released after a restart" : "released while stopped");
    test::THttpTestServer server;
    server.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"};
    server.keepOpen = true;
    ASSERT_TRUE(server.Start());
    qotNetSocket listener;
    ASSERT_TRUE(listener.CreateTcp("127.0.0.1", 0, sal::SOCKET_ROLE_LISTENER, {}, {}, false));
    qotHttpRequest request;
    ASSERT_TRUE(StartHttpRequest(request, ("http://127.0.0.1:" + std::to_string(server.port) + "/").c_str(), Desc()));
    TLog log;
    qotNetConnectionHttp connection;
    ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
    ASSERT_TRUE(Pump([&] { return log.Has(qotNetConnectionHttp::eResult_MoreData); }));
    ASSERT_NE(static_cast<CNetSocketTcpUdp*>(listener.Get())->GetPlatformSocket(), nullptr);
    NetShutdown();
    EXPECT_EQ(static_cast<CNetSocketTcpUdp*>(listener.Get())->GetPlatformSocket(), nullptr);
    EXPECT_LT(listener.Send("x", 1, 0), 1);
    if (restart) {
      ASSERT_EQ(NetInit(), 1);
    }
    listener.Reset();
    connection.Reset();
    if (!restart) {
      ASSERT_EQ(NetInit(), 1);
    }
    Run(5);
  }
}

// Against Python's own server: files small and large, the root without a path, a redirect, a
// missing file and a chunked answer.
TEST_F(NetHttpTest, TalksToPythonsHttpServer) {
  char folder[] = "/tmp/qoz_http_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  std::string large(10u << 20, 0);
  for (size_t i = 0; i < large.size(); ++i) large[i] = char('A' + (i * 7 + i / 4096) % 53);
  for (const auto& [name, body] : {std::pair<std::string, std::string>{"small.txt", "just a few words"},
                                   std::pair<std::string, std::string>{"large.bin", large},
                                   std::pair<std::string, std::string>{"index.html", "<p>root</p>"}}) {
    FILE* f = std::fopen((root + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
  {
    test::TPythonHttpServer python(root);
    if (!python.Port()) GTEST_SKIP() << "python3 is not installed";
    const std::string base = "http://127.0.0.1:" + std::to_string(python.Port());
    struct TCase {
      std::string url;
      int last;
      std::string body, error;
    } cases[] = {
        {base + "/small.txt", 5, "just a few words", ""},
        {base + "/large.bin", 5, large, ""},
        {base + "/", 5, "<p>root</p>", ""},
        {base, 5, "<p>root</p>", ""},
        {base + "/chunked", 5, "hello chunked world", ""},
        {base + "/moved", 5, "", "301 moved permanently"},
    };
    for (const TCase& c : cases) {
      qotHttpRequest request;
      THttpRequestDesc d = Desc();
      d.mTimeOut = 20000;
      ASSERT_TRUE(StartHttpRequest(request, c.url.c_str(), d));
      TLog log;
      qotNetConnectionHttp connection;
      ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
      EXPECT_TRUE(Pump([&] { return log.Ended(); }, 20000)) << c.url;
      ASSERT_FALSE(log.results.empty()) << c.url;
      EXPECT_EQ(log.results.back(), c.last) << c.url;
      EXPECT_EQ(log.body.size(), c.body.size()) << c.url;
      EXPECT_TRUE(log.body == c.body) << c.url;
      EXPECT_EQ(log.error, c.error) << c.url;
    }
    // A missing file: the status is the error, the server's page the body.
    qotHttpRequest request;
    ASSERT_TRUE(StartHttpRequest(request, (base + "/none.txt").c_str(), Desc()));
    TLog log;
    qotNetConnectionHttp connection;
    ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
    EXPECT_TRUE(Pump([&] { return log.Ended(); }, 20000));
    EXPECT_EQ(log.error.rfind("404", 0), 0u) << log.error;
    EXPECT_NE(log.body.find("404"), std::string::npos);
  }
  for (const char* name : {"small.txt", "large.bin", "index.html"}) std::remove((root + "/" + name).c_str());
  rmdir(folder);
}

TEST_F(NetHttpTest, SilenceEndsInATimeOutAndRefusalInOneFailure) {
  test::THttpTestServer server;
  server.pieces = {"HTTP/1.1 200 OK\r\n\r\npartial"};
  server.keepOpen = true;
  ASSERT_TRUE(server.Start());
  THttpRequestDesc d = Desc();
  d.mTimeOut = 300;
  qotHttpRequest request;
  ASSERT_TRUE(StartHttpRequest(request, ("127.0.0.1:" + std::to_string(server.port)).c_str(), d));
  TLog log;
  qotNetConnectionHttp connection;
  ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
  ASSERT_TRUE(Pump([&] { return log.Ended(); }));
  EXPECT_EQ(log.results.back(), qotNetConnectionHttp::eResult_TimeOut);
  EXPECT_EQ(log.body, "partial");

  // Nobody listens: two attempts, then one failure report and no more tries.
  const unsigned port = server.port;
  server.~THttpTestServer();
  new (&server) test::THttpTestServer();
  d.mMaxAttempts = 2;
  ASSERT_TRUE(StartHttpRequest(request, ("127.0.0.1:" + std::to_string(port)).c_str(), d));
  TLog refused;
  ASSERT_TRUE(connection.Request(request, refused.Delegate(), 0, nullptr, 0));
  ASSERT_TRUE(Pump([&] { return refused.Ended(); }));
  Pump([] { return false; }, 100);
  EXPECT_EQ(refused.results, std::vector<int>{qotNetConnectionHttp::eResult_Failed});
  EXPECT_EQ(connection.Get()->mAttempts, 3);
}

TEST_F(NetHttpTest, PostGoesOutWithItsBody) {
  test::THttpTestServer server;
  server.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
  ASSERT_TRUE(server.Start());
  THttpRequestDesc d = Desc();
  d.mContentType = "application/json";
  CDynamicMemOutputStream body;
  body.Write("{\"a\":1}", 7);
  qotHttpRequest request;
  ASSERT_TRUE(StartHttpPOSTRequest(request, ("http://127.0.0.1:" + std::to_string(server.port) + "/api").c_str(), body, d));
  TLog log;
  qotNetConnectionHttp connection;
  ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
  ASSERT_TRUE(Pump([&] { return log.Ended(); }));
  EXPECT_EQ(log.results.back(), 5);
  EXPECT_EQ(log.body, "ok");
  EXPECT_EQ(server.Request(0), "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                                   "\r\nContent-type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}\r\n");
}

// ---------------------------------------------------------------------------------------------
// HTTPS against a server with a certificate made here for "localhost".


// A TLS peer that closes while this side still writes: the writes fail, the program goes on (the
// system would otherwise end it with SIGPIPE).
TEST_F(NetHttpTest, WritingToATlsPeerThatClosedEndsNothing) {
  test::TTlsContext tls;
  ASSERT_TRUE(tls.Make());
  test::THttpTestServer server;
  server.ctx = tls.ctx;
  ASSERT_TRUE(server.Start());
  sal::SetTlsTrustFile(tls.certFile.c_str());
  qotNetSocket socket;
  ASSERT_TRUE(socket.CreateSSL("localhost", server.port, sal::SOCKET_ROLE_TALKER, {}, {}, false));
  ASSERT_TRUE(Pump([&] { return socket.GetState() == eNetSocket_Ready; }));
  const std::string request = "GET / HTTP/1.1\r\n\r\n";
  socket.Send(request.data(), s32(request.size()), 0);
  ASSERT_TRUE(Pump([&] { return server.RequestCount() == 1; }));
  const std::string block(64 * 1024, 'w');
  Pump([&] {
    socket.Send(block.data(), s32(block.size()), 0);
    return socket.GetState() != eNetSocket_Ready;
  }, 3000);
  EXPECT_NE(socket.GetState(), eNetSocket_Ready);
  sal::SetTlsTrustFile(nullptr);
}

TEST_F(NetHttpTest, HttpsChecksTheCertificateAndTheName) {
  test::TTlsContext tls;
  ASSERT_TRUE(tls.Make());
  test::THttpTestServer server;
  server.ctx = tls.ctx;
  server.pieces = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nsafe\r\n0\r\n\r\n"};
  ASSERT_TRUE(server.Start());
  sal::SetTlsTrustFile(tls.certFile.c_str());
  THttpRequestDesc d = Desc(u16(server.port));
  qotHttpRequest request;
  ASSERT_TRUE(StartHttpRequest(request, "https://localhost/s", d));
  EXPECT_TRUE(request.IsSecure());
  TLog log;
  qotNetConnectionHttp connection;
  ASSERT_TRUE(connection.Request(request, log.Delegate(), 0, nullptr, 0));
  ASSERT_TRUE(Pump([&] { return log.Ended(); })) << sal::TlsLastError();
  EXPECT_EQ(log.results.back(), 5) << sal::TlsLastError();
  EXPECT_EQ(log.body, "safe");
  EXPECT_EQ(server.Request(0), "GET /s HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port) + "\r\n\r\n");

  // The same trusted certificate reached under a name it does not carry: never connected.
  ASSERT_TRUE(StartHttpRequest(request, "https://127.0.0.1/s", d));
  TLog wrong;
  ASSERT_TRUE(connection.Request(request, wrong.Delegate(), 0, nullptr, 0));
  ASSERT_TRUE(Pump([&] { return wrong.Ended(); }));
  EXPECT_EQ(wrong.results, std::vector<int>{qotNetConnectionHttp::eResult_Failed});
  // The failure says why.
  EXPECT_EQ(wrong.error.rfind("certificate refused: ", 0), 0u) << wrong.error;
  sal::SetTlsTrustFile(nullptr);
  EXPECT_EQ(server.RequestCount(), 1u);
}

}  // namespace
