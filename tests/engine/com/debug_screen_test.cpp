// The screen stream and remote input of remote debugging: the wire forms and their checks, the
// server's grid, phases, compression and statistics against the client's rebuilt frame over real
// loop-back connections, remote input reaching the input queue from subscribers only, the client's
// log lines and the debug server module's statistics line.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "com/debug/CDebugMgr_NetClient.h"
#include "com/debug/CDebugMgr_NetServer.h"
#include "gut/DevTools.h"
#include "qot/bindings/TryTableValue.h"
#include "qot/debug/CDebugService_ClientLog.h"
#include "qot/debug/CDebugService_ClientScreen.h"
#include "qot/debug/CDebugService_RemoteInput.h"
#include "qot/debug/CDebugService_ServerScreen.h"
#include "qot/input/Input.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/tick/Screen.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "DebugNetTest.h"

namespace {
using namespace qoz;
using namespace qoz::qot::dbg;
using qot::HashStringNS;

// A picture of w x h whose every pixel differs from its neighbours and from frame to frame when
// `moving`; RGBA, rows top first, as the engine's source gives it.
struct TPicture {
  u16 width = 0;
  u16 height = 0;
  bool moving = false;
  u32 calls = 0;
  u16 nextWidth = 0;
  u8 Channel(u32 x, u32 y, u32 c) const { return u8(x * 7 + y * 13 + c * 101 + (moving ? calls * 3 : 0)); }
  void Capture(u8*& pixels, TScreenFrameDesc& desc) {
    ++calls;
    const u16 w = nextWidth ? nextWidth : width;
    pixels = static_cast<u8*>(qot::mem::Alloc(u32(w) * height * 4, 0, nullptr));
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < w; ++x)
        for (u32 c = 0; c < 4; ++c) pixels[(y * w + x) * 4 + c] = c == 3 ? 255 : Channel(x, y, c);
    desc.mWidth = w;
    desc.mHeight = height;
    desc.mBytes = u32(w) * height * 4;
    std::snprintf(desc.mFormat, sizeof desc.mFormat, "R8G8B8A8");
  }
  std::vector<u8> Rgb() const {
    std::vector<u8> out;
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < width; ++x)
        for (u32 c = 0; c < 3; ++c) out.push_back(Channel(x, y, c));
    return out;
  }
};

bool Subscribe(CDebugMgr_NetClient& client, const std::vector<std::string>& names) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  res::CEditResRef list = edit.NewCell(res::TYPE_ARRAY);
  for (const std::string& name : names) list.Add(res::StrData(name.c_str()));
  root.AddPairCell(HashStringNS("Services"), list);
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  resource->AddRef();
  const bool ok = res::EditRes::ToRes(edit, *resource);
  if (ok) client.SendResToAll(client.GetMsgDescRes("MsgSuscribe"), *resource, 0);
  resource->ReleaseRef();
  return ok;
}

// Raw "MsgScreen" sizes as a second client hears them.
struct TRawBlocks {
  std::vector<s32> sizes;
  void OnBlock(qotNetConnection&, const u8*, s32 size) { sizes.push_back(size); }
};

// A server streaming a picture to a connected client whose screen service rebuilds it; captures
// happen only when the test asks.
struct TLink {
  CDebugMgr_NetServer server;
  CDebugService_ServerScreen screen;
  CDebugMgr_NetClient client;
  CDebugService_ClientScreen viewer;
  TPicture picture;
  std::vector<u32> results;
  void OnResult(u32 r) { results.push_back(r); }
  ~TLink() {
    viewer.Shutdown();
    client.Shutdown();
    screen.Shutdown();
    server.Shutdown();
  }
};

struct DebugScreenTest : test::DebugNetTest {
  // Grid, subsampling and compression as given; the client subscribed and acknowledged.
  std::unique_ptr<TLink> Start(u16 width, u16 height, u16 blocksX, u16 blocksY, u32 matrix, bool compress) {
    auto link = std::make_unique<TLink>();
    EXPECT_TRUE(link->server.Init(0));
    EXPECT_TRUE(link->screen.Init(&link->server));
    link->screen.SetEnabled(true);
    link->screen.SetNumBlocks(blocksX, blocksY);
    link->screen.SetMatrix(matrix);
    link->screen.SetCompress(compress);
    link->screen.SetMaxMili(1 << 30);
    link->picture.width = width;
    link->picture.height = height;
    link->screen.SetCaptureSource(TScreenCaptureSource(&link->picture, &TPicture::Capture));
    EXPECT_TRUE(link->client.Init());
    EXPECT_TRUE(link->viewer.Init(&link->client));
    link->viewer.SetEnabled(true);
    EXPECT_TRUE(link->client.Connect("127.0.0.1", link->server.GetPort(),
                                     CDebugMgr_NetClient::TResultDelegate(link.get(), &TLink::OnResult)));
    EXPECT_TRUE(Pump([&] { return !link->results.empty(); }, 5000));
    link->viewer.OnConnected();
    EXPECT_TRUE(Subscribe(link->client, {"Screen"}));
    EXPECT_TRUE(Pump([&] { return !link->screen.GetClients().empty() && link->screen.GetClients()[0].mReady; }, 5000));
    // Frame 0 never shows: a block's last frame number starts at 0 on the client.
    link->screen.CaptureAndSend();
    Run(50);
    EXPECT_EQ(link->viewer.GetHighestFrame(), 0u);
    return link;
  }
  // One capture, then pumped until the client holds that frame's last block.
  bool Frame(TLink& link) {
    const u32 frame = link.screen.GetFrameNumber();
    link.screen.CaptureAndSend();
    const u32 last = u32(link.viewer.GetScreenInfo().mBlocksX) * link.viewer.GetScreenInfo().mBlocksY - 1;
    return Pump([&] { return link.viewer.GetBlockFrame(last) == frame && link.viewer.GetHighestFrame() == frame; },
                5000);
  }
  static std::vector<u8> Rebuilt(const TLink& link) {
    const TScreenInfo& info = link.viewer.GetScreenInfo();
    return link.viewer.GetFrame() ? std::vector<u8>(link.viewer.GetFrame(), link.viewer.GetFrame() + info.mFrameBytes)
                                  : std::vector<u8>();
  }
};

