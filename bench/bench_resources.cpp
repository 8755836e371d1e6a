// Decoding a large binary resource, against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "qot/hash/hash.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/IOReader.h"
#include "res/IOWriter.h"
#include "res/resLock.h"

namespace {
using namespace qoz;

struct Writer {
  std::vector<u8> b;
  void U32(u32 v) {
    for (int k = 0; k < 4; ++k) b.push_back(u8(v >> (8 * k)));
  }
  void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
  void Id(const char* s) {
    const u32 n = u32(std::strlen(s));
    U32(qot::StringHash(s));
    U32(n);
    b.insert(b.end(), s, s + n + 1);
  }
};

u32 Hdr(u32 type, u32 count) { return type << 27 | count; }

void Context(Writer& w, std::initializer_list<const char*> ids) {
  w.Tag("1BZQ");
  w.Tag("ENON");
  w.Tag("CTX4");
  w.U32(u32(ids.size()));
  w.U32(0);
  w.U32(0);
  w.U32(u32(ids.size()));
  u32 records = 0;
  for (const char* id : ids) {
    w.Id(id);
    records += u32(std::strlen(id)) + 9;
  }
  for (u32 k = 0; k < records % 4; ++k) w.b.push_back(0);
}

// A table of many small records, laid out breadth first as the writer lays documents out: a root
// array of entries {name: string, hp: uint, pos: 3 floats, tags: [id, id]}, about 120 bytes of file
// per entry, three quarters of them cells. The hardest case for the reader: every cell is checked.
std::vector<u8> MakeRecords(u32 entries) {
  Writer w;
  Context(w, {"name", "hp", "pos", "tags", "enemy", "boss"});
  const u32 cells = 1 + entries * 11;
  std::vector<char> strings;
  std::vector<u32> strOffsets;
  for (u32 i = 0; i < entries; ++i) {
    strOffsets.push_back(u32(strings.size()));
    char name[24];
    const int n = std::snprintf(name, sizeof name, "unit_%07u", i);
    strings.insert(strings.end(), name, name + n + 1);
  }
  w.Tag("DAT0");
  w.U32(cells);
  w.U32(entries);
  w.U32(entries);
  w.U32(entries * 12);
  w.U32(u32(strings.size()));
  for (u32 i = 0; i < entries; ++i) w.U32(i * 12);
  for (u32 o : strOffsets) w.U32(o);
  w.U32(Hdr(4, entries));
  w.U32(1);
  const u32 pairs = 1 + entries;
  const u32 tags = pairs + entries * 8;
  for (u32 i = 0; i < entries; ++i) {
    w.U32(Hdr(3, 4));
    w.U32(pairs + i * 8 - (1 + i));
  }
  for (u32 i = 0; i < entries; ++i) {
    const u32 array = pairs + i * 8 + 7;
    // name: "unit_" and 7 digits.
    const u32 cell[16] = {Hdr(6, 0), 0, Hdr(5, 12), i,         Hdr(6, 0), 1, Hdr(0, 0), 100 + i,
                          Hdr(6, 0), 2, Hdr(2, 3),  i,         Hdr(6, 0), 3, Hdr(4, 2), tags + 2 * i - array};
    for (u32 v : cell) w.U32(v);
  }
  for (u32 i = 0; i < entries; ++i) {
    w.U32(Hdr(6, 0));
    w.U32(4);
    w.U32(Hdr(6, 0));
    w.U32(5);
  }
  for (u32 i = 0; i < entries; ++i) {
    const float p[3] = {float(i), 1.0f, -float(i)};
    u32 bits[3];
    std::memcpy(bits, p, 12);
    for (u32 v : bits) w.U32(v);
  }
  w.b.insert(w.b.end(), strings.begin(), strings.end());
  while (w.b.size() % 4) w.b.push_back(0);
  return w.b;
}

// Bulk data: a root dictionary of tracks {name id: float array of samples}, as animations and
// meshes store it.
std::vector<u8> MakeTracks(u32 tracks, u32 samples) {
  Writer w;
  Context(w, {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"});
  w.Tag("DAT0");
  w.U32(1 + 2 * tracks);
  w.U32(tracks);
  w.U32(0);
  w.U32(tracks * samples * 4);
  w.U32(0);
  for (u32 t = 0; t < tracks; ++t) w.U32(t * samples * 4);
  w.U32(Hdr(3, tracks));
  w.U32(1);
  for (u32 t = 0; t < tracks; ++t) {
    w.U32(Hdr(6, 0));
    w.U32(t % 8);
    w.U32(Hdr(2, samples));
    w.U32(t);
  }
  for (u32 k = 0; k < tracks * samples; ++k) {
    const float f = float(k) * 0.5f;
    u32 bits;
    std::memcpy(&bits, &f, 4);
    w.U32(bits);
  }
  return w.b;
}

const std::vector<u8>& File() {
  static const std::vector<u8> file = MakeRecords(100000);
  return file;
}

const std::vector<u8>& Tracks() {
  static const std::vector<u8> file = MakeTracks(384, 8192);
  return file;
}

// The reader takes its bytes from the stream in pieces of this size, so the fair baseline copies
// in the same pieces.
constexpr size_t kPiece = 64u << 10;

void CopyInPieces(u8* target, const std::vector<u8>& file) {
  for (size_t at = 0; at < file.size(); at += kPiece) {
    const size_t n = file.size() - at < kPiece ? file.size() - at : kPiece;
    std::memcpy(target + at, file.data() + at, n);
  }
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<u8>& file = state.range(0) ? Tracks() : File();
  std::vector<u8> target(file.size());
  for (auto _ : state) {
    CopyInPieces(target.data(), file);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(file.size()));
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool LoadOnce(res::IOReader& reader, const std::vector<u8>& file) {
  res::CRes res;
  qot::CMemInputStream in(file.data(), u32(file.size()));
  const bool ok = reader.Load(&in, res);
  benchmark::DoNotOptimize(res.GetBlock());
  return ok;
}

// Decoding the small records and copying their bytes in pieces, alternately in one run so that
// the machine's load weighs on both alike. ratio: decode speed as a share of copy speed.
void BM_DecodeAgainstCopy(benchmark::State& state) {
  const std::vector<u8>& file = File();
  std::vector<u8> target(file.size());
  res::IOReader reader;
  double copy = 0, decode = 0;
  bool ok = true;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    CopyInPieces(target.data(), file);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
    copy += Seconds(t0);
    auto t1 = std::chrono::steady_clock::now();
    ok = LoadOnce(reader, file) && ok;
    decode += Seconds(t1);
  }
  if (!ok) state.SkipWithError("the benchmark file does not load");
  state.counters["copy_ms"] = copy * 1e3 / double(state.iterations());
  state.counters["decode_ms"] = decode * 1e3 / double(state.iterations());
  state.counters["ratio"] = copy / decode;
}
BENCHMARK(BM_DecodeAgainstCopy)->Unit(benchmark::kMillisecond);

// Bulk tracks of about 12.5 MB and 126 MB, loaded alternately: the cost per byte of the large one
// against the small one (per_byte_ratio near 1 means loads scale linearly).
const std::vector<u8>& LargeTracks() {
  static const std::vector<u8> file = MakeTracks(3840, 8192);
  return file;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Each iteration loads the small file 10 times and the large one once, then copies the same two
// sizes into a block already in place: the copies tell how much of the ratio is the machine's
// caches (the small file fits them, the large one does not) rather than the loader. Medians over
// the iterations, as the machine's load moves single figures.
void BM_LoadScale(benchmark::State& state) {
  const std::vector<u8>& small = Tracks();
  const std::vector<u8>& large = LargeTracks();
  res::IOReader reader;
  std::vector<u8> target(large.size());
  std::vector<double> smallMs, largeMs, ratios, copyRatios, largeCopyMs;
  // One load of each first: the cost measured is that of a game loading its data again and again.
  // The first large load finds no block to reuse, so it shows what fresh memory costs.
  bool ok = LoadOnce(reader, small);
  const auto first = std::chrono::steady_clock::now();
  ok = LoadOnce(reader, large) && ok;
  state.counters["first_large_ms"] = Seconds(first) * 1e3;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 10; ++k) ok = LoadOnce(reader, small) && ok;
    const double smallLoad = Seconds(t0) / 10;
    auto t1 = std::chrono::steady_clock::now();
    ok = LoadOnce(reader, large) && ok;
    const double largeLoad = Seconds(t1);
    auto t2 = std::chrono::steady_clock::now();
    for (int k = 0; k < 10; ++k) CopyInPieces(target.data(), small);
    benchmark::ClobberMemory();
    const double smallCopy = Seconds(t2) / 10;
    auto t3 = std::chrono::steady_clock::now();
    CopyInPieces(target.data(), large);
    benchmark::ClobberMemory();
    const double largeCopy = Seconds(t3);
    const double sizes = double(large.size()) / double(small.size());
    smallMs.push_back(smallLoad * 1e3);
    largeMs.push_back(largeLoad * 1e3);
    largeCopyMs.push_back(largeCopy * 1e3);
    ratios.push_back(largeLoad / smallLoad / sizes);
    copyRatios.push_back(largeCopy / smallCopy / sizes);
  }
  if (!ok) state.SkipWithError("a tracks file does not load");
  state.counters["small_ms"] = Median(smallMs);
  state.counters["large_ms"] = Median(largeMs);
  state.counters["per_byte_ratio"] = Median(ratios);
  state.counters["large_copy_ms"] = Median(largeCopyMs);
  state.counters["copy_per_byte_ratio"] = Median(copyRatios);
}
BENCHMARK(BM_LoadScale)->Unit(benchmark::kMillisecond)->Iterations(16);

void BM_DecodeUncompressed(benchmark::State& state) {
  const std::vector<u8>& file = File();
  res::IOReader reader;
  {
    res::CRes check;
    qot::CMemInputStream in(file.data(), u32(file.size()));
    if (!reader.Load(&in, check) || resLock(&check).Item(99999u).DictFind("hp").AsUInt(0) != 100099) {
      state.SkipWithError("the benchmark file does not load");
      return;
    }
  }
  for (auto _ : state) {
    res::CRes res;
    qot::CMemInputStream in(file.data(), u32(file.size()));
    benchmark::DoNotOptimize(reader.Load(&in, res));
    benchmark::DoNotOptimize(res.GetBlock());
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(file.size()));
}
BENCHMARK(BM_DecodeUncompressed);

void BM_DecodeUncompressedTracks(benchmark::State& state) {
  const std::vector<u8>& file = Tracks();
  res::IOReader reader;
  {
    res::CRes check;
    qot::CMemInputStream in(file.data(), u32(file.size()));
    if (!reader.Load(&in, check) || resLock(&check).DictVal(383).GetSize() != 8192) {
      state.SkipWithError("the benchmark file does not load");
      return;
    }
  }
  for (auto _ : state) {
    res::CRes res;
    qot::CMemInputStream in(file.data(), u32(file.size()));
    benchmark::DoNotOptimize(reader.Load(&in, res));
    benchmark::DoNotOptimize(res.GetBlock());
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(file.size()));
}
BENCHMARK(BM_DecodeUncompressedTracks);

void BM_DecodeCompressed(benchmark::State& state) {
  const res::ECompressionType type = state.range(0) ? res::ECompressionType::LZV4 : res::ECompressionType::ZLIB;
  res::CRes source;
  res::IOReader reader;
  qot::CMemInputStream in(File().data(), u32(File().size()));
  reader.Load(&in, source);
  qot::CDynamicMemOutputStream out;
  res::IOWriter writer;
  if (!writer.Save(&out, source, type, qot::kCompressionNormal)) {
    state.SkipWithError("the benchmark file does not save");
    return;
  }
  for (auto _ : state) {
    res::CRes res;
    qot::CMemInputStream packed(out.mData, out.mSize);
    benchmark::DoNotOptimize(reader.Load(&packed, res));
  }
  // Measured against the uncompressed size, the amount of resource delivered.
  state.SetBytesProcessed(s64(state.iterations()) * s64(File().size()));
  state.SetLabel(type == res::ECompressionType::LZV4 ? "lz4" : "zlib");
}
BENCHMARK(BM_DecodeCompressed)->Arg(0)->Arg(1);

}  // namespace

