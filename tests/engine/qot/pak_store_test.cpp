#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "FsTestUtil.h"
#include "qot/io/CPakDFilesManager.h"
#include "qot/mem/memory.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using namespace qoz::test;
using TEntry = CPakDFilesManager::TEntry;

std::string Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, 0);
  for (char& c : s) c = char(rng());
  return s;
}

std::string Text(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i % 97) + " of some text\n";
  s.resize(n);
  return s;
}

Bytes Compressed(const std::string& plain, u32 level, u32 method) {
  CDynamicMemOutputStream out;
  {
    CCompressedOutputStream w(&out, level, method);
    w.Write(plain.data(), u32(plain.size()));
  }
  return Bytes(out.mData, out.mData + out.mSize);
}

u32 Padded(size_t n) { return u32((n + 3) & ~size_t(3)); }

class PakStore : public ::testing::Test {
 protected:
  std::unique_ptr<CPakDFilesManager> Make(u32 level, bool verify = false, u32 maxSize = 0, float ratio = 1.0f) {
    return std::make_unique<CPakDFilesManager>(CPath::Normalize(mTmp.Path().c_str()), CFileName::TString("store"),
                                               maxSize, level, false, verify, ratio);
  }
  static TEntry* Put(CPakDFilesManager& m, const std::string& s, THashValue<4>* hash = nullptr) {
    return m.Store(s.data(), u32(s.size()), u32(s.size()), hash, true);
  }
  static Bytes Stored(CPakDFilesManager& m, TEntry* e) {
    void* buffer = nullptr;
    u32 size = 0;
    EXPECT_TRUE(m.ReadStored(e, &buffer, &size));
    Bytes b(static_cast<u8*>(buffer), static_cast<u8*>(buffer) + size);
    mem::Free(buffer, nullptr);
    return b;
  }
  static std::string Plain(CPakDFilesManager& m, TEntry* e) {
    IInputStream* in = m.OpenReader(e);
    return in ? ReadAll(in, 1000) : "<unreadable>";
  }

  TempDir mTmp;
};

TEST_F(PakStore, SameContentsAreStoredOnce) {
  auto m = Make(1);
  const std::string text = Text(3000);
  TEntry* a = Put(*m, text);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Put(*m, text), a);
  EXPECT_EQ(a->mRefCount, 2u);
  EXPECT_EQ(a->mId.mDigest, Md5Of(text));
  EXPECT_EQ(m->GetEntryCount(), 1u);
  EXPECT_EQ(Plain(*m, a), text);
  const CPakDFilesManager::THole freed{a->mDataFile, a->mOffset, a->mStoredSize};
  m->Release(a);
  EXPECT_NE(m->FindEntry(a->mId), nullptr);
  m->Release(a);
  EXPECT_EQ(m->GetEntryCount(), 0u);
  ASSERT_EQ(m->GetHoles().size(), 1u);
  EXPECT_EQ(m->GetHoles()[0], freed);
}

TEST_F(PakStore, VerifiedContentsSplitDigestCollisions) {
  auto m = Make(1, true);
  THashValue<4> shared;
  shared.mWords[0] = 0x12345678;
  THashValue<4> h = shared;
  TEntry* a = Put(*m, Text(500), &h);
  h = shared;
  TEntry* b = Put(*m, Noise(500, 1), &h);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->mId.mCollision, 0u);
  EXPECT_EQ(b->mId.mCollision, 1u);
  h = shared;
  EXPECT_EQ(Put(*m, Noise(500, 1), &h), b);
  EXPECT_EQ(b->mRefCount, 2u);
  EXPECT_EQ(Plain(*m, b), Noise(500, 1));
  // Without verification the digest alone decides.
  auto trusting = Make(1, false);
  h = shared;
  TEntry* first = Put(*trusting, Text(500), &h);
  h = shared;
  EXPECT_EQ(Put(*trusting, Noise(500, 1), &h), first);
}

