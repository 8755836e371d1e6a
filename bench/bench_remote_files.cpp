// Remote files: a listing of 10,000 files taken by a remote file system (goal < 100 ms); 1 MiB files
// fetched from a file server over 127.0.0.1 (goal >= 50 MB/s); a file read from the remote file
// system's cache against the same file read from a package directly (goal >= 0.8 of its speed).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CFileSystemServer.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/io/CRemoteFileSystem.h"
#include "qot/io/RemoteFileProtocol.h"
#include "qot/net/Net.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"

using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;

namespace {

constexpr u32 kFileBytes = 1u << 20;

// Game-like content: text and numbers with repeats, neither noise nor all alike.
std::string Content(u32 seed) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(kFileBytes);
  while (s.size() < kFileBytes) s += "vertex " + std::to_string(rng() % 4096) + " " + std::to_string(rng() % 997) + "\n";
  s.resize(kFileBytes);
  return s;
}

struct TWorld {
  qotQueueManager queues;
  std::string folder;
  std::unique_ptr<CFileSystemServer> server;
  std::unique_ptr<CRemoteFileSystem> plain, cached;
  std::unique_ptr<CPackagerFileSystem> package;

  TWorld() {
    CreateQueueManager(queues, 1);
    SetQueueManager(queues);
    NetInit();
    folder = bench::MakeScratchFolder("remote_files");
    SetBasePath(CPath::Normalize(folder.c_str()));
    package.reset(CPackagerFileSystem::Create(CFileId((folder + "direct").c_str()), CPath(), 0, 1, false, false, false,
                                              1.0f));
    for (u32 i = 0; i < 4; ++i) {
      const std::string text = Content(i);
      const std::string name = "served/file" + std::to_string(i) + ".bin";
      IOutputStream* out = OpenWrite(CFileId(name.c_str()), kOpenWriteCreate);
      out->Write(text.data(), u32(text.size()));
      CloseWrite(out);
      package->WriteFileData(CFileId(name.c_str()), text.data(), u32(text.size()), u32(text.size()), nullptr, true);
    }
    server = std::make_unique<CFileSystemServer>();
    server->Start(0);
    plain = std::make_unique<CRemoteFileSystem>("127.0.0.1", server->GetPort(), CFileId(), CRemoteFileSystem::TSettings());
    cached = std::make_unique<CRemoteFileSystem>("127.0.0.1", server->GetPort(),
                                                 CFileId((folder + "remote_cache").c_str()),
                                                 CRemoteFileSystem::TSettings());
  }
};

TWorld& World() {
  static TWorld* world = new TWorld;
  return *world;
}

u64 ReadWhole(IFileSystem& fs, const char* name, std::vector<char>& buffer) {
  IInputStream* in = fs.OpenRead(CFileId(name));
  if (!in) return 0;
  u64 total = 0;
  for (u32 n; (n = in->Read(buffer.data(), u32(buffer.size()))) > 0;) total += n;
  fs.CloseRead(in);
  return total;
}

void BM_ListingOf10000Files(benchmark::State& state) {
  CHStrMgr::Init();
  remote::TListing listing(100);
  std::mt19937 rng(1);
  for (u32 f = 0; f < 100; ++f) {
    listing[f].mPath = "levels/area" + std::to_string(f) + "/";
    for (u32 i = 0; i < 100; ++i) {
      remote::TFileInfo info;
      info.mSize = rng() % 100000;
      for (u32& w : info.mHash.mWords) w = rng();
      info.mDate.SetPacked((u64(rng()) << 32) | rng());
      listing[f].mFiles.push_back({"texture_" + std::to_string(i) + "_" + std::to_string(rng() % 1000) + ".tex", info});
    }
  }
  std::vector<u8> plainBytes, payload;
  remote::EncodeListing(listing, plainBytes);
  remote::Compress(plainBytes.data(), u32(plainBytes.size()), 0, payload);
  std::unique_ptr<CRemoteFileSystem> fs(CRemoteFileSystem::CreateUnconnected({}, CRemoteFileSystem::eIdle));
  for (auto _ : state) {
    if (!fs->TakeListing(payload.data(), u32(payload.size()))) state.SkipWithError("the listing was refused");
    benchmark::DoNotOptimize(fs->GetListedFileCount());
  }
  state.counters["files"] = double(fs->GetListedFileCount());
  state.counters["payload_bytes"] = double(payload.size());
}
BENCHMARK(BM_ListingOf10000Files)->Unit(benchmark::kMillisecond);

void BM_FetchOneMiBOverLoopback(benchmark::State& state) {
  TWorld& world = World();
  std::vector<char> buffer(1u << 16);
  u64 bytes = 0;
  u32 i = 0;
  for (auto _ : state) {
    const std::string name = "served/file" + std::to_string(i++ % 4) + ".bin";
    const u64 n = ReadWhole(*world.plain, name.c_str(), buffer);
    if (n != kFileBytes) state.SkipWithError("a fetch came back short");
    bytes += n;
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_FetchOneMiBOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFromTheRemoteCache(benchmark::State& state) {
  TWorld& world = World();
  std::vector<char> buffer(1u << 16);
  // The first read fills the cache.
  ReadWhole(*world.cached, "served/file0.bin", buffer);
  u64 bytes = 0;
  for (auto _ : state) bytes += ReadWhole(*world.cached, "served/file0.bin", buffer);
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ReadFromTheRemoteCache)->Unit(benchmark::kMillisecond);

void BM_ReadFromAPackage(benchmark::State& state) {
  TWorld& world = World();
  std::vector<char> buffer(1u << 16);
  u64 bytes = 0;
  for (auto _ : state) bytes += ReadWhole(*world.package, "served/file0.bin", buffer);
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ReadFromAPackage)->Unit(benchmark::kMillisecond);

}  // namespace