TEST(DebugScreenInfo, IsReadOnlyWhenEveryFieldHolds) {
  const auto make = [](u16 w, u16 h, u32 bytes, u16 bx, u16 by, bool terminated) {
    TScreenInfo info;
    info.mWidth = w;
    info.mHeight = h;
    info.mFrameBytes = bytes;
    info.mBlocksX = bx;
    info.mBlocksY = by;
    std::snprintf(info.mFormat, sizeof info.mFormat, "R8G8B8");
    u8 out[kScreenInfoBytes];
    info.Write(out);
    if (!terminated) std::memset(out + 8, 'x', kScreenFormatBytes);
    return std::vector<u8>(out, out + kScreenInfoBytes);
  };
  const struct {
    std::vector<u8> bytes;
    bool ok;
  } cases[] = {
      {make(480, 320, 480 * 320 * 3, 8, 8, true), true},
      {make(1, 1, 3, 1, 1, true), true},
      {make(4096, 4096, 4096u * 4096 * 3, 8, 8, true), true},
      {make(8192, 2730, 8192u * 2730 * 3, 8192, 2730, true), true},
      {make(8193, 1, 8193 * 3, 1, 1, true), false},
      {make(8192, 2731, 8192u * 2731 * 3, 1, 1, true), false},  // over 64 MiB
      {make(0, 320, 0, 1, 1, true), false},
      {make(480, 320, 480 * 320 * 4, 8, 8, true), false},
      {make(480, 320, 480 * 320 * 3, 0, 8, true), false},
      {make(480, 320, 480 * 320 * 3, 481, 8, true), false},
      {make(480, 320, 480 * 320 * 3, 8, 321, true), false},
      {make(480, 320, 480 * 320 * 3, 8, 8, false), false},
  };
  for (const auto& c : cases) {
    TScreenInfo read;
    EXPECT_EQ(TScreenInfo::Read(c.bytes.data(), s32(c.bytes.size()), read), c.ok) << &c - cases;
    std::vector<u8> longer = c.bytes;
    longer.push_back(0);
    EXPECT_FALSE(TScreenInfo::Read(longer.data(), s32(longer.size()), read));
    EXPECT_FALSE(TScreenInfo::Read(c.bytes.data(), s32(c.bytes.size()) - 1, read));
  }
}

// Over M x M frames each pixel of a block is sent exactly once, and only in the phase the decoder
// puts it in.
TEST(DebugScreenPhases, EveryPixelTravelsOnceInMSquaredFrames) {
  for (const u32 step : {2u, 3u}) {
    for (const u32 bw : {1u, 2u, 4u, 5u, 60u}) {
      for (const u32 bh : {1u, 2u, 3u, 40u}) {
        std::vector<int> seen(bw * bh, 0);
        u32 total = 0;
        for (u32 phase = 0; phase < step * step; ++phase) {
          u32 r0 = 0, c0 = 0;
          ASSERT_TRUE(GetScreenPhaseOffset(step, phase, r0, c0));
          u32 count = 0;
          for (u32 r = r0; r < bh; r += step)
            for (u32 c = c0; c < bw; c += step, ++count) ++seen[r * bw + c];
          EXPECT_EQ(GetScreenPhaseBytes(bw, bh, step, phase), count * 3) << step << " " << phase;
          total += count;
        }
        EXPECT_EQ(total, bw * bh);
        for (const int n : seen) EXPECT_EQ(n, 1);
      }
    }
    u32 r0, c0;
    EXPECT_FALSE(GetScreenPhaseOffset(step, step * step, r0, c0));
  }
  // Phase 5 of 3 x 3 starts at row 2: a block of 2 rows has nothing to send.
  EXPECT_EQ(GetScreenPhaseBytes(4, 2, 3, 5), 0u);
  // Phase 1 of 3 x 3 on a block 4 wide: column 2 of rows 2, 5, 8.
  EXPECT_EQ(GetScreenPhaseBytes(4, 9, 3, 1), 3u * 3);
  EXPECT_EQ(GetScreenPhaseBytes(60, 40, 1, 0), 7200u);
}

// The client rebuilds the server's frame exactly, for each subsampling and with or without
// compression; 480 x 320 on 8 x 8 gives 60 x 40 blocks of 7,200 bytes; "NumBlocksX" 7 (not a
// divisor of 480) gives one column, 0 one row.
TEST_F(DebugScreenTest, TheClientRebuildsTheFrameForEveryPatternAndGrid) {
  const struct {
    u16 blocksX, blocksY;
    u32 matrix;
    bool compress;
    u16 expectX, expectY;
    u32 blockBytes;
  } cases[] = {
      {8, 8, 0, false, 8, 8, 7200}, {8, 8, 2, true, 8, 8, 7200},           {8, 8, 3, false, 8, 8, 7200},
      {7, 8, 3, true, 1, 8, 480 * 40 * 3}, {8, 0, 1, true, 8, 1, 60 * 320 * 3},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.blocksX << "x" << t.blocksY << " M" << t.matrix << " z" << t.compress);
    auto link = Start(480, 320, t.blocksX, t.blocksY, t.matrix, t.compress);
    ASSERT_FALSE(link->screen.GetClients().empty());
    EXPECT_EQ(link->screen.GetScreenInfo().mBlocksX, t.expectX);
    EXPECT_EQ(link->screen.GetScreenInfo().mBlocksY, t.expectY);
    EXPECT_EQ(link->screen.GetBlockBytes(), t.blockBytes);
    EXPECT_EQ(link->viewer.GetScreenInfo().mFrameBytes, 480u * 320 * 3);
    const u32 frames = t.matrix == 2 ? 4 : (t.matrix == 3 ? 9 : 1);
    for (u32 i = 0; i < frames; ++i) ASSERT_TRUE(Frame(*link)) << i;
    EXPECT_TRUE(Rebuilt(*link) == link->picture.Rgb());
    // Frame 0 and M x M more: one phase past the start.
    EXPECT_EQ(link->screen.GetPhase(), frames > 1 ? 1 : 0);
  }
}

