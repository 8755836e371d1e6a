#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qot/debug/assert.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using Bytes = std::vector<u8>;

void Put32(Bytes& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(u8(v >> (8 * i)));
}
u32 Get32(const Bytes& b, size_t at) {
  return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}
void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Adler-32 from its definition, for zlib streams written by hand.
u32 Adler32(const std::string& s) {
  u32 a = 1, b = 0;
  for (unsigned char c : s) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}
void PutBigEndian32(Bytes& b, u32 v) {
  for (int i = 3; i >= 0; --i) b.push_back(u8(v >> (8 * i)));
}

// Mostly compressible data with some noise, so every method produces several real blocks.
Bytes MakeData(size_t n, u32 seed = 1) {
  Bytes d(n);
  std::mt19937 rng(seed);
  const char* words[] = {"quill ", "brawler ", "arena ", "feather ", "ink "};
  size_t i = 0;
  while (i < n) {
    if (rng() % 8 == 0) {
      d[i++] = u8(rng());
    } else {
      for (const char* w = words[rng() % 5]; *w && i < n; ++w) d[i++] = u8(*w);
    }
  }
  return d;
}

Bytes Compress(const Bytes& plain, u32 method, u32 level = 0) {
  CDynamicMemOutputStream out;
  {
    CCompressedOutputStream w(&out, level, method);
    if (!plain.empty()) {
      EXPECT_EQ(w.Write(plain.data(), u32(plain.size())), u32(plain.size()));
    }
  }
  return Bytes(out.mData, out.mData + out.mSize);
}

// Reads everything in pieces of `chunk` bytes.
Bytes Decompress(const Bytes& packed, u32 chunk, bool* error = nullptr) {
  CMemInputStream src(packed.data(), u32(packed.size()));
  CCompressedInputStream in(&src);
  Bytes result, piece(chunk);
  while (true) {
    const u32 got = in.Read(piece.data(), chunk);
    result.insert(result.end(), piece.begin(), piece.begin() + got);
    if (got < chunk) break;
  }
  if (error) *error = in.HasError();
  return result;
}

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(CompressedStream, HandWrittenStreamsOfEveryMethod) {
  // Stored, level 2: the header carries the level and exponent 0.
  Bytes stored;
  Put32(stored, 0x80020000);
  Append(stored, "hello");

  // zlib in two blocks: a non-final stored deflate block, then the final one and the Adler-32.
  Bytes zlib;
  Put32(zlib, 129u << 24 | 16u << 8);
  Bytes b1 = {0x78, 0x01, 0x00, 0x05, 0x00, 0xFA, 0xFF};
  Append(b1, "hello");
  Bytes b2 = {0x01, 0x05, 0x00, 0xFA, 0xFF};
  Append(b2, "world");
  PutBigEndian32(b2, Adler32("helloworld"));
  Put32(zlib, u32(b1.size()));
  zlib.insert(zlib.end(), b1.begin(), b1.end());
  Put32(zlib, u32(b2.size()));
  zlib.insert(zlib.end(), b2.begin(), b2.end());

  // The older form: the first word is the block size, then zlib blocks.
  Bytes legacy;
  Put32(legacy, 0x00010000);
  legacy.insert(legacy.end(), zlib.begin() + 4, zlib.end());

  // LZ4: a literal-only block, then a block with a match (offset 4, length 12) and the closing
  // literals.
  Bytes lz4;
  Put32(lz4, 130u << 24 | 16u << 8);
  Put32(lz4, 6);
  lz4.push_back(0x50);
  Append(lz4, "hello");
  Put32(lz4, 5);
  const Bytes block = {0x48, 'a', 'b', 'c', 'd', 0x04, 0x00, 0x50, 'x', 'y', 'z', 'u', 'v'};
  Put32(lz4, u32(block.size()));
  lz4.insert(lz4.end(), block.begin(), block.end());
  Put32(lz4, 21 | 1u << 24);

  const struct {
    const Bytes& stream;
    const char* plain;
    u32 method, level, blockSize;
  } cases[] = {
      {stored, "hello", 128, 2, 1},
      {zlib, "helloworld", 129, 0, 65536},
      {legacy, "helloworld", 129, 0, 65536},
      {lz4, "helloabcdabcdabcdabcdxyzuv", 130, 0, 65536},
  };
  for (const auto& c : cases) {
    for (u32 chunk : {1u, 3u, 100u}) {
      bool error = true;
      EXPECT_EQ(AsText(Decompress(c.stream, chunk, &error)), c.plain) << c.method << " " << chunk;
      EXPECT_FALSE(error);
    }
    CMemInputStream src(c.stream.data(), u32(c.stream.size()));
    CCompressedInputStream in(&src);
    EXPECT_EQ(in.GetMethod(), c.method);
    EXPECT_EQ(in.GetLevel(), c.level);
    EXPECT_EQ(in.GetBlockSize(), c.blockSize);
  }
}

