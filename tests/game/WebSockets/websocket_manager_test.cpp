// The WebSocket manager over real loop-back sockets: a client's commands arrive on the channel as
// dictionaries (malformed JSON as an empty one), replies go out whole (the 16-bit length form, UTF-8
// untouched, the 64-bit form past 65,535 bytes), clients are served one after another however they
// leave, refused origins, tokens and oversized frames are closed cleanly, a busy port leaves the
// game running without the server, and the Debian python3-websockets client talks to it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WebSockets/CWebSocketHost.h"
#include "WebSockets/CWebSocketManager.h"
#include "WebSockets/WebSocketProtocol.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "qot/streams/CDynamicMemOutputStream.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr char kToken[] = "s3cret-token";

std::string JSON(const res::CEditResRef& cell) {
  qot::CDynamicMemOutputStream out;
  qot::EditResToJSON(&out, cell, false);
  return out.mSize ? std::string(reinterpret_cast<const char*>(out.mData)) : std::string();
}

// The side of the game: what arrives on the channel, and replies sent through it.
struct TTool : CWeakRefTarget {
  std::vector<std::string> received;
  std::function<void(const res::CEditResRef&)> onCommand;
  void On(const TMsgWebSocketCommandReceived* m) {
    received.push_back(JSON(*m->mCommand));
    if (onCommand) onCommand(*m->mCommand);
  }
};

// A blocking client over a plain socket, with a deadline on every read.
struct TClient {
  int fd = -1;
  std::string pending;
  ~TClient() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  bool Connect(u16 port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void Send(const std::string& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // Reads until the predicate holds on what came, the peer closes or two seconds pass.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done(pending)) {
      const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) continue;
      char buffer[8192];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return done(pending);
      pending.append(buffer, size_t(n));
    }
    return true;
  }
  bool PeerClosed(int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[8192];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
      pending.append(buffer, size_t(n));
    }
    return false;
  }
  // Starts a connection without waiting for the listener to take it.
  void ConnectSoon(u16 port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 20);
  }
  std::string Handshake(const std::string& path, const std::string& origin = "http://localhost", int ms = 2000) {
    Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: " + origin +
         "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ReadUntil([](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }, ms);
    const size_t end = pending.find("\r\n\r\n");
    if (end == std::string::npos) return pending;
    std::string answer = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    return answer;
  }
  static std::string Masked(u8 first, const std::string& payload) {
    std::string f(1, char(first));
    const size_t n = payload.size();
    if (n <= 125) {
      f += char(0x80 | n);
    } else if (n <= 0xFFFF) {
      f += char(0x80 | 126);
      f += char(n >> 8);
      f += char(n & 0xFF);
    } else {
      f += char(0x80 | 127);
      for (int i = 7; i >= 0; --i) f += char((u64(n) >> (8 * i)) & 0xFF);
    }
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(key, 4);
    for (size_t i = 0; i < n; ++i) f += char(payload[i] ^ key[i & 3]);
    return f;
  }
  void SendText(const std::string& text) { Send(Masked(0x81, text)); }
  // One whole server frame from what came: opcode and payload; false when it is not all there.
  bool TakeFrame(u8& opcode, std::string& payload, std::string* header = nullptr) {
    if (pending.size() < 2) return false;
    const u8 b1 = u8(pending[1]);
    size_t at = 2;
    u64 n = b1 & 0x7F;
    if (n == 126) {
      if (pending.size() < 4) return false;
      n = u64(u8(pending[2])) << 8 | u8(pending[3]);
      at = 4;
    } else if (n == 127) {
      if (pending.size() < 10) return false;
      n = 0;
      for (int i = 0; i < 8; ++i) n = n << 8 | u8(pending[2 + i]);
      at = 10;
    }
    if (pending.size() < at + n) return false;
    opcode = u8(pending[0]);
    if (header) *header = pending.substr(0, at);
    payload = pending.substr(at, size_t(n));
    pending.erase(0, at + size_t(n));
    return true;
  }
  bool ReadFrame(u8& opcode, std::string& payload, std::string* header = nullptr) {
    bool got = false;
    ReadUntil([&](const std::string&) { return got = TakeFrame(opcode, payload, header); });
    return got;
  }
};

struct WebSocketManagerTest : ::testing::Test {
  qot::CUtilTypes types;
  CChannel* channel = nullptr;
  TTool tool;
  CWebSocketManager manager;