// Blocks go to acknowledged clients only: a client that never answers "MsgScreenInfo" gets nothing
// and, alone, causes no capture; a second subscription of one client doubles its blocks. A phase
// with no pixels sends the header alone; a capture of another size sends nothing but counts.
TEST_F(DebugScreenTest, BlocksReachReadyClientsOnlyAndTheStatisticsCountThem) {
  auto link = Start(32, 16, 8, 8, 3, false);
  ASSERT_FALSE(link->screen.GetClients().empty());
  CDebugMgr_NetClient silent;
  std::vector<u32> results;
  struct TSide {
    std::vector<u32>* results;
    TRawBlocks blocks;
    u32 infos = 0;
    void OnResult(u32 r) { results->push_back(r); }
    void OnInfo(qotNetConnection&, const u8*, s32) { ++infos; }
  } side{&results, {}, 0};
  ASSERT_TRUE(silent.Init());
  ASSERT_TRUE(silent.Connect("127.0.0.1", link->server.GetPort(), CDebugMgr_NetClient::TResultDelegate(&side, &TSide::OnResult)));
  silent.RegisterRawHandler("MsgScreen", TRawHandler(&side.blocks, &TRawBlocks::OnBlock), nullptr);
  silent.RegisterRawHandler("MsgScreenInfo", TRawHandler(&side, &TSide::OnInfo), nullptr);
  ASSERT_TRUE(Pump([&] { return !results.empty(); }, 5000));
  ASSERT_TRUE(Subscribe(silent, {"Screen", "Screen"}));
  ASSERT_TRUE(Pump([&] { return side.infos == 2; }, 5000));
  ASSERT_EQ(link->screen.GetClients().size(), 3u);

  // 32 x 16 on 8 x 8: blocks of 4 x 2; M = 3 phases 0..8, of which 5..8 on rows 1 or 2 and
  // columns up to 2 hold: phase 5 (row 2) nothing.
  link->screen.EndStatisticsPeriod();
  std::vector<s32> bytes(9, -1);
  for (u32 i = 0; i < 9; ++i) {
    const u8 phase = link->screen.GetPhase();
    const s32 before = link->screen.GetCurrentBytes();
    ASSERT_TRUE(Frame(*link));
    bytes[phase] = link->screen.GetCurrentBytes() - before;
  }
  EXPECT_EQ(bytes[5], 64 * 16);
  EXPECT_EQ(bytes[0], 64 * (16 + 2 * 3));
  EXPECT_EQ(bytes[1], 64 * (16 + 0));
  EXPECT_TRUE(Rebuilt(*link) == link->picture.Rgb());
  Run(100);
  EXPECT_TRUE(side.blocks.sizes.empty());

  // Now ready twice over: every block twice.
  silent.SendRawToAll(silent.GetMsgDesc("MsgScreenInfoRecieved", nullptr), nullptr, 0, 0);
  ASSERT_TRUE(Pump([&] { return link->screen.GetClients()[1].mReady; }, 5000));
  ASSERT_TRUE(Frame(*link));
  ASSERT_TRUE(Pump([&] { return side.blocks.sizes.size() >= 128; }, 5000));
  EXPECT_EQ(side.blocks.sizes.size(), 128u);

  // Another size: skipped, counted.
  link->screen.EndStatisticsPeriod();
  link->picture.nextWidth = 24;
  const u32 frame = link->screen.GetFrameNumber();
  link->screen.CaptureAndSend();
  EXPECT_EQ(link->screen.GetFrameNumber(), frame);
  EXPECT_EQ(link->screen.GetCurrentFrames(), 1);
  EXPECT_EQ(link->screen.GetCurrentBytes(), 0);
  link->screen.EndStatisticsPeriod();
  EXPECT_EQ(link->screen.GetLastFrames(), 1);
  EXPECT_EQ(link->screen.GetCurrentFrames(), 0);

  // The client gone, its entries go with it; nobody ready: no capture at all.
  silent.Disconnect();
  ASSERT_TRUE(Pump([&] { return link->screen.GetClients().size() == 1; }, 5000));
  link->viewer.Shutdown();
  link->client.Disconnect();
  ASSERT_TRUE(Pump([&] { return link->screen.GetClients().empty(); }, 5000));
  const u32 calls = link->picture.calls;
  link->screen.CaptureAndSend();
  EXPECT_EQ(link->picture.calls, calls);
  silent.Shutdown();
}