TEST(CompressedStream, WriterLayoutAtBlockEdges) {
  // Nothing written, zlib: the header, then one block holding the empty deflate stream.
  Bytes z = Compress({}, kCompressionZlib);
  ASSERT_GE(z.size(), 8u);
  EXPECT_EQ(Get32(z, 0), 0x81001000u);
  EXPECT_EQ(Get32(z, 4), z.size() - 8);
  EXPECT_EQ(z[8], 0x78);
  EXPECT_TRUE(Decompress(z, 16).empty());

  // Exactly one full LZ4 block: a non-final block, then a final block of no bytes.
  const Bytes full = MakeData(65536);
  Bytes l = Compress(full, kCompressionLZ4);
  EXPECT_EQ(Get32(l, 0), 0x82001000u);
  size_t at = 4;
  const u32 c1 = Get32(l, at);
  at += 4 + c1;
  EXPECT_EQ(Get32(l, at), 65536u);
  at += 4;
  EXPECT_EQ(Get32(l, at), 1u);
  EXPECT_EQ(l[at + 4], 0);
  EXPECT_EQ(Get32(l, at + 5), 1u << 24);
  EXPECT_EQ(at + 9, l.size());

  // One byte more: the second block is final and holds that byte.
  Bytes more = MakeData(65537);
  l = Compress(more, kCompressionLZ4);
  at = 4 + 4 + Get32(l, 4) + 4;
  EXPECT_EQ(Get32(l, at - 4), 65536u);
  at += 4 + Get32(l, at);
  EXPECT_EQ(Get32(l, at), 1u | 1u << 24);
  EXPECT_EQ(at + 4, l.size());

  // The stored header carries the level.
  CDynamicMemOutputStream out;
  { CCompressedOutputStream w(&out, 2, kCompressionStored); }
  ASSERT_EQ(out.mSize, 4u);
  EXPECT_EQ(Get32(Bytes(out.mData, out.mData + 4), 0), 0x80020000u);
}

TEST(CompressedStream, ZlibLevelsMapToDeflateLevels) {
  // The zlib header's level field tells the deflate level used: 1 -> 0x01, 5 -> 0x5E, 9 -> 0xDA.
  const u8 expected[3] = {0x01, 0x5E, 0xDA};
  const Bytes plain = MakeData(100000);
  for (u32 level = 0; level < 3; ++level) {
    Bytes z = Compress(plain, kCompressionZlib, level);
    EXPECT_EQ(Get32(z, 0), 0x81001000u | level << 16);
    EXPECT_EQ(z[9], expected[level]);
    EXPECT_EQ(Decompress(z, 4096), plain);
  }
}

TEST(CompressedStream, Lz4LevelChoosesTheEncoder) {
  // Level 0 takes the fast encoder, levels above the high-compression one: the same block format,
  // smaller blocks for the higher levels, and the level in the header.
  const Bytes plain = MakeData(300000);
  Bytes sizes[3];
  for (u32 level = 0; level < 3; ++level) {
    sizes[level] = Compress(plain, kCompressionLZ4, level);
    EXPECT_EQ(Get32(sizes[level], 0), 0x82001000u | level << 16);
    EXPECT_EQ(Decompress(sizes[level], 65536), plain) << level;
  }
  EXPECT_LT(sizes[1].size(), sizes[0].size());
  EXPECT_EQ(sizes[2].size(), sizes[1].size());
}

