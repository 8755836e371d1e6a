// Compressed streams against zlib's and LZ4's own one-shot calls on the same 16 MiB, and the
// engine's digests against OpenSSL's MD5 and zlib's crc32.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include <lz4.h>
#include <lz4hc.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "qot/hash/hash.h"
#include "qot/hash/md5.h"
#include "qot/hash/murmur3.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

constexpr u32 kSize = 16u << 20;

// Game-data-like content: words with numbers and some noise, compressing about 3:1.
const std::vector<u8>& Data() {
  static const std::vector<u8> data = [] {
    std::vector<u8> d(kSize);
    std::mt19937 rng(42);
    const char* words[] = {"\"Position\": ", "\"Rotation\": ", "quill", "brawler", "arena", "[", "]", ", ", "\n  "};
    size_t i = 0;
    while (i < d.size()) {
      const u32 r = rng();
      if (r % 5 == 0) {
        for (int k = 0; k < 4 && i < d.size(); ++k) d[i++] = u8('0' + rng() % 10);
      } else if (r % 23 == 0) {
        d[i++] = u8(rng());
      } else {
        for (const char* w = words[r % 9]; *w && i < d.size(); ++w) d[i++] = u8(*w);
      }
    }
    return d;
  }();
  return data;
}

int ZlibLevel(u32 level) { return level == 0 ? 1 : level == 1 ? 5 : 9; }

std::vector<u8> StreamCompress(u32 method, u32 level) {
  CDynamicMemOutputStream out(kSize + (kSize >> 4));
  {
    CCompressedOutputStream w(&out, level, method);
    w.Write(Data().data(), kSize);
  }
  return std::vector<u8>(out.mData, out.mData + out.mSize);
}

void BM_StreamWrite(benchmark::State& state) {
  const u32 method = u32(state.range(0)), level = u32(state.range(1));
  CDynamicMemOutputStream out(kSize + (kSize >> 4));
  for (auto _ : state) {
    out.mSize = 0;
    CCompressedOutputStream w(&out, level, method);
    benchmark::DoNotOptimize(w.Write(Data().data(), kSize));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
  state.counters["ratio"] = double(out.mSize) / kSize;
}

void BM_StreamRead(benchmark::State& state) {
  const u32 method = u32(state.range(0)), chunk = u32(state.range(1));
  const std::vector<u8> packed = StreamCompress(method, 0);
  std::vector<u8> plain(kSize);
  for (auto _ : state) {
    CMemInputStream src(packed.data(), u32(packed.size()));
    CCompressedInputStream in(&src);
    u32 total = 0;
    for (u32 got; (got = in.Read(plain.data() + total, std::min(chunk, kSize - total))) != 0;) total += got;
    if (total != kSize) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_ZlibCompress(benchmark::State& state) {
  std::vector<u8> out(compressBound(kSize));
  for (auto _ : state) {
    uLongf len = out.size();
    benchmark::DoNotOptimize(compress2(out.data(), &len, Data().data(), kSize, ZlibLevel(u32(state.range(0)))));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_ZlibUncompress(benchmark::State& state) {
  std::vector<u8> packed(compressBound(kSize)), plain(kSize);
  uLongf len = packed.size();
  compress2(packed.data(), &len, Data().data(), kSize, 1);
  for (auto _ : state) {
    uLongf outLen = kSize;
    benchmark::DoNotOptimize(uncompress(plain.data(), &outLen, packed.data(), len));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Lz4HcCompress(benchmark::State& state) {
  std::vector<char> out(LZ4_compressBound(int(kSize)));
  for (auto _ : state)
    benchmark::DoNotOptimize(LZ4_compress_HC(reinterpret_cast<const char*>(Data().data()), out.data(), int(kSize),
                                             int(out.size()), LZ4HC_CLEVEL_DEFAULT));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// LZ4 on the stream's own 64 KiB independent blocks: level 0 the fast encoder, 1 high compression,
// as the stream chooses them.
void BM_Lz4BlocksCompress(benchmark::State& state) {
  constexpr int kBlock = 65536;
  const bool fast = state.range(0) == 0;
  std::vector<char> out(LZ4_compressBound(kBlock));
  std::vector<char> hc(static_cast<size_t>(LZ4_sizeofStateHC())), plain(static_cast<size_t>(LZ4_sizeofState()));
  u64 packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (u32 at = 0; at < kSize; at += kBlock) {
      const char* src = reinterpret_cast<const char*>(Data().data()) + at;
      const int c = fast ? LZ4_compress_fast_extState(plain.data(), src, out.data(), kBlock, int(out.size()), 1)
                         : LZ4_compress_HC_extStateHC(hc.data(), src, out.data(), kBlock, int(out.size()),
                                                      LZ4HC_CLEVEL_DEFAULT);
      packed += u64(c) + 8;  // with the stream's length and trailer words
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
  state.counters["ratio"] = double(packed) / kSize;
}

void BM_Lz4Decompress(benchmark::State& state) {
  std::vector<char> packed(LZ4_compressBound(int(kSize))), plain(kSize);
  const int len = LZ4_compress_HC(reinterpret_cast<const char*>(Data().data()), packed.data(), int(kSize),
                                  int(packed.size()), LZ4HC_CLEVEL_DEFAULT);
  for (auto _ : state) benchmark::DoNotOptimize(LZ4_decompress_safe(packed.data(), plain.data(), len, int(kSize)));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<u8> out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), Data().data(), kSize);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_MD5(benchmark::State& state) {
  THashValue<4> h;
  for (auto _ : state) {
    MD5::Digest(Data().data(), kSize, h);
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_OpenSslMD5(benchmark::State& state) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(Data().data(), kSize, md, &len, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Crc32(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Crc32(Data().data(), kSize));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_ZlibCrc32(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, Data().data(), kSize));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Murmur3(benchmark::State& state) {
  THashValue<4> h;
  for (auto _ : state) {
    Murmur3 m;
    m.Update(Data().data(), kSize);
    m.Final(h);
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// Arguments: method, level (writes) or request size (reads).
BENCHMARK(BM_StreamWrite)->Args({128, 0})->Args({129, 0})->Args({129, 1})->Args({129, 2})->Args({130, 0})
    ->Args({130, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4HcCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4BlocksCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRead)->Args({128, kSize})->Args({129, kSize})->Args({129, 65536})->Args({130, kSize})
    ->Args({130, 65536})->Args({130, 4096})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslMD5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Murmur3)->Unit(benchmark::kMillisecond);

}  // namespace

// Work done once, after the allocators are up and outside every timing.
static const qoz::bench::TSetUp gSetUp([] {
  Data();
});
