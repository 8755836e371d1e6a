// The WebSocket server's replies: text frames of 100 bytes (a command's JSON) queued on the channel
// and sent by one Update to a client on 127.0.0.1 that reads them as they come.
// Target: at least 20,000 frames a second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "WebSockets/CWebSocketManager.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr int kFramesPerUpdate = 1000;
constexpr u32 kFrameBytes = 100;

struct TSink : CWeakRefTarget {};

void BM_WebSocketTextFrames(benchmark::State& state) {
  qot::CHStrMgr::Init();
  qot::CUtilTypes types;
  qot::FillFormatConverters(types);
  CChannel channel("ToolsChannel");
  CWebSocketManager manager;
  TWebSocketSettings settings;
  settings.mPort = 0;
  std::strcpy(settings.mToken, "bench");
  manager.Configure(settings);
  if (!manager.Init(&channel) || !manager.IsServing()) {
    state.SkipWithError("the server did not start");
    return;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(manager.GetPort());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    state.SkipWithError("no connection");
    return;
  }
  const std::string request =
      "GET /?token=bench HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://localhost\r\nSec-WebSocket-Key: "
      "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  ::send(fd, request.data(), request.size(), 0);
  std::string answer;
  char buffer[65536];
  while (answer.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
  }
  // The server takes the client on its thread: wait until it is the one replies go to.
  for (int i = 0; i < 1000 && manager.GetClientsServed() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<u64> received{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    char in[65536];
    while (!stop) {
      const ssize_t n = ::recv(fd, in, sizeof in, 0);
      if (n <= 0) break;
      received += u64(n);
    }
  });

  // {"command":"Tick","payload":"xxx..."} of exactly 100 bytes.
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  const std::string head = R"({"command":"Tick","payload":")";
  const std::string filler(kFrameBytes - head.size() - 2, 'x');
  root.AddPair(qot::HashStringNS("command"), "Tick");
  root.AddPair(qot::HashStringNS("payload"), filler.c_str());
  TMsgWebSocketSendCommand send;
  send.mCommand = &root;
  const u64 frameOnWire = 2 + kFrameBytes;
  u64 sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFramesPerUpdate; ++i) channel.SendMessage(send);
    manager.Update(16);
    sent += kFramesPerUpdate;
    // The frames count once the client has them.
    while (received.load() < sent * frameOnWire) std::this_thread::yield();
  }
  state.SetItemsProcessed(int64_t(sent));
  stop = true;
  ::shutdown(fd, SHUT_RDWR);
  reader.join();
  ::close(fd);
  manager.Shutdown();
  qot::CHStrMgr::Shutdown();
}
BENCHMARK(BM_WebSocketTextFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