TEST(CompressedStream, RoundTripsAcrossBlockBoundaries) {
  for (u32 method : {128u, 129u, 130u}) {
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(200003)}) {
      const Bytes plain = MakeData(size, u32(size));
      const Bytes packed = Compress(plain, method, 1);
      for (u32 chunk : {10u, 65536u, 70000u, 1u << 20}) {
        if (chunk == 10 && size > 70000) continue;  // the small-read path is covered by the other sizes
        bool error = true;
        ASSERT_EQ(Decompress(packed, chunk, &error), plain) << method << " " << size << " " << chunk;
        EXPECT_FALSE(error);
      }
    }
  }
}

TEST(CompressedStream, WritesInOddPiecesGiveTheSameStream) {
  // Pieces as a resource writer makes them (words, short texts: gathered before deflate sees
  // them), mixed with pieces larger than what the writer gathers, across block edges.
  const Bytes plain = MakeData(150000);
  const std::vector<std::vector<u32>> cuts = {{777}, {1}, {4, 4, 9, 1, 4}, {3, 5000, 4, 70000, 2}, {4095, 2, 4097}};
  for (u32 method : {129u, 130u}) {
    for (const std::vector<u32>& cut : cuts) {
      CDynamicMemOutputStream out;
      {
        CCompressedOutputStream w(&out, 0, method);
        size_t piece = 0;
        for (size_t i = 0; i < plain.size();) {
          const u32 n = u32(std::min<size_t>(cut[piece++ % cut.size()], plain.size() - i));
          ASSERT_EQ(w.Write(plain.data() + i, n), n);
          i += n;
        }
      }
      EXPECT_EQ(Bytes(out.mData, out.mData + out.mSize), Compress(plain, method)) << method << " " << cut[0];
    }
  }
}

// A thread keeps its last zlib stream for the next one: whatever came before (another level, a
// stream left mid-block, a corrupt input), the next stream's bytes are those a new thread's first
// stream makes, and a reader after a failed one reads as a new one would.
TEST(CompressedStream, StreamsAfterOthersOnAThreadMatchAFreshThreadsFirst) {
  const Bytes first = MakeData(90000, 7), second = MakeData(3000, 8);
  for (u32 level : {0u, 1u, 2u}) {
    Bytes fresh, afterOthers, freshEmpty, emptyAfterOthers;
    std::thread([&] {
      fresh = Compress(second, 129, level);
      freshEmpty = Compress({}, 129, level);
    }).join();
    std::thread([&] {
      for (u32 other : {0u, 1u, 2u}) (void)Compress(first, 129, other);
      {
        // Dropped halfway through a block.
        CDynamicMemOutputStream out;
        CCompressedOutputStream w(&out, level, 129);
        w.Write(first.data(), 1000);
      }
      bool error = false;
      Bytes corrupt = Compress(first, 129, level);
      corrupt[20] ^= 0x55;
      (void)Decompress(corrupt, 4096, &error);
      EXPECT_TRUE(error);
      afterOthers = Compress(second, 129, level);
      EXPECT_EQ(Decompress(afterOthers, 4096, &error), second);
      EXPECT_FALSE(error);
      emptyAfterOthers = Compress({}, 129, level);
    }).join();
    EXPECT_EQ(afterOthers, fresh) << level;
    EXPECT_EQ(emptyAfterOthers, freshEmpty) << level;
  }
  // Two streams alive at once each keep their own.
  const Bytes a = Compress(first, 129), b = Compress(second, 129);
  CDynamicMemOutputStream outA, outB;
  {
    CCompressedOutputStream wa(&outA, 0, 129), wb(&outB, 0, 129);
    ASSERT_EQ(wa.Write(first.data(), u32(first.size())), u32(first.size()));
    ASSERT_EQ(wb.Write(second.data(), u32(second.size())), u32(second.size()));
  }
  EXPECT_EQ(Bytes(outA.mData, outA.mData + outA.mSize), a);
  EXPECT_EQ(Bytes(outB.mData, outB.mData + outB.mSize), b);
}

