// The kit's traffic log at its fullest level (3, the CSV file open, every message, acknowledgement
// and raw datagram a line), written from two threads at once as the kit's network thread and the
// thread that updates the peer do: lines a second over both (at least 200,000 is the goal). The
// file goes to a temporary folder; the console lines go to /dev/null, flushed after every line as
// any console is, so the figure counts the writes but not a terminal's drawing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/PacketLogger.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;

constexpr u32 kLinesPerThread = 50000;

void WriteLines(PacketLogger& log, u32 thread) {
  std::vector<u8> message(48, 7);
  message[0] = ID_USER_PACKET_GAME_MSG;
  const SystemAddress local("127.0.0.1", 61000), remote("127.0.0.1", u16(62000 + thread));
  InternalPacket packet;
  packet.data = message.data();
  packet.dataBitLength = u32(message.size() * 8);
  packet.reliability = RELIABLE_ORDERED;
  for (u32 k = 0; k < kLinesPerThread; k += 4) {
    packet.messageNumber = k;
    log.OnInternalPacket(packet, k, remote, local, k, true);
    log.OnInternalPacket(packet, k + 1, remote, local, k, false);
    log.OnAck(k, remote, local, k);
    log.OnDirectSocketReceive(message.data(), u32(message.size() * 8), remote, local);
  }
}

void BM_TrafficLogTwoThreads(benchmark::State& state) {
  char folder[] = "/tmp/bench_traffic_XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("QOZ_SAVE_DIR", (std::string(folder) + "/").c_str(), 1);
  std::FILE* console = std::fopen("/dev/null", "w");
  double lines = 0, seconds = 0;
  for (auto _ : state) {
    PacketLogger log;
    log.SetConsole(console);
    log.SetLogLevel(3);
    const auto start = std::chrono::steady_clock::now();
    std::thread network([&] { WriteLines(log, 0); });
    std::thread update([&] { WriteLines(log, 1); });
    network.join();
    update.join();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    lines += 2.0 * kLinesPerThread;
    std::remove(log.GetFileName());
  }
  std::fclose(console);
  unsetenv("QOZ_SAVE_DIR");
  std::system((std::string("rm -rf ") + folder).c_str());
  state.counters["lines_per_second"] = seconds > 0 ? lines / seconds : 0;
  state.counters["goal_lines_per_second"] = 200000;
}
BENCHMARK(BM_TrafficLogTwoThreads)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
