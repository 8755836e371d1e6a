// Reading 1,000 small files and one 64 MiB file from a mounted package against the same files
// from folders, all through the file-system registry. The files are made once, in a temp folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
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
    folder = bench::MakeScratchFolder("pak");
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

// Drops the page cache's copy of every file of the folder (it is written out first), so that the
// next read comes from the disk. Only these files are affected, and no privilege is needed.
void DropCachedPages(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

// The large file from a package whose pages were dropped first: the read comes from the disk.
void BM_LargeFile_PackageCold(benchmark::State& state) {
  TFixture& f = Fixture();
  u64 bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DropCachedPages(f.folder);
    state.ResumeTiming();
    bytes += f.Read(f.packageIds.back());
  }
  if (bytes != u64(state.iterations()) * kLargeSize) state.SkipWithError("short read");
  state.SetBytesProcessed(int64_t(bytes));
}

// Creating a package of n small files (header and data files written out) and mounting it, for
// n from 1,000 to 100,000: per-file costs that stay flat mean both scale linearly. Files sit 100
// to a folder, as a game's content does.
std::string ScaleFileName(u32 i) { return "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt"; }

std::string ScaleContents(u32 i) { return "contents of file " + std::to_string(i) + ": " + std::string(40 + i % 50, 'x'); }

bool CreateScalePackage(const std::string& header, u32 n) {
  CPackagerFileSystem* pak = CPackagerFileSystem::Create(CFileId(header.c_str()), CPath(), 0, 1, false, false, false, 1.0f);
  if (!pak) return false;
  bool ok = true;
  for (u32 i = 0; i < n; ++i) {
    const std::string text = ScaleContents(i);
    ok = pak->WriteFileData(CFileId(ScaleFileName(i).c_str()), text.data(), u32(text.size()), u32(text.size()),
                            nullptr, true) && ok;
  }
  delete pak;  // writes the header and the data files
  return ok;
}

void BM_PackageCreate(benchmark::State& state) {
  const u32 n = u32(state.range(0));
  const std::string folder = bench::MakeScratchFolder("pakscale");
  bool ok = true;
  for (auto _ : state) ok = CreateScalePackage(folder + "scale", n) && ok;
  if (!ok) state.SkipWithError("a file was not stored");
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void BM_PackageMount(benchmark::State& state) {
  const u32 n = u32(state.range(0));
  const std::string folder = bench::MakeScratchFolder("pakmount");
  const std::string header = folder + "scale";
  if (!CreateScalePackage(header, n)) return state.SkipWithError("the package was not made");
  const CFileId probe(("m/" + ScaleFileName(n - 1)).c_str());
  bool ok = true;
  for (auto _ : state) {
    CMountHandle mount;
    ok = MountPackage(mount, CPath::Normalize("m"), CFileId(header.c_str()), "", 0) && ok;
    state.PauseTiming();
    ok = FileExists(probe) && ok;
    mount.Release();
    state.ResumeTiming();
  }
  if (!ok) state.SkipWithError("the package did not mount");
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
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
BENCHMARK(BM_LargeFile_PackageCold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PackageCreate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageMount)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