// A send that closes its connection (and so removes that client's entries mid-pass) leaves the
// clients after it served: the next client still gets the block, the closed one nothing more.
TEST_F(DebugScreenTest, AClientClosedDuringASendLeavesTheOthersServed) {
  struct TClosingServer : CDebugMgr_NetServer {
    CDebugService_ServerScreen* screen = nullptr;
    qotNetConnection victim;
    u32 closes = 0;
    void SendRaw(const qotNetMsgDesc& desc, const void* data, s32 size, const qotNetConnection& connection,
                 u32 flags) override {
      if (victim.IsValid() && connection == victim) {
        ++closes;
        screen->RemoveSubscriber(connection);
        return;
      }
      CDebugMgr_NetServer::SendRaw(desc, data, size, connection, flags);
    }
  };
  TClosingServer server;
  CDebugService_ServerScreen screen;
  server.screen = &screen;
  ASSERT_TRUE(server.Init(0));
  ASSERT_TRUE(screen.Init(&server));
  screen.SetEnabled(true);
  screen.SetNumBlocks(2, 2);
  screen.SetMaxMili(1 << 30);
  TPicture picture;
  picture.width = 8;
  picture.height = 4;
  screen.SetCaptureSource(TScreenCaptureSource(&picture, &TPicture::Capture));
  // The first client to subscribe (and acknowledge) is the one whose connection closes.
  std::vector<u32> results;
  struct TSide {
    std::vector<u32>* results;
    void OnResult(u32 r) { results->push_back(r); }
  } side{&results};
  CDebugMgr_NetClient first;
  ASSERT_TRUE(first.Init());
  ASSERT_TRUE(first.Connect("127.0.0.1", server.GetPort(), CDebugMgr_NetClient::TResultDelegate(&side, &TSide::OnResult)));
  ASSERT_TRUE(Pump([&] { return !results.empty(); }, 5000));
  ASSERT_TRUE(Subscribe(first, {"Screen"}));
  ASSERT_TRUE(Pump([&] { return screen.GetClients().size() == 1; }, 5000));
  first.SendRawToAll(first.GetMsgDesc("MsgScreenInfoRecieved", nullptr), nullptr, 0, 0);
  ASSERT_TRUE(Pump([&] { return screen.GetClients()[0].mReady; }, 5000));
  CDebugMgr_NetClient client;
  CDebugService_ClientScreen viewer;
  std::vector<u32> clientResults;
  TSide clientSide{&clientResults};
  ASSERT_TRUE(client.Init());
  ASSERT_TRUE(viewer.Init(&client));
  viewer.SetEnabled(true);
  ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), CDebugMgr_NetClient::TResultDelegate(&clientSide, &TSide::OnResult)));
  ASSERT_TRUE(Pump([&] { return !clientResults.empty(); }, 5000));
  viewer.OnConnected();
  ASSERT_TRUE(Subscribe(client, {"Screen"}));
  ASSERT_TRUE(Pump([&] { return screen.GetClients().size() == 2 && screen.GetClients()[1].mReady; }, 5000));

  screen.CaptureAndSend();  // frame 0, never shown
  server.victim = screen.GetClients()[0].mConnection;
  screen.CaptureAndSend();
  EXPECT_EQ(server.closes, 1u);
  ASSERT_EQ(screen.GetClients().size(), 1u);
  EXPECT_TRUE(Pump([&] {
    for (u32 b = 0; b < 4; ++b)
      if (viewer.GetBlockFrame(b) != 1) return false;
    return true;
  }, 5000));
  for (u32 b = 0; b < 4; ++b) EXPECT_EQ(viewer.GetBlockFrame(b), 1u) << b;
  viewer.Shutdown();
  client.Shutdown();
  first.Shutdown();
  screen.Shutdown();
  server.Shutdown();
}

// The client's checks, fed directly: nothing before a description, stale and frame-0 blocks
// dropped but counted, positions, phases, data counts and compressed data checked; a width the

// A source whose frame no receiver would take (a side over 8,192, or over 64 MiB of RGB, where the
// frame's byte count would also wrap a 32-bit word) installs no grid; the largest legitimate one
// does.
TEST_F(DebugScreenTest, AFrameNoReceiverTakesInstallsNoGrid) {
  struct TSize {
    u16 width, height;
    void Capture(u8*& pixels, TScreenFrameDesc& desc) {
      pixels = nullptr;
      desc.mWidth = width;
      desc.mHeight = height;
      desc.mBytes = u32(u64(width) * height * 4);
    }
  };
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  const struct {
    u16 width, height;
    bool installed;
  } cases[] = {{60000, 60000, false}, {8193, 16, false}, {8192, 2731, false}, {8192, 2730, true}};
  for (const auto& c : cases) {
    CDebugService_ServerScreen screen;
    ASSERT_TRUE(screen.Init(&server));
    // One-pixel blocks where the grid divides, so that no test allocates a large block.
    screen.SetNumBlocks(c.width, c.height);
    TSize size{c.width, c.height};
    screen.SetCaptureSource(TScreenCaptureSource(&size, &TSize::Capture));
    EXPECT_EQ(screen.GetScreenInfo().mWidth, c.installed ? c.width : 0) << c.width << "x" << c.height;
    if (c.installed) EXPECT_EQ(screen.GetScreenInfo().mFrameBytes, u32(c.width) * c.height * 3);
    screen.Shutdown();
  }
  server.Shutdown();
}
// grid does not divide leaves the right-most columns zero.
TEST_F(DebugScreenTest, TheClientDropsWhatDoesNotFitItsFrame) {
  CDebugService_ClientScreen viewer;
  CDebugMgr manager;
  ASSERT_TRUE(viewer.Init(&manager));
  qotNetConnection nobody;
  const auto block = [](u32 frame, u16 column, u16 row, u8 flags, u8 phase, const std::vector<u8>& data,
                        u32 dataSize) {
    TScreenBlockHeader header;
    header.mFrame = frame;
    header.mDataSize = dataSize;
    header.mColumn = column;
    header.mRow = row;
    header.mFlags = flags;
    header.mPhase = phase;
    std::vector<u8> out(kScreenBlockHeaderBytes);
    header.Write(out.data());
    out.insert(out.end(), data.begin(), data.end());
    return out;
  };
  // 10 x 4 on 3 x 2 blocks: blocks of 3 x 2, column 9 never written.
  const std::vector<u8> full(3 * 2 * 3, 0xAB);
  std::vector<u8> early = block(1, 0, 0, 0, 0, full, 18);
  viewer.OnScreen(nobody, early.data(), s32(early.size()));
  EXPECT_EQ(viewer.GetFrame(), nullptr);
  TScreenInfo info;
  info.mWidth = 10;
  info.mHeight = 4;
  info.mFrameBytes = 120;
  info.mBlocksX = 3;
  info.mBlocksY = 2;
  u8 bytes[kScreenInfoBytes];
  info.Write(bytes);
  viewer.OnScreenInfo(nobody, bytes, s32(sizeof bytes));
  ASSERT_NE(viewer.GetFrame(), nullptr);

  std::vector<u8> compressed;
  {
    qot::CDynamicMemOutputStream memory;
    qot::CCompressedOutputStream zip(&memory, qot::kCompressionFast, qot::kCompressionZlib);
    zip.Write(full.data(), u32(full.size()));
    zip.Finish();
    compressed.assign(memory.mData, memory.mData + memory.mSize);
  }
  std::vector<u8> truncated(compressed.begin(), compressed.end() - 3);
  const struct {
    std::vector<u8> message;
    bool written;
  } cases[] = {
      {block(0, 0, 0, 0, 0, full, 18), false},                       // frame 0: the array starts at 0
      {block(5, 3, 0, 0, 0, full, 18), false},                       // column outside
      {block(5, 0, 2, 0, 0, full, 18), false},                       // row outside
      {block(5, 0, 0, 0, 0, std::vector<u8>(full.begin(), full.end() - 1), 18), false},
      {block(5, 0, 0, 0, 0, full, 17), false},
      {block(5, 0, 0, 4, 4, std::vector<u8>(3, 1), 3), false},      // phase 4 of 2 x 2
      {block(5, 0, 0, 12, 0, std::vector<u8>(3, 1), 3), false},     // both subsamplings
      {block(5, 0, 0, 1, 0, truncated, 18), false},
      {block(5, 0, 0, 1, 0, compressed, 17), false},
      {block(5, 0, 0, 1, 0, std::vector<u8>(40, 7), 18), false},
      {block(5, 0, 0, 1, 0, compressed, 18), true},
      {block(4, 0, 0, 0, 0, std::vector<u8>(18, 1), 18), false},    // older than 5
      {block(6, 2, 1, 0, 0, full, 18), true},
      {block(7, 1, 1, 8, 5, {}, 0), true},                           // phase 5 of 3 x 3 on 2 rows: empty
  };
  u32 counted = 0;
  for (const auto& c : cases) {
    const u32 before = viewer.GetCurrentBytes();
    const bool changedBefore = viewer.IsFrameChanged();
    viewer.OnScreen(nobody, c.message.data(), s32(c.message.size()));
    const bool stale = &c - cases == 0 || &c - cases == 11;
    if (c.written || stale) counted += u32(c.message.size());
    EXPECT_EQ(viewer.GetCurrentBytes() - before, c.written || stale ? c.message.size() : 0u) << &c - cases;
    EXPECT_EQ(viewer.IsFrameChanged(), changedBefore || c.written) << &c - cases;
  }
  EXPECT_EQ(viewer.GetCurrentBytes(), counted);
  EXPECT_EQ(viewer.GetBlockFrame(0), 5u);
  EXPECT_EQ(viewer.GetBlockFrame(5), 6u);
  const u8* frame = viewer.GetFrame();
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 10; ++x) {
      const bool inBlock0 = x < 3 && y < 2;
      const bool inBlock5 = x >= 6 && x < 9 && y >= 2;
      EXPECT_EQ(frame[(y * 10 + x) * 3], inBlock0 || inBlock5 ? 0xAB : 0) << x << "," << y;
    }
  // Handed on once however many blocks came; the statistics take the highest frame.
  struct TSeen {
    int calls = 0;
    u16 width = 0;
    void On(const TMyTextureInfoScreenClientModule& f) {
      ++calls;
      width = f.mWidth;
    }
  } seen;
  viewer.SetFrameHandler(CDebugService_ClientScreen::TFrameHandler(&seen, &TSeen::On));
  viewer.Update();
  viewer.Update();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.width, 10);
  viewer.EndStatisticsPeriod();
  EXPECT_EQ(viewer.GetFramesLastSecond(), 7);
  EXPECT_EQ(viewer.GetBytesLastSecond(), counted);
  viewer.Shutdown();
}