TEST_F(PakStore, StoredPlainWhenCompressionDoesNotPay) {
  auto m = Make(1);
  TEntry* e = Put(*m, "0123456789");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->mStoredSize, 16u);  // 4 header + 10 data + 2 padding
  const Bytes stored = Stored(*m, e);
  EXPECT_EQ(Get32(stored, 0), 0x80010000u);
  EXPECT_EQ(Plain(*m, e), "0123456789");  // the padding is not part of the file
  TEntry* empty = Put(*m, "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->mStoredSize, 4u);
  EXPECT_EQ(Plain(*m, empty), "");
}

TEST_F(PakStore, MethodChoiceFollowsSizesAndRatio) {
  const std::string inputs[] = {Text(20000), std::string(65536, '\0'), Noise(4000, 3), Text(70000) + Noise(3000, 4)};
  int chosen[3] = {};
  for (float ratio : {1.0f, 0.9f, 0.2f}) {
    for (const std::string& in : inputs) {
      auto m = Make(2, false, 0, ratio);
      TEntry* e = Put(*m, in);
      ASSERT_NE(e, nullptr);
      const u32 z = Padded(Compressed(in, 2, kCompressionZlib).size());
      const u32 l = Padded(Compressed(in, 2, kCompressionLZ4).size());
      u32 method = kCompressionStored, size = Padded(in.size() + 4);
      if (float(z) < float(in.size()) * ratio) {
        method = float(z) > float(l) * ratio ? kCompressionLZ4 : kCompressionZlib;
        size = method == kCompressionLZ4 ? l : z;
      }
      const Bytes stored = Stored(*m, e);
      EXPECT_EQ(stored[3], method) << ratio << " " << in.size();
      ++chosen[stored[3] - kCompressionStored];
      EXPECT_EQ(e->mStoredSize, size);
      EXPECT_EQ(stored[2], 2u);  // the level
      EXPECT_EQ(Plain(*m, e), in);
    }
  }
  EXPECT_GT(chosen[0], 0);
  EXPECT_GT(chosen[1], 0);
  EXPECT_GT(chosen[2], 0);
}

TEST_F(PakStore, CompressedInputsAreKeptOrRecompressedAndChecked) {
  const std::string plain = Text(10000);
  const Bytes best = Compressed(plain, 2, kCompressionZlib);
  auto m = Make(1);
  THashValue<4> h;
  TEntry* kept = m->Store(best.data(), u32(best.size()), u32(plain.size()), &h, false);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(h, Md5Of(plain));  // the digest names the plain contents, not the stream
  EXPECT_EQ(kept->mPlainSize, plain.size());
  Bytes expected = best;
  Pad4(expected);
  EXPECT_EQ(Stored(*m, kept), expected);
  EXPECT_EQ(Plain(*m, kept), plain);

  auto m2 = Make(2);
  const Bytes normal = Compressed(plain, 1, kCompressionZlib);
  TEntry* redone = m2->Store(normal.data(), u32(normal.size()), u32(plain.size()), nullptr, false);
  ASSERT_NE(redone, nullptr);
  EXPECT_EQ(Stored(*m2, redone)[2], 2u);
  EXPECT_EQ(Plain(*m2, redone), plain);
  // The same contents given plain find the same entry.
  EXPECT_EQ(Put(*m2, plain), redone);

  // A stream that yields fewer (or more) bytes than its stated plain size is refused.
  EXPECT_EQ(m->Store(best.data(), u32(best.size()), u32(plain.size()) + 1, nullptr, false), nullptr);
  EXPECT_EQ(m->Store(best.data(), u32(best.size()), u32(plain.size()) - 1, nullptr, false), nullptr);
  Bytes broken = best;
  broken[12] ^= 0x55;
  EXPECT_EQ(m->Store(broken.data(), u32(broken.size()), u32(plain.size()), nullptr, false), nullptr);
  EXPECT_EQ(m->Store(best.data(), 3, 3, nullptr, false), nullptr);
  EXPECT_EQ(m->Store(best.data(), u32(best.size()), 0xFFFFFFF0u, nullptr, false), nullptr);
  EXPECT_EQ(m->GetEntryCount(), 1u);
}

