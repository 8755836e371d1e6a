// The services program's profile reads and uploads: 8 clients, each request on a new connection as
// the game's REST client makes it, against 100,000 stored profiles in the program's own server and
// database; a reduced list of five; and the time server's "/time", one request after another on a
// kept-alive connection.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "Services.h"
#include "ServicesServer.h"

namespace {

using quill::services::CServices;
using quill::services::CServicesServer;

constexpr int kProfiles = 100000;

struct TWorld {
  CServices services;
  std::unique_ptr<CServicesServer> server;
  std::thread thread;
  std::vector<std::string> ids;
  // The secret /register gave each profile: its owner's credential for reads of the full profile
  // and for uploads.
  std::vector<std::string> secrets;
  unsigned port = 0;
};
TWorld* gWorld = nullptr;

void SetUp() {
  gWorld = new TWorld();
  const std::string folder = qoz::bench::MakeScratchFolder("services");
  std::string error;
  if (!gWorld->services.Open(folder + "services.db", error)) {
    std::fprintf(stderr, "bench_services: %s\n", error.c_str());
    std::exit(1);
  }
  // A profile of the size the game saves: about a kilobyte of JSON.
  std::string profile = "{\"name\":\"Inkwell\",\"level\":17,\"coins\":{\"grind\":12000,\"premium\":40},\"items\":[";
  for (int i = 0; i < 40; ++i) profile += (i ? "," : "") + std::string("{\"id\":") + std::to_string(1000 + i) + ",\"n\":1}";
  profile += "]}";
  gWorld->ids.reserve(kProfiles);
  gWorld->secrets.reserve(kProfiles);
  const bool stored = gWorld->services.InTransaction([&] {
    for (int i = 0; i < kProfiles; ++i) {
      std::string id, secret;
      if (!gWorld->services.RegisterProfile("device-" + std::to_string(i), profile, "{\"name\":\"Inkwell\"}", id,
                                            secret))
        return false;
      gWorld->ids.push_back(id);
      gWorld->secrets.push_back(secret);
    }
    return true;
  });
  if (!stored) {
    std::fprintf(stderr, "bench_services: the profiles could not be stored\n");
    std::exit(1);
  }
  gWorld->server = std::make_unique<CServicesServer>(gWorld->services);
  if (!gWorld->server->ListenHttp(0, error)) {
    std::fprintf(stderr, "bench_services: %s\n", error.c_str());
    std::exit(1);
  }
  gWorld->port = gWorld->server->HttpPort();
  gWorld->thread = std::thread([] { gWorld->server->Run(); });
}
const qoz::bench::TSetUp kSetUp(&SetUp);

// One request on a connection of its own, read to the end of its announced body; false on any
// failure or a status other than 200.
bool Call(unsigned port, const std::string& method, const std::string& path, const std::string& body,
          const std::string& bearer = "");

// The owner's read: the full profile.
bool ReadProfile(unsigned port, size_t i) {
  return Call(port, "GET", "/online/profiles/" + gWorld->ids[i], "", gWorld->secrets[i]);
}

bool Call(unsigned port, const std::string& method, const std::string& path, const std::string& body,
          const std::string& bearer) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: QVA-Qozavia\r\n" +
                                (bearer.empty() ? std::string() : "Authorization: Bearer " + bearer + "\r\n") +
                                (body.empty() ? std::string()
                                              : "Content-Type: application/json\r\nContent-Length: " +
                                                    std::to_string(body.size()) + "\r\n") +
                                "\r\n" + body;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
      std::string answer;
      char buffer[8192];
      size_t need = std::string::npos;
      while (answer.size() < need) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, size_t(n));
        const size_t end = answer.find("\r\n\r\n");
        const size_t length = answer.find("Content-Length: ");
        if (need == std::string::npos && end != std::string::npos && length != std::string::npos)
          need = end + 4 + size_t(std::atoll(answer.c_str() + length + 16));
      }
      ok = answer.compare(0, 12, "HTTP/1.1 200") == 0 && answer.size() >= need;
    }
  }
  close(fd);
  return ok;
}