// The accelerometer travels on its first reading and then only for a change above 0.05 on an axis.
TEST(DebugRemoteInputClient, TheAccelerometerIsSentOnItsFirstReadingAndAboveTheStep) {
  qot::CHStrMgr::Init();
  CDebugMgr manager;
  CDebugService_ClientRemoteInput input;
  ASSERT_TRUE(input.Init(&manager));
  qot::input::TInputEventAccelerometer reading;
  reading.mKind = qot::input::EInputEventKind_Accelerometer;
  EXPECT_EQ(input.SendAccelerometer(reading), 1);
  EXPECT_EQ(input.SendAccelerometer(reading), 0);
  reading.mY = 0.04f;
  EXPECT_EQ(input.SendAccelerometer(reading), 0);
  reading.mY = 0.06f;
  EXPECT_EQ(input.SendAccelerometer(reading), 1);
  reading.mZ = -0.051f;
  EXPECT_EQ(input.SendAccelerometer(reading), 1);
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  EXPECT_EQ(input.SendAccelerometer(key), 0);
  EXPECT_EQ(input.SendKey(key), 1);
  EXPECT_EQ(input.SendKey(reading), 0);
  input.Shutdown();
  qot::CHStrMgr::Shutdown();
}

TEST(DebugRemoteInputWire, OnlyExactRecordsOfTheirKindAreRead) {
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mTime = 0x123456789ull;
  key.mAction = qot::input::EButtonAction_Pressed;
  key.mKey = 39;
  key.mModifiers = 1;
  u8 keyBytes[kRemoteKeyBytes];
  WriteRemoteKey(key, keyBytes);
  EXPECT_EQ(keyBytes[16], 39);
  EXPECT_EQ(keyBytes[4], 0x89);
  qot::input::TInputEventAccelerometer reading;
  reading.mKind = qot::input::EInputEventKind_Accelerometer;
  reading.mX = 0.5f;
  u8 accBytes[kRemoteAccelerometerBytes];
  WriteRemoteAccelerometer(reading, accBytes);
  std::vector<u8> nan(accBytes, accBytes + sizeof accBytes);
  const float bad = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(nan.data() + 16, &bad, 4);
  std::vector<u8> touchKind(keyBytes, keyBytes + sizeof keyBytes);
  touchKind[0] = 2;
  const struct {
    std::vector<u8> bytes;
    s32 kind;
  } cases[] = {
      {std::vector<u8>(keyBytes, keyBytes + 28), 1},
      {std::vector<u8>(keyBytes, keyBytes + 27), 0},
      {std::vector<u8>(accBytes, accBytes + 24), 3},
      {std::vector<u8>(keyBytes, keyBytes + 24), 0},  // kind 1 in 24 bytes
      {touchKind, 0},
      {nan, 0},
      {{}, 0},
  };
  for (const auto& c : cases) {
    qot::input::TInputEventButton k;
    qot::input::TInputEventAccelerometer a;
    EXPECT_EQ(ReadRemoteInput(c.bytes.data(), s32(c.bytes.size()), k, a), c.kind) << &c - cases;
  }
  qot::input::TInputEventButton read;
  qot::input::TInputEventAccelerometer unused;
  ASSERT_EQ(ReadRemoteInput(keyBytes, 28, read, unused), 1);
  EXPECT_EQ(read.mKind, 1);
  EXPECT_EQ(read.mTime, key.mTime);
  EXPECT_EQ(read.mKey, 39);
  EXPECT_EQ(read.mModifiers, 1u);

  qot::input::TInputEventTouch touch;
  touch.mKind = qot::input::EInputEventKind_Touch;
  touch.mPhase = qot::input::ETouchPhase_Began;
  const struct {
    float u, v;
    s32 size;
    s32 kind;
    bool ok;
    float expectU, expectV;
  } mice[] = {
      {0.25f, 0.5f, 52, 2, true, 0.25f, 0.5f},
      {1.5f, -2.0f, 52, 2, true, 1.0f, 0.0f},
      {bad, 0.5f, 52, 2, false, 0, 0},
      {0.5f, std::numeric_limits<float>::infinity(), 52, 2, false, 0, 0},
      {0.5f, 0.5f, 51, 2, false, 0, 0},
      {0.5f, 0.5f, 52, 1, false, 0, 0},
  };
  for (const auto& m : mice) {
    u8 bytes[kRemoteMouseBytes];
    WriteRemoteMouse(touch, m.u, m.v, bytes);
    bytes[0] = u8(m.kind);
    qot::input::TInputEventTouch out;
    float u = -1, v = -1;
    EXPECT_EQ(ReadRemoteMouse(bytes, m.size, out, u, v), m.ok) << &m - mice;
    if (!m.ok) continue;
    EXPECT_EQ(u, m.expectU);
    EXPECT_EQ(v, m.expectV);
    EXPECT_EQ(out.mPhase, qot::input::ETouchPhase_Began);
    EXPECT_NE(out.mTouchId, nullptr);
  }
}