TEST_F(PakStore, HolesJoinAndAreReusedExactly) {
  auto m = Make(1);
  TEntry* a = Put(*m, Noise(96, 1));   // 100 stored
  TEntry* b = Put(*m, Noise(196, 2));  // 200 stored
  TEntry* c = Put(*m, Noise(96, 3));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->mStoredSize, 100u);
  EXPECT_EQ(b->mOffset, 100u);
  m->Release(b);
  m->Release(a);
  ASSERT_EQ(m->GetHoles().size(), 1u);
  EXPECT_EQ(m->GetHoles()[0], (CPakDFilesManager::THole{0, 0, 300}));
  TEntry* d = Put(*m, Noise(296, 4));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mOffset, 0u);
  EXPECT_TRUE(m->GetHoles().empty());
  EXPECT_EQ(Plain(*m, d), Noise(296, 4));

  // A hole larger than the request keeps its rest; freed space at the end never becomes a place
  // for a region that overlaps it.
  m->Release(d);
  TEntry* e = Put(*m, Noise(96, 5));
  EXPECT_EQ(e->mOffset, 0u);
  ASSERT_EQ(m->GetHoles().size(), 1u);
  EXPECT_EQ(m->GetHoles()[0], (CPakDFilesManager::THole{0, 100, 200}));
  m->Release(c);  // the last region, still only in memory
  TEntry* f = Put(*m, Noise(596, 6));
  ASSERT_NE(f, nullptr);
  EXPECT_GE(f->mOffset, 400u);
  EXPECT_EQ(Plain(*m, e), Noise(96, 5));
  EXPECT_EQ(Plain(*m, f), Noise(596, 6));
}

TEST_F(PakStore, DataFilesStayBelowTheirLimit) {
  auto m = Make(1, false, 256);
  TEntry* a = Put(*m, Noise(96, 1));
  TEntry* b = Put(*m, Noise(196, 2));
  TEntry* c = Put(*m, Noise(96, 3));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->mDataFile, 0u);
  EXPECT_EQ(b->mDataFile, 1u);
  EXPECT_EQ(c->mDataFile, 0u);
  EXPECT_EQ(c->mOffset, 100u);
  EXPECT_EQ(m->GetDataFileCount(), 2u);
  EXPECT_TRUE(m->FlushAll());
  EXPECT_EQ(ReadFile(mTmp / "store.pakd001").size(), 200u);
  EXPECT_EQ(ReadFile(mTmp / "store.pakd000").size(), 200u);
  EXPECT_EQ(CPakDFilesManager::DataFileExtension(7), CFileName::TString("pakd007"));
}

TEST_F(PakStore, TableRoundTripAndChecks) {
  CDynamicMemOutputStream table;
  {
    auto m = Make(1);
    Put(*m, Noise(96, 1));
    TEntry* b = Put(*m, Noise(96, 2));
    Put(*m, Text(4000));
    m->Release(b);
    ASSERT_TRUE(m->WriteTable(table));
  }  // the data file is written out here
  auto m = Make(1);
  CMemInputStream in(table.mData, table.mSize);
  ASSERT_TRUE(m->ReadTable(in, false));
  EXPECT_EQ(in.mPosition, table.mSize);
  EXPECT_EQ(m->GetEntryCount(), 2u);
  ASSERT_EQ(m->GetHoles().size(), 1u);
  TEntry* text = nullptr;
  m->ForEachEntry([&](TEntry* e) {
    if (e->mPlainSize == 4000) text = e;
    return true;
  });
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Plain(*m, text), Text(4000));

  // Overlapping regions are refused where they would be written, tolerated where only read.
  Bytes bad(table.mData, table.mData + table.mSize);
  const u32 holeOffsetAt = 12 + 4;
  bad[holeOffsetAt] = 0;  // the hole now starts over the first entry
  for (bool readOnly : {false, true}) {
    CMemInputStream again(bad.data(), u32(bad.size()));
    EXPECT_EQ(m->ReadTable(again, readOnly), readOnly);
  }
  // A writable package whose last data file is gone starts empty.
  std::remove((mTmp / "store.pakd000").c_str());
  CMemInputStream missing(table.mData, table.mSize);
  EXPECT_FALSE(m->ReadTable(missing, false));
  EXPECT_EQ(m->GetEntryCount(), 0u);
  EXPECT_EQ(m->GetDataFileCount(), 0u);
}

}  // namespace