void BM_ProfileReads(benchmark::State& state) {
  std::mt19937 random(unsigned(state.thread_index() + 1));
  std::uniform_int_distribution<size_t> pick(0, gWorld->ids.size() - 1);
  int64_t failed = 0;
  for (auto _ : state)
    if (!ReadProfile(gWorld->port, pick(random))) ++failed;
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = benchmark::Counter(double(failed), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_ProfileReads)->Threads(8)->UseRealTime()->MinTime(2.0);

// Uploads as the game's storage module makes them: a profile of 30 KB with its reduced form, each
// on a new connection, from 8 devices at once, to profiles the devices registered.
void BM_ProfileUploads(benchmark::State& state) {
  static const std::string body = [] {
    std::string profile = "{\"version\":1.0,\"profiles\":[{\"name\":\"Inkwell\",\"items\":[";
    for (int i = 0; profile.size() < 30 * 1024; ++i)
      profile += (i ? "," : "") + std::string("{\"id\":") + std::to_string(1000 + i) + ",\"count\":1,\"slot\":-1}";
    profile += "]}]}";
    return "{\"profile\":" + profile + ",\"profilereduced\":{\"version\":1.0},\"game_version\":\"1.0\",\"seq\":";
  }();
  // Each thread writes its own share of the profiles, so that each profile's uploads go up in the
  // order of their numbers, as one device's do.
  const size_t threads = size_t(state.threads()), share = (gWorld->ids.size() + threads - 1) / threads;
  std::mt19937 random(unsigned(state.thread_index() + 11));
  std::uniform_int_distribution<size_t> pick(0, share - 1);
  static std::atomic<int64_t> seq{1};
  int64_t failed = 0;
  for (auto _ : state) {
    const size_t i = std::min(gWorld->ids.size() - 1, size_t(state.thread_index()) + threads * pick(random));
    // The secret in the device's place, as callers without a body secret send it.
    if (!Call(gWorld->port, "POST", "/online/profiles/" + gWorld->ids[i] + "/" + gWorld->secrets[i],
              body + std::to_string(seq++) + "}"))
      ++failed;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
  state.counters["failed"] = benchmark::Counter(double(failed), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_ProfileUploads)->Threads(8)->UseRealTime()->MinTime(2.0);

// A friends list's reduced profiles: five ids in one POST, one request after another.
void BM_ReducedListOfFive(benchmark::State& state) {
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, gWorld->ids.size() - 1);
  int64_t failed = 0;
  for (auto _ : state) {
    std::string body = "{\"ids\":[";
    for (int i = 0; i < 5; ++i) body += (i ? ",\"" : "\"") + gWorld->ids[pick(random)] + "\"";
    body += "]}";
    if (!Call(gWorld->port, "POST", "/online/reducedprofiles", body)) ++failed;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = benchmark::Counter(double(failed));
}
BENCHMARK(BM_ReducedListOfFive)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A connection to the program's port; -1 when it cannot be made.
int Connect(unsigned port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One GET of "/online/time" on the open connection, its answer read whole; false on any failure.
bool AskTime(int fd, std::string& pending) {
  static const std::string kRequest = "GET /online/time HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: QVA-Qozavia\r\n\r\n";
  if (send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL) != ssize_t(kRequest.size())) return false;
  char buffer[4096];
  for (;;) {
    const size_t end = pending.find("\r\n\r\n");
    const size_t length = pending.find("Content-Length: ");
    if (end != std::string::npos && length != std::string::npos && length < end) {
      const size_t need = end + 4 + size_t(std::atoll(pending.c_str() + length + 16));
      if (pending.size() >= need) {
        const bool ok = pending.compare(0, 12, "HTTP/1.1 200") == 0 &&
                        pending.find("serverTime", end) != std::string::npos;
        pending.erase(0, need);
        return ok;
      }
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, size_t(n));
  }
}

void BM_TimeKeepAlive(benchmark::State& state) {
  const int fd = Connect(gWorld->port);
  std::string pending;
  int64_t failed = fd < 0 ? 1 : 0;
  for (auto _ : state)
    if (fd < 0 || !AskTime(fd, pending)) ++failed;
  if (fd >= 0) close(fd);
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = benchmark::Counter(double(failed), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_TimeKeepAlive)->UseRealTime()->MinTime(2.0);

}  // namespace