TEST(DebugRemoteInputWire, AMouseAtHalfTheDesignScreenIsHalfTheSurface) {
  qot::ResetScreenParameters();
  qot::SetVirtualScreenSize(1024, 768);
  qot::SetScreenSize(2048, 1536);
  s32 x = 0, y = 0;
  CDebugService_ServerRemoteInput::DesignFractionToSurface(0.5f, 0.5f, x, y);
  EXPECT_EQ(x, 1024);
  EXPECT_EQ(y, 768);
  CDebugService_ServerRemoteInput::DesignFractionToSurface(1.0f, 0.0f, x, y);
  EXPECT_EQ(x, 2048);
  EXPECT_EQ(y, 0);
  qot::ResetScreenParameters();
}

// What a client sends reaches the engine's input queue once it subscribed, not before.
TEST_F(DebugScreenTest, RemoteInputReachesTheQueueFromSubscribersOnly) {
  struct TQueue {
    std::vector<qot::input::TMyEventHolder> events;
    void On(const qot::input::TInputEvent& e) { events.emplace_back(e); }
  } queue;
  qot::input::AddListener(qot::input::TInputListener(&queue, &TQueue::On));
  qot::ResetScreenParameters();
  qot::SetVirtualScreenSize(1024, 768);
  qot::SetScreenSize(1024, 768);
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  CDebugService_ServerRemoteInput target;
  ASSERT_TRUE(target.Init(&server));
  target.SetEnabled(true);
  CDebugMgr_NetClient client;
  ASSERT_TRUE(client.Init());
  CDebugService_ClientRemoteInput source;
  ASSERT_TRUE(source.Init(&client));
  std::vector<u32> results;
  struct TR {
    std::vector<u32>* r;
    void On(u32 v) { r->push_back(v); }
  } result{&results};
  ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), CDebugMgr_NetClient::TResultDelegate(&result, &TR::On)));
  ASSERT_TRUE(Pump([&] { return !results.empty(); }, 5000));
  source.OnConnected();
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mAction = qot::input::EButtonAction_Pressed;
  key.mKey = 16;
  EXPECT_EQ(source.SendKey(key), 1);
  Run(150);
  qot::input::UpdateInput(1);
  EXPECT_TRUE(queue.events.empty());

  ASSERT_TRUE(Subscribe(client, {"RemoteInput"}));
  ASSERT_TRUE(Pump([&] { return target.GetSubscribers().size() == 1; }, 5000));
  EXPECT_EQ(source.SendKey(key), 1);
  qot::input::TInputEventTouch touch;
  touch.mKind = qot::input::EInputEventKind_Touch;
  touch.mPhase = qot::input::ETouchPhase_Began;
  touch.mX = 256;
  touch.mY = 192;
  EXPECT_EQ(source.SendMouse(touch), 1);
  ASSERT_TRUE(Pump([&] {
    qot::input::UpdateInput(2);
    return queue.events.size() >= 2;
  }, 5000));
  ASSERT_EQ(queue.events.size(), 2u);
  EXPECT_EQ(queue.events[0].Get().mKind, qot::input::EInputEventKind_Button);
  EXPECT_EQ(static_cast<const qot::input::TInputEventButton&>(queue.events[0].Get()).mKey, 16);
  ASSERT_EQ(queue.events[1].Get().mKind, qot::input::EInputEventKind_Touch);
  // The queue hands touches on in design coordinates: the same here.
  const auto& moved = static_cast<const qot::input::TInputEventTouch&>(queue.events[1].Get());
  EXPECT_EQ(moved.mX, 256);
  EXPECT_EQ(moved.mY, 192);
  source.Shutdown();
  client.Shutdown();
  target.Shutdown();
  server.Shutdown();
  qot::input::ShutdownInput();
  qot::ResetScreenParameters();
}

