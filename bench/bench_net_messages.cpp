// Named engine messages per second between two engines' connections over loopback (a listener and
// a talker made by qotNetConnection::Listen and Connect, in one process), against the same bytes
// (an 8-byte frame header and the payload per message) over a plain non-blocking TCP socket pair.
// Both are paced alike, at most kWindow bytes sent and not yet received, with both ends served
// from one loop; both check every message received (its index in the first 8 bytes, its size) and
// report an error on a mismatch. Payloads: 16 bytes and 4 KiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "qot/net/CNetConnection.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"

namespace {
using namespace qoz;
using EResult = NetConnection::EResult;

constexpr s64 kTotalBytes = 64ll * 1000 * 1000;
constexpr s64 kWindow = 1 << 20;
constexpr s64 kWindowMessages = 2048;
constexpr s32 kHeader = 8;
constexpr s32 kDatagramBuffer = 4 << 20;
// Setting up or a stalled link ends the run with an error instead of hanging it.
constexpr u64 kGiveUpMs = 30000;

s64 MessageCount(s32 payload) { return kTotalBytes / (payload + kHeader); }
// In flight: at most kWindow bytes and kWindowMessages messages. The datagram link has no send window
// of its own, and each small datagram takes about a kilobyte of the receiving socket's buffer.
s64 WindowMessages(s32 payload) {
  const s64 n = kWindow / (payload + kHeader);
  return n < 1 ? 1 : n > kWindowMessages ? kWindowMessages : n;
}

// Message k's payload: k in its first 8 bytes (when it has them), then a fixed fill.
void Fill(std::vector<u8>& out, const std::vector<u8>& fill, s64 k) {
  std::memcpy(out.data(), fill.data(), out.size());
  for (size_t j = 0; j < 8 && j < out.size(); ++j) out[j] = u8(u64(k) >> (8 * j));
}

std::vector<u8> MakeFill(s32 payload) {
  std::vector<u8> fill(payload);
  for (size_t j = 0; j < fill.size(); ++j) fill[j] = u8(j * 7 + 3);
  return fill;
}

bool Matches(const u8* bytes, s32 size, s32 payload, s64 k) {
  if (size != payload) return false;
  for (s32 j = 0; j < 8 && j < size; ++j)
    if (bytes[j] != u8(u64(k) >> (8 * j))) return false;
  return size <= 8 || bytes[size - 1] == u8((size - 1) * 7 + 3);
}

struct TEngineEnds {
  qotNetConnection server;
  qotNetConnection client;
  qotNetConnection accepted;
  bool connected = false;
  bool failed = false;
  s32 payload = 0;
  s64 received = 0;
  bool good = true;

  void OnServer(qotNetConnection&, qotNetConnection& other, EResult result) {
    if (result == NetConnection::eResult_NewClient) accepted = other;
    else if (result != NetConnection::eResult_Connected) failed = true;
  }
  void OnClient(qotNetConnection&, qotNetConnection&, EResult result) {
    if (result == NetConnection::eResult_Connected) connected = true;
    else failed = true;
  }
  void OnMessage(qotNetResponseParams* params) {
    good = good && Matches(params->mData.GetBuffer(), params->mData.GetSize(), payload, received);
    ++received;
  }
};

void Pump(const qotQueueManager& manager) {
  qot::NetUpdate();
  qot::CQueueManager::Update(manager);
}

void BM_EngineMessages(benchmark::State& state) {
  const s32 payload = s32(state.range(0));
  const u32 flags = u32(state.range(1));
  const s64 count = MessageCount(payload);
  qot::CHStrMgr::Init();
  qotQueueManager manager;
  qot::CreateQueueManager(manager, 1);
  qot::SetQueueManager(manager);
  qot::NetInit();
  const HashStringNS name("BenchMessage");
  const char* error = nullptr;
  for (auto _ : state) {
    // Only the transfer is timed: not the listen, the handshake or the teardown.
    state.PauseTiming();
    TEngineEnds ends;
    ends.payload = payload;
    // The listener gives the ids: its registry knows the name before the client asks for the table.
    if (!ends.server.Listen(0, qotNetConnection::TResultDelegate(&ends, &TEngineEnds::OnServer), 0)) {
      error = "qotNetConnection::Listen failed";
      state.ResumeTiming();
      break;
    }
    ends.server.FindMsg(name, nullptr, qot::kNetMsgVariable)
        .AddHandler(TNetMsgHandler(&ends, &TEngineEnds::OnMessage));
    u64 start = sal::GetTickMs();
    while (ends.server.GetPort() == 0 && !ends.failed && sal::GetTickMs() - start < kGiveUpMs) Pump(manager);
    if (!ends.client.Connect("127.0.0.1", ends.server.GetPort(),
                             qotNetConnection::TResultDelegate(&ends, &TEngineEnds::OnClient), false)) {
      error = "qotNetConnection::Connect failed";
      state.ResumeTiming();
      break;
    }
    while (!(ends.connected && ends.accepted.IsValid()) && !ends.failed && sal::GetTickMs() - start < kGiveUpMs)
      Pump(manager);
    const qotNetMsgDesc desc = ends.client.FindMsg(name, nullptr, qot::kNetMsgVariable);
    if (!ends.connected || !ends.accepted.IsValid() || desc.GetId() == qot::kNetMsgNoId) {
      error = "the engines did not connect";
      state.ResumeTiming();
      break;
    }

    // The datagram link drops what its socket buffers cannot hold and resends it only after its
    // time-out: give it room for the window, as the reliable-datagram benchmark does.
    for (const qotNetConnection* end : {&ends.client, &ends.accepted})
      for (s32 which : {0, 1}) end->SetBufferSize(0, which, kDatagramBuffer);
    std::vector<u8> bytes(payload);
    const std::vector<u8> fill = MakeFill(payload);
    s64 sent = 0;
    u64 last = sal::GetTickMs();
    s64 lastReceived = 0;
    state.ResumeTiming();
    while (ends.good && ends.received < count && !ends.failed) {
      while (sent < count && sent - ends.received < WindowMessages(payload)) {
        Fill(bytes, fill, sent);
        ends.client.Send(desc, qotNetData::CreateWithData(nullptr, qot::kNetMsgVariable, bytes.data(), payload), flags);
        ++sent;
      }
      Pump(manager);
      const u64 now = sal::GetTickMs();
      if (ends.received != lastReceived) {
        lastReceived = ends.received;
        last = now;
      } else if (now - last > kGiveUpMs) {
        break;
      }
    }
    state.PauseTiming();
    const bool complete = ends.good && ends.received == count;
    ends.client.Reset();
    ends.accepted.Reset();
    ends.server.Reset();
    for (int i = 0; i < 50; ++i) Pump(manager);
    state.ResumeTiming();
    if (!complete) {
      error = ends.good ? "the engine link stalled or failed" : "the engine delivered messages other than those sent";
      break;
    }
  }
  if (error) state.SkipWithError(error);
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * count * (payload + kHeader));
  qot::NetShutdown();
  qot::SetQueueManager(qotQueueManager());
  manager.Reset();
  qot::CHStrMgr::Shutdown();
}

