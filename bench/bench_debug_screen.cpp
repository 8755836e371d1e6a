// The debug screen stream on a 1024 x 768 frame: the server's block pipeline (copy, subsampling,
// zlib level 1) for the 8 x 8 grid, whole blocks compressed (goal >= 33 frames/s on one core, the
// default 30 ms period) and 2 x 2 subsampled compressed (goal >= 100 frames/s); the client's
// decoder rebuilding the frame from the compressed whole blocks (goal >= 100 frames/s). Beside it,
// the debug server writing object tables over a long session (100,000 objects already sent).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "qot/debug/CDebugService_ClientScreen.h"
#include "qot/debug/CDebugService_ServerScreen.h"
#include "qot/debug/CServerRemoteForm.h"
#include "qot/mem/memory.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
using namespace qoz::qot::dbg;

namespace {

constexpr u16 kWidth = 1024;
constexpr u16 kHeight = 768;

// A game-like frame: a sky gradient, a lit floor with soft shading, flat panels, a dithered
// texture band and a few lines of text-like marks; neither noise nor all alike.
std::vector<u8> GameFrame() {
  std::vector<u8> rgba(size_t(kWidth) * kHeight * 4);
  std::mt19937 rng(7);
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      u8* p = &rgba[(size_t(y) * kWidth + x) * 4];
      if (y < 300) {
        p[0] = u8(60 + y / 6);
        p[1] = u8(100 + y / 5);
        p[2] = u8(180 + y / 8);
      } else {
        const float shade = 0.6f + 0.4f * std::sin(float(x) * 0.01f) * std::cos(float(y) * 0.013f);
        p[0] = u8(90 * shade);
        p[1] = u8(110 * shade);
        p[2] = u8(80 * shade);
      }
      if (y >= 420 && y < 520) {
        const u32 noise = rng() % 24;
        p[0] = u8(p[0] + noise);
        p[1] = u8(p[1] + noise);
      }
      if (x > 300 && x < 720 && y > 120 && y < 200) p[0] = p[1] = p[2] = 30;
      if (x > 310 && x < 710 && y > 130 && y < 190 && ((x / 3 + y / 4) % 5 == 0)) p[0] = p[1] = p[2] = 240;
      p[3] = 255;
    }
  return rgba;
}

struct TSource {
  std::vector<u8> frame = GameFrame();
  void Capture(u8*& pixels, TScreenFrameDesc& desc) {
    pixels = static_cast<u8*>(qot::mem::Alloc(u32(frame.size()), 0, nullptr));
    std::copy(frame.begin(), frame.end(), pixels);
    desc.mWidth = kWidth;
    desc.mHeight = kHeight;
    desc.mBytes = u32(frame.size());
  }
};

struct TServer {
  CDebugMgr manager;
  CDebugService_ServerScreen screen;
  TSource source;
  TServer(u32 matrix) {
    screen.Init(&manager);
    screen.SetCompress(true);
    screen.SetMatrix(matrix);
    screen.SetCaptureSource(TScreenCaptureSource(&source, &TSource::Capture));
  }
  // One frame's blocks, each message handed to `sink`.
  template <class F>
  u64 Frame(F&& sink) {
    u64 bytes = 0;
    const TScreenInfo& info = screen.GetScreenInfo();
    for (u32 bx = 0; bx < info.mBlocksX; ++bx)
      for (u32 by = 0; by < info.mBlocksY; ++by) {
        const s32 size = screen.BuildBlock(source.frame.data(), bx, by);
        bytes += u64(size);
        sink(screen.GetMessage(), size);
      }
    screen.AdvanceFrame();
    return bytes;
  }
};

void Pipeline(benchmark::State& state, u32 matrix) {
  qot::CHStrMgr::Init();
  {
    TServer server(matrix);
    u64 bytes = 0;
    for (auto _ : state) bytes += server.Frame([](const u8*, s32) {});
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["KiB/frame"] = double(bytes) / 1024.0 / double(state.iterations());
    server.screen.Shutdown();
  }
  qot::CHStrMgr::Shutdown();
}

void BM_ServerBlocks8x8Compressed(benchmark::State& state) { Pipeline(state, 0); }
void BM_ServerBlocks8x8Compressed2x2(benchmark::State& state) { Pipeline(state, 2); }

// The client rebuilding frames of compressed whole blocks, each frame newer than the last.
void BM_ClientDecoder8x8Compressed(benchmark::State& state) {
  qot::CHStrMgr::Init();
  {
    TServer server(0);
    CDebugMgr manager;
    CDebugService_ClientScreen viewer;
    viewer.Init(&manager);
    qotNetConnection nobody;
    u8 info[kScreenInfoBytes];
    server.screen.GetScreenInfo().Write(info);
    viewer.OnScreenInfo(nobody, info, s32(sizeof info));
    // Frames 1..16 prepared once; the decoder is timed alone, fed them with rising numbers.
    std::vector<std::vector<std::vector<u8>>> frames;
    server.screen.AdvanceFrame();
    for (int f = 0; f < 16; ++f) {
      frames.emplace_back();
      server.Frame([&](const u8* m, s32 n) { frames.back().emplace_back(m, m + n); });
    }
    u32 number = 1;
    for (auto _ : state) {
      for (std::vector<u8>& block : frames[(number - 1) % 16]) {
        for (u32 i = 0; i < 4; ++i) block[i] = u8(number >> (8 * i));
        viewer.OnScreen(nobody, block.data(), s32(block.size()));
      }
      ++number;
      viewer.Update();
    }
    if (viewer.GetHighestFrame() != number - 1) state.SkipWithError("blocks were dropped");
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    viewer.Shutdown();
    server.screen.Shutdown();
  }
  qot::CHStrMgr::Shutdown();
}

// One table of 64 new objects and a handler written, then read back, after 100,000 were sent.
void BM_RemoteFormLongSession(benchmark::State& state) {
  struct TThing {
    int value = 0;
    void OnEvent(CPropTable&) {}
  };
  qot::CHStrMgr::Init();
  {
    CServerRemoteForm form;
    std::vector<TThing> things(100000 + 64 * 4096);
    for (u32 i = 0; i < 100000; ++i) form.Remember(qotBindedObj::Make(&things[i]));
    const HashStringNS names[4] = {HashStringNS("A"), HashStringNS("B"), HashStringNS("C"), HashStringNS("OnClick")};
    u32 next = 100000;
    for (auto _ : state) {
      if (next + 64 > things.size()) next = 100000;
      CPropTable table;
      table.CreateBody();
      for (u32 i = 0; i < 64; ++i) table.Add<qotBindedObj>(names[i % 3], qotBindedObj::Make(&things[next++]));
      table.Add<TExposerEventHandler>(names[3], TExposerEventHandler(&things[next - 1], &TThing::OnEvent));
      form.Write(table, HashStringNS("panel"));
      form.Read(table);
      benchmark::DoNotOptimize(table.Size());
    }
    state.counters["tables/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  }
  qot::CHStrMgr::Shutdown();
}

BENCHMARK(BM_ServerBlocks8x8Compressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerBlocks8x8Compressed2x2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientDecoder8x8Compressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteFormLongSession)->Unit(benchmark::kMicrosecond);

}  // namespace