TEST(DebugClientLog, TheMessageIsReadWithinTheRecord) {
  const auto record = [](u32 offset, const std::string& area) {
    std::vector<u8> out(CDebugService_ClientLog::kHeaderBytes, 0);
    for (u32 i = 0; i < 4; ++i) out[12 + i] = u8(offset >> (8 * i));
    out.insert(out.end(), area.begin(), area.end());
    return out;
  };
  const struct {
    std::vector<u8> bytes;
    const char* message;
  } cases[] = {
      {record(0, std::string("hello\0lib\0", 10)), "hello"},
      {record(6, std::string("hello\0lib\0", 10)), "lib"},
      {record(0, "unterminated"), nullptr},
      {record(10, std::string("hello\0lib\0", 10)), nullptr},
      {record(0xFFFFFFF0u, std::string("hello\0", 6)), nullptr},
      {std::vector<u8>(47, 0), nullptr},
  };
  for (const auto& c : cases) {
    const char* read = CDebugService_ClientLog::ReadMessage(c.bytes.data(), s32(c.bytes.size()));
    if (!c.message)
      EXPECT_EQ(read, nullptr) << &c - cases;
    else
      EXPECT_STREQ(read, c.message);
  }
  qot::CHStrMgr::Init();
  auto log = std::make_unique<CDebugService_ClientLog>();
  CDebugMgr manager;
  ASSERT_TRUE(log->Init(&manager));
  qotNetConnection nobody;
  log->OnLogLine(nobody, cases[0].bytes.data(), s32(cases[0].bytes.size()));
  log->OnLogLine(nobody, cases[2].bytes.data(), s32(cases[2].bytes.size()));
  EXPECT_STREQ(log->GetLastLine(), "*** hello");
  EXPECT_EQ(log->GetLineCount(), 1u);
  log.reset();
  qot::CHStrMgr::Shutdown();
}

TEST(DebugServerModule, TheSendLineSaysFramesMegabitsAndTheShareSent) {
  const struct {
    s32 frames, bytes;
    u32 frameBytes;
    const char* line;
  } cases[] = {
      {30, 2097152, 480 * 320 * 3, "Send    Fps 30 16.00 Mbits %15.17"},
      {12, 0, 7200, "Send    Fps 12  0.00 Mbits % 0.00"},
      {0, 1048576, 7200, "Send    Fps 0  8.00 Mbits % 0.00"},
      {5, 100, 0, "Send    Fps 5  0.00 Mbits % 0.00"},
  };
  for (const auto& c : cases) {
    char line[256];
    ASSERT_TRUE(CDebugServerModule::FormatSendStats(line, sizeof line, c.frames, c.bytes, c.frameBytes));
    EXPECT_STREQ(line, c.line);
  }
  char line[256] = "x";
  EXPECT_FALSE(CDebugServerModule::FormatSendStats(line, sizeof line, 0, 0, 7200));
}

// The four settings a tool edits, as plain values or bound properties; "MaxMili" restarts the timer.
TEST(DebugScreenProperties, FillAndApplyTheFourSettings) {
  qot::CHStrMgr::Init();
  ASSERT_TRUE(CreatePropHolder());
  {
    CDebugMgr manager;
    CDebugService_ServerScreen screen;
    ASSERT_TRUE(screen.Init(&manager));
    CPropTable table;
    table.CreateBody();
    ASSERT_TRUE(screen.FillProperties(table));
    bool traza = true;
    unsigned int matrix = 9;
    int mili = 0;
    EXPECT_TRUE(TryGetTableValue<bool>(table, HashStringNS("DrawTraza"), traza));
    EXPECT_FALSE(traza);
    EXPECT_TRUE(TryGetTableValue<unsigned int>(table, HashStringNS("MatrixBloques"), matrix));
    EXPECT_EQ(matrix, 0u);
    EXPECT_TRUE(TryGetTableValue<int>(table, HashStringNS("MaxMili"), mili));
    EXPECT_EQ(mili, 30);
    EXPECT_TRUE(TrySetTableValue<unsigned int>(table, HashStringNS("MatrixBloques"), 2u));
    EXPECT_TRUE(TrySetTableValue<int>(table, HashStringNS("MaxMili"), 100));
    EXPECT_TRUE(TrySetTableValue<bool>(table, HashStringNS("DrawTraza"), true));
    ASSERT_TRUE(screen.ApplyProperties(table));
    EXPECT_EQ(screen.GetMatrix(), 2u);
    EXPECT_EQ(screen.GetMaxMili(), 100);
    EXPECT_TRUE(screen.GetDrawTraza());
    EXPECT_FALSE(screen.GetCompress());
    screen.Shutdown();
  }
  qot::CHStrMgr::Shutdown();
}

