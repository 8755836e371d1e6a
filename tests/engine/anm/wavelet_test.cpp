// The wavelet codecs: a block written by hand (one position, eight frames), round trips through the
// test-side encoder, malformed blocks refused at creation and walks that leave "Data".
#include <random>

#include "AnmTestUtil.h"
#include "support/WaveletEncoder.h"
#include "anm/CCodecMgr.h"
#include "anm/FrameOps.h"
#include "anm/codecs/CWaveletCodec.h"
#include "res/ResFile.h"
#include "qot/debug/assert.h"

namespace {
using namespace qoz;
using namespace anmtest;
using TVec3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

std::string Words(const std::vector<u32>& w) {
  std::vector<u8> b;
  for (u32 v : w) PutLE(b, v, 4);
  return Bin(4, b);
}
std::string Raw(const std::vector<u8>& b, u32 width) { return Bin(width, b); }

struct TTable {
  std::vector<u32> entries;  // first, length, unused, index per entry
  std::vector<int> symbols;
};
std::string Table(const TTable& t) {
  std::vector<u8> b;
  for (u32 v : t.entries) PutLE(b, v, 4);
  return Bin(16, b);
}

std::string WaveletGroup(const std::string& data, const std::vector<int>& offsets, u32 channels, u32 approximations,
                         const std::string& table, const std::string& symbols, u32 radix) {
  return "{ .Type WaveletSample .Data " + data + " .Offset " + Shorts(offsets) +
         " .Properties { .CompressChannels " + std::to_string(channels) + " .NumAproximations " +
         std::to_string(approximations) + " .HuffSize " + table + " .HuffCode " + symbols + " .QuantizedRadix " +
         std::to_string(radix) + " } }";
}

// Codes "0" -> 0, "10" -> 2, "11" -> -2.
const TTable kTable{{0, 1, 0, 0, 0x80000000u, 2, 0, 1}, {0, 2, -2}};
// Block at word 1: root node 5, values 10, 20, 30. Root (frames 0-7): channel 0 detail 2, channel 1
// zero with the zero-subtree bit, channel 2 zero without it; right half has no details. Left node
// (frames 0-3) at 8: details -2 and 2; leaf (2, 3) at 11: 2 and 0; leaf (0, 1) at 12: 0 and 0.
const std::vector<u32> kWords = {1, 5, 10, 20, 30, 8, 0, 0x90000000u, 12, 11, 0xE0000000u, 0x80000000u, 0};

const std::string kHeader = Header({Node("root", -1, 1, ".Positions 0 .Rotations 0")});

using AnmWavelet = AnmFixture;

TEST_F(AnmWavelet, HandWrittenBlockDecodesItsPath) {
  const std::string group = WaveletGroup(Words(kWords), {0}, 3, 1, Table(kTable), Ints(kTable.symbols), 1);
  anm::CAnimResRef a = LoadText("w.anm", Anim(".duration 8 .Version 7", kHeader, ".Positions " + group));
  ASSERT_TRUE(a.IsValid());
  anm::CAnimProvider* p = a->GetCodecMgr()->GetProvider(0);
  ASSERT_EQ(p->GetAnimatedItems().size(), 1u);
  const auto* codec = static_cast<const anm::CWaveletPosCodec*>(p->GetAnimatedItems()[0].codec);
  a->AcquireCodecs();
  anm::CCodecMgr* codecs = a->GetCodecMgr();
  // Scale 1/2: frames 0-1 (5, 10, 14), 2 (2, 10, 16), 3 (4, 10, 16), 4-7 (6, 10, 15).
  EXPECT_EQ(codecs->GetPosition(2.0f, 0), TVec3(2, 10, 16));
  EXPECT_EQ(codec->GetDecoder().GetDecodedPair(), 2);
  EXPECT_EQ(codecs->GetPosition(2.5f, 0), TVec3(3, 10, 16));
  EXPECT_EQ(codec->GetDecoder().GetDecodedPair(), 2);
  EXPECT_EQ(codecs->GetPosition(3.5f, 0), TVec3(5, 10, 15.5f));
  EXPECT_EQ(codec->GetDecoder().GetDecodedPair(), 4);
  EXPECT_EQ(codecs->GetPosition(0.0f, 0), TVec3(5, 10, 14));
  EXPECT_EQ(codecs->GetPosition(1.0f, 0), TVec3(5, 10, 14));
  EXPECT_EQ(codecs->GetPosition(7.0f, 0), TVec3(6, 10, 15));
  EXPECT_EQ(codecs->GetPosition(50.0f, 0), TVec3(6, 10, 15));
  a->ReleaseCodecs();
  EXPECT_EQ(codec->GetDecoder().GetDecodedPair(), -1);
}

TEST_F(AnmWavelet, RadixZeroAndWalksThatLeaveTheData) {
  struct Case {
    const char* why;
    std::vector<u32> words;
    u32 radix;
    TVec3 frame2;
  } cases[] = {
      {"radix 0 is all zero", kWords, 0, TVec3()},
      {"root node past the data: the approximations", {1, 500, 10, 20, 30}, 1, TVec3(5, 10, 15)},
      {"root node 0: the approximations", {1, 0, 10, 20, 30}, 1, TVec3(5, 10, 15)},
      // The left node's child at 2-3 lies past the data: the walk ends after the left level.
      {"leaf past the data", {1, 5, 10, 20, 30, 8, 0, 0x90000000u, 12, 4000, 0xE0000000u, 0x80000000u, 0}, 1,
       TVec3(3, 10, 16)},
      // The root node's stream would start past the last word.
      {"stream past the data", {1, 5, 10, 20, 30, 0, 0}, 1, TVec3(5, 10, 15)},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string group = WaveletGroup(Words(c.words), {0}, 3, 1, Table(kTable), Ints(kTable.symbols), c.radix);
    anm::CAnimResRef a = LoadText("r" + std::to_string(n++) + ".anm", Anim(".duration 8 .Version 7", kHeader, ".Positions " + group));
    ASSERT_TRUE(a.IsValid()) << c.why;
    ASSERT_EQ(a->GetCodecMgr()->GetProvider(0)->GetAnimatedItems().size(), 1u) << c.why;
    a->AcquireCodecs();
    EXPECT_EQ(a->GetCodecMgr()->GetPosition(2.0f, 0), c.frame2) << c.why;
    a->ReleaseCodecs();
  }
}

TEST_F(AnmWavelet, MalformedBlocksAddNoItem) {
  const std::string data = Words(kWords);
  const std::string table = Table(kTable);
  const std::string symbols = Ints(kTable.symbols);
  struct Case {
    const char* why;
    std::string group;
  } cases[] = {
      {"no approximations", WaveletGroup(data, {0}, 3, 0, table, symbols, 1)},
      {"more approximations than words", WaveletGroup(Words({1, 0}), {0}, 3, 3, table, symbols, 1)},
      {"channels not a multiple of 3", WaveletGroup(data, {0}, 4, 1, table, symbols, 1)},
      {"block values past the data", WaveletGroup(Words({1, 0, 10}), {0}, 3, 1, table, symbols, 1)},
      {"Offset short", WaveletGroup(data, {0}, 6, 1, table, symbols, 1)},
      {"empty table", WaveletGroup(data, {0}, 3, 1, "[! 16 ]", symbols, 1)},
      {"first code not 0", WaveletGroup(data, {0}, 3, 1, Table({{5, 1, 0, 0}, {0}}), symbols, 1)},
      {"length 33", WaveletGroup(data, {0}, 3, 1, Table({{0, 33, 0, 0}, {0}}), symbols, 1)},
      {"codes not ascending", WaveletGroup(data, {0}, 3, 1, Table({{0, 1, 0, 0, 0, 2, 0, 1}, {0}}), symbols, 1)},
      {"symbols past HuffCode", WaveletGroup(data, {0}, 3, 1, table, Ints({0, 2}), 1)},
      {"radix 31", WaveletGroup(data, {0}, 3, 1, table, symbols, 31)},
      {"a key missing", "{ .Type WaveletSample .Data " + data + " .Offset " + Shorts({0}) +
                            " .Properties { .CompressChannels 3 .NumAproximations 1 .HuffSize " + table +
                            " .HuffCode " + symbols + " } }"},
  };
  int n = 0;
  for (const Case& c : cases) {
    anm::CAnimResRef a = LoadText("m" + std::to_string(n++) + ".anm", Anim(".duration 8 .Version 7", kHeader, ".Positions " + c.group));
    ASSERT_TRUE(a.IsValid()) << c.why;
    EXPECT_EQ(a->GetCodecMgr()->GetProvider(0)->GetAnimatedItems().size(), 0u) << c.why;
  }
}

std::vector<std::vector<float>> RandomChannels(u32 channels, u32 frames, float range, u32 seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> step(-range / 8, range / 8);
  std::vector<std::vector<float>> v(channels, std::vector<float>(frames));
  for (auto& ch : v) {
    float x = 0;
    for (u32 f = 0; f < frames; ++f) {
      // Runs of equal values so that zero subtrees occur.
      if (f % 7 < 3) x += step(rng);
      ch[f] = std::clamp(x, -range, range);
    }
  }
  return v;
}

TEST_F(AnmWavelet, EncodedChannelsRoundTrip) {
  struct Case {
    u32 frames, approximations, radix;
    bool rotations;
  } cases[] = {{8, 1, 8, false}, {2, 1, 8, false}, {1, 1, 8, false}, {37, 2, 10, false}, {300, 4, 12, false},
               {64, 1, 14, true},  {45, 2, 14, true}};
  int n = 0;
  for (const Case& c : cases) {
    const u32 elements = 3;
    const u32 per = c.rotations ? 4 : 3;
    const auto in = RandomChannels(elements * per, c.frames, c.rotations ? 0.9f : 50.0f, 7u + n);
    wavelettest::CWaveletEncoder encoder(c.radix, c.approximations, c.rotations);
    const wavelettest::TEncoded e = encoder.Encode(in);
    // The encoder's own values stay within (levels + 1) / 2 steps of the input.
    const float step = 1.0f / float(1 << c.radix);
    for (u32 ch = 0; ch < in.size(); ++ch)
      for (u32 f = 0; f < c.frames; ++f) ASSERT_NEAR(e.decoded[ch][f], in[ch][f], step * (e.levels + 2) / 2);
    std::vector<u8> symbols;
    for (u8 b : e.symbols) symbols.push_back(b);
    const std::string group =
        WaveletGroup(Words(e.words), {2, 0, 1}, e.channels, e.approximations, Raw(e.table, 16),
                     Raw(symbols, c.rotations ? 2 : 4), e.radix);
    const std::string name = c.rotations ? ".Rotations " : ".Positions ";
    anm::CAnimResRef a = LoadText("e" + std::to_string(n++) + ".anm",
                                  Anim(".duration " + std::to_string(c.frames) + " .Version 7", kHeader, name + group));
    ASSERT_TRUE(a.IsValid());
    ASSERT_EQ(a->GetCodecMgr()->GetProvider(c.rotations ? 1 : 0)->GetAnimatedItems().size(), 1u) << c.frames;
    a->AcquireCodecs();
    anm::CCodecMgr* codecs = a->GetCodecMgr();
    // Whole frames forwards, then backwards, then half frames.
    std::vector<float> times;
    for (u32 f = 0; f < c.frames; ++f) times.push_back(float(f));
    for (u32 f = c.frames; f-- > 0;) times.push_back(float(f));
    for (u32 f = 0; f + 1 < c.frames; ++f) times.push_back(f + 0.5f);
    for (float t : times) {
      const u32 f = u32(t);
      const bool half = t != float(f);
      for (u32 i = 0; i < elements; ++i) {
        const u32 at = u32(std::vector<int>{2, 0, 1}[i]);
        if (!c.rotations) {
          TVec3 want(e.decoded[3 * i][f], e.decoded[3 * i + 1][f], e.decoded[3 * i + 2][f]);
          if (half) want = anm::Mix(want, TVec3(e.decoded[3 * i][f + 1], e.decoded[3 * i + 1][f + 1], e.decoded[3 * i + 2][f + 1]), 0.5f);
          const TVec3 got = codecs->GetPosition(t, at);
          ASSERT_NEAR(got.x, want.x, 1e-4f) << c.frames << " t " << t;
          ASSERT_NEAR(got.y, want.y, 1e-4f) << c.frames << " t " << t;
          ASSERT_NEAR(got.z, want.z, 1e-4f) << c.frames << " t " << t;
        } else {
          auto q = [&](u32 fr) {
            return TQuat(e.decoded[4 * i][fr], e.decoded[4 * i + 1][fr], e.decoded[4 * i + 2][fr], e.decoded[4 * i + 3][fr]);
          };
          TQuat want = anm::NormalizedOrIdentity(q(f));
          if (half) want = anm::Mix(f % 2 ? want : q(f), q(f + 1), 0.5f);
          const TQuat got = codecs->GetRotation(t, at);
          ASSERT_NEAR(got.x, want.x, 1e-4f) << c.frames << " t " << t;
          ASSERT_NEAR(got.w, want.w, 1e-4f) << c.frames << " t " << t;
          ASSERT_NEAR(got.x * got.x + got.y * got.y + got.z * got.z + got.w * got.w, 1.0f, 1e-4f);
        }
      }
    }
    a->ReleaseCodecs();
  }
}

// A codec walking on from its last pair gives, at every time, the values of a codec that walks the
// whole path afresh: in sequence, backwards, by half frames, at random times, and on data cut short
// so that walks leave it part way.
TEST_F(AnmWavelet, WalksResumedFromTheLastPathMatchFreshWalks) {
  struct Case {
    u32 frames, approximations, channels;
    bool rotations;
    u32 keptPercent;  // of the words past the blocks' values
  } cases[] = {{300, 1, 60, false, 100}, {300, 4, 24, true, 100}, {37, 2, 12, false, 100},
               {300, 1, 60, false, 60},  {130, 2, 24, true, 45},  {300, 1, 60, false, 97},
               {130, 1, 24, false, 23},  {130, 1, 24, false, 52}, {130, 1, 24, false, 71},
               {130, 1, 24, true, 88},   {130, 1, 24, true, 33}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const u32 per = c.rotations ? 4 : 3;
    const u32 elements = c.channels / per;
    const auto in = RandomChannels(c.channels, c.frames, c.rotations ? 0.9f : 50.0f, 40u + n++);
    const wavelettest::TEncoded e = wavelettest::CWaveletEncoder(12, c.approximations, c.rotations).Encode(in);
    std::vector<u32> words = e.words;
    u32 blocksEnd = 0;
    for (u32 b = 0; b < e.approximations; ++b) blocksEnd = std::max(blocksEnd, words[b] + 1 + (c.channels * (c.rotations ? 2 : 4) + 3) / 4);
    words.resize(blocksEnd + u64(words.size() - blocksEnd) * c.keptPercent / 100);
    std::vector<int> offsets;
    for (u32 i = 0; i < elements; ++i) offsets.push_back(int(i));
    const std::string text = WaveletGroup(Words(words), offsets, e.channels, e.approximations, Raw(e.table, 16),
                                          Raw(e.symbols, c.rotations ? 2 : 4), e.radix);
    res::CRes group;
    qot::CMemInputStream stream(text.data(), u32(text.size()));
    res::ParseTextToRes(&stream, group);
    const res::CResLock lock(&group);
    auto create = [&]() -> anm::ICodec* {
      if (c.rotations) return anm::CWaveletRotCodec::Create(lock, c.frames);
      return anm::CWaveletPosCodec::Create(lock, c.frames);
    };
    auto decode = [&](anm::ICodec* codec, float t) {
      std::vector<float> out(elements * per, -1.0f);
      codec->Decode(anm::TArray<void>(out.data(), elements), lock, t);
      return out;
    };
    anm::ICodec* walker = create();
    ASSERT_NE(walker, nullptr);
    std::vector<float> times;
    for (u32 f = 0; f < c.frames; ++f) times.push_back(float(f));
    for (u32 f = c.frames; f-- > 0;) times.push_back(float(f));
    for (u32 f = 0; f + 1 < c.frames; ++f) times.push_back(f + 0.5f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> any(0, float(c.frames));
    for (int i = 0; i < 300; ++i) times.push_back(any(rng));
    for (float t : times) {
      anm::ICodec* fresh = create();
      ASSERT_NE(fresh, nullptr);
      const std::vector<float> want = decode(fresh, t);
      fresh->Destroy();
      ASSERT_EQ(decode(walker, t), want) << "t " << t;
    }
    walker->Destroy();
  }
}

TEST_F(AnmWavelet, PositionCodecChecksItsKeysOnce) {
  static int reports = 0;
  reports = 0;
  qot::dbg::TAssertHandler old = qot::dbg::GetAssertHandler();
  qot::dbg::SetAssertHandler([](u8* ignore, int, int, u32, const char* file, int line, const char*, const char*) {
    ++reports;
    EXPECT_STREQ(file, "qoz/src/anm/codecs/CWaveletPosCodec");
    EXPECT_EQ(line, 29);
    *ignore = 1;
  });
  // "Offset" under another name: found by position all the same.
  const std::string group = "{ .Type WaveletSample .Data " + Words(kWords) + " .Offsets " + Shorts({0}) +
                            " .Properties { .CompressChannels 3 .NumAproximations 1 .HuffSize " + Table(kTable) +
                            " .HuffCode " + Ints(kTable.symbols) + " .QuantizedRadix 1 } }";
  anm::CAnimResRef a = LoadText("k.anm", Anim(".duration 8 .Version 7", kHeader, ".Positions " + group));
  ASSERT_TRUE(a.IsValid());
  a->AcquireCodecs();
  EXPECT_EQ(a->GetCodecMgr()->GetPosition(2.0f, 0), TVec3(2, 10, 16));
  a->GetCodecMgr()->GetPosition(3.0f, 0);
  a->ReleaseCodecs();
  qot::dbg::SetAssertHandler(old);
  EXPECT_EQ(reports, 1);
}

}  // namespace
