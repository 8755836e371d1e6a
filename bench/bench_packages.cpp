// Reading 1,000 small files and one 64 MiB file from a mounted package against the same files
// from folders, all through the file-system registry. The files are made once, in a temp folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"

using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;

namespace {

constexpr int kSmallFiles = 1000;
constexpr u32 kLargeSize = 64u << 20;

struct TFixture {
  std::string folder;
  std::vector<std::string> packageIds, folderIds;
  CMountHandle mount;
  std::vector<char> buffer = std::vector<char>(1u << 20);

  TFixture() {
    char pattern[] = "/tmp/qoz_bench_pak_XXXXXX";
    folder = std::string(mkdtemp(pattern)) + "/";
    SetBasePath(CPath::Normalize(folder.c_str()));

    std::mt19937 rng(7);
    CPackagerFileSystem* pak = CPackagerFileSystem::Create(CFileId("pkg/game"), CPath(), 0, 1, false, false, false, 1.0f);
    auto add = [&](const std::string& name, const std::string& contents) {
      IOutputStream* out = OpenWrite(CFileId(("native/" + name).c_str()), kOpenWriteCreate);
      out->Write(contents.data(), u32(contents.size()));
      CloseWrite(out);
      pak->WriteFileData(CFileId(name.c_str()), contents.data(), u32(contents.size()), u32(contents.size()), nullptr,
                         true);
      packageIds.push_back("pak/" + name);
      folderIds.push_back("native/" + name);
    };
    // Small resources: a few hundred bytes to a few KiB of text, each one different.
    for (int i = 0; i < kSmallFiles; ++i) {
      std::string text;
      const int lines = 10 + int(rng() % 100);
      for (int l = 0; l < lines; ++l) text += "entry" + std::to_string(rng() % 100000) + " = " + std::to_string(rng()) + "\n";
      add("small/f" + std::to_string(i / 100) + "/r" + std::to_string(i) + ".txt", text);
    }
    // The large file is noise, so the package stores it plain.
    std::string large(kLargeSize, 0);
    for (u32 i = 0; i < kLargeSize; i += 4) {
      const u32 r = rng();
      std::memcpy(&large[i], &r, 4);
    }
    add("large.bin", large);
    delete pak;  // writes the header and the data files

    MountPackage(mount, CPath::Normalize("pak"), CFileId("pkg/game"), "", 0);
  }
  ~TFixture() {
    mount.Release();
    CFileSystem::DestroyInstance();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  u64 Read(const std::string& id) {
    IInputStream* in = OpenRead(CFileId(id.c_str()));
    if (!in) return 0;
    u64 total = 0;
    while (u32 n = in->Read(buffer.data(), u32(buffer.size()))) total += n;
    CloseRead(in);
    return total;
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void SmallFiles(benchmark::State& state, bool package) {
  TFixture& f = Fixture();
  const std::vector<std::string>& ids = package ? f.packageIds : f.folderIds;
  u64 bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSmallFiles; ++i) bytes += f.Read(ids[i]);
  }
  if (bytes == 0) state.SkipWithError("nothing was read");
  state.SetBytesProcessed(int64_t(bytes));
  state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

void LargeFile(benchmark::State& state, bool package) {
  TFixture& f = Fixture();
  const std::string& id = (package ? f.packageIds : f.folderIds).back();
  u64 bytes = 0;
  for (auto _ : state) bytes += f.Read(id);
  if (bytes != u64(state.iterations()) * kLargeSize) state.SkipWithError("short read");
  state.SetBytesProcessed(int64_t(bytes));
}

void BM_SmallFiles_Package(benchmark::State& s) { SmallFiles(s, true); }
void BM_SmallFiles_Folders(benchmark::State& s) { SmallFiles(s, false); }
void BM_LargeFile_Package(benchmark::State& s) { LargeFile(s, true); }
void BM_LargeFile_Folders(benchmark::State& s) { LargeFile(s, false); }

}  // namespace

BENCHMARK(BM_SmallFiles_Package)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFiles_Folders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFile_Package)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFile_Folders)->Unit(benchmark::kMillisecond);