// The peer of the program test (tests/program/screen_stream_program.py): against a running game
// whose "Screen" (2 x 2, compressed) and "RemoteInput" services are enabled, it rebuilds the frame,
// checks the title stands still but for the area QOZ_MOVING_AREA names ("x0,y0,x1,y1", fractions of
// the frame: the blinking press-a-key label), watches that area change, asks for the game's own
// screenshot with the developer key 39 and compares it with the rebuilt frame outside that area, then
// presses Enter.
TEST_F(DebugScreenTest, DISABLED_ProgramPeer) {
  const char* port = std::getenv("QOZ_DEBUG_SERVER_PORT");
  const char* shot = std::getenv("QOZ_SCREENSHOT");
  ASSERT_TRUE(port && shot);
  double area[4] = {0.0, 0.0, 0.0, 0.0};
  if (const char* moving = std::getenv("QOZ_MOVING_AREA"))
    ASSERT_EQ(std::sscanf(moving, "%lf,%lf,%lf,%lf", &area[0], &area[1], &area[2], &area[3]), 4) << moving;
  std::remove(shot);
  TLink link;
  ASSERT_TRUE(link.client.Init());
  ASSERT_TRUE(link.viewer.Init(&link.client));
  CDebugService_ClientRemoteInput input;
  ASSERT_TRUE(input.Init(&link.client));
  ASSERT_TRUE(link.client.Connect("127.0.0.1", u16(std::atoi(port)), CDebugMgr_NetClient::TResultDelegate(&link, &TLink::OnResult)));
  ASSERT_TRUE(Pump([&] { return !link.results.empty(); }, 10000));
  ASSERT_EQ(link.results[0], u32(CDebugMgr_NetClient::eConnected));
  // As the client module does once the server accepts: enabled, then told of the connection.
  link.viewer.SetEnabled(true);
  input.SetEnabled(true);
  link.viewer.OnConnected();
  input.OnConnected();
  ASSERT_TRUE(Subscribe(link.client, {"Screen", "RemoteInput"}));
  ASSERT_TRUE(Pump([&] { return link.viewer.GetFrame() != nullptr; }, 10000));
  const TScreenInfo& info = link.viewer.GetScreenInfo();
  std::printf("screen %ux%u, %ux%u blocks\n", info.mWidth, info.mHeight, info.mBlocksX, info.mBlocksY);
  const u32 blocks = u32(info.mBlocksX) * info.mBlocksY;
  // Every block holds a frame at least this new: with 2 x 2, four such frames cover every pixel.
  const auto allFrom = [&](u32 frame) {
    return Pump([&] {
      for (u32 i = 0; i < blocks; ++i)
        if (link.viewer.GetBlockFrame(i) < frame) return false;
      return true;
    }, 20000);
  };
  // The moving area in pixels, the edges rounded outwards.
  const u32 ax0 = u32(std::floor(area[0] * info.mWidth)), ay0 = u32(std::floor(area[1] * info.mHeight));
  const u32 ax1 = u32(std::ceil(area[2] * info.mWidth)), ay1 = u32(std::ceil(area[3] * info.mHeight));
  const auto moving = [&](u32 x, u32 y) { return x >= ax0 && x < ax1 && y >= ay0 && y < ay1; };
  // Bytes of two frames (rgb, top row first) that differ inside and outside the moving area.
  const auto changed = [&](const u8* a, const u8* b, size_t& inside, size_t& outside) {
    inside = outside = 0;
    for (u32 y = 0; y < info.mHeight; ++y)
      for (u32 x = 0; x < info.mWidth; ++x)
        for (u32 c = 0; c < 3; ++c) {
          const size_t i = (size_t(y) * info.mWidth + x) * 3 + c;
          if (a[i] != b[i]) ++(moving(x, y) ? inside : outside);
        }
  };
  ASSERT_TRUE(allFrom(4));
  const std::vector<u8> first = Rebuilt(link);
  const u32 later = link.viewer.GetHighestFrame() + 4;
  ASSERT_TRUE(allFrom(later));
  const std::vector<u8> second = Rebuilt(link);
  size_t inside = 0, moved = 0;
  changed(first.data(), second.data(), inside, moved);
  std::printf("title bytes changed outside the moving area between frames 4 and %u: %zu\n", later, moved);
  // The area moves on its own clock: watched for a while, it differs from the first frame at some point.
  size_t blinked = inside;
  const auto changedInside = [&](const u8* now) {
    size_t n = 0;
    for (u32 y = ay0; y < ay1 && y < info.mHeight; ++y)
      for (u32 x = ax0; x < ax1 && x < info.mWidth; ++x)
        for (u32 c = 0; c < 3; ++c) {
          const size_t i = (size_t(y) * info.mWidth + x) * 3 + c;
          n += first[i] != now[i];
        }
    return n;
  };
  // A blink takes under two seconds of the program's clock; twenty of the wall clock leave room for
  // a loaded machine.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  if (ax1 > ax0 && ay1 > ay0)
    Pump([&] {
      if (link.viewer.GetFrame()) blinked = changedInside(link.viewer.GetFrame());
      return blinked > 0 || std::chrono::steady_clock::now() > until;
    }, std::numeric_limits<int>::max());
  std::printf("moving area %u,%u to %u,%u: bytes changed while watched: %zu\n", ax0, ay0, ax1, ay1, blinked);

  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mAction = qot::input::EButtonAction_Pressed;
  key.mKey = 39;
  key.mModifiers = 1;
  // Pressed only: released, 39 is also the engine's own key that lets its main render target go.
  ASSERT_EQ(input.SendKey(key), 1);
  const size_t expected = 18 + size_t(info.mWidth) * info.mHeight * 3;
  std::vector<u8> tga;
  ASSERT_TRUE(Pump([&] {
    std::ifstream in(shot, std::ios::binary);
    tga.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return tga.size() >= expected;
  }, 20000)) << "no screenshot at " << shot;
  ASSERT_TRUE(allFrom(link.viewer.GetHighestFrame() + 4));
  const std::vector<u8> streamed = Rebuilt(link);
  const u32 w = u32(tga[12]) | (u32(tga[13]) << 8);
  const u32 h = u32(tga[14]) | (u32(tga[15]) << 8);
  std::printf("screenshot %ux%u, %u bits\n", w, h, tga[16]);
  ASSERT_EQ(w, info.mWidth);
  ASSERT_EQ(h, info.mHeight);
  ASSERT_EQ(tga[16], 24);
  const bool topFirst = (tga[17] & 0x20) != 0;
  const u8* pixels = tga.data() + 18 + tga[0];
  size_t differing = 0;
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const u8* file = pixels + (size_t(topFirst ? y : h - 1 - y) * w + x) * 3;
      const u8* rebuilt = streamed.data() + (size_t(y) * w + x) * 3;
      if (moving(x, y)) continue;
      differing += file[2] != rebuilt[0] || file[1] != rebuilt[1] || file[0] != rebuilt[2];
    }
  std::printf("pixels differing from the screenshot outside the moving area: %zu of %u\n", differing, w * h);

  key.mKey = 16;
  key.mModifiers = 0;
  key.mAction = qot::input::EButtonAction_Pressed;
  ASSERT_EQ(input.SendKey(key), 1);
  Run(100);
  key.mAction = qot::input::EButtonAction_Released;
  ASSERT_EQ(input.SendKey(key), 1);
  Run(300);
  std::printf("enter sent\n");
  input.Shutdown();
}

}  // namespace