  void SetUp() override {
    qot::CHStrMgr::Init();
    qot::FillFormatConverters(types);
    channel = new CChannel("ToolsChannel");
    channel->RegisterCallback<TMsgWebSocketCommandReceived>(&tool, &TTool::On);
  }
  void TearDown() override {
    manager.Shutdown();
    delete channel;
    qot::CHStrMgr::Shutdown();
  }
  bool Start(TWebSocketSettings settings = Settings()) {
    manager.Configure(settings);
    return manager.Init(channel) && manager.IsServing();
  }
  static TWebSocketSettings Settings() {
    TWebSocketSettings s;
    s.mPort = 0;
    std::snprintf(s.mToken, sizeof s.mToken, "%s", kToken);
    return s;
  }
  std::string Path() const { return std::string("/tools?token=") + kToken; }
  // Updates the manager, as a frame would, until the predicate holds (at most about two seconds).
  bool Pump(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      manager.Update(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void Reply(const std::string& json) {
    res::EditRes edit;
    ASSERT_EQ(qot::JSONToEditRes(&edit, json.c_str()), 1) << json;
    const res::CEditResRef root = edit.GetRoot();
    TMsgWebSocketSendCommand send;
    send.mCommand = &root;
    channel->SendMessage(send);
  }
};

TEST_F(WebSocketManagerTest, CommandsArriveAsDictionariesAndRepliesGoOutWhole) {
  ASSERT_TRUE(Start());
  EXPECT_NE(manager.GetPort(), 0);
  TClient client;
  ASSERT_TRUE(client.Connect(manager.GetPort()));
  const std::string answer = client.Handshake(Path());
  EXPECT_NE(answer.find("HTTP/1.1 101 Switching Protocols\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);

  // A reply for each command, sent from inside its delivery.
  tool.onCommand = [&](const res::CEditResRef& command) {
    if (std::string(command.Find("command").AsString("")) != "GetProducts") return;
    Reply(R"({"command":"Products","list":")" + std::string(168, 'p') + R"("})");
    Reply(R"({"name":"Café"})");
  };
  const std::string get = R"({"command":"GetProducts"})";
  client.SendText(get);
  client.SendText("{not json");
  // Two in one segment, the second split over two sends.
  const std::string both = TClient::Masked(0x81, R"({"a":1})") + TClient::Masked(0x81, R"({"b":[1,2]})");
  client.Send(both.substr(0, both.size() - 3));
  client.Send(both.substr(both.size() - 3));
  ASSERT_TRUE(Pump([&] { return tool.received.size() == 4; }));
  EXPECT_EQ(tool.received[0], get);
  EXPECT_EQ(tool.received[1], "{}");
  EXPECT_EQ(tool.received[2], R"({"a":1})");
  EXPECT_EQ(tool.received[3], R"({"b":[1,2]})");

  u8 opcode = 0;
  std::string payload, header;
  ASSERT_TRUE(client.ReadFrame(opcode, payload, &header));
  EXPECT_EQ(opcode, 0x81);
  ASSERT_EQ(payload.size(), 200u) << payload;
  EXPECT_EQ(header, std::string("\x81\x7E\x00\xC8", 4));
  ASSERT_TRUE(client.ReadFrame(opcode, payload));
  EXPECT_EQ(payload, "{\"name\":\"Caf\xC3\xA9\"}");

  // A reply larger than the 16-bit form goes out in the 64-bit one.
  Reply(R"({"big":")" + std::string(70000, 'b') + R"("})");
  manager.Update(1);
  ASSERT_TRUE(client.ReadFrame(opcode, payload, &header));
  EXPECT_EQ(u8(header[1]), 127);
  EXPECT_EQ(payload.size(), 70000u + 10);

  // A ping is answered with its pong.
  client.Send(TClient::Masked(0x89, "hi"));
  ASSERT_TRUE(client.ReadFrame(opcode, payload));
  EXPECT_EQ(opcode, 0x8A);
  EXPECT_EQ(payload, "hi");
}

TEST_F(WebSocketManagerTest, ClientsAreServedOneAfterAnotherHoweverTheyLeave) {
  ASSERT_TRUE(Start());
  {
    // The first closes with a close frame and gets one back.
    TClient first;
    ASSERT_TRUE(first.Connect(manager.GetPort()));
    ASSERT_NE(first.Handshake(Path()).find(" 101 "), std::string::npos);
    first.SendText(R"({"n":1})");
    first.Send(TClient::Masked(0x88, std::string("\x03\xE8", 2)));
    u8 opcode = 0;
    std::string payload;
    ASSERT_TRUE(first.ReadFrame(opcode, payload));
    EXPECT_EQ(opcode, 0x88);
    EXPECT_TRUE(first.PeerClosed());
  }
  {
    // The second vanishes without a word, in the middle of a frame.
    TClient second;
    ASSERT_TRUE(second.Connect(manager.GetPort()));
    ASSERT_NE(second.Handshake(Path()).find(" 101 "), std::string::npos);
    second.SendText(R"({"n":2})");
    const std::string cut = TClient::Masked(0x81, R"({"n":"never"})");
    second.Send(cut.substr(0, 5));
  }
  TClient third;
  ASSERT_TRUE(third.Connect(manager.GetPort()));
  ASSERT_NE(third.Handshake(Path()).find(" 101 "), std::string::npos);
  third.SendText(R"({"n":3})");
  ASSERT_TRUE(Pump([&] { return tool.received.size() >= 3; }));
  manager.Update(1);
  EXPECT_EQ(tool.received, std::vector<std::string>({R"({"n":1})", R"({"n":2})", R"({"n":3})"}));
  EXPECT_EQ(manager.GetClientsServed(), 3u);
}

// Connections that send nothing, or half a request, hold only their own places and only until their
// deadline: a real client behind them is answered at once, long before any of them would have given
// way on its own (5 s).
TEST_F(WebSocketManagerTest, ConnectionsThatNeverFinishTheirRequestDoNotKeepAClientOut) {
  ASSERT_TRUE(Start());
  const std::string half = "GET " + Path() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://localhost\r\n";
  const struct {
    const char* what;
    int count;
    std::string sent;
  } cases[] = {
      {"one idle connection", 1, ""},
      {"three idle connections", 3, ""},
      {"a thousand idle connections", 1000, ""},
      {"forty half requests", 40, half},
      {"a request cut before its key", 5, half + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ"},
  };
  int real = 0;
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<TClient>> hostile;
    for (int i = 0; i < c.count; ++i) {
      hostile.push_back(std::make_unique<TClient>());
      // Not waited for: a listener that takes no connection would leave them all pending.
      hostile.back()->ConnectSoon(manager.GetPort());
      if (!c.sent.empty()) ::send(hostile.back()->fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
    }
    TClient client;
    ASSERT_TRUE(client.Connect(manager.GetPort())) << c.what;
    ASSERT_NE(client.Handshake(Path(), "http://localhost", 3000).find(" 101 "), std::string::npos) << c.what;
    const std::string text = "{\"real\":" + std::to_string(++real) + "}";
    client.SendText(text);
    EXPECT_TRUE(Pump([&] { return !tool.received.empty() && tool.received.back() == text; })) << c.what;
    // Gone before the next case: the next real client must not wait behind this one.
    client.Send(TClient::Masked(0x88, std::string("\x03\xE8", 2)));
    EXPECT_TRUE(client.PeerClosed()) << c.what;
  }
}

TEST_F(WebSocketManagerTest, RefusedRequestsAndBadFramesAreClosedCleanly) {
  TWebSocketSettings settings = Settings();
  settings.AddOrigin("https://tools.example");
  ASSERT_TRUE(Start(settings));
  struct TCase {
    const char* what;
    std::string path;
    std::string origin;
    const char* status;
  };
  const TCase cases[] = {
      {"no token", "/tools", "http://localhost", " 403 "},
      {"a wrong token", "/tools?token=s3cret-tokem", "http://localhost", " 403 "},
      {"a token that only starts right", "/tools?token=s3cret", "http://localhost", " 403 "},
      {"an origin not listed", Path(), "http://evil.example", " 403 "},
      {"a listed origin's look-alike", Path(), "http://localhost.evil.example", " 403 "},
      {"a listed origin on another port", Path(), "http://localhost:8080", " 101 "},
      {"an added origin", Path(), "https://tools.example", " 101 "},
  };
  for (const TCase& c : cases) {
    TClient client;
    ASSERT_TRUE(client.Connect(manager.GetPort())) << c.what;
    EXPECT_NE(client.Handshake(c.path, c.origin).find(c.status), std::string::npos) << c.what;
    if (std::string(c.status) == " 403 ") EXPECT_TRUE(client.PeerClosed()) << c.what;
  }
  {
    TClient client;
    ASSERT_TRUE(client.Connect(manager.GetPort()));
    client.Send("GET / HTTP/1.1\r\nHost: a\r\nOrigin: http://localhost\r\n\r\n");
    EXPECT_TRUE(client.ReadUntil([](const std::string& s) { return s.find(" 400 ") != std::string::npos; }));
    EXPECT_TRUE(client.PeerClosed());
  }
  {
    // A request that never ends is cut at 8 KiB.
    TClient client;
    ASSERT_TRUE(client.Connect(manager.GetPort()));
    client.Send("GET / HTTP/1.1\r\nX-Filler: " + std::string(9000, 'f'));
    EXPECT_TRUE(client.ReadUntil([](const std::string& s) { return s.find(" 400 ") != std::string::npos; }));
    EXPECT_TRUE(client.PeerClosed());
  }
  struct TFrameCase {
    const char* what;
    std::string frame;
    u16 code;
  };
  std::string unmasked = "\x81\x05hello";
  const TFrameCase frames[] = {
      {"16 KiB + 1", TClient::Masked(0x81, std::string(16385, 'x')), kWsCloseTooBig},
      {"unmasked", unmasked, kWsCloseProtocolError},
  };
  for (const TFrameCase& c : frames) {
    TClient client;
    ASSERT_TRUE(client.Connect(manager.GetPort()));
    ASSERT_NE(client.Handshake(Path()).find(" 101 "), std::string::npos);
    client.Send(c.frame);
    u8 opcode = 0;
    std::string payload;
    ASSERT_TRUE(client.ReadFrame(opcode, payload)) << c.what;
    EXPECT_EQ(opcode, 0x88) << c.what;
    ASSERT_EQ(payload.size(), 2u) << c.what;
    EXPECT_EQ(u16(u8(payload[0]) << 8 | u8(payload[1])), c.code) << c.what;
    EXPECT_TRUE(client.PeerClosed()) << c.what;
  }
  // The largest message still arrives.
  TClient client;
  ASSERT_TRUE(client.Connect(manager.GetPort()));
  ASSERT_NE(client.Handshake(Path()).find(" 101 "), std::string::npos);
  const std::string big = R"({"k":")" + std::string(16384 - 8, 'k') + R"("})";
  ASSERT_EQ(big.size(), 16384u);
  client.SendText(big);
  ASSERT_TRUE(Pump([&] { return !tool.received.empty(); }));
  EXPECT_EQ(tool.received[0], big);
  EXPECT_GE(manager.GetRefusedCount(), 7u);
}

TEST_F(WebSocketManagerTest, ABusyPortLeavesTheGameRunningWithoutTheServer) {
  ASSERT_TRUE(Start());
  CWebSocketManager second;
  TWebSocketSettings settings = Settings();
  settings.mPort = manager.GetPort();
  second.Configure(settings);
  EXPECT_TRUE(second.Init(channel));
  EXPECT_FALSE(second.IsServing());
  EXPECT_NE(std::string(second.GetStartError()).find("ERROR on binding"), std::string::npos) << second.GetStartError();
  second.Update(1);
  second.Shutdown();
  EXPECT_FALSE(second.IsInitialised());
  // The first one still serves.
  TClient client;
  ASSERT_TRUE(client.Connect(manager.GetPort()));
  EXPECT_NE(client.Handshake(Path()).find(" 101 "), std::string::npos);
}

TEST_F(WebSocketManagerTest, ShutdownEndsTheThreadWithAClientConnectedOrNot) {
  ASSERT_TRUE(Start());
  const auto begin = std::chrono::steady_clock::now();
  manager.Shutdown();
  EXPECT_FALSE(manager.IsInitialised());
  ASSERT_TRUE(Start());
  TClient client;
  ASSERT_TRUE(client.Connect(manager.GetPort()));
  ASSERT_NE(client.Handshake(Path()).find(" 101 "), std::string::npos);
  client.SendText(R"({"left":"behind"})");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  manager.Shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  EXPECT_TRUE(client.PeerClosed());
  EXPECT_TRUE(tool.received.empty());
}

// ---- The Debian client ---------------------------------------------------------------------------

bool HavePythonWebsockets() {
  return ::access("/usr/bin/python3", X_OK) == 0 &&
         std::system("/usr/bin/python3 -c 'import websockets' >/dev/null 2>&1") == 0;
}

TEST_F(WebSocketManagerTest, ThePythonWebsocketsClientTalksToIt) {
  if (!HavePythonWebsockets()) GTEST_SKIP() << "python3-websockets is not installed (scripts/deps installs it)";
  ASSERT_TRUE(Start());
  tool.onCommand = [&](const res::CEditResRef& command) {
    if (std::string(command.Find("command").AsString("")) != "GetProducts") return;
    Reply(R"({"command":"Products","list":")" + std::string(168, 'p') + R"("})");
    Reply(R"({"name":"Café"})");
  };
  const std::string out = ::testing::TempDir() + "websocket_python.txt";
  const std::string command = std::string("/usr/bin/python3 ") + QOZ_TEST_DATA + "/../tools/websocket_client.py " +
                              "--url 'ws://127.0.0.1:" + std::to_string(manager.GetPort()) + Path() +
                              "' --origin http://localhost --send '{\"command\":\"GetProducts\"}' --expect 2 --again > " +
                              out + " 2>&1";
  std::atomic<bool> finished{false};
  std::thread python([&] {
    std::system(command.c_str());
    finished = true;
  });
  for (int i = 0; i < 20000 && !finished; ++i) {
    manager.Update(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  python.join();
  std::string report;
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) report.append(buffer, n);
    std::fclose(f);
  }
  ASSERT_NE(report.find("done"), std::string::npos) << report;
  EXPECT_NE(report.find("received 200 {\"command\":\"Products\""), std::string::npos) << report;
  EXPECT_NE(report.find("received 15 {\"name\":\"Caf\xC3\xA9\"}"), std::string::npos) << report;
  EXPECT_NE(report.find("second client connected"), std::string::npos) << report;
  ASSERT_GE(tool.received.size(), 1u);
  EXPECT_EQ(tool.received[0], R"({"command":"GetProducts"})");
  EXPECT_EQ(manager.GetClientsServed(), 2u);
}

}  // namespace

// A run without a configured token gets one of its own, in a file only the user can read; a
// configured token is kept (and the program then writes no file).
TEST_F(WebSocketManagerTest, ARunMakesItsOwnTokenInAFileOnlyTheUserReads) {
  const std::string save = ::testing::TempDir() + "ws_token_" + std::to_string(getpid()) + "/";
  ASSERT_EQ(std::system(("mkdir -p " + save).c_str()), 0);
  setenv("QOZ_SAVE_DIR", save.c_str(), 1);
  TWebSocketSettings made;
  bool wasMade = false;
  char file[512] = {}, reason[200] = {};
  ASSERT_TRUE(CWebSocketHost::MakeRunToken(made, wasMade, reason, sizeof reason)) << reason;
  EXPECT_TRUE(wasMade);
  ASSERT_TRUE(CWebSocketHost::WriteRunToken(made.mToken, file, sizeof file, reason, sizeof reason)) << reason;
  EXPECT_EQ(std::string(file), save + CWebSocketHost::kTokenFileName);
  struct stat info = {};
  ASSERT_EQ(stat(file, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(std::strlen(made.mToken), 2 * CWebSocketHost::kTokenBytes);
  std::FILE* in = std::fopen(file, "rb");
  ASSERT_NE(in, nullptr);
  char written[128] = {};
  const size_t n = std::fread(written, 1, sizeof written - 1, in);
  std::fclose(in);
  EXPECT_EQ(std::string(written, n), made.mToken);
  TWebSocketSettings second;
  ASSERT_TRUE(CWebSocketHost::MakeRunToken(second, wasMade, reason, sizeof reason));
  EXPECT_STRNE(second.mToken, made.mToken) << "a token per run";
  std::remove(file);
  TWebSocketSettings configured = Settings();
  ASSERT_TRUE(CWebSocketHost::MakeRunToken(configured, wasMade, reason, sizeof reason));
  EXPECT_FALSE(wasMade);
  EXPECT_STREQ(configured.mToken, kToken);
  unsetenv("QOZ_SAVE_DIR");
}