TEST(CompressedStream, FinishStartsANewStreamOnTheSameTarget) {
  for (u32 method : {129u, 130u}) {
    CDynamicMemOutputStream out;
    {
      CCompressedOutputStream w(&out, 0, method);
      w.Write("abc", 3);
      EXPECT_TRUE(w.Finish());
      w.Write("defgh", 5);
      EXPECT_TRUE(w.Finish());
    }  // destruction ends a third, empty stream
    CMemInputStream src(out.mData, out.mSize);
    CCompressedInputStream in(&src);
    char buf[16];
    EXPECT_EQ(in.Read(buf, 16), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    in.SetSource(&src);
    EXPECT_EQ(in.Read(buf, 16), 5u);
    EXPECT_EQ(std::string(buf, 5), "defgh");
    in.SetSource(&src);
    EXPECT_EQ(in.Read(buf, 16), 0u);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(src.mPosition, src.mSize);
  }
}

// A small block followed by a larger one: the rest of a request can exceed the last block
// without holding the next one, which must then not be decoded into the caller's buffer.
TEST(CompressedStream, SmallThenLargeBlockStaysInsideTheCallersBuffer) {
  const Bytes big = MakeData(1000);
  Bytes lz4;
  Put32(lz4, 130u << 24 | 16u << 8);
  Put32(lz4, 6);
  lz4.push_back(0x50);
  Append(lz4, "hello");
  Put32(lz4, 5);
  {
    // The second block, encoded by the writer and lifted out of its stream.
    Bytes one = Compress(big, kCompressionLZ4);
    lz4.insert(lz4.end(), one.begin() + 4, one.end());
  }
  CMemInputStream src(lz4.data(), u32(lz4.size()));
  CCompressedInputStream in(&src);
  auto first = std::make_unique<u8[]>(20);  // exactly 20 bytes, so ASan sees any overrun
  ASSERT_EQ(in.Read(first.get(), 20), 20u);
  EXPECT_EQ(std::memcmp(first.get(), "hello", 5), 0);
  EXPECT_EQ(std::memcmp(first.get() + 5, big.data(), 15), 0);
  Bytes rest(2000);
  ASSERT_EQ(in.Read(rest.data(), 2000), 985u);
  EXPECT_EQ(std::memcmp(rest.data(), big.data() + 15, 985), 0);
  EXPECT_FALSE(in.HasError());
}

// A request that reaches into a final block smaller than the rest still gets that block's bytes.
TEST(CompressedStream, ShortLastBlockIsDeliveredAtOnce) {
  const Bytes plain = MakeData(65536 + 50);
  for (u32 method : {129u, 130u}) {
    const Bytes packed = Compress(plain, method);
    CMemInputStream src(packed.data(), u32(packed.size()));
    CCompressedInputStream in(&src);
    Bytes buf(65536);
    ASSERT_EQ(in.Read(buf.data(), 65536), 65536u);
    ASSERT_EQ(in.Read(buf.data(), 100), 50u) << method;
    EXPECT_EQ(std::memcmp(buf.data(), plain.data() + 65536, 50), 0);
    EXPECT_EQ(in.Read(buf.data(), 100), 0u);
  }
}

TEST(CompressedStream, BadHeadersLeaveTheReaderEmpty) {
  const u32 headers[] = {
      130u << 24 | 21u << 8,  // 2 MiB blocks
      129u << 24 | 40u << 8,  // exponent beyond 31
      131u << 24 | 16u << 8,  // unknown method
      0,                      // legacy form with block size 0
      (1u << 20) + 256,       // legacy form over 1 MiB
  };
  for (u32 h : headers) {
    Bytes s;
    Put32(s, h);
    Put32(s, 0);
    CMemInputStream src(s.data(), u32(s.size()));
    CCompressedInputStream in(&src);
    EXPECT_EQ(in.GetSource(), nullptr) << std::hex << h;
    EXPECT_TRUE(in.HasError());
    char buf[4];
    EXPECT_EQ(in.Read(buf, 4), 0u);
  }
  Bytes shortHeader = {0x00, 0x10};
  CMemInputStream src(shortHeader.data(), 2);
  CCompressedInputStream in(&src);
  EXPECT_EQ(in.GetSource(), nullptr);
  in.SetSource(nullptr);
  EXPECT_FALSE(in.HasError());
}

TEST(CompressedStream, CorruptBlocksAreReadErrors) {
  auto lz4Stream = [](u32 length, const Bytes& body, u32 trailer) {
    Bytes s;
    Put32(s, 130u << 24 | 16u << 8);
    Put32(s, length);
    s.insert(s.end(), body.begin(), body.end());
    Put32(s, trailer);
    return s;
  };
  Bytes hello = {0x50, 'h', 'e', 'l', 'l', 'o'};
  const Bytes cases[] = {
      lz4Stream(6, hello, 6 | 1u << 24),          // trailer claims more than the block decodes to
      lz4Stream(6, hello, 4 | 1u << 24),          // and less
      lz4Stream(6, hello, 65537 | 1u << 24),      // more than a block
      lz4Stream(6, hello, 5 | 2u << 24),          // unknown final flag
      lz4Stream(0xFFFFFFFF, hello, 5 | 1u << 24),  // absurd length: refused, not allocated
      lz4Stream(7, hello, 5 | 1u << 24),          // length runs into the trailer
  };
  for (const Bytes& s : cases) {
    bool error = false;
    EXPECT_TRUE(Decompress(s, 64, &error).empty());
    EXPECT_TRUE(error);
  }
  Bytes zlibHuge;
  Put32(zlibHuge, 129u << 24 | 16u << 8);
  Put32(zlibHuge, 0x7FFFFFFF);
  bool error = false;
  EXPECT_TRUE(Decompress(zlibHuge, 64, &error).empty());
  EXPECT_TRUE(error);

  // A zlib block that inflates to more than one block is refused.
  Bytes bomb;
  Put32(bomb, 129u << 24 | 10u << 8);  // 1 KiB blocks
  const Bytes inner = Compress(MakeData(5000), kCompressionZlib);
  bomb.insert(bomb.end(), inner.begin() + 4, inner.end());
  error = false;
  EXPECT_LE(Decompress(bomb, 64, &error).size(), 1024u);
  EXPECT_TRUE(error);
}

TEST(CompressedStream, TruncatedAndFlippedStreamsNeverOverrun) {
  const Bytes plain = MakeData(140000, 7);
  for (u32 method : {129u, 130u}) {
    const Bytes packed = Compress(plain, method);
    for (size_t cut = 0; cut < packed.size(); cut += 1 + packed.size() / 97) {
      Bytes prefix(packed.begin(), packed.begin() + cut);
      bool error = false;
      const Bytes got = Decompress(prefix, 65536, &error);
      ASSERT_TRUE(error) << method << " " << cut;
      ASSERT_LT(got.size(), plain.size());
      ASSERT_TRUE(std::equal(got.begin(), got.end(), plain.begin()));
    }
    std::mt19937 rng(method);
    for (int i = 0; i < 60; ++i) {
      Bytes bad = packed;
      bad[4 + rng() % (bad.size() - 4)] ^= u8(1 + rng() % 255);
      EXPECT_LE(Decompress(bad, 70000).size(), plain.size());
    }
  }
}

struct TLimitedOutput : IOutputStream {
  explicit TLimitedOutput(u32 room) : mRoom(room) {}
  u32 Write(const void*, u32 n) override {
    const u32 taken = n < mRoom ? n : mRoom;
    mRoom -= taken;
    return taken;
  }
  u32 mRoom;
};

TEST(CompressedStream, FailingTargetMakesWriteFail) {
  const Bytes plain = MakeData(70000);
  for (u32 method : {128u, 129u, 130u}) {
    TLimitedOutput target(100);
    CCompressedOutputStream w(&target, 0, method);
    EXPECT_EQ(w.Write(plain.data(), u32(plain.size())), 0u) << method;
    // The compressed methods still owe the target their final block; the stored one owes nothing.
    if (method != kCompressionStored) {
      EXPECT_FALSE(w.Finish());
    }
  }
}

// A target that can refuse everything for a while.
struct TRefusingOutput : IOutputStream {
  u32 Write(const void* data, u32 n) override { return mRefuse ? 0 : mOut.Write(data, n); }
  bool mRefuse = false;
  CDynamicMemOutputStream mOut;
};

// A stream whose ending the target refused leaves nothing of itself in the writer: the next
// stream on the same writer holds its own bytes only, those a new writer makes.
TEST(CompressedStream, StreamAfterARefusedFinishHoldsOnlyItsOwnBytes) {
  const Bytes lost = MakeData(9000, 3), kept = MakeData(3000, 4);
  // Lost bytes still gathered, and lost bytes already given to deflate.
  for (u32 size : {100u, 9000u}) {
    for (u32 method : {129u, 130u}) {
      TRefusingOutput target;
      {
        CCompressedOutputStream w(&target, 0, method);
        ASSERT_EQ(w.Write(lost.data(), size), size);
        target.mRefuse = true;
        EXPECT_FALSE(w.Finish()) << method << " " << size;
        target.mRefuse = false;
        ASSERT_EQ(w.Write(kept.data(), u32(kept.size())), u32(kept.size()));
      }
      const Bytes written(target.mOut.mData, target.mOut.mData + target.mOut.mSize);
      bool error = true;
      EXPECT_EQ(Decompress(written, 4096, &error), kept) << method << " " << size;
      EXPECT_FALSE(error);
      EXPECT_EQ(written, Compress(kept, method)) << method << " " << size;
    }
  }
}

// Streams one after another through one writer: each holds the bytes a new writer makes for it,
// whatever its size (nothing, gathered only, the gather's edge, a block's edge, several blocks).
TEST(CompressedStream, StreamsThroughOneWriterEachMatchANewWritersStream) {
  const std::vector<u32> sizes = {0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 150000, 0, 0, 7};
  const Bytes plain = MakeData(150000, 11);
  auto oneStream = [&](u32 size) {
    CDynamicMemOutputStream out;
    CCompressedOutputStream w(&out, 0, kCompressionZlib);
    if (size) EXPECT_EQ(w.Write(plain.data(), size), size);
    EXPECT_TRUE(w.Finish());
    return Bytes(out.mData, out.mData + out.mSize);
  };
  Bytes expected;
  for (u32 size : sizes) {
    const Bytes one = oneStream(size);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  CDynamicMemOutputStream out;
  {
    CCompressedOutputStream w(&out, 0, kCompressionZlib);
    for (u32 size : sizes) {
      if (size) ASSERT_EQ(w.Write(plain.data(), size), size);
      ASSERT_TRUE(w.Finish());
    }
    ASSERT_EQ(out.mSize, expected.size());
  }
  EXPECT_EQ(Bytes(out.mData, out.mData + expected.size()), expected);
}

std::string gAssertExpression, gAssertMessage;
void CaptureAssert(u8*, int, int, u32, const char*, int, const char* expression, const char* message) {
  gAssertExpression = expression;
  gAssertMessage = message;
}

TEST(CompressedStream, NullBufferIsReportedAndReadsNothing) {
  Bytes s = Compress(MakeData(10), kCompressionLZ4);
  CMemInputStream src(s.data(), u32(s.size()));
  CCompressedInputStream in(&src);
  dbg::SetAssertHandler(&CaptureAssert);
  EXPECT_EQ(in.Read(nullptr, 4), 0u);
  dbg::SetAssertHandler(dbg::GetDefaultAssertHandler());
  EXPECT_EQ(gAssertExpression, "aData");
  EXPECT_EQ(gAssertMessage, "CCompressedInputStream::::Read, null aData pointer received!!");
  char buf[16];
  EXPECT_EQ(in.Read(buf, 16), 10u);
}

}  // namespace