// The plain socket pair: a listening socket on 127.0.0.1, a connected client and the accepted end,
// all non-blocking.
struct TSocketPair {
  int client = -1;
  int server = -1;

  bool Open() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              listen(listener, 1) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (ok) client = socket(AF_INET, SOCK_STREAM, 0);
    ok = ok && client >= 0 && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (ok) server = accept(listener, nullptr, nullptr);
    if (listener >= 0) close(listener);
    ok = ok && server >= 0;
    // Non-blocking and without delay, as the engine's TCP links.
    const int one = 1;
    for (int fd : {client, server})
      if (ok)
        ok = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 &&
             setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == 0;
    return ok;
  }
  ~TSocketPair() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
};

// Frames go out as the engine's do (header, then payload), either each with its own send as the
// engine's TCP link writes them, or a window's frames together in one send.
void BM_PlainSocket(benchmark::State& state) {
  const s32 payload = s32(state.range(0));
  const bool batched = state.range(1) != 0;
  const s64 count = MessageCount(payload);
  const s32 frame = payload + kHeader;
  const char* error = nullptr;
  for (auto _ : state) {
    TSocketPair pair;
    if (!pair.Open()) {
      error = "no socket pair";
      break;
    }
    std::vector<u8> bytes(payload);
    const std::vector<u8> fill = MakeFill(payload);
    std::vector<u8> out;
    size_t outStart = 0;
    std::vector<u8> in(256 * 1024);
    std::vector<u8> pending;
    s64 sent = 0;
    s64 received = 0;
    bool good = true;
    u64 last = sal::GetTickMs();
    const auto flush = [&] {
      if (outStart == out.size()) return;
      const ssize_t n = send(pair.client, out.data() + outStart, out.size() - outStart, MSG_NOSIGNAL);
      if (n > 0) outStart += size_t(n);
      else if (n < 0 && errno != EAGAIN) good = false;
      if (outStart == out.size()) out.clear(), outStart = 0;
    };
    while (good && received < count) {
      while (sent < count && sent - received < WindowMessages(payload)) {
        Fill(bytes, fill, sent);
        const u8 header[kHeader] = {0, 0, 0, 0, u8(payload), u8(payload >> 8), u8(payload >> 16), u8(payload >> 24)};
        out.insert(out.end(), header, header + kHeader);
        out.insert(out.end(), bytes.begin(), bytes.end());
        ++sent;
        if (!batched) flush();
      }
      flush();
      for (ssize_t n; good && (n = recv(pair.server, in.data(), in.size(), 0)) > 0;) {
        pending.insert(pending.end(), in.begin(), in.begin() + n);
        size_t at = 0;
        while (pending.size() - at >= size_t(frame)) {
          const u8* h = pending.data() + at;
          const s32 size = s32(u32(h[4]) | u32(h[5]) << 8 | u32(h[6]) << 16 | u32(h[7]) << 24);
          good = good && Matches(h + kHeader, size, payload, received);
          ++received;
          at += size_t(frame);
        }
        pending.erase(pending.begin(), pending.begin() + at);
        last = sal::GetTickMs();
      }
      if (sal::GetTickMs() - last > kGiveUpMs) break;
    }
    if (!good || received != count) {
      error = good ? "the socket pair stalled" : "the socket pair delivered bytes other than those sent";
      break;
    }
  }
  if (error) state.SkipWithError(error);
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * count * frame);
}

BENCHMARK(BM_EngineMessages)->Args({16, 4})->Args({4096, 4})->Args({16, 0})->Args({4096, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocket)->Args({16, 0})->Args({4096, 0})->Args({16, 1})->Args({4096, 1})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
